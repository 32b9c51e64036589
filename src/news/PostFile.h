#pragma once
// What the suite wrote in a downloads folder from a post, made whole or kept at full length for repair,
// known by the post it came from and not by a name: a list names a post from its subject, the assembler
// names the file from its bodies, and the two differ (obfuscated subjects, quoting, cleaning). The suite's
// database keeps one record per file, post and folder in its PostFiles table: the post's key (PostKey,
// from its articles), the downloads folder it was written in (its path through links and its device and
// inode numbers), the file's name there, whether it was made or kept, its size and modification time, where
// it lay (its device and inode), a checksum of its bytes as written where the writer took one (see
// KeptCrc.h: every kept file, and every file made whole from yEnc) and, kept, the crc32 its post gave for the
// whole file, when it gave one.
// Know a thing by what stays with it. A file keeps its name, length and time through a move, a copy that
// keeps times and a disk mounted again, but only as finely as the disk keeps times, so times are compared
// no finer than both sides kept them. A plain copy or a touch changes the time and not the bytes, so a time
// tells only that a file may have changed, and a place only that another file may stand there (a user's file
// given the same size and time and renamed over it): a file with a checksum whose stamp or place changed at
// its length is read again, and it is still the one written when its bytes are (its record then takes the
// new stamp and place, so it is read once); a made one whose bytes differ is the user's. A kept file is
// repaired only when its bytes changed and something vouches for them: the whole file's crc32 its post gave,
// checked whenever it gave one, or else the post's own part files that are left, all agreeing. With neither,
// the file there is not the post's as far as anything tells: the post goes beside it.
// A folder keeps its numbers through a rename and its path through a remount or a restore: a record is this
// folder's when both agree, when the numbers do (renamed), or when the path does and the folder there is on
// the record's disk (replaced there). A path that now holds a
// folder of another disk (an empty mount point, a second disk) may see the first one come back: such a
// record tells only where its file is here as written, and is neither dropped nor moved. A record of
// another folder whose file is here as written (a copy, a move) gains a copy for this folder; its own
// stays for its folder, which may come back.
// The record is written before the file takes its name, so a kill in between leaves a record whose file is
// not there yet, or is there as recorded: never a file of the suite's without its record. A record changes
// only when its file is made: a lookup drops nothing, so a run that fails, is stopped or is killed before
// the post's new file is made leaves the next one knowing all the records knew.
// A record that matches tells; a miss tells nothing. A key misses the same post from another server, a
// renumbered group, a fuller NZB or a repost, so the file there is also asked whether any record knows it:
// a file another post's record matches is that post's, and one any record knows as kept is never taken
// for done. A run in another folder neither drops nor changes a record. Every lookup goes by a post's key
// or a file's name, so records of other folders cost a run nothing.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/CodeDatabase.h"

namespace fw {
class Database;
}

namespace news {

// What tells a file's content on disk: any write to it, a rename over it or another file in its place
// changes one of these.
struct FileStamp {
  int64_t size = 0;
  int64_t seconds = 0;  // modification time
  int64_t nanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};
// The stamp of a regular file, read without following a link; none for anything else.
std::optional<FileStamp> StampOf(const std::filesystem::path& file);
// A file as a lookup found it: a file renamed over it, or written since, is another. Exact: it tells the
// very file under a name from one moment to the next, not a copy.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  FileStamp stamp;
  bool operator==(const FileIdentity&) const = default;
};
// Of a regular file, read without following a link; none for anything else.
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& file);
// Whether the file as it is now (`now`) is the one `recorded`: the same size, and the same time as finely
// as the coarser of the two kept it (a disk of whole seconds, FAT's two seconds, exFAT's 10 ms, NTFS's
// 100 ns: a copy onto such a disk loses what it cannot keep).
bool SameFile(const FileStamp& recorded, const FileStamp& now);

