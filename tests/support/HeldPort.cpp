#include "support/HeldPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace fw_test {

uint16_t BindSharedLoopback(int fd, uint16_t port) {
  // SO_REUSEPORT lets the held socket and the listening one share the port; sockets without it (every
  // other test's, every client's) cannot bind it while either stands. No SO_REUSEADDR: with it, any other
  // socket that sets it too (Qt's servers do) could bind the port while it is only held.
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return 0;
  return ntohs(addr.sin_port);
}

int Listeners(uint16_t port) {
  // Each line: "sl local_address rem_address st ...", the address as hex "ADDR:PORT", 0A the listen state.
  int n = 0;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      if (!(fields >> slot >> local >> remote >> state)) continue;
      const size_t colon = local.rfind(':');
      if (colon != std::string::npos && state == "0A" &&
          std::stoul(local.substr(colon + 1), nullptr, 16) == port)
        ++n;
    }
  }
  return n;
}

HeldPort::HeldPort(uint16_t port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ >= 0) port_ = BindSharedLoopback(fd_, port);
  if (port_ == 0) {
    if (fd_ >= 0) ::close(fd_);
    throw std::runtime_error("HeldPort: bind on 127.0.0.1 failed");
  }
}

HeldPort::~HeldPort() { ::close(fd_); }

uint16_t RefusingPort() {
  static const HeldPort* held = new HeldPort();
  return held->Port();
}

}  // namespace fw_test
