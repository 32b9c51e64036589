#pragma once
// Decodes a file of concatenated UU-encoded posts: everything up to a "begin <mode> <name>" line is
// skipped, then encoded lines are decoded until "end". Text between posts (headers, signatures, blank
// lines) is recognised as not UU and skipped. The posted mode is never applied.
#include <cstdint>
#include <memory>
#include <string>

namespace fw {

class FolderItem;
class TextInputStream;

class UUCoderStream final {
 public:
  // Null when the file cannot be read. A file without a begin line opens and is at EOF at once.
  static std::unique_ptr<UUCoderStream> Open(const FolderItem& item);

  ~UUCoderStream();
  UUCoderStream(const UUCoderStream&) = delete;
  UUCoderStream& operator=(const UUCoderStream&) = delete;

  // The next decoded bytes (a chunk of up to about 64 KiB); "" once at the end.
  std::string Read();
  // Not named EOF: <cstdio> defines that as a macro.
  bool Eof() const { return pending_.empty() && finished_; }
  void Close();
  // The name from the begin line, as posted: callers clean it before use.
  const std::string& FileName() const { return fileName_; }
  // Lines met so far inside the data that are shaped as data but hold characters outside the UU
  // alphabet: damaged on the way. Their bytes are missing from the output.
  int64_t DamagedLines() const { return damagedLines_; }

  // Appends the bytes of one encoded line (without its line end) to out, padding characters lost to
  // stripped trailing spaces with zero bits. False, appending nothing, when the line cannot be UU data.
  static bool DecodeLine(const std::string& line, std::string& out);

 private:
  explicit UUCoderStream(std::unique_ptr<TextInputStream> text);
  // Finds the begin line; false when there is none.
  bool FindBegin();
  // Decodes lines into pending_ until a chunk is ready or the data ends.
  void DecodeChunk();

  std::unique_ptr<TextInputStream> text_;
  std::string fileName_;
  std::string pending_;
  // Posters that encode zero bits as '`' never lose characters, so once a line shows one, a line
  // shorter than it announces is text. Otherwise the last line of data (the only one shorter than a
  // full line) may have lost trailing spaces, and text between posts can look like it. It is proven
  // only by the zero line or "end", and two candidates wait for that: the short line right after data
  // and the latest short line with nothing but blank lines after it. The one nearer its announced
  // length wins; a tie goes to the one right before the end. Text between posts that passes for a
  // short line (capitals, digits, punctuation) can still be taken for the last line of a post whose
  // data ends where a post ends.
  bool backquoteStyle_ = false;
  std::string afterData_;
  std::string beforeEnd_;
  bool lastWasData_ = false;
  bool finished_ = false;
  int64_t damagedLines_ = 0;
};

}  // namespace fw
