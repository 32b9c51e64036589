#include "framework/Worker.h"

#include <QCoreApplication>
#include <QMetaObject>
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
};

}  // namespace

void RunInWorker(const std::function<void()>& work, const std::function<void()>& stop) {
  std::exception_ptr failure;
  auto wait = std::make_shared<Wait>();
  Thread* self = Thread::Current();
  QCoreApplication* app = QCoreApplication::instance();
  const bool suspend = self && app && Thread::CanSwitch();
  wait->waiter = suspend ? self : nullptr;

  std::thread worker([&failure, &work, wait, app, suspend] {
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

}  // namespace fw
