// The suite database as start-up makes it, upgrades it or refuses it.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "app/CodeWindowMethods.h"
#include "app/ConvertDB.h"
#include "app/Main.h"
#include "framework/Text.h"

namespace {

using app_test::SuiteTest;

// Every table as the file format fixes it: columns in order with declared type and default.
const std::vector<std::pair<std::string, std::string>> kTables = {
    {"FileTypes", "ID integer, Name varchar, Ext varchar, Note varchar, Show boolean"},
    {"Files",
     "ID integer, Subject varchar, Filename varchar, TotalParts integer, TotalBytes integer, "
     "PartsFound integer, Poster varchar, TheDate varchar, NewsgroupsID integer, Ext varchar, "
     "Status varchar, LowestArticleNo integer, Parts varchar"},
    {"Newsgroups",
     "Name varchar, Groupname varchar, ID integer, ServersID integer, BlobTop integer, "
     "BlobBottom integer, StartingPoint integer"},
    {"RARDownloaderFiles",
     "ID integer, RARDownloadersID integer, PartsDone integer, Done varchar, ServerErrors integer, "
     "FilesID integer, Filename varchar, TotalParts integer, TotalBytes integer, Ext varchar, "
     "Parts varchar, Complete varchar, TheOrder integer"},
    {"RARDownloaders",
     "ID integer, ServersID integer, NewsgroupsID integer, ExpectedBytes double, CompletedBytes double, "
     "Top integer, Left integer, Height integer, Width integer, ParFilename varchar, "
     "RARFilename varchar, ColWidths varchar, PartsPath varchar, DownloadsPath varchar"},
    {"Servers",
     "Name varchar, URL varchar, Username varchar, Password varchar, ID integer, "
     "Port integer DEFAULT '119'"},
    {"Settings",
     "DebugOn boolean, FirstRun boolean, LastMessageID integer, ServersID integer, "
     "NewsgroupsID integer, Future1 varchar, Future2 varchar, Future3 varchar, ListColors varchar, "
     "ParTop integer, ParLeft integer, ParHeight integer, ParWidth integer, ParCols varchar, "
     "RarTop integer, RarLeft integer, RarHeight integer, RarWidth integer, OpenDownloads boolean, "
     "ID integer"},
    {"Settings_Fennick",
     "ID integer, ReaderTop integer, ReaderLeft integer, ReaderHeight integer, ReaderWidth integer, "
     "ServersID integer, ReaderColWidths varchar, SortColumn integer, SortDirection integer, "
     "LastMessageID integer, DownloaderTop integer, DownloaderLeft integer, ViewerTop integer, "
     "ViewerLeft integer, ViewerHeight integer, ViewerWidth integer, FirstRun boolean, "
     "Future1 varchar, Future2 varchar, Future3 varchar, PartsPath varchar, DownloadsPath varchar, "
     "ViewerOn boolean DEFAULT 'True'"},
    {"Settings_Orvex",
     "ID integer, ReaderTop integer, ReaderLeft integer, ReaderHeight integer, ReaderWidth integer, "
     "ServersID integer, SortColumn integer, SortDirection integer, ReaderColWidths varchar, "
     "LastMessageID integer, FirstRun boolean, Future1 varchar, Future2 varchar, Future3 varchar"},
    {"Settings_Main",
     "ID integer, Top integer, Left integer, Height integer, Width integer, Future1 varchar, "
     "Future2 varchar, Future3 varchar, Future4 varchar, Future5 varchar, Future6 varchar, "
     "Future7 varchar, Future8 varchar, Future9 varchar, Future10 varchar"},
    {"Settings_Tibbex",
     "ID integer, ServersID integer, ExpectedBytes double, CompletedBytes double, Name varchar, "
     "Top integer, Left integer, Height integer, Width integer, Cols varchar, FilesTop integer, "
     "FilesLeft integer, FilesHeight integer, FilesWidth integer, LastMessageID integer, "
     "FirstRun boolean, Future1 varchar, Future2 varchar, Future3 varchar"},
    {"NZBFiles",
     "ID integer, PartsDone integer, Done varchar, ServerErrors integer, Filename varchar, "
     "TotalParts integer, TotalBytes integer, Ext varchar, Parts varchar, Groups varchar"},
    {"Settings_fnkSearch",
     "ID integer, SearchText varchar, Top integer, Left integer, Height integer, Width integer"},
    {"Settings_orxSearch",
     "ID integer, SearchText varchar, Top integer, Left integer, Height integer, Width integer"},
    {"PostFiles",
     "ID integer, PostKey varchar, Folder varchar, Name varchar, Made varchar, Size integer, "
     "ModifiedSeconds integer, ModifiedNanoseconds integer, FolderNumbers varchar, Checksum varchar, "
     "PostCrc varchar, FileDevice integer, FileInode integer"},
};

// name -> "table(column)"
const std::map<std::string, std::string> kIndexes = {
    {"FileTypesExt", "FileTypes(Ext)"},
    {"FilesFilename", "Files(Filename)"},
    {"FilesNewsgroupID", "Files(NewsgroupsID)"},
    {"FilesPoster", "Files(Poster)"},
    {"FilesStatus", "Files(Status)"},
    {"NewsgroupsServersID", "Newsgroups(ServersID)"},
    {"RARDownloadersID", "RARDownloaderFiles(RARDownloadersID)"},
    {"NZBFilesFilename", "NZBFiles(Filename)"},
    {"PostFilesPostKey", "PostFiles(PostKey)"},
    {"PostFilesName", "PostFiles(Name)"},
    {"ScannedPostsRow", "ScannedPosts(RARDownloaderFilesID)"},
    {"LongSubjectsRow", "LongSubjects(FilesID)"},
};
// What the scan read of each RAR-set job row's post, and the names it parsed of the whole subjects it cut,
// made after the tables above, in any database.
const std::pair<std::string, std::string> kScannedPosts = {
    "ScannedPosts",
    "ID integer, RARDownloaderFilesID integer, Parts varchar, Subject varchar, Poster varchar, Name varchar, "
    "WholeName varchar"};
const std::pair<std::string, std::string> kLongSubjects = {
    "LongSubjects", "ID integer, FilesID integer, Subject varchar, Name varchar, WholeName varchar"};

// The one row of each settings table, column by column ("NULL" for NULL).
const std::vector<std::pair<std::string, std::string>> kSettingsRows = {
    {"Settings", "False|True|0|0|0||y|||100|100|232|640|385,238|150|150|232|640|True|1"},
    {"Settings_Fennick",
     "1|80|7|250|640|0|69, 27, 39, 72, 205, 128, 32|2|1|0|100|100|37|16|291|390|True||y||NULL|NULL|True"},
    {"Settings_Orvex", "1|80|7|250|640|0|2|1|69, 27, 39, 72, 205, 128, 32|0|True||y|"},
    {"Settings_Main", "1|50|50|442|512|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL"},
    {"Settings_Tibbex",
     "1|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|0|True|NULL|NULL|NULL"},
    {"Settings_fnkSearch", "1|Enter text to fnd here|100|100|110|322"},
    {"Settings_orxSearch", "1|Enter text to fnd here|100|100|110|322"},
};

class SuiteDatabaseTest : public SuiteTest {
 protected:
  std::string Columns(const std::string& table) const {
    std::vector<std::string> cols;
    auto db = Open();
    auto rs = db->Select("PRAGMA table_info(" + table + ")");
    for (; rs && !rs->Eof(); rs->MoveNext()) {
      std::string c = rs->Field("name").StringValue() + " " + rs->Field("type").StringValue();
      if (!rs->Field("dflt_value").IsNull()) c += " DEFAULT " + rs->Field("dflt_value").StringValue();
      cols.push_back(c);
    }
    return fw::Join(cols, ", ");
  }
  std::string Row(const std::string& table) const {
    std::vector<std::string> cells;
    auto db = Open();
    auto rs = db->Select("Select * from " + table);
    if (!rs || rs->Eof()) return "<no row>";
    for (int i = 1; i <= rs->ColumnCount(); ++i)
      cells.push_back(rs->IdxField(i).IsNull() ? "NULL" : rs->IdxField(i).StringValue());
    return fw::Join(cells, "|");
  }
  int64_t Count(const std::string& table) const {
    auto c = Column("Select count(*) from " + table);
    return c.size() == 1 ? fw::ValInt64(c[0]) : -1;
  }
  // The file of the schema before the find tables, the viewer switch and the records of posts' files
  // existed.
  void WriteOldFile(bool withOrxSearch) {
    fw::Database db;
    db.SetDatabaseFile(DBPath());
    ASSERT_TRUE(db.CreateDatabaseFile());
    for (const auto& [table, cols] : kTables) {
      if (table == "Settings_fnkSearch" || table == "PostFiles" ||
          (table == "Settings_orxSearch" && !withOrxSearch))
        continue;
      std::string c = cols;
      if (table == "Settings_Fennick") c = c.substr(0, c.find(", ViewerOn"));
      ASSERT_TRUE(db.Execute("CREATE TABLE " + table + " (" + c + ", PRIMARY KEY(ID))")) << db.ErrorMessage();
    }
    ASSERT_TRUE(db.Execute("INSERT INTO FileTypes (Name, Ext) VALUES ('Pix (jpg)', 'jpg')"));
    ASSERT_TRUE(db.Execute("INSERT INTO Settings (DebugOn, FirstRun) VALUES ('False', 'False')"));
    ASSERT_TRUE(db.Execute("INSERT INTO Settings_Fennick (ReaderTop) VALUES (80)"));
    if (withOrxSearch) ASSERT_TRUE(db.Execute("INSERT INTO Settings_orxSearch (SearchText) VALUES ('old')"));
  }
};

TEST_F(SuiteDatabaseTest, FreshStartCreatesExactlyTheSchemaAndDefaultRows) {
  app->Event_Open();
  ASSERT_TRUE(boxes->Texts().empty()) << boxes->Texts()[0];

  struct stat st {};
  ASSERT_EQ(stat(DBPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the database is readable by its owner only";

  std::vector<std::string> expectedTables;
  for (const auto& [table, cols] : kTables) {
    expectedTables.push_back(table);
    // The stored statement is the file format: lower-case declared types, ID as the primary key.
    EXPECT_EQ(Column("Select sql from sqlite_master where name='" + table + "'"),
              std::vector<std::string>{"CREATE TABLE " + table + " (" + cols + ", PRIMARY KEY(ID))"});
  }
  for (const auto& [table, cols] : {kScannedPosts, kLongSubjects}) {
    expectedTables.push_back(table);
    EXPECT_EQ(Column("Select sql from sqlite_master where name='" + table + "'"),
              std::vector<std::string>{"CREATE TABLE " + table + " (" + cols + ", PRIMARY KEY(ID))"});
  }
  EXPECT_EQ(Column("Select name from sqlite_master where type='table' order by rowid"), expectedTables)
      << "17 tables, in creation order";

  std::map<std::string, std::string> indexes;
  auto db = Open();
  for (auto rs = db->Select("Select name, tbl_name from sqlite_master where type='index'"); !rs->Eof();
       rs->MoveNext()) {
    std::string name = rs->Field("name").StringValue();
    auto cols = Column("Select name from pragma_index_info('" + name + "')");
    indexes[name] = rs->Field("tbl_name").StringValue() + "(" + fw::Join(cols, ",") + ")";
  }
  EXPECT_EQ(indexes, kIndexes);
  EXPECT_TRUE(Column("Select name from sqlite_master where type='index' and sql like '%UNIQUE%'").empty());

  EXPECT_EQ(Column("Select ID || ':' || Name || ':' || Ext || ':' || Note || ':' || Show from FileTypes "
                   "order by ID"),
            (std::vector<std::string>{
                "1:Pix (jpg):jpg::True",    "2:Video (mpg):mpg::True", "3:Video (avi):avi::True",
                "4:Video (mov):mov::True",  "5:Real (ra):ra::True",    "6:Real (rm):rm::True",
                "7:Audio (mp3):mp3::True",  "8:Pix (gif):gif::True",   "9:RAR:rar::True",
                "10:RAR:r**::True",         "11:RAR:s**::True",        "12:PAR:p**::True",
                "13:PAR:par::True",         "14:PAR2:par2::True",      "15:NZB:nzb::True",
                "16:BMP:bmp::True",         "17:NFO:nfo::True",        "18:SFV:sfv::True",
                "19:Video (mkv):mkv::True", "20:M3U:m3u::True",        "21:WMV:wmv::True"}));

  // The stored first-run flag is cleared at once; the settings row reads as made otherwise.
  for (const auto& [table, row] : kSettingsRows) {
    std::string expected = row;
    if (table == "Settings") expected = fw::Replace(row, "False|True|", "False|False|");
    EXPECT_EQ(Row(table), expected) << table;
    EXPECT_EQ(Count(table), 1) << table;
  }
  for (const char* table :
       {"Files", "Newsgroups", "Servers", "RARDownloaders", "RARDownloaderFiles", "NZBFiles", "PostFiles"})
    EXPECT_EQ(Count(table), 0) << table;

  Exec("INSERT INTO Servers (Name) VALUES ('x')");
  EXPECT_EQ(Column("Select Port from Servers"), std::vector<std::string>{"119"});

  // The file-type list the parser starts with, built from the new file.
  EXPECT_EQ(fw::Join(Code::Types, " "),
            "par par2 jpg mpg avi mov ra rm mp3 gif rar nzb bmp nfo sfv mkv m3u wmv r** s** p**");
}

TEST_F(SuiteDatabaseTest, FirstStartSetsTheModuleAndShowsTheLauncher) {
  app->Event_Open();
  EXPECT_TRUE(Code::FirstRun) << "the first run lasts the whole run";
  EXPECT_TRUE(Code::ViewerOn);
  EXPECT_FALSE(Code::DebugOn);
  EXPECT_TRUE(Code::DBFree);
  EXPECT_TRUE(Code::DBLock && Code::CheckingFile && Code::RemovingFile && Code::csInActiveFiles &&
              Code::csPar && Code::csRar);
  EXPECT_EQ(Code::CRLF, "\r\n");
  EXPECT_EQ(Code::MaxFileLength, 240);
  EXPECT_EQ(Code::GlobalDBPath(), DBPath());
  EXPECT_EQ(Code::AppDataFolder->AbsolutePath(), folder->Path());
  EXPECT_TRUE(
      fw::EqualsText(fw::Right(Code::MessageFileURL, 40),
                     fw::Right("/generic_message.txt?source=Drovana_OSX-v" + app->LongVersion(), 40)));
  EXPECT_EQ(Code::fnkDebugName, "Fennick-OSX-v" + app->LongVersion());
  ASSERT_TRUE(fw::Single<Main>::IsOpen());
  EXPECT_EQ(fw::Single<Main>::Peek()->Title(), "Drovana Programs");
  EXPECT_FALSE(fw::Single<ConvertDB>::IsOpen());

  // The next start is no longer a first run.
  app_test::CloseAllWindows();
  app_test::ResetModule();
  MakeApp();
  app->Event_Open();
  EXPECT_FALSE(Code::FirstRun);
}

TEST_F(SuiteDatabaseTest, FailedCreationLeavesNoFileBehind) {
  // A file system that fills up part-way: the first pages fit, the rest of the schema does not.
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 8192;
  setrlimit(RLIMIT_FSIZE, &small);
  {
    // Under this limit the empty file itself can still be made: the failure comes part-way through.
    fw::Database probe;
    probe.SetDatabaseFile(folder->File("probe.sdb"));
    EXPECT_TRUE(probe.CreateDatabaseFile());
  }
  app->Event_Open();
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"Can't create Drovana.sdb database file."});
  EXPECT_TRUE(app->QuitRequested());
  for (const char* suffix :
       {"", "-wal", "-shm", "-journal", ".new", ".new-wal", ".new-shm", ".new-journal"}) {
    struct stat st {};
    EXPECT_NE(stat((DBPath() + suffix).c_str(), &st), 0) << "left behind: Drovana.sdb" << suffix;
  }
  EXPECT_FALSE(Code::DBFree);
  EXPECT_FALSE(fw::Single<Main>::IsOpen());
  EXPECT_FALSE(fw::Single<ConvertDB>::IsOpen());
}

// A first start killed while it made the database left only the file under its working name: the next
// start makes a whole database, never takes a table-less one for an old database.
TEST_F(SuiteDatabaseTest, AStartKilledWhileCreatingLeavesNoHalfDatabase) {
  {
    fw::Database half;
    half.SetDatabaseFile(DBPath() + ".new");
    ASSERT_TRUE(half.CreateDatabaseFile());
    ASSERT_TRUE(half.Execute("CREATE TABLE FileTypes (ID integer)"));
  }
  app->Event_Open();
  EXPECT_TRUE(boxes->Texts().empty());
  EXPECT_FALSE(fw::Single<ConvertDB>::IsOpen());
  EXPECT_TRUE(Code::FirstRun);
  EXPECT_EQ(Column("Select count(*) from sqlite_master where type='table'"), std::vector<std::string>{"17"});
  EXPECT_FALSE(std::filesystem::exists(DBPath() + ".new"));
}

TEST_F(SuiteDatabaseTest, UnusableFileShowsOnlyTheOldDatabaseNotice) {
  { std::ofstream(DBPath()) << "This is not an SQLite file, but it is far longer than a header.........."; }
  Code::FirstRun = false;
  app->Event_Open();
  EXPECT_TRUE(app->DBProblem);
  EXPECT_TRUE(boxes->Texts().empty());
  EXPECT_TRUE(fw::Single<ConvertDB>::IsOpen());
  EXPECT_FALSE(fw::Single<Main>::IsOpen());
  EXPECT_FALSE(Code::DBFree) << "the write token is never freed";
  EXPECT_FALSE(Code::DBLock);
  EXPECT_TRUE(Code::Types.empty()) << "no settings or types are loaded";
  EXPECT_TRUE(Code::CRLF.empty());
  std::ifstream in(DBPath());
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first.substr(0, 12), "This is not ") << "the file is left as it was";
}

