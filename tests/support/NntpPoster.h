#pragma once
// A minimal blocking NNTP client for tests that post fixtures to a real server: connect, optional
// AUTHINFO, POST (340, then the article, then 240). Numeric IPv4 addresses only; every read and write
// times out, so a silent server fails the call instead of hanging the test.
#include <cstdint>
#include <string>

namespace fw_test {

class NntpPoster final {
 public:
  explicit NntpPoster(uint16_t port, std::string address = "127.0.0.1", int timeoutSeconds = 30);
  ~NntpPoster();  // sends QUIT if still connected
  NntpPoster(const NntpPoster&) = delete;
  NntpPoster& operator=(const NntpPoster&) = delete;

  bool Connect();  // true when the greeting is 200 (posting allowed)
  bool Authenticate(const std::string& user, const std::string& password);
  // Sends one command line (CR LF appended) and returns the status line without CR LF, or "" on failure.
  std::string Command(const std::string& line);
  // article: head, blank line and body with CR LF line ends, not dot-stuffed.
  bool Post(const std::string& article);
  void Quit();

  const std::string& LastReply() const { return lastReply_; }  // status line of the last exchange

 private:
  bool SendAll(const std::string& bytes);
  std::string ReadLine();
  void CloseSocket();

  uint16_t port_;
  std::string address_;
  int timeoutSeconds_;
  int fd_ = -1;
  std::string input_;
  std::string lastReply_;
};

}  // namespace fw_test
