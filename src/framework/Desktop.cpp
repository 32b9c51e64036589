#include "framework/Desktop.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "framework/MessageBox.h"

namespace fw {

namespace {

const std::string kNoBrowser = "No web browser could be started. Open this address yourself: ";
const std::string kNoFileManager = "No file manager could be started. Open this folder yourself: ";

Desktop::Launcher& CurrentLauncher() {
  static Desktop::Launcher launcher;
  return launcher;
}

// When nothing could be started, the user is told what was to be opened, so it can be opened by hand.
bool Launch(const QUrl& url, const std::string& failure) {
  const std::string text = url.toString(QUrl::FullyEncoded).toStdString();
  const auto& l = CurrentLauncher();
  const bool ok = l ? l(text) : QDesktopServices::openUrl(url);
  if (!ok) MsgBox(failure);
  return ok;
}

bool HasControlOrSpace(const std::string& s) {
  for (unsigned char c : s)
    if (c <= 0x20 || c == 0x7f) return true;
  return false;
}

}  // namespace

bool Desktop::ShowURL(const std::string& url) {
  // Spaces and control characters would be silently "fixed" by the URL parser into a different address.
  if (url.empty() || HasControlOrSpace(url)) return false;
  const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
  if (!u.isValid() || u.isRelative() || u.host().isEmpty()) return false;
  const QString scheme = u.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
  return Launch(u, kNoBrowser + url);
}

bool Desktop::OpenFolder(const std::string& path) {
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return false;
  const QString qpath = QString::fromStdString(path);
  const QFileInfo fi(qpath);
  if (!fi.isDir()) return false;
  const QString clean = QDir::cleanPath(fi.absoluteFilePath());
  return Launch(QUrl::fromLocalFile(clean), kNoFileManager + clean.toStdString());
}

Desktop::Launcher Desktop::SetLauncher(Launcher launcher) {
  Launcher previous = std::move(CurrentLauncher());
  CurrentLauncher() = std::move(launcher);
  return previous;
}

}  // namespace fw
