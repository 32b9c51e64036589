// The NZB window on a real suite database: the import through its thread (rows, unique and safe names,
// the token, failures that keep the previous import), the ways a file arrives, the server choice, the
// working list with the parts and downloads folders, the maker's message and the file-list window.
#include "nzb/Tibbex.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/AppTestSupport.h"
#include "app/CodeWindowMethods.h"
#include "framework/CheckBox.h"
#include "framework/Desktop.h"
#include "framework/FolderItem.h"
#include "framework/ListBox.h"
#include "framework/OpenDialog.h"
#include "framework/PopupMenu.h"
#include "framework/ProgressBar.h"
#include "framework/PushButton.h"
#include "framework/StaticText.h"
#include "framework/TabPanel.h"
#include "framework/Thread.h"
#include "framework/Timer.h"
#include "news/PartFile.h"
#include "nzb/NZBFixtures.h"
#include "nzb/TibbexRun.h"
#include "nzb/tbxFiles.h"
#include "setup/FileTypesWin.h"
#include "support/Files.h"
#include "support/GuiDriver.h"
#include "toolkit/CodeModule.h"

namespace {

using nzb_test::Document;
using nzb_test::FileSpec;

// Each test starts with the suite opened and idle. The Tibbex and File Types window methods are
// registered, and Servers.Show is replaced by a counter. Every URL the code launches is recorded
// in urls instead of reaching the desktop.
class TibbexTest : public app_test::SuiteTest {
 protected:
  // The window methods are registered before Event_Open, and RunUntilIdle lets the startup work
  // finish. Only after that are the flags set and the message boxes cleared, so each test sees
  // only its own boxes.
  void SetUp() override {
    SuiteTest::SetUp();
    Tibbex::RegisterWindowMethods();
    FileTypesWin::RegisterWindowMethods();
    // The replacement only counts calls. This lets the no-server test check that the Servers
    // window was asked for without opening one.
    Code::RegisterWindowMethod<void()>("Servers.Show", std::function<void()>([this] { serversShown++; }));
    app->Event_Open();
    ASSERT_TRUE(fw_test::RunUntilIdle());
    // These two flags are written after startup, so they override whatever Event_Open left.
    // TearDown sets tbxUpdateFetched back to false.
    Code::FirstRun = false;
    Code::tbxUpdateFetched = true;
    boxes->Clear();
    // SetLauncher hands back the launcher it replaces, which TearDown restores. The replacement
    // reports success so the buttons carry on as if the page had opened.
    previousLauncher_ = fw::Desktop::SetLauncher([this](const std::string& url) {
      urls.push_back(url);
      return true;
    });
  }
  // TearDown undoes SetUp and the per-test hooks before the suite itself is torn down. It restores
  // the launcher, clears the open-dialog responder, drops Servers.Show and resets MakerHost to the
  // local maker host.
  void TearDown() override {
    fw::Desktop::SetLauncher(previousLauncher_);
    fw::SetOpenDialogResponder({});
    Code::UnregisterWindowMethod("Servers.Show");
    Code::MakerHost = app_test::LocalMakerHost();
    Code::tbxUpdateFetched = false;
    SuiteTest::TearDown();
  }

  // Each server row gets URL news.<name>.test and port 119. The server-choice test reads these
  // back as TheServerURL and TheServerPort. Rows take IDs in insertion order.
  void AddServer(const std::string& name) {
    Exec("Insert into Servers (Name, URL, Username, Password, Port) values ('" + name + "', 'news." + name +
         ".test', '', '', 119)");
  }
  // A server is added only when the window is not open yet and the Servers table is empty. Without
  // a server the window closes itself at once, as the no-server test shows. The idle run lets the
  // opening work, such as loading the list and the server menu, finish before the test looks.
  Tibbex& Win() {
    if (!fw::Single<Tibbex>::IsOpen() && Column("Select Name from Servers").empty()) AddServer("Alpha");
    Tibbex& w = fw::Single<Tibbex>::Get();
    fw_test::RunUntilIdle();
    return w;
  }
  // The name may hold a subfolder, as with "Tibbex Parts/x", and the full path is returned for
  // ImportFile or the open dialog.
  std::string Plant(const std::string& name, const std::string& text) {
    fw_test::WriteFileBytes(folder->File(name), text);
    return folder->File(name);
  }
  // Imports through the window's own road and waits until the import and its writes are done.
  void Import(Tibbex& w, const std::string& path) {
    // FromAbsolutePath also yields an item for a file that does not exist (missing.nzb). That
    // means a read failure is reported by the import itself.
    w.ImportFile(*fw::FolderItem::FromAbsolutePath(path));
    // Importing() turning false ends the thread's work. The idle run after it lets the queued
    // writes, list reload and message boxes settle.
    ASSERT_TRUE(fw_test::RunUntil([&] { return !w.Importing(); }));
    ASSERT_TRUE(fw_test::RunUntilIdle());
  }
  // Column 99 holds the NZBFiles row ID in the working list.
  std::vector<std::string> ListColumn(fw::ListBox* list, int column) {
    std::vector<std::string> out;
    for (int r = 0; r < list->ListCount(); ++r) out.push_back(list->Cell(r, column));
    return out;
  }
  // Ordering by ID gives the order of the files in the NZB. The window's list is sorted by file
  // name instead.
  std::vector<std::string> Names() { return Column("Select Filename from NZBFiles Order by ID"); }

