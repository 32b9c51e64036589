#include "framework/Clock.h"

#include <algorithm>
#include <chrono>
#include <vector>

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

std::vector<ClockWaiter*>& Waiters() {
  static std::vector<ClockWaiter*> waiters;
  return waiters;
}

// Waiters may come and go while others are told (a timer's action deletes a timer): each is told only
// while it is still registered.
template <class F>
void ForEachWaiter(F f) {
  const std::vector<ClockWaiter*> snapshot = Waiters();
  for (ClockWaiter* w : snapshot)
    if (std::find(Waiters().begin(), Waiters().end(), w) != Waiters().end()) f(w);
}

}  // namespace

void AddClockWaiter(ClockWaiter* w) { Waiters().push_back(w); }

void RemoveClockWaiter(ClockWaiter* w) { std::erase(Waiters(), w); }

void ManualClock::Advance(int64_t ms) {
  const int64_t target = mono_ + std::max<int64_t>(0, ms);
  if (&CurrentClock() != this) {
    mono_ = target;
    return;
  }
  // Serve every due moment in time order; a waiter that keeps asking for the same moment (a timer that
  // restarts itself with no period) cannot hold the clock back forever.
  int rounds = 0;
  for (;;) {
    int64_t next = -1;
    ForEachWaiter([&](ClockWaiter* w) {
      const int64_t due = w->NextDueMs();
      if (due >= 0 && (next < 0 || due < next)) next = due;
    });
    if (next < 0 || next > target) break;
    if (next <= mono_ && ++rounds > 10000) break;
    if (next > mono_) rounds = 0;
    mono_ = std::max(mono_, next);
    ForEachWaiter([&](ClockWaiter* w) { w->ClockReached(mono_); });
  }
  mono_ = target;
  ForEachWaiter([&](ClockWaiter* w) { w->ClockReached(mono_); });
}

void SetClock(std::shared_ptr<Clock> clock) {
  const int64_t before = CurrentClock().MonotonicMs();
  ClockSlot() = clock ? std::move(clock) : std::make_shared<SystemClock>();
  const int64_t delta = CurrentClock().MonotonicMs() - before;
  ForEachWaiter([&](ClockWaiter* w) { w->ClockReplaced(delta); });
}

Clock& CurrentClock() { return *ClockSlot(); }

int64_t Ticks() { return CurrentClock().MonotonicMs() * 60 / 1000; }

int64_t Milliseconds() { return CurrentClock().MonotonicMs(); }

Date Now() { return Date::FromEpochMs(CurrentClock().EpochMs()); }

}  // namespace fw
