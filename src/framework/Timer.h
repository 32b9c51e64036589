#pragma once
// A timer in the original framework's manner: off, single or multiple, a period in milliseconds, and an
// Action on the GUI thread. A timer given an owner window stops when that window closes.
#include <functional>
#include <memory>

#include "framework/Owned.h"

class QTimer;

namespace fw {

class Window;

class Timer final : public Owned {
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

  Window* owner_;
  QTimer* timer_;
  int period_;
  Mode mode_ = ModeOff;
};

}  // namespace fw
