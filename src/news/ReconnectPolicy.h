#pragma once
// When a session that holds one connection to a news server connects again, written once for the
// article downloaders (DownloadSession) and the header scan (HeaderScan):
// - A closed or failed connection is made again at once; while that repeats, the next try waits 0.5 s,
//   then twice as long each time up to 30 s. Work that goes through (an article, a batch) starts the
//   back-off afresh.
// - A connection the server closes before its greeting is a whole line is a broken greeting; after
//   kMaxBrokenGreetings in a row the session stops and says why (BrokenGreetingsText).
// - A refusal for now (a "400" greeting: a provider's connection limit) is neither: the close that
//   follows is expected, and the session tries again about a minute later (RetryDue).
// Silence is not a loss: each session's watchdog reconnects after its minute.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace fw {
class Timer;
class Window;
}  // namespace fw

namespace news {

class ReconnectPolicy final {
 public:
  static constexpr int kMaxBrokenGreetings = 5;
  static constexpr int64_t kFirstBackOffMs = 500;
  static constexpr int64_t kMaxBackOffMs = 30000;
  static constexpr int64_t kRefusedRetryMs = 60000;

  // owner: the session's window; the back-off timer stops with it. reconnect: called when a loss is to
  // be followed by a new connection (at once, or from the back-off timer).
  ReconnectPolicy(fw::Window* owner, std::function<void()> reconnect);
  ~ReconnectPolicy();
  ReconnectPolicy(const ReconnectPolicy&) = delete;
  ReconnectPolicy& operator=(const ReconnectPolicy&) = delete;

  // A new run: nothing counted, nothing waiting.
  void Reset();
  // The connection closed or failed: reconnects now the first time, after the back-off while it repeats.
  void Lost();
  // Work went through: the next loss reconnects at once again.
  void Succeeded() { failures_ = 0; }
  // A connection is being made, or the session stops: no reconnect waits and no refusal is pending.
  void Cancel();
  bool Waiting() const;

  // The server closed before a whole greeting line. True when that made kMaxBrokenGreetings in a row.
  bool GreetingBroken() { return ++brokenGreetings_ >= kMaxBrokenGreetings; }
  // A whole greeting was accepted: the row of broken ones ends.
  void GreetingAccepted() { brokenGreetings_ = 0; }
  std::string BrokenGreetingsText() const;

  // The server refused for now: tried again a minute later. why: what was refused, fit to show (the
  // server's reply made visible); the log says it again when the retry comes (RetryText).
  void Refused(const std::string& why);
  bool RefusedNow() const { return refusedAt_ >= 0; }
  bool RetryDue() const;
  // "Reconnecting a minute after: " + the refusal: what the retry is, not silence.
  std::string RetryText() const;

 private:
  std::unique_ptr<fw::Timer> backOff_;
  std::function<void()> reconnect_;
  int failures_ = 0;
  int brokenGreetings_ = 0;
  int64_t refusedAt_ = -1;  // fw::Milliseconds() of the refusal, -1 for none
  std::string refusal_;
};

// What the log says of a greeting that was not accepted, with the bytes as they came made visible: a
// refusal ("Error: " + the reply), bytes that are no reply (no status code), or bytes that never became
// a whole line (the connection closed or went silent after them).
std::string GreetingError(std::string_view bytes);

}  // namespace news