TEST_F(SuiteDatabaseTest, FileWithTheFindTablesIsNotUpgraded) {
  app->Event_Open();
  app_test::CloseAllWindows();
  Exec("DROP TABLE Settings_orxSearch");
  app_test::ResetModule();
  MakeApp();
  app->Event_Open();
  EXPECT_TRUE(Column("Select name from sqlite_master where name='Settings_orxSearch'").empty());
}

TEST_F(SuiteDatabaseTest, OlderFileIsUpgradedOnce) {
  WriteOldFile(false);
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    app_test::CloseAllWindows();
    app_test::ResetModule();
    MakeApp();
    app->Event_Open();
    ASSERT_TRUE(boxes->Texts().empty()) << boxes->Texts()[0];
    EXPECT_TRUE(fw::Single<Main>::IsOpen());
    EXPECT_TRUE(fw::EqualsText(Columns("Settings_Fennick"), kTables[7].second))
        << Columns("Settings_Fennick");
    EXPECT_EQ(Column("Select ViewerOn from Settings_Fennick"), std::vector<std::string>{"True"});
    EXPECT_TRUE(Code::ViewerOn);
    EXPECT_EQ(Row("Settings_fnkSearch"), "1|Enter text to fnd here|100|100|110|322");
    EXPECT_EQ(Count("Settings_fnkSearch"), 1);
    EXPECT_EQ(Count("Settings_orxSearch"), 1);
    EXPECT_TRUE(fw::EqualsText(Columns("PostFiles"), kTables.back().second)) << Columns("PostFiles");
    EXPECT_EQ(Count("PostFiles"), 0);
    EXPECT_TRUE(fw::EqualsText(Columns("ScannedPosts"), kScannedPosts.second)) << Columns("ScannedPosts");
    EXPECT_TRUE(fw::EqualsText(Columns("LongSubjects"), kLongSubjects.second)) << Columns("LongSubjects");
  }
}

