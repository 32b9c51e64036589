#include "framework/TextOutputStream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "framework/FolderItem.h"
#include "support/Files.h"
#include "support/TestApp.h"

namespace fw {
namespace {

class TextOutputStreamTest : public ::testing::Test {
 protected:
  FolderItem File(const std::string& name) const { return *FolderItem::FromAbsolutePath(root_)->Child(name); }
  static std::string Slurp(const FolderItem& item) { return fw_test::ReadFileBytes(item.AbsolutePath()); }
  static void Plant(const FolderItem& item, const std::string& content) {
    fw_test::WriteFileBytes(item.AbsolutePath(), content);
  }

  fw_test::TempFolder temp_;
  std::string root_ = temp_.Path();
};

TEST_F(TextOutputStreamTest, LinesGetAnLFAfterWhateverTheyCarry) {
  auto item = File("log.txt");
  auto out = TextOutputStream::Create(item);
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(out->Write("no end"));
  ASSERT_TRUE(out->WriteLine(""));
  ASSERT_TRUE(out->WriteLine("ARTICLE 12\r\n"));
  ASSERT_TRUE(out->WriteLine(std::string("nul\0byte", 8)));
  EXPECT_EQ(Slurp(item), std::string("no end\nARTICLE 12\r\n\nnul\0byte\n", 29)) << "visible before Close";
  ASSERT_TRUE(out->Close());
  EXPECT_FALSE(out->Write("late"));
}

TEST_F(TextOutputStreamTest, CreateTruncatesAndAppendAdds) {
  auto item = File("unPar.txt");
  Plant(item, "old run\n");
  TextOutputStream::Create(item)->WriteLine("first");
  EXPECT_EQ(Slurp(item), "first\n");
  TextOutputStream::Append(item)->WriteLine("second");
  EXPECT_EQ(Slurp(item), "first\nsecond\n");

  auto fresh = File("fresh.txt");
  TextOutputStream::Append(fresh)->Write("made");
  EXPECT_EQ(Slurp(fresh), "made");
}

TEST_F(TextOutputStreamTest, NewFilesAreOwnerOnly) {
  mode_t old = umask(0);
  auto created = TextOutputStream::Create(File("c.txt"));
  auto appended = TextOutputStream::Append(File("a.txt"));
  umask(old);
  ASSERT_NE(created, nullptr);
  ASSERT_NE(appended, nullptr);
  for (const char* name : {"c.txt", "a.txt"}) {
    struct stat st;
    ASSERT_EQ(stat(File(name).AbsolutePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
  }
}

TEST_F(TextOutputStreamTest, RefusesSymlinksFoldersAndMissingFolders) {
  auto target = File("target");
  Plant(target, "keep me");
  auto link = File("link");
  ASSERT_EQ(symlink(target.AbsolutePath().c_str(), link.AbsolutePath().c_str()), 0);
  auto dangling = File("dangling");
  ASSERT_EQ(symlink((root_ + "/planted").c_str(), dangling.AbsolutePath().c_str()), 0);
  auto folder = File("folder");
  ASSERT_TRUE(folder.CreateAsFolder());

  EXPECT_EQ(TextOutputStream::Create(link), nullptr);
  EXPECT_EQ(TextOutputStream::Append(link), nullptr);
  EXPECT_EQ(TextOutputStream::Create(dangling), nullptr);
  EXPECT_EQ(TextOutputStream::Append(dangling), nullptr);
  EXPECT_EQ(Slurp(target), "keep me");
  EXPECT_FALSE(File("planted").Exists());
  EXPECT_EQ(TextOutputStream::Create(folder), nullptr);
  EXPECT_EQ(TextOutputStream::Create(*File("nowhere").Child("x.txt")), nullptr);
}

}  // namespace
}  // namespace fw
