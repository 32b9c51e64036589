/*
 * Tests fw::Database and the RecordSets it returns against real files in a temporary folder that
 * each fixture gets for itself. DatabaseTest creates a database with table t through
 * CreateWithTable, opens second connections to the same file with Open, and counts rows with
 * CountRows. Most tests check a call's result together with Error, ErrorCode and ErrorMessage,
 * which each call sets or clears. DatabaseThreadTest adds the application that cooperative threads
 * need, and on teardown runs the event loop until idle so no thread outlives its test.
 * LambdaThread and SetOnExit let a test write a thread body inline and see whether that body was
 * unwound.
 */
#include "framework/Database.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/DatabaseRecord.h"
#include "framework/RecordSet.h"
#include "framework/Thread.h"
#include "support/DatabaseFileWrites.h"
#include "support/TestApp.h"

namespace fw {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes, so a test can show that a refused Create or Connect left a
// file's bytes as they were; a file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Truncates and writes in binary mode, so the bytes on disk are exactly the bytes given, with no
// newline translation.
void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

class DatabaseTest : public ::testing::Test {
 protected:
  // Stops a test before any file is named from the folder when the folder has no path.
  void SetUp() override { ASSERT_FALSE(folder_.Path().empty()); }

  fs::path PathOf(const std::string& name) const { return folder_.File(name); }

  // A fresh database with table t (id, v) connected through db.
  void CreateWithTable(Database& db, const std::string& name = "suite.sdb") {
    // An ASSERT in this void helper only returns from the helper, so callers go on after a failure
    // and fail later on the missing table.
    db.SetDatabaseFile(PathOf(name).string());
    ASSERT_TRUE(db.CreateDatabaseFile()) << db.ErrorMessage();
    // id is an INTEGER PRIMARY KEY, so it is the rowid that LastRowID reports; v has no declared
    // type, so each value keeps the type it was bound with, which is what the typeof checks rely
    // on.
    ASSERT_TRUE(db.Execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v)")) << db.ErrorMessage();
  }

  // A second connection to the same file.
  std::unique_ptr<Database> Open(const Database& other) {
    // EXPECT rather than ASSERT lets this return a value even when Connect fails; the caller then
    // holds an unconnected Database and fails on its own checks.
    auto db = std::make_unique<Database>();
    db->SetDatabaseFile(other.DatabaseFile());
    EXPECT_TRUE(db->Connect()) << db->ErrorMessage();
    return db;
  }

  // Returns -1 when Select fails, so an error shows as a wrong count instead of a null
  // dereference; the table name is pasted into the SQL, which is only done with literal names.
  static int64_t CountRows(Database& db, const std::string& table = "t") {
    auto rs = db.Select("SELECT COUNT(*) AS n FROM " + table);
    EXPECT_NE(rs, nullptr) << db.ErrorMessage();
    return rs ? rs->Field("n").IntegerValue() : -1;
  }

  // Each test gets its own folder, so names like suite.sdb never collide between tests.
  fw_test::TempFolder folder_;
};

TEST_F(DatabaseTest, CreatedFileReopensWithItsData) {
  {
    Database db;
    CreateWithTable(db);
    EXPECT_TRUE(db.IsConnected());
    ASSERT_TRUE(db.Execute("INSERT INTO t (v) VALUES (?)", {std::string("kept")}));
    // Closing and then reconnecting a fresh Database shows that the row reached the file rather
    // than staying in the first connection.
    db.Close();
    EXPECT_FALSE(db.IsConnected());
  }
  Database db;
  db.SetDatabaseFile(PathOf("suite.sdb").string());
  EXPECT_EQ(db.DatabaseFile(), PathOf("suite.sdb").string());
  ASSERT_TRUE(db.Connect()) << db.ErrorMessage();
  auto rs = db.Select("SELECT v FROM t");
  ASSERT_NE(rs, nullptr);
  ASSERT_FALSE(rs->Eof());
  EXPECT_EQ(rs->Field("v").StringValue(), "kept");

  // IdxField is one-based, so IdxField(1) is the only column; a created file must be in
  // write-ahead log mode.
  auto mode = db.Select("PRAGMA journal_mode");
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->IdxField(1).StringValue(), "wal");
}

TEST_F(DatabaseTest, CreateRefusesAnExistingFile) {
  WriteFile(PathOf("existing"), "someone's data");
  Database db;
  db.SetDatabaseFile(PathOf("existing").string());
  // Create must fail on a file that is already there and must leave its bytes untouched, as the
  // last check reads back.
  EXPECT_FALSE(db.CreateDatabaseFile());
  EXPECT_TRUE(db.Error());
  EXPECT_FALSE(db.IsConnected());
  EXPECT_EQ(ReadFile(PathOf("existing")), "someone's data");
}

