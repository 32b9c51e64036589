#include "support/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace fw_test {

namespace {

int ListenLoopback(int* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    return -1;
  }
  *port = ntohs(addr.sin_port);
  return fd;
}

// Waits until fd is ready for events; false when the server is stopping. The short poll slices only let
// the thread notice a stop; nothing is timed.
template <class StopFn>
bool WaitReady(int fd, short events, StopFn stopping) {
  for (;;) {
    if (stopping()) return false;
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, 50);
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
  }
}

}  // namespace

bool LoopbackServer::Connection::Send(const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    if (fd_ < 0 || !WaitReady(fd_, POLLOUT, [this] { return server_->Stopping(); })) return false;
    const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    sent += static_cast<size_t>(n);
  }
  return true;
}

std::string LoopbackServer::Connection::ReadUntil(const std::string& terminator) {
  for (;;) {
    const size_t at = pending_.find(terminator);
    if (at != std::string::npos) {
      std::string out = pending_.substr(0, at + terminator.size());
      pending_.erase(0, at + terminator.size());
      return out;
    }
    if (fd_ < 0 || !WaitReady(fd_, POLLIN, [this] { return server_->Stopping(); })) return {};
    char buf[4096];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    pending_.append(buf, static_cast<size_t>(n));
  }
}

void LoopbackServer::Connection::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

LoopbackServer::LoopbackServer(Session session) : session_(std::move(session)) {
  listenFd_ = ListenLoopback(&port_);
  thread_ = std::thread([this] { Serve(); });
}

LoopbackServer::~LoopbackServer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
  if (listenFd_ >= 0) ::close(listenFd_);
}

void LoopbackServer::Release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++releases_;
  }
  cv_.notify_all();
}

int LoopbackServer::SessionsDone() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sessionsDone_;
}

bool LoopbackServer::WaitRelease() {
  std::unique_lock<std::mutex> lock(mutex_);
  cv_.wait(lock, [this] { return stop_ || releases_ > 0; });
  if (stop_) return false;
  --releases_;
  return true;
}

bool LoopbackServer::Stopping() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stop_;
}

void LoopbackServer::Serve() {
  if (listenFd_ < 0) return;
  while (WaitReady(listenFd_, POLLIN, [this] { return Stopping(); })) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    Connection c(fd, this);
    if (session_) session_(c);
    c.Close();
    std::lock_guard<std::mutex> lock(mutex_);
    ++sessionsDone_;
  }
}

}  // namespace fw_test