// A file from the build before the scan recorded the names of the subjects it cut: start-up adds the table
// and the job rows' column once, and every job row stays as it was, without a name. A record of a Files row
// that is gone (a reset, a clear) goes at start-up, and a record of a row that is there stays.
TEST_F(SuiteDatabaseTest, AFileFromBeforeTheRecordsOfCutSubjectsGainsThemOnce) {
  app->Event_Open();
  app_test::CloseAllWindows();
  Exec("DROP TABLE LongSubjects");
  Exec("ALTER TABLE ScannedPosts DROP COLUMN WholeName");
  Exec("ALTER TABLE ScannedPosts DROP COLUMN Name");
  Exec(
      "INSERT INTO ScannedPosts (RARDownloaderFilesID, Parts, Subject, Poster) VALUES (4, '1-10-100', 's', "
      "'p')");
  Exec("INSERT INTO Files (ID, Subject) VALUES (7, 'kept')");
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    app_test::ResetModule();
    MakeApp();
    app->Event_Open();
    ASSERT_TRUE(boxes->Texts().empty()) << boxes->Texts()[0];
    EXPECT_TRUE(fw::EqualsText(Columns("ScannedPosts"), kScannedPosts.second)) << Columns("ScannedPosts");
    EXPECT_TRUE(fw::EqualsText(Columns("LongSubjects"), kLongSubjects.second)) << Columns("LongSubjects");
    EXPECT_EQ(Column("Select name from pragma_index_info('LongSubjectsRow')"),
              std::vector<std::string>{"FilesID"});
    EXPECT_EQ(
        Column("Select RARDownloaderFilesID || ':' || Parts || ':' || Subject || ':' || Poster || ':' || "
               "ifnull(Name, 'none') from ScannedPosts"),
        std::vector<std::string>{"4:1-10-100:s:p:none"});
    EXPECT_EQ(Column("Select FilesID || ':' || Name from LongSubjects"),
              start == 0 ? std::vector<std::string>{} : std::vector<std::string>{"7:kept.rar"});
    app_test::CloseAllWindows();
    if (start == 0)
      Exec(
          "INSERT INTO LongSubjects (FilesID, Subject, Name) VALUES (7, 'kept', 'kept.rar'), (8, 'gone', "
          "'gone.rar')");
  }
}

