#pragma once
// The yEnc decoder: every part met in the input, in input order, into one output. Besides the bytes it
// reports, for each part and for the whole file apart, whether the checksums and sizes of the "=yend"
// lines matched what was decoded: a damaged part, a missing part and a part that carried no checksum
// can all be told apart, and decoding only some parts of a set is not taken for damage.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Code {

enum class YencCheck : uint8_t { Absent, Ok, Bad };

struct YencResult {
  int64_t bytes = 0;           // decoded bytes written
  int64_t fileSize = -1;       // size= of the first "=ybegin" line: the whole file as posted; -1 when absent
  int32_t parts = 0;           // "=ybegin" lines met
  int32_t partsCrcOk = 0;      // parts whose own checksum (pcrc32, or a single part's crc32) matched
  int32_t partsCrcBad = 0;     // parts whose own checksum did not: damaged
  int32_t partsCrcAbsent = 0;  // parts without a checksum of their own, or whose "=yend" never came
  int32_t partsSizeBad = 0;    // parts whose "=yend" size= differs from the bytes decoded for them, and
                               // whose own checksum does not vouch for those bytes
  // The crc32 a multi-part set gives for the whole file, against every byte decoded (Bad also when parts
  // are missing: see Complete).
  YencCheck fileCrc = YencCheck::Absent;

  // No part present is damaged.
  bool PartsOk() const { return partsCrcBad == 0 && partsSizeBad == 0; }
  // As many bytes as the posted file has (true when the post gave no size).
  bool Complete() const { return fileSize < 0 || bytes == fileSize; }
  // The whole file, undamaged, as far as the post lets it be checked.
  bool FileOk() const { return PartsOk() && Complete() && fileCrc != YencCheck::Bad; }
  bool operator==(const YencResult&) const = default;
};

// One "=ybegin" part as decoded, in input order: where the post places it in the file and whether it
// checked out. A damaged or incomplete file is rebuilt from these, each part at its offset.
struct YencPart {
  int64_t begin = -1;  // offset of its first byte in the file ("=ypart begin=" less one); -1 when absent
  int64_t end = -1;    // one past its last byte ("=ypart end="); -1 when absent
  int64_t bytes = 0;   // decoded bytes
  YencCheck crc = YencCheck::Absent;  // its own checksum
  bool sizeBad = false;               // its "=yend size=" differs from bytes, and crc is not Ok
  int64_t size = -1;                  // its "=yend size=": the bytes the post gives it; -1 when absent
  bool Damaged() const { return crc == YencCheck::Bad || sizeBad; }
  // The bytes it takes in its file: as decoded where its own checksum vouches for them, else as its
  // "=yend" announces (as decoded when it announces nothing).
  int64_t Length() const { return crc == YencCheck::Ok || size < 0 ? bytes : size; }
  bool operator==(const YencPart&) const = default;
};

// Decodes a text handed in pieces of any size; the result does not depend on where it was cut.
class YencDecoder final {
 public:
  // out must have room for n bytes (a byte of input never yields more than one). Returns the bytes written.
  size_t Decode(const char* in, size_t n, char* out);
  // After the last piece: settles the checksum of a part without "=yend" and of the whole file.
  YencResult Finish();
  // Every part begun so far; the output holds their bytes one after another in this order.
  const std::vector<YencPart>& Parts() const { return parts_; }
  // The crc32 of each ended part's decoded bytes, as Parts() orders them: a file made of the parts has its
  // crc32 folded from these without reading its bytes again.
  const std::vector<uint32_t>& PartCrcs() const { return partCrcs_; }
  // The crc32 the post gives for its whole file: the "crc32=" of a set's "=yend" lines (the last one met),
  // or of a lone part that is no set's; none when no part gave one.
  std::optional<uint32_t> PostedCrc() const { return postedCrc_; }
  // The crc32 of every byte decoded so far, in order: a whole file's, written as decoded, with no second
  // read.
  uint32_t DecodedCrc() const { return fileCrc_; }

 private:
  enum class State { Probe, Text, KeywordLine, KeywordCollect, Data, Escape };
  void StartPart();
  void EndPart();
  void HashOutput(const char* from, const char* to);
  void TextByte(unsigned char c);
  void KeywordCollectByte(unsigned char c);
  void ParseEndLine();
  void ParseBeginLine();
  void ParsePartLine();
  void EndKeywordLine();

  State state_ = State::Probe;
  std::string probe_;
  std::string line_;        // text state: the first characters of the current line
  bool prevCR_ = false;     // text state: the byte before was a CR
  std::string collect_;     // an "=y" line inside the data, its first few characters
  bool capturing_ = false;  // after "=yend": collecting its keywords up to the line end
  std::string endLine_;

  std::string beginLine_;  // the keywords of the current "=ybegin" (or "=ypart") line
  bool partLine_ = false;  // the keyword line being read is "=ypart"

  bool inPart_ = false;
  bool partChecked_ = false;  // the current part's own checksum has been compared
  uint32_t partCrc_ = 0;
  uint64_t partLen_ = 0;
  uint32_t fileCrc_ = 0;
  bool fileCrcExpected_ = false;
  uint32_t fileCrcWanted_ = 0;
  YencResult result_;
  std::vector<YencPart> parts_;
  std::vector<uint32_t> partCrcs_;
  std::optional<uint32_t> postedCrc_;
};

// The reads, decodes and writes of Code.DecodeYencFile go in blocks of this many bytes.
inline constexpr size_t kYencFileBlock = 1 << 20;

// Decodes the input file into the output file, which it creates new as a file of the user's downloads
// (0666 less the umask, as cp makes it): an existing file or a symlink at that path is refused, never
// overwritten or followed, and the output is removed again when the decoding fails. Only the bytes the
// input holds when the call starts are read. Reading, decoding and writing run on worker threads while
// the caller waits through Hooks().RunOffThread, so a cooperative thread waits suspended and the windows
// keep working. Errors of the files throw std::system_error.
YencResult DecodeYencFile(const std::filesystem::path& input, const std::filesystem::path& output,
                          size_t blockSize = kYencFileBlock);

// Chooses the bulk loop: "portable", "sse2", "avx2", "avx512" or "best" (the default, picked from the
// processor). False when this processor lacks it. For tests and benchmarks, before any decoding starts.
bool UseYencDataLoop(std::string_view name);

// The same over a text in memory.
std::string DecodeYenc(std::string_view text, YencResult* result = nullptr);

// What the first "=ybegin" line of a text (an article, head and all) says of the file it is a part of.
struct YencBegin {
  std::string name;    // "name=", the rest of the line, trimmed; "" when absent
  int64_t size = -1;   // "size=": the whole file's bytes; -1 when absent
  int64_t total = -1;  // "total=": the file's part count; -1 when absent
  bool operator==(const YencBegin&) const = default;
};
// Nothing when no line starts with "=ybegin".
std::optional<YencBegin> ReadYencBegin(std::string_view text);

}  // namespace Code
