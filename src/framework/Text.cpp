#include "framework/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace fw {

namespace {

constexpr size_t kNone = std::string::npos;

inline unsigned char Fold(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool HasLetter(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return Fold(c) >= 'a' && Fold(c) <= 'z'; });
}

// 0-based offset of find in s at or after from, ignoring ASCII case; kNone when absent or find is empty.
size_t FindText(const std::string& s, const std::string& find, size_t from) {
  if (find.empty() || from > s.size() || find.size() > s.size() - from) return kNone;
  // Without letters folding changes nothing, and the library search is much faster on long texts.
  if (!HasLetter(find)) return s.find(find, from);
  const auto it = std::search(s.begin() + static_cast<std::ptrdiff_t>(from), s.end(), find.begin(),
                              find.end(), [](char a, char b) { return Fold(a) == Fold(b); });
  return it == s.end() ? kNone : static_cast<size_t>(it - s.begin());
}

size_t StartOffset(int64_t start1) { return start1 < 1 ? 0 : static_cast<size_t>(start1 - 1); }

bool IsTrimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

size_t SkipBlanks(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return i;
}

std::string ReplaceText(const std::string& s, const std::string& find, const std::string& repl, bool all) {
  size_t pos = FindText(s, find, 0);
  if (pos == kNone) return s;
  std::string out;
  out.reserve(s.size());
  size_t copied = 0;
  while (pos != kNone) {
    out.append(s, copied, pos - copied);
    out += repl;
    copied = pos + find.size();
    if (!all) break;
    pos = FindText(s, find, copied);
  }
  out.append(s, copied, kNone);
  return out;
}

// Plain integer text of a double that holds a whole number: every digit of its exact value.
std::string WholeDigits(double v) {
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 0);
  return std::string(buf, r.ptr);
}

// Adds one unit in the last place of a decimal digit string ("" counts as 0).
void IncrementDigits(std::string& digits) {
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
}

// Splits a non-negative finite value into integer digits (no leading zeros, "" for 0) and exactly
// `places` fraction digits, rounded half away from zero as its shortest decimal form reads.
void DecimalParts(double v, size_t places, std::string& intPart, std::string& fracPart) {
  if (std::trunc(v) == v) {
    intPart = v == 0 ? "" : WholeDigits(v);
    fracPart.assign(places, '0');
    return;
  }
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
  const size_t e = sci.find('e');
  std::string mantissa;
  for (char c : sci.substr(0, e)) {
    if (IsDigit(c)) mantissa += c;
  }
  int exponent = 0;
  const char* expBegin = sci.data() + e + 1;
  if (*expBegin == '+') ++expBegin;
  std::from_chars(expBegin, sci.data() + sci.size(), exponent);

  const int intCount = exponent + 1;
  if (intCount <= 0) {
    intPart.clear();
    fracPart = std::string(static_cast<size_t>(-intCount), '0') + mantissa;
  } else if (static_cast<size_t>(intCount) >= mantissa.size()) {
    intPart = mantissa + std::string(static_cast<size_t>(intCount) - mantissa.size(), '0');
    fracPart.clear();
  } else {
    intPart = mantissa.substr(0, static_cast<size_t>(intCount));
    fracPart = mantissa.substr(static_cast<size_t>(intCount));
  }

  if (fracPart.size() > places) {
    const bool roundUp = fracPart[places] >= '5';
    fracPart.resize(places);
    if (roundUp) {
      std::string all = intPart + fracPart;
      IncrementDigits(all);
      intPart = all.substr(0, all.size() - places);
      fracPart = all.substr(all.size() - places);
    }
  }
  fracPart.resize(places, '0');
  const size_t firstNonZero = intPart.find_first_not_of('0');
  intPart.erase(0, firstNonZero == kNone ? intPart.size() : firstNonZero);
}

inline bool IsPlaceholder(char c) { return c == '#' || c == '0'; }

}  // namespace

int64_t Len(const std::string& s) { return static_cast<int64_t>(s.size()); }

std::string Mid(const std::string& s, int64_t start) {
  const size_t from = StartOffset(start);
  return from >= s.size() ? std::string() : s.substr(from);
}

