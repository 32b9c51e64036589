#include "framework/Application.h"

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QFont>
#include <QFontDatabase>
#include <QTimer>
#include <chrono>

#include "framework/UIContext.h"

namespace fw {

namespace {
Application* g_instance = nullptr;
}

struct Application::Impl {
  std::unique_ptr<QApplication> qt;
};

Application::Application(int& argc, char** argv) : impl_(std::make_unique<Impl>()) {
  g_instance = this;
  if (!QCoreApplication::instance()) impl_->qt = std::make_unique<QApplication>(argc, argv);
  for (int i = 1; i < argc; ++i) args_.emplace_back(argv[i]);
  QApplication::setApplicationName("Drovana");
  QApplication::setApplicationVersion(DROVANA_VERSION);
  // The windows were laid out for a small sans-serif face at 10 points.
  QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  f.setPointSize(10);
  QApplication::setFont(f);
  // Closing the last window must not end nested loops in tests; Exec turns quitting back on.
  QApplication::setQuitOnLastWindowClosed(false);
}

Application::~Application() {
  if (g_instance == this) g_instance = nullptr;
}

Application* Application::Instance() { return g_instance; }

int Application::Exec() {
  QApplication::setQuitOnLastWindowClosed(true);
  QTimer::singleShot(0, [this] { Event_Open(); });
  return QApplication::exec();
}

void Application::Quit(int code) { QCoreApplication::exit(code); }

std::vector<std::string> Application::DocumentArguments() const {
  std::vector<std::string> docs;
  for (const auto& a : args_)
    if (!a.empty() && a[0] != '-') docs.push_back(a);
  return docs;
}

void Application::DeliverDocuments() {
  if (documentsDelivered_) return;
  documentsDelivered_ = true;
  for (const auto& d : DocumentArguments()) Event_OpenDocument(d);
}

std::string Application::LongVersion() const { return DROVANA_VERSION; }

void Application::AddMenuHandler(const std::string& item, std::function<bool()> handler) {
  menuHandlers_[item] = std::move(handler);
}

bool Application::HasMenuHandler(const std::string& item) const { return menuHandlers_.count(item) > 0; }

bool Application::InvokeMenuHandler(const std::string& item) {
  auto it = menuHandlers_.find(item);
  if (it == menuHandlers_.end()) return false;
  auto handler = it->second;  // the handler may replace the table
  return handler ? handler() : false;
}

void DoEvents(int ms) {
  UIContextScope ui;
  if (ms <= 0)
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  else
    QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
}

bool ProcessEventsUntil(const std::function<bool()>& done, int timeoutMs) {
  UIContextScope ui;
  using clock = std::chrono::steady_clock;
  const auto end = clock::now() + std::chrono::milliseconds(timeoutMs);
  // A short heartbeat wakes the blocking wait so the deadline and done() are checked regularly.
  QTimer heartbeat;
  heartbeat.start(5);
  while (!done()) {
    if (clock::now() >= end) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

void Beep() { QApplication::beep(); }

std::string ClipboardText() {
  if (!QGuiApplication::clipboard()) return {};
  return QGuiApplication::clipboard()->text().toStdString();
}

void SetClipboardText(const std::string& text) {
  if (QGuiApplication::clipboard()) QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

}  // namespace fw