TEST_F(DatabaseTest, FilesAreReadableByTheirOwnerOnly) {
  // Under umask 022 a newly created file would get 0644, so 0600 can only come from the database
  // setting the mode itself; the old mask is restored before anything is checked.
  const mode_t oldMask = umask(022);
  Database db;
  CreateWithTable(db);
  umask(oldMask);
  // Writes a row so that the log file exists and can be stat'ed together with the database file.
  ASSERT_TRUE(db.Execute("INSERT INTO t (v) VALUES (1)"));
  for (const std::string suffix : {"", "-wal"}) {
    struct stat st {};
    const std::string path = db.DatabaseFile() + suffix;
    ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
  }
}

TEST_F(DatabaseTest, ConnectRefusesASymlinkPlantedForTheFile) {
  Database real;
  CreateWithTable(real, "real.sdb");
  const fs::path link = PathOf("Drovana.sdb");
  // The link points at a valid database, so a refusal can only come from the name being a symlink.
  fs::create_symlink(PathOf("real.sdb"), link);
  Database db;
  db.SetDatabaseFile(link.string());
  EXPECT_FALSE(db.Connect());
  EXPECT_FALSE(db.IsConnected());
}

// Execute reuses the statements it ran lately: each run must see its own values, a failed run must not
// leave its values or a half-run statement for the next, and a reused statement must follow the schema.
TEST_F(DatabaseTest, RepeatedStatementsBindTheirOwnValuesEveryTime) {
  Database db;
  CreateWithTable(db);
  const std::string insert = "INSERT INTO t (v) VALUES (?)";
  ASSERT_TRUE(db.Begin());
  // Stores the integers 0 through 99, ids 1 through 100, with the same statement reused each time.
  for (int64_t i = 0; i < 100; ++i) ASSERT_TRUE(db.Execute(insert, {i})) << db.ErrorMessage();
  ASSERT_TRUE(db.Commit());
  // Two values for one placeholder fail with kErrorRange, and the next call must not inherit them.
  EXPECT_FALSE(db.Execute(insert, {int64_t{1}, int64_t{2}})) << "wrong number of values";
  EXPECT_EQ(db.ErrorCode(), Database::kErrorRange);
  EXPECT_TRUE(db.Execute(insert, {std::string("after")})) << db.ErrorMessage();
  // The index is created after the insert statement was first prepared, so the reused statement
  // must honour it.
  EXPECT_TRUE(db.Execute("CREATE UNIQUE INDEX tv ON t (v)"));
  // 'after' is already stored, so the unique index turns this insert into kErrorConstraint.
  EXPECT_FALSE(db.Execute(insert, {std::string("after")})) << "the new index applies to the reused statement";
  EXPECT_EQ(db.ErrorCode(), Database::kErrorConstraint);
  EXPECT_TRUE(db.Execute(insert, {std::string("last")})) << db.ErrorMessage();
  // 100 integers, 'after' and 'last' make 102 rows; the failed inserts took no rowid, so 'last'
  // gets id 102.
  EXPECT_EQ(db.LastRowID(), 102);
  EXPECT_EQ(CountRows(db), 102);
  auto rs = db.Select("SELECT sum(v) AS s FROM t WHERE typeof(v) = 'integer'");
  ASSERT_NE(rs, nullptr);
  // Only the integer rows count: 0 + 1 + ... + 99 = 99 * 100 / 2 = 4950.
  EXPECT_EQ(rs->Field("s").IntegerValue(), 99 * 100 / 2);
  // Releases the open set before another connection writes and Vacuum runs.
  rs.reset();

  // Another connection can take the write lock and compact: nothing half-run is left behind.
  auto other = Open(db);
  // Deleting ids above 50 leaves ids 1 to 50, so 50 rows.
  EXPECT_TRUE(other->Execute("DELETE FROM t WHERE id > 50")) << other->ErrorMessage();
  EXPECT_TRUE(db.Vacuum()) << db.ErrorMessage();
  db.Close();
  ASSERT_TRUE(db.Connect());
  EXPECT_TRUE(db.Execute(insert, {std::string("reconnected")})) << db.ErrorMessage();
  // The 50 rows left plus 'reconnected' make 51.
  EXPECT_EQ(CountRows(db), 51);
}