  int serversShown = 0;
  std::vector<std::string> urls;
  fw::Desktop::Launcher previousLauncher_;
};

// The subjects show both a quoted name written with &quot; and one with plain quotes. The second
// file names no group, so it takes the fixture's default alt.binaries.test.
TEST_F(TibbexTest, ImportWritesOneRowPerFileAndShowsTheList) {
  Tibbex& w = Win();
  EXPECT_EQ(w.Title(), "Tibbex");
  EXPECT_EQ(w.TabPanel1->TabCount(), 7);
  EXPECT_FALSE(w.List->Visible());
  const std::string path = Plant(
      "my set.nzb", Document({{"My Set [1/2] - &quot;b.part01.rar&quot; yEnc (1/3)", 3, "alt.binaries.x"},
                              {"My Set [2/2] - \"a.par2\" yEnc (1/2)", 2}}));
  Import(w, path);
  EXPECT_TRUE(boxes->Texts().empty()) << boxes->Texts()[0];
  EXPECT_EQ(Names(), (std::vector<std::string>{"b.part01.rar", "a.par2"}));
  EXPECT_EQ(
      Column("Select Ext || ':' || TotalParts || ':' || TotalBytes || ':' || Done || ':' || PartsDone || "
             "':' || ServerErrors || ':' || Groups from NZBFiles Order by ID"),
      (std::vector<std::string>{"rar:3:3000:No:0:0:alt.binaries.x", "par2:2:2000:No:0:0:alt.binaries.test"}));
  // Parts holds number-bytes-messageid entries joined by commas. The fixture numbers message-ids
  // across the whole document: the first file used id1 to id3, so the second gets id4 and id5.
  EXPECT_EQ(Column("Select Parts from NZBFiles Order by ID")[1], "1-1000-id4@test,2-1000-id5@test");
  // ExpectedBytes 5000 is 3000 + 2000, and the imported file's name is stored alongside it.
  EXPECT_EQ(Column("Select ExpectedBytes || ':' || CompletedBytes || ':' || Name from Settings_Tibbex"),
            std::vector<std::string>{"5000.0:0.0:my set.nzb"});
  // The list in file-name order, with the row IDs.
  EXPECT_EQ(ListColumn(w.List, 0), (std::vector<std::string>{"a.par2", "b.part01.rar"}));
  // a.par2 sorts first but was written second, so its row ID is 2.
  EXPECT_EQ(ListColumn(w.List, 99), (std::vector<std::string>{"2", "1"}));
  EXPECT_EQ(ListColumn(w.List, 1), (std::vector<std::string>{"No", "No"}));
  // ExpectedParts is 3 + 2 parts. BytesLeft is ExpectedBytes 5000 minus CompletedBytes 0.
  EXPECT_EQ(w.ExpectedParts, 5);
  EXPECT_EQ(w.BytesLeft, 5000);
  EXPECT_EQ(w.stStatus->Text(), "my set.nzb imported. Click Start to begin downloading.");
  // After an import the tab panel moves to tab 3.
  EXPECT_EQ(w.TabPanel1->Value(), 3);
  EXPECT_FALSE(w.barParse->Visible());
  EXPECT_TRUE(w.pbSelect->Enabled() && w.pmServers->Enabled() && w.pbStart->Enabled());
  // DBFree back to true shows the import gave the write token back when it ended.
  EXPECT_TRUE(Code::DBFree);
}

// The check for duplicate names is case-sensitive, so X.rar keeps its name. The third and fourth
// x.rar take numbered suffixes in the order they appear.
TEST_F(TibbexTest, DuplicateNamesAreNumberedWithinEachImport) {
  Tibbex& w = Win();
  const std::string path =
      Plant("d.nzb",
            Document({{"\"x.rar\" (1/1)"}, {"\"X.rar\" (1/1)"}, {"\"x.rar\" (1/1)"}, {"\"x.rar\" (1/1)"}}));
  Import(w, path);
  const std::vector<std::string> expected = {"x.rar", "X.rar", "x.rar.Tibbex-DUPE0001",
                                             "x.rar.Tibbex-DUPE0002"};
  EXPECT_EQ(Names(), expected);
  // The next import counts from 1 again, against its own rows only.
  Import(w, path);
  // Re-importing the same file replaces the rows. The suffixes restart at 0001 rather than going
  // on to 0003.
  EXPECT_EQ(Names(), expected);
}

// The names try a path that climbs upward, a leading dash, dots with a semicolon, a quote and a
// bar, and 300-character names.
TEST_F(TibbexTest, HostileNamesBecomeSafeNamesInsideTheFolders) {
  Tibbex& w = Win();
  const std::string longName(300, 'n');
  Import(w, Plant("h.nzb", Document({{"\"../../x.rar\" (1/1)"},
                                     {"\"-rf.rar\" (1/1)"},
                                     {"\".;..rar\" (1/1)"},
                                     {"\"a'b|c.rar\" (1/1)"},
                                     {"\"" + longName + ".rar\""},
                                     {"\"" + longName + ".rar\""}})));
  ASSERT_TRUE(boxes->Texts().empty()) << boxes->Texts()[0];
  const fw::FolderItem parts = *fw::FolderItem::ApplicationFolder().Child("Tibbex Parts");
  const std::vector<std::string> names = Names();
  ASSERT_EQ(names.size(), 6u);
  // The climbing path keeps only its last component. The leading dash is left as it is.
  EXPECT_EQ(names[0], "x.rar");
  EXPECT_EQ(names[1], "-rf.rar");
  // The quote and the bar are dropped from the name.
  EXPECT_EQ(names[3], "abc.rar");
  // The second long name could not take a suffix and still fit: it is made shorter instead.
  EXPECT_NE(names[4], names[5]);
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    // The name and the longest part-file name made from it both stay inside the parts folder.
    ASSERT_TRUE(parts.Child(tbxRun::PartFileName(n, 1, "a@b")).has_value());
    // A Parent equal to the parts folder shows the name resolved to a direct child, not somewhere
    // above.
    EXPECT_EQ(parts.Child(n)->Parent(), parts);
  }
}

