/*
 * Judges what the server has sent so far and what a command may carry, and times the server's
 * silence. ReplyCode and StatusLine read only the buffered bytes, the Is checks vet stored values
 * before they go into a command, and Watchdog counts from its last stamp.
 */
#include "news/ArticleSession.h"

#include "framework/Clock.h"

namespace news {

namespace {

bool HasControlOrBlank(std::string_view text) {
  // Bytes are read unsigned, so blanks, control characters and DEL all count.
  for (unsigned char c : text)
    if (c <= ' ' || c == 0x7f) return true;
  return false;
}

}  // namespace

int ReplyCode(std::string_view buffered) {
  // "20" without a line end gives -1, while "20\n" gives 0, because its third byte is not a digit.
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
  // "200 ok\r\n" gives "200 ok".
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

// Due only once more than 60 seconds have passed since the stamp.
bool Watchdog::ReconnectDue() const { return last_.AddSeconds(kReconnectAfterSeconds) < fw::Now(); }

}  // namespace news
