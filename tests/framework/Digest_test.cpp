// A file's digest: its bytes read through, whatever their length, and nothing for what is not a regular file
// of its own.
#include "framework/Digest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/TestApp.h"

namespace {

TEST(DigestTest, AFilesDigestIsItsBytesAndNothingForWhatIsNotARegularFile) {
  // Longer than the blocks the file is read in, and not a multiple of them.
  std::string blocks;
  for (size_t i = 0; i < (5u << 20) / 2 + 17; ++i) blocks.push_back(static_cast<char>((i * 7 + 3) % 251));
  enum class Kind { File, Link, Folder, Missing };
  struct Case {
    const char* label;
    Kind kind;
    std::string bytes;
    std::optional<std::string> expected;  // BLAKE2b-256, as Python's hashlib gives it
  };
  const std::vector<Case> cases = {
      {"an empty file", Kind::File, "", "0e5751c026e543b2e8ab2eb06099daa1d1e5df47778f7787faab45cdf12fe3a8"},
      {"a short file", Kind::File, "abc", "bddd813c634239723171ef3fee98579b94964e3bb1cb3e427262c8c068d52319"},
      {"a file of several blocks", Kind::File, blocks,
       "30d73b33e90074be5d652c9eab517244b29d116f69e48f15d7366ef1213b0ce1"},
      {"a link to a file", Kind::Link, "abc", std::nullopt},
      {"a folder", Kind::Folder, "", std::nullopt},
      {"no file", Kind::Missing, "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    [&] {
      fw_test::TempFolder folder;
      const std::string target = folder.File("target");
      const std::string path = folder.File("file");
      switch (c.kind) {
        case Kind::File:
          fw_test::WriteFileBytes(path, c.bytes);
          break;
        case Kind::Link:
          fw_test::WriteFileBytes(target, c.bytes);
          std::filesystem::create_symlink(target, path);
          break;
        case Kind::Folder:
          std::filesystem::create_directory(path);
          break;
        case Kind::Missing:
          break;
      }
      EXPECT_EQ(fw::Blake2bHexOfFile(path), c.expected);
    }();
  }
}

}  // namespace
