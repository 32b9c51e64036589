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
  NoFiles,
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
  // Appends the next bytes of the file to its argument; appends nothing at the end of the file.
  using Source = std::function<void(std::string& appendTo)>;

  // The file read piece by piece, so a large file is never held whole; length is its size in bytes.
  Reader(Source more, int64_t length) : more_(std::move(more)), length_(length) {}
  // The whole file at once.
  explicit Reader(std::string_view text)
      : buf_(text), done_(true), length_(static_cast<int64_t>(text.size())) {}

  // Reads up to and through the next file element. False at the end of the text (Failed() tells
  // whether that end was a failure).
  bool Next(Element& element);
  bool Failed() const { return failure_ != Failure::None; }
  Failure GetFailure() const { return failure_; }

  // Bytes read so far and in all, for progress.
  int64_t Position() const { return consumed_ + static_cast<int64_t>(pos_); }
  int64_t Length() const { return length_; }

  // Runs after every line read outside a file element (progress) and after every line inside one.
  std::function<void()> AfterLine;
  std::function<void()> AfterElementLine;

 private:
  // The next line without its line end (CR, LF or CR LF); the text stays valid until the next call.
  std::string_view ReadLine();
  // Whether the line last read was the file's last: ReadLine reads ahead so this needs no read.
  bool AtEnd() const { return pos_ >= buf_.size(); }
  bool Fill();
  bool ReadElement(std::string_view fileLine, Element& e);
  bool ReadSegment(std::string_view line, size_t g, Element& e);
  bool Fail(Failure f) {
    failure_ = f;
    return false;
  }

  Source more_;
  std::string buf_;
  size_t pos_ = 0;        // next unread byte of buf_
  int64_t consumed_ = 0;  // bytes dropped from the front of buf_
  bool done_ = false;     // the source has nothing more
  int64_t length_ = 0;
  bool started_ = false;
  int64_t elements_ = 0;  // file elements begun
  Failure failure_ = Failure::None;
  // Segment numbers already taken for the element being read.
  std::unordered_set<int64_t> seen_;
};

}  // namespace NZB
