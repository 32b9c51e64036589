#include "framework/Thread.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <boost/context/detail/fcontext.hpp>
#include <cstdio>
#include <exception>
#include <vector>

#include "framework/Clock.h"
#include "framework/UIContext.h"
#include "framework/Window.h"

#if defined(__SANITIZE_ADDRESS__) || defined(DROVANA_SANITIZE)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#define DROVANA_ASAN 1
#endif
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define DROVANA_VALGRIND 1
#endif

namespace ctx = boost::context::detail;

namespace fw {

namespace {

constexpr size_t kStackSize = 1024 * 1024;

// Sleeps follow the installed clock, so a manual clock wakes sleepers as it is advanced.
int64_t SteadyMs() { return Milliseconds(); }

size_t PageSize() {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

}  // namespace

struct Thread::Fiber {
  void* mapping = nullptr;  // guard page + stack
  size_t mappingSize = 0;
  char* stackBottom = nullptr;  // lowest usable address
  size_t stackSize = 0;
  ctx::fcontext_t context = nullptr;  // where to resume the fiber
  ctx::fcontext_t caller = nullptr;   // where the fiber returns to when it switches out
  int uiDepth = 0;
  bool done = false;
#ifdef DROVANA_VALGRIND
  unsigned valgrindId = 0;
#endif
#ifdef DROVANA_ASAN
  void* fakeStack = nullptr;
  const void* callerBottom = nullptr;
  size_t callerSize = 0;
#endif

  // Stacks of ended fibers, kept for the next ones: a thread per batch or per article would otherwise map
  // and unmap a stack each time, and every unmap flushes the TLB of every CPU.
  static std::vector<void*>& SparePool() {
    static std::vector<void*> spare;
    return spare;
  }
  static constexpr size_t kSpareStacks = 8;

  bool Allocate() {
    const size_t page = PageSize();
    mappingSize = kStackSize + page;
    if (!SparePool().empty()) {
      mapping = SparePool().back();
      SparePool().pop_back();
    } else {
      mapping = mmap(nullptr, mappingSize, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (mapping == MAP_FAILED) {
        mapping = nullptr;
        return false;
      }
      // The lowest page stays inaccessible so an overflow faults instead of corrupting the heap.
      mprotect(mapping, page, PROT_NONE);
    }
    stackBottom = static_cast<char*>(mapping) + page;
    stackSize = kStackSize;
#ifdef DROVANA_ASAN
    ASAN_UNPOISON_MEMORY_REGION(stackBottom, stackSize);
#endif
#ifdef DROVANA_VALGRIND
    valgrindId = VALGRIND_STACK_REGISTER(stackBottom, stackBottom + stackSize);
#endif
    return true;
  }

  ~Fiber() {
    if (!mapping) return;
#ifdef DROVANA_VALGRIND
    VALGRIND_STACK_DEREGISTER(valgrindId);
#endif
#ifdef DROVANA_ASAN
    ASAN_UNPOISON_MEMORY_REGION(stackBottom, stackSize);
#endif
    if (SparePool().size() < kSpareStacks)
      SparePool().push_back(mapping);
    else
      munmap(mapping, mappingSize);
  }
};

// The scheduler resumes ready threads one at a time from a zero-interval timer on the GUI thread. It re-arms
// the timer before every resume, so a thread that opens a modal box (a nested loop) does not starve others.
class Scheduler final : private ClockWaiter {
 public:
  static Scheduler& Get() {
    static Scheduler s;
    return s;
  }

  Scheduler() { AddClockWaiter(this); }
  ~Scheduler() override { RemoveClockWaiter(this); }

  void Add(Thread* t, std::shared_ptr<Thread> keep) {
    live_.push_back({t, std::move(keep)});
    Arm(0);
  }

