/*
 * Finds the volumes of a multi-part RAR archive, reads an archive comment and lists the per-file
 * checksums stored in the archive, by parsing RAR 4 and RAR 5 block headers directly. VolumeSet
 * handles the "name.partN.rar" and "name.rar, name.r00…" naming schemes. ArchiveComment scans the
 * start of one file for the earlier signature and walks headers until a block named "CMT".
 * StoredChecksums tries the RAR 5 walk over every volume and uses the RAR 4 walk only when that
 * yields no entries. EscapesDestination separately checks entry names for absolute paths and ".."
 * components.
 */
#include "RarVolumes.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>

namespace unrar {

namespace {

// True only for a regular file that stat can reach; directories and missing paths give false.
bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Pads with zeros on the left up to width and never truncates, e.g. Number(7, 2) is "07" and
// Number(123, 2) is "123".
std::string Number(long n, size_t width) {
  std::string s = std::to_string(n);
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  return s;
}

// name.partN.rar: head is the path up to the digits, tail from ".rar" on.
bool SplitPartName(const std::string& path, std::string& head, long& number, size_t& width,
                   std::string& tail) {
  // Matching uses the lowercased copy so ".PART2.RAR" is accepted, while head and tail are cut
  // from the original path to keep its case.
  const std::string lower = Lower(path);
  if (!EndsWith(lower, ".rar")) return false;
  const size_t digitsEnd = path.size() - 4;
  size_t digitsStart = digitsEnd;
  while (digitsStart > 0 && std::isdigit(static_cast<unsigned char>(path[digitsStart - 1]))) --digitsStart;
  if (digitsStart == digitsEnd || digitsStart < 5 || lower.compare(digitsStart - 5, 5, ".part") != 0)
    return false;
  const size_t slash = path.rfind('/');
  // Rejects a name whose ".part" starts right after the last slash, leaving no base name.
  if (slash != std::string::npos && slash + 1 >= digitsStart - 5) return false;  // ".part1.rar" alone
  head = path.substr(0, digitsStart);
  width = digitsEnd - digitsStart;
  // Example: "dir/a.part03.rar" gives head "dir/a.part", width 2, number 3, tail ".rar".
  number = std::stol(path.substr(digitsStart, width));
  tail = path.substr(digitsEnd);
  return true;
}

// Least significant byte first; the caller must ensure at + 4 <= b.size().
uint32_t Le32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

uint16_t Le16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1])
                                                                       << 8);
}

// RAR 5 variable-length integer; false when it runs past the end.
bool VInt(const std::string& b, size_t& at, uint64_t& value) {
  // Each byte adds 7 low bits and a set high bit means another byte follows, e.g. 0x85 0x01 gives
  // 5 | 1 << 7 = 133. at ends past the last byte read. The result is also false after ten
  // continuation bytes.
  value = 0;
  for (int shift = 0; shift < 64 && at < b.size(); shift += 7) {
    const auto c = static_cast<unsigned char>(b[at++]);
    value |= static_cast<uint64_t>(c & 0x7f) << shift;
    if (!(c & 0x80)) return true;
  }
  return false;
}

const std::string kRar4Mark("Rar!\x1a\x07\x00", 7);
const std::string kRar5Mark("Rar!\x1a\x07\x01\x00", 8);

// Old-style blocks up to the first file: a comment is a sub-block named "CMT".
std::string Rar4Comment(const std::string& b, size_t pos) {
  // Each block has type at +2, flags at +3 and header size at +5. The walk stops at the first 0x74
  // block, which StoredChecksums reads as a file, or at a 0x7b block.
  while (pos + 7 <= b.size()) {
    const unsigned type = static_cast<unsigned char>(b[pos + 2]);
    const uint16_t flags = Le16(b, pos + 3);
    const uint16_t headSize = Le16(b, pos + 5);
    // A header size below 7 stops the walk, which also guarantees pos advances on every pass.
    if (headSize < 7 || type == 0x74 || type == 0x7b) return {};
    uint64_t addSize = 0;
    // Flag 0x8000 means a 4-byte data size follows the base header, and that data is skipped along
    // with the header.
    if ((flags & 0x8000) && pos + 11 <= b.size()) addSize = Le32(b, pos + 7);
    if (type == 0x7a && pos + 32 <= b.size()) {
      const unsigned method = static_cast<unsigned char>(b[pos + 25]);
      const uint16_t nameSize = Le16(b, pos + 26);
      const size_t nameAt = pos + 32 + ((flags & 0x100) ? 8 : 0);
      if (nameAt + nameSize <= b.size() && b.compare(nameAt, nameSize, "CMT") == 0 && nameSize == 3) {
        const size_t dataAt = pos + headSize;
        // Only method byte 0x30 returns text; any other method gives an empty comment.
        if (method != 0x30 || dataAt > b.size()) return {};
        // Clipped to the bytes actually read, so a comment cut off by the buffer comes back
        // partial.
        return b.substr(dataAt, std::min<uint64_t>(addSize, b.size() - dataAt));
      }
    }
    pos += headSize + addSize;
  }
  return {};
}

