/*
 * A fake NNTP server for tests, run on its own thread: it accepts one client at a time on
 * loopback, sends the greeting, splits the input into lines and answers them from groups,
 * listings, overview lines and articles the test scripts under the mutex. Each reply goes through
 * a Reply, which applies the Delivery taken for its verb: chunked, delayed, held until Release,
 * cut off, or silent. Tests can replace replies with an override hook, queue unsolicited bytes or
 * bytes sent after a verb's reply, and wait on the condition variable for commands, connections
 * and disconnects. Stop wakes the thread through the stop pipe and joins it.
 */
#include "support/FakeNewsServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "support/Encoders.h"
#include "support/HeldPort.h"

namespace fw_test {

namespace {

// Reply sends pending bytes in pieces of this size when the Delivery sets no positive chunkBytes.
constexpr size_t kBlockBytes = 64 * 1024;

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Splits "VERB rest" at the first run of spaces.
std::pair<std::string, std::string> SplitWord(std::string_view line) {
  size_t sp = line.find(' ');
  if (sp == std::string_view::npos) return {std::string(line), std::string()};
  // Extra spaces after the verb are skipped, trailing ones stay in the rest: "GROUP  a.b" gives
  // {"GROUP", "a.b"}, "QUIT" gives {"QUIT", ""}.
  size_t rest = line.find_first_not_of(' ', sp);
  return {std::string(line.substr(0, sp)),
          rest == std::string_view::npos ? std::string() : std::string(line.substr(rest))};
}

bool ParseNumber(std::string_view s, int64_t& out) {
  // Only plain digits pass, so a sign, spaces or an empty string fail before from_chars;
  // from_chars still rejects values beyond the int64 range.
  if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

std::string WithCrLf(std::string line) {
  // Scripted replies may be given with or without their line end; an empty line becomes a bare CR
  // LF.
  if (line.empty() || line.back() != '\n') line += "\r\n";
  return line;
}

void CloseGracefully(int fd) {
  // FIN first and drain what the client already sent, so a close after a drop is not turned into a
  // reset that could discard the bytes the client has yet to read.
  ::shutdown(fd, SHUT_WR);
  char sink[4096];
  while (::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
  }
  ::close(fd);
}

}  // namespace

// Sends one reply under a Delivery: whole, in chunks, slowly, cut off after some bytes, or not at all.
class FakeNewsServer::Reply {
 public:
  Reply(FakeNewsServer& server, Session& session, const Delivery& delivery)
      : server_(server),
        session_(session),
        delivery_(delivery),
        chunk_(delivery.chunkBytes > 0 ? delivery.chunkBytes : kBlockBytes) {}

  // Queues bytes and sends each full chunk at once; returns false once the reply has failed, so
  // callers stop producing lines. With silentAfterBytes only that many bytes in total get through
  // across calls: with a limit of 10 and 8 already accepted, a 5-byte Add keeps 2 and later ones
  // keep none. A silent delivery swallows everything and still returns true.
  bool Add(std::string_view bytes) {
    if (failed_) return false;
    if (delivery_.silent) return true;
    if (delivery_.silentAfterBytes) {
      bytes = bytes.substr(0, *delivery_.silentAfterBytes - std::min(*delivery_.silentAfterBytes, accepted_));
      accepted_ += bytes.size();
    }
    pending_.append(bytes);
    while (pending_.size() >= chunk_)
      if (!SendChunk(chunk_)) return false;
    return true;
  }

  bool Finish() {
    while (!failed_ && !pending_.empty()) SendChunk(std::min(chunk_, pending_.size()));
    return !failed_;
  }