// A downloads folder as its records know it: its path through links and its numbers, "device:inode:
// filesystem". Both "" when there is no such folder.
struct FolderKey {
  std::string path;
  std::string numbers;
  bool empty() const { return path.empty(); }
};
FolderKey FolderOf(const std::filesystem::path& downloads);
// Where a disk cannot be mounted (tests without root), the folder at `path` stands on a disk of its own:
// FolderOf gives it this device number from now on, or its real one again with none.
void StandFolderOnDevice(const std::filesystem::path& path, std::optional<uint64_t> device);

// The key of a post: `source` says what the identifiers are (message-ids; a server's group and its article
// numbers), `articles` name the post's articles in any order. A new import or job of the same post gives
// the same key whatever name its list shows; another post never does.
std::string PostKey(const std::string& source, std::vector<std::string> articles);

enum class PostFileState {
  None,  // no record of the post in this folder, or its file is gone: the post goes by its list's name
  Made,  // made whole and still as written (its stamp and place, or else its bytes: copied without its
         // times, touched, restored): passed over
  Kept,  // kept for repair and still as written (its stamp and place, or else its bytes: copied without its
         // times, touched, restored): fetch what it lacks and replace it under its name
  Changed,  // kept and written since at the length it was kept at, its bytes no longer those kept and
            // vouched for (repaired): they match the whole file's crc32 the post gave or, where it gave none,
            // every part file of the post that is left agrees with them; and no other record knows it:
            // passed over as a made file, and what is left of its parts goes; its record now knows the file
            // as it is
  Unsure,   // kept, and the file under its name is no longer as written (cut short, replaced, another
            // post's, the user's of the same length, or bytes nothing vouches for: no part file left and no
            // crc32): the post is not done, what it lacks is fetched and its file goes beside that one; the
            // record stays while that file is there as no other record knows it, so the post is never
            // passed over for it
};
struct PostFile {
  PostFileState state = PostFileState::None;
  std::string name;  // the file's name in the downloads folder
  // None: a record (another post's, or one this post's key misses) knows the file under the list's name
  // as written, so that file is no reason to pass the post over.
  bool listFileKnown = false;
  // None: a record of the post in this folder names a file that is gone or no longer as written (moved
  // away, deleted, the user's now): the post's file is not here, so a file under the list's name is no
  // reason to pass it over either.
  bool recordLost = false;
  // Kept: the file as this lookup found it. Only that very file is ever replaced by the post's whole one
  // (see Assembler::ReplacesKept).
  std::optional<FileIdentity> found;
};

// The post's own part files that are on disk, asked for only where a kept file changed.
using PartFilesOfPost = std::function<std::vector<std::filesystem::path>()>;

// What the suite's records say of the post's file in `downloads`. Nothing is dropped: a record whose file is
// gone or no longer as written stays until the post's file is made again (ForgetStaleRecords), and tells
// meanwhile that the file under the list's name is no reason to pass the post over (recordLost). A file is
// read only when its stamp or place changed at its length, or its record holds no place, and its record
// holds a checksum, in a worker, with the hash its record was taken with (a crc32, or an earlier build's
// BLAKE2b); a kept record from a build that took no checksum is taken for the file kept, not repaired, only
// while the post's part files are left that agree with it, and then takes the file's checksum and place.
// `anotherRowsFile` says which files of the post another row of the same list wrote (a
// post listed more than once): each copy's file is its own row's, so their records tell nothing of this
// row's.
PostFile FindPostFile(fw::Database& db, const std::string& key, const std::filesystem::path& downloads,
                      const std::string& listName, const PartFilesOfPost& partFiles,
                      const std::function<bool(const std::string& name)>& anotherRowsFile = {});

// Whether FindPostFile of the post in `downloads` may read a file there again: a file of a record it finds is
// there and no longer as recorded (its stamp or place changed) and its bytes may tell it. A window looks such
// a post up beside its event loop (PostFileLookup).
bool LookupReads(fw::Database& db, const std::string& key, const std::filesystem::path& downloads);