TEST_F(DatabaseTest, ConnectFailsForAnythingButADatabase) {
  // A fixed seed gives the same noise on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string noise(4096, '\0');
  for (char& c : noise) c = static_cast<char>(random());

  struct Case {
    const char* name;
    bool exists;
    std::string content;
  };
  const std::vector<Case> cases = {
      {"random bytes", true, noise},
      {"text file", true, "Subject: not a database\nLine two\n"},
      {"missing file", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = PathOf(c.name);
    if (c.exists) WriteFile(path, c.content);
    Database db;
    db.SetDatabaseFile(path.string());
    EXPECT_FALSE(db.Connect());
    EXPECT_FALSE(db.IsConnected());
    EXPECT_TRUE(db.Error());
    EXPECT_FALSE(db.ErrorMessage().empty());
    // Without a connection, Execute fails with kErrorMisuse rather than any database error.
    EXPECT_FALSE(db.Execute("SELECT 1"));
    EXPECT_EQ(db.ErrorCode(), Database::kErrorMisuse);
    // A refused Connect leaves an existing file byte for byte as it was and creates no missing
    // file.
    if (c.exists) {
      EXPECT_EQ(ReadFile(path), c.content);
    } else {
      EXPECT_FALSE(fs::exists(path));
    }
    // No log file may be created beside a file that is not a database.
    EXPECT_FALSE(fs::exists(path.string() + "-wal"));
  }
}

TEST_F(DatabaseTest, BoundTextRoundTripsUnchanged) {
  Database db;
  CreateWithTable(db);
  std::string allBytes;
  // Every byte value from 1 to 255, leaving out the zero byte.
  for (int b = 1; b < 256; ++b) allBytes.push_back(static_cast<char>(b));
  // The SQL fragments are bound as values, never parsed; if any had been run, later lookups or the
  // final count would differ.
  const std::vector<std::string> values = {
      "",
      "it's \"quoted\"",
      "a;b;;c;",
      "'; DROP TABLE t; --",
      "\"); DELETE FROM t; --",
      "?",
      allBytes,
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x9C\x93",
  };
  for (const std::string& value : values) {
    SCOPED_TRACE(value);
    ASSERT_TRUE(db.Execute("INSERT INTO t (v) VALUES (?)", {value})) << db.ErrorMessage();
    const int64_t id = db.LastRowID();
    // Finding the row by the bound value as well shows that comparison sees the same bytes that
    // were stored.
    auto rs = db.Select("SELECT id, v FROM t WHERE v = ?", {value});
    ASSERT_NE(rs, nullptr) << db.ErrorMessage();
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->Field("id").IntegerValue(), id);
    EXPECT_EQ(rs->Field("v").StringValue(), value);
    rs->MoveNext();
    EXPECT_TRUE(rs->Eof());
  }
  EXPECT_EQ(CountRows(db), static_cast<int64_t>(values.size()));
}

TEST_F(DatabaseTest, IntegersBeyond32BitsRoundTrip) {
  Database db;
  CreateWithTable(db);
  const std::vector<int64_t> values = {
      int64_t{1} << 31,
      (int64_t{1} << 32) + 1,
      int64_t{1} << 40,
      -(int64_t{1} << 33),
      std::numeric_limits<int64_t>::max(),
      std::numeric_limits<int64_t>::min(),
  };
  // Each value is stored twice, once through a bound Execute and once through InsertRecord, hence
  // RecordCount 2.
  for (int64_t value : values) {
    SCOPED_TRACE(value);
    ASSERT_TRUE(db.Execute("INSERT INTO t (v) VALUES (?)", {value}));
    DatabaseRecord record;
    record.IntegerColumn("v", value);
    ASSERT_TRUE(db.InsertRecord("t", record));
    auto rs = db.Select("SELECT v FROM t WHERE v = ?", {value});
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->RecordCount(), 2);
    EXPECT_EQ(rs->Field("v").IntegerValue(), value);
    // StringValue gives the decimal text, for example "2147483648" for 1 << 31.
    EXPECT_EQ(rs->Field("v").StringValue(), std::to_string(value));
  }
}

TEST_F(DatabaseTest, ExecuteRunsOnlyOneStatement) {
  Database db;
  CreateWithTable(db);
  const std::vector<std::string> refused = {
      "INSERT INTO t (v) VALUES (1); DROP TABLE t",
      "INSERT INTO t (v) VALUES (1);DELETE FROM t;",
      "INSERT INTO t (v) VALUES (1) ; -- trailing text",
      "INSERT INTO t (v) VALUES (1); garbage",
  };
  // Each statement has a second statement or trailing text after its semicolon; Select must refuse
  // it too.
  for (const std::string& sql : refused) {
    SCOPED_TRACE(sql);
    EXPECT_FALSE(db.Execute(sql));
    EXPECT_TRUE(db.Error());
    EXPECT_FALSE(db.Select(sql));
  }
  // Nothing ran, not even the first statement.
  EXPECT_EQ(CountRows(db), 0);

  // Trailing semicolons and whitespace after one statement are accepted.
  EXPECT_TRUE(db.Execute("INSERT INTO t (v) VALUES (1) ;; \n\t"));
  // SQL made only of whitespace succeeds and runs nothing, so the count stays at 1.
  EXPECT_TRUE(db.Execute("   "));
  EXPECT_EQ(CountRows(db), 1);
}