// 600 files of 3 segments each give 1800 parts. The count, the sum, the list and ExpectedParts
// must all agree.
TEST_F(TibbexTest, ManyFilesOfOneImportKeepEveryRow) {
  Tibbex& w = Win();
  std::vector<FileSpec> files;
  for (int i = 0; i < 600; ++i) files.push_back({"\"f" + std::to_string(i) + ".rar\" (1/1)", 3});
  Import(w, Plant("many.nzb", Document(files)));
  EXPECT_EQ(Column("Select count(*) || ':' || sum(TotalParts) from NZBFiles"),
            std::vector<std::string>{"600:1800"});
  EXPECT_EQ(w.List->ListCount(), 600);
  EXPECT_EQ(w.ExpectedParts, 1800);
}

// Every failure shows its message once the token is free, gives the controls back, leaves the
// previous import as it was and says so: nothing looks as if it were still at work.
TEST_F(TibbexTest, AFailedImportKeepsThePreviousOne) {
  Tibbex& w = Win();
  // Into an empty list as well.
  Import(w, folder->File("missing.nzb"));
  EXPECT_EQ(w.stStatus->Text(), Tibbex::kImportFailed);
  EXPECT_EQ(w.List->ListCount(), 0);
  boxes->Clear();
  Import(w, Plant("good.nzb", Document({{"\"keep.rar\" (1/1)", 2}})));
  ASSERT_EQ(Names(), std::vector<std::string>{"keep.rar"});
  // The percent text and bar value after the good import are kept, so every failure can be checked
  // to leave them unchanged.
  const std::string percent = w.stPercent->Text();
  const int64_t bar = w.Bar1->Value();
  const auto expectKeptAndSaid = [&] {
    EXPECT_EQ(Names(), std::vector<std::string>{"keep.rar"});
    EXPECT_EQ(ListColumn(w.List, 0), std::vector<std::string>{"keep.rar"});
    EXPECT_FALSE(w.Importing());
    EXPECT_EQ(w.stStatus->Text(), Tibbex::kImportFailed);
    EXPECT_EQ(w.stPercent->Text(), percent);
    EXPECT_EQ(w.Bar1->Value(), bar);
  };
  const std::string good = Document({{"\"new.rar\" (1/1)", 2}});
  // The name goes into the trace, the text is written as bad.nzb, and the message must be the only
  // box shown.
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  };
  // The first case cuts before </segments>, leaving the file tag open. The second cuts before
  // subject=, so the file tag has no subject attribute. The 300-character cut of a two-file
  // document ends inside a file tag, which the expected message confirms.
  const Case cases[] = {
      {"premature end", good.substr(0, good.find("</segments>")),
       "Premature end of file while processing <file> tag."},
      {"cut short inside a file tag", good.substr(0, good.find("subject=")),
       "Can't find subject attribute of file tag."},
      {"no groups", "<nzb><file subject=\"a.rar\"><groups><group>a</group></groups></file></nzb>",
       "Couldn't find any <group> tags."},
      {"no segments", Document({{"\"new.rar\"", 0}}), "Couldn't find any <segment> tags in a <file> tag."},
      {"no file element at all", "Notes for the set.\nNothing to download here.\n",
       "Couldn't find any <file> tags."},
      {"a later element fails", Document({{"\"new.rar\" (1/1)"}, {"\"y.rar\""}}).substr(0, 300),
       "Premature end of file while processing <file> tag."},
      {"unknown extension", Document({{"\"new.rar\""}, {"no known type here"}}),
       "Can't find filename in subject. Please look at this subject, spot the file extension, add it to the "
       "File "
       "Types window, and then re-import the NZB file.\r\n\r\nno known type here"},
  };
  // No box may wait for the user while the import holds the write token.
  bool tokenFree = true;
  // The callback runs on every box shown. tokenFree is never reset, so a box shown while DBFree
  // was false fails every case that follows. Its captures are by reference, which is why OnShow is
  // cleared at the end.
  boxes->OnShow([&](const fw::MessageBoxRequest&) { tokenFree = tokenFree && Code::DBFree; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes->Clear();
    Import(w, Plant("bad.nzb", c.text));
    EXPECT_EQ(boxes->Texts(), std::vector<std::string>{c.message});
    EXPECT_TRUE(tokenFree);
    expectKeptAndSaid();
    // The stored name stays good.nzb, so a failed import writes nothing to Settings_Tibbex.
    EXPECT_EQ(Column("Select Name from Settings_Tibbex"), std::vector<std::string>{"good.nzb"});
    EXPECT_TRUE(w.pbSelect->Enabled() && w.pmServers->Enabled() && w.pbStart->Enabled());
    EXPECT_FALSE(w.barParse->Visible());
    EXPECT_FALSE(w.IsClosed());
  }
  // After the cases the File Types window is open. This matches the unknown-extension message,
  // which sends the user there.
  EXPECT_TRUE(fw::Single<FileTypesWin>::IsOpen());
  // A file that cannot be read at all.
  boxes->Clear();
  // This time a previous import exists, and the unread file gets its own message while that import
  // stays.
  Import(w, folder->File("missing.nzb"));
  EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"Can't read the NZB file."});
  expectKeptAndSaid();
  // This clears the callback that refers to tokenFree, a local that ends with the test.
  boxes->OnShow({});
}

