#pragma once
// An article fetched by its number is a file's part only when its head is what the scan would have filed in
// the file's row and its yEnc header agrees with what the file's other parts gave: a server that renumbers a
// group hands old numbers on to other posts' articles. The RAR-set jobs, the newsgroup downloader and the
// picture viewer fetch by number; the NZB window fetches by message-id.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "news/ArticleSession.h"
#include "toolkit/CodeYenc.h"

namespace fw {
class Database;
class RecordSet;
}  // namespace fw

namespace news {

// What the scan read of a post, as its Files row keeps it: the Subject of one of its articles (its last 255
// bytes) and the Poster (its From, cleaned as the scan stores it), and of a subject that may have been cut
// (MayBeCut), the file name the scan parsed of the whole subject: `wholeName`, that name whole at any length,
// and `name`, the row's key (before any run renamed its Filename), which is that name cut to a file name's
// length and all an earlier build recorded. Both "" of a shorter subject, and of a row an earlier build
// scanned without recording; wholeName "" of a record of such a build. Subject "" when not known.
struct ScannedPost {
  std::string subject;
  std::string poster;
  std::string name = {};
  std::string wholeName = {};
  bool Known() const { return !subject.empty(); }
};
// What the scan read of the post of the Files row `filesID`, read from that row (its Subject and Poster)
// and, where the subject may have been cut, from the scan's record of the whole subject's name for that row
// and subject (a row that took a deleted row's ID under another subject has none).
ScannedPost ScannedPostOfRow(fw::Database& db, int64_t filesID, const fw::RecordSet& row);
// How an article's head stands to a post the scan read.
enum class HeadVerdict {
  Same,     // the scan would have filed it as the post's part `partNo`
  Other,    // another post's, or another part's
  Unknown,  // the post is not known, or the head lacks a Subject: it tells nothing
};
// The scan files an article in a row by the file name the subject parser (Code::ScanForBinaryPost) gives of
// its Subject and by its From, cleaned as the scan stores it, and as the part number the parser reads. So the
// head is the post's when its Subject (unfolded) gives the file name the parser gives of the post's subject
// (compared exactly and whole at any length, never cut to a file name's length as the scan's key is, nor
// with the row's Filename, which a run renames) and the part number `partNo`, and its From is the post's
// Poster; whatever else its Subject holds is free (a fill or a repost of one part: a prefix, a suffix,
// another counter form). Of a subject that may have been cut to its last bytes, the name is the one the scan
// recorded of the whole subject: a name that merely ends like it is another. A record of an earlier build
// holds that name cut to a file name's length: the head's must be that, and agree with the cut subject as
// well, as a row with no record must. A row an earlier build scanned has only the cut subject: the head's
// name must be the one the kept text names where the text before it holds its start (an opening quote, or
// "- ", stands there), and where a longer subject could start it earlier (after a blank, or at the kept
// text's start, which the cut may have taken part of) it may also be one that ends with the kept text up to
// the name's end, a blank that starts the kept text included. When neither gives a file name (the type list
// changed since the scan, or the cut took the name away), the subjects less their part numbers are compared
// instead, the cut one as the end of the head's.
//
// head: the ARTICLE reply as it came, or a part file (which holds it), from its start; partNo 0 leaves the
// part number unchecked.
HeadVerdict ArticleOfPost(std::string_view head, const ScannedPost& post, int64_t partNo);
// The same of a part file on disk, reading only its head; Unknown when it cannot be read.
HeadVerdict PartFileOfPost(const std::filesystem::path& partFile, const ScannedPost& post, int64_t partNo);

// One per file and run. What an article is compared with: first what the scan read of the post (its head
// must be the post's part, see ArticleOfPost); then the "=ybegin" line (its name, size and part count) of
// every part file of the file on disk that can be read, an earlier build's included (but none whose head is
// another post's), or of the first article taken; for a file kept for repair with none of its parts left,
// the kept file's name and size and the post's part count. So a row with no record of what the scan read is
// still told by its part files. Names are compared as the suite names files: cleaned, without a path, in
// any letter case.
class NumberedPartCheck final {
 public:
  // What the scan read of the post.
  void Post(ScannedPost post) { post_ = std::move(post); }
  // The file kept for repair at `kept` for this post, which has `parts` parts (0 when not known).
  void KeptFile(std::filesystem::path kept, int64_t parts);
  // Finished when the article (the reply as it came) may be the file's part `partNo`; OtherPost when its
  // head is another post's or another part's, or its yEnc header names another file, size or part count.
  // partFiles: the file's part files on disk, an earlier build's too, read at the first article with a yEnc
  // header.
  ArticleOutcome Check(std::string_view article, int64_t partNo,
                       const std::vector<std::filesystem::path>& partFiles);

 private:
  ScannedPost post_;
  std::vector<Code::YencBegin> heads_;  // what the file's parts gave, each of them
  bool partsRead_ = false;
  std::filesystem::path kept_;
  int64_t keptParts_ = 0;
};

// What a tool says of such an article, `advice` being its RenumberedAdvice (news/DownloadSession.h).
std::string OtherPostNote(const std::string& articleNo, const std::string& advice);

}  // namespace news
