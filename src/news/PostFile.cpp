#include "news/PostFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

#include "framework/Database.h"
#include "framework/Digest.h"
#include "framework/RecordSet.h"
#include "framework/Worker.h"
#include "news/KeptCrc.h"
#include "news/PartFile.h"
#include "toolkit/CodeActiveFiles.h"
#include "toolkit/CodeNames.h"
#include "toolkit/CodeYenc.h"

namespace news {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMade = "Made";
constexpr const char* kKept = "Kept";
constexpr const char* kColumns =
    "ID, PostKey, Folder, FolderNumbers, Name, Made, Size, ModifiedSeconds, ModifiedNanoseconds, Checksum, "
    "PostCrc, FileDevice, FileInode";
// The size of a kept record whose file there is known not to be the post's (another file of its length):
// no file has it, so the record never takes that file for the post's, whatever the parts left say later.
constexpr int64_t kNotThePosts = -1;

// A record's name stays within its downloads folder: one that could lead out of it names no file.
std::optional<fs::path> FileOf(const fs::path& downloads, const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return std::nullopt;
  return downloads / name;
}

// A folder as earlier builds recorded it: none, or its device and inode numbers, which a remount or a
// copy changes. Such a record is taken for the folder where its file is found.
bool EarlierFolder(const std::string& folder) { return folder.empty() || folder[0] != '/'; }

// The disk of a folder's numbers ("device:inode:filesystem"): its device and its filesystem's identity. A
// device number alone does not tell: a second disk plugged in takes the first one's, and its root folder
// the same inode.
std::pair<std::string, std::string> DiskOf(const std::string& numbers) {
  const size_t first = numbers.find(':');
  const size_t last = numbers.rfind(':');
  if (first == std::string::npos || first == last) return {numbers, {}};
  return {numbers.substr(0, first), numbers.substr(last + 1)};
}

// How a record's folder stands to the folder looked in.
enum class Tie {
  Own,    // this folder: its path and numbers, its numbers under another path (renamed), its path on the
          // same disk (replaced there: restored, made anew), or an earlier build's record of it
  Away,   // its path now holds a folder of another disk (an empty mount point, a second disk): the
          // record's folder may come back, so it tells only where its file is here as written
  Other,  // another folder: it tells only where its file is here as written (copied or moved here)
};

struct Record {
  int64_t id = 0;
  std::string key;
  std::string folder;   // as recorded: a path, or an earlier build's numbers or nothing
  std::string numbers;  // as recorded: "device:inode", or "" for a record of an earlier build
  std::string name;
  bool made = false;
  FileStamp stamp;
  // Of the file's bytes as written; "" where none was taken (UU, Base64, earlier builds).
  std::string checksum;
  std::string postedCrc;  // kept: the whole file's crc32 its post gave (CrcText), "" for none
  // Where the file lay when written (its device and inode); 0 for an earlier build's record.
  uint64_t device = 0;
  uint64_t inode = 0;
  std::optional<FileStamp> now;  // the file under its name in the folder looked in
  std::optional<FileIdentity> placeNow;
  std::optional<uint32_t> crcNow;  // the crc32 of the file there, once read for this lookup
  Tie tie = Tie::Other;
  // Its size and time, as finely as the disks kept them: no write since, but another file can be given them.
  bool StampMatches() const { return now && SameFile(stamp, *now); }
  // Where its bytes can vouch, a file in another place (renamed over it, copied back, another disk) is the
  // one written only once they have been read again; so is a file whose record holds no place (an earlier
  // build's): a user's file of its size and time may stand there.
  bool SamePlace() const {
    return checksum.empty() ||
           (inode != 0 && placeNow && placeNow->device == device && placeNow->inode == inode);
  }
  bool Matches() const { return StampMatches() && SamePlace(); }
  // Whether this lookup reads the file there again: its bytes can tell it at the recorded length where its
  // time or its place no longer does. Another folder's record only where its time does (a copy with its
  // times).
  bool Reads() const {
    return !checksum.empty() && now && !Matches() && now->size == stamp.size && (Own() || StampMatches());
  }
  bool Own() const { return tie == Tie::Own; }
  // Kept by a build that took no checksum: only the post's part files tell the file there is the kept one.
  bool KeptUnvouched() const { return !made && checksum.empty(); }
  // Recorded in just this folder, as it is called and numbered now.
  bool Exact(const FolderKey& here) const { return folder == here.path && numbers == here.numbers; }
};

Tie TieOf(const Record& r, const FolderKey& here, bool keptThere) {
  if (EarlierFolder(r.folder)) {
    // Those builds wrote "device:inode", without the filesystem.
    const bool own = (keptThere && r.now && !r.made) ||
                     (!r.folder.empty() && r.folder == here.numbers.substr(0, here.numbers.rfind(':')));
    return own ? Tie::Own : Tie::Other;
  }
  // The build before numbers were recorded knew a folder by its path alone.
  if (r.numbers.empty()) return r.folder == here.path ? Tie::Own : Tie::Other;
  if (r.numbers == here.numbers) return Tie::Own;
  if (r.folder != here.path) return Tie::Other;
  return DiskOf(r.numbers) == DiskOf(here.numbers) ? Tie::Own : Tie::Away;
}

// The records the condition selects that concern the folder `here` (of `downloads`): its own, those of a
// folder away from its path, and any other folder's whose file is here as it recorded it (the same file:
// the folder was moved or copied here). With `keptThere`, an earlier build's kept record whose file is here
// changed is this folder's too: a post is never passed over for a file the suite kept. Each with its file
// here as it is now.
std::vector<Record> RecordsIn(fw::Database& db, const fs::path& downloads, const FolderKey& here,
                              const std::string& condition, const std::vector<fw::SqlValue>& params,
                              bool keptThere = false) {
  std::vector<Record> out;
  auto rs = db.Select(
      std::string("Select ") + kColumns + " from PostFiles where " + condition + " Order by ID", params);
  for (; rs && !rs->Eof(); rs->MoveNext()) {
    Record r{rs->Field("ID").IntegerValue(),
             rs->Field("PostKey").StringValue(),
             rs->Field("Folder").StringValue(),
             rs->Field("FolderNumbers").StringValue(),
             rs->Field("Name").StringValue(),
             rs->Field("Made").StringValue() == kMade,
             {rs->Field("Size").IntegerValue(), rs->Field("ModifiedSeconds").IntegerValue(),
              rs->Field("ModifiedNanoseconds").IntegerValue()},
             rs->Field("Checksum").StringValue(),
             rs->Field("PostCrc").StringValue(),
             static_cast<uint64_t>(rs->Field("FileDevice").IntegerValue()),
             static_cast<uint64_t>(rs->Field("FileInode").IntegerValue())};
    const std::optional<fs::path> file = FileOf(downloads, r.name);
    if (file) r.placeNow = IdentityOf(*file);
    if (r.placeNow) r.now = r.placeNow->stamp;
    r.tie = TieOf(r, here, keptThere);
    if (r.tie != Tie::Other || r.StampMatches()) out.push_back(std::move(r));
  }
  return out;
}

Code::SqlStatement Forget(const Record& r) {
  return Code::SqlStatement("Delete from PostFiles where ID=? and PostKey=?",
                            std::vector<fw::SqlValue>{r.id, r.key});
}

// The statement that makes the record say, from then on, that the file there of its length is not the post's.
Code::SqlStatement NotThePosts(const Record& r) {
  return Code::SqlStatement("Update PostFiles Set Size=? where ID=? and PostKey=?",
                            std::vector<fw::SqlValue>{kNotThePosts, r.id, r.key});
}

// Whether a record other than `except` knows the file `name` in the folder as it is now.
bool KnownAsWritten(fw::Database& db, const fs::path& downloads, const FolderKey& here,
                    const std::string& name, int64_t except) {
  for (const Record& r : RecordsIn(db, downloads, here, "Name=? and ID<>?", {name, except}))
    if (r.StampMatches()) return true;
  return false;
}

// Whether a record of the folder that no longer matches its file there knows nothing any more: its file is
// gone, it was made (a made file written since is the user's), or the file there is known by another
// record. A kept one whose file is there, changed and known by no record, stays: the suite knows that file
// is not the post's as written, so the post is never passed over for it. A record of a folder away is
// never dropped from here, nor one whose file has its stamp in another place, bytes unread.
bool Stale(fw::Database& db, const fs::path& downloads, const FolderKey& here, const Record& r) {
  return !r.StampMatches() && r.Own() &&
         (!r.now || r.made || KnownAsWritten(db, downloads, here, r.name, r.id));
}

// The statements that make the records found here this folder's as it is called and numbered now: one of
// this folder under another path or other numbers, or an earlier build's, follows it; one of another
// folder, or of a folder away, whose file is here as written gains a copy here and stays for its own folder
// (which may come back with the file as it was: a copy used while the original was unplugged).
std::vector<Code::SqlStatement> TakeForFolder(std::vector<Record>& rows, const FolderKey& here) {
  std::vector<Code::SqlStatement> sql;
  for (Record& r : rows) {
    if (r.Exact(here) || (r.tie != Tie::Own && !r.Matches())) continue;
    if (r.tie == Tie::Own || EarlierFolder(r.folder)) {
      sql.emplace_back("Update PostFiles Set Folder=?, FolderNumbers=? where ID=?",
                       std::vector<fw::SqlValue>{here.path, here.numbers, r.id});
      r.tie = Tie::Own;
    } else {
      // The row stays the other folder's: as it matches, nothing here drops it.
      for (Code::SqlStatement& s :
           RecordPostFile(r.key, here, r.name, r.made, *r.now, r.checksum, r.postedCrc, r.placeNow))
        sql.push_back(std::move(s));
    }
  }
  return sql;
}

// A file whose time or place changed at its recorded size is read again where its record holds a checksum of
// its bytes: a copy without its times, a touch or a restore leaves its bytes as the suite wrote them, and the
// record takes the stamp and place the file has now, so that it is read once. A made file whose bytes are no
// longer those made is the user's: its record says so from then on (it is not read again) and stays until the
// post's file is made anew. Another folder's record is only taken for this folder's copy (TakeForFolder), its
// own row unchanged. Each file is read at most once for each form of checksum (a crc32, or the BLAKE2b of the
// records before it), in a worker.
std::vector<Code::SqlStatement> TakeUnchangedBytes(std::vector<Record>& rows, const fs::path& downloads) {
  std::vector<Code::SqlStatement> sql;
  std::map<std::string, std::optional<std::string>> read;
  for (Record& r : rows) {
    if (!r.Reads()) continue;
    const auto [it, fresh] = read.try_emplace(r.name + '\n' + r.checksum.substr(0, r.checksum.find(':') + 1));
    if (fresh) {
      const fs::path file = downloads / r.name;
      fw::RunInWorker([&, it = it] { it->second = ChecksumLike(r.checksum, file); });
    }
    // Should its bytes have changed, KeptSince takes their crc32 from this read, not from another.
    if (it->second) r.crcNow = CrcOfKeptChecksum(*it->second);
    if (it->second != r.checksum) {
      if (r.made && r.Own() && it->second) sql.push_back(NotThePosts(r));
      continue;
    }
    r.stamp = *r.now;
    r.device = r.placeNow->device;
    r.inode = r.placeNow->inode;
    if (!r.Own()) continue;
    sql.emplace_back(
        "Update PostFiles Set Size=?, ModifiedSeconds=?, ModifiedNanoseconds=?, FileDevice=?, FileInode=? "
        "where ID=? and PostKey=?",
        std::vector<fw::SqlValue>{r.now->size, r.now->seconds, r.now->nanoseconds,
                                  static_cast<int64_t>(r.device), static_cast<int64_t>(r.inode), r.id,
                                  r.key});
  }
  // What another folder's record knows of a file here that is not as it wrote it tells nothing here.
  std::erase_if(rows, [](const Record& r) { return r.tie == Tie::Other && !r.Matches(); });
  return sql;
}

// What a kept record of the folder (r, the latest of the post's whose file is there) says of a file that
// is no longer as it was kept, bytes and all. Repaired (Changed) only at its length, known by no other
// record, and vouched for: by the whole file's crc32 its post gave, whenever it gave one (a gap holding
// other bytes fails it), otherwise by the post's part files that are left all agreeing with it. Nothing
// to vouch (no part file left, no crc32) leaves it Unsure: the post goes beside it. Without a checksum
// (an earlier build's record), a file the parts that are left agree with may be the one kept as well as a
// repaired one: it is taken for the kept one, which is only ever replaced by the post's whole file. A file
// of its length that is not the post's, as far as anything tells, is another one: the record says so
// from then on.
PostFileState KeptSince(fw::Database& db, const fs::path& downloads, const FolderKey& here, const Record& r,
                        const PartFilesOfPost& partFiles, std::vector<Code::SqlStatement>& sql) {
  if (!r.Own() || r.now->size != r.stamp.size || KnownAsWritten(db, downloads, here, r.name, r.id))
    return PostFileState::Unsure;
  const std::vector<fs::path> parts = partFiles ? partFiles() : std::vector<fs::path>{};
  std::optional<uint32_t> posted = CrcOfText(r.postedCrc);
  PartsAgreement agreement = PartsAgreement::NoneLeft;
  std::optional<uint32_t> crc = r.crcNow;
  const fs::path file = downloads / r.name;
  fw::RunInWorker([&] {
    if (!parts.empty()) agreement = AgreementOf(file, parts, &posted);
    const bool mayBeKept = r.checksum.empty() && agreement != PartsAgreement::NoneLeft;
    if (posted && agreement != PartsAgreement::Disagree && !mayBeKept && !crc) crc = Crc32OfFile(file);
  });
  if (agreement != PartsAgreement::Disagree) {
    if (r.checksum.empty() && agreement != PartsAgreement::NoneLeft) return PostFileState::Kept;
    if (posted ? crc == posted : agreement == PartsAgreement::Agree) return PostFileState::Changed;
  }
  sql.push_back(NotThePosts(r));
  return PostFileState::Unsure;
}

// A kept record of a build that took no checksum says nothing of the bytes of a file of its size and time
// under its name, which may be the user's. The post's part files that are left say whether it is the one
// kept: then the record takes its checksum and place, so that it is read once. With none left, or one that
// disagrees, nothing vouches for it, and the post goes beside it.
PostFileState KeptUnchecked(const fs::path& downloads, const Record& r, const PartFilesOfPost& partFiles,
                            std::vector<Code::SqlStatement>& sql) {
  const std::vector<fs::path> parts = partFiles ? partFiles() : std::vector<fs::path>{};
  const fs::path file = downloads / r.name;
  std::optional<uint32_t> crc;
  fw::RunInWorker([&] {
    const PartsAgreement agreement = parts.empty() ? PartsAgreement::NoneLeft : AgreementOf(file, parts);
    if (agreement == PartsAgreement::Agree || agreement == PartsAgreement::AgreeWithHoles)
      crc = Crc32OfFile(file);
  });
  if (crc && r.placeNow) {
    if (r.Own())
      sql.emplace_back(
          "Update PostFiles Set Checksum=?, FileDevice=?, FileInode=? where ID=? and PostKey=?",
          std::vector<fw::SqlValue>{KeptChecksumOf(*crc), static_cast<int64_t>(r.placeNow->device),
                                    static_cast<int64_t>(r.placeNow->inode), r.id, r.key});
    return PostFileState::Kept;
  }
  if (r.Own()) sql.push_back(NotThePosts(r));
  return PostFileState::Unsure;
}

}  // namespace

