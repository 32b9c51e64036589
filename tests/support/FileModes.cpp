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

std::string ModeCase::Name() const {
  return Octal(mask) + (whose == fw::MadeFor::User ? " user's" : " suite's");
}

std::vector<ModeCase> ModeCases(bool folders) {
  const mode_t suite = folders ? 0700 : 0600;
  const mode_t user = folders ? 0777 : 0666;
  std::vector<ModeCase> cases;
  for (const mode_t mask : {mode_t{0}, kUmasks[0], kUmasks[1], kUmasks[2], kUmasks[3]}) {
    cases.push_back({mask, fw::MadeFor::Suite, Octal(suite)});
    cases.push_back({mask, fw::MadeFor::User, Octal(user & ~mask)});
  }
  return cases;
}

std::string ModeOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "missing";
  return Octal(st.st_mode);
}

}  // namespace fw_test
