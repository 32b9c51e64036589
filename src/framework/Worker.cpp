#include "framework/Worker.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>

#include "framework/Thread.h"

namespace fw {

namespace {

// Shared with the worker's wake-up call, which may arrive after the waiter has gone. Touched only on
// the GUI thread.
struct Wait {
  Thread* waiter = nullptr;
  bool done = false;
  std::atomic<bool> stopping{false};  // read by the worker
};

// The stopping flag of the work this worker runs.
thread_local const std::atomic<bool>* tStopping = nullptr;

}  // namespace

void RunInWorker(const std::function<void()>& work, const std::function<void()>& stop) {
  std::exception_ptr failure;
  auto wait = std::make_shared<Wait>();
  Thread* self = Thread::Current();
  QCoreApplication* app = QCoreApplication::instance();
  const bool suspend = self && app && Thread::CanSwitch();
  wait->waiter = suspend ? self : nullptr;

  std::thread worker([&failure, &work, wait, app, suspend] {
    tStopping = &wait->stopping;
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    if (suspend) {
      QMetaObject::invokeMethod(
          app,
          [wait] {
            wait->done = true;
            if (wait->waiter) wait->waiter->Resume();
          },
          Qt::QueuedConnection);
    }
  });
  {
    // Also when the wait below unwinds with Killed: the worker must end before the stack it uses goes.
    struct Joiner {
      std::thread& worker;
      const std::function<void()>& stop;
      std::shared_ptr<Wait> wait;
      bool finished = false;
      ~Joiner() {
        wait->waiter = nullptr;
        if (!finished) wait->stopping.store(true);
        if (!finished && stop) stop();
        worker.join();
      }
    } joiner{worker, stop, wait};

    // Resumed by someone else too early, it simply waits again; where switching is refused it blocks.
    while (suspend && !wait->done)
      if (!self->Suspend()) break;
    joiner.finished = true;
  }
  if (failure) std::rethrow_exception(failure);
}

bool WorkerStopping() { return tStopping && tStopping->load(); }

struct WorkerProgress::Shared {
  std::function<void(int64_t)> show;  // touched on the GUI thread only, as is alive
  bool alive = true;
  std::atomic<int64_t> latest{0};
  std::atomic<bool> posted{false};
};

WorkerProgress::WorkerProgress(std::function<void(int64_t)> show) : shared_(std::make_shared<Shared>()) {
  shared_->show = std::move(show);
}

WorkerProgress::~WorkerProgress() { shared_->alive = false; }

void WorkerProgress::Report(int64_t value) {
  shared_->latest.store(value);
  // One call on its way at a time; it shows whatever is latest when it runs.
  if (shared_->posted.exchange(true)) return;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  QMetaObject::invokeMethod(
      app,
      [s = shared_] {
        s->posted.store(false);
        if (s->alive && s->show) s->show(s->latest.load());
      },
      Qt::QueuedConnection);
}

}  // namespace fw
