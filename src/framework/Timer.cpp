#include "framework/Timer.h"

#include <QTimer>

#include "framework/Window.h"

namespace fw {

Timer::Timer(Window* owner, int periodMs, Mode mode)
    : owner_(owner), timer_(new QTimer()), period_(periodMs) {
  QObject::connect(timer_, &QTimer::timeout, [this] { Fire(); });
  if (owner_) owner_->RegisterOwned(this);
  SetMode(mode);
}

Timer::~Timer() {
  if (owner_) owner_->UnregisterOwned(this);
  delete timer_;
}

void Timer::SetMode(Mode mode) {
  mode_ = mode;
  if (mode == ModeOff) {
    timer_->stop();
    return;
  }
  timer_->setSingleShot(mode == ModeSingle);
  timer_->start(period_);
}

void Timer::SetPeriod(int ms) {
  period_ = ms < 0 ? 0 : ms;
  if (mode_ != ModeOff) timer_->start(period_);
}

void Timer::Reset() {
  if (mode_ != ModeOff) timer_->start(period_);
}

void Timer::Fire() {
  if (mode_ == ModeSingle) mode_ = ModeOff;
  if (Action) Action();
}

void Timer::OwnerClosing() {
  owner_ = nullptr;
  Action = nullptr;
  SetMode(ModeOff);
}

}  // namespace fw