TEST_F(DatabaseTest, ScriptRunsEveryStatementAndStopsAtTheFirstFailure) {
  Database db;
  CreateWithTable(db);
  EXPECT_TRUE(db.ExecuteScript(
      "CREATE TABLE a (x);\n-- a comment\nINSERT INTO a VALUES (1);\nINSERT INTO a VALUES (2);\n"));
  EXPECT_EQ(CountRows(db, "a"), 2);

  // The script stops at the missing table: the first insert has run, the last never does.
  EXPECT_FALSE(db.ExecuteScript(
      "INSERT INTO a VALUES (3); INSERT INTO missing VALUES (1); INSERT INTO a VALUES (4);"));
  EXPECT_NE(db.ErrorMessage().find("missing"), std::string::npos);
  // The 2 rows from before plus value 3 make 3: statements before the failure are not undone.
  EXPECT_EQ(CountRows(db, "a"), 3);
}

TEST_F(DatabaseTest, FailuresAreRecordedAndClearedByTheNextCall) {
  Database db;
  CreateWithTable(db);
  ASSERT_TRUE(db.Execute("CREATE TABLE u (name TEXT UNIQUE)"));
  ASSERT_TRUE(db.Execute("INSERT INTO u VALUES ('a')"));

  struct Case {
    const char* sql;
    std::vector<SqlValue> params;
    int code;
  };
  // Too few or too many bound values give kErrorRange, a duplicate unique value kErrorConstraint,
  // and an unknown table or bad syntax kErrorGeneric.
  const std::vector<Case> cases = {
      {"INSERT INTO u VALUES ('a')", {}, Database::kErrorConstraint},
      {"INSERT INTO u VALUES (?)", {}, Database::kErrorRange},
      {"INSERT INTO u VALUES (?)", {std::string("b"), std::string("c")}, Database::kErrorRange},
      {"INSERT INTO nowhere VALUES (1)", {}, Database::kErrorGeneric},
      {"NOT SQL AT ALL", {}, Database::kErrorGeneric},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_FALSE(db.Execute(c.sql, c.params));
    EXPECT_TRUE(db.Error());
    EXPECT_EQ(db.ErrorCode(), c.code);
    EXPECT_FALSE(db.ErrorMessage().empty());

    // A successful call clears the code and the message left by the failure before it.
    EXPECT_TRUE(db.Execute("SELECT 1"));
    EXPECT_FALSE(db.Error());
    EXPECT_EQ(db.ErrorCode(), Database::kOK);
    EXPECT_TRUE(db.ErrorMessage().empty());
  }
  // None of the failed inserts added a row, so only 'a' is there.
  EXPECT_EQ(CountRows(db, "u"), 1);
}

TEST_F(DatabaseTest, SelectOnAMissingTableReturnsNull) {
  Database db;
  CreateWithTable(db);
  // A Select that cannot be prepared gives a null set, not an empty one.
  EXPECT_EQ(db.Select("SELECT * FROM nowhere"), nullptr);
  EXPECT_TRUE(db.Error());
  EXPECT_NE(db.ErrorMessage().find("no such table"), std::string::npos);
}

TEST_F(DatabaseTest, NullAndUnknownFieldsReadAsEmpty) {
  Database db;
  CreateWithTable(db);
  ASSERT_TRUE(db.Execute("INSERT INTO t (v) VALUES (NULL)"));
  auto rs = db.Select("SELECT v FROM t");
  ASSERT_NE(rs, nullptr);
  ASSERT_FALSE(rs->Eof());
  EXPECT_FALSE(rs->HasField("absent"));
  // A stored NULL, an unknown name and an index past the single column all read the same way.
  for (const RecordSet::FieldValue& field : {rs->Field("v"), rs->Field("absent"), rs->IdxField(2)}) {
    EXPECT_TRUE(field.IsNull());
    EXPECT_EQ(field.StringValue(), "");
    EXPECT_EQ(field.IntegerValue(), 0);
    EXPECT_EQ(field.DoubleValue(), 0.0);
    EXPECT_FALSE(field.BooleanValue());
  }
}

TEST_F(DatabaseTest, BooleanValueReadsTheSuitesStoredForms) {
  Database db;
  CreateWithTable(db);
  struct Case {
    SqlValue stored;
    bool expected;
  };
  // Any casing of "true", the text "1" and any nonzero integer read as true; other text, zero and
  // NULL read as false.
  const std::vector<Case> cases = {
      {std::string("True"), true},
      {std::string("true"), true},
      {std::string("TRUE"), true},
      {std::string("1"), true},
      {int64_t{1}, true},
      {int64_t{-3}, true},
      {std::string("False"), false},
      {std::string("false"), false},
      {std::string("0"), false},
      {std::string(""), false},
      {std::string("yes"), false},
      {int64_t{0}, false},
      {nullptr, false},
  };
  for (const Case& c : cases) {
    // Emptying the table each round leaves only this case's row for the Select.
    ASSERT_TRUE(db.Execute("DELETE FROM t"));
    ASSERT_TRUE(db.Execute("INSERT INTO t (v) VALUES (?)", {c.stored}));
    auto rs = db.Select("SELECT v FROM t");
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->Field("v").BooleanValue(), c.expected) << rs->Field("v").StringValue();
  }
}