// 3000 files of 20 segments make the import still running when the window closes. Once the window
// is closed, the token is free again, the earlier rows are kept and no box is shown.
TEST_F(TibbexTest, ClosingTheWindowDuringAnImportEndsItCleanly) {
  Tibbex& w = Win();
  Import(w, Plant("good.nzb", Document({{"\"keep.rar\" (1/1)"}})));
  std::vector<FileSpec> files;
  for (int i = 0; i < 3000; ++i) files.push_back({"\"f" + std::to_string(i) + ".rar\" (1/1)", 20});
  w.ImportFile(*fw::FolderItem::FromAbsolutePath(Plant("big.nzb", Document(files))));
  // Let it start, then close the window under it.
  ASSERT_TRUE(fw_test::RunUntil([&] { return !w.pbSelect->Enabled(); }));
  w.Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_TRUE(Code::DBFree);
  EXPECT_EQ(Names(), std::vector<std::string>{"keep.rar"});
  EXPECT_TRUE(boxes->Texts().empty());
}

TEST_F(TibbexTest, FilesArriveBySelectDropAndOpenDocument) {
  Tibbex& w = Win();
  // A cancelled dialog starts nothing.
  fw::SetOpenDialogResponder([] { return std::string(); });
  fw_test::Click(w.pbSelect);
  EXPECT_FALSE(w.fNZB.has_value());
  EXPECT_FALSE(w.Importing());

  // The responder writes the file only when the dialog is asked for, then returns its path.
  fw::SetOpenDialogResponder([this] { return Plant("chosen.nzb", Document({{"\"chosen.rar\""}})); });
  fw_test::Click(w.pbSelect);
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(Names(), std::vector<std::string>{"chosen.rar"});

  // Only the first file of a drop is imported.
  const std::string dropped = Plant("dropped.nzb", Document({{"\"dropped.rar\""}}));
  const std::string other = Plant("other.nzb", Document({{"\"other.rar\""}}));
  // DropFiles goes through the select button with two paths. Only dropped.nzb's rows remain.
  EXPECT_TRUE(fw_test::DropFiles(w.pbSelect, {dropped, other}));
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(Names(), std::vector<std::string>{"dropped.rar"});

  // The same import is reached by calling the window's drop event directly.
  w.Event_DropFiles({other});
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(Names(), std::vector<std::string>{"other.rar"});

  // Opened with the suite (command line or a drop on the launcher).
  app->Event_OpenDocument(Plant("cmd.nzb", Document({{"\"cmd.rar\""}})));
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(Names(), std::vector<std::string>{"cmd.rar"});

  // Not while an import runs.
  w.ImportFile(*fw::FolderItem::FromAbsolutePath(dropped));
  // This second call comes before any idle run, so the first import is still under way. The call
  // is refused with the wait message, and the rows end as dropped.nzb's.
  w.ImportFile(*fw::FolderItem::FromAbsolutePath(other));
  EXPECT_EQ(boxes->Texts(),
            std::vector<std::string>{"Please wait until Tibbex is done with what it is doing."});
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(Names(), std::vector<std::string>{"dropped.rar"});
}