// A file from the build that recorded the names of the subjects it cut only as the rows' keys, cut to a file
// name's length: start-up adds the column of the whole names to the records and to the job rows once, and
// every record and job row stays as it was, without a whole name.
TEST_F(SuiteDatabaseTest, AFileFromBeforeTheWholeNamesGainsTheirColumnsOnce) {
  app->Event_Open();
  app_test::CloseAllWindows();
  Exec("ALTER TABLE LongSubjects DROP COLUMN WholeName");
  Exec("ALTER TABLE ScannedPosts DROP COLUMN WholeName");
  Exec("INSERT INTO Files (ID, Subject) VALUES (7, 'kept')");
  Exec("INSERT INTO LongSubjects (FilesID, Subject, Name) VALUES (7, 'kept', 'kept.rar')");
  Exec(
      "INSERT INTO ScannedPosts (RARDownloaderFilesID, Parts, Subject, Poster, Name) VALUES (4, '1-10-100', "
      "'s', 'p', 'n.rar')");
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    app_test::ResetModule();
    MakeApp();
    app->Event_Open();
    ASSERT_TRUE(boxes->Texts().empty()) << boxes->Texts()[0];
    EXPECT_TRUE(fw::EqualsText(Columns("ScannedPosts"), kScannedPosts.second)) << Columns("ScannedPosts");
    EXPECT_TRUE(fw::EqualsText(Columns("LongSubjects"), kLongSubjects.second)) << Columns("LongSubjects");
    EXPECT_EQ(
        Column("Select RARDownloaderFilesID || ':' || Parts || ':' || Subject || ':' || Poster || ':' || "
               "Name || ':' || ifnull(WholeName, 'none') from ScannedPosts"),
        std::vector<std::string>{"4:1-10-100:s:p:n.rar:none"});
    EXPECT_EQ(
        Column("Select FilesID || ':' || Subject || ':' || Name || ':' || ifnull(WholeName, 'none') from "
               "LongSubjects"),
        std::vector<std::string>{"7:kept:kept.rar:none"});
    app_test::CloseAllWindows();
  }
}

