#include "framework/DatabaseLocks.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

namespace fw {

namespace {

using FcntlCall = int (*)(int, int, ...);
using CloseCall = int (*)(int);

FcntlCall realFcntl = nullptr;
CloseCall realClose = nullptr;

struct FileKey {
  dev_t dev;
  ino_t ino;
  bool operator<(const FileKey& o) const { return std::tie(dev, ino) < std::tie(o.dev, o.ino); }
};

// One descriptor per locked file, opened anew on the same file as SQLite's. Every lock the process takes
// on that file is held on this one open file description, so the locks relate to each other as SQLite
// expects of the process's own (they never conflict, a lock taken through one connection is released
// through another), yet closing some other descriptor of the file leaves them alone. It is closed when
// SQLite closes its last descriptor of the file that took a lock, which it does only with none held.
struct Keeper {
  int fd;
  int users;
};

std::mutex mutex;
std::map<FileKey, Keeper> keepers;
std::map<int, FileKey> lockingFds;  // SQLite's descriptors that have locked, with their file

// The keeper descriptor for SQLite's fd, opened at its first lock; -1 when none can be had.
int KeeperFor(int fd) {
  if (auto it = lockingFds.find(fd); it != lockingFds.end()) return keepers.at(it->second).fd;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return -1;
  const FileKey key{st.st_dev, st.st_ino};
  auto k = keepers.find(key);
  if (k == keepers.end()) {
    const int flags = realFcntl(fd, F_GETFL);
    if (flags < 0) return -1;
    // The descriptor's own file, whatever its name is now: a new open file description of it.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const int kfd = ::open(self.c_str(), (flags & O_ACCMODE) | O_CLOEXEC);
    if (kfd < 0) return -1;
    struct stat kst {};
    if (::fstat(kfd, &kst) != 0 || kst.st_dev != st.st_dev || kst.st_ino != st.st_ino) {
      realClose(kfd);
      return -1;
    }
    k = keepers.emplace(key, Keeper{kfd, 0}).first;
  }
  ++k->second.users;
  lockingFds.emplace(fd, key);
  return k->second.fd;
}

int OfdCommand(int cmd) {
  switch (cmd) {
    case F_SETLK:
      return F_OFD_SETLK;
    case F_SETLKW:
      return F_OFD_SETLKW;
    case F_GETLK:
      return F_OFD_GETLK;
    default:
      return 0;
  }
}

int KeeperFcntl(int fd, int cmd, ...) {
  va_list ap;
  va_start(ap, cmd);
  const int ofd = OfdCommand(cmd);
  if (ofd == 0) {
    // SQLite's other uses take no argument or an integer one.
    if (cmd == F_GETFD || cmd == F_GETFL) {
      va_end(ap);
      return realFcntl(fd, cmd);
    }
    const long arg = va_arg(ap, long);
    va_end(ap);
    return realFcntl(fd, cmd, arg);
  }
  auto* lock = va_arg(ap, struct flock*);
  va_end(ap);
  int keeper = -1;
  {
    std::lock_guard<std::mutex> guard(mutex);
    keeper = KeeperFor(fd);
  }
  if (keeper < 0) return realFcntl(fd, cmd, lock);
  struct flock l = *lock;
  l.l_pid = 0;  // required of open-file-description locks
  const int rc = realFcntl(keeper, ofd, &l);
  // A kernel without such locks: the process's own, as SQLite would have taken them.
  if (rc < 0 && errno == EINVAL) return realFcntl(fd, cmd, lock);
  if (cmd == F_GETLK && rc == 0) *lock = l;
  return rc;
}

int KeeperClose(int fd) {
  {
    std::lock_guard<std::mutex> guard(mutex);
    if (auto it = lockingFds.find(fd); it != lockingFds.end()) {
      const FileKey key = it->second;
      lockingFds.erase(it);
      auto k = keepers.find(key);
      if (k != keepers.end() && --k->second.users == 0) {
        realClose(k->second.fd);
        keepers.erase(k);
      }
    }
  }
  return realClose(fd);
}

}  // namespace

void KeepDatabaseLocks() {
  static std::once_flag once;
  std::call_once(once, [] {
    sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
    if (!vfs || vfs->iVersion < 3 || !vfs->xSetSystemCall || !vfs->xGetSystemCall) return;
    auto fcntlCall = reinterpret_cast<FcntlCall>(vfs->xGetSystemCall(vfs, "fcntl"));
    auto closeCall = reinterpret_cast<CloseCall>(vfs->xGetSystemCall(vfs, "close"));
    if (!fcntlCall || !closeCall) return;
    realFcntl = fcntlCall;
    realClose = closeCall;
    // The unix file layers share one table of system calls, so this covers all of them.
    if (vfs->xSetSystemCall(vfs, "close", reinterpret_cast<sqlite3_syscall_ptr>(&KeeperClose)) != SQLITE_OK)
      return;
    if (vfs->xSetSystemCall(vfs, "fcntl", reinterpret_cast<sqlite3_syscall_ptr>(&KeeperFcntl)) != SQLITE_OK)
      vfs->xSetSystemCall(vfs, "close", reinterpret_cast<sqlite3_syscall_ptr>(closeCall));
  });
}

}  // namespace fw
