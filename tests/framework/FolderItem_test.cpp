#include "framework/FolderItem.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "support/FileModes.h"
#include "support/Files.h"
#include "support/TestApp.h"

namespace fw {
namespace {

class FolderItemTest : public ::testing::Test {
 protected:
  void TearDown() override { FolderItem::SetApplicationFolder(""); }
  FolderItem Root() const { return *FolderItem::FromAbsolutePath(root_); }
  FolderItem MakeFile(const std::string& name, const std::string& content) const {
    std::ofstream(root_ + "/" + name, std::ios::binary) << content;
    return *Root().Child(name);
  }
  static std::string Slurp(const std::string& path) { return fw_test::ReadFileBytes(path); }

  fw_test::TempFolder temp_;
  std::string root_ = temp_.Path();
};

TEST(FolderItemPathTest, FromAbsolutePathNormalisesOrRefuses) {
  struct Case {
    std::string text;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"", std::nullopt},
      {"relative/name", std::nullopt},
      {"./x", std::nullopt},
      {std::string("/a\0b", 4), std::nullopt},
      {"/", "/"},
      {"//", "/"},
      {"/a//b/", "/a/b"},
      {"/a/./b/../c", "/a/c"},
      {"/..", "/"},
      {"/a/b c/", "/a/b c"},
  };
  for (const auto& c : cases) {
    auto item = FolderItem::FromAbsolutePath(c.text);
    ASSERT_EQ(item.has_value(), c.path.has_value()) << c.text;
    if (item) {
      EXPECT_EQ(item->AbsolutePath(), *c.path) << c.text;
    }
  }
}

TEST(FolderItemPathTest, ChildRefusesNamesThatLeaveTheFolder) {
  auto folder = *FolderItem::FromAbsolutePath("/base");
  const std::string refused[] = {"",
                                 ".",
                                 "..",
                                 "a/b",
                                 "/",
                                 "../x",
                                 std::string("a\0b", 3),
                                 std::string(256, 'n'),
                                 "line\nbreak",
                                 "cr\r",
                                 "tab\t",
                                 "\x1b[31mred",
                                 "del\x7f"};
  for (const auto& name : refused) EXPECT_FALSE(folder.Child(name).has_value()) << name;

  const std::string accepted[] = {
      "...", ".hidden", "a b", "name..", std::string(255, 'n'), "\xC3\xA9t\xC3\xA9"};
  for (const auto& name : accepted) {
    auto child = folder.Child(name);
    ASSERT_TRUE(child.has_value()) << name;
    EXPECT_EQ(child->AbsolutePath(), "/base/" + name);
    EXPECT_EQ(child->Name(), name);
    EXPECT_EQ(child->Parent(), folder);
  }
}

TEST(FolderItemPathTest, RootHasNoNameAndIsItsOwnParent) {
  auto root = *FolderItem::FromAbsolutePath("/");
  EXPECT_EQ(root.Name(), "");
  EXPECT_EQ(root.DisplayName(), "/");
  EXPECT_EQ(root.Parent(), root);
  EXPECT_EQ(root.Child("etc")->AbsolutePath(), "/etc");
  EXPECT_EQ(FolderItem::FromAbsolutePath("/top")->Parent(), root);
}

TEST_F(FolderItemTest, ApplicationFolderIsTheExecutablesFolderUnlessOverridden) {
  std::string exe = std::filesystem::read_symlink("/proc/self/exe").filename().string();
  EXPECT_TRUE(FolderItem::ApplicationFolder().Child(exe)->Exists());

  EXPECT_FALSE(FolderItem::SetApplicationFolder("relative"));
  ASSERT_TRUE(FolderItem::SetApplicationFolder(root_ + "/"));
  EXPECT_EQ(FolderItem::ApplicationFolder(), Root());

  ASSERT_TRUE(FolderItem::SetApplicationFolder(""));
  EXPECT_TRUE(FolderItem::ApplicationFolder().Child(exe)->Exists());
}

TEST_F(FolderItemTest, KindAndLengthOfWhatIsThere) {
  auto file = MakeFile("data.bin", std::string(1234, 'x'));
  auto folder = *Root().Child("sub");
  ASSERT_TRUE(folder.CreateAsFolder(MadeFor::Suite));
  auto missing = *Root().Child("missing");

  EXPECT_TRUE(file.Exists());
  EXPECT_FALSE(file.IsFolder());
  EXPECT_EQ(file.Length(), 1234);
  EXPECT_TRUE(folder.Exists());
  EXPECT_TRUE(folder.IsFolder());
  EXPECT_EQ(folder.Length(), 0);
  EXPECT_FALSE(missing.Exists());
  EXPECT_FALSE(missing.IsFolder());
  EXPECT_EQ(missing.Length(), 0);
}

// The suite's own folders are its owner's whatever the umask; the user's follow it, as mkdir makes them.
TEST_F(FolderItemTest, CreatedFoldersAreTheSuitesOwnOrFollowTheUmask) {
  int n = 0;
  for (const fw_test::ModeCase& c : fw_test::ModeCases(true)) {
    SCOPED_TRACE(c.Name());
    auto folder = *Root().Child("folder" + std::to_string(++n));
    bool created;
    {
      fw_test::UmaskScope umask(c.mask);
      created = folder.CreateAsFolder(c.whose);
    }
    ASSERT_TRUE(created);
    EXPECT_EQ(fw_test::ModeOf(folder.AbsolutePath()), c.mode);
    // A folder already there is taken as it is: its mode is the user's to keep.
    fw_test::UmaskScope umask(0);
    EXPECT_TRUE(folder.CreateAsFolder(c.whose == MadeFor::User ? MadeFor::Suite : MadeFor::User));
    EXPECT_EQ(fw_test::ModeOf(folder.AbsolutePath()), c.mode);
  }

  EXPECT_FALSE(MakeFile("plain", "x").CreateAsFolder(MadeFor::User)) << "a file is not a folder";
  EXPECT_FALSE(Root().Child("no")->Child("deeper")->CreateAsFolder(MadeFor::User));
}

TEST_F(FolderItemTest, PlantedSymlinksAreSeenAsLinksNotTargets) {
  auto target = *Root().Child("target");
  ASSERT_TRUE(target.CreateAsFolder(MadeFor::Suite));
  std::ofstream(root_ + "/target/inside") << "secret";
  auto link = *Root().Child("link");
  ASSERT_EQ(symlink(target.AbsolutePath().c_str(), link.AbsolutePath().c_str()), 0);
  auto dangling = *Root().Child("dangling");
  ASSERT_EQ(symlink((root_ + "/nowhere").c_str(), dangling.AbsolutePath().c_str()), 0);

  EXPECT_TRUE(link.IsSymlink());
  EXPECT_FALSE(link.IsFolder());
  EXPECT_EQ(link.Count(), 0);
  EXPECT_FALSE(link.CreateAsFolder(MadeFor::Suite));
  EXPECT_TRUE(dangling.Exists()) << "a dangling link still takes the name";
  EXPECT_FALSE(target.IsSymlink());

  EXPECT_TRUE(link.Delete());
  EXPECT_FALSE(link.Exists());
  EXPECT_EQ(Slurp(root_ + "/target/inside"), "secret");
}

TEST_F(FolderItemTest, DeleteRemovesFilesAndEmptyFoldersOnly) {
  auto file = MakeFile("f", "1");
  auto full = *Root().Child("full");
  ASSERT_TRUE(full.CreateAsFolder(MadeFor::Suite));
  std::ofstream(root_ + "/full/x") << "1";
  auto empty = *Root().Child("empty");
  ASSERT_TRUE(empty.CreateAsFolder(MadeFor::Suite));

  EXPECT_TRUE(file.Delete());
  EXPECT_FALSE(file.Exists());
  EXPECT_FALSE(full.Delete());
  EXPECT_TRUE(full.Exists());
  EXPECT_TRUE(empty.Delete());
  EXPECT_FALSE(empty.Exists());
  EXPECT_FALSE(Root().Child("never")->Delete());
}

TEST_F(FolderItemTest, RenameNeverOverwrites) {
  auto item = MakeFile("old.txt", "mine");
  MakeFile("taken.txt", "theirs");

  EXPECT_FALSE(item.Rename("taken.txt"));
  EXPECT_EQ(Slurp(root_ + "/taken.txt"), "theirs");
  EXPECT_EQ(item.Name(), "old.txt");

  const std::string refused[] = {"", "..", "sub/x", std::string(256, 'a')};
  for (const auto& bad : refused) EXPECT_FALSE(item.Rename(bad)) << bad;

  ASSERT_TRUE(item.Rename("new.txt"));
  EXPECT_EQ(item.AbsolutePath(), root_ + "/new.txt");
  EXPECT_FALSE(Root().Child("old.txt")->Exists());
  EXPECT_EQ(Slurp(root_ + "/new.txt"), "mine");
}

TEST_F(FolderItemTest, RenameRefusesADanglingSymlinkAsTarget) {
  auto item = MakeFile("a", "mine");
  ASSERT_EQ(symlink((root_ + "/elsewhere").c_str(), (root_ + "/b").c_str()), 0);
  EXPECT_FALSE(item.Rename("b"));
  EXPECT_FALSE(Root().Child("elsewhere")->Exists());
  EXPECT_TRUE(item.Exists());
}

TEST_F(FolderItemTest, MoveToNeverOverwrites) {
  auto downloads = *Root().Child("downloads");
  ASSERT_TRUE(downloads.CreateAsFolder(MadeFor::User));
  auto item = MakeFile("file.bin", "new");
  auto other = MakeFile("other.bin", "2");
  std::ofstream(root_ + "/downloads/other.bin") << "existing";

  EXPECT_FALSE(other.MoveTo(downloads));
  EXPECT_EQ(Slurp(root_ + "/downloads/other.bin"), "existing");
  EXPECT_TRUE(other.Exists());

  EXPECT_FALSE(item.MoveTo(*Root().Child("missing"))) << "no such folder";
  ASSERT_TRUE(item.MoveTo(downloads));
  EXPECT_EQ(item.AbsolutePath(), root_ + "/downloads/file.bin");
  EXPECT_EQ(Slurp(item.AbsolutePath()), "new");
  EXPECT_FALSE(Root().Child("file.bin")->Exists());
}

// Moved to another file system a file is copied; the copy keeps the file's mode as a rename would,
// whatever the umask, be the file the user's or the suite's own.
TEST_F(FolderItemTest, AFileCopiedToAnotherFileSystemKeepsItsMode) {
  // /dev/shm is a memory file system on most machines, apart from the temporary folder.
  struct stat here {};
  struct stat shm {};
  if (stat(root_.c_str(), &here) != 0 || stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev ||
      access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "no second file system to move to";
  char made[] = "/dev/shm/drovana-move-XXXXXX";
  ASSERT_NE(mkdtemp(made), nullptr);
  struct Remove {
    std::string path;
    ~Remove() { std::filesystem::remove_all(path); }
  } remove{made};
  const FolderItem elsewhere = *FolderItem::FromAbsolutePath(made);
  fw_test::UmaskScope umask(077);
  for (const mode_t mode : {0600, 0640, 0644, 0444}) {
    SCOPED_TRACE(fw_test::Octal(mode));
    auto item = MakeFile("moved" + fw_test::Octal(mode), "bytes");
    ASSERT_EQ(chmod(item.AbsolutePath().c_str(), mode), 0);
    ASSERT_TRUE(item.MoveTo(elsewhere));
    EXPECT_EQ(item.AbsolutePath(), std::string(made) + "/moved" + fw_test::Octal(mode));
    EXPECT_EQ(fw_test::ModeOf(item.AbsolutePath()), fw_test::Octal(mode));
    EXPECT_EQ(Slurp(item.AbsolutePath()), "bytes");
    EXPECT_FALSE(Root().Child(item.Name())->Exists());
  }
}

TEST_F(FolderItemTest, ItemsAreOneBasedAndSortedByName) {
  for (const char* name : {"b", "a", ".hidden", "C", "a2"}) MakeFile(name, "");
  auto root = Root();
  ASSERT_EQ(root.Count(), 5);
  const char* expected[] = {".hidden", "C", "a", "a2", "b"};
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(root.Item(i)->Name(), expected[i - 1]);
  EXPECT_FALSE(root.Item(0).has_value());
  EXPECT_FALSE(root.Item(6).has_value());

  MakeFile("+first", "");
  EXPECT_EQ(root.Count(), 6) << "Count reads the folder afresh";
  EXPECT_EQ(root.Item(1)->Name(), "+first");
  EXPECT_EQ(Root().Child("missing")->Count(), 0);
}

}  // namespace
}  // namespace fw
