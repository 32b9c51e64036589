#include "nzb/NZBReader.h"

#include "nzb/NZBParts.h"
#include "toolkit/CodeNames.h"

namespace NZB {

namespace {

constexpr size_t npos = std::string_view::npos;
constexpr size_t kCompactAfter = 1 << 20;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Finds a marker given in lower case, ignoring the letter case of the text, at or after from.
size_t Find(std::string_view text, std::string_view lowerMarker, size_t from = 0) {
  const size_t m = lowerMarker.size();
  if (m == 0 || text.size() < m) return npos;
  const char first = lowerMarker[0];
  const char firstUpper = first >= 'a' && first <= 'z' ? static_cast<char>(first - 'a' + 'A') : first;
  for (size_t i = from; i + m <= text.size(); ++i) {
    if (text[i] != first && text[i] != firstUpper) continue;
    size_t k = 1;
    while (k < m && Lower(text[i + k]) == lowerMarker[k]) ++k;
    if (k == m) return i;
  }
  return npos;
}

bool Holds(std::string_view text, std::string_view lowerMarker) { return Find(text, lowerMarker) != npos; }

size_t FindChar(std::string_view text, char c, size_t from) {
  return from >= text.size() ? npos : text.find(c, from);
}

// The integer at the start of a text: blanks, an optional sign, digits; 0 when there is none.
int64_t IntegerValue(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  int64_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    if (v > (INT64_MAX - 9) / 10) break;  // saturate rather than overflow
    v = v * 10 + (s[i] - '0');
  }
  return negative ? -v : v;
}

std::string Unescaped(std::string_view s) {
  // Nearly every message-id holds no reference at all.
  if (s.find('&') == npos) return std::string(s);
  return Code::RemoveXMLEscapeSequences(s);
}

// The value of an attribute such as number="...": the opening quote is taken to be the character
// right after the "=", and the closing one is looked for from the character after the value's first.
bool AttributeValue(std::string_view line, std::string_view marker, size_t from, Failure missing,
                    Failure noClosingQuote, std::string_view& value, Failure& failure) {
  const size_t at = Find(line, marker, from);
  if (at == npos) {
    failure = missing;
    return false;
  }
  const size_t start = at + marker.size() + 1;
  const size_t close = FindChar(line, '"', start + 1);
  if (close == npos) {
    failure = noClosingQuote;
    return false;
  }
  value = line.substr(start, close - start);
  return true;
}

}  // namespace

const char* FailureText(Failure f) {
  switch (f) {
    case Failure::None:
      return "";
    case Failure::NoSubject:
      return "Can't find subject attribute of file tag.";
    case Failure::NoSubjectOpeningQuote:
      return "Can't find opening quote for subject attribute of file tag.";
    case Failure::NoSubjectClosingQuote:
      return "Can't find closing quote for subject attribute of file tag.";
    case Failure::NoGroups:
      return "Couldn't find any <group> tags.";
    case Failure::NoNumber:
      return "Can't find number attribute of segment tag.";
    case Failure::NoNumberClosingQuote:
      return "Can't find closing quote of number attribute of segment tag.";
    case Failure::NoBytes:
      return "Can't find bytes attribute of segment tag.";
    case Failure::NoBytesClosingQuote:
      return "Can't find closing quote of bytes attribute of segment tag.";
    case Failure::PrematureEnd:
      return "Premature end of file while processing <file> tag.";
    case Failure::NoSegments:
      return "Couldn't find any <segment> tags in a <file> tag.";
    case Failure::NoFiles:
      return "Couldn't find any <file> tags.";
  }
  return "";
}

void Element::Clear() {
  subject.clear();
  groups.clear();
  parts.clear();
  totalParts = 0;
  totalBytes = 0;
}

std::string FindGroup(std::string_view line) {
  std::string names;
  size_t at = Find(line, "<group>");
  while (at != npos) {
    const size_t start = at + 7;  // after the ">" that closes "<group>"
    size_t end = FindChar(line, '<', start);
    if (end == npos) end = line.size();
    if (end > start) {
      if (!names.empty()) names += ',';
      names.append(line.substr(start, end - start));
    }
    at = Find(line, "<group>", at + 1);
  }
  return Unescaped(names);
}

bool Reader::Fill() {
  if (done_ || !more_) {
    done_ = true;
    return false;
  }
  const size_t before = buf_.size();
  more_(buf_);
  if (buf_.size() == before) done_ = true;
  return !done_;
}

