#include "app/App.h"

#include <array>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "app/CodeDatabase.h"
#include "app/CodeGlobals.h"
#include "app/CodeTypes.h"
#include "app/CodeWindowMethods.h"
#include "app/ConvertDB.h"
#include "app/Main.h"
#include "app/MenuMain.h"
#include "framework/Database.h"
#include "framework/DatabaseRecord.h"
#include "framework/FolderItem.h"
#include "framework/MessageBox.h"
#include "framework/RecordSet.h"
#include "framework/Text.h"
#include "framework/Window.h"

namespace {

const char* const kDBName = "Drovana.sdb";
// The name "Drovana.sdb" is made under until it is whole.
const char* const kNewSuffix = ".new";
const char* const kCantAccess = "Can't access Drovana.sdb database file.";
const char* const kCantCreate = "Can't create Drovana.sdb database file.";
const char* const kCantConnectUpgrade = "App.ConvertToVersion200 can't connect to Drovana.sdb database file.";
const char* const kCantUpgradeIncomplete =
    "Can't upgrade Drovana.sdb database file because part of the suite is missing. The file is left as it "
    "was.";
const char* const kErrorInOpen = "An error occurred in App.Open";
const char* const kErrorInOpenDB = "An error occurred in App.OpenDB";
const char* const kCantRouteDocument =
    "Sorry, can't figure out what to do with the file you dropped. You can drop files that end with .rar, "
    ".r00, .r01, .par, .p01, and .par2.";

const char* const kCreateFnkSearch =
    "CREATE TABLE Settings_fnkSearch (ID integer, SearchText varchar, Top integer, Left integer, "
    "Height integer, Width integer, PRIMARY KEY(ID))";
const char* const kCreateOrxSearch =
    "CREATE TABLE Settings_orxSearch (ID integer, SearchText varchar, Top integer, Left integer, "
    "Height integer, Width integer, PRIMARY KEY(ID))";

// The files the suite wrote from posts, made or kept for repair, each known by its post (see
// news/PostFile.h); added to a database made before it at start-up.
const char* const kCreatePostFiles =
    "CREATE TABLE PostFiles (ID integer, PostKey varchar, Folder varchar, Name varchar, Made varchar, "
    "Size integer, ModifiedSeconds integer, ModifiedNanoseconds integer, FolderNumbers varchar, "
    "Checksum varchar, PostCrc varchar, FileDevice integer, FileInode integer, PRIMARY KEY(ID))";
const char* const kCreatePostFilesIndex = "CREATE INDEX PostFilesPostKey ON PostFiles (PostKey)";
// A file there is asked whether any record knows it, by its name.
const char* const kCreatePostFilesNameIndex = "CREATE INDEX IF NOT EXISTS PostFilesName ON PostFiles (Name)";

// What the scan read of each RAR-set job row's post (its Files row's Subject and Poster), kept with the row:
// Reset This Group deletes the Files rows, and an article fetched by number is the row's only when its head
// agrees with this (see news/PartCheck.h). Added to a database made before it at start-up.
// Name and WholeName: the file name the scan parsed of the whole subject, where the Subject may be cut (see
// LongSubjects).
const char* const kCreateScannedPosts =
    "CREATE TABLE IF NOT EXISTS ScannedPosts (ID integer, RARDownloaderFilesID integer, Parts varchar, "
    "Subject varchar, Poster varchar, Name varchar, WholeName varchar, PRIMARY KEY(ID))";
const char* const kCreateScannedPostsIndex =
    "CREATE INDEX IF NOT EXISTS ScannedPostsRow ON ScannedPosts (RARDownloaderFilesID)";

// The file name the scan parsed of the whole subject of a Files row whose stored Subject may be cut, written
// by the scan with the row's ID and stored Subject (see news/HeaderAnalysis.h): the cut may take the name's
// start, and a row's Filename is renamed by the runs. Name: the row's key, cut to a file name's length;
// WholeName: the name whole. Added to a database made before it at start-up.
const char* const kCreateLongSubjects =
    "CREATE TABLE IF NOT EXISTS LongSubjects (ID integer, FilesID integer, Subject varchar, Name varchar, "
    "WholeName varchar, PRIMARY KEY(ID))";
const char* const kCreateLongSubjectsIndex =
    "CREATE INDEX IF NOT EXISTS LongSubjectsRow ON LongSubjects (FilesID)";

// The 15 tables in the order they are made, then the 10 indexes.
const std::array<const char*, 25> kSchema = {
    "CREATE TABLE FileTypes (ID integer, Name varchar, Ext varchar, Note varchar, Show boolean, "
    "PRIMARY KEY(ID))",
    "CREATE TABLE Files (ID integer, Subject varchar, Filename varchar, TotalParts integer, "
    "TotalBytes integer, PartsFound integer, Poster varchar, TheDate varchar, NewsgroupsID integer, "
    "Ext varchar, Status varchar, LowestArticleNo integer, Parts varchar, PRIMARY KEY(ID))",
    "CREATE TABLE Newsgroups (Name varchar, Groupname varchar, ID integer, ServersID integer, "
    "BlobTop integer, BlobBottom integer, StartingPoint integer, PRIMARY KEY(ID))",
    "CREATE TABLE RARDownloaderFiles (ID integer, RARDownloadersID integer, PartsDone integer, "
    "Done varchar, ServerErrors integer, FilesID integer, Filename varchar, TotalParts integer, "
    "TotalBytes integer, Ext varchar, Parts varchar, Complete varchar, TheOrder integer, PRIMARY KEY(ID))",
    "CREATE TABLE RARDownloaders (ID integer, ServersID integer, NewsgroupsID integer, "
    "ExpectedBytes double, CompletedBytes double, Top integer, Left integer, Height integer, "
    "Width integer, ParFilename varchar, RARFilename varchar, ColWidths varchar, PartsPath varchar, "
    "DownloadsPath varchar, PRIMARY KEY(ID))",
    "CREATE TABLE Servers (Name varchar, URL varchar, Username varchar, Password varchar, ID integer, "
    "Port integer DEFAULT '119', PRIMARY KEY(ID))",
    "CREATE TABLE Settings (DebugOn boolean, FirstRun boolean, LastMessageID integer, ServersID integer, "
    "NewsgroupsID integer, Future1 varchar, Future2 varchar, Future3 varchar, ListColors varchar, "
    "ParTop integer, ParLeft integer, ParHeight integer, ParWidth integer, ParCols varchar, "
    "RarTop integer, RarLeft integer, RarHeight integer, RarWidth integer, OpenDownloads boolean, "
    "ID integer, PRIMARY KEY(ID))",
    "CREATE TABLE Settings_Fennick (ID integer, ReaderTop integer, ReaderLeft integer, "
    "ReaderHeight integer, ReaderWidth integer, ServersID integer, ReaderColWidths varchar, "
    "SortColumn integer, SortDirection integer, LastMessageID integer, DownloaderTop integer, "
    "DownloaderLeft integer, ViewerTop integer, ViewerLeft integer, ViewerHeight integer, "
    "ViewerWidth integer, FirstRun boolean, Future1 varchar, Future2 varchar, Future3 varchar, "
    "PartsPath varchar, DownloadsPath varchar, ViewerOn boolean DEFAULT 'True', PRIMARY KEY(ID))",
    "CREATE TABLE Settings_Orvex (ID integer, ReaderTop integer, ReaderLeft integer, "
    "ReaderHeight integer, ReaderWidth integer, ServersID integer, SortColumn integer, "
    "SortDirection integer, ReaderColWidths varchar, LastMessageID integer, FirstRun boolean, "
    "Future1 varchar, Future2 varchar, Future3 varchar, PRIMARY KEY(ID))",
    "CREATE TABLE Settings_Main (ID integer, Top integer, Left integer, Height integer, Width integer, "
    "Future1 varchar, Future2 varchar, Future3 varchar, Future4 varchar, Future5 varchar, "
    "Future6 varchar, Future7 varchar, Future8 varchar, Future9 varchar, Future10 varchar, "
    "PRIMARY KEY(ID))",
    "CREATE TABLE Settings_Tibbex (ID integer, ServersID integer, ExpectedBytes double, "
    "CompletedBytes double, Name varchar, Top integer, Left integer, Height integer, Width integer, "
    "Cols varchar, FilesTop integer, FilesLeft integer, FilesHeight integer, FilesWidth integer, "
    "LastMessageID integer, FirstRun boolean, Future1 varchar, Future2 varchar, Future3 varchar, "
    "PRIMARY KEY(ID))",
    "CREATE TABLE NZBFiles (ID integer, PartsDone integer, Done varchar, ServerErrors integer, "
    "Filename varchar, TotalParts integer, TotalBytes integer, Ext varchar, Parts varchar, "
    "Groups varchar, PRIMARY KEY(ID))",
    kCreateFnkSearch,
    kCreateOrxSearch,
    kCreatePostFiles,
    "CREATE INDEX FileTypesExt ON FileTypes (Ext)",
    "CREATE INDEX FilesFilename ON Files (Filename)",
    "CREATE INDEX FilesNewsgroupID ON Files (NewsgroupsID)",
    "CREATE INDEX FilesPoster ON Files (Poster)",
    "CREATE INDEX FilesStatus ON Files (Status)",
    "CREATE INDEX NewsgroupsServersID ON Newsgroups (ServersID)",
    "CREATE INDEX RARDownloadersID ON RARDownloaderFiles (RARDownloadersID)",
    "CREATE INDEX NZBFilesFilename ON NZBFiles (Filename)",
    kCreatePostFilesIndex,
    kCreatePostFilesNameIndex,
};

struct TypeRow {
  const char* name;
  const char* ext;
};
const std::array<TypeRow, 21> kFileTypes = {{
    {"Pix (jpg)", "jpg"}, {"Video (mpg)", "mpg"}, {"Video (avi)", "avi"}, {"Video (mov)", "mov"},
    {"Real (ra)", "ra"},  {"Real (rm)", "rm"},    {"Audio (mp3)", "mp3"}, {"Pix (gif)", "gif"},
    {"RAR", "rar"},       {"RAR", "r**"},         {"RAR", "s**"},         {"PAR", "p**"},
    {"PAR", "par"},       {"PAR2", "par2"},       {"NZB", "nzb"},         {"BMP", "bmp"},
    {"NFO", "nfo"},       {"SFV", "sfv"},         {"Video (mkv)", "mkv"}, {"M3U", "m3u"},
    {"WMV", "wmv"},
}};

fw::DatabaseRecord SearchRow() {
  fw::DatabaseRecord r;
  r.Column("SearchText", "Enter text to fnd here");
  r.IntegerColumn("Top", 100);
  r.IntegerColumn("Left", 100);
  r.IntegerColumn("Height", 110);
  r.IntegerColumn("Width", 322);
  return r;
}

// Records of RAR-set posts written before a post's key held its articles' sizes take the key that does, once:
// the database's user_version says it was done.
void RekeyRecords(fw::Database& db) {
  auto rs = db.Select("PRAGMA user_version");
  const int64_t version = rs && !rs->Eof() ? rs->Field("user_version").IntegerValue() : 0;
  rs.reset();
  if (version >= 1) return;
  bool ok = db.Begin();
  // A step nobody registered (part of the suite missing) leaves it to a later start.
  ok = Code::CallWindowMethod<void(fw::Database&, bool&)>("orxDownloader.RekeyRecords", db, ok) && ok &&
       db.Execute("PRAGMA user_version=1") && db.Commit();
  if (!ok) db.Rollback();
}

// The default rows after the file types, in the order they are inserted.
std::vector<std::pair<const char*, fw::DatabaseRecord>> DefaultSettingsRows() {
  std::vector<std::pair<const char*, fw::DatabaseRecord>> rows;
  {
    fw::DatabaseRecord r;
    r.IntegerColumn("Top", 50);
    r.IntegerColumn("Left", 50);
    r.IntegerColumn("Height", 442);
    r.IntegerColumn("Width", 512);
    rows.emplace_back("Settings_Main", r);
  }
  {
    fw::DatabaseRecord r;
    r.IntegerColumn("ReaderTop", 80);
    r.IntegerColumn("ReaderLeft", 7);
    r.IntegerColumn("ReaderHeight", 250);
    r.IntegerColumn("ReaderWidth", 640);
    r.IntegerColumn("ServersID", 0);
    r.IntegerColumn("SortColumn", 2);
    r.IntegerColumn("SortDirection", 1);
    r.Column("ReaderColWidths", "69, 27, 39, 72, 205, 128, 32");
    r.IntegerColumn("LastMessageID", 0);
    r.BooleanColumn("FirstRun", true);
    r.Column("Future1", "");
    r.Column("Future2", "y");
    r.Column("Future3", "");
    rows.emplace_back("Settings_Orvex", r);
  }
  {
    fw::DatabaseRecord r;
    r.IntegerColumn("ReaderTop", 80);
    r.IntegerColumn("ReaderLeft", 7);
    r.IntegerColumn("ReaderHeight", 250);
    r.IntegerColumn("ReaderWidth", 640);
    r.IntegerColumn("ServersID", 0);
    r.Column("ReaderColWidths", "69, 27, 39, 72, 205, 128, 32");
    r.IntegerColumn("SortColumn", 2);
    r.IntegerColumn("SortDirection", 1);
    r.IntegerColumn("LastMessageID", 0);
    r.IntegerColumn("DownloaderTop", 100);
    r.IntegerColumn("DownloaderLeft", 100);
    r.IntegerColumn("ViewerTop", 37);
    r.IntegerColumn("ViewerLeft", 16);
    r.IntegerColumn("ViewerHeight", 291);
    r.IntegerColumn("ViewerWidth", 390);
    r.BooleanColumn("FirstRun", true);
    r.Column("Future1", "");
    r.Column("Future2", "y");
    r.Column("Future3", "");
    rows.emplace_back("Settings_Fennick", r);
  }
  {
    fw::DatabaseRecord r;
    r.IntegerColumn("ID", 1);
    r.BooleanColumn("FirstRun", true);
    r.IntegerColumn("LastMessageID", 0);
    rows.emplace_back("Settings_Tibbex", r);
  }
  {
    fw::DatabaseRecord r;
    r.BooleanColumn("DebugOn", false);
    r.BooleanColumn("FirstRun", true);
    r.IntegerColumn("LastMessageID", 0);
    r.IntegerColumn("ServersID", 0);
    r.IntegerColumn("NewsgroupsID", 0);
    r.Column("Future1", "");
    r.Column("Future2", "y");
    r.Column("Future3", "");
    r.Column("ListColors", "");
    r.IntegerColumn("ParTop", 100);
    r.IntegerColumn("ParLeft", 100);
    r.IntegerColumn("ParHeight", 232);
    r.IntegerColumn("ParWidth", 640);
    r.Column("ParCols", "385,238");
    r.IntegerColumn("RarTop", 150);
    r.IntegerColumn("RarLeft", 150);
    r.IntegerColumn("RarHeight", 232);
    r.IntegerColumn("RarWidth", 640);
    r.BooleanColumn("OpenDownloads", true);
    rows.emplace_back("Settings", r);
  }
  rows.emplace_back("Settings_fnkSearch", SearchRow());
  rows.emplace_back("Settings_orxSearch", SearchRow());
  return rows;
}

// A stored downloads folder: empty means the tool's default. One that cannot be a real folder is
// emptied so the tool falls back to its default; one whose parent exists but that is missing is made.
void RepairDownloadsPath(fw::Database& db, const std::string& table, const std::string& column,
                         const std::string& path) {
  if (path.empty()) return;
  std::optional<fw::FolderItem> item = fw::FolderItem::FromAbsolutePath(path);
  const bool resolvable = item && item->Parent().IsFolder() && (!item->Exists() || item->IsFolder());
  if (!resolvable) {
    // Table and column are fixed names of this file, never outside text.
    db.Begin();
    db.Execute("Update " + table + " Set " + column + "=?", {std::string()});
    db.Commit();
    return;
  }
  if (!item->Exists()) item->CreateAsFolder(fw::MadeFor::User);
}

void DeleteDatabaseFiles(const fw::FolderItem& file) {
  fw::FolderItem folder = file.Parent();
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    if (auto f = folder.Child(file.Name() + suffix); f && f->Exists()) f->Delete();
  }
}

}  // namespace