  void Arm(int64_t ms) {
    if (!QCoreApplication::instance()) return;
    if (!timer_) {
      timer_ = new QTimer();
      timer_->setSingleShot(true);
      QObject::connect(timer_, &QTimer::timeout, [this] { Tick(); });
      QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [this] {
        timer_ = nullptr;  // deleted with the application below
      });
      timer_->setParent(QCoreApplication::instance());
    }
    const int delay = static_cast<int>(std::clamp<int64_t>(ms, 0, 1000 * 60 * 60));
    if (timer_->isActive() && timer_->remainingTime() <= delay) return;
    timer_->start(delay);
  }

  // Runs one ready thread, then arranges the next turn.
  void Tick() {
    const int64_t now = SteadyMs();
    Thread* pick = PickReady(now, false);
    if (!pick) pick = PickReady(now, true);
    if (pick) {
      Arm(0);
      Resume(pick);
    }
    ArmForNext();
  }

  void ArmForNext() {
    const int64_t now = SteadyMs();
    // A clock that does not move by itself wakes its sleepers through ClockReached instead.
    const bool realTime = CurrentClock().MovesByItself();
    int64_t next = -1;
    for (auto& e : live_) {
      Thread* t = e.thread;
      if (t->state_ == Thread::State::Ready || (t->state_ == Thread::State::Sleeping && t->wakeEarly_)) {
        next = 0;
        break;
      }
      if (t->state_ == Thread::State::Sleeping && realTime) {
        const int64_t d = std::max<int64_t>(0, t->wakeAtMs_ - now);
        if (next < 0 || d < next) next = d;
      }
    }
    if (next >= 0) Arm(next);
  }

  Thread* PickReady(int64_t now, bool early) {
    Thread* best = nullptr;
    for (auto& e : live_) {
      Thread* t = e.thread;
      bool ready =
          t->state_ == Thread::State::Ready || (t->state_ == Thread::State::Sleeping && t->wakeAtMs_ <= now);
      if (early) ready = t->state_ == Thread::State::Sleeping && t->wakeEarly_;
      if (ready && (!best || t->queuedAt_ < best->queuedAt_)) best = t;
    }
    return best;
  }

  uint64_t NextQueueStamp() { return ++queueStamp_; }

  int64_t NextDueMs() const override {
    int64_t next = -1;
    for (const auto& e : live_)
      if (e.thread->state_ == Thread::State::Sleeping && (next < 0 || e.thread->wakeAtMs_ < next))
        next = e.thread->wakeAtMs_;
    return next;
  }

  // Sleepers that fell due become ready: they run at the event loop's next turn, in the order they
  // went to sleep.
  void ClockReached(int64_t now) override {
    for (auto& e : live_) {
      Thread* t = e.thread;
      if (t->state_ == Thread::State::Sleeping && t->wakeAtMs_ <= now) {
        t->state_ = Thread::State::Ready;
        t->wakeEarly_ = false;
        Arm(0);
      }
    }
  }

  void ClockReplaced(int64_t delta) override {
    for (auto& e : live_) e.thread->wakeAtMs_ += delta;
    ArmForNext();
  }

  // Switches from the current stack into t's fiber until t switches out again or ends.
  void Resume(Thread* t) {
    std::shared_ptr<Thread> hold;
    for (auto& e : live_)
      if (e.thread == t) hold = e.keep;  // keep the object alive across the switch
    Thread* prev = running_;
    running_ = t;
    t->state_ = Thread::State::Running;
    Thread::Fiber* f = t->fiber_.get();
#ifdef DROVANA_ASAN
    void* fake = nullptr;
    __sanitizer_start_switch_fiber(&fake, f->stackBottom, f->stackSize);
#endif
    ctx::transfer_t back = ctx::jump_fcontext(f->context, t);
#ifdef DROVANA_ASAN
    __sanitizer_finish_switch_fiber(fake, nullptr, nullptr);
#endif
    running_ = prev;
    f->context = back.fctx;
    if (f->done) Finish(t);
  }