TEST_F(DatabaseTest, FieldsAreFoundByNameIgnoringCaseOrByOneBasedIndex) {
  Database db;
  CreateWithTable(db);
  ASSERT_TRUE(db.Execute("INSERT INTO t (v) VALUES ('first')"));
  auto rs = db.Select("SELECT id, v AS FileName, 2.5 AS Ratio FROM t");
  ASSERT_NE(rs, nullptr);
  EXPECT_EQ(rs->ColumnCount(), 3);
  EXPECT_EQ(rs->ColumnName(1), "id");
  EXPECT_EQ(rs->ColumnName(2), "FileName");
  // ColumnName is one-based, so 0 and 4 lie outside the three columns and give an empty name.
  EXPECT_EQ(rs->ColumnName(0), "");
  EXPECT_EQ(rs->ColumnName(4), "");
  EXPECT_EQ(rs->Field("filename").StringValue(), "first");
  EXPECT_EQ(rs->Field("FILENAME").StringValue(), "first");
  EXPECT_EQ(rs->IdxField(2).StringValue(), "first");
  EXPECT_EQ(rs->IdxField(1).IntegerValue(), 1);
  EXPECT_DOUBLE_EQ(rs->Field("ratio").DoubleValue(), 2.5);
  // Index 0 lies outside the one-based range, so it reads as null.
  EXPECT_TRUE(rs->IdxField(0).IsNull());
}

TEST_F(DatabaseTest, RecordSetWalksEveryRowAndCountsThem) {
  Database db;
  CreateWithTable(db);
  for (int i = 1; i <= 5; ++i) ASSERT_TRUE(db.Execute("INSERT INTO t (v) VALUES (?)", {int64_t{i}}));

  // The trailing SQL comment is accepted; v >= 2 selects 2, 3, 4 and 5.
  auto rs = db.Select("SELECT v FROM t WHERE v >= ? ORDER BY v -- odd rows too", {int64_t{2}});
  ASSERT_NE(rs, nullptr);
  rs->MoveNext();
  // The count is the whole result, 4, even after one MoveNext.
  EXPECT_EQ(rs->RecordCount(), 4);
  EXPECT_EQ(rs->Field("v").IntegerValue(), 3);  // counting does not move the set
  std::vector<int64_t> seen;
  for (; !rs->Eof(); rs->MoveNext()) seen.push_back(rs->Field("v").IntegerValue());
  EXPECT_EQ(seen, (std::vector<int64_t>{3, 4, 5}));
  rs->MoveNext();  // past the end stays at the end
  EXPECT_TRUE(rs->Eof());
  EXPECT_FALSE(rs->Error());

  auto empty = db.Select("SELECT v FROM t WHERE v > 99");
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->Eof());
  EXPECT_EQ(empty->RecordCount(), 0);

  // PRAGMA cannot be a subquery; it is counted by running it again.
  auto columns = db.Select("PRAGMA table_info(t)");
  ASSERT_NE(columns, nullptr);
  // table_info gives a row per column of t: id and v.
  EXPECT_EQ(columns->RecordCount(), 2);
  EXPECT_EQ(columns->Field("name").StringValue(), "id");

  rs = db.Select("SELECT v FROM t");
  ASSERT_NE(rs, nullptr);
  // After Close the set reads as at its end, and its fields read as null.
  rs->Close();
  EXPECT_TRUE(rs->Eof());
  EXPECT_TRUE(rs->Field("v").IsNull());
}

TEST_F(DatabaseTest, RecordSetOutlivesItsDatabaseConnection) {
  auto db = std::make_unique<Database>();
  CreateWithTable(*db);
  ASSERT_TRUE(db->Execute("INSERT INTO t (v) VALUES ('a'), ('b')"));
  auto rs = db->Select("SELECT v FROM t ORDER BY v");
  ASSERT_NE(rs, nullptr);
  // Destroys the connection; the rows must still be readable from the set.
  db.reset();
  EXPECT_EQ(rs->Field("v").StringValue(), "a");
  rs->MoveNext();
  EXPECT_EQ(rs->Field("v").StringValue(), "b");
  rs->MoveNext();
  EXPECT_TRUE(rs->Eof());
}

