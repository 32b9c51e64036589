#include "news/KeptCrc.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "framework/Digest.h"

namespace news {

namespace {

constexpr const char* kCrcForm = "crc32:";

bool IsHex(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

uint32_t Crc32Combine(uint32_t a, uint32_t b, int64_t lengthOfB) {
  if (lengthOfB <= 0) return a;
  return static_cast<uint32_t>(crc32_combine(a, b, static_cast<z_off_t>(lengthOfB)));
}

uint32_t Crc32OfZeros(int64_t length) {
  // Runs of zeros doubled: the run of 2^k zeros is two runs of 2^(k-1); the whole is the runs of its bits.
  const unsigned char zero = 0;
  uint32_t run = static_cast<uint32_t>(crc32(0, &zero, 1));
  int64_t runLength = 1;
  uint32_t crc = 0;
  for (int64_t left = std::max<int64_t>(length, 0); left > 0; left >>= 1) {
    if (left & 1) crc = Crc32Combine(crc, run, runLength);
    if (left > 1) {
      run = Crc32Combine(run, run, runLength);
      runLength *= 2;
    }
  }
  return crc;
}

uint32_t Crc32OfPlaced(std::vector<CrcPiece> pieces, int64_t size) {
  std::sort(pieces.begin(), pieces.end(), [](const CrcPiece& x, const CrcPiece& y) { return x.at < y.at; });
  uint32_t crc = 0;
  int64_t at = 0;
  for (const CrcPiece& p : pieces) {
    if (p.length <= 0 || p.at >= size || p.at < at) continue;
    crc = Crc32Combine(crc, Crc32OfZeros(p.at - at), p.at - at);
    crc = Crc32Combine(crc, p.crc, p.length);
    at = p.at + p.length;
  }
  return Crc32Combine(crc, Crc32OfZeros(size - at), size - at);
}

std::string KeptChecksumOf(uint32_t crc) { return kCrcForm + CrcText(crc); }

std::optional<uint32_t> CrcOfKeptChecksum(const std::string& checksum) {
  if (checksum.rfind(kCrcForm, 0) != 0) return std::nullopt;
  return CrcOfText(checksum.substr(std::string_view(kCrcForm).size()));
}

std::string CrcText(std::optional<uint32_t> crc) {
  if (!crc) return {};
  char text[9];
  std::snprintf(text, sizeof text, "%08x", *crc);
  return text;
}

std::optional<uint32_t> CrcOfText(const std::string& text) {
  if (text.size() != 8 || !IsHex(text)) return std::nullopt;
  return static_cast<uint32_t>(std::stoul(text, nullptr, 16));
}

std::optional<uint32_t> Crc32OfFile(const std::filesystem::path& file) {
  uLong crc = crc32(0, nullptr, 0);
  if (!fw::ReadFileBlocks(file, [&crc](const char* bytes, size_t n) {
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes), static_cast<uInt>(n));
      }))
    return std::nullopt;
  return static_cast<uint32_t>(crc);
}

std::optional<std::string> ChecksumLike(const std::string& recorded, const std::filesystem::path& file) {
  if (recorded.rfind(kCrcForm, 0) == 0) {
    const std::optional<uint32_t> crc = Crc32OfFile(file);
    if (!crc) return std::nullopt;
    return KeptChecksumOf(*crc);
  }
  if (recorded.size() == 64 && IsHex(recorded)) return fw::Blake2bHexOfFile(file);
  return std::nullopt;
}

}  // namespace news
