#include "support/Files.h"

#include <cstdio>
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

}  // namespace fw_test
