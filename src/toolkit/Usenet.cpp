#include "toolkit/Usenet.h"

#include <ctime>
#include <limits>
#include <string>

#include "toolkit/CodeModule.h"
#include "toolkit/CodeText.h"

namespace Usenet {

namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The leading decimal digits of t (leading blanks passed over), 0 without any; capped, never wrapped.
int64_t LeadingNumber(std::string_view t) {
  size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  int64_t v = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
    if (v > (std::numeric_limits<int64_t>::max() - 9) / 10) return std::numeric_limits<int64_t>::max();
    v = v * 10 + (t[i] - '0');
  }
  return v;
}

// The field up to the next blank, and the text after that blank.
std::string_view NextField(std::string_view& rest) {
  size_t b = rest.find(' ');
  std::string_view field = rest.substr(0, b);
  rest = b == std::string_view::npos ? std::string_view() : rest.substr(b + 1);
  return field;
}

int LocalMonth() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm.tm_mon + 1;
}

}  // namespace

bool EndOfResponse(std::string_view text) {
  size_t dot = text.rfind('.');
  if (dot == std::string_view::npos) return false;
  const size_t n = text.size();
  if (dot + 2 != n && dot + 3 != n) return false;
  if (dot > 0 && !IsLineEnd(text[dot - 1])) return false;
  const char after = text[dot + 1];
  if (!IsLineEnd(after)) return false;
  // A carriage return that ends the text is half a line end: the line feed still to come would
  // otherwise be left at the start of the next reply.
  if (after == '\r' && dot + 2 == n) return false;
  return true;
}

void ParseNewsgroup(std::string_view reply, int64_t& first, int64_t& last, int64_t& count) {
  first = last = count = 0;
  size_t b = reply.find(' ');
  if (b == std::string_view::npos) return;
  std::string_view rest = reply.substr(b + 1);
  count = LeadingNumber(NextField(rest));
  first = LeadingNumber(NextField(rest));
  last = LeadingNumber(NextField(rest));
}

void ParseUsenetDate(std::string_view text, DateFields& d, int currentMonth) {
  static constexpr std::string_view kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  std::string_view part = text.size() >= 4 && text[3] == ','
                              ? text.substr(std::min<size_t>(5, text.size()), 20)
                              : text.substr(0, 20);
  std::string t;
  t.reserve(21);
  if (part.size() >= 2 && part[1] == ' ') t.push_back('0');
  // Only ASCII is read; other bytes become "?" so the columns stay where they are.
  for (char c : part) t.push_back(static_cast<unsigned char>(c) < 0x80 ? c : '?');
  auto field = [&](size_t from1, size_t len) -> std::string_view {
    return from1 - 1 < t.size() ? std::string_view(t).substr(from1 - 1, len) : std::string_view();
  };
  auto number = [&](size_t from1, size_t len) {
    std::string_view f = field(from1, len);
    int v = 0;
    for (char c : f) {
      if (c < '0' || c > '9') break;
      v = v * 10 + (c - '0');
    }
    return v;
  };
  d.day = number(1, 2);
  d.month = currentMonth;
  std::string_view mon = field(4, 3);
  for (int m = 0; m < 12; ++m)
    if (Code::EqualsNoCase(mon, kMonths[m])) d.month = m + 1;
  d.year = number(8, 4);
  d.hour = number(13, 2);
  d.minute = number(16, 2);
  d.second = number(19, 2);
}

void ParseUsenetDate(std::string_view text, DateFields& d) {
  const auto& hook = Code::Hooks().CurrentMonth;
  ParseUsenetDate(text, d, hook ? hook() : LocalMonth());
}

std::string SocketErrorMessage(int code, int port) {
  switch (code) {
    case 100:
      return "Network driver problem.";
    case 102:
      return "Connection lost.";
    case 103:
      return "Can't find server. Check the URL spelling.";
    case 105:
      return "SocketCore Class error.";
    case 106:
      return "Invalid socket state.";
    case 107:
      return "Can't access port " + std::to_string(port) + ".";
    case 108:
      return "Drovana is out of memory.";
    default:
      return "Unknown error.";
  }
}

}  // namespace Usenet
