#pragma once

namespace fw {

// Something a window owns that must stop before the window is destroyed (threads, timers, sockets,
// processes): the window calls OwnerClosing when it closes.
class Owned {
 public:
  virtual ~Owned() = default;
  virtual void OwnerClosing() = 0;
};

}  // namespace fw
