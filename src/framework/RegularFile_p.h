#pragma once
// Opening a file that must be a regular file: a planted FIFO or device is refused without hanging.
#include <sys/types.h>

#include <string>

namespace fw {

// open(2) with flags plus O_CLOEXEC (mode, less the umask, when it creates); -1 unless the result is a
// regular file.
int OpenRegularFile(const std::string& path, int flags, mode_t mode);

}  // namespace fw