 private:
  // Sends the first n pending bytes. The delay comes before every chunk. On the first chunk that
  // would pass holdAfterBytes, exactly the bytes up to it are sent and the reply waits for one
  // Release: with a hold at 100, 90 sent and n 64, it sends 10, waits, then goes on with 54. The
  // drop check then cuts n at dropAfterBytes: with a drop at 100, 90 sent and n 64, it sends 10
  // and fails. Reaching the limit exactly also drops.
  bool SendChunk(size_t n) {
    if (delivery_.delay.count() > 0 && !server_.SleepOrStop(delivery_.delay)) return Fail();
    if (delivery_.holdAfterBytes && !held_ && sent_ + n > *delivery_.holdAfterBytes) {
      const size_t first = *delivery_.holdAfterBytes - sent_;
      if (first > 0 && !server_.SendBytes(session_.fd, pending_.data(), first)) return Fail();
      sent_ += first;
      pending_.erase(0, first);
      n -= first;
      held_ = true;
      if (!server_.WaitForRelease()) return Fail();
    }
    bool drop = false;
    if (delivery_.dropAfterBytes) {
      size_t room = *delivery_.dropAfterBytes - sent_;
      if (n >= room) {
        n = room;
        drop = true;
      }
    }
    if (n > 0 && !server_.SendBytes(session_.fd, pending_.data(), n)) return Fail();
    sent_ += n;
    pending_.erase(0, n);
    if (drop) return Fail();
    return true;
  }

  // Marking the session closing makes ServeClient stop, after which Serve closes the socket;
  // clearing pending_ keeps Finish from sending more.
  bool Fail() {
    failed_ = true;
    session_.closing = true;
    pending_.clear();
    return false;
  }

