#pragma once
// Which file in a downloads folder this suite kept for repair (see Assembler::KeepForRepair): one whose
// file on disk is still the very one the suite wrote there. A list's row cannot tell: an NZB import or a
// new RAR-set job starts its rows afresh, and a row still marked "Damaged" says nothing of a file that
// repair has mended since. So the suite records, in its database's KeptFiles table, what is on disk once
// it keeps a file (its path, size, modification time to the nanosecond and inode), and drops the record
// once the file is made whole or found written since.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/CodeDatabase.h"

namespace fw {
class Database;
}

namespace news {

// What is recorded of a kept file: any write to it, a rename over it or another file in its place changes
// one of these.
struct FileStamp {
  int64_t size = 0;
  int64_t seconds = 0;  // modification time
  int64_t nanoseconds = 0;
  int64_t inode = 0;
  bool operator==(const FileStamp&) const = default;
};
// The stamp of a regular file, read without following a link; none for anything else.
std::optional<FileStamp> StampOf(const std::filesystem::path& file);

enum class KeptFile {
  None,     // no record of the file: the suite did not keep it
  Kept,     // the file the suite kept for repair, as it wrote it: fetch what it lacks
  Changed,  // kept once and written since (repaired, replaced): its record is dropped here, and what was
            // left of its parts for it is the caller's to delete
};
// What the suite's record says of the file at `file` (a path in a downloads folder).
KeptFile KeptFileAt(fw::Database& db, const std::filesystem::path& file);

// The statements that record the file at `file` as kept, as it is on disk now; none when it is not there.
std::vector<Code::SqlStatement> RecordKept(const std::filesystem::path& file);
// The statement that drops the record of the file at `file`: it was made whole.
Code::SqlStatement ForgetKept(const std::filesystem::path& file);

}  // namespace news
