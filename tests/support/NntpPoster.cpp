#include "support/NntpPoster.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "support/Encoders.h"

namespace fw_test {

NntpPoster::NntpPoster(uint16_t port, std::string address, int timeoutSeconds)
    : port_(port), address_(std::move(address)), timeoutSeconds_(timeoutSeconds) {}

NntpPoster::~NntpPoster() { Quit(); }

bool NntpPoster::Connect() {
  CloseSocket();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port_);
  if (::inet_pton(AF_INET, address_.c_str(), &addr.sin_addr) != 1) return false;
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  timeval tv{timeoutSeconds_, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    CloseSocket();
    return false;
  }
  lastReply_ = ReadLine();
  return lastReply_.rfind("200", 0) == 0;
}

bool NntpPoster::Authenticate(const std::string& user, const std::string& password) {
  std::string reply = Command("AUTHINFO USER " + user);
  if (reply.rfind("381", 0) == 0) reply = Command("AUTHINFO PASS " + password);
  return reply.rfind("281", 0) == 0;
}

std::string NntpPoster::Command(const std::string& line) {
  if (fd_ < 0 || !SendAll(line + "\r\n")) return lastReply_ = "";
  return lastReply_ = ReadLine();
}

bool NntpPoster::Post(const std::string& article) {
  if (Command("POST").rfind("340", 0) != 0) return false;
  std::string wire = DotStuff(article);
  if (wire.size() < 2 || wire.compare(wire.size() - 2, 2, "\r\n") != 0) wire += "\r\n";
  wire += ".\r\n";
  if (!SendAll(wire)) return false;
  lastReply_ = ReadLine();
  return lastReply_.rfind("240", 0) == 0;
}

void NntpPoster::Quit() {
  if (fd_ < 0) return;
  Command("QUIT");
  CloseSocket();
}

bool NntpPoster::SendAll(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      CloseSocket();
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string NntpPoster::ReadLine() {
  for (;;) {
    size_t lf = input_.find('\n');
    if (lf != std::string::npos) {
      std::string line = input_.substr(0, lf > 0 && input_[lf - 1] == '\r' ? lf - 1 : lf);
      input_.erase(0, lf + 1);
      return line;
    }
    if (fd_ < 0) return "";
    char buf[4096];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      CloseSocket();
      return "";
    }
    input_.append(buf, static_cast<size_t>(n));
  }
}

void NntpPoster::CloseSocket() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  input_.clear();
}

}  // namespace fw_test