  FakeNewsServer& server_;
  Session& session_;
  // Copied, so this reply keeps its settings even when TakeDelivery removes the stored entry.
  Delivery delivery_;
  size_t chunk_;
  std::string pending_;
  // Bytes of this reply written to the socket so far; the hold and drop offsets are measured
  // against it.
  size_t sent_ = 0;
  // Bytes let through the silentAfterBytes limit so far.
  size_t accepted_ = 0;
  // Limits the hold to once per reply.
  bool held_ = false;
  bool failed_ = false;
};

FakeNewsServer::FakeNewsServer(uint16_t port) {
  // The wake pipe is non-blocking because ServeClient drains it by reading until no byte is left.
  if (::pipe2(stopPipe_, O_CLOEXEC) != 0 || ::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::runtime_error("FakeNewsServer: pipe failed");
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error("FakeNewsServer: socket failed");
  // A result of 0 counts as a failure to bind.
  port_ = BindSharedLoopback(listenFd_, port);
  // The port is shared with a HeldPort, so the bind would also share it with a server already there, and
  // the two would split the connections: a second listener is refused.
  if (port_ == 0 || ::listen(listenFd_, 8) != 0 || (port != 0 && Listeners(port_) != 1)) {
    // Closed here because the destructor does not run when the constructor throws.
    for (int fd : {listenFd_, stopPipe_[0], stopPipe_[1], wakePipe_[0], wakePipe_[1]}) ::close(fd);
    throw std::runtime_error("FakeNewsServer: bind/listen on 127.0.0.1:" + std::to_string(port) + " failed");
  }
  // The thread starts only after every descriptor is ready, since Serve uses them at once.
  thread_ = std::thread([this] { Serve(); });
}

FakeNewsServer::~FakeNewsServer() { Stop(); }

void FakeNewsServer::Stop() {
  // A second call, or one from the destructor after Stop, returns here.
  if (!thread_.joinable()) return;
  stopping_ = true;
  char b = 's';
  // The stop byte is never read, so every later poll on the stop pipe returns at once, in Serve,
  // ServeClient and SleepOrStop.
  [[maybe_unused]] auto w = ::write(stopPipe_[1], &b, 1);
  {
    std::lock_guard lock(mutex_);
    // Makes a send blocked on a client that does not read return, so the serving thread can reach
    // the join.
    if (clientFd_ >= 0) ::shutdown(clientFd_, SHUT_RDWR);
  }
  // WaitForRelease sees stopping_ and returns false.
  changed_.notify_all();  // a held reply ends
  thread_.join();
  for (int fd : {listenFd_, stopPipe_[0], stopPipe_[1], wakePipe_[0], wakePipe_[1]})
    if (fd >= 0) ::close(fd);
  listenFd_ = -1;
}

void FakeNewsServer::Wake() {
  char b = 'w';
  // A write that finds the pipe full can be ignored: the bytes already in it wake the poll.
  [[maybe_unused]] auto w = ::write(wakePipe_[1], &b, 1);
}

// ---------------------------------------------------------------------------------------------- scripting

void FakeNewsServer::SetGreeting(const std::string& line) {
  std::lock_guard lock(mutex_);
  greeting_ = line;
}

void FakeNewsServer::SetAuth(const FakeAuth& auth) {
  std::lock_guard lock(mutex_);
  auth_ = auth;
}

void FakeNewsServer::AddGroup(const std::string& name, int64_t count, int64_t first, int64_t last) {
  std::lock_guard lock(mutex_);
  // GROUP answers these as "211 count first last name".
  groups_[name] = {count, first, last};
}

// LIST asks for count lines by index 0 to count-1 when it is served, so a large listing need not
// be stored.
void FakeNewsServer::SetList(uint64_t count, LineSource line) {
  std::lock_guard lock(mutex_);
  list_ = {count, std::move(line)};
}

void FakeNewsServer::SetListLines(const std::vector<std::string>& lines) {
  // The lines are copied into the lambda, so the caller's vector may go away.
  SetList(lines.size(), [lines](uint64_t i) { return lines[i]; });
}

void FakeNewsServer::SetNewGroups(uint64_t count, LineSource line) {
  std::lock_guard lock(mutex_);
  newGroups_ = {count, std::move(line)};
}

void FakeNewsServer::SetNewGroupsLines(const std::vector<std::string>& lines) {
  SetNewGroups(lines.size(), [lines](uint64_t i) { return lines[i]; });
}

void FakeNewsServer::AddOverview(int64_t number, const std::string& line) {
  std::lock_guard lock(mutex_);
  overview_[number] = line;
}

// XOVER asks for the line of article number n with index n minus first.
void FakeNewsServer::SetOverviewRange(int64_t first, int64_t last, LineSource line) {
  std::lock_guard lock(mutex_);
  rangeFirst_ = first;
  rangeLast_ = last;
  rangeLine_ = std::move(line);
}

void FakeNewsServer::AddArticle(int64_t number, const FakeArticle& article) {
  std::lock_guard lock(mutex_);
  // A number of 0 or less stores the article only by message-id, an empty message-id only by
  // number; a later article with the same key replaces the earlier one.
  if (number > 0) byNumber_[number] = article;
  if (!article.messageId.empty()) byId_[article.messageId] = article;
}

void FakeNewsServer::AddArticle(int64_t number, const std::string& wholeArticle) {
  FakeArticle a;
  size_t split = wholeArticle.find("\r\n\r\n");
  if (split == std::string::npos) {
    a.head = wholeArticle;
  } else {
    // The head keeps its last CR LF and the body starts after the blank line: "A: b\r\n\r\nX"
    // gives head "A: b\r\n" and body "X". Without a blank line the whole text is the head.
    a.head = wholeArticle.substr(0, split + 2);
    a.body = wholeArticle.substr(split + 4);
  }
  // Message-ID: the header name is case-insensitive.
  size_t pos = 0;
  while (pos < a.head.size()) {
    size_t end = a.head.find("\r\n", pos);
    if (end == std::string::npos) end = a.head.size();
    std::string_view line(a.head.data() + pos, end - pos);
    // The length check requires at least one character after the colon; only spaces after it are
    // stripped.
    if (line.size() > 11 && Upper(line.substr(0, 11)) == "MESSAGE-ID:") {
      std::string_view v = line.substr(11);
      while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
      a.messageId = std::string(v);
      break;
    }
    // After the last line pos passes the end of the head, which ends the loop.
    pos = end + 2;
  }
  AddArticle(number, a);
}

// The hook sees each command line first; a returned string is sent as the reply under the verb's
// Delivery, and nullopt leaves the line to the normal handling.
void FakeNewsServer::SetOverride(Override hook) {
  std::lock_guard lock(mutex_);
  override_ = std::move(hook);
}

void FakeNewsServer::SetDelivery(const std::string& verb, const Delivery& delivery) {
  std::lock_guard lock(mutex_);
  // The verb is upper-cased to match Handle; the key "" serves as a fallback for every verb, and
  // "GREETING" applies to the greeting.
  deliveries_[Upper(verb)] = delivery;
}

void FakeNewsServer::SendNow(const std::string& bytes) {
  {
    std::lock_guard lock(mutex_);
    sendNow_.push_back(bytes);
  }
  // The wake makes a waiting session send the bytes while the client is silent; without a client
  // they stay queued until a session flushes them.
  Wake();
}

void FakeNewsServer::SendAfterReply(const std::string& verb, const std::string& bytes) {
  std::lock_guard lock(mutex_);
  // Used once, after the next reply to that verb ("GREETING" for the greeting), then removed.
  afterReply_.emplace(Upper(verb), bytes);
}

// ---------------------------------------------------------------------------------------------- records

std::vector<std::string> FakeNewsServer::Commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

void FakeNewsServer::ClearCommands() {
  std::lock_guard lock(mutex_);
  commands_.clear();
}

bool FakeNewsServer::WaitForCommands(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // Counts every line recorded since the last ClearCommands; Handle notifies after each one.
  return changed_.wait_for(lock, timeout, [&] { return commands_.size() >= count; });
}

int FakeNewsServer::Connections() const {
  std::lock_guard lock(mutex_);
  // Counts accepted connections over the server's life; it is never reset.
  return connections_;
}

bool FakeNewsServer::WaitForConnections(int count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return connections_ >= count; });
}

bool FakeNewsServer::WaitForDisconnect(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return !connected_; });
}

