#include "framework/Shell.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdint>

#include "framework/Application.h"
#include "framework/EventGuard.h"
#include "framework/FolderItem.h"
#include "framework/Thread.h"
#include "framework/Window.h"

namespace fw {

namespace {

bool IsExecutableFile(const QString& path) {
  const QFileInfo fi(path);
  return fi.isFile() && fi.isExecutable();
}

}  // namespace

struct Shell::Impl {
  Shell* self;
  QProcess* proc = nullptr;
  bool running = false;
  // Which Execute a queued Finished belongs to: one started since makes it stale.
  uint64_t run = 0;
  // Cleared on destruction; queued calls and waiting threads check it.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  std::vector<Thread*> waiters;

  explicit Impl(Shell* s) : self(s) {}

  ~Impl() {
    *alive = false;
    Discard();
    WakeWaiters();
  }

  // Lets go of the current process, killing it if it still runs. Deferred deletion: we may be inside
  // one of its signals.
  void Discard() {
    if (!proc) return;
    proc->disconnect();
    if (proc->state() != QProcess::NotRunning) {
      proc->kill();
      proc->waitForFinished(5000);  // SIGKILL cannot be ignored: this reaps at once
    }
    proc->deleteLater();
    proc = nullptr;
  }

  void WakeWaiters() {
    auto ws = waiters;
    for (Thread* t : ws) t->Resume();
  }

  void Drain() {
    if (!proc) return;
    const QByteArray err = proc->readAllStandardError();
    self->stdErr_.append(err.constData(), static_cast<size_t>(err.size()));
    if (self->outputFile_.empty()) {
      const QByteArray out = proc->readAllStandardOutput();
      self->stdOut_.append(out.constData(), static_cast<size_t>(out.size()));
    }
  }

  void Ended() {
    running = false;
    WakeWaiters();
    std::weak_ptr<bool> weak = alive;
    const uint64_t thisRun = run;
    QMetaObject::invokeMethod(
        proc,
        [this, weak, thisRun] {
          auto a = weak.lock();
          if (!a || !*a || run != thisRun) return;
          if (self->Finished) {
            auto handler = self->Finished;  // the handler may destroy this object
            GuardEvent("Shell.Finished", handler);
          }
        },
        Qt::QueuedConnection);
  }
};

Shell::Shell(Window* owner) : owner_(owner), impl_(std::make_unique<Impl>(this)) {
  if (owner_) owner_->RegisterOwned(this);
}

Shell::~Shell() {
  if (owner_) owner_->UnregisterOwned(this);
}

void Shell::OwnerClosing() {
  Finished = nullptr;
  Kill();
  owner_ = nullptr;
}

bool Shell::Execute(const std::string& program, const std::vector<std::string>& args) {
  if (impl_->running) return false;
  impl_->Discard();
  exitCode_ = -1;
  startFailed_ = false;
  errorText_.clear();
  stdErr_.clear();
  stdOut_.clear();

  auto* p = new QProcess();
  impl_->proc = p;
  impl_->running = true;
  ++impl_->run;
  QStringList qargs;
  qargs.reserve(static_cast<qsizetype>(args.size()));
  for (const auto& a : args) qargs << QString::fromStdString(a);
  p->setProgram(QString::fromStdString(program));
  p->setArguments(qargs);
  p->setStandardInputFile(QProcess::nullDevice());
  if (!outputFile_.empty())
    p->setStandardOutputFile(QString::fromStdString(outputFile_), QIODevice::Truncate);
  if (!workingFolder_.empty()) p->setWorkingDirectory(QString::fromStdString(workingFolder_));

  Impl* impl = impl_.get();
  QObject::connect(p, &QProcess::readyReadStandardError, p, [impl] { impl->Drain(); });
  QObject::connect(p, &QProcess::readyReadStandardOutput, p, [impl] { impl->Drain(); });
  QObject::connect(p, &QProcess::errorOccurred, p, [impl, this](QProcess::ProcessError e) {
    if (e != QProcess::FailedToStart || !impl->running) return;
    startFailed_ = true;
    errorText_ = impl->proc->errorString().toStdString();
    impl->Ended();
  });
  QObject::connect(p, &QProcess::finished, p, [impl, this](int code, QProcess::ExitStatus status) {
    if (!impl->running) return;
    impl->Drain();
    if (status == QProcess::NormalExit) {
      exitCode_ = code;
    } else {
      exitCode_ = -1;
      errorText_ = impl->proc->errorString().toStdString();
    }
    impl->Ended();
  });
  p->start();
  return true;
}

bool Shell::IsRunning() const { return impl_->running; }

void Shell::Kill() {
  if (impl_->running && impl_->proc) impl_->proc->kill();
}

bool Shell::KillAndWait() {
  if (!impl_->running || !impl_->proc) return !impl_->running;
  impl_->proc->kill();
  // SIGKILL cannot be ignored: this reaps at once, and the finished signal marks the end.
  impl_->proc->waitForFinished(5000);
  return !impl_->running;
}

bool Shell::WaitForFinish(int timeoutMs) {
  if (!impl_->running) return true;
  std::shared_ptr<bool> alive = impl_->alive;
  Impl* impl = impl_.get();
  auto done = [alive, impl] { return !*alive || !impl->running; };

  Thread* t = Thread::Current();
  if (t && Thread::CanSwitch()) {
    impl->waiters.push_back(t);
    // Also on fw::Killed: the waiter list must not keep a dead thread.
    struct Unlist {
      std::shared_ptr<bool> alive;
      Impl* impl;
      Thread* t;
      ~Unlist() {
        if (!*alive) return;
        auto& w = impl->waiters;
        w.erase(std::remove(w.begin(), w.end(), t), w.end());
      }
    } unlist{alive, impl, t};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
      if (timeoutMs < 0) {
        t->Suspend();
      } else {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        if (left <= 0) break;
        t->Sleep(left);
      }
    }
    return done();
  }

  if (timeoutMs >= 0) return ProcessEventsUntil(done, timeoutMs);
  while (!ProcessEventsUntil(done, 60000)) {
  }
  return true;
}

std::string Shell::FindProgram(const std::string& name) {
  if (name.empty()) return {};
  const QString qname = QString::fromStdString(name);
  if (name.find('/') != std::string::npos) return IsExecutableFile(qname) ? name : std::string();
  const QString local = QString::fromStdString(FolderItem::ApplicationFolder().AbsolutePath()) + "/" + qname;
  if (IsExecutableFile(local)) return local.toStdString();
  return QStandardPaths::findExecutable(qname).toStdString();
}

}  // namespace fw