std::string Mid(const std::string& s, int64_t start, int64_t length) {
  const size_t from = StartOffset(start);
  if (from >= s.size() || length <= 0) return {};
  return s.substr(from, static_cast<size_t>(std::min<int64_t>(length, Len(s))));
}

std::string Left(const std::string& s, int64_t n) {
  if (n <= 0) return {};
  return s.substr(0, static_cast<size_t>(std::min<int64_t>(n, Len(s))));
}

std::string Right(const std::string& s, int64_t n) {
  if (n <= 0) return {};
  if (n >= Len(s)) return s;
  return s.substr(s.size() - static_cast<size_t>(n));
}

int64_t InStr(const std::string& s, const std::string& find) { return InStr(1, s, find); }

int64_t InStr(int64_t start, const std::string& s, const std::string& find) {
  const size_t pos = FindText(s, find, StartOffset(start));
  return pos == kNone ? 0 : static_cast<int64_t>(pos) + 1;
}

int64_t InStrB(const std::string& s, const std::string& find) { return InStrB(1, s, find); }

int64_t InStrB(int64_t start, const std::string& s, const std::string& find) {
  const size_t from = StartOffset(start);
  if (find.empty() || from >= s.size()) return 0;
  const size_t pos = s.find(find, from);
  return pos == kNone ? 0 : static_cast<int64_t>(pos) + 1;
}

std::string Replace(const std::string& s, const std::string& find, const std::string& repl) {
  return ReplaceText(s, find, repl, false);
}

std::string ReplaceAll(const std::string& s, const std::string& find, const std::string& repl) {
  return ReplaceText(s, find, repl, true);
}

std::string Uppercase(const std::string& s) {
  std::string out = s;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  }
  return out;
}

std::string Lowercase(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = static_cast<char>(Fold(c));
  return out;
}

std::string LTrim(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && IsTrimmed(s[i])) ++i;
  return s.substr(i);
}

std::string RTrim(const std::string& s) {
  size_t n = s.size();
  while (n > 0 && IsTrimmed(s[n - 1])) --n;
  return s.substr(0, n);
}

std::string Trim(const std::string& s) { return LTrim(RTrim(s)); }

bool EqualsText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CompareText(a, b) == 0;
}

int CompareText(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int d = static_cast<int>(Fold(a[i])) - static_cast<int>(Fold(b[i]));
    if (d != 0) return d;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::string NthField(const std::string& s, const std::string& sep, int64_t n) {
  if (n < 1) return {};
  if (sep.empty()) return n == 1 ? s : std::string();
  size_t from = 0;
  for (int64_t field = 1;; ++field) {
    const size_t next = FindText(s, sep, from);
    if (field == n) return s.substr(from, next == kNone ? kNone : next - from);
    if (next == kNone) return {};
    from = next + sep.size();
  }
}

int64_t CountFields(const std::string& s, const std::string& sep) {
  if (sep.empty()) return 1;
  int64_t count = 1;
  for (size_t next = FindText(s, sep, 0); next != kNone; next = FindText(s, sep, next + sep.size())) ++count;
  return count;
}

std::vector<std::string> Split(const std::string& s, const std::string& sep) {
  std::vector<std::string> parts;
  if (s.empty()) return parts;
  if (sep.empty()) {
    parts.reserve(s.size());
    for (char c : s) parts.emplace_back(1, c);
    return parts;
  }
  size_t from = 0;
  for (;;) {
    const size_t next = FindText(s, sep, from);
    if (next == kNone) {
      parts.push_back(s.substr(from));
      return parts;
    }
    parts.push_back(s.substr(from, next - from));
    from = next + sep.size();
  }
}

std::string Join(const std::vector<std::string>& parts, const std::string& sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

double Val(const std::string& s) {
  size_t i = SkipBlanks(s);
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  const size_t begin = i;
  size_t digits = 0;
  size_t leadingZeros = 0;
  size_t intDigits = 0;
  bool seenNonZero = false;
  while (i < s.size() && IsDigit(s[i])) {
    if (s[i] != '0') seenNonZero = true;
    if (!seenNonZero) ++leadingZeros;
    ++i, ++digits, ++intDigits;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  int exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && IsDigit(s[j])) {
      const bool negExp = s[j - 1] == '-';
      while (j < s.size() && IsDigit(s[j])) {
        exponent = std::min(exponent * 10 + (s[j] - '0'), 100000);
        ++j;
      }
      if (negExp) exponent = -exponent;
      i = j;
    }
  }
  double value = 0;
  const auto r = std::from_chars(s.data() + begin, s.data() + i, value);
  if (r.ec == std::errc::result_out_of_range) {
    // Overflow when the magnitude's integer digits plus the exponent run large, else underflow.
    const bool overflow = static_cast<int64_t>(intDigits - leadingZeros) + exponent > 0;
    value = overflow ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return negative ? -value : value;
}

int64_t ValInt64(const std::string& s) {
  size_t i = SkipBlanks(s);
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  const uint64_t limit =
      negative ? uint64_t{1} << 63 : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  uint64_t magnitude = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i) {
    const auto d = static_cast<uint64_t>(s[i] - '0');
    magnitude = magnitude > (limit - d) / 10 ? limit : magnitude * 10 + d;
  }
  if (!negative) return static_cast<int64_t>(magnitude);
  return magnitude == limit ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(magnitude);
}

std::string Str(int64_t value) { return std::to_string(value); }

std::string Str(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  if (std::trunc(value) == value && std::fabs(value) < 1e21) return WholeDigits(value);
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 7);
  return std::string(buf, r.ptr);
}

