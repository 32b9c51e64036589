#pragma once
// What the suite wrote in a downloads folder from a post, made whole or kept at full length for repair,
// known by the post it came from and not by a name: a list names a post from its subject, the assembler
// names the file from its bodies, and the two differ (obfuscated subjects, quoting, cleaning); a path
// changes with a moved folder. The suite's database keeps one record per file in its PostFiles table: the
// post's key (PostKey, from its articles), the file's name in its downloads folder, whether it was made or
// kept, and its size and modification time to the nanosecond. A rename, a link, a move or a copy that keeps
// times leave those as they are; the inode is not kept, as a copy put back, a backup restored or a drive
// mounted again numbers it anew.
// The record is written before the file takes its name, so a kill in between leaves a record whose file is
// not there yet, or is there as recorded: never a file of the suite's without its record.
#include <cstdint>
#include <filesystem>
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

// The key of a post: `source` says what the identifiers are (message-ids; a server's group and its article
// numbers), `articles` name the post's articles in any order. A new import or job of the same post gives
// the same key whatever name its list shows; another post never does.
std::string PostKey(const std::string& source, std::vector<std::string> articles);

enum class PostFileState {
  None,     // no record, or its file is gone: the post is known by its list's name alone
  Made,     // made whole and still as written: passed over
  Kept,     // kept for repair and still as written: fetch what it lacks and replace it under its name
  Changed,  // written since (repaired, replaced): passed over as a made file, and what is left of its parts
            // goes; its record now knows the file as it is
};
struct PostFile {
  PostFileState state = PostFileState::None;
  std::string name;  // the file's name in the downloads folder
};

// What the suite's records say of the post's file in `downloads`. Records whose files are gone, or that
// the file there no longer matches, are dropped (unless `listName` is claimed: an assembly of it may be
// naming its file right now).
PostFile FindPostFile(fw::Database& db, const std::string& key, const std::filesystem::path& downloads,
                      const std::string& listName);

// The statement that records the post's file `name`, made or kept, with the stamp it has or will have
// once named.
Code::SqlStatement RecordPostFile(const std::string& key, const std::string& name, bool made,
                                  const FileStamp& stamp);
// The statement that drops every record of the post but the one of `name` with that stamp.
Code::SqlStatement ForgetOtherRecords(const std::string& key, const std::string& name,
                                      const FileStamp& stamp);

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
