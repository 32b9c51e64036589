#pragma once
// The checksum of a file kept for repair, taken while its bytes are placed and never by reading the file
// again: the crc32 (zlib's, as yEnc's) of each part the decoder already computed, folded in file order with
// the crc32 of the zero runs between them. With the file's size it tells the kept bytes again after a touch
// or a copy without times. Records of earlier builds hold a BLAKE2b of the file instead; both stay readable.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace news {

// The crc32 of `length` zero bytes, in O(log length) combines and no buffer of zeros.
uint32_t Crc32OfZeros(int64_t length);
// The crc32 of bytes a followed by bytes b, given their crc32s and b's length.
uint32_t Crc32Combine(uint32_t a, uint32_t b, int64_t lengthOfB);

// A piece of a file and the crc32 of its bytes.
struct CrcPiece {
  int64_t at = 0;
  int64_t length = 0;
  uint32_t crc = 0;
};
// The crc32 of a file of `size` bytes made of these pieces, which do not overlap, and zeros wherever no
// piece is. Pieces at or beyond the end count for nothing.
uint32_t Crc32OfPlaced(std::vector<CrcPiece> pieces, int64_t size);

// A kept file's checksum as its record holds it: "crc32:" and eight lower-case hex digits.
std::string KeptChecksumOf(uint32_t crc);
// The crc32 a kept checksum of that form holds; none for another form.
std::optional<uint32_t> CrcOfKeptChecksum(const std::string& checksum);
// The crc32 of a post's whole file as a record holds it ("" for none), and back.
std::string CrcText(std::optional<uint32_t> crc);
std::optional<uint32_t> CrcOfText(const std::string& text);

// The crc32 of a regular file's bytes, read in blocks and never through a link; none when it cannot be
// read through. Long work for a large file: call it in a worker.
std::optional<uint32_t> Crc32OfFile(const std::filesystem::path& file);
// The file's checksum in the form of `recorded`, a kept record's checksum: the crc32 form, or the BLAKE2b
// of the records before it (64 hex digits); none when the file cannot be read or the form is not known.
// Reads the whole file: call it in a worker.
std::optional<std::string> ChecksumLike(const std::string& recorded, const std::filesystem::path& file);

}  // namespace news
