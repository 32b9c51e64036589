#include "framework/TextInputStream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "framework/FolderItem.h"
#include "support/Files.h"
#include "support/TestApp.h"

namespace fw {
namespace {

class TextInputStreamTest : public ::testing::Test {
 protected:
  FolderItem Plant(const std::string& content) const {
    auto item = *FolderItem::FromAbsolutePath(root_)->Child("text.txt");
    std::ofstream(item.AbsolutePath(), std::ios::binary | std::ios::trunc) << content;
    return item;
  }
  static std::vector<std::string> Lines(TextInputStream& in) {
    std::vector<std::string> lines;
    while (!in.Eof()) lines.push_back(in.ReadLine());
    return lines;
  }

  fw_test::TempFolder temp_;
  std::string root_ = temp_.Path();
};

TEST_F(TextInputStreamTest, LinesEndAtCROrLFOrCRLF) {
  using L = std::vector<std::string>;
  struct Case {
    std::string text;
    L lines;
  };
  const Case cases[] = {
      {"", {}},
      {"one", {"one"}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\r\rb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"sent\r\n\n", {"sent", ""}},
      {std::string("x\0y\n", 4), {std::string("x\0y", 3)}},
  };
  for (const auto& c : cases) {
    auto in = TextInputStream::Open(Plant(c.text));
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(Lines(*in), c.lines) << ::testing::PrintToString(c.text);
    EXPECT_EQ(in->ReadLine(), "");
  }
}

TEST_F(TextInputStreamTest, CRLFSplitAcrossReadBlocksIsOneLineEnd) {
  // Lines long enough to put the CR on either side of the 64 KiB block edge.
  for (size_t length = 65533; length <= 65537; ++length) {
    const std::string first(length, 'x');
    auto in = TextInputStream::Open(Plant(first + "\r\nsecond\r\n"));
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(Lines(*in), (std::vector<std::string>{first, "second"})) << length;
  }
}

TEST_F(TextInputStreamTest, PositionFollowsConsumedLineEnds) {
  auto in = TextInputStream::Open(Plant("ab\r\ncd\nef"));
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->Length(), 9);
  EXPECT_EQ(in->Position(), 0);
  EXPECT_EQ(in->ReadLine(), "ab");
  EXPECT_EQ(in->Position(), 4);
  EXPECT_EQ(in->ReadLine(), "cd");
  EXPECT_EQ(in->Position(), 7);
  in->SetPosition(1);
  EXPECT_EQ(in->ReadLine(), "b");
  in->SetPosition(5);
  EXPECT_EQ(in->ReadAll(), "d\nef");
  EXPECT_TRUE(in->Eof());
  EXPECT_EQ(in->Position(), 9);
}

TEST_F(TextInputStreamTest, ReadAllKeepsBytesAsTheyStand) {
  std::string bytes;
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>(i * 7);
  auto item = Plant(bytes);
  auto in = TextInputStream::Open(item);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->ReadAll(), bytes);
  EXPECT_EQ(ReadWholeFile(item), bytes);
}

TEST_F(TextInputStreamTest, MissingOrUnreadableGivesNothing) {
  auto missing = *FolderItem::FromAbsolutePath(root_)->Child("missing");
  EXPECT_EQ(TextInputStream::Open(missing), nullptr);
  EXPECT_EQ(ReadWholeFile(missing), std::nullopt);
  EXPECT_EQ(ReadWholeFile(*FolderItem::FromAbsolutePath(root_)), std::nullopt) << "a folder";
  EXPECT_EQ(ReadWholeFile(Plant("")), "") << "empty is not missing";
}

TEST_F(TextInputStreamTest, ClosedStreamReadsNothing) {
  auto in = TextInputStream::Open(Plant("a\nb\n"));
  ASSERT_NE(in, nullptr);
  in->Close();
  EXPECT_TRUE(in->Eof());
  EXPECT_EQ(in->ReadLine(), "");
}

}  // namespace
}  // namespace fw
