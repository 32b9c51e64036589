#include "news/PartCheck.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "framework/Database.h"
#include "framework/RecordSet.h"
#include "framework/Text.h"
#include "news/HeaderAnalysis.h"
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
// trimmed. With keepLead, a blank at its start stays: a kept tail that starts with one says where the text
// the cut took ended.
std::string Plain(std::string_view value, bool keepLead = false) {
  std::string out;
  for (char c : value) {
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    if (c == ' ' && (out.empty() ? !keepLead : out.back() == ' ')) continue;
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

// What the scan files an article under: the file name its subject gives, cleaned and cut to a file name's
// length ("" when it names no file of a known type), that name whole and where it stands, and its part
// number.
struct Listed {
  std::string name;
  Code::NameInSubject found;
  int32_t partNo = 0;
};
Listed ListedAs(const std::string& subject) {
  Listed listed;
  std::string ext;
  int32_t count = 0;
  Code::ScanForBinaryPost(subject, listed.name, ext, listed.partNo, count, &listed.found);
  return listed;
}

// Whether a subject, `less` its part number, ends as `kept`, the last bytes of another part's subject: the
// counter's number (the digits before its slash) may stand in the kept text, be cut there or be cut away. Its
// place is told by the subject's own counter, never by another counter the kept text may hold.
bool EndsAsKept(const std::string& subject, const std::string& less, const std::string& kept) {
  if (less == subject) return subject.ends_with(kept);
  // less is the subject up to the counter's bracket, then from its slash on.
  const size_t open = static_cast<size_t>(
      std::mismatch(less.begin(), less.end(), subject.begin(), subject.end()).first - less.begin());
  const std::string_view before = std::string_view(less).substr(0, open);
  const std::string_view after = std::string_view(less).substr(open);
  if (kept.size() <= after.size()) return after.ends_with(kept);
  if (!kept.ends_with(after)) return false;
  std::string_view head = std::string_view(kept).substr(0, kept.size() - after.size());
  while (!head.empty() && head.back() >= '0' && head.back() <= '9') head.remove_suffix(1);
  return before.ends_with(head);
}

}  // namespace

ScannedPost ScannedPostOfRow(fw::Database& db, int64_t filesID, const fw::RecordSet& row) {
  ScannedPost post{row.Field("Subject").StringValue(), row.Field("Poster").StringValue()};
  // Only a long subject has a record: an ordinary row costs no statement.
  if (!MayBeCut(post.subject)) return post;
  // The newest: a row that took a deleted row's ID and its subject has a record of its own.
  auto rs = db.Select(
      "Select Name, WholeName from LongSubjects where FilesID=? and Subject=? Order by ID desc Limit 1",
      {fw::SqlValue(filesID), fw::SqlValue(post.subject)});
  if (rs && !rs->Eof()) {
    post.name = rs->Field("Name").StringValue();
    post.wholeName = rs->Field("WholeName").StringValue();
  }
  return post;
}

HeadVerdict ArticleOfPost(std::string_view head, const ScannedPost& post, int64_t partNo) {
  if (!post.Known()) return HeadVerdict::Unknown;
  const Head got = ReadHead(head);
  if (!got.subject) return HeadVerdict::Unknown;
  const std::string subject = Plain(*got.subject);
  const bool cut = MayBeCut(post.subject);
  const std::string scannedSubject = Plain(post.subject, cut);
  const Listed listed = ListedAs(subject);
  const Listed scanned = ListedAs(scannedSubject);
  // As the scan grouped its articles: by the file name and the part number the subject gives, the rest of it
  // free (a fill or a repost of one part has a subject of its own).
  const bool samePart = partNo <= 0 || listed.partNo == partNo;
  // What the kept subject tells, where no record of the name tells more.
  const auto keptSubjectAgrees = [&] {
    if (!scanned.name.empty()) {
      // The name the kept text gives; of a subject that may have been cut, where a longer subject could start
      // the name before the kept text, also one that ends with the kept text up to the name's end, its
      // leading blank included.
      const auto endsAsKept = [&] {
        const std::string_view kept = std::string_view(scannedSubject).substr(0, scanned.found.end);
        std::string tail = Code::CleanWholeFilename(kept);
        if (kept.starts_with(' ')) tail.insert(0, 1, ' ');
        return listed.found.whole.ends_with(tail);
      };
      return (listed.found.whole == scanned.found.whole ||
              (cut && !scanned.found.startHeld && endsAsKept())) &&
             samePart;
    }
    // No file of a known type in what the scan kept (the list changed since, or the cut took the name away):
    // the subjects less their part numbers.
    int32_t gotPart = 0;
    const std::string less = Plain(Code::SubjectLessPartNumber(subject, &gotPart));
    return (cut ? EndsAsKept(subject, less, scannedSubject)
                : less == Plain(Code::SubjectLessPartNumber(scannedSubject))) &&
           !(partNo > 0 && gotPart > 0 && gotPart != partNo);
  };
  bool same = false;
  if (!post.wholeName.empty() && !listed.name.empty()) {
    // The name the scan read of the whole subject, whatever the cut kept of it, at any length.
    same = listed.found.whole == Plain(post.wholeName) && samePart;
  } else if (!post.name.empty() && !listed.name.empty()) {
    // An earlier build recorded only the row's key, the name cut to a file name's length: names that differ
    // only in what the cut took are told apart by the kept subject.
    same = listed.name == Plain(post.name) && samePart && keptSubjectAgrees();
  } else {
    same = keptSubjectAgrees();
  }
  if (!same) return HeadVerdict::Other;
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
    // Every part file that can be read, an earlier build's too; one whose head is another post's (a leftover
    // under the row's name) tells nothing of this one.
    for (const std::filesystem::path& file : partFiles)
      if (const auto text = ReadPartFileHead(file, kPartFileHeadBytes);
          text && ArticleOfPost(*text, post_, 0) != HeadVerdict::Other)
        if (auto begin = Code::ReadYencBegin(*text)) heads_.push_back(std::move(*begin));
  }
  const auto sameHead = [&](const Code::YencBegin& head) {
    return !Differ(head.size, got->size) && !Differ(head.total, got->total) &&
           SameYencName(head.name, got->name);
  };
  if (!heads_.empty())
    return std::all_of(heads_.begin(), heads_.end(), sameHead) ? ArticleOutcome::Finished
                                                               : ArticleOutcome::OtherPost;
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
  heads_.push_back(*got);
  return ArticleOutcome::Finished;
}

std::string OtherPostNote(const std::string& articleNo, const std::string& advice) {
  return "article " + articleNo + " is another post's (" + advice + ")";
}

}  // namespace news