TEST_F(DatabaseTest, InsertRecordBindsValuesAndLeavesDefaults) {
  Database db;
  CreateWithTable(db);
  ASSERT_TRUE(
      db.Execute("CREATE TABLE Files (ID INTEGER PRIMARY KEY, Name TEXT, Size INTEGER DEFAULT 7, "
                 "Done TEXT DEFAULT 'False', Ratio REAL, Note TEXT DEFAULT 'none')"));

  DatabaseRecord record;
  record.Column("Name", "it's; \"x\"");
  record.IntegerColumn("size", 1);
  // 5 << 32 is 21474836480, a value that needs 64 bits.
  record.IntegerColumn("Size", int64_t{5} << 32);  // the later value wins
  record.BooleanColumn("Done", true);
  record.DoubleColumn("Ratio", 0.25);
  // An explicit NULL overrides the column's default 'none'.
  record.NullColumn("Note");
  ASSERT_TRUE(db.InsertRecord("Files", record)) << db.ErrorMessage();
  const int64_t first = db.LastRowID();
  EXPECT_EQ(db.Changes(), 1);

  // An empty record must insert a row made of defaults alone.
  ASSERT_TRUE(db.InsertRecord("Files", DatabaseRecord())) << db.ErrorMessage();
  EXPECT_EQ(db.LastRowID(), first + 1);

  auto rs = db.Select("SELECT *, typeof(Done) AS DoneType FROM Files ORDER BY ID");
  ASSERT_NE(rs, nullptr);
  EXPECT_EQ(rs->Field("ID").IntegerValue(), first);
  EXPECT_EQ(rs->Field("Name").StringValue(), "it's; \"x\"");
  EXPECT_EQ(rs->Field("Size").IntegerValue(), int64_t{5} << 32);
  EXPECT_EQ(rs->Field("Done").StringValue(), "True");
  // BooleanColumn stores the text "True", not an integer.
  EXPECT_EQ(rs->Field("DoneType").StringValue(), "text");
  EXPECT_DOUBLE_EQ(rs->Field("Ratio").DoubleValue(), 0.25);
  EXPECT_TRUE(rs->Field("Note").IsNull());
  rs->MoveNext();
  EXPECT_TRUE(rs->Field("Name").IsNull());
  // The second row holds the defaults: Size 7, Done 'False' reading as false, and Note 'none'.
  EXPECT_EQ(rs->Field("Size").IntegerValue(), 7);
  EXPECT_FALSE(rs->Field("Done").BooleanValue());
  EXPECT_EQ(rs->Field("Note").StringValue(), "none");
}

TEST_F(DatabaseTest, InsertRecordRefusesNamesThatAreNotPlainIdentifiers) {
  Database db;
  CreateWithTable(db);
  struct Case {
    std::string table;
    std::string column;
  };
  // Quotes, semicolons, spaces, empty names and a schema-qualified table are all refused.
  const std::vector<Case> cases = {
      {"t; DROP TABLE t", "v"},   {"t\"", "v"}, {"", "v"},    {"t", "v\" , \"id"},
      {"t", "v) VALUES (1); --"}, {"t", ""},    {"t", "v w"}, {"main.t", "v"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table + " / " + c.column);
    DatabaseRecord record;
    record.Column(c.column, "x");
    EXPECT_FALSE(db.InsertRecord(c.table, record));
    EXPECT_TRUE(db.Error());
  }
  // No refused name got a row in.
  EXPECT_EQ(CountRows(db), 0);
}

TEST_F(DatabaseTest, TransactionsCommitAndRollBack) {
  Database db;
  CreateWithTable(db);
  EXPECT_FALSE(db.InTransaction());
  // Commit and Rollback with no open transaction succeed.
  EXPECT_TRUE(db.Commit());
  EXPECT_TRUE(db.Rollback());

  ASSERT_TRUE(db.Begin());
  EXPECT_TRUE(db.InTransaction());
  ASSERT_TRUE(db.Execute("INSERT INTO t (v) VALUES ('undone')"));
  ASSERT_TRUE(db.Rollback());
  EXPECT_FALSE(db.InTransaction());
  EXPECT_EQ(CountRows(db), 0);

  ASSERT_TRUE(db.Begin());
  ASSERT_TRUE(db.Execute("INSERT INTO t (v) VALUES ('kept')"));
  auto other = Open(db);
  // The second connection does not see the insert before the commit.
  EXPECT_EQ(CountRows(*other), 0);  // not visible before the commit
  ASSERT_TRUE(db.Commit());
  EXPECT_EQ(CountRows(*other), 1);
  EXPECT_TRUE(db.Commit());  // again, after the transaction ended
}

