/*
 * Decides when a session connects again. Lost counts failures in a row: the first calls
 * `reconnect` at once, and later ones arm a single-shot back-off timer whose action calls it.
 * Succeeded and Reset zero the count. Refused stamps the time of a refusal, and RetryDue tells
 * when a minute has passed since then.
 */
#include "news/ReconnectPolicy.h"

#include <algorithm>

#include "framework/Clock.h"
#include "framework/Timer.h"
#include "news/ArticleSession.h"
#include "news/DownloadSession.h"

namespace news {

ReconnectPolicy::ReconnectPolicy(fw::Window* owner, std::function<void()> reconnect)
    : backOff_(std::make_unique<fw::Timer>(owner, 1000, fw::Timer::ModeOff)),
      reconnect_(std::move(reconnect)) {
  backOff_->Action = [this] { reconnect_(); };
}

ReconnectPolicy::~ReconnectPolicy() = default;

void ReconnectPolicy::Reset() {
  Cancel();
  failures_ = 0;
  brokenGreetings_ = 0;
}

void ReconnectPolicy::Lost() {
  // Any loss ends a pending refusal, so RetryDue stays false until Refused is called again.
  refusedAt_ = -1;
  if (++failures_ == 1) {
    // A back-off still pending is turned off, so the immediate reconnect is not followed by a
    // second one from the timer.
    backOff_->SetMode(fw::Timer::ModeOff);
    reconnect_();
    return;
  }
  // The delay doubles from the second failure on: 2 gives 500 ms, 3 gives 1000, 4 gives 2000, and
  // 8 would give 32000, which is capped at 30000. Clamping the shift at 16 keeps it bounded
  // however many failures follow.
  const int64_t delay = std::min<int64_t>(kMaxBackOffMs, kFirstBackOffMs << std::min(failures_ - 2, 16));
  backOff_->SetPeriod(static_cast<int>(delay));
  backOff_->SetMode(fw::Timer::ModeSingle);
}

void ReconnectPolicy::Cancel() {
  backOff_->SetMode(fw::Timer::ModeOff);
  refusedAt_ = -1;
}

bool ReconnectPolicy::Waiting() const { return backOff_->GetMode() != fw::Timer::ModeOff; }

std::string ReconnectPolicy::BrokenGreetingsText() const {
  return "The server closed the connection before its greeting was complete, " +
         std::to_string(brokenGreetings_) + " times in a row.";
}

void ReconnectPolicy::Refused(const std::string& why) {
  refusedAt_ = fw::Milliseconds();
  refusal_ = why;
}

std::string ReconnectPolicy::RetryText() const { return "Reconnecting a minute after: " + refusal_; }

std::string GreetingError(std::string_view bytes) {
  if (bytes.find('\n') == std::string_view::npos)
    return "Error: the greeting never became a whole line: " + VisibleText(bytes);
  // A code of zero or less from ReplyCode means the line holds no status code.
  if (ReplyCode(bytes) <= 0) return "Error: the greeting is no reply: " + VisibleText(bytes);
  return "Error: " + VisibleText(bytes);
}

bool ReconnectPolicy::RetryDue() const {
  // The retry is due only after strictly more than kRefusedRetryMs since the refusal.
  return RefusedNow() && fw::Milliseconds() - refusedAt_ > kRefusedRetryMs;
}

}  // namespace news