std::string Rar5Comment(const std::string& b, size_t pos) {
  // A RAR 5 header is a 4-byte CRC, then a varint size counted from the end of that varint, then
  // the type and flags varints.
  while (pos + 4 < b.size()) {
    size_t at = pos + 4;
    uint64_t headerSize = 0, type = 0, flags = 0, extraSize = 0, dataSize = 0;
    if (!VInt(b, at, headerSize)) return {};
    const size_t headerEnd = at + headerSize;
    if (headerEnd > b.size() || !VInt(b, at, type) || !VInt(b, at, flags)) return {};
    // Flag 1 adds an extra-area size, and flag 2 adds the data-area size used to skip past the
    // data.
    if ((flags & 1) && !VInt(b, at, extraSize)) return {};
    if ((flags & 2) && !VInt(b, at, dataSize)) return {};
    if (type == 2 || type == 4 || type == 5) return {};  // a file, encryption or the end: no comment before
    if (type == 3) {
      uint64_t fileFlags = 0, unpacked = 0, attributes = 0, compression = 0, hostOS = 0, nameLength = 0;
      if (!VInt(b, at, fileFlags) || !VInt(b, at, unpacked) || !VInt(b, at, attributes)) return {};
      // File flags 2 and 4 each add a 4-byte field that is skipped here.
      if (fileFlags & 2) at += 4;
      if (fileFlags & 4) at += 4;
      if (!VInt(b, at, compression) || !VInt(b, at, hostOS) || !VInt(b, at, nameLength)) return {};
      if (nameLength == 3 && at + 3 <= b.size() && b.compare(at, 3, "CMT") == 0) {
        // Compression bits 7–9 must be zero. The comment text is the data area right after the
        // header.
        if (((compression >> 7) & 7) != 0 || headerEnd > b.size()) return {};
        return b.substr(headerEnd, std::min<uint64_t>(dataSize, b.size() - headerEnd));
      }
    }
    pos = headerEnd + dataSize;
  }
  return {};
}

}  // namespace

std::vector<std::string> VolumeSet(const std::string& path) {
  std::vector<std::string> out;
  std::string head, tail;
  long number = 0;
  size_t width = 0;
  if (SplitPartName(path, head, number, width, tail)) {
    // Starts at 1 when part 1 exists at the same width, otherwise at the given number, and stops
    // at the first gap. With part1 to part4 present, a.part3.rar yields parts 1–4. If the given
    // path itself does not exist, it is returned alone.
    long n = IsFile(head + Number(1, width) + tail) ? 1 : number;
    for (; IsFile(head + Number(n, width) + tail); ++n) out.push_back(head + Number(n, width) + tail);
    if (out.empty()) out.push_back(path);
    return out;
  }

  const std::string lower = Lower(path);
  std::string first = path;
  if (lower.size() > 4 && lower[lower.size() - 4] == '.' && lower[lower.size() - 3] == 'r' &&
      std::isdigit(static_cast<unsigned char>(lower[lower.size() - 2])) &&
      std::isdigit(static_cast<unsigned char>(lower.back()))) {
    // name.r00 or a later volume: the set starts at name.rar when it is there.
    const std::string base = path.substr(0, path.size() - 3);
    // The case of the 'r' picks ".rar" or ".RAR" for the first volume.
    const bool upper = path[path.size() - 3] == 'R';
    if (IsFile(base + (upper ? "RAR" : "rar"))) first = base + (upper ? "RAR" : "rar");
  }
  // Any other name, including a ".r00" whose ".rar" is missing, is returned alone.
  if (!EndsWith(Lower(first), ".rar")) return {path};
  out.push_back(first);
  const std::string base = first.substr(0, first.size() - 3);
  const char r = first[first.size() - 3] == 'R' ? 'R' : 'r';
  // Adds .r00 to .r99, keeping the first volume's 'r' case, and stops at the first missing number.
  for (int n = 0; n < 100; ++n) {
    const std::string next = base + r + Number(n, 2);
    if (!IsFile(next)) break;
    out.push_back(next);
  }
  return out;
}

std::string ArchiveComment(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  // Comments sit in the first blocks; a self-extracting stub may come before the marker.
  std::string b(1 << 20, '\0');
  in.read(b.data(), static_cast<std::streamsize>(b.size()));
  b.resize(static_cast<size_t>(in.gcount()));
  const size_t at5 = b.find(kRar5Mark);
  const size_t at4 = b.find(kRar4Mark);
  // Whichever signature appears first wins; the two differ at byte 6, so they cannot tie.
  if (at5 != std::string::npos && (at4 == std::string::npos || at5 <= at4))
    return Rar5Comment(b, at5 + kRar5Mark.size());
  if (at4 != std::string::npos) return Rar4Comment(b, at4 + kRar4Mark.size());
  return {};
}

