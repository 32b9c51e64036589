#pragma once
// The yEnc decoder: every part met in the input, in input order, into one output. Besides the bytes it
// reports whether the pcrc32/crc32 values of the "=yend" lines matched what was decoded, so a downloader
// never calls a corrupted file good.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace Code {

struct YencResult {
  int64_t bytes = 0;          // decoded bytes written
  int32_t parts = 0;          // "=ybegin" lines met
  int32_t crcMatched = 0;     // checksums that agreed with the decoded bytes
  int32_t crcMismatched = 0;  // checksums that did not
  bool CrcOk() const { return crcMismatched == 0; }
};

// Decodes a text handed in pieces of any size; the result does not depend on where it was cut.
class YencDecoder final {
 public:
  // out must have room for n bytes (a byte of input never yields more than one). Returns the bytes written.
  size_t Decode(const char* in, size_t n, char* out);
  // After the last piece: settles the checksum of a part without "=yend" and of the whole file.
  YencResult Finish();

 private:
  enum class State { Probe, Text, KeywordLine, KeywordCollect, Data, Escape };
  void StartPart();
  void EndPart();
  void HashOutput(const char* from, const char* to);
  void TextByte(unsigned char c);
  void KeywordCollectByte(unsigned char c);
  void ParseEndLine();

  State state_ = State::Probe;
  std::string probe_;
  std::string line_;        // text state: the first characters of the current line
  bool prevCR_ = false;     // text state: the byte before was a CR
  std::string collect_;     // an "=y" line inside the data, its first few characters
  bool capturing_ = false;  // after "=yend": collecting its keywords up to the line end
  std::string endLine_;

  bool inPart_ = false;
  uint32_t partCrc_ = 0;
  uint64_t partLen_ = 0;
  uint32_t fileCrc_ = 0;
  bool fileCrcExpected_ = false;
  uint32_t fileCrcWanted_ = 0;
  YencResult result_;
};

// The reads, decodes and writes of Code.DecodeYencFile go in blocks of this many bytes.
inline constexpr size_t kYencFileBlock = 1 << 20;

// Decodes the input file into the output file (created, or emptied when it exists; a symlink there is
// refused). Only the bytes the input holds when the call starts are read. betweenBlocks runs after
// every block so a cooperative thread can yield. Errors of the files throw std::system_error.
YencResult DecodeYencFile(const std::filesystem::path& input, const std::filesystem::path& output,
                          const std::function<void()>& betweenBlocks = {}, size_t blockSize = kYencFileBlock);

// Chooses the bulk loop: "portable", "sse2", "avx2", "avx512" or "best" (the default, picked from the
// processor). False when this processor lacks it. For tests and benchmarks, before any decoding starts.
bool UseYencDataLoop(std::string_view name);

// The same over a text in memory.
std::string DecodeYenc(std::string_view text, YencResult* result = nullptr);

}  // namespace Code
