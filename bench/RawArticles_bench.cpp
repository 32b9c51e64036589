// The line's own pace: a bare client on blocking POSIX sockets that asks ARTICLE for every article of a
// group, one at a time, and keeps nothing. The downloaders' benchmarks are measured against it in the
// same run.
//
// Without arguments (or with Google Benchmark's own flags) it reads a set of generated articles from the
// in-process fake news server.
//
// Against a real server:
//   RawArticles_bench --host H --port P --group G [--user U --password W]
// Its last output line is {"files": 0, "articles": N, "bytes": N, "seconds": S, "mb_per_s": R}: the
// articles answered 220 and the bytes of their replies (status line to terminator), timed from the
// first ARTICLE to the end of the last reply.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "ServerBench.h"
#include "support/FakeNewsServer.h"

namespace {

class RawClient {
 public:
  ~RawClient() {
    if (fd_ >= 0) ::close(fd_);
  }

  bool Connect(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res) != 0) return false;
    for (addrinfo* a = res; a; a = a->ai_next) {
      fd_ = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
      if (fd_ < 0) continue;
      if (::connect(fd_, a->ai_addr, a->ai_addrlen) == 0) break;
      ::close(fd_);
      fd_ = -1;
    }
    ::freeaddrinfo(res);
    if (fd_ < 0) return false;
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return ReadLine(last_) && last_[0] == '2';
  }

  bool LogOn(const std::string& user, const std::string& password) {
    if (!Command("AUTHINFO USER " + user)) return false;
    if (last_.rfind("281", 0) == 0) return true;
    if (last_.rfind("381", 0) != 0) return false;
    return Command("AUTHINFO PASS " + password) && last_.rfind("281", 0) == 0;
  }

  // GROUP; fills the first and last numbers from its 211 reply.
  bool Group(const std::string& group, int64_t& first, int64_t& last) {
    if (!Command("GROUP " + group) || last_.rfind("211", 0) != 0) return false;
    long long n = 0, lo = 0, hi = 0;
    if (std::sscanf(last_.c_str(), "211 %lld %lld %lld", &n, &lo, &hi) != 3) return false;
    first = lo;
    last = hi;
    return true;
  }

  // ARTICLE n: true and its reply's size for a 220, false with bytes 0 for any other answer.
  bool Article(int64_t number, int64_t& bytes) {
    bytes = 0;
    if (!Send("ARTICLE " + std::to_string(number))) return false;
    std::string status;
    if (!ReadLine(status)) return false;
    bytes = static_cast<int64_t>(status.size()) + 2;
    if (status.rfind("220", 0) != 0) return (bytes = 0, false);
    // Everything up to CR LF . CR LF; the status line's CR LF counts as the first line end.
    static const char kEnd[] = "\r\n.\r\n";
    size_t matched = 2;
    for (;;) {
      if (pos_ == end_ && !Fill()) return false;
      const char* p = buf_.data() + pos_;
      const char* e = buf_.data() + end_;
      while (p < e) {
        if (*p == kEnd[matched]) {
          ++p;
          if (++matched == 5) {
            const size_t used = static_cast<size_t>(p - (buf_.data() + pos_));
            bytes += static_cast<int64_t>(used);
            pos_ += used;
            return true;
          }
        } else if (matched > 0) {
          matched = (*p == '\r') ? 1 : 0;
          if (matched) ++p;
        } else {
          const void* cr = std::memchr(p, '\r', static_cast<size_t>(e - p));
          if (!cr) {
            p = e;
            break;
          }
          p = static_cast<const char*>(cr) + 1;
          matched = 1;
        }
      }
      bytes += static_cast<int64_t>(end_ - pos_);
      pos_ = end_;
    }
  }

  void Quit() { Command("QUIT"); }
  const std::string& LastReply() const { return last_; }
  bool Lost() const { return lost_; }

 private:
  bool Send(const std::string& line) {
    const std::string out = line + "\r\n";
    size_t sent = 0;
    while (sent < out.size()) {
      const ssize_t n = ::send(fd_, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return !(lost_ = true);
      sent += static_cast<size_t>(n);
    }
    return true;
  }
  bool Command(const std::string& line) { return Send(line) && ReadLine(last_); }
  bool Fill() {
    pos_ = end_ = 0;
    const ssize_t n = ::recv(fd_, buf_.data(), buf_.size(), 0);
    if (n <= 0) return !(lost_ = true);
    end_ = static_cast<size_t>(n);
    return true;
  }
  bool ReadLine(std::string& line) {
    line.clear();
    for (;;) {
      if (pos_ == end_ && !Fill()) return false;
      const char* p = buf_.data() + pos_;
      const void* lf = std::memchr(p, '\n', end_ - pos_);
      if (lf) {
        const size_t n = static_cast<size_t>(static_cast<const char*>(lf) - p);
        line.append(p, n);
        pos_ += n + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
      }
      line.append(p, end_ - pos_);
      pos_ = end_;
    }
  }

  int fd_ = -1;
  std::vector<char> buf_ = std::vector<char>(1 << 20);
  size_t pos_ = 0;
  size_t end_ = 0;
  std::string last_;
  bool lost_ = false;
};

