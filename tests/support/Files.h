#pragma once
// Test support: reading and planting whole files byte for byte, and their times.
#include <cstdint>
#include <string>

namespace fw_test {

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& content);
// Writes the content anew beside the file and renames it into the file's place, as repair (par2) puts a
// mended file where the damaged one was: another file on disk, whatever its size and time.
void ReplaceFileBytes(const std::string& path, const std::string& content);
// Copies the file with its times and puts the copy in its place, as a backup restored or cp -p does: the
// same bytes and modification time, another inode. False when it could not.
bool CopyBackKeepingTimes(const std::string& path);
// Copies the folder `from` to the new folder `to` with every file's bytes and times, as cp -a or a backup
// restored does: the same names, sizes and modification times; other inodes. False when it could not.
bool CopyFolderKeepingTimes(const std::string& from, const std::string& to);
// Copies the folder `from` to the new folder `to` with every file's bytes but not their times, as a plain
// cp -r does: each copy is written now. False when it could not.
bool CopyFolderWithoutTimes(const std::string& from, const std::string& to);
// Sets the file's modification time to now, as touch does. False when it could not.
bool Touch(const std::string& path);
// The file's modification time in nanoseconds, -1 when there is none to read.
int64_t ModifiedAt(const std::string& path);
// A file written now may carry the very time an earlier write had, as a clock that has not ticked since
// gives it: such a file's time is set a second later than `than`, as a moment later would have made it.
// False when it could not.
bool TimeLaterThan(const std::string& path, int64_t than);
// Whether this process holds the file open: a reader of it (a worker, a thread) is at work.
bool OpenHere(const std::string& path);

}  // namespace fw_test
