// Deleting a group's Files rows in steps: exactly the rows a single DELETE would take, whatever their
// IDs, with the other threads and the event loop running between steps.
#include "news/FilesDeletion.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/Database.h"
#include "framework/RecordSet.h"
#include "support/BodyThread.h"
#include "support/TestApp.h"

namespace {

constexpr int64_t kGroup = 10;
constexpr int64_t kOtherGroup = 11;

struct FileRow {
  int64_t id;
  int64_t group;
  std::string ext;
  int64_t lowest;
};

// 2,610 rows of the group, IDs from negative numbers upward with gaps, and 290 of another group mixed
// in among them.
std::vector<FileRow> Rows() {
  std::vector<FileRow> rows;
  const char* const exts[] = {"rar", "jpg", "par2", "avi"};
  for (int64_t i = 0; i < 2900; ++i) {
    // IDs run from -1000 (i=0) to 7697 (i=2899) in steps of 3, so the first 334 rows (i up to 333)
    // have negative IDs and no two IDs are adjacent.
    const int64_t id = i * 3 - 1000;
    // Every tenth row (i%10==3) goes to the other group, 290 in all. Extensions cycle through the
    // four kinds, and LowestArticleNo runs 5000 to 7899, so the "expired" case below takes rows
    // with i under 1700.
    rows.push_back({id, i % 10 == 3 ? kOtherGroup : kGroup, exts[i % 4], 5000 + i});
  }
  return rows;
}

class FilesDeletionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fw_test::EnsureApp();
    db.SetDatabaseFile(folder.File("files.sdb"));
    ASSERT_TRUE(db.CreateDatabaseFile());
    ASSERT_TRUE(db.ExecuteScript(
        "CREATE TABLE Files (ID integer, NewsgroupsID integer, Ext varchar, LowestArticleNo integer, "
        "PRIMARY KEY(ID)); CREATE INDEX FilesNewsgroupID ON Files (NewsgroupsID); "
        "CREATE TABLE Marks (Note varchar)"));
  }
  void Store(const std::vector<FileRow>& rows) {
    // Clearing first lets each case of the loop start from the same rows. The inserts share one
    // transaction.
    ASSERT_TRUE(db.Execute("Delete from Files"));
    ASSERT_TRUE(db.Begin());
    for (const FileRow& r : rows)
      ASSERT_TRUE(db.Execute("Insert into Files values (?, ?, ?, ?)", {r.id, r.group, r.ext, r.lowest}));
    ASSERT_TRUE(db.Commit());
  }
  std::set<int64_t> IDs() {
    std::set<int64_t> ids;
    auto rs = db.Select("Select ID from Files");
    for (; rs && !rs->Eof(); rs->MoveNext()) ids.insert(rs->IdxField(1).IntegerValue());
    return ids;
  }
  // Runs the deletion on a cooperative thread and counts the turns another thread got meanwhile.
  bool RunCounting(const std::string& condition, const std::vector<fw::SqlValue>& values, int& turns) {
    bool ok = false;
    bool done = false;
    turns = 0;
    // The lambdas capture ok, done and turns by reference, so RunUntilIdle must have finished both
    // threads before this method returns.
    fw::StartDetached(std::make_unique<fw_test::BodyThread>([&] {
      ok = FilesDeletion::Run(db, kGroup, condition, values);
      done = true;
    }));
    fw::StartDetached(std::make_unique<fw_test::BodyThread>([&] {
      // The deleting thread sets done, so this spin stops only then. Each yield lets the deleting
      // thread go on, and turns counts how often this thread ran while the deletion was under way.
      while (!done) {
        ++turns;
        fw::Thread::YieldCurrent();
      }
    }));
    EXPECT_TRUE(fw_test::RunUntilIdle(60000));
    return ok;
  }

  fw_test::TempFolder folder;
  fw::Database db;
};

struct Case {
  const char* name;
  std::string condition;
  std::vector<fw::SqlValue> values;
  // Mirrors the SQL condition in C++, so the expected survivors can be worked out without the
  // database.
  bool (*goes)(const FileRow&);
};

TEST_F(FilesDeletionTest, TakesExactlyTheRowsOfTheConditionInStepsThatYield) {
  const Case cases[] = {
      {"every row of the group", "", {}, [](const FileRow&) { return true; }},
      {"the newsgroup browser's kinds",
       "Ext<>'rar' and Ext<>'par' and Ext<>'par2'",
       {},
       [](const FileRow& r) { return r.ext != "rar" && r.ext != "par2"; }},
      {"expired",
       "LowestArticleNo<?",
       {fw::SqlValue(int64_t{6700})},
       [](const FileRow& r) { return r.lowest < 6700; }},
      {"nothing", "Ext='nfo'", {}, [](const FileRow&) { return false; }},
  };
  const std::vector<FileRow> rows = Rows();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store(rows);
    std::set<int64_t> expected;
    int64_t going = 0;
    for (const FileRow& r : rows) {
      // Rows of the other group always survive. going counts the group's rows the condition takes.
      if (r.group == kGroup && c.goes(r))
        ++going;
      else
        expected.insert(r.id);
    }
    int turns = 0;
    EXPECT_TRUE(RunCounting(c.condition, c.values, turns));
    EXPECT_EQ(IDs(), expected);
    // At least one turn for the others between every two steps.
    EXPECT_GE(turns, (going + FilesDeletion::kRowsPerStep - 1) / FilesDeletion::kRowsPerStep - 1);
    // The deletion leaves no transaction behind when none was open before it.
    EXPECT_FALSE(db.InTransaction());
  }
}

TEST_F(FilesDeletionTest, StoresWhatTheWritersTransactionHeldAndLeavesOneOpen) {
  Store(Rows());
  // An open transaction holding the 'before' mark: the deletion must store it and open a fresh
  // one.
  ASSERT_TRUE(db.Begin());
  ASSERT_TRUE(db.Execute("Insert into Marks values ('before')"));
  int turns = 0;
  EXPECT_TRUE(RunCounting("", {}, turns));
  EXPECT_TRUE(db.InTransaction());
  ASSERT_TRUE(db.Execute("Insert into Marks values ('after')"));
  // Another connection sees the rows gone and the statement before them stored.
  fw::Database other;
  other.SetDatabaseFile(db.DatabaseFile());
  ASSERT_TRUE(other.Connect());
  auto count = [&](const std::string& sql) {
    auto rs = other.Select(sql);
    return rs && !rs->Eof() ? rs->IdxField(1).IntegerValue() : -1;
  };
  EXPECT_EQ(count("Select count(*) from Files where NewsgroupsID=10"), 0);
  // One mark: 'before' is stored while 'after' still waits in the reopened transaction, until the
  // commit below makes two.
  EXPECT_EQ(count("Select count(*) from Marks"), 1);
  ASSERT_TRUE(db.Commit());
  EXPECT_EQ(count("Select count(*) from Marks"), 2);
}

TEST_F(FilesDeletionTest, AFailingStatementDeletesNothingMoreAndSaysSo) {
  Store(Rows());
  const size_t before = IDs().size();
  int turns = 0;
  // The unknown column makes the statement fail. The row count stays as it was, and no transaction
  // is left open.
  EXPECT_FALSE(RunCounting("NoSuchColumn=1", {}, turns));
  EXPECT_EQ(IDs().size(), before);
  EXPECT_FALSE(db.InTransaction());
}

}  // namespace
