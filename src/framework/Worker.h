#pragma once
// Hands long work with no UI (decoding a large file) to a real thread while the calling cooperative
// thread waits suspended, so the event loop and the other cooperative threads keep running.
#include <cstdint>
#include <functional>
#include <memory>

namespace fw {

// Runs work on a new std::thread and returns when it has finished; an exception it throws is thrown
// again here. From a cooperative thread the caller waits suspended; elsewhere (the GUI thread's own
// stack, inside a nested loop) it simply waits. When the waiting thread is killed, stop is called so
// the work can end early, the worker is joined, and fw::Killed goes on unwinding.
void RunInWorker(const std::function<void()>& work, const std::function<void()>& stop = {});

// Inside work that RunInWorker runs: whether the thread waiting for it was killed, so that long work given
// no stop of its own (reading a large file) ends early. False anywhere else.
bool WorkerStopping();

// A worker's progress shown while it runs: Report, from any thread, hands over the latest figure and
// `show` gets it on the GUI thread at the event loop's next turn. Figures reported faster than the loop
// turns are merged (the last one wins), so a worker may report every step. Nothing is shown once this
// object is gone (it is made and destroyed on the GUI thread, around the RunInWorker call).
class WorkerProgress final {
 public:
  explicit WorkerProgress(std::function<void(int64_t)> show);
  ~WorkerProgress();
  WorkerProgress(const WorkerProgress&) = delete;
  WorkerProgress& operator=(const WorkerProgress&) = delete;

  void Report(int64_t value);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace fw