// A file made before the suite recorded the files it writes by their posts, by a build that recorded none
// or one that recorded kept files by their paths: start-up adds the table and its index once, drops the
// records by path, and every row the file had stays.
TEST_F(SuiteDatabaseTest, AFileFromBeforeTheRecordsOfPostsFilesGainsTheirTableOnce) {
  for (const bool recordsByPath : {false, true}) {
    SCOPED_TRACE(recordsByPath ? "records by path" : "no records");
    TearDown();
    SetUp();
    app->Event_Open();
    app_test::CloseAllWindows();
    Exec("DROP TABLE PostFiles");
    if (recordsByPath)
      Exec(
          "CREATE TABLE KeptFiles (ID integer, Path varchar, Size integer, ModifiedSeconds integer, "
          "ModifiedNanoseconds integer, Inode integer, PRIMARY KEY(ID))");
    Exec("INSERT INTO NZBFiles (Filename, Done) VALUES ('set.part1.rar', 'Incomplete')");
    for (int start = 0; start < 2; ++start) {
      SCOPED_TRACE(start);
      app_test::ResetModule();
      MakeApp();
      app->Event_Open();
      ASSERT_TRUE(boxes->Texts().empty()) << boxes->Texts()[0];
      EXPECT_TRUE(fw::Single<Main>::IsOpen());
      EXPECT_FALSE(fw::Single<ConvertDB>::IsOpen());
      EXPECT_EQ(Column("Select sql from sqlite_master where name='PostFiles'"),
                std::vector<std::string>{"CREATE TABLE PostFiles (" + kTables.back().second +
                                         ", PRIMARY KEY(ID))"});
      EXPECT_EQ(Column("Select name from pragma_index_info('PostFilesPostKey')"),
                std::vector<std::string>{"PostKey"});
      EXPECT_TRUE(Column("Select name from sqlite_master where name='KeptFiles'").empty());
      EXPECT_EQ(Column("Select Filename || ':' || Done from NZBFiles"),
                std::vector<std::string>{"set.part1.rar:Incomplete"});
      app_test::CloseAllWindows();
    }
  }
}