  void Finish(Thread* t) {
    t->state_ = Thread::State::Finished;
    t->fiber_.reset();
    if (t->owner_) {
      t->owner_->UnregisterOwned(t);
      t->owner_ = nullptr;
    }
    auto it = std::find_if(live_.begin(), live_.end(), [t](const Entry& e) { return e.thread == t; });
    if (it == live_.end()) return;
    Entry e = std::move(*it);
    live_.erase(it);
    // e.keep releases its reference here, which may delete the thread.
  }

  bool IsLive(const Thread* t) const {
    return std::any_of(live_.begin(), live_.end(), [t](const Entry& e) { return e.thread == t; });
  }

  int LiveCount() const { return static_cast<int>(live_.size()); }

  bool AnyOrphanOf(const Window* w) const {
    return std::any_of(live_.begin(), live_.end(),
                       [w](const Entry& e) { return e.thread->closedOwner_ == w; });
  }

  bool AnyReady() const {
    const int64_t now = SteadyMs();
    return std::any_of(live_.begin(), live_.end(), [now](const Entry& e) {
      const Thread* t = e.thread;
      return t->state_ == Thread::State::Ready ||
             (t->state_ == Thread::State::Sleeping && (t->wakeEarly_ || t->wakeAtMs_ <= now));
    });
  }

