#include "framework/Application.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QFont>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "framework/FolderItem.h"
#include "framework/Font.h"
#include "framework/HTTPSocket.h"
#include "framework/HostLookup.h"
#include "framework/SingleInstance.h"
#include "framework/Thread.h"
#include "framework/UIContext.h"
#include "framework/Window.h"

namespace fw {

namespace {
Application* g_instance = nullptr;

// Signal handlers may only write to a pipe; the event loop reads it.
int g_signalPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

// Sees a top-level widget hide, which is how a closed window leaves the screen.
class HideWatcher : public QObject {
 public:
  explicit HideWatcher(std::function<void()> onHide) : onHide_(std::move(onHide)) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Hide && o->isWidgetType() && static_cast<QWidget*>(o)->isWindow())
      QTimer::singleShot(0, this, onHide_);
    return false;
  }

 private:
  std::function<void()> onHide_;
};

// A quit waits this long for the threads before it ends the run anyway.
constexpr std::chrono::seconds kQuitWaitLimit{30};
}  // namespace

struct Application::Impl {
  std::unique_ptr<QApplication> qt;
  std::unique_ptr<HideWatcher> hideWatcher;
  std::unique_ptr<QSocketNotifier> signalNotifier;
  std::unique_ptr<QTimer> quitTimer;
  std::unique_ptr<SingleInstance> single;
  std::chrono::steady_clock::time_point quitDeadline;
  int quietTicks = 0;
  ~Impl() {
    if (signalNotifier) {
      std::signal(SIGTERM, SIG_DFL);
      std::signal(SIGINT, SIG_DFL);
      signalNotifier.reset();
      ::close(g_signalPipe[0]);
      ::close(g_signalPipe[1]);
      g_signalPipe[0] = g_signalPipe[1] = -1;
    }
  }
};

Application::Application(int& argc, char** argv) : impl_(std::make_unique<Impl>()) {
  g_instance = this;
  if (!QCoreApplication::instance()) impl_->qt = std::make_unique<QApplication>(argc, argv);
  for (int i = 1; i < argc; ++i) args_.emplace_back(argv[i]);
  QApplication::setApplicationName("Drovana");
  QApplication::setApplicationVersion(DROVANA_VERSION);
  // One face at one size in pixels everywhere, so menus, boxes and controls measure alike on every machine.
  QApplication::setFont(Font::Make(0, false));
  // Qt's own quit on the last window would end the run before the windows' writers have stored what
  // they save on closing; SetQuitWhenLastWindowCloses does it in order.
  QApplication::setQuitOnLastWindowClosed(false);
}

Application::~Application() {
  if (g_instance == this) g_instance = nullptr;
}

Application* Application::Instance() { return g_instance; }

int Application::Exec() {
  std::vector<std::string> documents;
  for (const std::string& d : DocumentArguments()) {
    std::error_code ec;
    documents.push_back(std::filesystem::absolute(d, ec).string());
  }
  impl_->single = std::make_unique<SingleInstance>(FolderItem::ApplicationFolder().AbsolutePath());
  if (!impl_->single->Claim(documents, [this](const std::vector<std::string>& d) { Event_LaterStart(d); }))
    return 0;
  SetQuitWhenLastWindowCloses(true);
  QuitOnTerminationSignals();
  QTimer::singleShot(0, [this] { Event_Open(); });
  const int code = QApplication::exec();
  // While the Qt application still stands: a reply that answered after it would touch what is gone.
  HTTPSocket::EndAll();
  if (LookupMayRun()) {
    // Qt waits for every host lookup still running when the application object goes, as long as the
    // resolver's time-out offline, and a lookup that ends under its exit handlers can touch what they
    // have torn down. Every window was closed and stored and the writers ended before the event loop
    // did, so the run ends here, with what a start needs gone: the single-instance socket.
    impl_->single.reset();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(code);
  }
  return code;
}

void Application::Quit(int code) {
  quitCode_ = code;
  StartQuit(false);
}

void Application::SetQuitWhenLastWindowCloses(bool on) {
  if (!on) {
    impl_->hideWatcher.reset();
    return;
  }
  if (impl_->hideWatcher) return;
  impl_->hideWatcher = std::make_unique<HideWatcher>([this] {
    if (!quitting_ && Window::OpenWindows().empty()) StartQuit(true);
  });
  QCoreApplication::instance()->installEventFilter(impl_->hideWatcher.get());
}

void Application::QuitOnTerminationSignals() {
  if (impl_->signalNotifier || g_signalPipe[0] >= 0) return;
  if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  impl_->signalNotifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
  QObject::connect(impl_->signalNotifier.get(), &QSocketNotifier::activated, [this] {
    char buffer[16];
    while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
    }
    Quit(0);
  });
  struct sigaction sa {};
  sa.sa_handler = OnTerminationSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

void Application::Event_LaterStart(const std::vector<std::string>& documents) {
  if (quitting_) return;
  for (const std::string& d : documents) Event_OpenDocument(d);
  if (Window* w = Window::FrontWindow()) w->Show();
}

void Application::StartQuit(bool soft) {
  if (quitting_) {
    softQuit_ = softQuit_ && soft;  // an explicit quit is never called off
    return;
  }
  quitting_ = true;
  softQuit_ = soft;
  quitDone_ = false;
  impl_->quietTicks = 0;
  impl_->quitDeadline = std::chrono::steady_clock::now() + kQuitWaitLimit;
  // Steps on the event loop's own level: a window's thread that chose Quit is not closed under its feet.
  impl_->quitTimer = std::make_unique<QTimer>();
  QObject::connect(impl_->quitTimer.get(), &QTimer::timeout, [this] { QuitStep(); });
  impl_->quitTimer->start(10);
}

void Application::QuitStep() {
  const std::vector<Window*> open = Window::OpenWindows();
  if (softQuit_ && !open.empty()) {
    // A thread that ran on opened a window again: the suite goes on.
    quitting_ = false;
    impl_->quitTimer.reset();
    return;
  }
  // Closing may start writers (windows save their frames), which run before the next step.
  for (Window* w : open) w->Close();
  const bool quiet = LiveThreadCount() == 0 && Window::OpenWindows().empty();
  // Twice in a row: closed windows are deleted (with their connections) on the turn after they close.
  impl_->quietTicks = quiet ? impl_->quietTicks + 1 : 0;
  if (impl_->quietTicks < 2 && std::chrono::steady_clock::now() < impl_->quitDeadline) return;
  impl_->quitTimer.release()->deleteLater();
  quitting_ = false;
  quitDone_ = true;
  QCoreApplication::exit(quitCode_);
}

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
