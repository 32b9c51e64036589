#include "framework/TextOutputStream.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/FolderItem.h"
#include "framework/RegularFile_p.h"

namespace fw {

std::unique_ptr<TextOutputStream> TextOutputStream::OpenWith(const FolderItem& item, int flags,
                                                             MadeFor whose) {
  // O_NOFOLLOW refuses a symlink before O_TRUNC could touch its target.
  int fd = OpenRegularFile(item.AbsolutePath(), flags | O_WRONLY | O_CREAT | O_NOFOLLOW, FileMode(whose));
  if (fd < 0) return nullptr;
  return std::unique_ptr<TextOutputStream>(new TextOutputStream(fd));
}

std::unique_ptr<TextOutputStream> TextOutputStream::Create(const FolderItem& item, MadeFor whose) {
  return OpenWith(item, O_TRUNC, whose);
}

std::unique_ptr<TextOutputStream> TextOutputStream::Append(const FolderItem& item, MadeFor whose) {
  return OpenWith(item, O_APPEND, whose);
}

TextOutputStream::~TextOutputStream() { Close(); }

bool TextOutputStream::Write(const std::string& text) {
  if (fd_ < 0) return false;
  const char* data = text.data();
  size_t size = text.size();
  while (size > 0) {
    ssize_t n = write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      break;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return !failed_;
}

bool TextOutputStream::WriteLine(const std::string& text) { return Write(text + "\n"); }

bool TextOutputStream::Close() {
  if (fd_ >= 0) {
    if (close(fd_) != 0) failed_ = true;
    fd_ = -1;
  }
  return !failed_;
}

}  // namespace fw