// A file whose records of posts' files lack columns a later build added gains them once at start-up; its
// records stay as they were, without what the columns hold.
struct LackedColumnsCase {
  const char* name;
  std::vector<std::string> lacked;  // the columns the build before had not
  std::string insert;               // one record as that build wrote it
  std::string read, expected;       // the record, read after start-up
};
void PrintTo(const LackedColumnsCase& c, std::ostream* os) { *os << c.name; }

class PostFilesColumnsTest : public SuiteDatabaseTest,
                             public ::testing::WithParamInterface<LackedColumnsCase> {};

TEST_P(PostFilesColumnsTest, RecordsFromABuildWithoutAColumnGainItOnceAndStay) {
  const LackedColumnsCase& c = GetParam();
  app->Event_Open();
  app_test::CloseAllWindows();
  for (const std::string& column : c.lacked) Exec("ALTER TABLE PostFiles DROP COLUMN " + column);
  Exec(c.insert);
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    app_test::ResetModule();
    MakeApp();
    app->Event_Open();
    ASSERT_TRUE(boxes->Texts().empty()) << boxes->Texts()[0];
    EXPECT_TRUE(fw::EqualsText(Columns("PostFiles"), kTables.back().second)) << Columns("PostFiles");
    EXPECT_EQ(Column(c.read), std::vector<std::string>{c.expected});
    app_test::CloseAllWindows();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Builds, PostFilesColumnsTest,
    ::testing::Values(
        // No checksum of a kept file's bytes, nor the crc32 its post gave for the whole file.
        LackedColumnsCase{
            "WithoutChecksums",
            {"FileInode", "FileDevice", "PostCrc", "Checksum"},
            "INSERT INTO PostFiles (PostKey, Folder, FolderNumbers, Name, Made, Size, ModifiedSeconds, "
            "ModifiedNanoseconds) VALUES ('key', '/downloads', '1:2:3', 'set.part1.rar', 'Kept', 6000, 1, 2)",
            "Select Name || ':' || Made || ':' || Size || ':' || ifnull(Checksum, 'none') from PostFiles",
            "set.part1.rar:Kept:6000:none"},
        // Checksums, but not the crc32 the post gave for the whole file.
        LackedColumnsCase{
            "WithoutPostsCrcs",
            {"FileInode", "FileDevice", "PostCrc"},
            "INSERT INTO PostFiles (PostKey, Folder, FolderNumbers, Name, Made, Size, ModifiedSeconds, "
            "ModifiedNanoseconds, Checksum) VALUES ('key', '/downloads', '1:2:3', 'set.part1.rar', 'Kept', "
            "6000, 1, 2, '0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef')",
            "Select Name || ':' || Made || ':' || Size || ':' || Checksum || ':' || ifnull(PostCrc, 'none') "
            "from PostFiles",
            "set.part1.rar:Kept:6000:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef:none"},
        // Checksums and crc32s, but not where each file lay when written.
        LackedColumnsCase{
            "WithoutFilesPlaces",
            {"FileInode", "FileDevice"},
            "INSERT INTO PostFiles (PostKey, Folder, FolderNumbers, Name, Made, Size, ModifiedSeconds, "
            "ModifiedNanoseconds, Checksum, PostCrc) VALUES ('key', '/downloads', '1:2:3', 'set.part1.rar', "
            "'Kept', 6000, 1, 2, 'crc32:01234567', '89abcdef')",
            "Select Name || ':' || Checksum || ':' || PostCrc || ':' || ifnull(FileInode, 'none') from "
            "PostFiles",
            "set.part1.rar:crc32:01234567:89abcdef:none"}),
    [](const ::testing::TestParamInfo<LackedColumnsCase>& info) { return std::string(info.param.name); });

