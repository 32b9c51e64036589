#pragma once
// The NNTP conversation every article downloader holds: log-on, GROUP, ARTICLE by number or by
// message-id, each reply judged only once its status line is whole, and the end of an article found by
// looking at the bytes that arrived since the last data event only. The caller owns the socket and its
// events, keeps its own texts and flow, and acts on the Event each data event returns.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/Date.h"
#include "news/Overview.h"

namespace fw {
class TCPSocket;
}

namespace news {

// The status code of a buffered reply: -1 while its first line has not ended, 0 when that line does not
// start with three digits.
int ReplyCode(std::string_view buffered);
// The first line of a reply without its line end (the whole text when it has none).
std::string_view StatusLine(std::string_view buffered);
// Command arguments from stored rows: article numbers are digits, message-ids "<...>" without blanks or
// control characters, group names without blanks or control characters.
using ::IsArticleNumber;  // the one check the header scan applies, so both take the same numbers
bool IsMessageID(std::string_view text);
bool IsGroupName(std::string_view text);

// How a fetch of one article ended.
enum class ArticleOutcome { Finished, Missing, Corrupt, Refused };

// Finds the terminator line of a multi-line reply while it grows, looking only at new bytes.
class TerminatorScan final {
 public:
  // from: where the body starts (just past the status line's CR LF).
  void Reset(size_t from) {
    from_ = from;
    scanned_ = from;
  }
  // The length of the reply including its terminator line, or 0 while it has not arrived.
  size_t Find(std::string_view buffered);

 private:
  size_t from_ = 0;
  size_t scanned_ = 0;
};

// Silence of the server: stamped at every connection attempt, command and arrival of data.
class Watchdog final {
 public:
  static constexpr int64_t kWarnAfterSeconds = 30;
  static constexpr int64_t kReconnectAfterSeconds = 60;
  void Stamp();
  const fw::Date& LastResponse() const { return last_; }
  int64_t SecondsSilent() const;
  bool WarnDue() const { return SecondsSilent() > kWarnAfterSeconds; }
  bool ReconnectDue() const;

 private:
  fw::Date last_;
};

class ArticleSession final {
 public:
  struct Server {
    std::string host;
    int port = 119;
    std::string user;
    std::string password;
  };
  enum class Step {
    Idle,
    Connect,
    SentUser,
    SentPassword,
    SentGroup,
    SentArticle,
    ReceivingArticle,
    Done,
    Stopped
  };
  enum class Event {
    None,             // nothing to act on yet: a status line still incomplete, or no command pending
    SentUser,         // greeting accepted, AUTHINFO USER sent
    SentPassword,     // AUTHINFO PASS sent
    LoggedOn,         // greeting accepted without a user name, or the password accepted
    LogOnRefused,     // greeting, user name or password refused: Reply() holds the server's text
    GroupSelected,    // 211
    GroupRefused,     // anything else: Reply() holds the text
    ArticleArriving,  // an article's bytes are coming in; Buffered() tells how many
    ArticleComplete,  // TakeArticle() gives the whole reply
    ArticleMissing,   // 423 or 430
    ArticleRefused,   // any other answer to ARTICLE
  };

  explicit ArticleSession(fw::TCPSocket& socket) : socket_(socket) {}
  ArticleSession(const ArticleSession&) = delete;
  ArticleSession& operator=(const ArticleSession&) = delete;

  // (Re)connects; whatever was buffered is dropped.
  void Connect(const Server& server);
  // False (nothing sent) when the argument could change the command.
  bool SelectGroup(const std::string& group);
  bool RequestArticle(const std::string& numberOrMessageID);
  // Stops judging replies (a refused log-on must not be answered with more commands).
  void Stop() { step_ = Step::Stopped; }

  // Judges what the socket holds; call from its data event.
  Event DataAvailable();
  // After ArticleComplete: the whole reply (status line, headers, body, terminator line), moved out of
  // the socket's buffer without a copy when nothing follows it.
  std::string TakeArticle();
  // The same into `into`, trading storage with the socket's buffer: a caller that keeps `into` between
  // articles makes no allocation per article.
  void TakeArticle(std::string& into);
  // After a refusal: the reply as buffered, consumed.
  std::string TakeReply();

  Step GetStep() const { return step_; }
  int LastCode() const { return code_; }
  size_t Buffered() const;
  Watchdog& Deadline() { return watchdog_; }
  const Server& CurrentServer() const { return server_; }

 private:
  void Send(const std::string& line);

  fw::TCPSocket& socket_;
  Server server_;
  Step step_ = Step::Idle;
  int code_ = 0;
  size_t articleLength_ = 0;
  TerminatorScan scan_;
  Watchdog watchdog_;
};

}  // namespace news
