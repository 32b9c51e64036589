#include "rarset/RarSetJob.h"

#include "framework/Database.h"
#include "framework/RecordSet.h"
#include "news/PartCheck.h"

namespace RarSetJob {

namespace {

// Ends the open transaction unless it was committed.
class Transaction final {
 public:
  explicit Transaction(fw::Database& db) : db_(db), open_(db.Begin()) {}
  ~Transaction() {
    if (open_) db_.Rollback();
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  bool Open() const { return open_; }
  bool Commit() {
    open_ = !db_.Commit();
    return !open_;
  }

 private:
  fw::Database& db_;
  bool open_;
};

}  // namespace

Result Write(fw::Database& db, const Request& request) {
  Transaction transaction(db);
  if (!transaction.Open()) return {};
  if (!db.Execute(
          "Insert Into RARDownloaders (ServersID, NewsgroupsID, ExpectedBytes, Top, Left, Height, Width, "
          "ColWidths, DownloadsPath) Values (?, ?, 0, ?, ?, ?, ?, ?, ?)",
          {request.serverID, request.groupID, int64_t{kTop}, int64_t{kLeft}, int64_t{kHeight},
           int64_t{kWidth}, std::string(kColWidths), request.downloadsPath}))
    return {};
  Result r;
  const int64_t job = db.LastRowID();
  for (int64_t filesID : request.filesIDs) {
    auto rs = db.Select("Select * from Files where ID=?", {filesID});
    if (!rs) return {};
    if (rs->Eof()) {
      ++r.missing;
      continue;
    }
    const int64_t totalParts = rs->Field("TotalParts").IntegerValue();
    const int64_t partsFound = rs->Field("PartsFound").IntegerValue();
    const int64_t bytes = rs->Field("TotalBytes").IntegerValue();
    const bool complete = totalParts == partsFound;
    if (!db.Execute(
            "Insert Into RARDownloaderFiles (RARDownloadersID, FilesID, PartsDone, Done, ServerErrors, "
            "Filename, Parts, TotalParts, Complete, TotalBytes) Values (?, ?, 0, 'No', 0, ?, ?, ?, ?, ?)",
            {job, filesID, rs->Field("Filename").StringValue(), rs->Field("Parts").StringValue(),
             complete ? totalParts : partsFound, std::string(complete ? "y" : "n"), bytes}))
      return {};
    // The row keeps what the scan read of its post: Reset This Group deletes the Files row.
    const news::ScannedPost post = news::ScannedPostOfRow(db, filesID, *rs);
    if (!db.Execute(
            "Insert Into ScannedPosts (RARDownloaderFilesID, Parts, Subject, Poster, Name, WholeName) "
            "Values (?, ?, ?, ?, ?, ?)",
            {db.LastRowID(), rs->Field("Parts").StringValue(), post.subject, post.poster, post.name,
             post.wholeName}))
      return {};
    r.expectedBytes += bytes;
    ++r.files;
  }
  // A job of no file would open a downloader with nothing to fetch.
  if (r.files == 0) return {.missing = r.missing};
  // Stored as whole digits: the column is a double, and the downloader reads the number back.
  if (!db.Execute("Update RARDownloaders set ExpectedBytes=? where ID=?", {r.expectedBytes, job})) return {};
  if (!transaction.Commit()) return {};
  r.jobID = job;
  return r;
}

}  // namespace RarSetJob
