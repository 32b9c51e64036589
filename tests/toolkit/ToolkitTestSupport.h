#pragma once
// Shared by the toolkit tests: the default FileTypes rows and a clean module state per test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/CodeModule.h"
#include "toolkit/CodeTypeList.h"

namespace toolkit_test {

// The Ext column of the default FileTypes rows, in ID order.
inline std::vector<std::string> DefaultExts() {
  return {"jpg", "mpg", "avi",  "mov", "ra",  "rm",  "mp3", "gif", "rar", "r**", "s**",
          "p**", "par", "par2", "nzb", "bmp", "nfo", "sfv", "mkv", "m3u", "wmv"};
}

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    Code::Hooks() = Code::ToolkitHooks{};
    Code::Types.clear();
    Code::NeedToLoadTypes = false;
    Code::ActiveFiles.clear();
    Code::fnkOpen = Code::orxOpen = false;
    Code::MaxFileLength = 240;
  }
};

}  // namespace toolkit_test