TEST_F(DatabaseTest, ReaderKeepsItsSnapshotWhileAnotherConnectionCommits) {
  Database writer;
  CreateWithTable(writer);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(writer.Execute("INSERT INTO t (v) VALUES (?)", {int64_t{i}}));

  auto reader = Open(writer);
  auto rs = reader->Select("SELECT v FROM t ORDER BY v");
  ASSERT_NE(rs, nullptr);
  ASSERT_FALSE(rs->Eof());

  ASSERT_TRUE(writer.Begin());
  ASSERT_TRUE(writer.Execute("INSERT INTO t (v) VALUES (100)")) << writer.ErrorMessage();
  ASSERT_TRUE(writer.Execute("DELETE FROM t WHERE v = 2")) << writer.ErrorMessage();
  ASSERT_TRUE(writer.Commit()) << writer.ErrorMessage();

  // The set opened before the commit keeps counting against its own snapshot: 0, 1 and 2.
  EXPECT_EQ(rs->RecordCount(), 3);
  std::vector<int64_t> seen;
  for (; !rs->Eof(); rs->MoveNext()) seen.push_back(rs->Field("v").IntegerValue());
  EXPECT_FALSE(rs->Error());
  // Value 2, deleted by the commit, is still seen and 100 is not.
  EXPECT_EQ(seen, (std::vector<int64_t>{0, 1, 2}));
  rs.reset();

  // A new read sees 0, 1 and 100: still three rows, with maximum 100.
  EXPECT_EQ(CountRows(*reader), 3);
  auto after = reader->Select("SELECT MAX(v) AS m FROM t");
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->Field("m").IntegerValue(), 100);
}

TEST_F(DatabaseTest, WriterOnTheGuiStackGivesUpWhenAnotherHoldsTheLock) {
  Database holder;
  CreateWithTable(holder);
  auto waiter = Open(holder);
  // With short busy limits the waiter gives up with kErrorBusy; on one thread the holder could not
  // commit while the waiter waited.
  waiter->SetBusyLimits(50, 50);

  ASSERT_TRUE(holder.Begin());
  ASSERT_TRUE(holder.Execute("INSERT INTO t (v) VALUES ('holder')"));
  EXPECT_FALSE(waiter->Execute("INSERT INTO t (v) VALUES ('waiter')"));
  EXPECT_EQ(waiter->ErrorCode(), Database::kErrorBusy);
  ASSERT_TRUE(holder.Commit());

  // Once the holder has committed, the same insert succeeds, and the two rows are there.
  EXPECT_TRUE(waiter->Execute("INSERT INTO t (v) VALUES ('waiter')")) << waiter->ErrorMessage();
  EXPECT_EQ(CountRows(holder), 2);
}

TEST_F(DatabaseTest, VacuumKeepsTheData) {
  Database db;
  CreateWithTable(db);
  const std::string filler(10000, 'x');
  // 50 rows of 10000 bytes each leave many pages for the vacuum to reclaim after the delete.
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(db.Execute("INSERT INTO t (v) VALUES (?)", {filler}));
  ASSERT_TRUE(db.Execute("DELETE FROM t WHERE id > 1"));
  // Every row except id 1 is deleted: 49 changes.
  EXPECT_EQ(db.Changes(), 49);
  EXPECT_TRUE(db.Vacuum()) << db.ErrorMessage();
  EXPECT_EQ(CountRows(db), 1);
  auto rs = db.Select("SELECT v FROM t");
  ASSERT_NE(rs, nullptr);
  EXPECT_EQ(rs->Field("v").StringValue(), filler);
}

// A cooperative thread whose body is a lambda receiving the thread itself.
class LambdaThread final : public Thread {
 public:
  // The body runs on the cooperative thread, and gets the thread so that it can call Yield.
  explicit LambdaThread(std::function<void(LambdaThread&)> body) : body_(std::move(body)) {}

 protected:
  // Passing the thread lets a body yield and let the other threads run.
  void Run() override { body_(*this); }

 private:
  std::function<void(LambdaThread&)> body_;
};

// Sets the flag from its destructor, so the flag shows that the body was unwound even when the
// body never returns.
struct SetOnExit {
  bool* flag;
  ~SetOnExit() { *flag = true; }
};

class DatabaseThreadTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    fw_test::EnsureApp();
  }
  // A test must leave no thread running; RunUntilIdle reports whether the loop drained.
  void TearDown() override { EXPECT_TRUE(fw_test::RunUntilIdle()); }
};