// A file of a build before a table or column the tools look rows up by gains its index at start-up, once, and
// the tools' lookups go by it: without it each lookup reads the whole table.
struct UpgradedIndexCase {
  const char* name;
  std::vector<std::string> older;  // what makes the file that build's
  std::string index;
  std::vector<std::string> columns;  // the index's
  std::string lookup;                // a lookup a tool runs
};
void PrintTo(const UpgradedIndexCase& c, std::ostream* os) { *os << c.name; }

class UpgradedIndexTest : public SuiteDatabaseTest,
                          public ::testing::WithParamInterface<UpgradedIndexCase> {};

TEST_P(UpgradedIndexTest, AnOlderFileGainsTheIndexItsLookupsGoBy) {
  const UpgradedIndexCase& c = GetParam();
  app->Event_Open();
  app_test::CloseAllWindows();
  for (const std::string& sql : c.older) Exec(sql);
  ASSERT_TRUE(Column("Select name from sqlite_master where name='" + c.index + "'").empty());
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    app_test::ResetModule();
    MakeApp();
    app->Event_Open();
    ASSERT_TRUE(boxes->Texts().empty()) << boxes->Texts()[0];
    EXPECT_EQ(Column("Select name from pragma_index_info('" + c.index + "') Order by seqno"), c.columns);
    std::vector<std::string> plan;
    auto db = Open();
    for (auto rs = db->Select("EXPLAIN QUERY PLAN " + c.lookup); rs && !rs->Eof(); rs->MoveNext())
      plan.push_back(rs->Field("detail").StringValue());
    EXPECT_TRUE(std::any_of(plan.begin(), plan.end(), [&](const std::string& step) {
      return step.find("INDEX " + c.index + " ") != std::string::npos;
    })) << ::testing::PrintToString(plan);
    app_test::CloseAllWindows();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Builds, UpgradedIndexTest,
    ::testing::Values(
        // Before the RAR-set jobs kept what the scan read of their rows' posts.
        UpgradedIndexCase{"BeforeTheJobRowsPosts",
                          {"DROP TABLE ScannedPosts"},
                          "ScannedPostsRow",
                          {"RARDownloaderFilesID"},
                          "Select Subject, Poster, Name from ScannedPosts where RARDownloaderFilesID=4 and "
                          "Parts='1-10-100' Order by ID desc Limit 1"},
        // Before records knew their folders: files there are asked whether any record knows them by name.
        UpgradedIndexCase{
            "BeforeTheRecordsFolders",
            {"DROP INDEX PostFilesName", "ALTER TABLE PostFiles DROP COLUMN PostCrc",
             "ALTER TABLE PostFiles DROP COLUMN Checksum", "ALTER TABLE PostFiles DROP COLUMN FolderNumbers",
             "ALTER TABLE PostFiles DROP COLUMN Folder"},
            "PostFilesName",
            {"Name"},
            "Select ID from PostFiles where Name='set.part1.rar' and Made='Kept' Order by ID"}),
    [](const ::testing::TestParamInfo<UpgradedIndexCase>& info) { return std::string(info.param.name); });

