#pragma once
// Test support: a disk of a test's own, as a user's USB disk or second drive is: an ext4 image mounted
// through a loop device at a folder, unmounted and mounted again at will. Only root can mount, and some
// machines have no loop devices: Mount says whether it could.
#include <string>

namespace fw_test {

class LoopDisk final {
 public:
  // `coarseTimes`: 128-byte inodes, which keep file times in whole seconds.
  LoopDisk(std::string image, std::string mountPoint, bool coarseTimes = false);
  ~LoopDisk();
  LoopDisk(const LoopDisk&) = delete;
  LoopDisk& operator=(const LoopDisk&) = delete;

  bool Mount();
  bool Unmount();
  const std::string& MountPoint() const { return mountPoint_; }

 private:
  std::string image_;
  std::string mountPoint_;
  bool coarse_;
  bool made_ = false;
  bool mounted_ = false;
};

}  // namespace fw_test
