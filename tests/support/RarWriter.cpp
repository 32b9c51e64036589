#include "support/RarWriter.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>

#include "support/Files.h"

namespace fw_test {

namespace {

constexpr uint8_t kMainHead = 0x73;
constexpr uint8_t kFileHead = 0x74;
constexpr uint8_t kNewSubHead = 0x7a;
constexpr uint8_t kEndArcHead = 0x7b;

constexpr uint16_t kVolume = 0x0001;
constexpr uint16_t kNewNumbering = 0x0010;
constexpr uint16_t kFirstVolume = 0x0100;
constexpr uint16_t kSplitBefore = 0x0001;
constexpr uint16_t kSplitAfter = 0x0002;
constexpr uint16_t kLongBlock = 0x8000;
constexpr uint16_t kNextVolume = 0x0001;

constexpr uint32_t kDosTime = (40u << 25) | (1u << 21) | (1u << 16);  // 2020-01-01 00:00:00

void Put16(std::string& b, uint32_t v) {
  b += static_cast<char>(v & 0xff);
  b += static_cast<char>((v >> 8) & 0xff);
}

void Put32(std::string& b, uint32_t v) {
  Put16(b, v & 0xffff);
  Put16(b, v >> 16);
}

// A block: its CRC is the low half of the CRC-32 of everything after the CRC field.
std::string Block(uint8_t type, uint16_t flags, const std::string& body) {
  std::string rest;
  rest += static_cast<char>(type);
  Put16(rest, flags);
  Put16(rest, static_cast<uint32_t>(body.size() + 7));
  rest += body;
  std::string out;
  Put16(out, static_cast<uint32_t>(RarCrc32(rest) & 0xffff));
  return out + rest;
}

std::string MainHeader(uint16_t flags) { return Block(kMainHead, flags, std::string(6, '\0')); }

// A file header (or the comment sub-block) followed by its stored data.
std::string FileBlock(uint8_t type, uint16_t flags, const std::string& name, const std::string& part,
                      uint64_t unpackedSize, uint32_t crc, uint32_t attributes) {
  std::string body;
  Put32(body, static_cast<uint32_t>(part.size()));
  Put32(body, static_cast<uint32_t>(unpackedSize));
  body += static_cast<char>(3);  // Unix
  Put32(body, crc);
  Put32(body, kDosTime);
  body += static_cast<char>(29);    // version needed
  body += static_cast<char>(0x30);  // stored
  Put16(body, static_cast<uint32_t>(name.size()));
  Put32(body, attributes);
  body += name;
  return Block(type, static_cast<uint16_t>(flags | kLongBlock), body) + part;
}

std::string CommentBlock(const std::string& comment) {
  if (comment.empty()) return {};
  return FileBlock(kNewSubHead, 0, "CMT", comment, comment.size(), static_cast<uint32_t>(RarCrc32(comment)),
                   0);
}

std::string VolumeName(const std::string& baseName, size_t index, size_t count, RarVolumeNaming naming) {
  if (naming == RarVolumeNaming::PartN) {
    const std::string n = std::to_string(index + 1);
    const size_t width = std::to_string(count).size();
    return baseName + ".part" + std::string(width > n.size() ? width - n.size() : 0, '0') + n + ".rar";
  }
  if (index == 0) return baseName + ".rar";
  const std::string n = std::to_string(index - 1);
  return baseName + ".r" + (n.size() < 2 ? "0" : "") + n;
}

}  // namespace

unsigned long RarCrc32(const std::string& data) {
  static const auto table = [] {
    std::vector<uint32_t> t(256);
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t c = 0xffffffffu;
  for (unsigned char ch : data) c = table[(c ^ ch) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

namespace {

// RAR 5 variable-length integer.
void PutVInt(std::string& b, uint64_t v) {
  do {
    uint8_t c = v & 0x7f;
    v >>= 7;
    if (v) c |= 0x80;
    b += static_cast<char>(c);
  } while (v);
}

// A RAR 5 header: CRC-32 of everything from the size field on, then size, type, flags and the body.
std::string Header5(uint64_t type, uint64_t flags, const std::string& fields, const std::string& data = "") {
  std::string rest;
  PutVInt(rest, type);
  PutVInt(rest, flags);
  if (flags & 0x0002) PutVInt(rest, data.size());
  rest += fields;
  std::string sized;
  PutVInt(sized, rest.size());
  sized += rest;
  std::string out;
  Put32(out, static_cast<uint32_t>(RarCrc32(sized)));
  return out + sized + data;
}

std::string FileHeader5(uint64_t type, uint64_t flags, const std::string& name, const std::string& part,
                        uint64_t unpackedSize, uint32_t crc, uint64_t attributes) {
  std::string f;
  PutVInt(f, 0x0004);  // CRC-32 present
  PutVInt(f, unpackedSize);
  PutVInt(f, attributes);
  Put32(f, crc);
  PutVInt(f, 0);  // version 0, stored
  PutVInt(f, 1);  // Unix
  PutVInt(f, name.size());
  f += name;
  return Header5(type, flags | 0x0002, f, part);
}

struct Layout {
  std::string mark;
  std::function<std::string(size_t index, size_t count, bool partNaming)> main;
  std::function<std::string(const std::string& comment)> comment;
  // One part of an entry; before / after: the entry goes on from the previous / into the next volume.
  std::function<std::string(const RarEntry& e, const std::string& part, bool before, bool after)> file;
  std::function<std::string(bool more)> end;
};

Layout LayoutOf(RarVersion version) {
  if (version == RarVersion::Rar4) {
    return {std::string("Rar!\x1a\x07\x00", 7),
            [](size_t index, size_t count, bool partNaming) {
              uint16_t flags = 0;
              if (count > 1 || index > 0) flags |= kVolume;
              if (count > 1 && index == 0) flags |= kFirstVolume;
              if (count > 1 && partNaming) flags |= kNewNumbering;
              return MainHeader(flags);
            },
            CommentBlock,
            [](const RarEntry& e, const std::string& part, bool before, bool after) {
              uint16_t flags = 0;
              if (before) flags |= kSplitBefore;
              if (after) flags |= kSplitAfter;
              // Parts before the last carry their own CRC, the last one the whole file's.
              const auto crc = static_cast<uint32_t>(after ? RarCrc32(part) : RarCrc32(e.data));
              return FileBlock(kFileHead, flags, e.name, part, e.data.size(), crc, e.mode);
            },
            [](bool more) { return Block(kEndArcHead, more ? kNextVolume : 0, ""); }};
  }
  return {std::string("Rar!\x1a\x07\x01\x00", 8),
          [](size_t index, size_t count, bool) {
            std::string f;
            PutVInt(f, (count > 1 ? 0x0001 : 0) | (index > 0 ? 0x0002 : 0));
            if (index > 0) PutVInt(f, index);
            return Header5(1, 0, f);
          },
          [](const std::string& comment) {
            if (comment.empty()) return std::string();
            return FileHeader5(3, 0, "CMT", comment, comment.size(), static_cast<uint32_t>(RarCrc32(comment)),
                               0);
          },
          [](const RarEntry& e, const std::string& part, bool before, bool after) {
            uint64_t flags = 0;
            if (before) flags |= 0x0008;
            if (after) flags |= 0x0010;
            const auto crc = static_cast<uint32_t>(after ? RarCrc32(part) : RarCrc32(e.data));
            return FileHeader5(2, flags, e.name, part, e.data.size(), crc, e.mode);
          },
          [](bool more) {
            std::string f;
            PutVInt(f, more ? 1 : 0);
            return Header5(5, 0, f);
          }};
}

}  // namespace

void WriteRar(const std::string& path, const std::vector<RarEntry>& entries, const std::string& comment,
              RarVersion version) {
  const Layout l = LayoutOf(version);
  std::string out = l.mark + l.main(0, 1, false) + l.comment(comment);
  for (const RarEntry& e : entries) out += l.file(e, e.data, false, false);
  out += l.end(false);
  WriteFileBytes(path, out);
}

std::vector<std::string> WriteRarVolumes(const std::string& folder, const std::string& baseName,
                                         const std::vector<RarEntry>& entries, size_t dataPerVolume,
                                         RarVolumeNaming naming, const std::string& comment,
                                         RarVersion version) {
  if (dataPerVolume == 0) throw std::invalid_argument("dataPerVolume");
  const Layout l = LayoutOf(version);
  // First the blocks of each volume, then the names, which depend on how many volumes there are.
  std::vector<std::string> volumes(1);
  size_t budget = dataPerVolume;
  volumes.back() += l.comment(comment);
  for (const RarEntry& e : entries) {
    size_t done = 0;
    do {
      if (budget == 0) {
        volumes.emplace_back();
        budget = dataPerVolume;
      }
      const size_t n = std::min(budget, e.data.size() - done);
      volumes.back() += l.file(e, e.data.substr(done, n), done > 0, done + n < e.data.size());
      done += n;
      budget -= n;
    } while (done < e.data.size());
  }

  std::vector<std::string> paths;
  for (size_t i = 0; i < volumes.size(); ++i) {
    const std::string out = l.mark + l.main(i, volumes.size(), naming == RarVolumeNaming::PartN) +
                            volumes[i] + l.end(i + 1 < volumes.size());
    paths.push_back(folder + "/" + VolumeName(baseName, i, volumes.size(), naming));
    WriteFileBytes(paths.back(), out);
  }
  return paths;
}

}  // namespace fw_test
