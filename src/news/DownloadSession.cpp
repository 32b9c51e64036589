#include "news/DownloadSession.h"

#include <algorithm>

#include "framework/Clock.h"
#include "framework/TCPSocket.h"
#include "framework/Text.h"

namespace news {

namespace {

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

constexpr uint32_t kReplacement = 0xFFFD;

// The length of the valid UTF-8 sequence at text[i] and its code point, or 0 when it is not one.
size_t Utf8At(std::string_view text, size_t i, uint32_t& cp) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = b(i);
  size_t n = 0;
  uint32_t min = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
    min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
    min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
    min = 0x10000;
  } else {
    return 0;
  }
  if (i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  // C1 controls are control characters too.
  if (cp >= 0x80 && cp <= 0x9F) return 0;
  return n;
}

}  // namespace

std::string VisibleText(std::string_view text, bool keepLineBreaks) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (keepLineBreaks && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += '\n';
      i += 2;
      continue;
    }
    if (keepLineBreaks && c == '\n') {
      out += '\n';
      ++i;
      continue;
    }
    if (c < 0x20) {
      AppendUtf8(out, 0x2400 + c);
      ++i;
      continue;
    }
    if (c == 0x7F) {
      AppendUtf8(out, 0x2421);
      ++i;
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    uint32_t cp = 0;
    const size_t n = Utf8At(text, i, cp);
    if (n == 0) {
      AppendUtf8(out, kReplacement);
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

namespace {

std::string Count(int32_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string RenumberedAdvice(const std::string& again) {
  // A scan alone keeps the old list while the group's high number stays: only a reset lists the new posts.
  return "the group's numbers changed: choose Reset This Group, scan the group and " + again;
}

std::string EndOfRunText(const RunCounts& c, const EndOfRunWords& w) {
  std::string problems;
  const auto add = [&](int32_t n, const std::string& text) {
    if (n <= 0) return;
    if (!problems.empty()) problems += "; ";
    problems += text;
  };
  if (!w.postsWithErrors) {
    add(c.articlesMissing, Count(c.articlesMissing, "article", "articles") + " missing on the server");
    add(c.articlesFailed, Count(c.articlesFailed, "article", "articles") + " refused or sent without an end");
  }
  add(c.articlesOtherPosts,
      Count(c.articlesOtherPosts, "article", "articles") +
          (c.articlesOtherPosts == 1 ? " was another post's (" : " were other posts' (") + w.renumbered +
          ")");
  add(c.failed,
      Count(c.failed, "file", "files") + " could not be decoded (the parts stay in the parts folder)");
  add(c.damaged, Count(c.damaged, "file", "files") + " could not be decoded (" +
                     (c.damaged == 1 ? "its" : "their") + " damaged parts will be fetched again)");
  add(c.unusableNames,
      Count(c.unusableNames, "file name", "file names") + " cannot be used in the downloads folder");
  add(c.incomplete, Count(c.incomplete, "file", "files") + " " + w.incomplete);
  add(c.partsUnwritten, Count(c.partsUnwritten, "part file", "part files") + " could not be written");
  if (w.postsWithErrors) {
    const int32_t errors = c.articlesMissing + c.articlesFailed;
    const std::string posts =
        "with errors on " + fw::Format(static_cast<double>(errors), "###,###,##0") + " posts";
    if (!problems.empty()) return "Done, but " + (errors > 0 ? posts + "; " : "") + problems + ".";
    if (errors > 0) return "All done, but " + posts + ".";
    if (c.created == 0 && c.alreadyThere > 0) return w.allDone + w.allThere;
    return w.allDone;
  }
  if (problems.empty()) {
    if (c.created > 0) return w.allDone;
    if (c.alreadyThere > 0) return w.allDone + w.allThere;
    return w.noFileCreated;
  }
  if (c.created == 0 && c.failed == 0 && c.damaged == 0 && c.unusableNames == 0 && c.partsUnwritten == 0 &&
      c.articlesOtherPosts == 0)
    return w.noFileCreated + " " + problems + ".";
  return "Done, " + Count(c.created, "file", "files") + " created; " + problems + ".";
}

std::string NoResponseWarning(const Watchdog& watchdog) {
  return "No response since " + watchdog.LastResponse().LongTime() + ". Will try to reconnect in " +
         std::to_string(Watchdog::kReconnectAfterSeconds - watchdog.SecondsSilent()) + " seconds...";
}

std::string ReceivedKb(int64_t bytes) {
  return fw::Format(static_cast<double>(bytes) / 1024, "#,##0") + "kb";
}

int64_t ArticleReplyCap(int64_t expectedBytes) {
  constexpr int64_t kMiB = 1 << 20;
  if (expectedBytes <= 0) return 256 * kMiB;
  return 4 * expectedBytes + 4 * kMiB;
}

DownloadSession::DownloadSession(fw::Window* owner, fw::TCPSocket& socket, DownloadProfile profile,
                                 DownloadHost& host)
    : socket_(socket), profile_(std::move(profile)), host_(host), reconnects_(owner, [this] {
        if (phase_ == Phase::Waiting) Reconnect();
      }) {
  socket_.Connected = [this] { connected_ = true; };
}

DownloadSession::~DownloadSession() = default;

size_t DownloadSession::InFlight() const {
  size_t n = 0;
  for (const Command& c : queue_)
    if (c.sent) ++n;
  return n;
}

void DownloadSession::SetState(const std::string& state) {
  state_ = state;
  host_.StateChanged(state);
}

void DownloadSession::Start(const Server& server) {
  server_ = server;
  stopped_ = false;
  queue_.clear();
  group_.clear();
  groupEverSelected_ = false;
  everLoggedOn_ = false;
  reconnects_.Reset();
  Connect();
}

void DownloadSession::Connect() {
  ++epoch_;
  reconnects_.Cancel();
  socket_.Close();
  socket_.ReadAll();
  watchdog_.Stamp();
  socket_.SetAddress(server_.host);
  socket_.SetPort(server_.port);
  // A GROUP not yet answered is sent again after the log-on with the requests in flight.
  std::erase_if(queue_, [](const Command& c) { return c.group; });
  for (Command& c : queue_) c.sent = false;
  headReceiving_ = false;
  loggedOn_ = false;
  connected_ = false;
  phase_ = Phase::Connecting;
  SetState("connect");
  socket_.Connect();
}

void DownloadSession::Reconnect() {
  if (stopped_) return;
  const std::string text = profile_.reconnecting + server_.name + "...";
  host_.SetStatus(text);
  host_.WriteDebug("Reconnect", text);
  Connect();
}

void DownloadSession::Stop() {
  ++epoch_;
  stopped_ = true;
  phase_ = Phase::Stopped;
  reconnects_.Cancel();
  queue_.clear();
  headReceiving_ = false;
}

void DownloadSession::StopFor(SessionStop why, const std::string& reply) {
  Stop();
  host_.SessionStopped(why, reply);
}

void DownloadSession::SignOff() {
  const bool open = socket_.IsConnected() && phase_ != Phase::SignedOff;
  Stop();
  phase_ = Phase::SignedOff;
  if (!open) return;
  host_.WriteDebug("SignOff", "Sending command: " + profile_.quitCommand);
  SetState("sent quit");
  socket_.Write(profile_.quitCommand + "\r\n");
  socket_.Disconnect();
  SetState("logged off");
}

void DownloadSession::Send(const std::string& line) {
  if (InFlight() == 0) socket_.ReadAll();  // a stale reply must never be judged as the answer to this
  watchdog_.Stamp();
  socket_.Write(line + "\r\n");
}

void DownloadSession::SendQueued() {
  for (Command& c : queue_) {
    if (c.sent) continue;
    Send((c.group ? "GROUP " : "ARTICLE ") + c.argument);
    c.sent = true;
  }
  if (!queue_.empty()) StartHead();
}

void DownloadSession::StartHead() {
  const Command head = queue_.front();  // the tool may change the queue from its calls
  if (head.group) {
    SetState("sent group");
    host_.SetStatus(profile_.selectingGroup + head.argument);
    host_.WriteDebug("InitGroup", "Sending Command: GROUP " + head.argument);
    return;
  }
  SetState("sent article");
  host_.ArticleStarted(head.request);
}

bool DownloadSession::SelectGroup(const std::string& group) {
  if (!IsGroupName(group)) return false;
  group_ = group;
  groupEverSelected_ = false;
  if (ClosedWhileIdle()) {
    Reconnect();  // the log-on selects group_
    return true;
  }
  Command c;
  c.group = true;
  c.argument = group;
  queue_.push_back(std::move(c));
  if (phase_ == Phase::Ready) {
    const bool head = queue_.size() == 1;
    Send("GROUP " + group);
    queue_.back().sent = true;
    if (head) StartHead();
  }
  return true;
}

void DownloadSession::Wake() {
  woken_ = true;
  if (ClosedWhileIdle()) {
    Reconnect();
    return;
  }
  Pull();
}

bool DownloadSession::ClosedWhileIdle() const { return phase_ == Phase::Idle && everLoggedOn_ && !stopped_; }

void DownloadSession::Pull() {
  if (pulling_) return;
  pulling_ = true;
  const uint64_t epoch = epoch_;
  bool sent = false;
  while (phase_ == Phase::Ready && epoch == epoch_ && InFlight() < static_cast<size_t>(kInFlight)) {
    std::optional<ArticleRequest> r = host_.NextArticle();
    if (!r || epoch != epoch_ || phase_ != Phase::Ready) break;
    if (!IsArticleNumber(r->article) && !IsMessageID(r->article)) {
      host_.ArticleFailed(*r, ArticleOutcome::Refused, 0);
      continue;
    }
    Command c;
    c.argument = r->article;
    c.request = std::move(*r);
    queue_.push_back(std::move(c));
    Send("ARTICLE " + queue_.back().argument);
    queue_.back().sent = true;
    sent = true;
    if (queue_.size() == 1) StartHead();
  }
  pulling_ = false;
  // Out now, not after whatever else this turn of the event loop does: the server starts on it sooner.
  if (sent && epoch == epoch_) socket_.Flush();
  if (epoch == epoch_ && phase_ == Phase::Ready && queue_.empty()) host_.Idle();
}

void DownloadSession::AfterLogOn() {
  const std::string where = Where();
  phase_ = Phase::Ready;
  loggedOn_ = true;
  reconnects_.GreetingAccepted();
  host_.SetStatus(profile_.loggedOn);
  host_.WriteDebug(where, "Logged on.");
  const uint64_t epoch = epoch_;
  if (everLoggedOn_) {
    host_.LoggedOn(true);
    if (epoch != epoch_) return;
    if (!group_.empty()) {
      Command c;
      c.group = true;
      c.argument = group_;
      queue_.push_front(std::move(c));
    }
    SendQueued();
    if (queue_.empty()) Pull();
    return;
  }
  everLoggedOn_ = true;
  host_.LoggedOn(false);
  if (epoch != epoch_) return;
  if (queue_.empty()) Pull();
}

// A refusal of the greeting is temporary; only refused credentials end the session.
bool DownloadSession::HandleGreeting(int code) {
  if (code == 200 || code == 201) {
    if (server_.user.empty()) {
      socket_.ReadAll();
      AfterLogOn();
      return true;
    }
    const std::string where = Where();
    socket_.ReadAll();
    phase_ = Phase::SentUser;
    SetState("sent username");
    host_.SetStatus(profile_.sendingUsername);
    host_.WriteDebug(where, "Sending command to server: AUTHINFO USER " + server_.user);
    Send("AUTHINFO USER " + server_.user);
    return true;
  }
  const std::string reply = socket_.ReadAll();
  host_.SetStatus(VisibleText(reply, true));
  host_.WriteDebug(Where(), GreetingError(reply));
  phase_ = Phase::GreetingWait;
  reconnects_.Refused(VisibleText(reply));
  host_.GreetingRefused(reply);
  return false;
}

bool DownloadSession::HandleAuth(int code) {
  const bool user = phase_ == Phase::SentUser;
  if (code == 281) {
    socket_.ReadAll();
    AfterLogOn();
    return true;
  }
  if (user && code == 381) {
    const std::string where = Where();
    socket_.ReadAll();
    phase_ = Phase::SentPassword;
    SetState("sent password");
    host_.SetStatus(profile_.sendingPassword);
    host_.WriteDebug(where, "Sending command to server: AUTHINFO PASS ");
    Send("AUTHINFO PASS " + server_.password);
    return true;
  }
  const std::string reply = socket_.ReadAll();
  if (user)
    host_.WriteDebug("News.DataAvailable connect",
                     "Error when sending username. Response from news server: " + reply);
  else
    host_.WriteDebug("News.DataAvailable sent username",
                     "Error when sending password. Response from news server: " + reply);
  host_.SetStatus(VisibleText(reply, true));
  if (code == 481 || code == 482 || code == 502) {
    StopFor(SessionStop::Credentials, reply);
    return false;
  }
  // Anything else (a busy server) is tried again in a minute, as a refused greeting is.
  phase_ = Phase::GreetingWait;
  reconnects_.Refused(VisibleText(reply));
  host_.LogOnRefused(reply);
  return false;
}

bool DownloadSession::HandleReply() {
  const uint64_t epoch = epoch_;
  Command& head = queue_.front();
  std::string_view data = socket_.Unread();
  if ((head.group || !headReceiving_) && ReplyCode(data) == 400) {
    // The server is going away (RFC 3977, 3.2.1): not an answer about the request, which is asked
    // again on the next connection.
    const std::string reply = VisibleText(StatusLine(data));
    socket_.ReadAll();
    ConnectionLost(reply);
    return false;
  }
  if (head.group) {
    if (ReplyCode(data) < 0) return false;
    const int code = ReplyCode(data);
    std::string_view line;
    socket_.TakeLine(line);
    const std::string reply(line);
    const std::string where = Where();
    const std::string asked = std::move(head.argument);
    queue_.pop_front();
    if (code / 100 == 4) {
      // Not selected: a reconnect selects no group unless the tool asks for one again.
      const std::string refused = group_;
      if (asked == group_) group_.clear();
      host_.SetStatus(VisibleText(reply, true));
      host_.WriteDebug(where, reply);
      woken_ = false;
      host_.GroupRefused(reply);
      if (epoch != epoch_) return false;
      // A Wake is the tool going on without a group, also when its walk has nothing to ask yet (it
      // waits for room and wakes the session again then).
      if (queue_.empty() && phase_ == Phase::Ready && !woken_) {
        // The tool neither chose another group nor went on: asked again after the watchdog's minute.
        group_ = refused;
        phase_ = Phase::GreetingWait;
        reconnects_.Refused(VisibleText(reply));
      }
      return !queue_.empty();
    }
    host_.SetStatus(profile_.groupSelected);
    host_.WriteDebug(where, "Group selected");
    const bool again = groupEverSelected_;
    groupEverSelected_ = true;
    host_.GroupSelected(reply, again);
    if (epoch != epoch_) return false;
    if (!queue_.empty()) StartHead();
    if (epoch != epoch_) return false;
    Pull();
    return epoch == epoch_ && !queue_.empty();
  }
  if (!headReceiving_) {
    const int code = ReplyCode(data);
    if (code < 0) return false;
    if (code == 220) {
      headReceiving_ = true;
      scan_.Reset(data.find('\n') + 1);
      SetState("receiving article");
    } else {
      std::string_view line;
      socket_.TakeLine(line);
      const ArticleRequest request = std::move(head.request);
      queue_.pop_front();
      const std::string text = profile_.articleError + std::to_string(code);
      host_.ArticleStatus(request, text);
      host_.WriteDebug("News.DataAvailable sent article", text);
      SetState("article done");
      host_.ArticleFailed(
          request, code == 423 || code == 430 ? ArticleOutcome::Missing : ArticleOutcome::Refused, code);
      if (epoch != epoch_) return false;
      if (!queue_.empty()) StartHead();
      if (epoch != epoch_) return false;
      Pull();
      return epoch == epoch_ && !queue_.empty();
    }
  }
  data = socket_.Unread();
  const size_t n = scan_.Find(data);
  if (n == 0) {
    if (static_cast<int64_t>(data.size()) > ArticleReplyCap(head.request.expectedBytes)) {
      const ArticleRequest request = std::move(head.request);
      queue_.pop_front();
      headReceiving_ = false;
      const std::string text = "Article " + request.article + " grew beyond " +
                               std::to_string(ArticleReplyCap(request.expectedBytes)) +
                               " bytes without its end. Reconnecting.";
      host_.ArticleStatus(request, text);
      host_.WriteDebug(Where(), text);
      host_.ArticleFailed(request, ArticleOutcome::Corrupt, 220);
      if (epoch != epoch_) return false;
      ConnectionLost("the article had no end");
    }
    return false;
  }
  socket_.TakeInto(n, article_);
  const ArticleRequest request = std::move(head.request);
  queue_.pop_front();
  headReceiving_ = false;
  taken_ += static_cast<int64_t>(n);
  reconnects_.Succeeded();
  SetState("got article");
  host_.ArticleArrived(request, article_);
  article_.clear();
  if (epoch != epoch_) return false;
  if (!queue_.empty())
    StartHead();
  else
    SetState("article done");
  if (epoch != epoch_) return false;
  Pull();
  return epoch == epoch_ && !queue_.empty();
}

void DownloadSession::DataAvailable() {
  const uint64_t epoch = epoch_;
  if (phase_ != Phase::Stopped && phase_ != Phase::SignedOff) watchdog_.Stamp();
  while (epoch == epoch_ && socket_.BytesAvailable() > 0) {
    switch (phase_) {
      case Phase::Idle:
      case Phase::Waiting:
      case Phase::SignedOff:
      case Phase::Stopped:
        return;
      case Phase::GreetingWait:
        socket_.ReadAll();
        return;
      case Phase::Connecting: {
        const int code = ReplyCode(socket_.Unread());
        if (code < 0) return;
        if (!HandleGreeting(code)) return;
        break;
      }
      case Phase::SentUser:
      case Phase::SentPassword: {
        const int code = ReplyCode(socket_.Unread());
        if (code < 0) return;
        if (!HandleAuth(code)) return;
        break;
      }
      case Phase::Ready:
        if (queue_.empty() || !queue_.front().sent) {
          // Nothing was asked: a notice (an idle timeout, say) is not the answer to anything.
          const std::string text = socket_.ReadAll();
          host_.WriteDebug(Where(), "Ignored: " + VisibleText(text, true));
          return;
        }
        // The last answer taken, what follows it in the buffer was sent with nothing asked: the loop
        // goes on to ignore it, or the next request would take it for its reply.
        if (!HandleReply() && !(epoch == epoch_ && phase_ == Phase::Ready && queue_.empty())) return;
        break;
    }
  }
}

void DownloadSession::ConnectionLost(const std::string& why) {
  host_.WriteDebug("News.Error", "Connection lost: " + why);
  ++epoch_;
  socket_.Close();
  headReceiving_ = false;
  phase_ = Phase::Waiting;
  reconnects_.Lost();
}

void DownloadSession::SocketError(int code) {
  switch (phase_) {
    case Phase::Idle:
    case Phase::Waiting:
    case Phase::SignedOff:
    case Phase::Stopped:
    case Phase::GreetingWait:
      return;
    case Phase::Connecting:
      if (connected_) {
        // Connected, and closed before a whole greeting line.
        if (socket_.BytesAvailable() > 0) host_.WriteDebug("News.Error", GreetingError(socket_.Unread()));
        if (reconnects_.GreetingBroken()) {
          StopFor(SessionStop::BrokenGreetings, reconnects_.BrokenGreetingsText());
          return;
        }
      }
      break;
    case Phase::Ready:
      if (queue_.empty()) {
        // Closed while nothing was asked (a server's idle timeout): connected again when the tool next
        // asks for something, not now, so a finished run does not keep reconnecting.
        host_.WriteDebug("News.Error", "Connection closed while idle: code " + std::to_string(code));
        ++epoch_;
        socket_.Close();
        loggedOn_ = false;
        phase_ = Phase::Idle;
        return;
      }
      break;
    default:
      break;
  }
  ConnectionLost("code " + std::to_string(code));
}

void DownloadSession::Tick() {
  if (phase_ == Phase::Stopped || phase_ == Phase::SignedOff || phase_ == Phase::Idle) return;
  const int64_t now = fw::Ticks();
  const int64_t bytes = taken_ + (headReceiving_ ? static_cast<int64_t>(socket_.BytesAvailable()) : 0);
  if (lastTick_ >= 0 && now > lastTick_) {
    throughput_ = (bytes - lastTickBytes_) * 8 * 60 / (now - lastTick_) / 1024;
    if (throughput_ < 0) throughput_ = 0;
    peak_ = std::max(peak_, throughput_);
    host_.Speed(throughput_, peak_);
  }
  lastTick_ = now;
  lastTickBytes_ = bytes;
  if (phase_ == Phase::Waiting) return;
  const bool expecting = phase_ != Phase::Ready || InFlight() > 0;
  if (!expecting) return;
  if (phase_ != Phase::GreetingWait && watchdog_.WarnDue()) {
    const std::string warn = NoResponseWarning(watchdog_);
    host_.SetStatus(warn);
    host_.WriteDebug("TheTimer", warn);
  }
  if (phase_ == Phase::GreetingWait ? reconnects_.RetryDue() : watchdog_.ReconnectDue()) {
    // The server answered: the log says what the retry is about, not only that it comes.
    if (phase_ == Phase::GreetingWait)
      host_.WriteDebug("TheTimer", reconnects_.RetryText());
    else if (phase_ == Phase::Connecting && socket_.BytesAvailable() > 0)
      host_.WriteDebug("TheTimer", GreetingError(socket_.Unread()));
    host_.WriteDebug("TheTimer", "Calling Reconnect");
    Reconnect();
    return;
  }
  if (headReceiving_ && !queue_.empty()) {
    const ArticleRequest request = queue_.front().request;
    host_.Receiving(request, static_cast<int64_t>(socket_.BytesAvailable()));
  }
}

}  // namespace news
