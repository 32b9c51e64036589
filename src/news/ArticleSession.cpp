#include "news/ArticleSession.h"

#include "framework/Clock.h"
#include "framework/TCPSocket.h"

namespace news {

namespace {

bool HasControlOrBlank(std::string_view text) {
  for (unsigned char c : text)
    if (c <= ' ' || c == 0x7f) return true;
  return false;
}

}  // namespace

int ReplyCode(std::string_view buffered) {
  if (buffered.find('\n') == std::string_view::npos) return -1;
  if (buffered.size() < 3) return 0;
  int code = 0;
  for (int i = 0; i < 3; ++i) {
    const char c = buffered[static_cast<size_t>(i)];
    if (c < '0' || c > '9') return 0;
    code = code * 10 + (c - '0');
  }
  return code;
}

std::string_view StatusLine(std::string_view buffered) {
  size_t end = buffered.find('\n');
  if (end == std::string_view::npos) return buffered;
  if (end > 0 && buffered[end - 1] == '\r') --end;
  return buffered.substr(0, end);
}

bool IsMessageID(std::string_view text) {
  return text.size() >= 3 && text.size() <= 250 && text.front() == '<' && text.back() == '>' &&
         !HasControlOrBlank(text);
}

bool IsGroupName(std::string_view text) {
  return !text.empty() && text.size() <= 500 && !HasControlOrBlank(text);
}

void Watchdog::Stamp() { last_ = fw::Now(); }

int64_t Watchdog::SecondsSilent() const { return fw::Now().TotalSeconds() - last_.TotalSeconds(); }

bool Watchdog::ReconnectDue() const { return last_.AddSeconds(kReconnectAfterSeconds) < fw::Now(); }

void ArticleSession::Connect(const Server& server) {
  server_ = server;
  socket_.Close();
  socket_.ReadAll();
  watchdog_.Stamp();
  socket_.SetAddress(server.host);
  socket_.SetPort(server.port);
  step_ = Step::Connect;
  code_ = 0;
  socket_.Connect();
}

void ArticleSession::Send(const std::string& line) {
  socket_.ReadAll();  // a stale reply must never be judged as the answer to this command
  watchdog_.Stamp();
  socket_.Write(line + "\r\n");
}

bool ArticleSession::SelectGroup(const std::string& group) {
  if (!IsGroupName(group)) return false;
  step_ = Step::SentGroup;
  Send("GROUP " + group);
  return true;
}

bool ArticleSession::RequestArticle(const std::string& numberOrMessageID) {
  if (!IsArticleNumber(numberOrMessageID) && !IsMessageID(numberOrMessageID)) return false;
  step_ = Step::SentArticle;
  articleLength_ = 0;
  Send("ARTICLE " + numberOrMessageID);
  return true;
}

size_t ArticleSession::Buffered() const { return socket_.BytesAvailable(); }

ArticleSession::Event ArticleSession::DataAvailable() {
  const std::string& data = socket_.Lookahead();
  if (step_ == Step::SentArticle || step_ == Step::ReceivingArticle) watchdog_.Stamp();
  switch (step_) {
    case Step::Idle:
    case Step::Done:
    case Step::Stopped:
      return Event::None;
    case Step::ReceivingArticle: {
      articleLength_ = scan_.Find(data);
      if (articleLength_ == 0) return Event::ArticleArriving;
      step_ = Step::Done;
      return Event::ArticleComplete;
    }
    default:
      break;
  }
  code_ = ReplyCode(data);
  if (code_ < 0) return step_ == Step::SentArticle ? Event::ArticleArriving : Event::None;
  switch (step_) {
    case Step::Connect:
      if (code_ != 200 && code_ != 201) return Event::LogOnRefused;
      if (server_.user.empty()) return Event::LoggedOn;
      step_ = Step::SentUser;
      Send("AUTHINFO USER " + server_.user);
      return Event::SentUser;
    case Step::SentUser:
      if (code_ == 281) return Event::LoggedOn;  // a server that needs no password
      if (code_ != 381) return Event::LogOnRefused;
      step_ = Step::SentPassword;
      Send("AUTHINFO PASS " + server_.password);
      return Event::SentPassword;
    case Step::SentPassword:
      return code_ == 281 ? Event::LoggedOn : Event::LogOnRefused;
    case Step::SentGroup:
      return code_ == 211 ? Event::GroupSelected : Event::GroupRefused;
    case Step::SentArticle:
      if (code_ == 423 || code_ == 430) return Event::ArticleMissing;
      if (code_ != 220) return Event::ArticleRefused;
      step_ = Step::ReceivingArticle;
      scan_.Reset(data.find('\n') + 1);
      articleLength_ = scan_.Find(data);
      if (articleLength_ == 0) return Event::ArticleArriving;
      step_ = Step::Done;
      return Event::ArticleComplete;
    default:
      return Event::None;
  }
}

std::string ArticleSession::TakeArticle() {
  std::string out;
  TakeArticle(out);
  return out;
}

void ArticleSession::TakeArticle(std::string& into) {
  const size_t n = articleLength_;
  articleLength_ = 0;
  into.clear();
  if (n == 0) return;
  socket_.TakeInto(n, into);
}

std::string ArticleSession::TakeReply() { return socket_.ReadAll(); }

}  // namespace news
