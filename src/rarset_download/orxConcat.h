#pragma once
// The assembly thread of a RAR-set job: joins and decodes the queued files one after another, handing
// back after each, while the file loop goes on fetching the next ones. Each job is a copy of what it
// needs, so the loop moving on cannot change its file.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "framework/Thread.h"
#include "news/PostFile.h"

class orxDownloader;

class orxConcat final : public fw::Thread {
 public:
  struct Job {
    std::string fileName;         // the file's name in the job (its part files' stem, its claim)
    int32_t filesID = 0;          // its Files row
    int32_t jobFileID = 0;        // its RARDownloaderFiles row
    std::vector<int64_t> parts;   // its part numbers, ascending
    std::vector<int64_t> holes;   // those the server does not have, ascending: holes kept for repair
    bool postIncomplete = false;  // the post lacked parts when the job was made
    // A file of its name is in the downloads folder: the parts only tell whether it is this post's.
    bool confirmsExisting = false;
    std::string postKey;  // what the suite records the file under (news/PostFile.h)
    // Kept for repair by an earlier run under this name: the parts fetched since, which the kept file lacks
    // or had damaged.
    std::string keptName;
    std::optional<news::FileIdentity> keptFound;  // that file as the lookup found it: only it is replaced
    std::vector<int64_t> refetched;
    int32_t totalParts = 0;  // the scale of the assembly bar
    // Each part's part file, named after its article.
    std::map<int64_t, std::string> partFiles;
    std::string PartFileName(int64_t n) const {
      const auto it = partFiles.find(n);
      return it == partFiles.end() ? std::string() : it->second;
    }
  };

  explicit orxConcat(orxDownloader* window);
  orxDownloader* w;

 protected:
  void Run() override;
};