TEST_F(DatabaseThreadTest, WriterOnAThreadYieldsUntilTheHolderCommits) {
  Database holderDb;
  CreateWithTable(holderDb);
  auto waiterDb = Open(holderDb);
  // Sleeping on the OS thread would never let the holder run: only yielding gets the insert through.
  waiterDb->SetBusyLimits(30000, 10);

  std::vector<std::string> log;
  bool waiterStarted = false;
  auto holder = StartThread<LambdaThread>([&](LambdaThread& t) {
    ASSERT_TRUE(holderDb.Begin());
    ASSERT_TRUE(holderDb.Execute("INSERT INTO t (v) VALUES ('holder')"));
    while (!waiterStarted) t.Yield();
    // By now the waiter has started; three more yields let it reach its insert and wait before the
    // commit.
    for (int i = 0; i < 3; ++i) t.Yield();
    log.push_back("holder commits");
    EXPECT_TRUE(holderDb.Commit()) << holderDb.ErrorMessage();
  });
  auto waiter = StartThread<LambdaThread>([&](LambdaThread&) {
    waiterStarted = true;
    // This insert can only complete once the holder has committed, as the order in log shows.
    EXPECT_TRUE(waiterDb->Execute("INSERT INTO t (v) VALUES ('waiter')")) << waiterDb->ErrorMessage();
    log.push_back("waiter inserted");
  });
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(log, (std::vector<std::string>{"holder commits", "waiter inserted"}));
  // The holder's row and the waiter's row make 2.
  EXPECT_EQ(CountRows(holderDb), 2);
}

TEST_F(DatabaseThreadTest, KillingAThreadThatWaitsForTheLockUnwindsIt) {
  Database holder;
  CreateWithTable(holder);
  auto waiterDb = Open(holder);
  ASSERT_TRUE(holder.Begin());
  ASSERT_TRUE(holder.Execute("INSERT INTO t (v) VALUES ('holder')"));

  bool waiting = false;
  bool unwound = false;
  bool returned = false;
  auto waiter = StartThread<LambdaThread>([&](LambdaThread&) {
    SetOnExit exit{&unwound};
    waiting = true;
    // Blocks on the lock, because the holder's transaction never commits while this thread lives.
    waiterDb->Execute("INSERT INTO t (v) VALUES ('waiter')");
    returned = true;
  });
  ASSERT_TRUE(fw_test::RunUntil([&] { return waiting; }));
  EXPECT_FALSE(unwound);
  // Kill must unwind the waiting body, which runs the SetOnExit destructor but never reaches the
  // line after Execute.
  waiter->Kill();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_TRUE(unwound);
  EXPECT_FALSE(returned);

  // The connection is left usable, with no kill pending.
  ASSERT_TRUE(holder.Commit());
  // The holder's row and 'after' make 2; the killed insert added nothing.
  EXPECT_TRUE(waiterDb->Execute("INSERT INTO t (v) VALUES ('after')")) << waiterDb->ErrorMessage();
  EXPECT_EQ(CountRows(*waiterDb), 2);
}

// Commits back to back on a connection that checkpoints in the background: none of them writes the
// database file (a thread of its own does), and the log, which such writes never give a checkpoint the
// time to catch up with, starts over once it reaches kCheckpointCatchUp times the pages asked for.
TEST_F(DatabaseTest, CheckpointsInTheBackgroundKeepCommitsOffTheFileAndTheLogSmall) {
  Database db;
  CreateWithTable(db);
  constexpr int kPages = 16;
  constexpr int kPageBytes = 4096;
  // Asks for checkpoints in the background at 16 pages.
  db.CheckpointInBackground(kPages);
  fw_test::DatabaseFileWrites writes(db.DatabaseFile());
  // A row of about three pages: with its table page and the overflow pages, a transaction writes a few.
  const std::string value(3 * kPageBytes, 'x');
  // The greatest number of log pages one transaction is assumed to add.
  constexpr int kMostPagesPerTransaction = 8;
  // 300 commits back to back, each about three pages of data.
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(db.Begin()) << db.ErrorMessage();
    ASSERT_TRUE(db.Execute("INSERT INTO t (v) VALUES (?)", {value})) << db.ErrorMessage();
    ASSERT_TRUE(db.Commit()) << db.ErrorMessage();
  }
  // Every write to the database file must come from another thread, meaning the background
  // checkpoint and not a commit.
  EXPECT_EQ(writes.OnThisThread(), 0) << "a commit checkpointed the log itself";
  EXPECT_GT(writes.OnOtherThreads(), 0);
  // The log file keeps the size it grew to: its header, and a frame header and a page for each frame.
  const auto most =
      32 + (Database::kCheckpointCatchUp * kPages + kMostPagesPerTransaction) * (24 + kPageBytes);
  // At 16 pages, each frame takes 24 + 4096 = 4120 bytes, so the log may hold 32 bytes plus 4120
  // for each of kCheckpointCatchUp * 16 + 8 frames.
  EXPECT_LE(fs::file_size(db.DatabaseFile() + "-wal"), static_cast<uintmax_t>(most));
  EXPECT_EQ(CountRows(db), 300);
}

}  // namespace
}  // namespace fw
