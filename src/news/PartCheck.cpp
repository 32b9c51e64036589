#include "news/PartCheck.h"

#include <sys/stat.h>

#include <utility>

#include "framework/Text.h"
#include "news/PartFile.h"
#include "news/SafeOutputName.h"
#include "toolkit/CodeSubject.h"
#include "toolkit/CodeText.h"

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

// A yEnc name as the suite would name its file: cleaned, without a path, compared in any letter case.
bool SameYencName(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return true;
  const auto named = [](const std::string& n) {
    const size_t slash = n.find_last_of("/\\");
    return SafeFileName(Code::CleanFilename(slash == std::string::npos ? n : n.substr(slash + 1)));
  };
  return fw::EqualsText(named(a), named(b));
}

// A header's value as an overview line shows it: unfolded, tabs as spaces, runs of white space as one,
// trimmed.
std::string Plain(std::string_view value) {
  std::string out;
  for (char c : value) {
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

struct Head {
  std::optional<std::string> subject;
  std::optional<std::string> from;
};

// The Subject and From of the head at the start of `text` (after the reply's status line, when it starts
// with one); what the text does not reach is not there.
Head ReadHead(std::string_view text) {
  Head head;
  std::optional<std::string>* open = nullptr;  // the header a folded line goes on
  bool first = true;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) break;
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (std::exchange(first, false) && line.size() >= 4 && line[0] >= '1' && line[0] <= '5' && line[3] == ' ')
      continue;
    if (line.empty()) break;
    if (line[0] == ' ' || line[0] == '\t') {
      if (open) **open += line;
      continue;
    }
    open = nullptr;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string name(line.substr(0, colon));
    std::optional<std::string>* field = fw::EqualsText(name, "Subject") ? &head.subject
                                        : fw::EqualsText(name, "From")  ? &head.from
                                                                        : nullptr;
    if (!field || *field) continue;
    *field = std::string(line.substr(colon + 1));
    open = field;
  }
  return head;
}

}  // namespace

HeadVerdict ArticleOfPost(std::string_view head, const ScannedPost& post, int64_t partNo) {
  if (!post.Known()) return HeadVerdict::Unknown;
  const Head got = ReadHead(head);
  if (!got.subject) return HeadVerdict::Unknown;
  int32_t gotPart = 0;
  const std::string subject = Plain(Code::SubjectLessPartNumber(Plain(*got.subject), &gotPart));
  const std::string scanned = Plain(Code::SubjectLessPartNumber(Plain(post.subject)));
  // The scan keeps a long subject's last 255 bytes.
  const bool cut = post.subject.size() >= 250;
  const bool sameSubject = cut ? subject.ends_with(scanned) : subject == scanned;
  if (!sameSubject || (partNo > 0 && gotPart > 0 && gotPart != partNo)) return HeadVerdict::Other;
  if (got.from && Plain(Code::CleanSQLString(Plain(*got.from))) != Plain(post.poster))
    return HeadVerdict::Other;
  return HeadVerdict::Same;
}

HeadVerdict PartFileOfPost(const std::filesystem::path& partFile, const ScannedPost& post, int64_t partNo) {
  if (!post.Known()) return HeadVerdict::Unknown;
  const std::optional<std::string> head = ReadPartFileHead(partFile, kPartFileHeadBytes);
  return head ? ArticleOfPost(*head, post, partNo) : HeadVerdict::Unknown;
}

void NumberedPartCheck::KeptFile(std::filesystem::path kept, int64_t parts) {
  kept_ = std::move(kept);
  keptParts_ = parts;
}

ArticleOutcome NumberedPartCheck::Check(std::string_view article, int64_t partNo,
                                        const std::vector<std::filesystem::path>& partFiles) {
  if (ArticleOfPost(article, post_, partNo) == HeadVerdict::Other) return ArticleOutcome::OtherPost;
  const std::optional<Code::YencBegin> got = Code::ReadYencBegin(article);
  if (!got) return ArticleOutcome::Finished;
  if (!partsRead_) {
    partsRead_ = true;
    for (size_t i = 0; !head_ && i < partFiles.size(); ++i)
      if (const auto text = ReadPartFileHead(partFiles[i])) head_ = Code::ReadYencBegin(*text);
  }
  if (head_) {
    const bool same = !Differ(head_->size, got->size) && !Differ(head_->total, got->total) &&
                      SameYencName(head_->name, got->name);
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