// ---------------------------------------------------------------------------------------------- serving

bool FakeNewsServer::SleepOrStop(std::chrono::milliseconds delay) {
  // Polling the stop pipe makes the delay end early when Stop runs.
  pollfd p{stopPipe_[0], POLLIN, 0};
  ::poll(&p, 1, static_cast<int>(delay.count()));
  return !stopping_;
}

void FakeNewsServer::Release() {
  {
    std::lock_guard lock(mutex_);
    // A counter rather than a flag, so a Release that comes before a reply reaches its hold is not
    // lost, and two Releases let two held replies go on.
    ++releases_;
  }
  changed_.notify_all();
}

bool FakeNewsServer::WaitForRelease() {
  std::unique_lock lock(mutex_);
  // Stopping ends the wait even with no release pending.
  changed_.wait(lock, [this] { return releases_ > 0 || stopping_; });
  if (stopping_) return false;
  --releases_;
  return true;
}

bool FakeNewsServer::SendBytes(int fd, const char* data, size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE; the loop
    // continues after partial sends.
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  // Reports failure once stopping, even when every byte went out, so the reply ends.
  return !stopping_;
}

Delivery FakeNewsServer::TakeDelivery(const std::string& verb) {
  std::lock_guard lock(mutex_);
  auto it = deliveries_.find(verb);
  // The "" entry applies to verbs without their own entry; with neither, the default Delivery
  // sends the reply whole.
  if (it == deliveries_.end()) it = deliveries_.find("");
  if (it == deliveries_.end()) return Delivery{};
  Delivery d = it->second;
  // A positive times counts down the uses: with times 2 the first two replies use it and the third
  // falls back. Zero or less keeps it for good.
  if (it->second.times > 0 && --it->second.times == 0) deliveries_.erase(it);
  return d;
}

