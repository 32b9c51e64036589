// Subjects, overview replies and server dates come from any poster or server: the parser and the reply
// helpers must take anything, and a file name they find must be safe to join to a folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "toolkit/CodeSubject.h"
#include "toolkit/CodeTypeList.h"
#include "toolkit/Usenet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool typesReady = [] {
    Code::SetTypes(
        {"jpg", "gif", "rar", "r**", "par", "par2", "zip", "mp3", "avi", "nfo", "s**", "p**", "7z"});
    Code::NeedToLoadTypes = false;
    return true;
  }();
  (void)typesReady;
  std::string_view text(reinterpret_cast<const char*>(data), size);

  std::string fileName, ext;
  int32_t partNo = -1, partCount = -1;
  Code::ScanForBinaryPost(text, fileName, ext, partNo, partCount);
  if (partNo < 0 || partCount < 0) std::abort();
  // Every part of a post is compared by its subject without the part number: never longer, never negative.
  int32_t counted = -1;
  if (Code::SubjectLessPartNumber(text, &counted).size() > text.size() || counted < 0) std::abort();
  const std::string clean = Code::CleanFilename(text);
  if (clean.empty() || clean == "." || clean == ".." || clean.find('/') != std::string::npos ||
      clean.find('\0') != std::string::npos || clean.size() > 255)
    std::abort();

  Usenet::EndOfResponse(text);
  int64_t first = 0, last = 0, count = 0;
  Usenet::ParseNewsgroup(text, first, last, count);
  Usenet::DateFields d;
  Usenet::ParseUsenetDate(text, d);
  return 0;
}