std::string Format(double value, const std::string& pattern) {
  if (!std::isfinite(value)) return Str(value);
  const size_t point = pattern.find('.');
  const std::string_view intPattern = std::string_view(pattern).substr(0, point);
  const std::string_view fracPattern =
      point == kNone ? std::string_view() : std::string_view(pattern).substr(point + 1);
  if (pattern.find('%') != kNone) value *= 100;

  const bool grouping = intPattern.find(',') != std::string_view::npos;
  size_t intPlaces = 0;
  size_t forcedIntPlaces = 0;
  for (char c : intPattern) {
    if (c == '0' || (c == '#' && forcedIntPlaces > 0)) ++forcedIntPlaces;
    if (IsPlaceholder(c)) ++intPlaces;
  }
  std::string fracTypes;
  for (char c : fracPattern) {
    if (IsPlaceholder(c)) fracTypes += c;
  }

  std::string intDigits, fracDigits;
  DecimalParts(std::fabs(value), fracTypes.size(), intDigits, fracDigits);
  const bool isZero = intDigits.empty() && fracDigits.find_first_not_of('0') == kNone;
  if (intDigits.size() < forcedIntPlaces) intDigits.insert(0, forcedIntPlaces - intDigits.size(), '0');

  std::string out;
  if (value < 0 && !isZero) out += '-';
  const size_t count = intDigits.size();
  // Digit positions count from the right (0 = units), so the pattern's placeholders line up with the
  // digits from the units leftward and any surplus lands at the first placeholder.
  auto emitFrom = [&](size_t high, size_t low) {
    for (size_t r = high + 1; r-- > low;) {
      out += intDigits[count - 1 - r];
      if (grouping && r > 0 && r % 3 == 0) out += ',';
    }
  };
  size_t seen = 0;
  for (char c : intPattern) {
    if (IsPlaceholder(c)) {
      const size_t r = intPlaces - 1 - seen;
      if (seen == 0) {
        if (count > r) emitFrom(count - 1, r);
      } else if (r < count) {
        emitFrom(r, r);
      }
      ++seen;
    } else if (c != ',') {
      out += c;
    }
  }
  if (point == kNone) return out;
  if (intPlaces == 0 && count > 0) emitFrom(count - 1, 0);

  out += '.';
  size_t shown = fracTypes.size();
  while (shown > 0 && fracTypes[shown - 1] == '#' && fracDigits[shown - 1] == '0') --shown;
  size_t index = 0;
  for (char c : fracPattern) {
    if (IsPlaceholder(c)) {
      if (index < shown) out += fracDigits[index];
      ++index;
    } else if (c != ',') {
      out += c;
    }
  }
  return out;
}

std::string ConvertToASCII(const std::string& s) {
  std::string out = s;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) >= 128) c = '?';
  }
  return out;
}

std::string Chr(int code) {
  if (code < 0 || code > 255) return {};
  return std::string(1, static_cast<char>(code));
}

int Asc(const std::string& s) { return s.empty() ? 0 : static_cast<unsigned char>(s[0]); }

}  // namespace fw