App::App(int& argc, char** argv) : fw::Application(argc, argv) {
  SetMenuBar(&MenuMain::Get());
  _ApplicationAddMenuHandlers();
}

App::~App() = default;

App* App::Instance() { return dynamic_cast<App*>(fw::Application::Instance()); }

void App::QuitWithMessage(const std::string& text) {
  fw::MsgBox(text);
  quitRequested_ = true;
  Quit(1);
}

void App::Event_Open() {
  try {
    const std::string host = Code::MakerHost;
    Code::NewsPage = host + "/news/index.html?source=Drovana";
    Code::ServerErrorPage = host + "/support/11004.html?source=Drovana";
    Code::AppDataFolder = fw::FolderItem::ApplicationFolder();
    Code::MessageFileURL = host + "/generic_message.txt?source=Drovana_OSX-v" + LongVersion();
    Code::fnkDebugName = "Fennick-OSX-v" + LongVersion();
    Code::orxDebugName = "Orvex-OSX-v" + LongVersion();
    Code::tbxDebugName = "Tibbex-OSX-v" + LongVersion();

    if (OpenDB()) {
      Init();
      // Documents given on the command line arrive once the suite runs.
      DeliverDocuments();
    } else if (!quitRequested_) {
      fw::Single<ConvertDB>::Get();
    }
  } catch (const std::exception&) {
    if (!DBProblem) fw::MsgBox(kErrorInOpen);
  }
}