namespace {

// RAR 5: the checksum of a file that is not split (a split file's parts are left to libarchive).
std::vector<StoredFile> Rar5Files(const std::vector<std::string>& volumes) {
  std::vector<StoredFile> files;
  for (const std::string& v : volumes) {
    std::ifstream in(v, std::ios::binary);
    std::string mark(8, '\0');
    // Every volume must begin exactly with the RAR 5 signature. Otherwise the whole result is
    // empty, and StoredChecksums falls back to RAR 4.
    if (!in.read(mark.data(), 8) || mark != kRar5Mark) return {};
    for (;;) {
      // CRC and up to 3 bytes of the size are enough to learn the header's length.
      std::string h(7, '\0');
      in.read(h.data(), 7);
      // Fewer than 5 bytes left means the end of the volume.
      if (in.gcount() < 5) break;
      size_t at = 4;
      uint64_t headerSize = 0;
      // The header size is capped at 2 MiB, which bounds the buffer allocation.
      if (!VInt(h, at, headerSize) || headerSize > (1u << 21)) break;
      const size_t total = at + headerSize;
      h.resize(total);
      if (total > 7 && !in.read(h.data() + 7, static_cast<std::streamsize>(total - 7))) break;
      uint64_t type = 0, flags = 0, extraSize = 0, dataSize = 0;
      if (!VInt(h, at, type) || !VInt(h, at, flags)) break;
      if ((flags & 1) && !VInt(h, at, extraSize)) break;
      if ((flags & 2) && !VInt(h, at, dataSize)) break;
      if (type == 4 || type == 5) break;  // encrypted headers, or the end of this volume
      if (type == 2) {
        uint64_t fileFlags = 0, unpacked = 0, attributes = 0, compression = 0, hostOS = 0, nameLength = 0;
        uint32_t crc = 0;
        if (!VInt(h, at, fileFlags) || !VInt(h, at, unpacked) || !VInt(h, at, attributes)) break;
        if (fileFlags & 2) at += 4;
        if ((fileFlags & 4) && at + 4 <= h.size()) crc = Le32(h, at);
        if (fileFlags & 4) at += 4;
        if (!VInt(h, at, compression) || !VInt(h, at, hostOS) || !VInt(h, at, nameLength)) break;
        // Headers with general flag 0x08 add no entry. An entry is marked complete only when a CRC
        // field was present and flag 0x10 is clear.
        if (!(flags & 0x08)) {
          files.push_back({h.substr(std::min(at, h.size()), nameLength), crc, false});
          files.back().complete = (fileFlags & 4) && !(flags & 0x10);
        }
      }
      // Skips the data area; seeking past the end makes the next read fail, which ends the loop.
      in.seekg(static_cast<std::streamoff>(dataSize), std::ios::cur);
    }
  }
  return files;
}

}  // namespace

std::vector<StoredFile> StoredChecksums(const std::vector<std::string>& volumes) {
  std::vector<StoredFile> files = Rar5Files(volumes);
  if (!files.empty()) return files;
  for (const std::string& v : volumes) {
    std::ifstream in(v, std::ios::binary);
    std::string mark(7, '\0');
    // Same rule as RAR 5: a volume lacking the RAR 4 signature empties the whole result.
    if (!in.read(mark.data(), 7) || mark != kRar4Mark) return {};
    for (;;) {
      std::string h(7, '\0');
      if (!in.read(h.data(), 7)) break;
      const unsigned type = static_cast<unsigned char>(h[2]);
      const uint16_t flags = Le16(h, 3);
      const uint16_t headSize = Le16(h, 5);
      if (headSize < 7 || type == 0x7b) break;
      h.resize(headSize);
      if (!in.read(h.data() + 7, headSize - 7)) break;
      uint64_t addSize = (flags & 0x8000) && headSize >= 11 ? Le32(h, 7) : 0;
      if (type == 0x74 && headSize >= 32) {
        // Flag 0x100 adds the high 32 bits of the packed size at offset 32 and moves the name to
        // offset 40.
        if (flags & 0x100 && headSize >= 40) addSize |= static_cast<uint64_t>(Le32(h, 32)) << 32;
        const uint16_t nameSize = Le16(h, 26);
        const size_t nameAt = (flags & 0x100) ? 40 : 32;
        std::string name = h.substr(std::min<size_t>(nameAt, h.size()), nameSize);
        name = name.substr(0, name.find('\0'));  // a Unicode form may follow the plain name
        std::replace(name.begin(), name.end(), '\\', '/');
        // A block with flag 0x0001 adds no entry but can finish the previous one. When 0x0002 is
        // clear, the CRC at offset 16 is stored and the entry is marked complete. So for a file
        // spread over volumes, the first block creates the entry and the last block supplies its
        // CRC.
        if (!(flags & 0x0001)) files.push_back({name, 0, false});
        if (!files.empty() && !(flags & 0x0002)) {
          files.back().crc = Le32(h, 16);
          files.back().complete = true;
        }
      }
      in.seekg(static_cast<std::streamoff>(addSize), std::ios::cur);
    }
  }
  return files;
}

// Empty names, a leading slash or backslash, or any component exactly ".." between '/' or '\\'
// count as escaping. For example, "a/../b" is true and "a/..b" is false.
bool EscapesDestination(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return true;
  size_t start = 0;
  // Using <= lets a trailing empty component be checked; the loop ends once start reaches size +
  // 1.
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace unrar
