#include "news/PostFile.h"

#include <sys/stat.h>

#include <algorithm>

#include "framework/Database.h"
#include "framework/Digest.h"
#include "framework/RecordSet.h"
#include "toolkit/CodeActiveFiles.h"

namespace news {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMade = "Made";
constexpr const char* kKept = "Kept";
// The records of a folder, and those a build before folders were recorded left without one: such a record
// is taken for this folder's only where its file here is as it recorded it, to the nanosecond.
constexpr const char* kInFolder = "(Folder=? or Folder is null or Folder='')";
constexpr const char* kColumns =
    "ID, PostKey, Folder, Name, Made, Size, ModifiedSeconds, ModifiedNanoseconds";

// A record's name stays within its downloads folder: one that could lead out of it names no file.
std::optional<fs::path> FileOf(const fs::path& downloads, const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return std::nullopt;
  return downloads / name;
}

struct Record {
  int64_t id = 0;
  std::string key;
  bool ownFolder = false;  // false: recorded before folders were
  std::string name;
  bool made = false;
  FileStamp stamp;
  std::optional<FileStamp> now;  // the file under its name in the folder looked in
  bool Matches() const { return now && *now == stamp; }
};

// The records in the folder `folder` (FolderKey of downloads) that the condition selects, each with its
// file as it is now; a record from before folders were recorded only where it matches.
std::vector<Record> RecordsIn(fw::Database& db, const fs::path& downloads, const std::string& folder,
                              const std::string& condition, std::vector<fw::SqlValue> params) {
  params.insert(params.begin(), folder);
  std::vector<Record> out;
  auto rs = db.Select(std::string("Select ") + kColumns + " from PostFiles where " + kInFolder + " and " +
                          condition + " Order by ID",
                      params);
  for (; rs && !rs->Eof(); rs->MoveNext()) {
    Record r{rs->Field("ID").IntegerValue(),
             rs->Field("PostKey").StringValue(),
             rs->Field("Folder").StringValue() == folder,
             rs->Field("Name").StringValue(),
             rs->Field("Made").StringValue() == kMade,
             {rs->Field("Size").IntegerValue(), rs->Field("ModifiedSeconds").IntegerValue(),
              rs->Field("ModifiedNanoseconds").IntegerValue()},
             std::nullopt};
    if (const auto file = FileOf(downloads, r.name)) r.now = StampOf(*file);
    if (r.ownFolder || r.Matches()) out.push_back(std::move(r));
  }
  return out;
}

Code::SqlStatement Forget(const Record& r) {
  return Code::SqlStatement("Delete from PostFiles where ID=? and PostKey=?",
                            std::vector<fw::SqlValue>{r.id, r.key});
}

// Whether a record other than `except` knows the file `name` in the folder as it is now.
bool KnownAsWritten(fw::Database& db, const fs::path& downloads, const std::string& folder,
                    const std::string& name, int64_t except) {
  for (const Record& r : RecordsIn(db, downloads, folder, "Name=? and ID<>?", {name, except}))
    if (r.Matches()) return true;
  return false;
}

}  // namespace

std::optional<FileStamp> StampOf(const fs::path& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileStamp{static_cast<int64_t>(st.st_size), static_cast<int64_t>(st.st_mtim.tv_sec),
                   static_cast<int64_t>(st.st_mtim.tv_nsec)};
}

