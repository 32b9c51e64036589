#include "framework/Clock.h"

#include <chrono>

#include "framework/Date.h"

namespace fw {

int64_t SystemClock::MonotonicMs() {
  using namespace std::chrono;
  static const auto start = steady_clock::now();
  return duration_cast<milliseconds>(steady_clock::now() - start).count();
}

int64_t SystemClock::EpochMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

namespace {
std::shared_ptr<Clock>& ClockSlot() {
  static std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
  return clock;
}
}  // namespace

void SetClock(std::shared_ptr<Clock> clock) {
  ClockSlot() = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

Clock& CurrentClock() { return *ClockSlot(); }

int64_t Ticks() { return CurrentClock().MonotonicMs() * 60 / 1000; }

int64_t Milliseconds() { return CurrentClock().MonotonicMs(); }

Date Now() { return Date::FromEpochMs(CurrentClock().EpochMs()); }

}  // namespace fw
