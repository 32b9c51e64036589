#pragma once
// One injectable clock behind Ticks(), Now(), fw::Timer and the sleeps of cooperative threads, so tests
// can run long watchdogs in milliseconds: with a ManualClock installed, time moves only through Advance,
// which fires the timers and wakes the sleepers that fall due on the way.
#include <cstdint>
#include <memory>

namespace fw {

class Date;

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic milliseconds since an arbitrary start.
  virtual int64_t MonotonicMs() = 0;
  // Wall-clock time as milliseconds since the Unix epoch (UTC).
  virtual int64_t EpochMs() = 0;
  // Whether time moves by itself. Timers and sleeps wait on Qt timers then; otherwise the clock's owner
  // moves it and the waiters are told.
  virtual bool MovesByItself() const { return true; }
};

// The real clock.
class SystemClock final : public Clock {
 public:
  int64_t MonotonicMs() override;
  int64_t EpochMs() override;
};

// A clock that moves only when told (tests).
class ManualClock final : public Clock {
 public:
  explicit ManualClock(int64_t epochMs = 1767225600000 /* 2026-01-01 00:00:00 UTC */) : epoch_(epochMs) {}
  int64_t MonotonicMs() override { return mono_; }
  int64_t EpochMs() override { return epoch_ + mono_; }
  bool MovesByItself() const override { return false; }
  // Moves time on by ms. When this is the installed clock, every timer and sleep that falls due on the
  // way is served at its own moment, in time order (a 1 s repeating timer fires 60 times in
  // Advance(60000)). Timer actions run inside this call; sleeping threads are made ready and run at the
  // event loop's next turn (RunUntil / RunUntilIdle).
  void Advance(int64_t ms);

 private:
  int64_t epoch_;
  int64_t mono_ = 0;
};

// Something that waits on the clock (timers, the thread scheduler). Only the layer implements it.
class ClockWaiter {
 public:
  virtual ~ClockWaiter() = default;
  // The earliest MonotonicMs time this waiter waits for, or -1 for none.
  virtual int64_t NextDueMs() const = 0;
  // A clock that does not move by itself has reached now: do what is due.
  virtual void ClockReached(int64_t now) = 0;
  // The installed clock was replaced; times in the old clock's scale move by delta to the new one.
  virtual void ClockReplaced(int64_t delta) = 0;
};
void AddClockWaiter(ClockWaiter* w);
void RemoveClockWaiter(ClockWaiter* w);

// Replaces the clock (null restores the system clock). Sleeping threads keep their remaining time on the
// new clock; running timers start their period afresh on it.
void SetClock(std::shared_ptr<Clock> clock);
Clock& CurrentClock();

// 1/60 second ticks since start.
int64_t Ticks();
// Milliseconds on the monotonic clock.
int64_t Milliseconds();
// The current local date and time.
Date Now();

}  // namespace fw
