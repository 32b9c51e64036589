#include "news/KeptFile.h"

#include <sys/stat.h>

#include "framework/Database.h"
#include "framework/RecordSet.h"

namespace news {

namespace fs = std::filesystem;

namespace {

// The record's key: the path as the tools name it, so "folder/name" and "folder//name" are one file.
std::string Key(const fs::path& file) { return file.lexically_normal().string(); }

std::vector<fw::SqlValue> Values(const std::string& key, const FileStamp& s) {
  return {key, s.size, s.seconds, s.nanoseconds, s.inode};
}

constexpr const char* kMatches =
    "Path=? and Size=? and ModifiedSeconds=? and ModifiedNanoseconds=? and Inode=?";

}  // namespace

std::optional<FileStamp> StampOf(const fs::path& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileStamp{static_cast<int64_t>(st.st_size), static_cast<int64_t>(st.st_mtim.tv_sec),
                   static_cast<int64_t>(st.st_mtim.tv_nsec), static_cast<int64_t>(st.st_ino)};
}

KeptFile KeptFileAt(fw::Database& db, const fs::path& file) {
  const std::string key = Key(file);
  auto rs = db.Select("Select Size, ModifiedSeconds, ModifiedNanoseconds, Inode from KeptFiles where Path=?",
                      {key});
  if (!rs || rs->Eof()) return KeptFile::None;
  const std::optional<FileStamp> now = StampOf(file);
  std::vector<FileStamp> stale;
  for (; !rs->Eof(); rs->MoveNext()) {
    const FileStamp s{rs->Field("Size").IntegerValue(), rs->Field("ModifiedSeconds").IntegerValue(),
                      rs->Field("ModifiedNanoseconds").IntegerValue(), rs->Field("Inode").IntegerValue()};
    if (now && s == *now) return KeptFile::Kept;
    stale.push_back(s);
  }
  rs.reset();
  // Only the very records read here go: one written meanwhile for a file kept anew stays.
  std::vector<Code::SqlStatement> sql;
  for (const FileStamp& s : stale)
    sql.emplace_back(std::string("Delete from KeptFiles where ") + kMatches, Values(key, s));
  Code::SaveToDB(std::move(sql), Code::kNoCallBack);
  // A file no longer there is none: what it lacks is fetched as for any file never made.
  return now ? KeptFile::Changed : KeptFile::None;
}

std::vector<Code::SqlStatement> RecordKept(const fs::path& file) {
  const std::optional<FileStamp> now = StampOf(file);
  if (!now) return {};
  const std::string key = Key(file);
  return {
      Code::SqlStatement("Delete from KeptFiles where Path=?", {key}),
      Code::SqlStatement("Insert into KeptFiles (Path, Size, ModifiedSeconds, ModifiedNanoseconds, Inode) "
                         "values (?, ?, ?, ?, ?)",
                         Values(key, *now))};
}

Code::SqlStatement ForgetKept(const fs::path& file) {
  return Code::SqlStatement("Delete from KeptFiles where Path=?", {Key(file)});
}

}  // namespace news
