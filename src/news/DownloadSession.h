#pragma once
// The one NNTP session every article downloader runs: connection, log-on, GROUP, each ARTICLE request
// and its outcome, the watchdog, reconnecting and signing off. The tool keeps its window, texts and flow
// and is reached through DownloadHost: it says which article comes next, stores what arrives, and ends
// the run. The session keeps one more ARTICLE in flight than the one arriving (RFC 3977, 3.5), so the
// line stays busy while the tool stores a part; replies are still matched to requests in order.
//
// Retry rules, applied in one place (DataAvailable, SocketError, Tick):
// - A connection closed while nothing is asked is made again when the tool next asks (Wake,
//   SelectGroup), so a finished run does not keep reconnecting to a server with an idle timeout.
// - A closed or failed connection, a broken greeting and a refused greeting follow ReconnectPolicy (a
//   completed article starts the back-off afresh; a greeting that is not 200/201 is a refusal for now).
//   The requests in flight are asked again, in order, once logged on and the group is selected again.
// - Silence is the watchdog's: after 30 s a warning, after 60 s a reconnect. Nothing in flight (the
//   tool's walk waits for its own work) is not silence.
// - Refused credentials (481, 482, 502 to AUTHINFO) stop the session for good; any other refusal of
//   the log-on is tried again about once a minute, as a refused greeting is.
// - An article reply larger than its cap ends the connection: the article counts as corrupt.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "news/ArticleSession.h"
#include "news/ReconnectPolicy.h"

namespace fw {
class TCPSocket;
class Window;
}  // namespace fw

namespace news {

// Server text made fit to show: control characters and escape sequences become visible stand-ins
// (U+2400 pictures, U+FFFD for invalid UTF-8). keepLineBreaks: line ends become "\n"; otherwise they
// are shown like any other control character. The last line end is dropped.
std::string VisibleText(std::string_view text, bool keepLineBreaks = false);

// What a tool asks for: an article number or "<message-id>", with what the tool knows of its size
// (0 when unknown) and a tag of its own that comes back with every call about this request.
struct ArticleRequest {
  std::string article;
  int64_t expectedBytes = 0;
  int64_t tag = 0;
};

// "No response since " + the last response's time + ". Will try to reconnect in " + the seconds left +
// " seconds...": the watchdog's warning.
std::string NoResponseWarning(const Watchdog& watchdog);

// The bytes of an article received so far, in kilobytes, for the tools' "Receiving post" lines: "0kb"
// while less than one has come, never a bare "kb".
std::string ReceivedKb(int64_t bytes);

// The largest reply accepted for a request before the session gives up on it.
int64_t ArticleReplyCap(int64_t expectedBytes);

// What a run made and what it could not, for its last status line.
struct RunCounts {
  int32_t created = 0;          // files decoded whole into the downloads folder
  int32_t failed = 0;           // files that did not decode (their parts stay)
  int32_t incomplete = 0;       // files left without all their parts
  int32_t alreadyThere = 0;     // files skipped as already downloaded
  int32_t articlesMissing = 0;  // the server does not have them (423, 430)
  int32_t partsUnwritten = 0;
  int32_t damaged = 0;         // files that did not decode whose damaged parts were deleted to fetch again
  int32_t articlesFailed = 0;  // refused (any other code) or sent without an end
  int32_t unusableNames = 0;   // files not fetched: no file in the downloads folder can have the name
  int32_t articlesOtherPosts = 0;  // fetched by number, but another post's (see NumberedPartCheck)
};

// What to do when an article fetched by number is another post's: "the group's numbers changed: choose
// Reset This Group, scan the group and " + `again`, what the tool has the user make again.
std::string RenumberedAdvice(const std::string& again);

// The words of the last status line that differ between tools. The defaults are the newsgroup
// downloader's.
struct EndOfRunWords {
  std::string allDone = "All done!";
  // After allDone when nothing was made because every file was there already.
  std::string allThere = " Every file was in the Download folder already.";
  // Leads when nothing was made and only articles were not fetched.
  std::string noFileCreated = "No file created. Old posts may have expired from the server.";
  // After "N files" left without all their parts.
  std::string incomplete = "incomplete";
  // Within the brackets after the articles that were other posts'.
  std::string renumbered = RenumberedAdvice("download the files again");
  // The articles not fetched are one count of posts with errors that leads the text ("All done, but with
  // errors on N posts.", "Done, but with errors on N posts; ..."), instead of being told by their kind
  // after the files created; noFileCreated is not used.
  bool postsWithErrors = false;
};

// After "All done!" when a run of the NZB window or of a RAR-set job made nothing because every file was
// done before or in the downloads folder already.
inline constexpr const char* kEveryFileDoneOrThere =
    " Every file was done or in the downloads folder already.";

// allDone alone only when every file was made; a run whose files were all there already says so;
// otherwise the counts, each kind of file not made saying only what happened to it.
std::string EndOfRunText(const RunCounts& counts, const EndOfRunWords& words = {});

// The texts the session writes that differ between tools. The defaults are the newsgroup browser's.
struct DownloadProfile {
  std::string sendingUsername = "Sending username...";
  std::string sendingPassword = "Sending password...";
  std::string loggedOn = "Logged on.";
  std::string selectingGroup = "Selecting group: ";
  std::string groupSelected = "Group selected";
  std::string articleError = "Error receiving article: ";
  // + the server's name + "..."
  std::string reconnecting = "Trying to reconnect to ";
  std::string quitCommand = "QUIT";
};

// Why a session stopped for good.
enum class SessionStop { Credentials, BrokenGreetings, BadCommand, ByTool };

class DownloadHost {
 public:
  virtual ~DownloadHost() = default;