bool App::OpenDB() {
  try {
    fw::Database db;
    std::optional<fw::FolderItem> f = fw::FolderItem::ApplicationFolder().Child(kDBName);
    if (!f) {
      QuitWithMessage(kCantAccess);
      return false;
    }
    Code::fGlobalDB = f;
    if (!f->Exists()) return CreateDatabase();

    db.SetDatabaseFile(f->AbsolutePath());
    if (!db.Connect()) {
      DBProblem = true;
      return false;
    }
    auto rs = db.Select("Select * from Settings_fnkSearch");
    const bool current = rs != nullptr;
    rs.reset();
    rs = db.Select("Select name from sqlite_master where type='table' and name='PostFiles'");
    const bool hasPostFiles = rs && !rs->Eof();
    rs.reset();
    auto hasColumnIn = [&db](const char* table, const char* column) {
      auto found = db.Select("Select name from pragma_table_info(?) where name=?",
                             {std::string(table), std::string(column)});
      return found && !found->Eof();
    };
    auto hasColumn = [&hasColumnIn](const char* column) { return hasColumnIn("PostFiles", column); };
    // Records from the builds before folders, their numbers, kept files' checksums, their posts' crc32s or
    // their files' places were recorded: those without a folder are taken for one where their files match,
    // those without numbers know their folder by its path, kept ones without a checksum are never taken as
    // repaired while their part files are left, those without a crc32 are repaired only as their part files
    // vouch, and those without a place know their file by its stamp alone.
    if (hasPostFiles && (!hasColumn("Folder") || !hasColumn("FolderNumbers") || !hasColumn("Checksum") ||
                         !hasColumn("PostCrc") || !hasColumn("FileInode"))) {
      bool added = db.Begin();
      if (!hasColumn("Folder"))
        added = added && db.Execute("ALTER TABLE PostFiles ADD COLUMN Folder varchar") &&
                db.Execute(kCreatePostFilesNameIndex);
      if (!hasColumn("FolderNumbers"))
        added = added && db.Execute("ALTER TABLE PostFiles ADD COLUMN FolderNumbers varchar");
      if (!hasColumn("Checksum"))
        added = added && db.Execute("ALTER TABLE PostFiles ADD COLUMN Checksum varchar");
      if (!hasColumn("PostCrc"))
        added = added && db.Execute("ALTER TABLE PostFiles ADD COLUMN PostCrc varchar");
      if (!hasColumn("FileInode"))
        added = added && db.Execute("ALTER TABLE PostFiles ADD COLUMN FileDevice integer") &&
                db.Execute("ALTER TABLE PostFiles ADD COLUMN FileInode integer");
      added = added && db.Commit();
      if (!added) db.Rollback();
    }
    if (hasPostFiles) RekeyRecords(db);
    db.Execute(kCreateScannedPosts);
    db.Execute(kCreateScannedPostsIndex);
    // Job rows and records of the builds before the whole names were recorded, or before they were
    // recorded uncut, have none.
    if (!hasColumnIn("ScannedPosts", "Name")) db.Execute("ALTER TABLE ScannedPosts ADD COLUMN Name varchar");
    if (!hasColumnIn("ScannedPosts", "WholeName"))
      db.Execute("ALTER TABLE ScannedPosts ADD COLUMN WholeName varchar");
    db.Execute(kCreateLongSubjects);
    db.Execute(kCreateLongSubjectsIndex);
    if (!hasColumnIn("LongSubjects", "WholeName"))
      db.Execute("ALTER TABLE LongSubjects ADD COLUMN WholeName varchar");
    // Records of rows deleted since (a reset, a clear, expiry) tell nothing any more.
    db.Execute(
        "Delete from LongSubjects where not exists (Select 1 from Files where "
        "Files.ID=LongSubjects.FilesID)");
    db.Close();
    if (!current) ConvertToVersion200();
    if (!hasPostFiles && !quitRequested_) AddPostFiles();
    return !quitRequested_;
  } catch (const std::exception&) {
    fw::MsgBox(kErrorInOpenDB);
    return false;
  }
}

