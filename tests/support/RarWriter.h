#pragma once
// Test support: writes RAR archives (the 4.x block layout and the 5.0 header layout) with stored
// (uncompressed) entries, single or split into volumes, from the published format descriptions: marker,
// main header, an optional "CMT" comment, file headers with their data, end-of-archive header. Enough for
// the extraction tests; no compression.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fw_test {

struct RarEntry {
  std::string name;  // as stored, "/" between folders ("../escape" is stored as given)
  std::string data;
  uint32_t mode = 0100644;  // the Unix mode the archive stores for it
};

enum class RarVersion { Rar4, Rar5 };

enum class RarVolumeNaming {
  PartN,     // name.part1.rar, name.part2.rar, ...
  OldStyle,  // name.rar, name.r00, name.r01, ...
};

// One archive holding every entry.
void WriteRar(const std::string& path, const std::vector<RarEntry>& entries, const std::string& comment = "",
              RarVersion version = RarVersion::Rar4);

// A set of volumes in folder, each carrying at most dataPerVolume bytes of entry data (entries are split
// across volumes as needed). Returns the volume paths, first volume first.
std::vector<std::string> WriteRarVolumes(const std::string& folder, const std::string& baseName,
                                         const std::vector<RarEntry>& entries, size_t dataPerVolume,
                                         RarVolumeNaming naming, const std::string& comment = "",
                                         RarVersion version = RarVersion::Rar4);

// CRC-32 as the archive stores it.
unsigned long RarCrc32(const std::string& data);

}  // namespace fw_test