  virtual void SetStatus(const std::string& text) = 0;
  // A status text about one request (refused, or grown past its cap): the status line, unless the tool
  // shows only some requests' texts.
  virtual void ArticleStatus(const ArticleRequest& request, const std::string& text) {
    (void)request;
    SetStatus(text);
  }
  virtual void WriteDebug(const std::string& where, const std::string& what) = 0;
  // The state word: "connect", "sent username", "sent password", "sent group", "sent article",
  // "receiving article", "got article", "article done", "sent quit" or "logged off".
  virtual void StateChanged(const std::string& state) { (void)state; }

  // Logged on. again: after a reconnect, when the session selects the last group and asks the requests
  // in flight again by itself. On the first log-on the tool calls SelectGroup, or lets the session go
  // straight to NextArticle.
  virtual void LoggedOn(bool again) { (void)again; }
  // The greeting was refused: the session tries again in about a minute.
  virtual void GreetingRefused(const std::string& reply) { (void)reply; }
  // The user name or password was refused with a code that may pass (not 481, 482 or 502): tried again
  // in about a minute, as a refused greeting is, and told as one unless the tool tells it otherwise.
  virtual void LogOnRefused(const std::string& reply) { GreetingRefused(reply); }
  virtual void GroupSelected(const std::string& reply, bool again) {
    (void)reply;
    (void)again;
  }
  // A reply starting with 4 to GROUP. The tool selects another group, Stops, calls Wake to go on without
  // a group (articles by message-id; whether or not it has an article to ask at once), or does
  // nothing: the session then tries again after a minute.
  virtual void GroupRefused(const std::string& reply) = 0;

  // The next article to ask for, or nothing (the walk has ended or waits; Wake asks again).
  virtual std::optional<ArticleRequest> NextArticle() = 0;
  // The request's reply is the next on the line: its bytes are the ones now arriving.
  virtual void ArticleStarted(const ArticleRequest& request) { (void)request; }
  // The whole reply (status line, headers, body, terminator line). The tool may swap it out; the
  // session reuses the string's room for the next article.
  virtual void ArticleArrived(const ArticleRequest& request, std::string& article) = 0;
  // Missing (423, 430), Refused (any other code) or Corrupt (larger than its cap).
  virtual void ArticleFailed(const ArticleRequest& request, ArticleOutcome outcome, int code) = 0;
  // Nothing in flight and NextArticle gave nothing.
  virtual void Idle() {}

  // Each tick while an article arrives: its bytes so far.
  virtual void Receiving(const ArticleRequest& request, int64_t bytes) {
    (void)request;
    (void)bytes;
  }
  // Each tick: Kbps over the last tick and the run's peak.
  virtual void Speed(int64_t kbps, int64_t peak) {
    (void)kbps;
    (void)peak;
  }
  // The session stopped for good; reply: the server's text or the reason.
  virtual void SessionStopped(SessionStop why, const std::string& reply) = 0;
};

class DownloadSession final {
 public:
  struct Server {
    std::string name;  // shown in "Trying to reconnect to ..."
    std::string host;
    int port = 119;
    std::string user;
    std::string password;
  };
  static constexpr int kMaxBrokenGreetings = ReconnectPolicy::kMaxBrokenGreetings;
  static constexpr int kInFlight = 2;