struct Result {
  int64_t articles = 0;
  int64_t bytes = 0;
  double seconds = 0;
  bool ok = false;
};

Result ReadGroup(const std::string& host, int port, const std::string& group, const std::string& user,
                 const std::string& password) {
  Result r;
  RawClient c;
  if (!c.Connect(host, port) || (!user.empty() && !c.LogOn(user, password))) {
    std::cerr << "cannot log on: " << c.LastReply() << "\n";
    return r;
  }
  int64_t first = 0, last = -1;
  if (!c.Group(group, first, last)) {
    std::cerr << "GROUP refused: " << c.LastReply() << "\n";
    return r;
  }
  const auto start = std::chrono::steady_clock::now();
  for (int64_t n = first; n <= last && n > 0; ++n) {
    int64_t bytes = 0;
    if (c.Article(n, bytes)) {
      ++r.articles;
      r.bytes += bytes;
    } else if (c.Lost()) {
      std::cerr << "connection lost at article " << n << "\n";
      return r;
    }
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  c.Quit();
  r.ok = true;
  return r;
}

void BM_RawArticlesFromFakeServer(benchmark::State& state) {
  fw_test::FakeNewsServer server;
  const int64_t count = 24;
  server.AddGroup("alt.binaries.test", count, 1, count);
  const std::string line(128, 'x');
  std::string body;
  while (body.size() < 384 * 1024) body += line + "\r\n";
  for (int64_t n = 1; n <= count; ++n) {
    fw_test::FakeArticle a;
    a.messageId = "<raw." + std::to_string(n) + "@drovana.test>";
    a.head = "Subject: raw " + std::to_string(n) + "\r\nMessage-ID: " + a.messageId + "\r\n";
    a.body = body;
    server.AddArticle(n, a);
  }
  for (auto _ : state) {
    const Result r = ReadGroup("127.0.0.1", server.Port(), "alt.binaries.test", "", "");
    if (!r.ok || r.articles != count) state.SkipWithError("not every article was read");
    state.SetIterationTime(r.seconds);
    state.SetBytesProcessed(state.bytes_processed() + r.bytes);
  }
}
BENCHMARK(BM_RawArticlesFromFakeServer)->UseManualTime()->Unit(benchmark::kMillisecond);

using bench_support::Arg;

int ServerMode(const bench_support::Args& args) {
  const Result r = ReadGroup(Arg(args, "--host"), std::atoi(Arg(args, "--port", "119").c_str()),
                             Arg(args, "--group"), Arg(args, "--user"), Arg(args, "--password"));
  bench_support::PrintDownloadLine(0, r.articles, r.bytes, r.seconds);
  return r.ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return bench_support::Main(argc, argv, ServerMode); }