// Each tool records what its rows say an earlier build made through a step it registers. A step that nothing
// registered would pass for done and the upgrade would never run again: start-up keeps none of it, says so
// and ends; a start with the whole suite then upgrades the file.
TEST_F(SuiteDatabaseTest, AnUpgradeWithAToolsStepMissingKeepsNothingAndSaysSo) {
  for (const char* missing : {"Tibbex.RecordEarlierFiles", "orxDownloader.RecordEarlierFiles"}) {
    SCOPED_TRACE(missing);
    TearDown();
    SetUp();
    app->Event_Open();
    app_test::CloseAllWindows();
    Exec("DROP TABLE PostFiles");
    Exec(
        "CREATE TABLE KeptFiles (ID integer, Path varchar, Size integer, ModifiedSeconds integer, "
        "ModifiedNanoseconds integer, Inode integer, PRIMARY KEY(ID))");
    Exec("INSERT INTO KeptFiles (Path, Size) VALUES ('/kept/set.part1.rar', 6000)");
    // A file the NZB window's row says it made, there in its downloads folder.
    Exec("INSERT INTO NZBFiles (Filename, Done, Parts) VALUES ('got.rar', 'Yes', '1-1000-id1@test')");
    std::filesystem::create_directory(folder->File("Tibbex Downloads"));
    std::ofstream(folder->File("Tibbex Downloads/got.rar")) << "made";

    app_test::ResetModule();
    MakeApp();
    boxes->Clear();
    Code::UnregisterWindowMethod(missing);
    app->Event_Open();
    EXPECT_EQ(boxes->Texts(),
              std::vector<std::string>{"Can't upgrade Drovana.sdb database file because part of the suite is "
                                       "missing. The file is left as it was."});
    EXPECT_TRUE(app->QuitRequested());
    EXPECT_FALSE(fw::Single<Main>::IsOpen());
    EXPECT_FALSE(fw::Single<ConvertDB>::IsOpen());
    EXPECT_TRUE(Column("Select name from sqlite_master where name like 'PostFiles%'").empty());
    EXPECT_EQ(Column("Select Path from KeptFiles"), std::vector<std::string>{"/kept/set.part1.rar"});

    RegisterSuiteWindowMethods();
    app_test::ResetModule();
    MakeApp();
    boxes->Clear();
    app->Event_Open();
    ASSERT_TRUE(boxes->Texts().empty()) << boxes->Texts()[0];
    EXPECT_TRUE(fw::Single<Main>::IsOpen());
    EXPECT_EQ(Column("Select Name || ':' || Made from PostFiles"), std::vector<std::string>{"got.rar:Made"});
    EXPECT_TRUE(Column("Select name from sqlite_master where name='KeptFiles'").empty());
  }
}

TEST_F(SuiteDatabaseTest, UpgradeOfAFileThatHasTheSecondFindTableAddsASecondRow) {
  WriteOldFile(true);
  app->Event_Open();
  EXPECT_EQ(Count("Settings_fnkSearch"), 1);
  EXPECT_EQ(Column("Select SearchText from Settings_orxSearch order by ID"),
            (std::vector<std::string>{"old", "Enter text to fnd here"}));
}

}  // namespace