  // owner: the window that owns socket; the back-off timer stops with it. The tool routes the socket's
  // DataAvailable and Error events to DataAvailable and SocketError, and its one-second timer to Tick;
  // the session sets the socket's Connected event itself.
  DownloadSession(fw::Window* owner, fw::TCPSocket& socket, DownloadProfile profile, DownloadHost& host);
  ~DownloadSession();
  DownloadSession(const DownloadSession&) = delete;
  DownloadSession& operator=(const DownloadSession&) = delete;

  // Connects and logs on; whatever was buffered or in flight is dropped.
  void Start(const Server& server);
  // Sends GROUP (after the requests in flight); false when the name could change the command.
  bool SelectGroup(const std::string& group);
  // Asks NextArticle again while there is room in the pipeline (after the tool's walk waited). A
  // connection the server closed while nothing was asked is made again first.
  void Wake();
  // Closes and connects again, keeping the requests in flight.
  void Reconnect();
  // Stops for good: no more commands or reconnects; the connection stays as it is.
  void Stop();
  // QUIT written and handed to the system, then the connection closed without dropping it.
  void SignOff();

  // Event routes.
  void DataAvailable();
  void SocketError(int code);
  // The one-second tick: the watchdog, the arrival's progress and the speed.
  void Tick();

  const std::string& State() const { return state_; }
  bool LoggedOnNow() const { return loggedOn_; }
  // Between Start and a stop or sign-off: connecting, logged on, or waiting to try again.
  bool Running() const {
    return phase_ != Phase::Idle && phase_ != Phase::Stopped && phase_ != Phase::SignedOff;
  }
  bool Stopped() const { return stopped_; }
  // Waiting out the back-off before the next connect.
  bool BackingOff() const { return reconnects_.Waiting(); }
  bool Busy() const { return !queue_.empty(); }
  size_t InFlight() const;
  const std::string& Group() const { return group_; }
  const Server& CurrentServer() const { return server_; }
  Watchdog& Deadline() { return watchdog_; }
  int64_t Throughput() const { return throughput_; }
  int64_t Peak() const { return peak_; }

 private:
  // Waiting: the back-off before a reconnect. GreetingWait: a refusal that is tried again in a minute.
  enum class Phase {
    Idle,
    Connecting,
    SentUser,
    SentPassword,
    Ready,
    Waiting,
    GreetingWait,
    SignedOff,
    Stopped
  };
  struct Command {
    bool group = false;
    std::string argument;
    ArticleRequest request;
    bool sent = false;
  };

  void SetState(const std::string& state);
  void Connect();
  void Send(const std::string& line);
  void SendQueued();
  void Pull();
  void AfterLogOn();
  bool ClosedWhileIdle() const;
  void StopFor(SessionStop why, const std::string& reply);
  void ConnectionLost(const std::string& why);
  bool HandleGreeting(int code);
  bool HandleAuth(int code);
  // Judges the reply at the head of the queue; false while it has not fully arrived.
  bool HandleReply();
  void StartHead();
  std::string Where() const { return "News.DataAvailable " + state_; }

  fw::TCPSocket& socket_;
  DownloadProfile profile_;
  DownloadHost& host_;
  Server server_;
  Phase phase_ = Phase::Idle;
  std::string state_;
  std::string group_;
  bool groupEverSelected_ = false;
  bool loggedOn_ = false;
  bool everLoggedOn_ = false;
  bool stopped_ = false;
  bool connected_ = false;
  bool pulling_ = false;
  // The tool called Wake: within GroupRefused, it goes on without the group.
  bool woken_ = false;
  // Moves on at every connect and stop: a caller that sees it change after a call back returns at once.
  uint64_t epoch_ = 0;
  std::deque<Command> queue_;
  bool headReceiving_ = false;
  TerminatorScan scan_;
  std::string article_;
  Watchdog watchdog_;
  ReconnectPolicy reconnects_;
  int64_t taken_ = 0;
  int64_t lastTickBytes_ = 0;
  int64_t lastTick_ = -1;
  int64_t throughput_ = 0;
  int64_t peak_ = 0;
};

}  // namespace news
