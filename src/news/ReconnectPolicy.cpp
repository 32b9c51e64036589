#include "news/ReconnectPolicy.h"

#include <algorithm>

#include "framework/Clock.h"
#include "framework/Timer.h"

namespace news {

ReconnectPolicy::ReconnectPolicy(fw::Window* owner, std::function<void()> reconnect)
    : backOff_(std::make_unique<fw::Timer>(owner, 1000, fw::Timer::ModeOff)),
      reconnect_(std::move(reconnect)) {
  backOff_->Action = [this] { reconnect_(); };
}

ReconnectPolicy::~ReconnectPolicy() = default;

void ReconnectPolicy::Reset() {
  Cancel();
  failures_ = 0;
  brokenGreetings_ = 0;
}

void ReconnectPolicy::Lost() {
  refusedAt_ = -1;
  if (++failures_ == 1) {
    backOff_->SetMode(fw::Timer::ModeOff);
    reconnect_();
    return;
  }
  const int64_t delay = std::min<int64_t>(kMaxBackOffMs, kFirstBackOffMs << std::min(failures_ - 2, 16));
  backOff_->SetPeriod(static_cast<int>(delay));
  backOff_->SetMode(fw::Timer::ModeSingle);
}

void ReconnectPolicy::Cancel() {
  backOff_->SetMode(fw::Timer::ModeOff);
  refusedAt_ = -1;
}

bool ReconnectPolicy::Waiting() const { return backOff_->GetMode() != fw::Timer::ModeOff; }

std::string ReconnectPolicy::BrokenGreetingsText() const {
  return "The server closed the connection before its greeting was complete, " +
         std::to_string(brokenGreetings_) + " times in a row.";
}

void ReconnectPolicy::Refused() { refusedAt_ = fw::Milliseconds(); }

bool ReconnectPolicy::RetryDue() const {
  return RefusedNow() && fw::Milliseconds() - refusedAt_ > kRefusedRetryMs;
}

}  // namespace news
