#include "toolkit/CodeSubject.h"

#include <limits>
#include <optional>
#include <utility>

#include "toolkit/CodeModule.h"
#include "toolkit/CodeText.h"
#include "toolkit/CodeTypeList.h"

namespace Code {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// What may follow a known extension in a subject.
bool EndsExtension(char c) {
  switch (c) {
    case '"':
    case '\'':
    case '(':
    case '[':
    case ' ':
    case '-':
    case ':':
    case '.':
    case '_':
      return true;
    default:
      return false;
  }
}

// What may follow a numeric extension.
bool EndsNumericExtension(char c) {
  switch (c) {
    case '"':
    case '\'':
    case '(':
    case '[':
    case ' ':
    case '-':
    case ':':
      return true;
    default:
      return false;
  }
}

// 0-based index of the last "." followed by entry, or npos; no temporary "." + entry is built.
size_t LastDotEntryScan(std::string_view s, std::string_view entry) {
  if (s.size() < entry.size() + 1) return std::string_view::npos;
  for (size_t i = s.size() - entry.size(); i-- > 0;)
    if (s[i] == '.' && EqualsNoCase(s.substr(i + 1, entry.size()), entry)) return i;
  return std::string_view::npos;
}

// 0-based index of the last character in s[0, limit) that is c, or npos.
size_t LastOf(std::string_view s, size_t limit, char c) {
  for (size_t i = limit; i-- > 0;)
    if (s[i] == c) return i;
  return std::string_view::npos;
}

size_t LastBlankOrQuote(std::string_view s, size_t limit) {
  for (size_t i = limit; i-- > 0;)
    if (s[i] == ' ' || s[i] == '"') return i;
  return std::string_view::npos;
}

// The decimal number the text begins with (leading blanks passed over), 0 without one; capped at the
// largest Int32 instead of wrapping.
int32_t NumberValue(std::string_view t) {
  size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  int64_t v = 0;
  for (; i < t.size() && IsDigit(t[i]); ++i) {
    v = v * 10 + (t[i] - '0');
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(v);
}

bool AllZeros(std::string_view t) {
  for (char c : t)
    if (c != '0') return false;
  return true;
}

// The first bracket pair after the match (0-based index just past it) that holds a slash: where it opens,
// its slash and where it closes.
struct PartCounter {
  size_t open, slash, close;
};
std::optional<PartCounter> FindPartCounter(std::string_view s, size_t from) {
  size_t open = s.find('(', from);
  if (open == std::string_view::npos) open = s.find('[', from);
  size_t close = open == std::string_view::npos ? open : s.find(')', open);
  if (open != std::string_view::npos && close == std::string_view::npos) close = s.find(']', open);
  size_t slash = close == std::string_view::npos ? close : s.substr(0, close + 1).find('/', open);
  if (slash == std::string_view::npos) return std::nullopt;
  return PartCounter{open, slash, close};
}

// Part number and count from the first bracket pair after the match (0-based index just past it).
void ReadPartCounter(std::string_view s, size_t from, int32_t& partNo, int32_t& partCount) {
  const std::optional<PartCounter> at = FindPartCounter(s, from);
  if (!at) {
    partNo = partCount = 1;
    return;
  }
  const auto [open, slash, close] = *at;
  std::string_view number = s.substr(open + 1, slash - open - 1);
  if (AllZeros(number)) {  // also the empty text
    partNo = 0;
    return;
  }
  partNo = NumberValue(number);
  if (partNo == 0) partNo = partCount = 1;
  int32_t count = NumberValue(s.substr(slash + 1, close - slash - 1));
  if (count == 0)
    partNo = partCount = 1;
  else
    partCount = count;
}

// Appends c, or its Latin-1 reading in UTF-8 when it is not ASCII.
void AppendLatin1(std::string& out, unsigned char c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Length of a valid UTF-8 sequence at s[i] (shortest form, no surrogates), 0 when it is not one.
size_t Utf8SequenceLength(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  size_t n;
  uint32_t cp;
  if (c >= 0xC2 && c <= 0xDF)
    n = 2, cp = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF)
    n = 3, cp = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4)
    n = 4, cp = c & 0x07;
  else
    return 0;
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
      (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
    return 0;
  return n;
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The dots of a subject, found once per parse so each entry tried looks only at them (a fixed array:
// no allocation per parse). Subjects with more dots than it holds are searched the long way.
class DotIndex {
 public:
  explicit DotIndex(std::string_view s) : s_(s) {
    for (size_t i = 0; i < s.size(); ++i)
      if (s[i] == '.') {
        if (count_ == kMax) {
          complete_ = false;
          return;
        }
        at_[count_++] = i;
      }
  }
  // The last "." + entry, as LastDotEntry.
  size_t LastDotEntry(std::string_view entry) const {
    if (!complete_) return LastDotEntryScan(s_, entry);
    const char first = LowerAscii(entry[0]);
    for (size_t k = count_; k-- > 0;) {
      const size_t d = at_[k];
      if (d + 1 + entry.size() <= s_.size() && LowerAscii(s_[d + 1]) == first &&
          EqualsNoCase(s_.substr(d + 1, entry.size()), entry))
        return d;
    }
    return std::string_view::npos;
  }
  // The last "." followed by letter (either case), or npos.
  size_t LastDotLetter(char letter) const {
    letter = LowerAscii(letter);
    if (!complete_) {
      for (size_t i = s_.size() < 2 ? 0 : s_.size() - 1; i-- > 0;)
        if (s_[i] == '.' && LowerAscii(s_[i + 1]) == letter) return i;
      return std::string_view::npos;
    }
    for (size_t k = count_; k-- > 0;) {
      const size_t d = at_[k];
      if (d + 1 < s_.size() && LowerAscii(s_[d + 1]) == letter) return d;
    }
    return std::string_view::npos;
  }

 private:
  static constexpr size_t kMax = 32;
  std::string_view s_;
  size_t at_[kMax];
  size_t count_ = 0;
  bool complete_ = true;
};

// CheckRAR on a found pattern position.
void VolumeAt(std::string_view text, size_t dot, int64_t& start, int64_t& end) {
  start = 0;
  end = 0;
  if (dot == std::string_view::npos) return;
  size_t digits = 0;
  while (dot + 2 + digits < text.size() && IsDigit(text[dot + 2 + digits])) ++digits;
  if (digits == 0) {
    end = 1;
    return;
  }
  start = static_cast<int64_t>(dot) + 1;
  end = start + 1 + static_cast<int64_t>(digits);
}

// CleanFilename, the cut to a file name's length left out when cutToLength is false.
void Clean(std::string_view name, std::string& out, bool cutToLength) {
  // Removals in the system's order: single characters, then ".." pairs left to right, then the rest,
  // so a pair formed by a later removal stays as it always did.
  std::string& t = out;
  t.clear();
  t.reserve(name.size() + 8);
  for (size_t i = 0; i < name.size();) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c >= 0x80) {
      size_t n = Utf8SequenceLength(name, i);
      if (n) {
        t.append(name.substr(i, n));
        i += n;
      } else {
        AppendLatin1(t, c);
        ++i;
      }
      continue;
    }
    if (c != ':' && c != '\'' && c != '\\' && c != '/' && c != ',') t.push_back(static_cast<char>(c));
    ++i;
  }
  size_t w = 0;
  for (size_t r = 0; r < t.size();) {
    if (t[r] == '.' && r + 1 < t.size() && t[r + 1] == '.') {
      r += 2;
      continue;
    }
    t[w++] = t[r++];
  }
  t.resize(w);
  w = 0;
  for (size_t r = 0; r < t.size(); ++r) {
    unsigned char c = static_cast<unsigned char>(t[r]);
    if (c == ';' || c == '"' || c == '<' || c == '>' || c == '|' || IsControl(c)) continue;
    t[w++] = t[r];
  }
  t.resize(w);

  // Keep the tail, so the extension survives; never start inside a UTF-8 sequence.
  size_t limit = CleanFilenameMaxBytes;
  if (MaxFileLength > 0 && static_cast<size_t>(MaxFileLength) < limit)
    limit = static_cast<size_t>(MaxFileLength);
  if (cutToLength && t.size() > limit) {
    size_t cut = t.size() - limit;
    while (cut < t.size() && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80) ++cut;
    t.erase(0, cut);
  }
  size_t b = t.find_first_not_of(' ');
  if (b == std::string::npos) {
    t.clear();
  } else {
    t.erase(t.find_last_not_of(' ') + 1);
    t.erase(0, b);
  }
  if (t.empty() || t == "." || t == "..") t.assign(t.empty() ? 1 : t.size(), '_');
}

}  // namespace

void CleanFilename(std::string_view name, std::string& out) { Clean(name, out, true); }

std::string CleanFilename(std::string_view name) {
  std::string out;
  Clean(name, out, true);
  return out;
}

std::string CleanWholeFilename(std::string_view name) {
  std::string out;
  Clean(name, out, false);
  return out;
}

void CheckRAR(std::string_view text, std::string_view type, int64_t& start, int64_t& end) {
  start = 0;
  end = 0;
  if (type.empty()) return;
  VolumeAt(text, DotIndex(text).LastDotLetter(type[0]), start, end);
}

void CheckNoExtension(std::string_view text, int64_t& start, int64_t& end) {
  start = 0;
  end = 0;
  const size_t n = text.size();
  for (char d = '0'; d <= '9'; ++d) {
    size_t dot = std::string_view::npos;
    for (size_t i = n < 2 ? 0 : n - 1; i-- > 0;)
      if (text[i] == '.' && text[i + 1] == d) {
        dot = i;
        break;
      }
    if (dot == std::string_view::npos) continue;
    if (dot + 3 == n) {  // exactly one character after the digit, whatever it is
      start = static_cast<int64_t>(dot) + 1;
      end = static_cast<int64_t>(n);
      return;
    }
    size_t counted = 0;
    size_t i = dot + 2;
    for (; i < n; ++i) {
      if (EndsNumericExtension(text[i])) break;
      if (!IsDigit(text[i])) break;
      ++counted;
    }
    if (i < n && EndsNumericExtension(text[i])) {
      start = static_cast<int64_t>(dot) + 1;
      end = static_cast<int64_t>(i);  // 1-based position of the character before the terminator
      return;
    }
    if (i == n && counted > 0) {
      start = static_cast<int64_t>(dot) + 1;
      end = static_cast<int64_t>(n);
      return;
    }
  }
}

namespace {

// ScanForBinaryPost, giving where the file's extension ends (0-based, just past it), npos when no file was
// found.
size_t ScanForBinaryPostAt(std::string_view subject, std::string& fileName, std::string& ext, int32_t& partNo,
                           int32_t& partCount, NameInSubject* found = nullptr) {
  if (found) *found = {};
  partNo = 0;
  partCount = 0;
  if (NeedToLoadTypes && Hooks().LoadTypes) Hooks().LoadTypes();

  const size_t n = subject.size();
  const DotIndex dots(subject);
  size_t dot = std::string_view::npos;  // 0-based: the dot before the extension
  size_t last = 0;                      // 0-based: the extension's last character
  const std::string* entry = nullptr;
  bool wildcard = false;
  for (const std::string& type : Types) {
    if (type.empty()) continue;
    if (type.size() >= 2 && type.ends_with("**")) {
      int64_t s, e;
      VolumeAt(subject, dots.LastDotLetter(type[0]), s, e);
      if (s > 0) {
        dot = static_cast<size_t>(s - 1);
        last = static_cast<size_t>(e - 1);
        entry = &type;
        wildcard = true;
        break;
      }
      continue;
    }
    size_t at = dots.LastDotEntry(type);
    if (at == std::string_view::npos) continue;
    size_t after = at + 1 + type.size();
    if (after == n || EndsExtension(subject[after])) {
      dot = at;
      last = after - 1;
      entry = &type;
      break;
    }
  }
  if (!entry) {
    int64_t s, e;
    CheckNoExtension(subject, s, e);
    if (s <= 0) {
      fileName.clear();
      ext.clear();
      return std::string_view::npos;
    }
    dot = static_cast<size_t>(s - 1);
    last = static_cast<size_t>(e - 1);
  }

  if (!entry) {
    // A numeric extension names itself ("001"), so every volume of a split file keeps its own name.
    ext.assign(subject.substr(dot + 1, last - dot));
  } else if (!wildcard) {
    ext.assign(*entry);
  } else if (EqualsNoCase(*entry, "r**") || EqualsNoCase(*entry, "s**")) {
    ext.assign("rar");
  } else if (EqualsNoCase(*entry, "p**")) {
    ext.assign("par");
  } else {
    ext.assign(subject.substr(dot, last - dot + 1));
  }
  LowerAsciiInPlace(ext);

  // Where the name starts (0-based).
  size_t nameStart = 0;
  const bool closed = last + 1 < n && subject[last + 1] == '"';
  bool started = false;  // by its opening quote
  bool held = false;     // by what no earlier text can take the place of
  if (closed) {
    size_t q = LastOf(subject, dot, '"');
    if (q != std::string_view::npos) {
      nameStart = q + 1;
      started = held = true;
    }
  }
  if (!started) {
    size_t h = InstrRev(subject.substr(0, dot), "- ");
    if (h > 0) {
      nameStart = h + 1;  // 1-based h: the name starts after "- "
      // The last "- " before the name is this one however the subject starts, but an opening quote before
      // it would come first.
      held = !closed;
    } else {
      size_t f = LastBlankOrQuote(subject, dot);
      size_t between = f == std::string_view::npos ? dot : dot - f - 1;
      if (between < 4)
        f = (f == std::string_view::npos || f == 0) ? std::string_view::npos : LastBlankOrQuote(subject, f);
      nameStart = f == std::string_view::npos ? 0 : f + 1;
    }
  }
  if (found) {
    Clean(subject.substr(nameStart, last - nameStart + 1), found->whole, false);
    found->end = last + 1;
    found->startHeld = held;
  }
  CleanFilename(subject.substr(nameStart, last - nameStart + 1), fileName);
  ReadPartCounter(subject, last + 1, partNo, partCount);
  return last + 1;
}

}  // namespace

void ScanForBinaryPost(std::string_view subject, std::string& fileName, std::string& ext, int32_t& partNo,
                       int32_t& partCount, NameInSubject* found) {
  ScanForBinaryPostAt(subject, fileName, ext, partNo, partCount, found);
}

std::string SubjectLessPartNumber(std::string_view subject, int32_t* partNo) {
  std::string fileName, ext;
  int32_t no = 0, count = 0;
  const size_t end = ScanForBinaryPostAt(subject, fileName, ext, no, count);
  std::optional<PartCounter> at =
      end == std::string_view::npos ? std::nullopt : FindPartCounter(subject, end);
  if (end == std::string_view::npos) {
    // No file of a known type (the list may have changed since the scan): the last "(n/c)" or "[n/c]".
    for (size_t open = subject.find_last_of("(["); open != std::string_view::npos && !at;
         open = open == 0 ? std::string_view::npos : subject.find_last_of("([", open - 1)) {
      size_t i = open + 1;
      while (i < subject.size() && IsDigit(subject[i])) ++i;
      const size_t slash = i;
      if (slash == open + 1 || slash >= subject.size() || subject[slash] != '/') continue;
      for (++i; i < subject.size() && IsDigit(subject[i]);) ++i;
      if (i == slash + 1 || i >= subject.size() || subject[i] != (subject[open] == '(' ? ')' : ']')) continue;
      at = PartCounter{open, slash, i};
      ReadPartCounter(subject.substr(open, i + 1 - open), 0, no, count);
    }
  }
  if (partNo) *partNo = no;
  if (!at) return std::string(subject);
  return std::string(subject.substr(0, at->open + 1)) + std::string(subject.substr(at->slash));
}

}  // namespace Code
