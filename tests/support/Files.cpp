#include "support/Files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fw_test {

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

void ReplaceFileBytes(const std::string& path, const std::string& content) {
  WriteFileBytes(path + ".mended", content);
  std::rename((path + ".mended").c_str(), path.c_str());
}

bool CopyBackKeepingTimes(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  const std::string copy = path + ".copy";
  WriteFileBytes(copy, ReadFileBytes(path));
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  return ::utimensat(AT_FDCWD, copy.c_str(), times, 0) == 0 && std::rename(copy.c_str(), path.c_str()) == 0;
}

bool CopyFolderKeepingTimes(const std::string& from, const std::string& to) {
  std::error_code ec;
  if (!std::filesystem::create_directory(to, ec)) return false;
  for (const auto& e : std::filesystem::directory_iterator(from, ec)) {
    const std::string target = to + "/" + e.path().filename().string();
    if (e.is_directory()) {
      if (!CopyFolderKeepingTimes(e.path().string(), target)) return false;
      continue;
    }
    struct stat st {};
    if (::stat(e.path().c_str(), &st) != 0) return false;
    WriteFileBytes(target, ReadFileBytes(e.path().string()));
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::utimensat(AT_FDCWD, target.c_str(), times, 0) != 0) return false;
  }
  return !ec;
}

bool CopyFolderWithoutTimes(const std::string& from, const std::string& to) {
  std::error_code ec;
  if (!std::filesystem::create_directory(to, ec)) return false;
  for (const auto& e : std::filesystem::directory_iterator(from, ec)) {
    const std::string target = to + "/" + e.path().filename().string();
    if (e.is_directory()) {
      if (!CopyFolderWithoutTimes(e.path().string(), target)) return false;
      continue;
    }
    WriteFileBytes(target, ReadFileBytes(e.path().string()));
    if (!TimeLaterThan(target, ModifiedAt(e.path().string()))) return false;
  }
  return !ec;
}

bool Touch(const std::string& path) {
  const int64_t before = ModifiedAt(path);
  const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0 && TimeLaterThan(path, before);
}

int64_t ModifiedAt(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
}

bool TimeLaterThan(const std::string& path, int64_t than) {
  const int64_t now = ModifiedAt(path);
  if (now < 0) return false;
  if (now > than) return true;
  const int64_t later = than + 1'000'000'000;
  const struct timespec times[2] = {{0, UTIME_OMIT}, {later / 1'000'000'000, later % 1'000'000'000}};
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool OpenHere(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path file = std::filesystem::canonical(path, ec);
  if (ec) return false;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec))
    if (std::filesystem::read_symlink(fd.path(), ec) == file) return true;
  return false;
}

}  // namespace fw_test
