#pragma once
// Which threads write a database file itself (not its write-ahead log): in WAL mode only a checkpoint
// does, so this tells where the checkpoints of a file run. While it lives it stands in for the write
// calls of SQLite's unix file layer and counts each write to that file by the thread that made it. One
// at a time.
#include <cstdint>
#include <string>

namespace fw_test {

class DatabaseFileWrites final {
 public:
  // path: the database file (it must exist). The thread that makes this object is "this thread".
  explicit DatabaseFileWrites(const std::string& path);
  ~DatabaseFileWrites();  // SQLite's own calls again
  DatabaseFileWrites(const DatabaseFileWrites&) = delete;
  DatabaseFileWrites& operator=(const DatabaseFileWrites&) = delete;

  int64_t OnThisThread() const;
  int64_t OnOtherThreads() const;
};

}  // namespace fw_test
