#pragma once
// A timer in the original framework's manner: off, single or multiple, a period in milliseconds, and an
// Action on the GUI thread. A timer given an owner window stops when that window closes. Periods follow
// the installed clock (fw::SetClock): under a ManualClock a timer fires as Advance passes its moment.
#include <functional>
#include <memory>

#include "framework/Clock.h"
#include "framework/Owned.h"

class QTimer;

namespace fw {

class Window;

class Timer final : public Owned, private ClockWaiter {
 public:
  enum Mode { ModeOff = 0, ModeSingle = 1, ModeMultiple = 2 };

  explicit Timer(Window* owner = nullptr, int periodMs = 1000, Mode mode = ModeOff);
  ~Timer() override;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  Mode GetMode() const { return mode_; }
  // Setting a mode other than off (re)starts the period.
  void SetMode(Mode mode);
  int Period() const { return period_; }
  void SetPeriod(int ms);
  // Restarts the current period.
  void Reset();

  std::function<void()> Action;

  void OwnerClosing() override;

 private:
  void Fire();
  void Start();
  int64_t NextDueMs() const override;
  void ClockReached(int64_t now) override;
  void ClockReplaced(int64_t delta) override;

  Window* owner_;
  QTimer* timer_;
  int period_;
  Mode mode_ = ModeOff;
  int64_t dueMs_ = -1;  // when the clock does not move by itself: the clock time of the next firing
};

}  // namespace fw
