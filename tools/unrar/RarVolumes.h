#pragma once
// What the command needs to know about a RAR set before libarchive reads it: every volume of the set,
// and the archive comment, which libarchive does not hand out.
#include <cstdint>
#include <string>
#include <vector>

namespace unrar {

// The volumes of the set that path belongs to, first volume first, as far as they exist on disk:
// name.partN.rar numbering (any digit count) and the old name.rar, name.r00, name.r01 ... numbering.
// A path that fits neither, or whose first volume is missing, starts the list itself.
std::vector<std::string> VolumeSet(const std::string& path);

// The comment stored uncompressed in the archive's first volume (RAR 4 and RAR 5); "" when there is
// none or it is compressed.
std::string ArchiveComment(const std::string& path);

// The checksum the set stores for each file it starts, in the order of the files, so the data can be
// checked: libarchive does not check stored entries. A RAR 5 file split across volumes is not checked
// here (complete stays false).
struct StoredFile {
  std::string name;  // "/" between folders
  uint32_t crc = 0;
  bool complete = false;  // its last part was found
};
std::vector<StoredFile> StoredChecksums(const std::vector<std::string>& volumes);

// Whether an entry's name would leave the destination: absolute, or with a ".." component.
bool EscapesDestination(const std::string& name);

}  // namespace unrar