TEST_F(TibbexTest, ServerChoiceIsListedByNameAndSavedOnlyWhenTheUserChooses) {
  // Beta is inserted first and takes ID 1, then Alpha takes ID 2. The stored ServersID=1 therefore
  // names Beta.
  AddServer("Beta");
  AddServer("Alpha");
  Exec("Update Settings_Tibbex Set ServersID=1");
  Tibbex& w = Win();
  w.TabPanel1->SetValue(3);
  ASSERT_EQ(w.pmServers->ListCount(), 2);
  // The menu is sorted by name, so Alpha comes first although its ID is higher.
  EXPECT_EQ(w.pmServers->List(0), "Alpha");
  // The stored choice (Beta) is selected and loaded; opening wrote nothing back.
  EXPECT_EQ(w.pmServers->Text(), "Beta");
  EXPECT_EQ(w.TheServerURL, "news.Beta.test");
  EXPECT_EQ(w.TheServerPort, 119);
  EXPECT_EQ(Column("Select ServersID from Settings_Tibbex"), std::vector<std::string>{"1"});
  ASSERT_TRUE(fw_test::Choose(w.pmServers, "Alpha"));
  ASSERT_TRUE(fw_test::RunUntilIdle());
  // Choosing Alpha writes its ID 2 at once.
  EXPECT_EQ(Column("Select ServersID from Settings_Tibbex"), std::vector<std::string>{"2"});
  // The details follow at the next Start, not at the change.
  EXPECT_EQ(w.TheServerURL, "news.Beta.test");
}

TEST_F(TibbexTest, WithoutAServerTheWindowSendsTheUserToTheServersWindow) {
  // Get is used instead of Win, so no server is added and the window meets an empty Servers table.
  Tibbex& w = fw::Single<Tibbex>::Get();
  EXPECT_TRUE(w.IsClosed());
  EXPECT_EQ(boxes->Texts(),
            std::vector<std::string>{"You must add a news server before you can download anything."});
  // The count comes from the Servers.Show replacement registered in SetUp.
  EXPECT_EQ(serversShown, 1);
}

TEST_F(TibbexTest, OpeningRestoresTheFrameAndFirstRunIsWrittenOnce) {
  Tibbex& w = Win();
  // With no frame stored, the window opens at 70 from the top, 340 high and 640 wide.
  EXPECT_EQ(w.Top(), 70);
  EXPECT_EQ(w.Height(), 340);
  EXPECT_EQ(w.Width(), 640);
  // The window's own FirstRun is true on this opening, while the table already holds False.
  EXPECT_TRUE(w.FirstRun);
  EXPECT_EQ(w.stStatus->Text(), "Ready.");
  EXPECT_EQ(Column("Select FirstRun from Settings_Tibbex"), std::vector<std::string>{"False"});
  // Opening wrote no frame.
  EXPECT_EQ(Column("Select Top from Settings_Tibbex"), std::vector<std::string>{"NULL"});
  w.Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(Column("Select Top || ',' || Height || ',' || Width from Settings_Tibbex"),
            std::vector<std::string>{"70,340,640"});
  // The stored frame is Top 0, Left -1 and a 200 by 500 size. It is not taken: the reopened window
  // keeps the default frame with Left 10.
  Exec(
      "Update Settings_Tibbex Set Top=0, Left=-1, Height=200, Width=500, ExpectedBytes=1000000, "
      "CompletedBytes=250000");
  Tibbex& again = Win();
  EXPECT_FALSE(again.FirstRun);
  EXPECT_EQ(again.Top(), 70);
  EXPECT_EQ(again.Left(), 10);
  EXPECT_EQ(again.Height(), 340);
  EXPECT_EQ(again.Width(), 640);
  // BytesLeft is 1000000 - 250000, read from the stored byte counts.
  EXPECT_EQ(again.BytesLeft, 750000);
}

