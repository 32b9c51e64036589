#pragma once
// A RAR-set download job as it is stored: one RARDownloaders row and one RARDownloaderFiles row per file,
// written together in one transaction. The downloader reads them back from the committed rows.
#include <cstdint>
#include <string>
#include <vector>

namespace fw {
class Database;
}

namespace RarSetJob {

// The downloader window's first frame and list column widths.
inline constexpr int kTop = 100;
inline constexpr int kLeft = 100;
inline constexpr int kHeight = 303;
inline constexpr int kWidth = 376;
inline constexpr const char* kColWidths = "135,45,62,63,43,200";

struct Request {
  int64_t serverID = 0;
  int64_t groupID = 0;
  std::string downloadsPath;
  // Files IDs in list order, top row first.
  std::vector<int64_t> filesIDs;
};

struct Result {
  // The job's RARDownloaders ID; 0 when nothing was written.
  int64_t jobID = 0;
  int files = 0;
  int64_t expectedBytes = 0;
  // Selected files whose Files row is gone (cleared or expired since the list was loaded): left out.
  int missing = 0;
};

// Writes the job on db, which the caller holds the write token for. A failing statement rolls the whole
// job back (jobID 0); so does a request none of whose files still exists.
Result Write(fw::Database& db, const Request& request);

}  // namespace RarSetJob