bool App::CreateDatabase() {
  // Made under another name and renamed into place only when whole: a start killed half-way leaves no
  // table-less "Drovana.sdb" that the next start would take for an old database.
  std::optional<fw::FolderItem> made = Code::fGlobalDB->Parent().Child(std::string(kDBName) + kNewSuffix);
  if (!made) {
    QuitWithMessage(kCantCreate);
    return false;
  }
  fw::FolderItem file = *made;
  DeleteDatabaseFiles(file);  // what a killed start left
  bool ok = false;
  {
    fw::Database db;
    db.SetDatabaseFile(file.AbsolutePath());
    if (db.CreateDatabaseFile()) {
      // Schema and default rows in one transaction: a file that is there at all is whole.
      ok = db.Begin();
      for (const char* sql : kSchema) ok = ok && db.Execute(sql);
      ok = ok && db.Execute(kCreateScannedPosts) && db.Execute(kCreateScannedPostsIndex) &&
           db.Execute(kCreateLongSubjects) && db.Execute(kCreateLongSubjectsIndex);
      for (const auto& t : kFileTypes) {
        if (!ok) break;
        fw::DatabaseRecord r;
        r.Column("Name", t.name);
        r.Column("Ext", t.ext);
        r.Column("Note", "");
        r.BooleanColumn("Show", true);
        ok = db.InsertRecord("FileTypes", r);
      }
      for (const auto& [table, rec] : DefaultSettingsRows()) ok = ok && db.InsertRecord(table, rec);
      ok = ok && db.Commit();
      if (!ok) db.Rollback();
    }
  }
  // The connection is closed, so the log is in the file and gone; only the file itself moves.
  ok = ok && file.Rename(kDBName);
  if (!ok) {
    DeleteDatabaseFiles(file);
    QuitWithMessage(kCantCreate);
  }
  return ok;
}

