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

// A record's name stays within its downloads folder: one that could lead out of it names no file.
std::optional<fs::path> FileOf(const fs::path& downloads, const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return std::nullopt;
  return downloads / name;
}

FileStamp StampOf(fw::RecordSet& rs) {
  return {rs.Field("Size").IntegerValue(), rs.Field("ModifiedSeconds").IntegerValue(),
          rs.Field("ModifiedNanoseconds").IntegerValue()};
}

}  // namespace

std::optional<FileStamp> StampOf(const fs::path& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileStamp{static_cast<int64_t>(st.st_size), static_cast<int64_t>(st.st_mtim.tv_sec),
                   static_cast<int64_t>(st.st_mtim.tv_nsec)};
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
  auto rs = db.Select(
      "Select ID, Name, Made, Size, ModifiedSeconds, ModifiedNanoseconds from PostFiles where PostKey=? "
      "Order by ID",
      {key});
  if (!rs) return {};
  struct Row {
    int64_t id;
    std::string name;
    bool made;
    FileStamp stamp;
  };
  std::vector<Row> rows;
  for (; !rs->Eof(); rs->MoveNext())
    rows.push_back({rs->Field("ID").IntegerValue(), rs->Field("Name").StringValue(),
                    rs->Field("Made").StringValue() == kMade, StampOf(*rs)});
  rs.reset();
  if (rows.empty()) return {};
  // The latest record the file there matches tells; a file there that none matches was written since.
  PostFile found;
  const Row* match = nullptr;
  std::optional<FileStamp> changed;
  for (const Row& r : rows) {
    const auto file = FileOf(downloads, r.name);
    const std::optional<FileStamp> now = file ? StampOf(*file) : std::nullopt;
    if (!now) continue;
    if (*now == r.stamp) {
      match = &r;
    } else if (!match) {
      found = {PostFileState::Changed, r.name};
      changed = now;
    }
  }
  if (match) {
    found = {match->made ? PostFileState::Made : PostFileState::Kept, match->name};
    changed.reset();
  }
  if (Code::InActiveFiles(listName)) return found;
  std::vector<Code::SqlStatement> sql;
  for (const Row& r : rows)
    if (&r != match)
      sql.emplace_back("Delete from PostFiles where ID=? and PostKey=?",
                       std::vector<fw::SqlValue>{r.id, key});
  // Repaired, or replaced by the user: the file there is the post's from now on, as a made one.
  if (changed) sql.push_back(RecordPostFile(key, found.name, true, *changed));
  if (!sql.empty()) Code::SaveToDB(std::move(sql), Code::kNoCallBack);
  return found;
}

Code::SqlStatement RecordPostFile(const std::string& key, const std::string& name, bool made,
                                  const FileStamp& stamp) {
  return Code::SqlStatement(
      "Insert into PostFiles (PostKey, Name, Made, Size, ModifiedSeconds, ModifiedNanoseconds) "
      "values (?, ?, ?, ?, ?, ?)",
      {key, name, std::string(made ? kMade : kKept), stamp.size, stamp.seconds, stamp.nanoseconds});
}

Code::SqlStatement ForgetOtherRecords(const std::string& key, const std::string& name,
                                      const FileStamp& stamp) {
  return Code::SqlStatement(
      "Delete from PostFiles where PostKey=? and not (Name=? and Size=? and ModifiedSeconds=? and "
      "ModifiedNanoseconds=?)",
      {key, name, stamp.size, stamp.seconds, stamp.nanoseconds});
}

bool RecordEarlierFiles(fw::Database& db, const std::vector<EarlierFile>& files) {
  // The build before this one recorded the files it kept by their paths, with their stamps then.
  auto changedSince = [&db](const fs::path& file, const FileStamp& now) {
    auto rs = db.Select(
        "Select Size, ModifiedSeconds, ModifiedNanoseconds from KeptFiles where Path=? Order by ID desc",
        {file.lexically_normal().string()});
    return rs && !rs->Eof() && StampOf(*rs) != now;
  };
  for (const EarlierFile& f : files) {
    if ((!f.made && !f.partsThere) || !f.downloads.is_absolute()) continue;
    for (const std::string& name : f.names) {
      const auto file = FileOf(f.downloads, name);
      const std::optional<FileStamp> stamp = file ? StampOf(*file) : std::nullopt;
      if (!stamp) continue;
      // Kept and written since (repaired): the post's file as it is now, as a made one.
      const bool made = f.made || changedSince(*file, *stamp);
      const Code::SqlStatement s = RecordPostFile(f.key, name, made, *stamp);
      if (!db.Execute(s.sql, s.params)) return false;
      break;
    }
  }
  return true;
}

}  // namespace news