TEST_F(TibbexTest, TheListCountsPartsFromThePartsAndDownloadsFolders) {
  Tibbex& w = Win();
  Import(
      w,
      Plant("s.nzb",
            Document({{"\"done.rar\"", 4}, {"\"half.rar\"", 5}, {"\"full.rar\"", 2}, {"\"same.rar\"", 3}})));
  // The parts folder is made for the suite and the downloads folder for the user.
  ASSERT_TRUE(fw::FolderItem::ApplicationFolder().Child("Tibbex Parts")->CreateAsFolder(fw::MadeFor::Suite));
  ASSERT_TRUE(
      fw::FolderItem::ApplicationFolder().Child("Tibbex Downloads")->CreateAsFolder(fw::MadeFor::User));
  auto part = [&](const std::string& name) { Plant("Tibbex Parts/" + name, "x"); };
  // Done by its row; a file of the same name that another post left in the downloads folder is not.
  ASSERT_TRUE(Open()->Execute("Update NZBFiles Set Done='Yes' where Filename='done.rar'"));
  fw_test::WriteFileBytes(folder->File("Tibbex Downloads/same.rar"), "another post");
  // The list's message-ids run id1@test to id14@test over its files in order.
  const auto tagged = [](const std::string& stem, const std::string& number, int id) {
    return stem + "-" + number + "-" + news::MessageIDTag("id" + std::to_string(id) + "@test") + ".txt";
  };
  const auto head = [](const std::string& id) {
    return "220 0 <" + id + ">\r\nSubject: x\r\nMessage-ID: <" + id + ">\r\n\r\nbody\r\n";
  };
  part(tbxRun::PartFileName("done.rar", 1, "id1@test"));  // left over from a decoded file: not counted
  part(tbxRun::PartFileName("half.rar", 1, "id5@test"));
  // An uppercase P in the part number is still counted for half.rar.
  part(tagged("half.rar", "P00002", 6));
  // A differently cased file name, HALF.rar, is counted for half.rar too.
  part(tagged("HALF.rar", "p00003", 7));
  part(tbxRun::PartFileName("half.rar", 4, "elsewhere@test"));  // another post's part of the name
  part(tbxRun::PartFileName("full.rar", 1, "id10@test"));
  part(tbxRun::PartFileName("full.rar", 2, "id11@test"));
  part(tbxRun::PartFileName("other.rar", 1, "id12@test"));  // of no listed file
  // Another post of the name has every part on disk: none is this post's, and none is joined.
  for (int n = 1; n <= 3; ++n)
    part(tbxRun::PartFileName("same.rar", n, "another" + std::to_string(n) + "@test"));
  // An earlier build's names: the one whose head gives its article counts and takes the new name; one
  // whose head names another article is neither counted nor touched.
  Plant("Tibbex Parts/same.rar-p00001.txt", head("id12@test"));
  Plant("Tibbex Parts/same.rar-p00002.txt", head("another2@test"));
  // A name in the older form holding only "x" has no head, so it is not counted and stays where it
  // is.
  part("half.rar-p00005.txt");
  part("nzb_temp.txt");
  w.Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  Tibbex& again = Win();
  fw::ListBox* list = again.List;
  EXPECT_EQ(ListColumn(list, 0), (std::vector<std::string>{"done.rar", "full.rar", "half.rar", "same.rar"}));
  EXPECT_EQ(ListColumn(list, 1), (std::vector<std::string>{"Yes", "No", "No", "No"}));
  // The counts are done.rar 4 (the whole file, by its Done row), full.rar 2, and half.rar 3 (id5,
  // id6, id7; the elsewhere part is not counted). same.rar has 1, the renamed id12.
  EXPECT_EQ(ListColumn(list, 3), (std::vector<std::string>{"4", "2", "3", "1"}));
  EXPECT_EQ(list->ListIndex(), 0);
  // There are 4 + 5 + 2 + 3 = 14 parts in all and 4 + 2 + 3 + 1 = 10 done. That gives 71.43% and a
  // bar of 71, truncated.
  EXPECT_EQ(again.ExpectedParts, 14);
  EXPECT_EQ(again.PartsDone, 10);
  EXPECT_EQ(again.Bar1->Value(), 71);
  EXPECT_EQ(again.stPercent->Text(), "71.43%");
  EXPECT_TRUE(std::filesystem::exists(
      folder->File("Tibbex Parts/" + tbxRun::PartFileName("same.rar", 1, "id12@test"))));
  EXPECT_FALSE(std::filesystem::exists(folder->File("Tibbex Parts/same.rar-p00001.txt")));
  EXPECT_EQ(fw_test::ReadFileBytes(folder->File("Tibbex Parts/same.rar-p00002.txt")), head("another2@test"));
  EXPECT_TRUE(std::filesystem::exists(folder->File("Tibbex Parts/half.rar-p00005.txt")));
  // The file with all its parts present is the one to assemble.
  EXPECT_EQ(again.TheFilename, "full.rar");
  EXPECT_EQ(again.LargestPartNo, 2);
  // full.rar was the third file imported, so its row ID is 3, and its largest part number is 2.
  EXPECT_EQ(again.DownloaderFilesID, 3);
}

