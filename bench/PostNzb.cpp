// Posts an NZB's worth of small yEnc files to a news server and writes the NZB files that list them, for
// the runs of NzbDownload_bench against that server (bench/kept_repair.sh).
//
//   PostNzb --host H --port P --nzb FILE [--first-parts-nzb FILE] [--lacking-nzb FILE] [--posts N]
//           [--parts K] [--part-bytes B] [--group G] [--user U --password W] [--window W]
//
// N files (2000) of K parts (2) of B bytes (3000), each part with its =ypart line, so a file that lacks a
// part is kept at full length for repair. Names and message-ids hold this run's pid and time, so a server
// that already holds an earlier run's posts takes these too. --nzb lists every article; --first-parts-nzb
// only the first part of each file; --lacking-nzb every part but the middle one (part K/2 + 1) of each file,
// which is then kept at full length with a hole inside. The articles go on one connection, many at a time:
// each POST is sent with its article behind it without waiting for its 340, up to W (32) ahead of the
// replies, which are read in order: one at a time, a post waits out the delayed acknowledgement (50 ms
// here, 1.5 ms ahead). The last line is {"posts": N, "articles": N, "bytes": N, "seconds": S}.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "nzb/NzbPosts.h"
#include "support/Encoders.h"
#include "support/Files.h"

namespace {

// One connection that posts many articles with their replies read behind them.
class Poster {
 public:
  ~Poster() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Connect(const std::string& host, int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) return Fail("not a numeric IPv4 address");
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return Fail("no socket");
    // A silent server fails the run instead of hanging it.
    timeval tv{60, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return Fail("cannot connect");
    const std::string greeting = ReadLine();
    return greeting.rfind("200", 0) == 0 || Fail("greeting: " + greeting);
  }
  bool Authenticate(const std::string& user, const std::string& password) {
    std::string reply = Command("AUTHINFO USER " + user);
    if (reply.rfind("381", 0) == 0) reply = Command("AUTHINFO PASS " + password);
    return reply.rfind("281", 0) == 0 || Fail("AUTHINFO: " + reply);
  }
  // Up to `window` articles are on their way before the first one's replies are read: the replies are a
  // few bytes each, so neither side's buffers fill while the other waits.
  bool PostAll(const std::vector<std::string>& articles, size_t window) {
    size_t sent = 0, answered = 0;
    while (answered < articles.size()) {
      std::string wire;
      for (; sent < articles.size() && sent - answered < window; ++sent) {
        wire += "POST\r\n" + fw_test::DotStuff(articles[sent]);
        if (wire.size() < 2 || wire.compare(wire.size() - 2, 2, "\r\n") != 0) wire += "\r\n";
        wire += ".\r\n";
      }
      if (!SendAll(wire)) return Fail("send failed");
      const std::string go = ReadLine();
      if (go.rfind("340", 0) != 0) return Fail("POST: " + go);
      const std::string taken = ReadLine();
      if (taken.rfind("240", 0) != 0) return Fail("article " + std::to_string(answered + 1) + ": " + taken);
      ++answered;
    }
    return true;
  }
  void Quit() { Command("QUIT"); }

 private:
  bool Fail(const std::string& why) {
    std::fprintf(stderr, "PostNzb: %s\n", why.c_str());
    return false;
  }
  std::string Command(const std::string& line) { return SendAll(line + "\r\n") ? ReadLine() : ""; }
  bool SendAll(const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  std::string ReadLine() {
    for (;;) {
      const size_t lf = input_.find('\n', start_);
      if (lf != std::string::npos) {
        std::string line =
            input_.substr(start_, lf > start_ && input_[lf - 1] == '\r' ? lf - 1 - start_ : lf - start_);
        start_ = lf + 1;
        return line;
      }
      input_.erase(0, start_);
      start_ = 0;
      char buf[65536];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return "";
      input_.append(buf, static_cast<size_t>(n));
    }
  }

  int fd_ = -1;
  std::string input_;
  size_t start_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> args;
  for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
  auto arg = [&args](const std::string& k, const std::string& def = "") {
    const auto it = args.find(k);
    return it == args.end() ? def : it->second;
  };
  const std::string host = arg("--host", "127.0.0.1");
  const int port = std::atoi(arg("--port", "119").c_str());
  const std::string nzb = arg("--nzb");
  const std::string firstNzb = arg("--first-parts-nzb");
  const std::string lackingNzb = arg("--lacking-nzb");
  const int posts = std::atoi(arg("--posts", "2000").c_str());
  const int parts = std::atoi(arg("--parts", "2").c_str());
  const size_t partBytes = std::strtoull(arg("--part-bytes", "3000").c_str(), nullptr, 10);
  const std::string group = arg("--group", nzb_test::kGroup);
  if (nzb.empty() || posts < 1 || parts < 1 || partBytes < 1) {
    std::fprintf(stderr,
                 "usage: PostNzb --host H --port P --nzb FILE [--first-parts-nzb FILE] [--lacking-nzb FILE] "
                 "[--posts N] [--parts K] [--part-bytes B] [--group G] [--user U --password W]\n");
    return 2;
  }

  const std::string run = std::to_string(::getpid()) + "-" + std::to_string(std::time(nullptr));
  std::vector<std::string> articles;
  std::vector<fw_test::NzbFile> whole, first, lacking;
  int64_t bytes = 0;
  for (int f = 0; f < posts; ++f) {
    const std::string content =
        fw_test::RandomBytes(partBytes * static_cast<size_t>(parts), static_cast<uint32_t>(f + 1));
    const nzb_test::NzbPost p = nzb_test::MakePost("kr" + run + "-" + std::to_string(f) + ".avi", content,
                                                   nzb_test::Enc::Yenc, parts, group);
    for (const std::string& a : p.articles) {
      articles.push_back(a);
      bytes += static_cast<int64_t>(a.size());
    }
    whole.push_back(nzb_test::NzbEntry(p, {group}));
    first.push_back(whole.back());
    first.back().segments.resize(1);
    lacking.push_back(whole.back());
    auto& segments = lacking.back().segments;
    if (segments.size() > 1)
      segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(segments.size() / 2));
  }

  Poster poster;
  if (!poster.Connect(host, port)) return 1;
  if (!arg("--user").empty() && !poster.Authenticate(arg("--user"), arg("--password"))) return 1;
  const auto start = std::chrono::steady_clock::now();
  if (!poster.PostAll(articles,
                      std::max<size_t>(1, std::strtoull(arg("--window", "32").c_str(), nullptr, 10))))
    return 1;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  poster.Quit();

  fw_test::WriteFileBytes(nzb, fw_test::WriteNzb(whole));
  if (!firstNzb.empty()) fw_test::WriteFileBytes(firstNzb, fw_test::WriteNzb(first));
  if (!lackingNzb.empty()) fw_test::WriteFileBytes(lackingNzb, fw_test::WriteNzb(lacking));
  std::printf("{\"posts\": %d, \"articles\": %zu, \"bytes\": %lld, \"seconds\": %.3f}\n", posts,
              articles.size(), static_cast<long long>(bytes), seconds);
  return 0;
}