std::string FolderKey(const fs::path& downloads) {
  struct stat st {};
  if (::stat(downloads.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return std::to_string(static_cast<uint64_t>(st.st_dev)) + ":" +
         std::to_string(static_cast<uint64_t>(st.st_ino));
}

std::string PostKey(const std::string& source, std::vector<std::string> articles) {
  std::sort(articles.begin(), articles.end());
  articles.erase(std::unique(articles.begin(), articles.end()), articles.end());
  // Identifiers hold no line breaks (a command could not carry them), so the joined text is unambiguous.
  std::string text = source;
  for (const std::string& a : articles) text += "\n" + a;
  return fw::Sha256Hex(text);
}

PostFile FindPostFile(fw::Database& db, const std::string& key, const fs::path& downloads,
                      const std::string& listName) {
  const std::string folder = FolderKey(downloads);
  if (folder.empty()) return {};
  const std::vector<Record> rows = RecordsIn(db, downloads, folder, "PostKey=?", {key});
  std::vector<Code::SqlStatement> sql;
  // A record from before folders were recorded that matches a file here is this folder's from now on.
  for (const Record& r : rows)
    if (!r.ownFolder)
      sql.emplace_back("Update PostFiles Set Folder=? where ID=?", std::vector<fw::SqlValue>{folder, r.id});
  PostFile found;
  // The latest record the file there matches tells.
  const Record* decides = nullptr;
  for (const Record& r : rows)
    if (r.Matches()) decides = &r;
  if (decides) {
    found = {decides->made ? PostFileState::Made : PostFileState::Kept, decides->name, false};
  } else {
    // None matches. A made file written since is the user's, as any file no record knows; a kept one
    // still at its length is taken as repaired, unless another record knows it (another post's file under
    // the freed name): then, or at another length, the post is not done.
    for (auto r = rows.rbegin(); r != rows.rend() && !decides; ++r) {
      if (!r->now || r->made) continue;
      decides = &*r;
      if (r->now->size == r->stamp.size && !KnownAsWritten(db, downloads, folder, r->name, r->id)) {
        found = {PostFileState::Changed, r->name, false};
        sql.push_back(RecordPostFile(key, folder, r->name, true, *r->now));
      } else {
        found = {PostFileState::Unsure, r->name, false};
      }
    }
  }
  if (found.state == PostFileState::None)
    for (const Record& r : RecordsIn(db, downloads, folder, "Name=?", {listName}))
      found.listFileKnown = found.listFileKnown || r.Matches();
  // What a record no longer knows goes: a file gone, one changed since (a repaired one has its new record).
  // A kept record the post is unsure of stays, so that the post is not done until its file is made or kept
  // anew; records of the post's other files as written stay too.
  for (const Record& r : rows)
    if (!r.Matches() && !(&r == decides && found.state == PostFileState::Unsure)) sql.push_back(Forget(r));
  if (Code::InActiveFiles(listName) || sql.empty()) return found;
  Code::SaveToDB(std::move(sql), Code::kNoCallBack);
  return found;
}

std::vector<std::string> KeptFileNames(fw::Database& db, const fs::path& downloads) {
  const std::string folder = FolderKey(downloads);
  std::vector<std::string> out;
  if (folder.empty()) return out;
  for (const Record& r : RecordsIn(db, downloads, folder, "Made=?", {std::string(kKept)}))
    if (r.Matches() && std::find(out.begin(), out.end(), r.name) == out.end()) out.push_back(r.name);
  return out;
}

Code::SqlStatement RecordPostFile(const std::string& key, const std::string& folder, const std::string& name,
                                  bool made, const FileStamp& stamp) {
  const std::string mark = made ? kMade : kKept;
  return Code::SqlStatement(
      "Insert into PostFiles (PostKey, Folder, Name, Made, Size, ModifiedSeconds, ModifiedNanoseconds) "
      "Select ?, ?, ?, ?, ?, ?, ? where not exists (Select 1 from PostFiles where PostKey=? and Folder=? and "
      "Name=? and Made=? and Size=? and ModifiedSeconds=? and ModifiedNanoseconds=?)",
      {key, folder, name, mark, stamp.size, stamp.seconds, stamp.nanoseconds, key, folder, name, mark,
       stamp.size, stamp.seconds, stamp.nanoseconds});
}

std::vector<Code::SqlStatement> ForgetStaleRecords(fw::Database& db, const std::string& key,
                                                   const fs::path& downloads) {
  const std::string folder = FolderKey(downloads);
  std::vector<Code::SqlStatement> sql;
  if (folder.empty()) return sql;
  for (const Record& r : RecordsIn(db, downloads, folder, "PostKey=?", {key}))
    if (!r.Matches()) sql.push_back(Forget(r));
  return sql;
}

bool RecordEarlierFiles(fw::Database& db, const std::vector<EarlierFile>& files) {
  // The build before this one recorded the files it kept by their paths, with their stamps then.
  auto changedSince = [&db](const fs::path& file, const FileStamp& now) {
    auto rs = db.Select(
        "Select Size, ModifiedSeconds, ModifiedNanoseconds from KeptFiles where Path=? Order by ID desc",
        {file.lexically_normal().string()});
    return rs && !rs->Eof() &&
           FileStamp{rs->Field("Size").IntegerValue(), rs->Field("ModifiedSeconds").IntegerValue(),
                     rs->Field("ModifiedNanoseconds").IntegerValue()} != now;
  };
  for (const EarlierFile& f : files) {
    if ((!f.made && !f.partsThere) || !f.downloads.is_absolute()) continue;
    const std::string folder = FolderKey(f.downloads);
    if (folder.empty()) continue;
    for (const std::string& name : f.names) {
      const auto file = FileOf(f.downloads, name);
      const std::optional<FileStamp> stamp = file ? StampOf(*file) : std::nullopt;
      if (!stamp) continue;
      // Kept and written since (repaired): the post's file as it is now, as a made one.
      const bool made = f.made || changedSince(*file, *stamp);
      const Code::SqlStatement s = RecordPostFile(f.key, folder, name, made, *stamp);
      if (!db.Execute(s.sql, s.params)) return false;
      break;
    }
  }
  return true;
}

}  // namespace news