TEST_F(TibbexTest, ProgressIsShownInPercent) {
  Tibbex& w = Win();
  // With 1 of 3 parts done, the percent is 33.33 to two places and the bar is 33. With 3 of 3,
  // both reach 100.
  w.ExpectedParts = 3;
  w.PartsDone = 1;
  w.UpdateBar1();
  EXPECT_EQ(w.Bar1->Value(), 33);
  EXPECT_EQ(w.stPercent->Text(), "33.33%");
  w.PartsDone = 3;
  w.UpdateBar1();
  EXPECT_EQ(w.Bar1->Value(), 100);
  EXPECT_EQ(w.stPercent->Text(), "100.00%");
}

TEST_F(TibbexTest, ANewerMessageIsRecordedAndShownOnce) {
  Tibbex& w = Win();
  w.FirstRun = false;
  // The message text has the ID on the first line, a URL on the second and the text after. Only a
  // 200 page with an ID above the stored one is recorded, and that also opens one window.
  Exec("Update Settings_Tibbex Set LastMessageID=5");
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string stored;
    bool shown;
  };
  const Case cases[] = {
      {"an error page", 404, "9\nhttp://x.test/\ntext", "5", false},
      {"newer", 200, "7\nhttp://x.test/go\nline 1\nline 2\nline 3", "7", true},
      {"the same again", 200, "7\nhttp://x.test/go\ntext", "7", false},
      {"older", 200, "6\nhttp://x.test/go\ntext", "7", false},
      {"CR LF line ends read alike", 200, "8\r\nhttp://x.test/crlf\r\ntext", "8", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = fw::Window::OpenWindows().size();
    // Only the status and body are used here; the URL and headers are left empty.
    w.FetchUpdate_PageReceived("", c.status, {}, c.body);
    ASSERT_TRUE(fw_test::RunUntilIdle());
    EXPECT_EQ(Column("Select LastMessageID from Settings_Tibbex"), std::vector<std::string>{c.stored});
    EXPECT_EQ(fw::Window::OpenWindows().size(), before + (c.shown ? 1 : 0));
  }
  // On the tool's first opening a message is recorded but not shown.
  w.FirstRun = true;
  const size_t before = fw::Window::OpenWindows().size();
  // ID 9 is higher than the stored 8, so it is recorded. No window opens while FirstRun is true.
  w.FetchUpdate_PageReceived("", 200, {}, "9\nhttp://x.test/\ntext");
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(Column("Select LastMessageID from Settings_Tibbex"), std::vector<std::string>{"9"});
  EXPECT_EQ(fw::Window::OpenWindows().size(), before);
}

TEST_F(TibbexTest, ButtonsOpenTheirPagesAndFolders) {
  Tibbex& w = Win();
  // Each page is on the maker host with source=Tibbex added.
  for (fw::PushButton* b : {w.pbGoNZBSites, w.pbFAQ, w.pbQuenby}) b->Push();
  const std::string host = Code::MakerHost;
  EXPECT_EQ(urls, (std::vector<std::string>{host + "/faq/nzb_sites.html?source=Tibbex",
                                            host + "/faq/guide.html?source=Tibbex",
                                            host + "/quenby/index.html?source=Tibbex"}));
  urls.clear();
  // CheckFolders runs before the folder buttons, so both folders exist for the two launches.
  ASSERT_TRUE(w.CheckFolders());
  w.pbParts->Push();
  w.pbDownloads->Push();
  ASSERT_EQ(urls.size(), 2u);
  // Only the first launch is checked, for the parts folder's name with its space percent-encoded.
  EXPECT_NE(urls[0].find("Tibbex%20Parts"), std::string::npos) << urls[0];
}

