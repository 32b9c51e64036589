#pragma once
// One injectable clock behind Ticks() and Now(), so tests can run long watchdogs in milliseconds.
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
  void Advance(int64_t ms) { mono_ += ms; }

 private:
  int64_t epoch_;
  int64_t mono_ = 0;
};

// Replaces the clock (null restores the system clock).
void SetClock(std::shared_ptr<Clock> clock);
Clock& CurrentClock();

// 1/60 second ticks since start.
int64_t Ticks();
// Milliseconds on the monotonic clock.
int64_t Milliseconds();
// The current local date and time.
Date Now();

}  // namespace fw
