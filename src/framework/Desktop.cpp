#include "framework/Desktop.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace fw {

namespace {

Desktop::Launcher& CurrentLauncher() {
  static Desktop::Launcher launcher;
  return launcher;
}

bool Launch(const QUrl& url) {
  const std::string text = url.toString(QUrl::FullyEncoded).toStdString();
  if (const auto& l = CurrentLauncher()) return l(text);
  return QDesktopServices::openUrl(url);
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
  return Launch(u);
}

bool Desktop::OpenFolder(const std::string& path) {
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return false;
  const QString qpath = QString::fromStdString(path);
  const QFileInfo fi(qpath);
  if (!fi.isDir()) return false;
  return Launch(QUrl::fromLocalFile(QDir::cleanPath(fi.absoluteFilePath())));
}

Desktop::Launcher Desktop::SetLauncher(Launcher launcher) {
  Launcher previous = std::move(CurrentLauncher());
  CurrentLauncher() = std::move(launcher);
  return previous;
}

}  // namespace fw
