// Another process beside the suite: tells whether the suite's locks on a database are still held, and
// reads the database the way a second program would, closing its connection afterwards.
//   database_lock_probe locks FILE       prints "file <held|free> shm <held|free>"
//   database_lock_probe read FILE SQL    prints the first column of each row, one a line
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Whether some other process holds a lock that a write lock on [start, start + length) would meet.
const char* Held(const std::string& path, off_t start, off_t length) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "missing";
  struct flock l {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  l.l_start = start;
  l.l_len = length;
  const int rc = ::fcntl(fd, F_GETLK, &l);
  ::close(fd);
  if (rc != 0) return "error";
  return l.l_type == F_UNLCK ? "free" : "held";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "locks") == 0) {
    const std::string db = argv[2];
    // A connection in WAL mode holds a read lock on the database's shared range and on the byte of the
    // shared-memory file that tells the last connection to go.
    const off_t kSharedFirst = 0x40000000 + 2;
    std::printf("file %s shm %s\n", Held(db, kSharedFirst, 510), Held(db + "-shm", 128, 1));
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "read") == 0) {
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(argv[2], &handle, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return 2;
    sqlite3_busy_timeout(handle, 2000);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(handle, argv[3], -1, &stmt, nullptr) != SQLITE_OK) return 3;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(stmt, 0);
      std::printf("%s\n", text ? reinterpret_cast<const char*>(text) : "NULL");
    }
    sqlite3_finalize(stmt);
    sqlite3_close(handle);
    return rc == SQLITE_DONE ? 0 : 4;
  }
  std::fprintf(stderr, "usage: database_lock_probe locks FILE | read FILE SQL\n");
  return 1;
}
