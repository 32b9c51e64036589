#pragma once
// Cooperative threads: each fw::Thread runs its Run() in a stackful fiber on the GUI thread and switches
// only at Yield, Sleep and Suspend, so code between two switches never interleaves with UI events or
// other threads.
#include <cstdint>
#include <memory>
#include <string>

#include "framework/Owned.h"

namespace fw {

class Window;

// Thrown inside a killed thread at its next switch so that its destructors run. Deliberately not a
// std::exception: thread code must not catch it with catch (...).
struct Killed {};

class Thread : public Owned, public std::enable_shared_from_this<Thread> {
 public:
  enum class State { NotStarted, Ready, Running, Sleeping, Suspended, Finished };

  // owner: a window that kills this thread when it closes (may be null).
  explicit Thread(Window* owner = nullptr);
  virtual ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts Run() in a fresh fiber; it first runs at the scheduler's next turn. Start never hands the object
  // to the scheduler: whoever made it owns it. A thread held by a shared_ptr (StartThread, OwnedThread,
  // make_shared) is also kept alive by the scheduler until Run() returns, so dropping the last outside
  // pointer never frees a running thread. For a thread nobody keeps, use StartDetached.
  void Start();

  // Switch out of the current thread; only the thread itself may call them. They return false, without
  // switching, when switching is not allowed here (inside a nested event loop, or not this thread).
  bool Yield();
  // wakeEarly: the thread may run again as soon as nothing else is ready.
  bool Sleep(int64_t ms, bool wakeEarly = false);
  bool Suspend();

  // Wakes a suspended or sleeping thread.
  void Resume();
  // Ends the thread: it unwinds with fw::Killed at its next switch (immediately when it is switched out).
  void Kill();

  void OwnerClosing() override;

  State GetState() const { return state_; }
  bool IsRunning() const { return state_ != State::NotStarted && state_ != State::Finished; }
  bool IsKilled() const { return killed_; }
  Window* Owner() const { return owner_; }

  // The thread whose fiber is executing now, or null on the GUI thread's own stack.
  static Thread* Current();
  // Yields if called from a cooperative thread (and switching is allowed); returns whether it switched.
  static bool YieldCurrent();
  // Sleeps the current cooperative thread, or does nothing on the GUI thread.
  static void SleepCurrent(int64_t ms);
  // Whether the current code may switch out: inside a thread and outside any nested event loop.
  static bool CanSwitch();

 protected:
  virtual void Run() = 0;

 private:
  friend class Scheduler;
  friend class UIContextScope;
  friend bool InUIContext();
  struct Fiber;
  bool SwitchOut(State s);

  Window* owner_;
  const Window* closedOwner_ = nullptr;  // compared only, never used: the window that closed on us
  State state_ = State::NotStarted;
  bool killed_ = false;
  bool wakeEarly_ = false;
  int64_t wakeAtMs_ = 0;
  uint64_t queuedAt_ = 0;  // when it last switched out: the scheduler runs the longest waiting first
  std::unique_ptr<Fiber> fiber_;
};

// The ways to start a thread:
//
// Owned, as a member of the object whose life it shares (a window, a session):
//     fw::OwnedThread<ParseGroupList> tParse;  ...  tParse.Start(this);
//   Destroying or resetting the holder kills the thread and unwinds Run() before the thread object (and
//   so any of its members) is destroyed; a thread on the current stack unwinds at its next switch while
//   the scheduler keeps the object.
//
// Shared: auto t = fw::StartThread<T>(args...) returns a shared_ptr; the thread lives until Run() has
//   ended and the last pointer is gone. It is not killed when a pointer goes: call Kill.
//
// Fire and forget: fw::StartDetached(std::make_unique<T>(...)) after setting its fields; the scheduler
//   owns it and deletes it when Run() ends.
//
// Never hold a started thread by value or in a unique_ptr: when such a holder destroys a live thread, the
// derived part is gone before Run() can unwind.

template <class T, class... Args>
std::shared_ptr<T> StartThread(Args&&... args) {
  auto t = std::make_shared<T>(std::forward<Args>(args)...);
  t->Start();
  return t;
}

template <class T>
void StartDetached(std::unique_ptr<T> thread) {
  std::shared_ptr<T> keep(std::move(thread));
  if (keep) keep->Start();
}

template <class T>
class OwnedThread final {
 public:
  OwnedThread() = default;
  ~OwnedThread() { Reset(); }
  OwnedThread(const OwnedThread&) = delete;
  OwnedThread& operator=(const OwnedThread&) = delete;

  // Makes a new thread (ending the one held before) without starting it, so fields can be set first.
  template <class... Args>
  T& Create(Args&&... args) {
    Reset();
    thread_ = std::make_shared<T>(std::forward<Args>(args)...);
    return *thread_;
  }
  // Makes and starts a new thread (ending the one held before).
  template <class... Args>
  T& Start(Args&&... args) {
    T& t = Create(std::forward<Args>(args)...);
    t.Start();
    return t;
  }
  // Kills the held thread (it unwinds now unless it is on the current stack) and lets go of it.
  void Reset() {
    if (!thread_) return;
    std::shared_ptr<T> t = std::move(thread_);
    t->Kill();
  }

  T* get() const { return thread_.get(); }
  T* operator->() const { return thread_.get(); }
  T& operator*() const { return *thread_; }
  explicit operator bool() const { return thread_ != nullptr; }

 private:
  std::shared_ptr<T> thread_;
};

// Number of threads started and not yet finished (tests wait for zero).
int LiveThreadCount();
// Whether a thread that window w owned when it closed is still unwinding (it was on the stack below a
// nested loop and ends at its next switch): the window object must stay until then.
bool ThreadsOfClosedWindowRunning(const Window* w);
// Whether any thread could run now (ready, or sleeping with a due wake-up).
bool AnyThreadReady();

}  // namespace fw
