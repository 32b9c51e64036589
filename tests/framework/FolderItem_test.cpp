#include "framework/FolderItem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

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
  ASSERT_TRUE(folder.CreateAsFolder());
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

TEST_F(FolderItemTest, CreatedFoldersAreOwnerOnlyWhateverTheUmask) {
  mode_t old = umask(0);
  auto folder = *Root().Child("private");
  bool created = folder.CreateAsFolder();
  umask(old);
  ASSERT_TRUE(created);
  struct stat st;
  ASSERT_EQ(stat(folder.AbsolutePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  EXPECT_TRUE(folder.CreateAsFolder()) << "an existing folder is fine";
  EXPECT_FALSE(MakeFile("plain", "x").CreateAsFolder()) << "a file is not a folder";
  EXPECT_FALSE(Root().Child("no")->Child("deeper")->CreateAsFolder());
}

TEST_F(FolderItemTest, PlantedSymlinksAreSeenAsLinksNotTargets) {
  auto target = *Root().Child("target");
  ASSERT_TRUE(target.CreateAsFolder());
  std::ofstream(root_ + "/target/inside") << "secret";
  auto link = *Root().Child("link");
  ASSERT_EQ(symlink(target.AbsolutePath().c_str(), link.AbsolutePath().c_str()), 0);
  auto dangling = *Root().Child("dangling");
  ASSERT_EQ(symlink((root_ + "/nowhere").c_str(), dangling.AbsolutePath().c_str()), 0);

  EXPECT_TRUE(link.IsSymlink());
  EXPECT_FALSE(link.IsFolder());
  EXPECT_EQ(link.Count(), 0);
  EXPECT_FALSE(link.CreateAsFolder());
  EXPECT_TRUE(dangling.Exists()) << "a dangling link still takes the name";
  EXPECT_FALSE(target.IsSymlink());

  EXPECT_TRUE(link.Delete());
  EXPECT_FALSE(link.Exists());
  EXPECT_EQ(Slurp(root_ + "/target/inside"), "secret");
}

TEST_F(FolderItemTest, DeleteRemovesFilesAndEmptyFoldersOnly) {
  auto file = MakeFile("f", "1");
  auto full = *Root().Child("full");
  ASSERT_TRUE(full.CreateAsFolder());
  std::ofstream(root_ + "/full/x") << "1";
  auto empty = *Root().Child("empty");
  ASSERT_TRUE(empty.CreateAsFolder());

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
  ASSERT_TRUE(downloads.CreateAsFolder());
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
