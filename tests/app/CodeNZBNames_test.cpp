// Unique NZB file names against the NZBFiles table, through a connection of its own and through the
// import's own connection with rows not yet committed.
#include "app/CodeNZBNames.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/CodeGlobals.h"
#include "framework/Database.h"
#include "framework/FolderItem.h"

namespace {

class NZBNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/drovana-nzbnames-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    path_ = dir_ + "/Drovana.sdb";
    db_.SetDatabaseFile(path_);
    ASSERT_TRUE(db_.CreateDatabaseFile());
    ASSERT_TRUE(db_.Execute("CREATE TABLE NZBFiles (ID integer, Filename varchar)"));
    Code::fGlobalDB = fw::FolderItem::FromAbsolutePath(path_);
    Code::UnknownNZBFileNo = 0;
    Code::MaxFileLength = 240;
  }
  void TearDown() override {
    db_.Close();
    Code::fGlobalDB.reset();
    Code::UnknownNZBFileNo = 0;
    std::filesystem::remove_all(dir_);
  }
  void Store(fw::Database& db, const std::string& name) {
    ASSERT_TRUE(db.Execute("INSERT INTO NZBFiles (Filename) VALUES (?)", {name}));
  }
  std::string dir_, path_;
  fw::Database db_;
};

TEST_F(NZBNamesTest, OwnConnectionSeesCommittedRows) {
  EXPECT_EQ(Code::FixNZBFilename("set.nzb"), "set.nzb");
  Store(db_, "set.nzb");
  EXPECT_EQ(Code::FixNZBFilename("set.nzb"), "set.nzb.Tibbex-DUPE0001");
  Store(db_, "set.nzb.Tibbex-DUPE0001");
  EXPECT_EQ(Code::FixNZBFilename("set.nzb"), "set.nzb.Tibbex-DUPE0002");
  // A quote in a name neither breaks the select nor reaches it.
  Store(db_, "o'brien.nzb");
  EXPECT_EQ(Code::FixNZBFilename("o'brien.nzb"), "obrien.nzb");
}

TEST_F(NZBNamesTest, CallersConnectionSeesItsUncommittedRows) {
  ASSERT_TRUE(db_.Begin());
  Store(db_, "a.nzb");
  EXPECT_EQ(Code::FixNZBFilename(db_, "a.nzb"), "a.nzb.Tibbex-DUPE0001");
  ASSERT_TRUE(db_.Rollback());
}

TEST_F(NZBNamesTest, NoDatabaseGivesEmpty) {
  Code::fGlobalDB = fw::FolderItem::FromAbsolutePath(dir_ + "/missing.sdb");
  EXPECT_EQ(Code::FixNZBFilename("a.nzb"), "");
  Code::fGlobalDB.reset();
  EXPECT_EQ(Code::FixNZBFilename("a.nzb"), "");
}

}  // namespace
