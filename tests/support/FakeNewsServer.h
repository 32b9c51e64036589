#pragma once
// A scripted NNTP server on 127.0.0.1 for session tests. It runs on its own std::thread with blocking
// POSIX sockets, so it keeps answering while the client under test sits in the Qt event loop on the main
// thread. One client at a time; after a close it accepts the next. Stopped and joined by the destructor.
//
// Replies are bytes. Article heads and bodies are given in wire form with CRLF line ends and are
// dot-stuffed by the server, so a test states the content, not the transport.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fw_test {

// How one reply travels. The default sends it whole.
struct Delivery {
  size_t chunkBytes = 0;                   // > 0: send in chunks of this many bytes
  std::chrono::milliseconds delay{0};      // pause before each chunk (a slow server)
  bool silent = false;                     // never send the reply; the connection stays open
  std::optional<size_t> dropAfterBytes;    // close the connection after this many bytes of the reply
  std::optional<size_t> silentAfterBytes;  // send this many bytes of the reply, then nothing more
  std::optional<size_t> holdAfterBytes;    // send this many bytes, then the rest once Release is called
  int times = -1;                          // how many replies this applies to; -1 for all
};

struct FakeArticle {
  std::string messageId;                 // with angle brackets; may be empty
  std::string head;                      // header lines, each ending CRLF
  std::string body;                      // body lines ending CRLF, not dot-stuffed
  std::optional<std::string> replyLine;  // when set, every request for it gets only this line
};

struct FakeAuth {
  std::string user;
  std::string password;
  bool required = false;   // other commands get 480 until logged on
  bool userAlone = false;  // a matching USER alone is answered with okReply
  std::string userReply = "381 PASS required";
  std::string okReply = "281 Authentication accepted";
  std::string failReply = "481 Authentication failed";
  std::string sequenceReply = "482 Authentication commands out of order";
};

class FakeNewsServer final {
 public:
  // Produces line i (0-based, without CR LF) of a listing; called lazily while the listing is sent.
  using LineSource = std::function<std::string(uint64_t index)>;
  // Returns the reply to a command line (without CR LF) or nothing to let the server answer. A reply
  // that does not end in LF gets CR LF appended.
  using Override = std::function<std::optional<std::string>(const std::string& line)>;

  // Listens on a free port, or on the one given, which a HeldPort keeps meanwhile (a server that comes back
  // where its clients look for it), and starts serving. Throws where another socket listens on the port.
  explicit FakeNewsServer(uint16_t port = 0);
  ~FakeNewsServer();  // closes the connection and joins the thread
  FakeNewsServer(const FakeNewsServer&) = delete;
  FakeNewsServer& operator=(const FakeNewsServer&) = delete;

  uint16_t Port() const { return port_; }
  void Stop();

  // Scripting. Everything may be changed while a client is connected; it applies from the next command.
  void SetGreeting(const std::string& line);  // "200 ..." by default; 4xx/5xx greetings close after
  void SetAuth(const FakeAuth& auth);         // without it any USER gets 381 and any PASS 281
  void AddGroup(const std::string& name, int64_t count, int64_t first, int64_t last);
  void SetList(uint64_t count, LineSource line);
  void SetListLines(const std::vector<std::string>& lines);
  void SetNewGroups(uint64_t count, LineSource line);
  void SetNewGroupsLines(const std::vector<std::string>& lines);
  void AddOverview(int64_t number, const std::string& line);
  // Overview for every number in [first, last] comes from the source (the line for number n is
  // line(n - first)); it is consulted before the table.
  void SetOverviewRange(int64_t first, int64_t last, LineSource line);
  // number 0 makes it reachable by message-id only.
  void AddArticle(int64_t number, const FakeArticle& article);
  // Splits a whole article (head, blank line, body) and takes the Message-ID from the head.
  void AddArticle(int64_t number, const std::string& wholeArticle);
  void SetOverride(Override hook);
  // verb is the command's first word in upper case ("ARTICLE", "XOVER"), "GREETING" for the greeting,
  // or "" for every reply without a delivery of its own.
  void SetDelivery(const std::string& verb, const Delivery& delivery);

  // Unsolicited bytes: sent as soon as a client is connected (after its greeting), or right after the
  // next reply to verb. Both are one-shot.
  void SendNow(const std::string& bytes);
  void SendAfterReply(const std::string& verb, const std::string& bytes);
  // Lets a reply held by Delivery::holdAfterBytes go on (one release for each held reply); the server
  // reads no further command meanwhile, as a stalled server does not.
  void Release();

  // Every command line received, exactly as sent without its CR LF, across connections.
  std::vector<std::string> Commands() const;
  void ClearCommands();
  bool WaitForCommands(size_t count, std::chrono::milliseconds timeout) const;
  int Connections() const;  // accepted so far
  bool WaitForConnections(int count, std::chrono::milliseconds timeout) const;
  bool WaitForDisconnect(std::chrono::milliseconds timeout) const;  // no client connected

 private:
  class Reply;
  struct Listing {
    uint64_t count = 0;
    LineSource line;
  };
  struct Session {
    int fd = -1;
    std::string group;
    bool loggedOn = false;
    std::string pendingUser;
    bool userSent = false;
    bool closing = false;
  };

  void Serve();
  void ServeClient(int fd);
  void Handle(Session& s, const std::string& line);
  void SendSimple(Session& s, const std::string& verb, std::string line);
  void SendListing(Session& s, const std::string& verb, const std::string& status, const Listing& list);
  void SendXover(Session& s, const std::string& arg);
  void SendArticle(Session& s, const std::string& verb, const std::string& arg);
  void SendAuth(Session& s, const std::string& arg);
  void FlushPending(Session& s);
  void AfterReply(Session& s, const std::string& verb);
  Delivery TakeDelivery(const std::string& verb);
  bool SleepOrStop(std::chrono::milliseconds delay);
  // Waits for a Release; false when the server stops first.
  bool WaitForRelease();
  bool SendBytes(int fd, const char* data, size_t size);
  void Wake();

  uint16_t port_ = 0;
  int listenFd_ = -1;
  int stopPipe_[2] = {-1, -1};
  int wakePipe_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::thread thread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  int clientFd_ = -1;
  std::string greeting_ = "200 drovana fake news server ready (posting ok)";
  std::optional<FakeAuth> auth_;
  std::map<std::string, std::vector<int64_t>> groups_;  // name -> count, first, last
  Listing list_;
  Listing newGroups_;
  std::map<int64_t, std::string> overview_;
  int64_t rangeFirst_ = 0;
  int64_t rangeLast_ = -1;
  LineSource rangeLine_;
  std::map<int64_t, FakeArticle> byNumber_;
  std::map<std::string, FakeArticle> byId_;
  Override override_;
  std::map<std::string, Delivery> deliveries_;
  std::deque<std::string> sendNow_;
  std::multimap<std::string, std::string> afterReply_;
  std::vector<std::string> commands_;
  int connections_ = 0;
  int releases_ = 0;
  bool connected_ = false;
};

}  // namespace fw_test