std::string_view Reader::ReadLine() {
  // What was read goes only now and then: moving the rest down after every line would cost more.
  if (pos_ >= kCompactAfter) {
    buf_.erase(0, pos_);
    consumed_ += static_cast<int64_t>(pos_);
    pos_ = 0;
  }
  size_t end = pos_;
  for (;;) {
    while (end < buf_.size() && buf_[end] != '\n' && buf_[end] != '\r') ++end;
    // A CR that ends the bytes read so far may be the first half of a CR LF.
    const bool lineEnds = end < buf_.size() && (buf_[end] == '\n' || end + 1 < buf_.size() || done_);
    if (lineEnds || !Fill()) break;
  }
  const size_t start = pos_;
  pos_ = end;
  if (pos_ < buf_.size())
    pos_ += buf_[pos_] == '\r' && pos_ + 1 < buf_.size() && buf_[pos_ + 1] == '\n' ? 2 : 1;
  if (pos_ >= buf_.size()) Fill();
  return std::string_view(buf_).substr(start, end - start);
}

bool Reader::Next(Element& element) {
  if (Failed()) return false;
  // The line loop reads at least one line, then goes on until the end of the text.
  while (!started_ || !AtEnd()) {
    started_ = true;
    const std::string_view line = ReadLine();
    if (AfterLine) AfterLine();
    if (Holds(line, "<file ")) {
      ++elements_;
      return ReadElement(line, element);
    }
  }
  // A file without one file element is no NZB file (a text file dropped by mistake): importing it would
  // throw the previous import away for nothing.
  if (elements_ == 0) return Fail(Failure::NoFiles);
  return false;
}

bool Reader::ReadElement(std::string_view fileLine, Element& e) {
  e.Clear();
  seen_.clear();

  const size_t subjectAt = Find(fileLine, "subject=");
  if (subjectAt == npos) return Fail(Failure::NoSubject);
  const size_t open = FindChar(fileLine, '"', subjectAt);
  if (open == npos) return Fail(Failure::NoSubjectOpeningQuote);
  const size_t close = FindChar(fileLine, '"', open + 2);
  if (close == npos) return Fail(Failure::NoSubjectClosingQuote);
  e.subject = Unescaped(fileLine.substr(open + 1, close - open - 1));

  // Groups: the first line holding "<group>" begins the block; reaching the end of the text while
  // looking for it is a failure even when the last line holds one.
  std::string_view line = ReadLine();
  while (!Holds(line, "<group>") && !AtEnd()) {
    if (AfterElementLine) AfterElementLine();
    line = ReadLine();
  }
  if (AtEnd()) return Fail(Failure::NoGroups);
  if (Holds(line, "</groups>")) {
    e.groups = FindGroup(line);
  } else {
    // Names on the line that closes a block of several lines do not count.
    while (!Holds(line, "</groups>")) {
      const std::string names = FindGroup(line);
      if (!names.empty()) {
        if (!e.groups.empty()) e.groups += ',';
        e.groups += names;
      }
      if (AtEnd()) break;
      line = ReadLine();
      if (AfterElementLine) AfterElementLine();
    }
  }

  // Segments: from the line after the one that ended the groups block to the "</file>" line.
  while (!Holds(line, "</file>")) {
    line = ReadLine();
    const size_t g = Find(line, "<segment ");
    if (g != npos && !ReadSegment(line, g, e)) return false;
    if (AtEnd()) return Fail(Failure::PrematureEnd);
    if (AfterElementLine) AfterElementLine();
  }
  if (e.totalParts == 0) return Fail(Failure::NoSegments);
  return true;
}

bool Reader::ReadSegment(std::string_view line, size_t g, Element& e) {
  std::string_view number, bytes;
  Failure f = Failure::None;
  if (!AttributeValue(line, "number=", g, Failure::NoNumber, Failure::NoNumberClosingQuote, number, f) ||
      !AttributeValue(line, "bytes=", g, Failure::NoBytes, Failure::NoBytesClosingQuote, bytes, f))
    return Fail(f);
  std::string_view id;
  const size_t gt = FindChar(line, '>', g);
  if (gt != npos) {
    size_t lt = FindChar(line, '<', gt + 1);
    if (lt == npos) lt = line.size();
    id = line.substr(gt + 1, lt - gt - 1);
  }
  const int64_t n = IntegerValue(number);
  // A segment listed twice is one article: stored once, so the file can still be completed.
  if (!seen_.insert(n).second) return true;
  NZBParts::AppendEntry(e.parts, n, bytes, Unescaped(id));
  ++e.totalParts;
  // Held at the largest count rather than wrapped: the values come from outside.
  const int64_t add = IntegerValue(bytes);
  if (__builtin_add_overflow(e.totalBytes, add, &e.totalBytes))
    e.totalBytes = add > 0 ? INT64_MAX : INT64_MIN;
  return true;
}

}  // namespace NZB
