#pragma once
// Test support: the modes files and folders are made with under a chosen umask.
#include <sys/types.h>

#include <string>
#include <vector>

#include "framework/MadeFor.h"

namespace fw_test {

// The umasks the mode tests run under: one that lets the group write (common where each user has a group
// of their own), the usual one, one that lets the group read, one that lets no one else read.
inline constexpr mode_t kUmasks[] = {002, 022, 027, 077};

// Sets the umask while it lives and puts back the one before. The umask is the whole process's; the tests
// of one program run one at a time.
class UmaskScope {
 public:
  explicit UmaskScope(mode_t mask);
  ~UmaskScope();
  UmaskScope(const UmaskScope&) = delete;
  UmaskScope& operator=(const UmaskScope&) = delete;

 private:
  mode_t previous_;
};

// The permission bits as four octal digits ("0640"), so a failed comparison reads as a mode.
std::string Octal(mode_t mode);
// The permission bits of what is at the path, a link itself rather than its target; "missing" when
// nothing is there.
std::string ModeOf(const std::string& path);
// What the user's files and folders are made with under the umask, as cp, tar and mkdir make them.
inline std::string UserFileMode(mode_t mask) { return Octal(0666 & ~mask); }
inline std::string UserFolderMode(mode_t mask) { return Octal(0777 & ~mask); }

// One row of a mode table: under the umask, what is made for `whose` has the mode.
struct ModeCase {
  mode_t mask;
  fw::MadeFor whose;
  std::string mode;
  // For SCOPED_TRACE.
  std::string Name() const;
};
// Umask 0 and each of kUmasks, each for the suite and for the user: files (0600, and 0666 less the umask)
// or folders (0700, and 0777 less the umask).
std::vector<ModeCase> ModeCases(bool folders);

}  // namespace fw_test
