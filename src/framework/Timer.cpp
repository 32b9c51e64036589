#include "framework/Timer.h"

#include <QTimer>

#include "framework/EventGuard.h"
#include "framework/Window.h"

namespace fw {

Timer::Timer(Window* owner, int periodMs, Mode mode)
    : owner_(owner), timer_(new QTimer()), period_(periodMs) {
  QObject::connect(timer_, &QTimer::timeout, [this] { Fire(); });
  if (owner_) owner_->RegisterOwned(this);
  AddClockWaiter(this);
  SetMode(mode);
}

Timer::~Timer() {
  RemoveClockWaiter(this);
  if (owner_) owner_->UnregisterOwned(this);
  delete timer_;
}

// A period of zero means "at the next turn of the event loop", which is not a moment on any clock, so it
// always goes to Qt.
void Timer::Start() {
  dueMs_ = -1;
  if (mode_ == ModeOff) {
    timer_->stop();
    return;
  }
  if (period_ > 0 && !CurrentClock().MovesByItself()) {
    timer_->stop();
    dueMs_ = Milliseconds() + period_;
    return;
  }
  timer_->setSingleShot(mode_ == ModeSingle);
  timer_->start(period_);
}

void Timer::SetMode(Mode mode) {
  mode_ = mode;
  Start();
}

void Timer::SetPeriod(int ms) {
  period_ = ms < 0 ? 0 : ms;
  Start();
}

void Timer::Reset() { Start(); }

int64_t Timer::NextDueMs() const { return mode_ == ModeOff ? -1 : dueMs_; }

void Timer::ClockReached(int64_t now) {
  if (mode_ == ModeOff || dueMs_ < 0 || dueMs_ > now) return;
  dueMs_ = mode_ == ModeMultiple ? dueMs_ + period_ : -1;
  Fire();
}

void Timer::ClockReplaced(int64_t) { Start(); }

void Timer::Fire() {
  if (mode_ == ModeSingle) mode_ = ModeOff;
  // A copy: the action may delete this timer.
  if (Action) GuardEvent("Timer.Action", std::function<void()>(Action));
}

void Timer::OwnerClosing() {
  owner_ = nullptr;
  Action = nullptr;
  SetMode(ModeOff);
}

}  // namespace fw