std::optional<FileStamp> StampOf(const fs::path& file) {
  const std::optional<FileIdentity> identity = IdentityOf(file);
  if (!identity) return std::nullopt;
  return identity->stamp;
}

std::optional<FileIdentity> IdentityOf(const fs::path& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                      FileStamp{static_cast<int64_t>(st.st_size), static_cast<int64_t>(st.st_mtim.tv_sec),
                                static_cast<int64_t>(st.st_mtim.tv_nsec)}};
}

bool SameFile(const FileStamp& recorded, const FileStamp& now) {
  if (recorded.size != now.size) return false;
  // How finely a time was kept, told by what it lacks: a disk that keeps whole seconds leaves no
  // nanoseconds, FAT keeps even seconds, exFAT hundredths, NTFS tenths of a microsecond.
  auto grain = [](const FileStamp& t) -> int64_t {
    if (t.nanoseconds != 0) {
      for (const int64_t g : {int64_t{10'000'000}, int64_t{100}})
        if (t.nanoseconds % g == 0) return g;
      return 1;
    }
    return t.seconds % 2 == 0 ? 2'000'000'000 : 1'000'000'000;
  };
  const int64_t g = std::max(grain(recorded), grain(now));
  // Seconds and nanoseconds apart, so that no time overflows: a disk truncates to its grain.
  auto floor = [g](const FileStamp& t) {
    if (g < 1'000'000'000) return std::pair<int64_t, int64_t>{t.seconds, t.nanoseconds / g};
    const int64_t s = g / 1'000'000'000;
    return std::pair<int64_t, int64_t>{t.seconds - (((t.seconds % s) + s) % s), 0};
  };
  return floor(recorded) == floor(now);
}

namespace {
std::map<std::string, uint64_t>& StoodOnDevices() {
  static std::map<std::string, uint64_t> devices;
  return devices;
}
}  // namespace

void StandFolderOnDevice(const fs::path& path, std::optional<uint64_t> device) {
  std::error_code ec;
  const std::string real = fs::weakly_canonical(path, ec).string();
  if (device)
    StoodOnDevices()[real] = *device;
  else
    StoodOnDevices().erase(real);
}

FolderKey FolderOf(const fs::path& downloads) {
  struct stat st {};
  if (::stat(downloads.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  std::error_code ec;
  const fs::path real = fs::canonical(downloads, ec);
  if (ec) return {};
  auto device = static_cast<uint64_t>(st.st_dev);
  if (const auto stood = StoodOnDevices().find(real.string()); stood != StoodOnDevices().end())
    device = stood->second;
  // The filesystem's own identity (most take it from the disk's UUID) tells disks apart where a device
  // number and an inode do not.
  struct statvfs fs {};
  const uint64_t filesystem = ::statvfs(downloads.c_str(), &fs) == 0 ? static_cast<uint64_t>(fs.f_fsid) : 0;
  return {real.string(), std::to_string(device) + ":" + std::to_string(static_cast<uint64_t>(st.st_ino)) +
                             ":" + std::to_string(filesystem)};
}

std::string PostKey(const std::string& source, std::vector<std::string> articles) {
  std::sort(articles.begin(), articles.end());
  articles.erase(std::unique(articles.begin(), articles.end()), articles.end());
  // Identifiers hold no line breaks (a command could not carry them), so the joined text is unambiguous.
  std::string text = source;
  for (const std::string& a : articles) text += "\n" + a;
  return fw::Sha256Hex(text);
}

namespace {
// The posts whose files are between their record and their name, once per file being named.
std::multiset<std::string>& NamingKeys() {
  static std::multiset<std::string> keys;
  return keys;
}
}  // namespace

NamingPostFile::NamingPostFile(std::vector<std::string> keys) : keys_(std::move(keys)) {
  for (const std::string& key : keys_) NamingKeys().insert(key);
}

NamingPostFile::~NamingPostFile() {
  for (const std::string& key : keys_) NamingKeys().erase(NamingKeys().find(key));
}

PostFile FindPostFile(fw::Database& db, const std::string& key, const fs::path& downloads,
                      const std::string& listName, const PartFilesOfPost& partFiles,
                      const std::function<bool(const std::string& name)>& anotherRowsFile) {
  const FolderKey folder = FolderOf(downloads);
  if (folder.empty()) return {};
  std::vector<Record> rows = RecordsIn(db, downloads, folder, "PostKey=?", {key}, true);
  std::vector<Code::SqlStatement> sql = TakeUnchangedBytes(rows, downloads);
  for (Code::SqlStatement& s : TakeForFolder(rows, folder)) sql.push_back(std::move(s));
  PostFile found;
  // The latest record the file there matches tells; of a post listed more than once, the one of the list's
  // name, or else of its copy: a copy's file carries its row's copy number, whatever the bodies name it.
  const auto mine = [&listName](const Record& r) {
    return r.name == listName ? 2 : Code::NZBDupeSuffix(r.name) == Code::NZBDupeSuffix(listName) ? 1 : 0;
  };
  // A file another copy's row of the list wrote is that row's, however soon it was made.
  const auto anothers = [&anotherRowsFile](const Record& r) {
    return anotherRowsFile && anotherRowsFile(r.name);
  };
  const Record* decides = nullptr;
  for (const Record& r : rows)
    if (r.Matches() && !anothers(r) && !(decides && mine(*decides) > mine(r))) decides = &r;
  if (decides) {
    found = {decides->made ? PostFileState::Made : PostFileState::Kept, decides->name, false, {}};
    if (decides->KeptUnvouched()) found.state = KeptUnchecked(downloads, *decides, partFiles, sql);
  } else {
    // None matches. A made file written since is the user's, as any file no record knows; a kept one is
    // asked what it is now (KeptSince). Where the record's folder is away, the file under its name here is
    // another disk's: the post is not done here either.
    for (auto r = rows.rbegin(); r != rows.rend() && !decides; ++r) {
      if (!r->now || r->made || anothers(*r)) continue;
      decides = &*r;
      found = {KeptSince(db, downloads, folder, *r, partFiles, sql), r->name, false, {}};
      // Repaired: made now, its bytes vouched for by the crc32 read, when they were.
      if (found.state == PostFileState::Changed)
        for (Code::SqlStatement& s :
             RecordPostFile(key, folder, r->name, true, *r->now,
                            r->crcNow ? KeptChecksumOf(*r->crcNow) : std::string(), {}, r->placeNow))
          sql.push_back(std::move(s));
    }
  }
  // The very file found kept: only it is ever replaced by the post's whole file. Its stamp is the one the
  // record matched, or the file changed since and is no longer the one kept.
  if (found.state == PostFileState::Kept)
    if (const std::optional<FileIdentity> now = IdentityOf(downloads / found.name);
        now && decides->now && now->stamp == *decides->now)
      found.found = now;
  if (found.state == PostFileState::None) {
    for (const Record& r : RecordsIn(db, downloads, folder, "Name=?", {listName}))
      found.listFileKnown = found.listFileKnown || r.StampMatches();
    found.recordLost = std::any_of(rows.begin(), rows.end(), [](const Record& r) { return !r.Matches(); });
  }
  // A record changes only when its file is made: a repaired one has its new record. What the others no longer
  // know goes once the post's file is made again (ForgetStaleRecords), so a run that fails, is stopped or
  // killed before that leaves the next one knowing all they knew.
  if (decides && found.state == PostFileState::Changed) sql.push_back(Forget(*decides));
  if (Code::InActiveFiles(listName) || NamingKeys().count(key) || sql.empty()) return found;
  Code::SaveToDB(std::move(sql), Code::kNoCallBack);
  return found;
}

bool LookupReads(fw::Database& db, const std::string& key, const fs::path& downloads) {
  const FolderKey folder = FolderOf(downloads);
  if (folder.empty()) return false;
  for (const Record& r : RecordsIn(db, downloads, folder, "PostKey=?", {key}, true))
    if (r.Reads() || (!r.made && r.Own() && r.now && !r.Matches()) || (r.KeptUnvouched() && r.StampMatches()))
      return true;
  return false;
}

PartsAgreement AgreementOf(const fs::path& file, const std::vector<fs::path>& partFiles,
                           std::optional<uint32_t>* postedCrc) {
  if (partFiles.empty()) return PartsAgreement::NoneLeft;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  struct stat st {};
  if (fd < 0) return PartsAgreement::Disagree;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return PartsAgreement::Disagree;
  }
  const auto size = static_cast<int64_t>(st.st_size);
  enum class Span { Equal, Zeros, Differs };
  // Where the part goes in the file, as the assembler placed it: its "=ypart" offset, or the start for the
  // one part of a single-part post.
  const auto spanOf = [&](const fs::path& partFile) {
    const std::optional<std::string> text = ReadPartFile(partFile);
    if (!text) return Span::Differs;
    Code::YencDecoder decoder;
    std::string bytes(text->size(), '\0');
    bytes.resize(decoder.Decode(text->data(), text->size(), bytes.data()));
    const Code::YencResult result = decoder.Finish();
    if (decoder.Parts().size() != 1 || result.fileSize != size) return Span::Differs;
    if (postedCrc && !*postedCrc) *postedCrc = decoder.PostedCrc();
    const Code::YencPart& part = decoder.Parts().front();
    const auto length = static_cast<int64_t>(bytes.size());
    const int64_t at = part.begin >= 0 ? part.begin : length == size ? 0 : -1;
    if (part.Damaged() || length == 0 || at < 0 || at > size - length) return Span::Differs;
    std::string there(bytes.size(), '\0');
    if (::pread(fd, there.data(), there.size(), at) != static_cast<ssize_t>(there.size()))
      return Span::Differs;
    if (there == bytes) return Span::Equal;
    return std::all_of(there.begin(), there.end(), [](char c) { return c == '\0'; }) ? Span::Zeros
                                                                                     : Span::Differs;
  };
  bool anyEqual = false;
  bool anyZeros = false;
  bool differs = false;
  for (const fs::path& partFile : partFiles) {
    const Span span = spanOf(partFile);
    anyEqual = anyEqual || span == Span::Equal;
    anyZeros = anyZeros || span == Span::Zeros;
    if (span == Span::Differs) {
      differs = true;
      break;
    }
  }
  ::close(fd);
  // Another file of the name and length holds none of the post's bytes.
  if (differs || !anyEqual) return PartsAgreement::Disagree;
  return anyZeros ? PartsAgreement::AgreeWithHoles : PartsAgreement::Agree;
}

std::vector<std::string> KeptFileNames(fw::Database& db, const fs::path& downloads, const std::string& name) {
  const FolderKey folder = FolderOf(downloads);
  if (folder.empty()) return {};
  for (const Record& r : RecordsIn(db, downloads, folder, "Name=? and Made=?", {name, std::string(kKept)}))
    if (r.StampMatches()) return {name};
  return {};
}

std::string KeptChecksum(fw::Database& db, const fs::path& downloads, const std::string& name) {
  const FolderKey folder = FolderOf(downloads);
  if (folder.empty()) return {};
  std::string checksum;
  for (const Record& r : RecordsIn(db, downloads, folder, "Name=? and Made=?", {name, std::string(kKept)}))
    if (r.StampMatches() && !r.checksum.empty()) checksum = r.checksum;
  return checksum;
}

std::vector<std::string> KeysKnowing(fw::Database& db, const fs::path& downloads, const std::string& name) {
  const FolderKey folder = FolderOf(downloads);
  std::vector<std::string> out;
  if (folder.empty()) return out;
  for (const Record& r : RecordsIn(db, downloads, folder, "Name=?", {name}))
    if (r.StampMatches() && std::find(out.begin(), out.end(), r.key) == out.end()) out.push_back(r.key);
  return out;
}

std::vector<Code::SqlStatement> RecordPostFile(const std::string& key, const FolderKey& folder,
                                               const std::string& name, bool made, const FileStamp& stamp,
                                               const std::string& checksum, const std::string& postedCrc,
                                               const std::optional<FileIdentity>& place) {
  const std::string mark = made ? kMade : kKept;
  const std::vector<fw::SqlValue> same = {key,  folder.path, folder.numbers, name,
                                          mark, stamp.size,  stamp.seconds,  stamp.nanoseconds};
  constexpr const char* kSame =
      "PostKey=? and Folder=? and FolderNumbers=? and Name=? and Made=? and Size=? and ModifiedSeconds=? and "
      "ModifiedNanoseconds=?";
  std::vector<Code::SqlStatement> sql;
  // A record of an earlier build, or one whose bytes were taken otherwise, says what was read now.
  for (const auto& [column, value] : {std::pair<const char*, const std::string&>{"Checksum", checksum},
                                      std::pair<const char*, const std::string&>{"PostCrc", postedCrc}}) {
    if (value.empty()) continue;
    std::vector<fw::SqlValue> params = {value};
    params.insert(params.end(), same.begin(), same.end());
    params.push_back(value);
    sql.emplace_back(std::string("Update PostFiles Set ") + column + "=? where " + kSame + " and ifnull(" +
                         column + ",'')<>?",
                     std::move(params));
  }
  const auto device = static_cast<int64_t>(place ? place->device : 0);
  const auto inode = static_cast<int64_t>(place ? place->inode : 0);
  if (place) {
    std::vector<fw::SqlValue> params = {device, inode};
    params.insert(params.end(), same.begin(), same.end());
    params.push_back(device);
    params.push_back(inode);
    sql.emplace_back(std::string("Update PostFiles Set FileDevice=?, FileInode=? where ") + kSame +
                         " and (ifnull(FileDevice,0)<>? or ifnull(FileInode,0)<>?)",
                     std::move(params));
  }
  std::vector<fw::SqlValue> params = same;
  params.push_back(checksum);
  params.push_back(postedCrc);
  params.push_back(device);
  params.push_back(inode);
  params.insert(params.end(), same.begin(), same.end());
  sql.emplace_back(
      std::string(
          "Insert into PostFiles (PostKey, Folder, FolderNumbers, Name, Made, Size, "
          "ModifiedSeconds, ModifiedNanoseconds, Checksum, PostCrc, FileDevice, FileInode) "
          "Select ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ? where not exists (Select 1 from PostFiles where ") +
          kSame + ")",
      std::move(params));
  return sql;
}

std::vector<Code::SqlStatement> ForgetStaleRecords(fw::Database& db, const std::string& key,
                                                   const fs::path& downloads, const std::string& notKept) {
  const FolderKey folder = FolderOf(downloads);
  std::vector<Code::SqlStatement> sql;
  if (folder.empty()) return sql;
  for (const Record& r : RecordsIn(db, downloads, folder, "PostKey=?", {key}))
    if (Stale(db, downloads, folder, r) || (!notKept.empty() && !r.made && r.Own() && r.name == notKept))
      sql.push_back(Forget(r));
  return sql;
}

bool RecordEarlierFiles(fw::Database& db, const std::vector<EarlierFile>& files) {
  // The build before this one recorded the files it kept by their paths, with their stamps then.
  auto changedSince = [&db](const fs::path& file, const FileStamp& now) {
    auto rs = db.Select(
        "Select Size, ModifiedSeconds, ModifiedNanoseconds from KeptFiles where Path=? Order by ID desc",
        {file.lexically_normal().string()});
    return rs && !rs->Eof() &&
           !SameFile({rs->Field("Size").IntegerValue(), rs->Field("ModifiedSeconds").IntegerValue(),
                      rs->Field("ModifiedNanoseconds").IntegerValue()},
                     now);
  };
  for (const EarlierFile& f : files) {
    if ((!f.made && !f.partsThere) || !f.downloads.is_absolute()) continue;
    const FolderKey folder = FolderOf(f.downloads);
    if (folder.empty()) continue;
    for (const std::string& name : f.names) {
      const auto file = FileOf(f.downloads, name);
      const std::optional<FileStamp> stamp = file ? StampOf(*file) : std::nullopt;
      if (!stamp) continue;
      // Kept and written since (repaired): the post's file as it is now, as a made one.
      const bool made = f.made || changedSince(*file, *stamp);
      for (const Code::SqlStatement& s : RecordPostFile(f.key, folder, name, made, *stamp))
        if (!db.Execute(s.sql, s.params)) return false;
      break;
    }
  }
  return true;
}

}  // namespace news
