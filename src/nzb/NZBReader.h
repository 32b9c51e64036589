#pragma once
// Reads an NZB file the way the suite always has: line by line with plain, case-insensitive text
// searches for a few markers, not as XML. A file element starts on a line holding "<file " with its
// subject on that line, its groups follow on later lines, and each segment stands on one line of its
// own with its number, its bytes (in either order) and its message-id.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace NZB {

enum class Failure {
  None,
  NoSubject,
  NoSubjectOpeningQuote,
  NoSubjectClosingQuote,
  NoGroups,
  NoNumber,
  NoNumberClosingQuote,
  NoBytes,
  NoBytesClosingQuote,
  PrematureEnd,
  NoSegments,
};

// The message the user sees for a failure ("" for None).
const char* FailureText(Failure f);

// One file element as it will be stored.
struct Element {
  std::string subject;  // entities replaced
  std::string groups;   // names joined by ","
  std::string parts;    // the stored Parts text (NZBParts.h), one entry per distinct segment number
  int64_t totalParts = 0;
  int64_t totalBytes = 0;
  void Clear();
};

// The names of all "<group>" elements on one line, joined by ",", entities replaced; "" when none.
std::string FindGroup(std::string_view line);

class Reader final {
 public:
  // text: the whole file; it must outlive the reader.
  explicit Reader(std::string_view text) : text_(text) {}

  // Reads up to and through the next file element. False at the end of the text (Failed() tells
  // whether that end was a failure).
  bool Next(Element& element);
  bool Failed() const { return failure_ != Failure::None; }
  Failure GetFailure() const { return failure_; }

  // Bytes read so far and in all, for progress.
  int64_t Position() const { return static_cast<int64_t>(pos_); }
  int64_t Length() const { return static_cast<int64_t>(text_.size()); }

  // Runs after every line read outside a file element (progress) and after every line inside one.
  std::function<void()> AfterLine;
  std::function<void()> AfterElementLine;

 private:
  std::string_view ReadLine();
  bool AtEnd() const { return pos_ >= text_.size(); }
  bool ReadElement(std::string_view fileLine, Element& e);
  bool ReadSegment(std::string_view line, size_t g, Element& e);
  bool Fail(Failure f) {
    failure_ = f;
    return false;
  }

  std::string_view text_;
  size_t pos_ = 0;
  bool started_ = false;
  Failure failure_ = Failure::None;
  // Segment numbers already taken for the element being read.
  std::unordered_set<int64_t> seen_;
};

}  // namespace NZB
