#pragma once
// The longest time the event loop went without serving a timer that asks every 10 ms: while a window
// works, it shows whether anything held the loop (and so every window) up.
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <chrono>

namespace fw_test {

class LoopGaps final {
 public:
  LoopGaps() {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    last_ = Clock::now();
    timer_.start(10);
  }
  LoopGaps(const LoopGaps&) = delete;
  LoopGaps& operator=(const LoopGaps&) = delete;

  // Ends the measuring, counting the time since the last tick.
  void Stop() {
    if (!timer_.isActive()) return;
    Tick();
    timer_.stop();
  }
  int64_t LongestMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(longest_).count();
  }

 private:
  using Clock = std::chrono::steady_clock;
  void Tick() {
    const Clock::time_point now = Clock::now();
    longest_ = std::max(longest_, now - last_);
    last_ = now;
  }
  QTimer timer_;
  Clock::time_point last_;
  Clock::duration longest_{};
};

}  // namespace fw_test
