#pragma once
// Test support: reading and planting whole files byte for byte.
#include <string>

namespace fw_test {

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& content);

}  // namespace fw_test
