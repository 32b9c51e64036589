#pragma once
// Test support: reading and planting whole files byte for byte.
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

}  // namespace fw_test
