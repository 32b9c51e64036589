#include "news/PostFile.h"

#include <sys/stat.h>

#include <algorithm>

#include "framework/Database.h"
#include "framework/Digest.h"
#include "framework/RecordSet.h"
#include "toolkit/CodeActiveFiles.h"
#include "toolkit/CodeNames.h"

namespace news {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMade = "Made";
constexpr const char* kKept = "Kept";
constexpr const char* kColumns =
    "ID, PostKey, Folder, Name, Made, Size, ModifiedSeconds, ModifiedNanoseconds";

// A record's name stays within its downloads folder: one that could lead out of it names no file.
std::optional<fs::path> FileOf(const fs::path& downloads, const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return std::nullopt;
  return downloads / name;
}

// A folder as earlier builds recorded it: none, or its device and inode numbers, which a remount or a
// copy changes. Such a record is taken for the folder where its file is found.
bool EarlierFolder(const std::string& folder) { return folder.empty() || folder[0] != '/'; }

std::string DeviceAndInode(const fs::path& downloads) {
  struct stat st {};
  if (::stat(downloads.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return std::to_string(static_cast<uint64_t>(st.st_dev)) + ":" +
         std::to_string(static_cast<uint64_t>(st.st_ino));
}

struct Record {
  int64_t id = 0;
  std::string key;
  std::string folder;  // as recorded
  bool own = false;    // recorded in the folder looked in, or an earlier build's record taken for it
  std::string name;
  bool made = false;
  FileStamp stamp;
  std::optional<FileStamp> now;  // the file under its name in the folder looked in
  bool Matches() const { return now && *now == stamp; }
};

// The records the condition selects that concern the folder `downloads` (`folder`, its FolderKey): its own,
// and any other folder's whose file is here as it recorded it (the same file: the folder was moved or copied
// here). An earlier build's record of this folder's numbers is its own too, and with `keptThere` so is an
// earlier build's kept one whose file is here changed: a post is never passed over for a file the suite
// kept. Each with its file here as it is now.
std::vector<Record> RecordsIn(fw::Database& db, const fs::path& downloads, const std::string& folder,
                              const std::string& condition, const std::vector<fw::SqlValue>& params,
                              bool keptThere = false) {
  std::vector<Record> out;
  std::string numbers;  // this folder's device and inode, read once when an earlier record asks
  auto rs = db.Select(
      std::string("Select ") + kColumns + " from PostFiles where " + condition + " Order by ID", params);
  for (; rs && !rs->Eof(); rs->MoveNext()) {
    Record r{rs->Field("ID").IntegerValue(),
             rs->Field("PostKey").StringValue(),
             rs->Field("Folder").StringValue(),
             false,
             rs->Field("Name").StringValue(),
             rs->Field("Made").StringValue() == kMade,
             {rs->Field("Size").IntegerValue(), rs->Field("ModifiedSeconds").IntegerValue(),
              rs->Field("ModifiedNanoseconds").IntegerValue()},
             std::nullopt};
    const std::optional<fs::path> file = FileOf(downloads, r.name);
    if (file) r.now = StampOf(*file);
    if (r.folder == folder) {
      r.own = true;
    } else if (EarlierFolder(r.folder)) {
      if (!r.folder.empty() && numbers.empty()) numbers = DeviceAndInode(downloads);
      r.own = (keptThere && r.now && !r.made) || (!r.folder.empty() && r.folder == numbers);
    }
    if (r.own || r.Matches()) out.push_back(std::move(r));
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

// Whether a record of the folder that no longer matches its file there knows nothing any more: its file is
// gone, it was made (a made file written since is the user's), or the file there is known by another
// record. A kept one whose file is there, changed and known by no record, stays: the suite knows that file
// is not the post's as written, so the post is never passed over for it.
bool Stale(fw::Database& db, const fs::path& downloads, const std::string& folder, const Record& r) {
  return !r.Matches() && r.own && (!r.now || r.made || KnownAsWritten(db, downloads, folder, r.name, r.id));
}

// The statements that make the records found in another folder, or left by an earlier build, this
// folder's: a record of another folder that still holds its file as written gains a copy here (the folder
// was copied), any other moves here (its path now leads here, or elsewhere without the file).
std::vector<Code::SqlStatement> TakeForFolder(std::vector<Record>& rows, const std::string& folder) {
  std::vector<Code::SqlStatement> sql;
  for (Record& r : rows) {
    if (r.folder == folder) continue;
    const bool elsewhere = !EarlierFolder(r.folder) && FolderKey(r.folder) != folder;
    const std::optional<fs::path> there = elsewhere ? FileOf(r.folder, r.name) : std::nullopt;
    const std::optional<FileStamp> stamp = there ? StampOf(*there) : std::nullopt;
    if (stamp && *stamp == r.stamp)
      sql.push_back(RecordPostFile(r.key, folder, r.name, r.made, r.stamp));
    else
      sql.emplace_back("Update PostFiles Set Folder=? where ID=?", std::vector<fw::SqlValue>{folder, r.id});
    r.own = true;
  }
  return sql;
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
  std::error_code ec;
  const fs::path real = fs::canonical(downloads, ec);
  return ec ? std::string() : real.string();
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
  std::vector<Record> rows = RecordsIn(db, downloads, folder, "PostKey=?", {key}, true);
  std::vector<Code::SqlStatement> sql = TakeForFolder(rows, folder);
  PostFile found;
  // The latest record the file there matches tells; of a post listed more than once, the one of the list's
  // name, or else of its copy: a copy's file carries its row's copy number, whatever the bodies name it.
  const auto mine = [&listName](const Record& r) {
    return r.name == listName ? 2 : Code::NZBDupeSuffix(r.name) == Code::NZBDupeSuffix(listName) ? 1 : 0;
  };
  const Record* decides = nullptr;
  for (const Record& r : rows)
    if (r.Matches() && !(decides && mine(*decides) > mine(r))) decides = &r;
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
  // What a record no longer knows goes (a repaired file has its new record). A kept record the post is
  // unsure of stays, so that the post is not done until its file is made or kept anew, and it stays after
  // that while the file it knew is there as no record knows it; records of the post's files as written
  // stay too.
  for (const Record& r : rows)
    if (&r == decides ? found.state == PostFileState::Changed : Stale(db, downloads, folder, r))
      sql.push_back(Forget(r));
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

std::vector<std::string> KeysKnowing(fw::Database& db, const fs::path& downloads, const std::string& name) {
  const std::string folder = FolderKey(downloads);
  std::vector<std::string> out;
  if (folder.empty()) return out;
  for (const Record& r : RecordsIn(db, downloads, folder, "Name=?", {name}))
    if (r.Matches() && std::find(out.begin(), out.end(), r.key) == out.end()) out.push_back(r.key);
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
    if (Stale(db, downloads, folder, r)) sql.push_back(Forget(r));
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
