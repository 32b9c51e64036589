#pragma once
// The subject-line parser: which file a post belongs to, measured against Code::Types.
#include <cstdint>
#include <string>
#include <string_view>

namespace Code {

// Where a subject names its file, for comparing names (ScanForBinaryPost fills it when asked).
struct NameInSubject {
  // The name cleaned as CleanFilename cleans it, but whole: never cut to a file name's length, which keeps
  // only its last bytes ("" when no file was found).
  std::string whole;
  // Just past its extension (0-based): the subject's text before it ends with the name.
  size_t end = 0;
  // Whether any text put before the subject leaves the name's start where it is: the name stands after the
  // quote that opens it, or after "- " with no quote closing it. A name after a blank, or at the subject's
  // start, may start earlier in a longer subject that ends with this one (one whose start was cut).
  bool startHeld = false;
};

// Fills the file name, its extension (lower case, no dot) and the part number and count:
//   file found, "(n/c)" after it  -> n of c (n is 1 when its value is 0, as in "x")
//   file found, no usable pair     -> 1 of 1
//   file found, "(/c)" or "(00/c)" -> 0 of 0
//   nothing found                  -> "", "", 0 of 0
// Reloads the list first when NeedToLoadTypes is set. found (when given): where the name stands, and the
// name whole.
void ScanForBinaryPost(std::string_view subject, std::string& fileName, std::string& ext, int32_t& partNo,
                       int32_t& partCount, NameInSubject* found = nullptr);

// The subject without the part number of its part counter (the "n" of "(n/c)" that ScanForBinaryPost reads,
// or, where it finds no file of a known type, of the last "(n/c)" or "[n/c]"), so that every part of one
// post gives the same text; the subject as it is when it has none. partNo: that counter's part number, as
// ScanForBinaryPost reads it (0 when there is none).
std::string SubjectLessPartNumber(std::string_view subject, int32_t* partNo = nullptr);

// The last "." + the type's first letter followed by at least one digit: start is the dot, end the
// last digit (1-based). start 0 when the last such pattern has no digit or there is none.
void CheckRAR(std::string_view text, std::string_view type, int64_t& start, int64_t& end);

// A numeric extension (".0" to ".9", tried by digit): start is the dot, end its last character;
// start 0 and end 0 when none.
void CheckNoExtension(std::string_view text, int64_t& start, int64_t& end);

// A name safe for the file system: without : ' \ / , .. ; " < > | and control characters, the tail kept
// within Code::MaxFileLength and CleanFilenameMaxBytes bytes (cut on a UTF-8 boundary), trimmed, valid
// UTF-8 (stray bytes read as Latin-1); never "", "." or "..".
std::string CleanFilename(std::string_view name);
void CleanFilename(std::string_view name, std::string& out);
// As CleanFilename, but never cut to a file name's length: the name to compare, never to name a file by.
std::string CleanWholeFilename(std::string_view name);

// 255 bytes for a Linux name, less room for the longest suffix callers add ("-p00001.txt").
inline constexpr size_t CleanFilenameMaxBytes = 255 - 11;

}  // namespace Code
