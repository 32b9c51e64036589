#pragma once
// A binary file with 64-bit offsets and a 4096-byte buffer. Written bytes reach the OS at least every
// buffer-full, so a window watching the file's Length() while a download writes it sees progress.
#include <cstdint>
#include <memory>
#include <string>

#include "framework/MadeFor.h"

namespace fw {

class FolderItem;

class LongBinaryStream final {
 public:
  static constexpr size_t kBufferSize = 4096;

  // Creates or truncates the file (a new one 0600 for the suite's own state, 0666 less the umask for the
  // user's downloads; a truncated one keeps its mode). Null when it cannot be opened, when it is not a
  // regular file, or when the name is a symlink: a planted link is never written through.
  static std::unique_ptr<LongBinaryStream> Create(const FolderItem& item, MadeFor whose);
  // Opens an existing regular file at position 0. For writing it is neither created nor truncated and a
  // symlink is refused; for reading a symlink is followed (documents the user chose may be links).
  static std::unique_ptr<LongBinaryStream> Open(const FolderItem& item, bool forWrite);

  ~LongBinaryStream();
  LongBinaryStream(const LongBinaryStream&) = delete;
  LongBinaryStream& operator=(const LongBinaryStream&) = delete;

  // Writes at the position and moves past. False once any write has failed or the stream is closed.
  bool Write(const std::string& bytes);
  // Up to count bytes from the position; fewer at the end of the file.
  std::string Read(int64_t count);
  // Not named EOF: <cstdio> defines that as a macro.
  bool Eof();
  // Includes bytes still waiting in the buffer.
  int64_t Length();
  int64_t Position() const { return position_; }
  // Positions may lie beyond the end: a write there leaves a hole.
  void SetPosition(int64_t position);
  // Hands buffered bytes to the OS; false when that failed.
  bool Flush();
  // Flushes and closes; false when any write failed. The destructor closes too.
  bool Close();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  LongBinaryStream(int fd, bool writable) : fd_(fd), writable_(writable) {}
  // mode: what a file it creates is made with.
  static std::unique_ptr<LongBinaryStream> OpenWith(const FolderItem& item, int flags, bool writable,
                                                    mode_t mode);

  int fd_;
  bool writable_;
  bool failed_ = false;
  int64_t position_ = 0;
  // Pending writes: bytes destined for writeStart_ onwards.
  std::string writeBuffer_;
  int64_t writeStart_ = 0;
  // Read-ahead: file bytes from readStart_ onwards.
  std::string readBuffer_;
  int64_t readStart_ = 0;
};

}  // namespace fw
