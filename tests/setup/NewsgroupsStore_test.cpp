// The per-server group file without the window: its creation, storing fetched lists in one
// transaction (and refusing ones cut short), and the name search.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/Database.h"
#include "framework/RecordSet.h"
#include "setup/GroupDatabase.h"
#include "support/TestApp.h"

namespace {

class GroupFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fw_test::EnsureApp();
    folder = std::make_unique<fw_test::TempFolder>(false);
    db.SetDatabaseFile(folder->File("s - Groups.sdb"));
    ASSERT_TRUE(db.CreateDatabaseFile());
    ASSERT_TRUE(GroupDatabase::CreateSchema(db));
  }
  std::vector<std::string> Column(const std::string& sql) {
    std::vector<std::string> out;
    auto rs = db.Select(sql);
    if (!rs) return {"<error: " + db.ErrorMessage() + ">"};
    for (; !rs->Eof(); rs->MoveNext()) out.push_back(rs->IdxField(1).StringValue());
    return out;
  }
  GroupDatabase::StoreResult Store(const std::string& reply, bool replace, const std::string& date) {
    GroupDatabase::StoreOptions o;
    o.replace = replace;
    o.lastDate = date;
    return GroupDatabase::StoreGroupList(db, reply, o);
  }
  static std::string Reply(const std::vector<std::string>& lines, bool withEnd = true) {
    std::string r = "215 list follows\r\n";
    for (const std::string& l : lines) r += l + "\r\n";
    if (withEnd) r += ".\r\n";
    return r;
  }

  std::unique_ptr<fw_test::TempFolder> folder;
  fw::Database db;
};

TEST_F(GroupFileTest, CreationMakesTablesIndexAndOneEmptyMiscRow) {
  EXPECT_EQ(Column("Select name from sqlite_master where type='table' Order by name"),
            (std::vector<std::string>{"Groups", "Misc"}));
  EXPECT_EQ(Column("Select name from sqlite_master where type='index' and tbl_name='Groups'"),
            std::vector<std::string>{"GroupsNameIndex"});
  EXPECT_EQ(Column("Select LastDate from Misc"), std::vector<std::string>{""});
  EXPECT_EQ(GroupDatabase::CountGroups(db), 0);
  EXPECT_EQ(GroupDatabase::ReadLastDate(db), std::optional<std::string>(""));
}

TEST_F(GroupFileTest, FileNameIsTheCleanedServerName) {
  EXPECT_EQ(GroupDatabase::FileNameFor("news: main"), "news main - Groups.sdb");
  EXPECT_EQ(GroupDatabase::FileNameFor("a/b"), GroupDatabase::FileNameFor("ab"));
  EXPECT_EQ(GroupDatabase::FileNameFor("../up"), "up - Groups.sdb");
}

TEST_F(GroupFileTest, AFullListReplacesTheStoredOneAndNewGroupsAreAdded) {
  ASSERT_EQ(Store(Reply({"old.one 1 1 y", "old.two 1 1 y", "old.three 1 1 y"}), true, "090101 000000").count,
            3);
  const auto r = Store(Reply({"alt.a 10 1 y", "alt.b 5 1 m"}), true, "090305 140709");
  EXPECT_EQ(r.outcome, GroupDatabase::StoreOutcome::Stored);
  EXPECT_EQ(r.count, 2);
  EXPECT_EQ(Column("Select Name from Groups Order by ID"), (std::vector<std::string>{"alt.a", "alt.b"}));
  EXPECT_EQ(Column("Select LastDate from Misc"), std::vector<std::string>{"090305 140709"});
  EXPECT_EQ(Column("Select name from sqlite_master where type='index' and tbl_name='Groups'"),
            std::vector<std::string>{"GroupsNameIndex"});

  // NEWGROUPS adds, duplicates included
  const auto n = Store("231 new\r\nalt.a\r\nalt.c\r\n.\r\n", false, "090306 000000");
  EXPECT_EQ(n.count, 2);
  EXPECT_EQ(Column("Select Name from Groups Order by Name"),
            (std::vector<std::string>{"alt.a", "alt.a", "alt.b", "alt.c"}));
}

