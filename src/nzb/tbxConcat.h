#pragma once
// The assembly thread of the NZB window: joins and decodes the queued files one after another, in the
// order they were queued, handing back after each while the file loop goes on fetching the next ones.
// Each job is a copy of what it needs, so a new run or import cannot change its file.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "framework/Thread.h"
#include "news/PostFile.h"

class Tibbex;

class tbxConcat final : public fw::Thread {
 public:
  struct Job {
    std::string fileName;          // the file's name as imported (its part files' stem, its claim)
    int32_t filesID = 0;           // its NZBFiles row
    std::vector<int64_t> parts;    // its part numbers, ascending
    std::vector<int64_t> lacking;  // those the server does not have, ascending
    // A file of its name is in the downloads folder: the parts only tell whether it is this post's. Set, as
    // keptName is, on the assembly thread (Tibbex::LookUpRecorded).
    bool confirmsExisting = false;
    std::string postKey;                    // what the suite records the file under (news/PostFile.h)
    news::PartFilesOfPost partFilesOfPost;  // for the lookup of its record (Tibbex::LookUpRecorded)
    // Kept for repair by an earlier run under this name: the parts fetched since, which the kept file lacks
    // or had damaged.
    std::string keptName;
    std::optional<news::FileIdentity> keptFound;  // that file as the lookup found it: only it is replaced
    std::vector<int64_t> refetched;
    // Each part's article, whose part file alone is the part (another post of the name has other articles).
    std::map<int64_t, std::string> messageIDs;
    std::string PartFileName(int64_t n) const;
  };

  explicit tbxConcat(Tibbex* window);
  Tibbex* w;

 protected:
  void Run() override;
};
