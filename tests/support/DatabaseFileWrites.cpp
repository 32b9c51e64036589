/*
 * Counts writes to one database file by swapping the write system calls of SQLite's unix VFS for
 * wrappers that check the file behind each descriptor and then forward to the saved call. The
 * constructor records the file's device and inode and the constructing thread, then installs the
 * wrappers; the destructor puts the saved calls back. All state lives in file-scope globals shared
 * by the wrappers, so only one instance can work at a time.
 */
#include "support/DatabaseFileWrites.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace fw_test {

namespace {

using PwriteCall = ssize_t (*)(int, const void*, size_t, off_t);
using Pwrite64Call = ssize_t (*)(int, const void*, size_t, off64_t);
using WriteCall = ssize_t (*)(int, const void*, size_t);

// The write calls the unix file layer may use, whichever its build chose.
const char* const kCalls[] = {"pwrite", "pwrite64", "write"};
// Holds the saved calls, indexed like kCalls and kCounted; a null entry means the VFS had no such
// call and nothing was swapped for it.
sqlite3_syscall_ptr original[3] = {};

dev_t fileDev = 0;
ino_t fileIno = 0;
std::thread::id owner;
std::atomic<int64_t> onOwner{0};
std::atomic<int64_t> onOthers{0};

// Matches by device and inode rather than by path or descriptor, so a write through any descriptor
// open on the file counts; a failed fstat counts nothing.
void Count(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_dev != fileDev || st.st_ino != fileIno) return;
  (std::this_thread::get_id() == owner ? onOwner : onOthers)++;
}

ssize_t CountedPwrite(int fd, const void* data, size_t n, off_t at) {
  Count(fd);
  return reinterpret_cast<PwriteCall>(original[0])(fd, data, n, at);
}

ssize_t CountedPwrite64(int fd, const void* data, size_t n, off64_t at) {
  Count(fd);
  return reinterpret_cast<Pwrite64Call>(original[1])(fd, data, n, at);
}

ssize_t CountedWrite(int fd, const void* data, size_t n) {
  Count(fd);
  return reinterpret_cast<WriteCall>(original[2])(fd, data, n);
}

const sqlite3_syscall_ptr kCounted[] = {reinterpret_cast<sqlite3_syscall_ptr>(&CountedPwrite),
                                        reinterpret_cast<sqlite3_syscall_ptr>(&CountedPwrite64),
                                        reinterpret_cast<sqlite3_syscall_ptr>(&CountedWrite)};

sqlite3_vfs* Unix() { return sqlite3_vfs_find("unix"); }

}  // namespace

DatabaseFileWrites::DatabaseFileWrites(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("DatabaseFileWrites: no file " + path);
  fileDev = st.st_dev;
  fileIno = st.st_ino;
  // The counters are reset here, so each instance starts from zero.
  owner = std::this_thread::get_id();
  onOwner = 0;
  onOthers = 0;
  sqlite3_vfs* vfs = Unix();
  for (int i = 0; i < 3; ++i) {
    original[i] = vfs->xGetSystemCall(vfs, kCalls[i]);
    // A call this build does not use stays as it is.
    if (original[i]) vfs->xSetSystemCall(vfs, kCalls[i], kCounted[i]);
  }
}

DatabaseFileWrites::~DatabaseFileWrites() {
  sqlite3_vfs* vfs = Unix();
  for (int i = 0; i < 3; ++i)
    if (original[i]) vfs->xSetSystemCall(vfs, kCalls[i], original[i]);
}

int64_t DatabaseFileWrites::OnThisThread() const { return onOwner; }
int64_t DatabaseFileWrites::OnOtherThreads() const { return onOthers; }

}  // namespace fw_test
