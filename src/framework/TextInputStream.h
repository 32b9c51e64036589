#pragma once
// A text file read line by line or whole. Bytes are returned as they stand; lines end at CR, LF or
// CR LF, whichever the file uses (posts, NZB files and tool output mix all three).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace fw {

class FolderItem;
class LongBinaryStream;

class TextInputStream final {
 public:
  // Null when the item is not a readable regular file.
  static std::unique_ptr<TextInputStream> Open(const FolderItem& item);

  ~TextInputStream();
  TextInputStream(const TextInputStream&) = delete;
  TextInputStream& operator=(const TextInputStream&) = delete;

  // The next line without its line end; "" at the end of the file.
  std::string ReadLine();
  // Everything from the position to the end of the file.
  std::string ReadAll();
  // Not named EOF: <cstdio> defines that as a macro.
  bool Eof();
  // A byte offset; after ReadLine it lies past the line end.
  int64_t Position() const { return bufferStart_ + static_cast<int64_t>(next_); }
  void SetPosition(int64_t position);
  int64_t Length();
  void Close();

 private:
  explicit TextInputStream(std::unique_ptr<LongBinaryStream> file);
  // Drops consumed bytes and appends the next block; false at the end of the file.
  bool Fill();

  std::unique_ptr<LongBinaryStream> file_;
  std::string buffer_;
  int64_t bufferStart_ = 0;  // file offset of buffer_[0]
  size_t next_ = 0;          // first unconsumed byte in buffer_
};

// The whole file, or none when it cannot be read.
std::optional<std::string> ReadWholeFile(const FolderItem& item);

}  // namespace fw
