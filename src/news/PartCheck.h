#pragma once
// An article fetched by its number is a file's part only when its yEnc header agrees with what the file's
// other parts gave: a server that renumbers a group hands old numbers on to other posts' articles. The
// RAR-set jobs and the newsgroup downloader fetch by number; the NZB window fetches by message-id.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "news/ArticleSession.h"
#include "toolkit/CodeYenc.h"

namespace news {

// One per file and run. What an article is compared with: the "=ybegin" line (its name, size and part count)
// of the file's part files on disk, or of the first article taken; for a file kept for repair with none of
// its parts left, the kept file's name and size and the post's part count. An article without a yEnc header,
// or a file with nothing yet to compare with, is taken.
class NumberedPartCheck final {
 public:
  // The file kept for repair at `kept` for this post, which has `parts` parts (0 when not known).
  void KeptFile(std::filesystem::path kept, int64_t parts);
  // Finished when the article (the reply as it came) may be the file's part; OtherPost when its header names
  // another file, size or part count. partFiles: the file's part files on disk, read at the first article
  // with a yEnc header.
  ArticleOutcome Check(std::string_view article, const std::vector<std::filesystem::path>& partFiles);

 private:
  std::optional<Code::YencBegin> head_;  // what the file's parts gave
  bool partsRead_ = false;
  std::filesystem::path kept_;
  int64_t keptParts_ = 0;
};

// What a tool says of such an article, `advice` being its RenumberedAdvice (news/DownloadSession.h).
std::string OtherPostNote(const std::string& articleNo, const std::string& advice);

}  // namespace news