TEST_F(GroupFileTest, ARefusedOrCutShortReplyChangesNothing) {
  ASSERT_EQ(Store(Reply({"keep.a 1 1 y", "keep.b 1 1 y"}), true, "090101 000000").count, 2);
  struct Case {
    const char* what;
    std::string reply;
    GroupDatabase::StoreOutcome outcome;
  };
  const Case cases[] = {
      {"refused", "502 access denied\r\n", GroupDatabase::StoreOutcome::Refused},
      {"nothing received", "", GroupDatabase::StoreOutcome::Refused},
      {"cut in the middle", Reply({"alt.a 1 1 y", "alt.b 1"}, false), GroupDatabase::StoreOutcome::CutShort},
      {"cut before the last line end", Reply({"alt.a 1 1 y"}, false) + ".\r",
       GroupDatabase::StoreOutcome::CutShort},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Store(c.reply, true, "991231 235959").outcome, c.outcome);
    EXPECT_EQ(Column("Select Name from Groups Order by Name"),
              (std::vector<std::string>{"keep.a", "keep.b"}));
    EXPECT_EQ(Column("Select LastDate from Misc"), std::vector<std::string>{"090101 000000"});
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(Column("Select name from sqlite_master where type='index' and tbl_name='Groups'"),
              std::vector<std::string>{"GroupsNameIndex"});
  }
}

TEST_F(GroupFileTest, NamesFromTheServerCannotChangeTheStatement) {
  const std::vector<std::string> names = {"alt.o'neil", "x');DELETE/**/FROM/**/Groups;--", "alt.\"q\""};
  std::vector<std::string> lines;
  for (const auto& n : names) lines.push_back(n + " 1 1 y");
  ASSERT_EQ(Store(Reply(lines), true, "090101 000000").count, 3);
  auto stored = Column("Select Name from Groups Order by ID");
  EXPECT_EQ(stored, names);
}

TEST_F(GroupFileTest, ManyNamesSpanSeveralInsertStatements) {
  std::vector<std::string> lines;
  for (int i = 0; i < 1234; ++i) lines.push_back("alt.g" + std::to_string(i) + " 1 1 y");
  int64_t calls = 0;
  GroupDatabase::StoreOptions o;
  o.replace = true;
  o.afterName = [&](int64_t count) { EXPECT_EQ(count, ++calls); };
  EXPECT_EQ(GroupDatabase::StoreGroupList(db, Reply(lines), o).count, 1234);
  EXPECT_EQ(calls, 1234);
  EXPECT_EQ(GroupDatabase::CountGroups(db), 1234);
  EXPECT_EQ(Column("Select Name from Groups where ID = (Select max(ID) from Groups)"),
            std::vector<std::string>{"alt.g1233"});
}

TEST_F(GroupFileTest, SearchIsALikeFragmentSortedByName) {
  ASSERT_EQ(
      Store(Reply({"alt.binaries.test", "a.b", "alt.zz", "comp.lang.c", "alt.a_b", "alt.o'neil"}), true, "")
          .count,
      6);
  struct Case {
    std::string typed;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {"BINARIES", {"alt.binaries.test"}},
      {"a_b", {"a.b", "alt.a_b"}},  // "_" stands for any one character
      {"alt.%z", {"alt.zz"}},       // "%" for any run
      {"'", {"alt.o'neil"}},        // a quote is searched for, not a broken statement
      {"nothing here", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::vector<std::string> found;
    auto rs = GroupDatabase::Search(db, c.typed);
    ASSERT_TRUE(rs);
    for (; !rs->Eof(); rs->MoveNext()) found.push_back(rs->Field("Name").StringValue());
    EXPECT_EQ(found, c.found);
  }
}

}  // namespace