void App::ConvertToVersion200() {
  fw::Database db;
  db.SetDatabaseFile(Code::GlobalDBPath());
  if (!db.Connect()) {
    QuitWithMessage(kCantConnectUpgrade);
    return;
  }
  // No result is tested: a table or column that already exists fails by itself and the rest goes on.
  db.Execute("BEGIN");
  db.Execute(kCreateFnkSearch);
  db.Execute(kCreateOrxSearch);
  db.Execute("ALTER TABLE Settings_Fennick ADD COLUMN ViewerOn boolean DEFAULT 'True'");
  db.Commit();
  db.InsertRecord("Settings_fnkSearch", SearchRow());
  db.InsertRecord("Settings_orxSearch", SearchRow());
  db.Commit();
}

void App::AddPostFiles() {
  fw::Database db;
  db.SetDatabaseFile(Code::GlobalDBPath());
  if (!db.Connect()) return;
  // Table, index and the records of what the tools' rows say an earlier build made or kept, together or
  // none: a start that ends half-way does it all again. The build before kept records by path; they go.
  bool ok = db.Begin() && db.Execute(kCreatePostFiles) && db.Execute(kCreatePostFilesIndex) &&
            db.Execute(kCreatePostFilesNameIndex);
  for (const char* tool : {"Tibbex.RecordEarlierFiles", "orxDownloader.RecordEarlierFiles"}) {
    // A step nobody registered would pass for done, and the upgrade never runs again: none of it is kept.
    if (!Code::CallWindowMethod<void(fw::Database&, bool&)>(tool, db, ok)) {
      db.Rollback();
      QuitWithMessage(kCantUpgradeIncomplete);
      return;
    }
  }
  ok = ok && db.Execute("DROP TABLE IF EXISTS KeptFiles");
  ok = ok && db.Commit();
  if (!ok) db.Rollback();
}

