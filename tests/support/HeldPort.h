#pragma once
// Test support: a port on 127.0.0.1 kept bound, not listening, while the object lives. A connection to it
// is refused. Meanwhile a bind to port 0 never lands on it, and a bind by its number succeeds only for a
// socket that sets SO_REUSEPORT as the same user (as BindSharedLoopback does), so a refused connect stays
// refused and a server can come back on the port later (FakeNewsServer(port) listens on it again).
#include <cstdint>

namespace fw_test {

class HeldPort final {
 public:
  // port 0: a fresh one.
  explicit HeldPort(uint16_t port = 0);
  ~HeldPort();
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;

  uint16_t Port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// Binds fd to 127.0.0.1:port so that a HeldPort on that port and a server on it may stand together.
// Returns the port bound, or 0.
uint16_t BindSharedLoopback(int fd, uint16_t port);

// How many sockets of this machine listen on the TCP port, on any address.
int Listeners(uint16_t port);

// A port nothing listens on, held for the whole test program: "http://127.0.0.1:<it>" is refused at once
// and never reaches a server another test started.
uint16_t RefusingPort();

}  // namespace fw_test
