#include "support/FileModes.h"

#include <sys/stat.h>

#include <cstdio>

namespace fw_test {

UmaskScope::UmaskScope(mode_t mask) : previous_(::umask(mask)) {}

UmaskScope::~UmaskScope() { ::umask(previous_); }

std::string Octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

std::string ModeOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "missing";
  return Octal(st.st_mode);
}

}  // namespace fw_test