void FakeNewsServer::Serve() {
  while (!stopping_) {
    pollfd p[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The stop pipe is checked before accepting, so a pending connection is not served after Stop.
    if (stopping_ || (p[1].revents & POLLIN)) return;
    if (!(p[0].revents & POLLIN)) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    {
      std::lock_guard lock(mutex_);
      // Published so Stop can shut the socket down.
      clientFd_ = fd;
      ++connections_;
      connected_ = true;
    }
    changed_.notify_all();
    // Clients are served one after another: a second connection waits in the listen backlog until
    // this session ends.
    ServeClient(fd);
    {
      std::lock_guard lock(mutex_);
      clientFd_ = -1;
      connected_ = false;
    }
    CloseGracefully(fd);
    changed_.notify_all();
  }
}

void FakeNewsServer::ServeClient(int fd) {
  Session s;
  s.fd = fd;
  std::string greeting;
  {
    std::lock_guard lock(mutex_);
    greeting = greeting_;
  }
  SendSimple(s, "GREETING", greeting);
  // An empty greeting or one starting with 4 or 5 ends the session right after it, without the
  // bytes queued for GREETING.
  if (s.closing || greeting.empty() || greeting[0] == '4' || greeting[0] == '5') return;
  AfterReply(s, "GREETING");

  std::string input;
  while (!s.closing && !stopping_) {
    size_t lf;
    // Every complete line already buffered is handled before polling again, so pipelined commands
    // get their replies in order.
    while (!s.closing && (lf = input.find('\n')) != std::string::npos) {
      // Bare LF line ends are accepted as well as CR LF.
      size_t end = (lf > 0 && input[lf - 1] == '\r') ? lf - 1 : lf;
      std::string line = input.substr(0, end);
      input.erase(0, lf + 1);
      Handle(s, line);
    }
    if (s.closing) break;
    pollfd p[3] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    if (::poll(p, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (p[1].revents & POLLIN) break;
    if (p[2].revents & POLLIN) {
      char sink[64];
      // Drains all wake bytes, so several SendNow calls lead to one flush of the whole queue.
      while (::read(wakePipe_[0], sink, sizeof sink) > 0) {
      }
      FlushPending(s);
    }
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buf[16384];
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n < 0 && errno == EINTR) continue;
      // A closed or failed socket ends the session; POLLHUP and POLLERR are read so that recv
      // reports it.
      if (n <= 0) break;
      input.append(buf, static_cast<size_t>(n));
    }
  }
}

void FakeNewsServer::FlushPending(Session& s) {
  for (;;) {
    std::string bytes;
    {
      std::lock_guard lock(mutex_);
      if (sendNow_.empty()) return;
      // Each item is taken out under the lock but sent without it, so tests can queue more
      // meanwhile.
      bytes = std::move(sendNow_.front());
      sendNow_.pop_front();
    }
    if (!SendBytes(s.fd, bytes.data(), bytes.size())) {
      s.closing = true;
      return;
    }
  }
}

void FakeNewsServer::AfterReply(Session& s, const std::string& verb) {
  // A session that a failed reply or QUIT is closing gets no extra bytes.
  if (s.closing) return;
  std::optional<std::string> bytes;
  {
    std::lock_guard lock(mutex_);
    auto it = afterReply_.find(verb);
    if (it != afterReply_.end()) {
      bytes = std::move(it->second);
      afterReply_.erase(it);
    }
  }
  if (bytes && !SendBytes(s.fd, bytes->data(), bytes->size())) s.closing = true;
  // Bytes queued by SendNow also follow every reply.
  FlushPending(s);
}

void FakeNewsServer::SendSimple(Session& s, const std::string& verb, std::string line) {
  Reply r(*this, s, TakeDelivery(verb));
  r.Add(WithCrLf(std::move(line)));
  r.Finish();
}

void FakeNewsServer::Handle(Session& s, const std::string& line) {
  Override hook;
  {
    std::lock_guard lock(mutex_);
    // Recorded before the hook runs, so overridden commands are counted and waited for too.
    commands_.push_back(line);
    // Copied, so the hook is called without holding the mutex.
    hook = override_;
  }
  changed_.notify_all();

  auto [word, arg] = SplitWord(line);
  std::string verb = Upper(word);
  if (hook) {
    if (std::optional<std::string> reply = hook(line)) {
      SendSimple(s, verb, *reply);
      AfterReply(s, verb);
      return;
    }
  }

  bool authRequired;
  {
    std::lock_guard lock(mutex_);
    authRequired = auth_ && auth_->required;
  }
  // Until login only AUTHINFO, QUIT and MODE are served normally; every other command gets 480.
  if (authRequired && !s.loggedOn && verb != "AUTHINFO" && verb != "QUIT" && verb != "MODE") {
    SendSimple(s, verb, "480 Authentication required");
  } else if (verb == "AUTHINFO") {
    SendAuth(s, arg);
  } else if (verb == "GROUP") {
    std::optional<std::vector<int64_t>> g;
    {
      std::lock_guard lock(mutex_);
      if (auto it = groups_.find(arg); it != groups_.end()) g = it->second;
    }
    if (g) {
      // Set only on success; an unknown group keeps the earlier selection.
      s.group = arg;
      SendSimple(s, verb,
                 "211 " + std::to_string((*g)[0]) + " " + std::to_string((*g)[1]) + " " +
                     std::to_string((*g)[2]) + " " + arg);
    } else {
      SendSimple(s, verb, "411 No such newsgroup");
    }
  } else if (verb == "LIST") {
    std::string kind = Upper(arg);
    // The whole argument is compared, so "LIST ACTIVE pattern" gets 503.
    if (kind.empty() || kind == "ACTIVE") {
      Listing l;
      {
        std::lock_guard lock(mutex_);
        l = list_;
      }
      SendListing(s, verb, "215 list of newsgroups follows", l);
    } else {
      SendSimple(s, verb, "503 Data item not stored");
    }
  } else if (verb == "NEWGROUPS") {
    // The date arguments of NEWGROUPS are ignored.
    Listing l;
    {
      std::lock_guard lock(mutex_);
      l = newGroups_;
    }
    SendListing(s, verb, "231 list of new newsgroups follows", l);
  } else if (verb == "XOVER") {
    SendXover(s, arg);
  } else if (verb == "ARTICLE" || verb == "HEAD" || verb == "BODY" || verb == "STAT") {
    SendArticle(s, verb, arg);
  } else if (verb == "MODE") {
    SendSimple(s, verb, "200 Reader mode, posting permitted");
  } else if (verb == "QUIT") {
    SendSimple(s, verb, "205 closing connection");
    s.closing = true;
  } else {
    SendSimple(s, verb, "500 Unknown command");
  }
  AfterReply(s, verb);
}

void FakeNewsServer::SendAuth(Session& s, const std::string& arg) {
  auto [sub, value] = SplitWord(arg);
  sub = Upper(sub);
  std::optional<FakeAuth> auth;
  {
    std::lock_guard lock(mutex_);
    auth = auth_;
  }
  // With no auth configured, USER gets a default FakeAuth's userReply and any PASS after USER
  // succeeds.
  FakeAuth a = auth.value_or(FakeAuth{});
  std::string reply;
  if (sub == "USER") {
    s.pendingUser = value;
    s.userSent = true;
    // userAlone accepts the right user without a password.
    if (auth && a.userAlone && value == a.user) {
      reply = a.okReply;
      s.loggedOn = true;
    } else {
      reply = a.userReply;
    }
  } else if (sub == "PASS") {
    if (!s.userSent) {
      reply = a.sequenceReply;
    } else if (!auth || (s.pendingUser == a.user && value == a.password)) {
      reply = a.okReply;
      s.loggedOn = true;
    } else {
      reply = a.failReply;
    }
    // Cleared after every PASS, so a retry must send USER again.
    s.userSent = false;
  } else {
    reply = "501 Syntax error";
  }
  SendSimple(s, "AUTHINFO", reply);
}

void FakeNewsServer::SendListing(Session& s, const std::string& verb, const std::string& status,
                                 const Listing& list) {
  Reply r(*this, s, TakeDelivery(verb));
  if (!r.Add(status + "\r\n")) return;
  // Leading dots are doubled so a line can't be taken as the terminator; a failed Add ends the
  // listing at once.
  for (uint64_t i = 0; i < list.count; ++i) {
    std::string line = list.line(i);
    if (!line.empty() && line[0] == '.') line.insert(0, 1, '.');
    line += "\r\n";
    if (!r.Add(line)) return;
  }
  r.Add(".\r\n");
  r.Finish();
}

void FakeNewsServer::SendXover(Session& s, const std::string& arg) {
  if (s.group.empty()) return SendSimple(s, "XOVER", "412 No newsgroup selected");
  int64_t lo = 0, hi = 0;
  size_t dash = arg.find('-');
  // "N" asks for N alone, "N-" for N to the end, "N-M" for N to M; an empty argument fails
  // ParseNumber and gets 501.
  bool ok = dash == std::string::npos ? ParseNumber(arg, lo) && (hi = lo, true)
                                      : ParseNumber(std::string_view(arg).substr(0, dash), lo);
  if (ok && dash != std::string::npos) {
    std::string_view tail = std::string_view(arg).substr(dash + 1);
    if (tail.empty())
      hi = std::numeric_limits<int64_t>::max();
    else
      ok = ParseNumber(tail, hi);
  }
  if (!ok) return SendSimple(s, "XOVER", "501 Syntax error");

  std::vector<std::pair<int64_t, std::string>> table;
  int64_t rangeFirst, rangeLast, rangeBase;
  LineSource rangeLine;
  {
    std::lock_guard lock(mutex_);
    for (auto it = overview_.lower_bound(lo); it != overview_.end() && it->first <= hi; ++it)
      table.emplace_back(*it);
    // The generated range is clipped to the request; rangeBase stays the stored first so the index
    // passed to the generator doesn't depend on the request.
    rangeFirst = std::max(lo, rangeFirst_);
    rangeLast = std::min(hi, rangeLast_);
    rangeLine = rangeLine_;
    rangeBase = rangeFirst_;
  }
  // Without a generator the range is left empty.
  if (!rangeLine) rangeLast = rangeFirst - 1;

  Reply r(*this, s, TakeDelivery("XOVER"));
  if (!r.Add("224 Overview information follows\r\n")) return;
  size_t t = 0;
  int64_t n = rangeFirst;
  // Merge the generated range and the table in number order; the range wins on equal numbers.
  while (t < table.size() || n <= rangeLast) {
    std::string line;
    if (n <= rangeLast && (t >= table.size() || n <= table[t].first)) {
      if (t < table.size() && table[t].first == n) ++t;
      line = rangeLine(static_cast<uint64_t>(n - rangeBase));
      ++n;
    } else {
      line = table[t++].second;
    }
    if (!line.empty() && line[0] == '.') line.insert(0, 1, '.');
    if (!r.Add(line + "\r\n")) return;
  }
  r.Add(".\r\n");
  r.Finish();
}

void FakeNewsServer::SendArticle(Session& s, const std::string& verb, const std::string& arg) {
  std::optional<FakeArticle> a;
  // Stays 0 for message-id requests, so their status reads "220 0 <id>".
  int64_t number = 0;
  if (arg.empty()) return SendSimple(s, verb, "420 No current article selected");
  if (arg[0] == '<') {
    {
      std::lock_guard lock(mutex_);
      if (auto it = byId_.find(arg); it != byId_.end()) a = it->second;
    }
    // Lookups by message-id work without a selected group; lookups by number need one.
    if (!a) return SendSimple(s, verb, "430 No such article");
  } else {
    if (!ParseNumber(arg, number)) return SendSimple(s, verb, "501 Syntax error");
    if (s.group.empty()) return SendSimple(s, verb, "412 No newsgroup selected");
    {
      std::lock_guard lock(mutex_);
      if (auto it = byNumber_.find(number); it != byNumber_.end()) a = it->second;
    }
    if (!a) return SendSimple(s, verb, "423 No such article number " + arg);
  }
  // replyLine replaces the whole response, for example an error for an article that is listed.
  if (a->replyLine) return SendSimple(s, verb, *a->replyLine);

  int code = verb == "ARTICLE" ? 220 : verb == "HEAD" ? 221 : verb == "BODY" ? 222 : 223;
  Reply r(*this, s, TakeDelivery(verb));
  std::string status = std::to_string(code) + " " + std::to_string(number) + " " + a->messageId + "\r\n";
  // STAT gets the status line only.
  if (!r.Add(status) || code == 223) {
    r.Finish();
    return;
  }
  std::string content;
  if (code != 222) content += a->head;
  // For ARTICLE the stored head ends in CR LF, so this adds the blank line between head and body.
  if (code == 220) content += "\r\n";
  if (code != 221) content += a->body;
  // Ensures the terminator lands on a line of its own.
  if (!content.empty() && content.back() != '\n') content += "\r\n";
  // Stored bodies are kept unstuffed, so stuffing happens here on the way out.
  if (!r.Add(DotStuff(content))) return;
  r.Add(".\r\n");
  r.Finish();
}

}  // namespace fw_test