// How a post's part files (each the whole ARTICLE reply of one yEnc part) stand to a file of that post:
// each part's decoded bytes against the file's bytes at the part's "=ypart" offset. A part file that cannot
// be read, decoded or placed, is damaged, or names another size, disagrees.
enum class PartsAgreement {
  NoneLeft,        // no part files
  Agree,           // every part's bytes are in the file
  AgreeWithHoles,  // the others' bytes are, and some parts' places hold only zeros (fetched after the file
                   // was kept)
  Disagree,        // some part's place holds other bytes, or no part's bytes are in the file
};
// With `postedCrc`, the whole file's crc32 that a part file's "=yend" gives, when one does and it is
// not set yet.
PartsAgreement AgreementOf(const std::filesystem::path& file,
                           const std::vector<std::filesystem::path>& partFiles,
                           std::optional<uint32_t>* postedCrc = nullptr);

// Held while a file of the posts `keys` is recorded and then named: a lookup of those posts meanwhile finds
// a record whose file is not there yet, and drops nothing.
class NamingPostFile final {
 public:
  explicit NamingPostFile(std::vector<std::string> keys);
  ~NamingPostFile();
  NamingPostFile(const NamingPostFile&) = delete;
  NamingPostFile& operator=(const NamingPostFile&) = delete;

 private:
  std::vector<std::string> keys_;
};

// `name` when a record, of any post, knows the file of that name in `downloads` as kept for repair as
// written, otherwise none: a post that writes a file of that name and length may replace it (see
// Assembler::ReplacesKept).
std::vector<std::string> KeptFileNames(fw::Database& db, const std::filesystem::path& downloads,
                                       const std::string& name);

// The checksum of the kept file `name` in `downloads` that a record, of any post, knows as it is now; ""
// when none does.
std::string KeptChecksum(fw::Database& db, const std::filesystem::path& downloads, const std::string& name);

// The keys of the posts whose records know the file `name` in `downloads` as it is now: when a post makes
// that file whole in its place, each of them knows the new file.
std::vector<std::string> KeysKnowing(fw::Database& db, const std::filesystem::path& downloads,
                                     const std::string& name);

// The statements that record the post's file `name` in the folder `folder`, made or kept, with the stamp
// it has or will have once named and, kept, the checksum of its bytes (see KeptCrc.h; "" for none) and
// the crc32 the post's yEnc trailers give for its whole file (CrcText; "" for none); a record that says
// just that already is not made twice, and takes the checksum and the crc32.
std::vector<Code::SqlStatement> RecordPostFile(const std::string& key, const FolderKey& folder,
                                               const std::string& name, bool made, const FileStamp& stamp,
                                               const std::string& checksum = {},
                                               const std::string& postedCrc = {},
                                               const std::optional<FileIdentity>& place = std::nullopt);
// The statements that drop the post's records in `downloads` that know nothing any more (a file gone, a
// made one no longer as written, a kept one another record knows): once the post's file there is recorded
// and named, and only then. Records of its other files as written
// (the same post listed twice) stay, and so does a kept one whose file there changed and no record knows.
// The post's kept records of `notKept` go too: the file of that name is known not to be the kept one (a
// user's file of its size and time renamed over it), which those records would take it for.
std::vector<Code::SqlStatement> ForgetStaleRecords(fw::Database& db, const std::string& key,
                                                   const std::filesystem::path& downloads,
                                                   const std::string& notKept = {});

// A file written by a build that kept no records, as its list's row knows it: the start-up after an
// upgrade records it once, so the tools go on with it as that build would have.
struct EarlierFile {
  std::string key;
  std::filesystem::path downloads;
  std::vector<std::string> names;  // where the file may be, the likeliest first (the bodies' name, the row's)
  bool made = false;               // the row says made; otherwise it says kept for repair
  bool partsThere = false;         // some of its part files are in the parts folder
};
// Records each file that is there (a kept one only with some of its parts), in the transaction open on db.
// A kept file the build before this one recorded by its path and that was written since (repaired) is
// recorded as made.
bool RecordEarlierFiles(fw::Database& db, const std::vector<EarlierFile>& files);

}  // namespace news
