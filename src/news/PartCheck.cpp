#include "news/PartCheck.h"

#include <sys/stat.h>

#include "framework/Text.h"
#include "news/PartFile.h"
#include "news/SafeOutputName.h"
#include "toolkit/CodeSubject.h"

namespace news {

namespace {

// The name without the " (n)" a file placed beside another of its name gets before its extension.
std::string WithoutFreeMark(const std::string& placed) {
  const size_t dot = placed.rfind('.');
  const size_t end = dot != std::string::npos && dot > 0 ? dot : placed.size();
  const size_t open = placed.rfind(" (", end);
  if (open == std::string::npos || end < open + 4 || placed[end - 1] != ')') return placed;
  for (size_t i = open + 2; i + 1 < end; ++i)
    if (placed[i] < '0' || placed[i] > '9') return placed;
  return placed.substr(0, open) + placed.substr(end);
}

// Whether the file placed under `placed` may have been placed under the name `announced` by a body: as it
// stands or cleaned, in any letter case, or beside another file of that name.
bool PlacedUnder(const std::string& placed, const std::string& announced) {
  for (const std::string& name : {placed, WithoutFreeMark(placed)})
    for (const std::string& made : {SafeFileName(announced), SafeFileName(Code::CleanFilename(announced))})
      if (!made.empty() && fw::EqualsText(name, made)) return true;
  return false;
}

bool Differ(int64_t a, int64_t b) { return a >= 0 && b >= 0 && a != b; }

}  // namespace

void NumberedPartCheck::KeptFile(std::filesystem::path kept, int64_t parts) {
  kept_ = std::move(kept);
  keptParts_ = parts;
}

ArticleOutcome NumberedPartCheck::Check(std::string_view article,
                                        const std::vector<std::filesystem::path>& partFiles) {
  const std::optional<Code::YencBegin> got = Code::ReadYencBegin(article);
  if (!got) return ArticleOutcome::Finished;
  if (!partsRead_) {
    partsRead_ = true;
    for (size_t i = 0; !head_ && i < partFiles.size(); ++i)
      if (const auto text = ReadPartFileHead(partFiles[i])) head_ = Code::ReadYencBegin(*text);
  }
  if (head_) {
    const bool same = !Differ(head_->size, got->size) && !Differ(head_->total, got->total) &&
                      (head_->name.empty() || got->name.empty() || head_->name == got->name);
    return same ? ArticleOutcome::Finished : ArticleOutcome::OtherPost;
  }
  if (!kept_.empty()) {
    struct stat st {};
    if (::lstat(kept_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      const bool same = !Differ(static_cast<int64_t>(st.st_size), got->size) &&
                        !Differ(keptParts_ > 0 ? keptParts_ : -1, got->total) &&
                        (got->name.empty() || PlacedUnder(kept_.filename().string(), got->name));
      if (!same) return ArticleOutcome::OtherPost;
    }
  }
  // The first to come tells what the next ones must agree with.
  head_ = got;
  return ArticleOutcome::Finished;
}

std::string OtherPostNote(const std::string& articleNo, const std::string& advice) {
  return "article " + articleNo + " is another post's (" + advice + ")";
}

}  // namespace news
