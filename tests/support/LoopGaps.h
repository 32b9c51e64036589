#pragma once
// The longest time the event loop went without serving a timer that asks every 10 ms: while a window
// works, it shows whether anything held the loop (and so every window) up. Time the loop's thread stood
// ready while the machine's other work had every CPU (a busy test run) is not counted: it is no wait of
// the window's, and it would hide nothing, as a window waiting on a worker sleeps rather than stands ready.
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>

namespace fw_test {

class LoopGaps final {
 public:
  LoopGaps() {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    last_ = Clock::now();
    lastReady_ = ReadyNs();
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
  // How long this thread has stood ready for a CPU (Linux's schedstat; 0 where it is not kept).
  static int64_t ReadyNs() {
    std::ifstream stat("/proc/thread-self/schedstat");
    int64_t running = 0, ready = 0;
    stat >> running >> ready;
    return stat ? ready : 0;
  }
  void Tick() {
    const Clock::time_point now = Clock::now();
    const int64_t ready = ReadyNs();
    longest_ =
        std::max(longest_, now - last_ - std::chrono::nanoseconds(std::max<int64_t>(ready - lastReady_, 0)));
    last_ = now;
    lastReady_ = ready;
  }
  QTimer timer_;
  Clock::time_point last_;
  int64_t lastReady_ = 0;
  Clock::duration longest_{};
};

}  // namespace fw_test