  // The body of every fiber: runs Run(), absorbs how it ended, and returns to whoever resumed it last.
  static void FiberMain(ctx::transfer_t tr) {
    Thread* self = static_cast<Thread*>(tr.data);
    Thread::Fiber* f = self->fiber_.get();
    f->caller = tr.fctx;
#ifdef DROVANA_ASAN
    __sanitizer_finish_switch_fiber(nullptr, &f->callerBottom, &f->callerSize);
#endif
    try {
      if (!self->killed_) self->Run();
    } catch (const Killed&) {
      // the normal end of a killed thread
    } catch (const std::exception& e) {
      std::fprintf(stderr, "fw::Thread: uncaught exception: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "fw::Thread: uncaught exception\n");
    }
    f->done = true;
#ifdef DROVANA_ASAN
    // null: this fiber's fake stack can go, it never runs again
    __sanitizer_start_switch_fiber(nullptr, f->callerBottom, f->callerSize);
#endif
    ctx::jump_fcontext(f->caller, nullptr);
  }

  static thread_local Thread* running_;  // the thread whose fiber is executing, null on a plain stack
  static thread_local int mainUiDepth_;

 private:
  struct Entry {
    Thread* thread;
    std::shared_ptr<Thread> keep;
  };
  std::vector<Entry> live_;
  uint64_t queueStamp_ = 0;
  QTimer* timer_ = nullptr;
};

thread_local Thread* Scheduler::running_ = nullptr;
thread_local int Scheduler::mainUiDepth_ = 0;

Thread::Thread(Window* owner) : owner_(owner) {
  if (owner_) owner_->RegisterOwned(this);
}

Thread::~Thread() {
  // Reached only for a thread held outside a shared_ptr: its derived part is already gone, so unwinding
  // Run() now is the last resort that still runs the destructors of its stack objects.
  if (fiber_ && !fiber_->done) {
    std::fprintf(stderr,
                 "fw::Thread: a live thread was destroyed by its holder; hold it in fw::OwnedThread\n");
    if (state_ != State::Running) Kill();
  }
  if (owner_) owner_->UnregisterOwned(this);
}

void Thread::Start() {
  if (state_ != State::NotStarted) return;
  fiber_ = std::make_unique<Fiber>();
  if (!fiber_->Allocate()) {
    std::fprintf(stderr, "fw::Thread: cannot allocate a stack\n");
    fiber_.reset();
    state_ = State::Finished;
    return;
  }
  fiber_->context =
      ctx::make_fcontext(fiber_->stackBottom + fiber_->stackSize, fiber_->stackSize, &Scheduler::FiberMain);
  std::shared_ptr<Thread> keep = weak_from_this().lock();
  state_ = State::Ready;
  queuedAt_ = Scheduler::Get().NextQueueStamp();
  Scheduler::Get().Add(this, std::move(keep));
}

bool Thread::SwitchOut(State s) {
  Fiber* f = fiber_.get();
  if (!f || Scheduler::running_ != this || f->uiDepth > 0) return false;
  if (killed_) throw Killed{};
  state_ = s;
  queuedAt_ = Scheduler::Get().NextQueueStamp();
  Scheduler::Get().ArmForNext();
#ifdef DROVANA_ASAN
  __sanitizer_start_switch_fiber(&f->fakeStack, f->callerBottom, f->callerSize);
#endif
  ctx::transfer_t tr = ctx::jump_fcontext(f->caller, nullptr);
  f = fiber_.get();
  f->caller = tr.fctx;
#ifdef DROVANA_ASAN
  __sanitizer_finish_switch_fiber(f->fakeStack, &f->callerBottom, &f->callerSize);
#endif
  if (killed_) throw Killed{};
  return true;
}

bool Thread::Yield() { return SwitchOut(State::Ready); }

bool Thread::Sleep(int64_t ms, bool wakeEarly) {
  wakeAtMs_ = SteadyMs() + std::max<int64_t>(0, ms);
  wakeEarly_ = wakeEarly;
  const bool switched = SwitchOut(State::Sleeping);
  wakeEarly_ = false;
  return switched;
}

bool Thread::Suspend() { return SwitchOut(State::Suspended); }

void Thread::Resume() {
  if (state_ == State::Suspended || state_ == State::Sleeping) {
    state_ = State::Ready;
    wakeEarly_ = false;
    Scheduler::Get().Arm(0);
  }
}

void Thread::Kill() {
  if (state_ == State::Finished) return;
  killed_ = true;
  if (state_ == State::NotStarted) {
    state_ = State::Finished;
    return;
  }
  // A switched-out thread unwinds now, so nothing of it outlives the caller's next step; a thread on
  // the current stack (itself, or below a nested loop) unwinds at its next switch.
  if (state_ == State::Ready || state_ == State::Sleeping || state_ == State::Suspended) {
    if (Scheduler::running_ != this) Scheduler::Get().Resume(this);
  }
}

void Thread::OwnerClosing() {
  closedOwner_ = owner_;
  owner_ = nullptr;  // the window is going: do not unregister from it later
  Kill();
}

Thread* Thread::Current() {
  Thread* t = Scheduler::running_;
  return t && t->fiber_ && t->fiber_->uiDepth == 0 ? t : nullptr;
}

bool Thread::CanSwitch() { return Current() != nullptr; }

bool Thread::YieldCurrent() {
  Thread* t = Current();
  return t ? t->Yield() : false;
}

void Thread::SleepCurrent(int64_t ms) {
  if (Thread* t = Current()) t->Sleep(ms);
}

int LiveThreadCount() { return Scheduler::Get().LiveCount(); }

bool ThreadsOfClosedWindowRunning(const Window* w) { return Scheduler::Get().AnyOrphanOf(w); }

bool AnyThreadReady() { return Scheduler::Get().AnyReady(); }

UIContextScope::UIContextScope() {
  Thread* t = Scheduler::running_;
  if (t && t->fiber_)
    ++t->fiber_->uiDepth;
  else
    ++Scheduler::mainUiDepth_;
}

UIContextScope::~UIContextScope() {
  Thread* t = Scheduler::running_;
  if (t && t->fiber_)
    --t->fiber_->uiDepth;
  else
    --Scheduler::mainUiDepth_;
}

bool InUIContext() {
  Thread* t = Scheduler::running_;
  if (t && t->fiber_) return t->fiber_->uiDepth > 0;
  return Scheduler::mainUiDepth_ > 0;
}

}  // namespace fw