TEST_F(TibbexTest, TheFileListCopiesTheWorkingListAndKeepsItsFrame) {
  Tibbex& w = Win();
  // b.rar, a.rar and c.rar have 10, 9 and 2 parts. The copy shows them sorted by name, so column 2
  // reads 9, 10, 2.
  Import(w, Plant("s.nzb", Document({{"\"b.rar\"", 10}, {"\"a.rar\"", 9}, {"\"c.rar\"", 2}})));
  w.pbShowFiles->Push();
  ASSERT_TRUE(fw::Single<tbxFiles>::IsOpen());
  tbxFiles& f = fw::Single<tbxFiles>::Get();
  EXPECT_EQ(f.Title(), "Tibbex Files");
  // With nothing stored, the file list opens 70 from the top, 320 high and 300 wide, with the
  // default widths.
  EXPECT_EQ(f.Top(), 70);
  EXPECT_EQ(f.Height(), 320);
  EXPECT_EQ(f.Width(), 300);
  EXPECT_EQ(f.List->ColumnWidths(), tbxFiles::kDefaultWidths);
  EXPECT_EQ(f.List->Heading(1), "Done?");
  EXPECT_EQ(ListColumn(f.List, 0), (std::vector<std::string>{"a.rar", "b.rar", "c.rar"}));
  EXPECT_EQ(ListColumn(f.List, 2), (std::vector<std::string>{"9", "10", "2"}));
  // The copy leaves column 99, the row IDs, empty.
  EXPECT_EQ(f.List->Cell(0, 99), "");
  // The user may drag rows into another order (until the next copy replaces it).
  EXPECT_TRUE(f.List->EnableDragReorder());
  // Row 2 (c.rar) is moved to the top.
  f.List->MoveRows({2}, 0);
  EXPECT_EQ(ListColumn(f.List, 0), (std::vector<std::string>{"c.rar", "a.rar", "b.rar"}));
  // LoadList copies the working list again, which undoes the dragged order before the next checks.
  f.LoadList();

  // The copy follows the working list, its selection included.
  w.List->SetCell(2, 4, "9");
  w.List->SetListIndex(2);
  f.tRefresh_Action();
  EXPECT_EQ(f.List->Cell(2, 4), "9");
  EXPECT_EQ(f.List->ListIndex(), 2);

  // Numbers sort as numbers.
  f.List->SetSortedColumn(2);
  // Direction 1 sorts upward, and "10" comes after "9", so the column is compared as numbers.
  f.List->SetColumnSortDirection(2, 1);
  f.List->Sort();
  EXPECT_EQ(ListColumn(f.List, 2), (std::vector<std::string>{"2", "9", "10"}));

  // Unchecked, one more copy comes, then none.
  fw_test::Check(f.boxRefresh, false);
  // Unchecking leaves the timer on a single run, the one more copy. Checking it again returns the
  // timer to repeated runs.
  EXPECT_EQ(f.tRefresh->GetMode(), fw::Timer::ModeSingle);
  fw_test::Check(f.boxRefresh, true);
  EXPECT_EQ(f.tRefresh->GetMode(), fw::Timer::ModeMultiple);

  // Closing the NZB window never brings it back through the list's refresh.
  w.Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  // A refresh after the Tibbex window has closed neither reopens it nor keeps the old rows.
  f.tRefresh_Action();
  EXPECT_FALSE(fw::Single<Tibbex>::IsOpen());
  EXPECT_EQ(f.List->ListCount(), 0);

  f.Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  // Closing the file list stores its frame and column widths.
  EXPECT_EQ(
      Column(
          "Select FilesTop || ',' || FilesHeight || ',' || FilesWidth || ';' || Cols from Settings_Tibbex"),
      std::vector<std::string>{"70,320,300;" + std::string(tbxFiles::kDefaultWidths)});
}

TEST_F(TibbexTest, TheFileListRestoresAStoredFrameAndWidths) {
  // This stored frame, 200 by 250 with widths '10,*', is not taken: the file list opens with the
  // default frame and widths.
  Exec("Update Settings_Tibbex Set FilesTop=0, FilesLeft=0, FilesHeight=200, FilesWidth=250, Cols='10,*'");
  Tibbex& w = Win();
  w.pbShowFiles->Push();
  tbxFiles& f = fw::Single<tbxFiles>::Get();
  EXPECT_EQ(f.Top(), 70);
  EXPECT_EQ(f.Height(), 320);
  EXPECT_EQ(f.Width(), 300);
  EXPECT_EQ(f.List->ColumnWidths(), tbxFiles::kDefaultWidths);
  f.Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  // This second stored frame is taken, except that Left -5 becomes 10. The seven widths are taken
  // as they are.
  Exec(
      "Update Settings_Tibbex Set FilesTop=100, FilesLeft=-5, FilesHeight=400, FilesWidth=500, "
      "Cols='100,40,60,60,40,150,150'");
  // Get opens a new file list after the close above, so it reads the frame just stored.
  tbxFiles& g = fw::Single<tbxFiles>::Get();
  EXPECT_EQ(g.Top(), 100);
  EXPECT_EQ(g.Left(), 10);
  EXPECT_EQ(g.Height(), 400);
  EXPECT_EQ(g.Width(), 500);
  EXPECT_EQ(g.List->ColumnWidths(), "100,40,60,60,40,150,150");
}

}  // namespace
