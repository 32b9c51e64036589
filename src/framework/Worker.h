#pragma once
// Hands long work with no UI (decoding a large file) to a real thread while the calling cooperative
// thread waits suspended, so the event loop and the other cooperative threads keep running.
#include <functional>

namespace fw {

// Runs work on a new std::thread and returns when it has finished; an exception it throws is thrown
// again here. From a cooperative thread the caller waits suspended; elsewhere (the GUI thread's own
// stack, inside a nested loop) it simply waits. When the waiting thread is killed, stop is called so
// the work can end early, the worker is joined, and fw::Killed goes on unwinding.
void RunInWorker(const std::function<void()>& work, const std::function<void()>& stop = {});

}  // namespace fw