void App::LoadSettings() {
  fw::Database db;
  db.SetDatabaseFile(Code::GlobalDBPath());
  if (!db.Connect()) return;

  auto rs = db.Select("Select * from Settings");
  if (!rs) return;
  if (!rs->Eof()) {
    Code::DebugOn = rs->Field("DebugOn").BooleanValue();
    Code::FirstRun = rs->Field("FirstRun").BooleanValue();
  }
  rs.reset();
  if (Code::FirstRun) {
    // Stored as over at once; the global stays set for this whole run.
    db.Begin();
    db.Execute("Update Settings Set FirstRun=?", {std::string("False")});
    db.Commit();
  }

  rs = db.Select("Select * from Settings_Fennick");
  if (!rs) return;
  std::string path;
  if (!rs->Eof()) {
    Code::ViewerOn = rs->Field("ViewerOn").BooleanValue();
    path = rs->Field("DownloadsPath").StringValue();
  }
  rs.reset();
  RepairDownloadsPath(db, "Settings_Fennick", "DownloadsPath", path);

  rs = db.Select("Select * from Settings_Orvex");
  if (!rs) return;
  path = rs->Eof() ? std::string() : rs->Field("Future3").StringValue();
  rs.reset();
  RepairDownloadsPath(db, "Settings_Orvex", "Future3", path);
}

