#include "framework/LongBinaryStream.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "framework/FolderItem.h"
#include "framework/RegularFile_p.h"

namespace fw {

namespace {

bool PWriteAll(int fd, const char* data, size_t size, int64_t offset) {
  while (size > 0) {
    ssize_t n = pwrite(fd, data, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

// Reads up to size bytes; fewer only at the end of the file or on an error.
size_t PReadSome(int fd, char* data, size_t size, int64_t offset) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = pread(fd, data + done, size - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

}  // namespace

std::unique_ptr<LongBinaryStream> LongBinaryStream::OpenWith(const FolderItem& item, int flags, bool writable,
                                                             mode_t mode) {
  int fd = OpenRegularFile(item.AbsolutePath(), flags, mode);
  if (fd < 0) return nullptr;
  return std::unique_ptr<LongBinaryStream>(new LongBinaryStream(fd, writable));
}

std::unique_ptr<LongBinaryStream> LongBinaryStream::Create(const FolderItem& item, MadeFor whose) {
  // O_NOFOLLOW refuses a symlink before O_TRUNC could touch its target.
  return OpenWith(item, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW, true, FileMode(whose));
}

std::unique_ptr<LongBinaryStream> LongBinaryStream::Open(const FolderItem& item, bool forWrite) {
  // Nothing is created here: no mode applies.
  if (forWrite) return OpenWith(item, O_RDWR | O_NOFOLLOW, true, 0);
  return OpenWith(item, O_RDONLY, false, 0);
}

LongBinaryStream::~LongBinaryStream() { Close(); }

bool LongBinaryStream::Flush() {
  if (writeBuffer_.empty()) return !failed_;
  if (fd_ < 0 || !PWriteAll(fd_, writeBuffer_.data(), writeBuffer_.size(), writeStart_)) failed_ = true;
  writeBuffer_.clear();
  return !failed_;
}

bool LongBinaryStream::Write(const std::string& bytes) {
  if (fd_ < 0 || !writable_) return false;
  if (bytes.empty()) return !failed_;
  // Read-ahead may now be stale.
  readBuffer_.clear();
  if (!writeBuffer_.empty() && writeStart_ + static_cast<int64_t>(writeBuffer_.size()) != position_) Flush();
  if (writeBuffer_.empty()) writeStart_ = position_;
  if (writeBuffer_.size() + bytes.size() < kBufferSize) {
    writeBuffer_ += bytes;
  } else if (bytes.size() < kBufferSize) {
    writeBuffer_ += bytes;
    Flush();
  } else {
    Flush();
    if (!PWriteAll(fd_, bytes.data(), bytes.size(), position_)) failed_ = true;
  }
  position_ += static_cast<int64_t>(bytes.size());
  return !failed_;
}

std::string LongBinaryStream::Read(int64_t count) {
  std::string out;
  if (fd_ < 0 || count <= 0) return out;
  Flush();
  size_t wanted = static_cast<size_t>(count);
  int64_t readEnd = readStart_ + static_cast<int64_t>(readBuffer_.size());
  if (position_ >= readStart_ && position_ < readEnd) {
    size_t from = static_cast<size_t>(position_ - readStart_);
    out = readBuffer_.substr(from, std::min(wanted, readBuffer_.size() - from));
  }
  if (out.size() < wanted) {
    int64_t at = position_ + static_cast<int64_t>(out.size());
    size_t missing = wanted - out.size();
    if (missing >= kBufferSize) {
      size_t old = out.size();
      out.resize(old + missing);
      out.resize(old + PReadSome(fd_, out.data() + old, missing, at));
    } else {
      readBuffer_.resize(kBufferSize);
      readBuffer_.resize(PReadSome(fd_, readBuffer_.data(), kBufferSize, at));
      readStart_ = at;
      out += readBuffer_.substr(0, std::min(missing, readBuffer_.size()));
    }
  }
  position_ += static_cast<int64_t>(out.size());
  return out;
}

int64_t LongBinaryStream::Length() {
  int64_t pendingEnd = writeBuffer_.empty() ? 0 : writeStart_ + static_cast<int64_t>(writeBuffer_.size());
  struct stat st;
  int64_t onDisk = (fd_ >= 0 && fstat(fd_, &st) == 0) ? static_cast<int64_t>(st.st_size) : 0;
  return std::max(onDisk, pendingEnd);
}

bool LongBinaryStream::Eof() { return position_ >= Length(); }

void LongBinaryStream::SetPosition(int64_t position) { position_ = std::max<int64_t>(0, position); }

bool LongBinaryStream::Close() {
  if (fd_ < 0) return !failed_;
  Flush();
  if (close(fd_) != 0) failed_ = true;
  fd_ = -1;
  readBuffer_.clear();
  return !failed_;
}

}  // namespace fw
