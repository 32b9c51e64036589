#include "support/LoopDisk.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

extern char** environ;

namespace fw_test {

namespace {

// Runs the program with its arguments, its output discarded; true when it exited with 0.
bool Run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

LoopDisk::LoopDisk(std::string image, std::string mountPoint, bool coarseTimes)
    : image_(std::move(image)), mountPoint_(std::move(mountPoint)), coarse_(coarseTimes) {}

LoopDisk::~LoopDisk() {
  Unmount();
  std::error_code ec;
  std::filesystem::remove(image_, ec);
}

bool LoopDisk::Mount() {
  if (mounted_) return true;
  if (::geteuid() != 0) return false;
  if (!made_) {
    std::error_code ec;
    std::filesystem::resize_file(image_, 0, ec);
    if (!Run({"truncate", "-s", "16M", image_})) return false;
    std::vector<std::string> mkfs = {"mkfs.ext4", "-q", "-F"};
    if (coarse_) mkfs.insert(mkfs.end(), {"-I", "128"});
    mkfs.push_back(image_);
    if (!Run(mkfs)) return false;
    made_ = true;
  }
  std::error_code ec;
  std::filesystem::create_directories(mountPoint_, ec);
  mounted_ = Run({"mount", "-o", "loop", image_, mountPoint_});
  return mounted_;
}

bool LoopDisk::Unmount() {
  if (!mounted_) return true;
  mounted_ = !Run({"umount", mountPoint_});
  return !mounted_;
}

}  // namespace fw_test
