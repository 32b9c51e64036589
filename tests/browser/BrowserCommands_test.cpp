// The browser commands' logic: menu enabling, the statements of the status, clear and reset commands
// (run by the real writer on a real database), what Download collects, and opening the folders.
#include "browser/BrowserCommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "browser/BrowserCommandsTestSupport.h"
#include "browser/FileRows.h"
#include "framework/Desktop.h"
#include "framework/FolderItem.h"
#include "support/Files.h"

namespace {

using namespace BrowserCommands;
using browser_test::Row;

struct AcceptCase {
  const char* name;
  bool checked;
  bool busy;
  std::optional<int64_t> orvexGroup;  // none: the RAR-set browser is closed
  int64_t group;
  bool enabled;
};

TEST(BrowserCommandsAccept, EnabledOnlyWhenCheckedOrIdleOnTheSameGroup) {
  const AcceptCase cases[] = {
      {"same group, idle", false, false, 7, 7, true},
      {"RAR-set browser closed", false, false, std::nullopt, 7, false},
      {"other group", false, false, 8, 7, false},
      {"no group chosen in either", false, false, 0, 0, false},
      {"busy", false, true, 7, 7, false},
      {"checked while busy", true, true, 7, 7, true},
      {"checked with the RAR-set browser closed", true, false, std::nullopt, 0, true},
  };
  for (const AcceptCase& c : cases)
    EXPECT_EQ(AcceptUpdatesEnabled(c.checked, c.busy, c.orvexGroup, c.group), c.enabled) << c.name;
}

struct DownloadCase {
  const char* name;
  std::vector<std::vector<std::string>> selected;  // percent, MB, ID of each selected row
  std::vector<std::string> ids;
  int64_t bytes;
  std::vector<std::string> messages;
};

TEST(BrowserCommandsDownload, CollectsCompleteRowsAndSaysWhatItSkips) {
  const DownloadCase cases[] = {
      {"two complete and one incomplete",
       {{"100", "  12.5", "4"}, {"96", "   3.0", "5"}, {"100", "   2.0", "6"}},
       {"4", "6"},
       15204352,
       {kNotComplete}},
      {"only incomplete", {{"99", "   1.0", "4"}, {"", "   1.0", "5"}}, {}, 0, {kNotComplete}},
      {"nothing selected", {}, {}, 0, {kSelectFirst}},
      {"complete only", {{"100", "   1.0", "9"}}, {"9"}, 1048576, {}},
      // A percent that merely starts with 100 is not complete.
      {"100 with a blank", {{" 100", "   1.0", "9"}}, {}, 0, {kNotComplete}},
      // 2 GiB and more stays positive and exact.
      {"past 2 GiB", {{"100", "2048.0", "1"}, {"100", "1024.0", "2"}}, {"1", "2"}, 3221225472, {}},
  };
  for (const DownloadCase& c : cases) {
    DownloadSelection s;
    for (const auto& r : c.selected) s.Add(r[0], r[1], r[2]);
    EXPECT_EQ(s.ids, c.ids) << c.name;
    EXPECT_EQ(s.ExpectedBytes, c.bytes) << c.name;
    EXPECT_EQ(s.Messages(), c.messages) << c.name;
    EXPECT_EQ(s.Starts(), !c.ids.empty()) << c.name;
  }
}

class BrowserCommandsTest : public browser_test::BrowserTest {};

TEST_F(BrowserCommandsTest, DownloadWalksOnlyTheSelectedRowsInListOrder) {
  Fennick& w = OpenBrowser({browser_test::SubjectRow("a", "30"), browser_test::SubjectRow("b", "10"),
                            browser_test::SubjectRow("c", "20")});
  w.list->SetSelected(2, true);
  w.list->SetSelected(0, true);
  const DownloadSelection s = CollectDownload(*w.list);
  EXPECT_EQ(s.ids, (std::vector<std::string>{"30", "20"}));
  EXPECT_EQ(s.ExpectedBytes, 2 * 1048576);
}

TEST_F(BrowserCommandsTest, StatusCommandsWriteOnlyTheRowsThatChange) {
  Exec(
      "Insert into Files (ID, NewsgroupsID, Ext, Status) values (1, 5, 'jpg', 'New'), (2, 5, 'jpg', "
      "'Ready'), "
      "(3, 5, 'jpg', 'Incomplete'), (4, 5, 'jpg', 'New')");
  std::vector<Row> rows = {browser_test::SubjectRow("one", "1"), browser_test::SubjectRow("two", "2"),
                           browser_test::SubjectRow("three", "3"), browser_test::SubjectRow("four", "4")};
  rows[1].status = "ready";  // the same status in other letters counts as unchanged
  rows[2].status = "Incomplete";
  Fennick& w = OpenBrowser(rows);
  for (int r : {0, 1, 2}) w.list->SetSelected(r, true);

  std::vector<Code::SqlStatement> sql = ChangeSelectedStatus(*w.list, kStatusReady);
  ASSERT_EQ(sql.size(), 2u);
  EXPECT_EQ(w.list->Cell(0, FileRows::kStatus), "Ready");
  EXPECT_EQ(w.list->Cell(1, FileRows::kStatus), "ready");
  EXPECT_EQ(w.list->Cell(2, FileRows::kStatus), "Ready");
  EXPECT_EQ(w.list->Cell(3, FileRows::kStatus), "New");
  Code::SaveToDB(sql, Code::kNoCallBack);
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(Column("Select Status from Files order by ID"),
            (std::vector<std::string>{"Ready", "Ready", "Ready", "New"}));

  sql = ChangeSelectedStatus(*w.list, FileRows::kDownloaded);
  EXPECT_EQ(sql.size(), 3u);
  Code::SaveToDB(sql, Code::kNoCallBack);
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(Column("Select Status from Files order by ID"),
            (std::vector<std::string>{"Downloaded", "Downloaded", "Downloaded", "New"}));

  // With nothing selected there is nothing to write.
  w.list->SetListIndex(-1);
  EXPECT_TRUE(ChangeSelectedStatus(*w.list, kStatusReady).empty());
}

TEST_F(BrowserCommandsTest, ClearKeepsRarSetRowsAndTheScannedRangeResetKeepsNothing) {
  Exec(
      "Insert into Newsgroups (ID, Name, Groupname, ServersID, BlobTop, BlobBottom) values "
      "(5, 'Pix', 'alt.pix', 1, 9000, 1000), (6, 'Other', 'alt.other', 1, 300, 1)");
  Exec(
      "Insert into Files (ID, NewsgroupsID, Ext) values (1, 5, 'jpg'), (2, 5, 'rar'), (3, 5, 'par'), "
      "(4, 5, 'par2'), (5, 5, 'zip'), (6, 6, 'jpg')");

  Code::SaveToDB({ClearGroupStatement(5)}, Code::kNoCallBack);
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(Column("Select ID from Files order by ID"), (std::vector<std::string>{"2", "3", "4", "6"}));
  EXPECT_EQ(One("Select BlobTop || '-' || BlobBottom from Newsgroups where ID=5"), "9000-1000");

  Code::SaveToDB(ResetGroupStatements(5), Code::kNoCallBack);
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(Column("Select ID from Files order by ID"), (std::vector<std::string>{"6"}));
  EXPECT_EQ(Column("Select BlobTop || '-' || BlobBottom from Newsgroups order by ID"),
            (std::vector<std::string>{"0-0", "300-1"}));
}

// A group's rows go in steps: the windows run between them, and what is left at the end is what one
// DELETE would have left.
TEST_F(BrowserCommandsTest, ClearAndResetOfABigGroupLetTheWindowsRunWhileTheRowsGo) {
  constexpr int64_t kRows = 3000;
  struct Case {
    const char* name;
    std::vector<Code::SqlStatement> sql;
    int64_t left;
  };
  const Case cases[] = {{"clear", {ClearGroupStatement(5)}, kRows / 3},
                        {"reset", ResetGroupStatements(5), 0}};
  auto reader = Open();
  const auto count = [&] {
    auto rs = reader->Select("Select count(*) from Files where NewsgroupsID=5");
    return rs && !rs->Eof() ? rs->IdxField(1).IntegerValue() : -1;
  };
  for (const Case& c : cases) {
    Exec("Delete from Files");
    auto db = Open();
    ASSERT_TRUE(db->Begin());
    for (int64_t id = 1; id <= kRows; ++id)
      ASSERT_TRUE(db->Execute("Insert into Files (ID, NewsgroupsID, Ext) values (?, 5, ?)",
                              {id, std::string(id % 3 == 0 ? "rar" : "jpg")}));
    ASSERT_TRUE(db->Execute("Insert into Files (ID, NewsgroupsID, Ext) values (?, 6, 'jpg')", {kRows + 1}));
    ASSERT_TRUE(db->Commit());

    Code::SaveToDB(c.sql, Code::kNoCallBack);
    std::vector<int64_t> seen;
    ASSERT_TRUE(fw_test::RunUntil([&] {
      const int64_t n = count();
      if (seen.empty() || seen.back() != n) seen.push_back(n);
      return fw::LiveThreadCount() == 0;
    })) << c.name;
    EXPECT_EQ(count(), c.left) << c.name;
    EXPECT_GT(std::count_if(seen.begin(), seen.end(), [&](int64_t n) { return n < kRows && n > c.left; }), 0)
        << c.name << ": the event loop never ran while rows were going";
    EXPECT_EQ(One("Select count(*) from Files where NewsgroupsID=6"), "1") << c.name;
  }
}

TEST_F(BrowserCommandsTest, ViewerSwitchIsStored) {
  for (bool on : {false, true}) {
    Code::SaveToDB({ViewerOnStatement(on)}, Code::kNoCallBack);
    ASSERT_TRUE(fw_test::RunUntilIdle());
    EXPECT_EQ(One("Select ViewerOn from Settings_Fennick"), on ? "True" : "False");
  }
}

class BrowserCommandsFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fw::Desktop::SetLauncher([this](const std::string& url) {
      launched.push_back(url);
      return true;
    });
  }
  void TearDown() override { fw::Desktop::SetLauncher(previous_); }

  fw_test::TempFolder temp;
  std::vector<std::string> launched;

 private:
  fw::Desktop::Launcher previous_;
};

TEST_F(BrowserCommandsFolderTest, AMissingFolderIsMadeAndOpenedAsAFolder) {
  const auto parts = fw::FolderItem::FromAbsolutePath(temp.File("Fennick Parts"));
  ASSERT_TRUE(parts);
  EXPECT_TRUE(OpenFolder(*parts, fw::MadeFor::Suite));
  EXPECT_TRUE(parts->IsFolder());
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0], "file://" + temp.Path() + "/Fennick%20Parts");
}

TEST_F(BrowserCommandsFolderTest, AProgramWhereTheFolderShouldBeIsNeverRun) {
  fw_test::WriteFileBytes(temp.File("Fennick Downloads"), "#!/bin/sh\necho ran\n");
  const auto downloads = fw::FolderItem::FromAbsolutePath(temp.File("Fennick Downloads"));
  ASSERT_TRUE(downloads);
  EXPECT_FALSE(OpenFolder(*downloads, fw::MadeFor::User));
  EXPECT_TRUE(launched.empty());
}

}  // namespace
