#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/RegularFile_p.h"

namespace fw {

int OpenRegularFile(const std::string& path, int flags, mode_t mode) {
  // O_NONBLOCK keeps a planted FIFO from hanging the open; it is cleared again for the regular file.
  int fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace fw