void App::Init() {
  Code::CRLF = "\r\n";
  LoadSettings();
  Code::LoadTypes();
  Code::CheckingFile = std::make_unique<fw::CriticalSection>();
  Code::RemovingFile = std::make_unique<fw::CriticalSection>();
  Code::csInActiveFiles = std::make_unique<fw::CriticalSection>();
  Code::DBLock = std::make_unique<fw::CriticalSection>();
  Code::csPar = std::make_unique<fw::CriticalSection>();
  Code::csRar = std::make_unique<fw::CriticalSection>();
  Code::FreeToken();
  Code::MaxFileLength = 240;
  fw::Single<Main>::Get().Show();
  OpenDownloaders();
}

void App::OpenDownloaders() {
  fw::Database db;
  db.SetDatabaseFile(Code::GlobalDBPath());
  if (!db.Connect()) return;

  const fw::FolderItem appFolder = fw::FolderItem::ApplicationFolder();
  std::optional<fw::FolderItem> parts = appFolder.Child("Orvex Parts");
  std::optional<fw::FolderItem> downloads = appFolder.Child("Orvex Downloads");
  if (!parts || !downloads) return;
  if (!parts->Exists()) parts->CreateAsFolder(fw::MadeFor::Suite);
  if (!downloads->Exists()) downloads->CreateAsFolder(fw::MadeFor::User);

  // The job list is read first, so no read snapshot stays open while the windows load their jobs.
  std::vector<int32_t> ids;
  if (auto rs = db.Select("Select * from RARDownloaders Order by ID")) {
    for (; !rs->Eof(); rs->MoveNext()) ids.push_back(static_cast<int32_t>(rs->Field("ID").IntegerValue()));
  }
  db.Close();
  for (int32_t id : ids) {
    Code::CallWindowMethod<void(int32_t, const fw::FolderItem&, const fw::FolderItem&)>(
        "orxDownloader.OpenJob", id, *parts, *downloads);
    fw::DoEvents();
  }
}

void App::Event_LaterStart(const std::vector<std::string>& documents) {
  // Before start-up has finished (or with the old-database notice up) there is nothing to route to.
  if (!Code::DBLock) {
    if (fw::Window* w = fw::Window::FrontWindow()) w->Show();
    return;
  }
  fw::Application::Event_LaterStart(documents);
  if (fw::Window::OpenWindows().empty() && !Quitting()) fw::Single<Main>::Get().Show();
}

void App::Event_OpenDocument(const std::string& path) {
  std::error_code ec;
  const std::string absolute =
      path.empty() || path[0] == '/' ? path : std::filesystem::absolute(path, ec).string();
  std::optional<fw::FolderItem> item = fw::FolderItem::FromAbsolutePath(absolute);
  const std::string ending = item ? fw::Lowercase(fw::Right(item->Name(), 4)) : std::string();

  using DocumentMethod = void(const fw::FolderItem&);
  if (ending == ".par" || ending == "par2" || ending == ".p01") {
    Code::CallWindowMethod<DocumentMethod>("Par.OpenDocumentEvent", *item);
  } else if (ending == ".rar" || ending == ".r00" || ending == ".r01") {
    Code::CallWindowMethod<DocumentMethod>("Rar.OpenDocumentEvent", *item);
  } else if (ending == ".nzb") {
    Code::CallWindowMethod<DocumentMethod>("Tibbex.OpenDocumentEvent", *item);
  } else {
    fw::MsgBox(kCantRouteDocument);
  }
}
