#include "framework/TextOutputStream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "framework/FolderItem.h"
#include "support/FileModes.h"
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
  auto out = TextOutputStream::Create(item, MadeFor::Suite);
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
  TextOutputStream::Create(item, MadeFor::Suite)->WriteLine("first");
  EXPECT_EQ(Slurp(item), "first\n");
  TextOutputStream::Append(item, MadeFor::Suite)->WriteLine("second");
  EXPECT_EQ(Slurp(item), "first\nsecond\n");

  auto fresh = File("fresh.txt");
  TextOutputStream::Append(fresh, MadeFor::Suite)->Write("made");
  EXPECT_EQ(Slurp(fresh), "made");
}

// New files of the suite's own (its logs) are its owner's whatever the umask; the user's follow the umask,
// as cp makes them.
TEST_F(TextOutputStreamTest, NewFilesAreTheSuitesOwnOrFollowTheUmask) {
  int n = 0;
  for (const fw_test::ModeCase& c : fw_test::ModeCases(false)) {
    SCOPED_TRACE(c.Name());
    const std::string created = "c" + std::to_string(++n) + ".txt";
    const std::string appended = "a" + std::to_string(n) + ".txt";
    fw_test::UmaskScope umask(c.mask);
    ASSERT_NE(TextOutputStream::Create(File(created), c.whose), nullptr);
    ASSERT_NE(TextOutputStream::Append(File(appended), c.whose), nullptr);
    EXPECT_EQ(fw_test::ModeOf(File(created).AbsolutePath()), c.mode);
    EXPECT_EQ(fw_test::ModeOf(File(appended).AbsolutePath()), c.mode);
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
  ASSERT_TRUE(folder.CreateAsFolder(MadeFor::Suite));

  EXPECT_EQ(TextOutputStream::Create(link, MadeFor::Suite), nullptr);
  EXPECT_EQ(TextOutputStream::Append(link, MadeFor::Suite), nullptr);
  EXPECT_EQ(TextOutputStream::Create(dangling, MadeFor::Suite), nullptr);
  EXPECT_EQ(TextOutputStream::Append(dangling, MadeFor::Suite), nullptr);
  EXPECT_EQ(Slurp(target), "keep me");
  EXPECT_FALSE(File("planted").Exists());
  EXPECT_EQ(TextOutputStream::Create(folder, MadeFor::User), nullptr);
  EXPECT_EQ(TextOutputStream::Create(*File("nowhere").Child("x.txt"), MadeFor::User), nullptr);
}

}  // namespace
}  // namespace fw
