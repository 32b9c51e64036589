// The RAR-set browser's window: what its profile changes against the newsgroup browser, its opening and
// closing, the loader's rows, the selection text, the menu commands, the find and settings windows,
// and the row exchange with the newsgroup browser.
#include "rarset/Orvex.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "OrvexTestSupport.h"
#include "browser/BrowserCommands.h"
#include "browser/fnkSettings.h"
#include "framework/CheckBox.h"
#include "framework/Database.h"
#include "framework/EditField.h"
#include "framework/PushButton.h"
#include "framework/StaticText.h"
#include "framework/Text.h"
#include "framework/TextInputStream.h"
#include "framework/Timer.h"
#include "news/ScanPeer.h"
#include "news/ScanProfile.h"
#include "rarset/orxSearch.h"
#include "rarset/orxSettings.h"
#include "setup/Groups.h"
#include "support/MessageHost.h"
#include "toolkit/CodeWindows.h"

namespace {

using orvex_test::OrvexTest;

TEST(OrvexProfile, DiffersFromTheNewsgroupBrowserOnlyInItsNamesTablesAndFilters) {
  const BrowserProfile& o = OrvexProfile();
  const BrowserProfile& f = FennickProfile();
  struct Case {
    const char* what;
    std::string orvex, fennick;
  };
  const Case cases[] = {
      {"tool", o.toolName, f.toolName},
      {"settings", o.settingsTable, f.settingsTable},
      {"downloads path", o.downloadsPathColumn, f.downloadsPathColumn},
      {"parts", o.partsFolder, f.partsFolder},
      {"downloads", o.downloadsFolder, f.downloadsFolder},
      {"message", o.messagePath, f.messagePath},
      {"filter", o.listFilter, f.listFilter},
      {"find button", o.findButton, f.findButton},
      {"debug log", o.scan->debugFileName, f.scan->debugFileName},
      {"peer", o.scan->peerTool, f.scan->peerTool},
      {"peer busy", o.scan->peerBusy, f.scan->peerBusy},
      {"others found", o.scan->otherFoundBefore + o.scan->otherFoundAfter,
       f.scan->otherFoundBefore + f.scan->otherFoundAfter},
      {"error title", o.scan->errorTitle, f.scan->errorTitle},
      {"analysis in the debug log", o.scan->analyzeSource, f.scan->analyzeSource},
      {"search title", orxSearch::Profile().title, "Find in Fennick List"},
      {"search table", orxSearch::Profile().settingsTable, "Settings_fnkSearch"},
      {"settings title", orxSettings::Profile().title, fnkSettings::Profile().title},
      {"open caption", orxSettings::Profile().openCaption, fnkSettings::Profile().openCaption},
  };
  const std::vector<std::string> expected = {
      "Orvex",
      "Settings_Orvex",
      "Future3",
      "Orvex Parts",
      "Orvex Downloads",
      "/orvexosx/update.txt?source=OrvexOSX-v",
      "(Files.Ext='rar' or Files.Ext='par' or Files.Ext='par2')",
      "pbSearch1",
      "Orvex_Debug.txt",
      "Fennick",
      "Please wait until Fennick is done using this group.",
      ". Other files found: . (View with Fennick.)",
      "Orvex Error",
      "orxAnalyze",
      "Find in Orvex List",
      "Settings_orxSearch",
      "Orvex Settings",
      "Automatically open the Downloads folder when a download finishes.",
  };
  ASSERT_EQ(std::size(cases), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(cases[i].orvex, expected[i]) << cases[i].what;
    EXPECT_NE(cases[i].orvex, cases[i].fennick) << cases[i].what;
  }
  EXPECT_FALSE(o.selectFirstRowAfterLoad);
  EXPECT_TRUE(f.selectFirstRowAfterLoad);
  EXPECT_TRUE(o.scan->rarSetKind);
  EXPECT_EQ(o.openFlag, &Code::orxOpen);
  EXPECT_EQ(std::string(o.openDownloadsColumn), f.openDownloadsColumn);
}

// --- opening and closing ---

TEST_F(OrvexTest, OpensOnItsOwnSettingsAndFoldersAndClosesSavingThem) {
  Exec("Update Settings_Orvex Set FirstRun='True', ServersID=0, Future1='1,2,3,4,5,6,7,8,9', Future2='n'");
  Orvex& w = OpenTool<Orvex>();
  EXPECT_TRUE(Code::orxOpen);
  EXPECT_TRUE(Code::CombineIncompleteFiles);
  EXPECT_EQ(w.Title(), "Orvex");
  EXPECT_EQ(w.FindControl("pbSearch1"), w.pbSearch);
  EXPECT_EQ(w.FindControl("pbSearch"), nullptr);
  EXPECT_EQ(w.fParts->AbsolutePath(), folder->File("Orvex Parts"));
  EXPECT_EQ(w.fDownloads->AbsolutePath(), folder->File("Orvex Downloads"));
  EXPECT_TRUE(w.fDownloads->IsFolder());
  EXPECT_FALSE(w.OpenDownloads);
  EXPECT_EQ(w.Colors, (FileRows::Colors{0x010203, 0x040506, 0x070809}));
  EXPECT_TRUE(w.FirstRun);
  EXPECT_EQ(One("Select FirstRun from Settings_Orvex"), "False");
  EXPECT_EQ(One("Select FirstRun from Settings_Fennick"), "False");
  EXPECT_EQ(w.FirstRunTimer->GetMode(), fw::Timer::ModeMultiple);
  EXPECT_EQ(w.pmServers->Text(), "Alpha");
  EXPECT_EQ(ScanPeer::Find("Orvex"), &w.scan);

  ASSERT_TRUE(fw_test::Choose(w.pmServers, "Beta"));
  w.list->SetSortedColumn(4);
  w.Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_FALSE(Code::orxOpen);
  EXPECT_TRUE(Code::CombineIncompleteFiles);
  EXPECT_EQ(ScanPeer::Find("Orvex"), nullptr);
  EXPECT_EQ(One("Select ServersID || '/' || SortColumn from Settings_Orvex"), "2/4");
  EXPECT_EQ(One("Select ServersID || '/' || SortColumn from Settings_Fennick"), "2/2");
}

// The downloads folder is opened after a download only when the option's column reads "y"; the
// newsgroup browser's takes anything but "n" as on.
TEST_F(OrvexTest, OpensTheDownloadsFolderOnlyWhenTheOptionIsYes) {
  const struct {
    const char* future2;  // SQL
    bool orvex, fennick;
  } cases[] = {{"'y'", true, true}, {"'Y'", true, true},    {"'n'", false, false},
               {"''", false, true}, {"'yes'", false, true}, {"NULL", false, true}};
  for (const auto& c : cases) {
    Exec(std::string("Update Settings_Orvex Set Future2=") + c.future2);
    Exec(std::string("Update Settings_Fennick Set Future2=") + c.future2);
    Orvex& w = OpenTool<Orvex>();
    Fennick& f = OpenTool<Fennick>();
    EXPECT_EQ(w.OpenDownloads, c.orvex) << c.future2;
    EXPECT_EQ(f.OpenDownloads, c.fennick) << c.future2;
    w.Close();
    f.Close();
    ASSERT_TRUE(fw_test::RunUntilIdle());
  }
}

TEST_F(OrvexTest, AsksForItsOwnMessageFileOnceAndLogsUnderItsOwnName) {
  fw_test::MessageHost messages;
  messages.SetBody("5\nhttps://example.org/orvex\nNew sets");
  Code::MakerHost = messages.Host();
  Code::DebugOn = true;
  Orvex& w = OpenTool<Orvex>();
  ASSERT_TRUE(fw_test::RunUntil([&] { return One("Select LastMessageID from Settings_Orvex") == "5"; }));
  EXPECT_EQ(One("Select LastMessageID from Settings_Fennick"), "0");
  const auto requests = messages.RequestsFor("/orvexosx/update.txt?source=OrvexOSX-v");
  ASSERT_EQ(requests.size(), 1u);
  auto windows = fw::Window::OpenWindows();
  EXPECT_EQ(std::count_if(windows.begin(), windows.end(),
                          [](fw::Window* x) { return x->ClassName() == "Message"; }),
            1);
  w.Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  OpenTool<Orvex>();
  fw_test::RunUntil([] { return false; }, 200);
  EXPECT_EQ(messages.RequestsFor("/orvexosx/").size(), 1u);

  auto log = fw::FolderItem::ApplicationFolder().Child("Orvex_Debug.txt");
  ASSERT_TRUE(log && log->Exists());
  auto in = fw::TextInputStream::Open(*log);
  ASSERT_TRUE(in);
  const std::string first = in->ReadLine();
  EXPECT_NE(first.find(" - Orvex.StartDebugMode: " + Code::orxDebugName), std::string::npos) << first;
  EXPECT_EQ(first.find("Fennick"), std::string::npos) << first;
}

// --- the list ---

TEST_F(OrvexTest, LoadsOnlyTheRarSetRowsOfTheGroupWhateverTheirSize) {
  AddFile(1, "rar", 10, 10, 500);
  AddFile(2, "par2", 1, 300, 2000000);
  AddFile(3, "par", 3, 3, 1048576);
  AddFile(4, "jpg", 1, 1, 50000);
  AddFile(5, "rar", 1, 1, 50000, 11);
  AddFile(6, "nfo", 1, 1, 50000);
  Orvex& w = OpenTool<Orvex>();
  ChooseGroup(w, "Sets");
  ASSERT_EQ(w.list->ListCount(), 3);
  // Sorted by size, the stored sort column; nothing selected by the load.
  EXPECT_EQ(ColumnOf(w.list, FileRows::kID), (std::vector<std::string>{"1", "3", "2"}));
  EXPECT_EQ(ColumnOf(w.list, FileRows::kType), (std::vector<std::string>{"RAR", "PAR", "PAR2"}));
  EXPECT_EQ(ColumnOf(w.list, FileRows::kPercent), (std::vector<std::string>{"100", "100", ""}));
  EXPECT_EQ(w.list->ListIndex(), -1);
  EXPECT_EQ(w.stStatus->Text(), "Ready. 3 files listed.");

  w.list->SetListIndex(2);
  EXPECT_EQ(w.stStatus->Text(), "This file has 300 part(s).");
  // Nothing is said while the list is being cleared.
  w.ClearingFiles = true;
  w.list->SetListIndex(0);
  EXPECT_EQ(w.stStatus->Text(), "This file has 300 part(s).");
  w.ClearingFiles = false;
}

TEST_F(OrvexTest, TakesThePictureHandBackOnlyWhenItListsThePicture) {
  AddFile(1, "rar", 1, 1, 500);
  Orvex& w = OpenTool<Orvex>();
  ChooseGroup(w, "Sets");
  Code::ReaderUpdateFilesID = 77;
  w.Event_Activate();
  EXPECT_EQ(Code::ReaderUpdateFilesID, 77);
  Code::ReaderUpdateFilesID = 1;
  w.Event_Activate();
  EXPECT_EQ(Code::ReaderUpdateFilesID, 0);
  EXPECT_EQ(w.list->Cell(0, FileRows::kStatus), "Downloaded");
}

// --- the group popup ---

// Groups stored in the Groups window, opened from one browser's "Add More Groups...", are in the popup of
// every open browser at once. A browser keeps the group chosen in it, and its list is not loaded again as
// if the group had been picked; a browser whose group is deleted there forgets it.
TEST_F(OrvexTest, EveryOpenBrowserListsTheGroupsTheGroupsWindowStoresAtOnce) {
  Groups::RegisterWindowMethods();
  Exec("Update Settings Set ServersID=2");
  AddFile(1, "jpg", 1, 1, 50000, 11);
  Fennick& fennick = OpenTool<Fennick>();
  ChooseGroup(fennick, "Video");
  ASSERT_EQ(fennick.list->ListCount(), 1);
  // A row the list alone holds: loading the group again would drop it.
  fennick.list->AddRow({"Marker"});
  Orvex& orvex = OpenTool<Orvex>();
  ASSERT_TRUE(fw_test::Choose(orvex.pmGroups, "Add More Groups..."));
  Groups* groups = fw::Single<Groups>::Peek();
  ASSERT_NE(groups, nullptr);

  const int listed = groups->List->ListCount();
  fw_test::Click(groups->pbNewGroup);
  ASSERT_TRUE(fw_test::RunUntil([&] { return groups->List->ListCount() == listed + 1; }));
  ASSERT_TRUE(fw_test::RunUntilIdle());
  fw_test::SetText(groups->efName, "Pix");
  fw_test::SetText(groups->efGroupname, "alt.binaries.pix");
  fw_test::Click(groups->pbSaveChanges);
  ASSERT_TRUE(fw_test::RunUntilIdle());
  ASSERT_EQ(One("Select Name from Newsgroups where Groupname='alt.binaries.pix'"), "Pix");

  const auto rows = [](const BrowserWindow& w) {
    std::vector<std::string> out;
    for (int i = 0; i < w.pmGroups->ListCount(); ++i) out.push_back(w.pmGroups->List(i));
    return out;
  };
  struct Case {
    const char* tool;
    const BrowserWindow& w;
    std::string chosen;
    int64_t group;
    std::vector<std::string> list;
  };
  const std::vector<std::string> all = {"Pix", "Sets", "Video", "Add More Groups..."};
  for (const Case& c :
       {Case{"Fennick", fennick, "Video", 11, {"Pix (jpg)", "Marker"}}, Case{"Orvex", orvex, "", 0, {}}}) {
    SCOPED_TRACE(c.tool);
    EXPECT_EQ(rows(c.w), all);
    EXPECT_EQ(c.w.pmGroups->Text(), c.chosen);
    EXPECT_EQ(c.w.TheGroupID, c.group);
    EXPECT_EQ(ColumnOf(c.w.list, FileRows::kType), c.list);
  }

  // The newsgroup browser's group deleted in the Groups window.
  for (int i = 0; i < groups->List->ListCount(); ++i)
    if (groups->List->Cell(i, 0) == "Video") groups->List->SetListIndex(i);
  fw_test::Click(groups->pbDelete);
  ASSERT_TRUE(fw_test::RunUntilIdle());
  ASSERT_EQ(One("Select Count(*) from Newsgroups where ID=11"), "0");
  const std::vector<std::string> left = {"Pix", "Sets", "Add More Groups..."};
  for (const BrowserWindow* w :
       {static_cast<const BrowserWindow*>(&fennick), static_cast<const BrowserWindow*>(&orvex)}) {
    EXPECT_EQ(rows(*w), left);
    EXPECT_EQ(w->pmGroups->ListIndex(), -1);
    EXPECT_EQ(w->TheGroupID, 0);
    EXPECT_EQ(w->list->ListCount(), 0);
  }
  EXPECT_EQ(fennick.stStatus->Text(), "Please select a group.");
}

// --- the menu ---

struct EnablingCase {
  const char* name;
  bool busy;
  bool acceptChecked;
  int fennickGroup;  // 0: the newsgroup browser closed
  int group;         // 0: none chosen
  bool guardedEnabled;
  bool acceptEnabled;
  bool clearResetEnabled;
};

TEST_F(OrvexTest, MenuEnablingFollowsBusyAndTheNewsgroupBrowser) {
  const EnablingCase cases[] = {
      {"idle, Fennick closed", false, false, 0, 10, true, false, true},
      {"idle, Fennick on the same group", false, false, 10, 10, true, true, true},
      {"idle, Fennick on another group", false, false, 11, 10, true, false, true},
      {"idle, no group chosen", false, false, 0, 0, true, false, false},
      {"busy, Fennick on the same group", true, false, 10, 10, false, false, false},
      {"busy and accepting updates", true, true, 10, 10, false, true, false},
  };
  for (const EnablingCase& c : cases) {
    if (c.fennickGroup != 0) {
      Fennick& f = OpenTool<Fennick>();
      f.TheGroupID = c.fennickGroup;
    } else if (Fennick* f = fw::Single<Fennick>::Peek()) {
      f->Close();
      ASSERT_TRUE(fw_test::RunUntilIdle());
    }
    Orvex& w = OpenTool<Orvex>();
    w.TheGroupID = c.group;
    w.Busy = c.busy;
    fw_test::Activate(w);
    MenuMain::Get().Item("mRARAccept")->SetChecked(c.acceptChecked);
    for (const char* item : {"mRARDownloaded", "mRARReady", "mRARSettings"})
      EXPECT_EQ(Enabled(item), c.guardedEnabled) << c.name << ": " << item;
    for (const char* item : {"mRARClear", "mRARReset"})
      EXPECT_EQ(Enabled(item), c.clearResetEnabled) << c.name << ": " << item;
    EXPECT_EQ(Enabled("mRARAccept"), c.acceptEnabled) << c.name;
    for (const char* item : {"mRARPartsFolder", "mRARDownloadsFolder", "mRARRefresh"})
      EXPECT_TRUE(Enabled(item)) << c.name << ": " << item;
    w.Busy = false;
  }
}

// Clear and Reset act on the chosen group: there is none after the window opens, after another server
// is chosen, or after "Add More Groups...".
TEST_F(OrvexTest, ClearAndResetWaitForAGroupToBeChosen) {
  for (const char* tool : {"Orvex", "Fennick"}) {
    const bool orvex = std::string(tool) == "Orvex";
    const std::string clear = orvex ? "mRARClear" : "mFNKClear";
    const std::string reset = orvex ? "mRARReset" : "mFNKReset";
    BrowserWindow& w = orvex ? static_cast<BrowserWindow&>(OpenTool<Orvex>())
                             : static_cast<BrowserWindow&>(OpenTool<Fennick>());
    fw_test::Activate(w);
    EXPECT_FALSE(Enabled(clear)) << tool << ": opened";
    EXPECT_FALSE(Choose(reset)) << tool << ": opened";
    ChooseGroup(w, "Sets");
    fw_test::Activate(w);
    EXPECT_TRUE(Enabled(clear)) << tool;
    EXPECT_TRUE(Enabled(reset)) << tool;
    ASSERT_TRUE(fw_test::Choose(w.pmServers, "Alpha"));
    EXPECT_FALSE(Enabled(clear)) << tool << ": another server";
    EXPECT_FALSE(Enabled(reset)) << tool << ": another server";
    EXPECT_TRUE(boxes->Texts().empty()) << tool;
    w.Close();
    ASSERT_TRUE(fw_test::RunUntilIdle());
  }
}

TEST_F(OrvexTest, StatusClearAndFolderCommands) {
  AddFile(1, "rar", 1, 1, 500);
  AddFile(2, "par2", 1, 1, 500, 10, "Ready");
  AddFile(3, "jpg", 1, 1, 50000);
  Orvex& w = OpenTool<Orvex>();
  ChooseGroup(w, "Sets");
  fw_test::Activate(w);
  for (int i = 0; i < w.list->ListCount(); ++i) w.list->SetSelected(i, true);
  ASSERT_TRUE(Choose("mRARReady"));
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(Column("Select Status from Files order by ID"),
            (std::vector<std::string>{"Ready", "Ready", "New"}));
  ASSERT_TRUE(Choose("mRARDownloaded"));
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(Column("Select Status from Files order by ID"),
            (std::vector<std::string>{"Downloaded", "Downloaded", "New"}));

  boxes->SetAnswer(fw::MsgButton::Cancel);
  ASSERT_TRUE(Choose("mRARClear"));
  EXPECT_EQ(w.list->ListCount(), 2);
  boxes->SetAnswer(fw::MsgButton::OK);
  ASSERT_TRUE(Choose("mRARClear"));
  EXPECT_EQ(boxes->Texts().back(), BrowserCommands::kAskClear);
  EXPECT_EQ(w.list->ListCount(), 0);
  EXPECT_FALSE(w.Busy);
  ASSERT_TRUE(fw_test::RunUntilIdle());
  // The newsgroup browser's row and the scanned range stay.
  EXPECT_EQ(Column("Select ID from Files"), std::vector<std::string>{"3"});
  EXPECT_EQ(One("Select BlobTop || '-' || BlobBottom from Newsgroups where ID=10"), "500-200");

  ASSERT_TRUE(Choose("mRARPartsFolder"));
  ASSERT_TRUE(Choose("mRARDownloadsFolder"));
  w.pbOpen->Push();
  w.pbHelp->Push();
  auto url = [](const fw::FolderItem& f) { return "file://" + fw::ReplaceAll(f.AbsolutePath(), " ", "%20"); };
  EXPECT_EQ(launched,
            (std::vector<std::string>{url(*w.fParts), url(*w.fDownloads), url(*w.fDownloads),
                                      Code::MakerHost + "/orvex/help_select_files.html?Source=Drovana"}));
}

struct ResetCase {
  const char* name;
  int fennickGroup;  // 0: closed
  bool fennickBusy;
  bool goesAhead;
  bool fennickListEmptied;
};

TEST_F(OrvexTest, ResetClearsBothToolsRowsAndWaitsOnlyForABusyNewsgroupBrowserOnTheGroup) {
  const ResetCase cases[] = {
      {"Fennick closed", 0, false, true, false},
      {"Fennick busy on another group", 11, true, true, false},
      {"Fennick idle on the same group", 10, false, true, true},
      {"Fennick busy on the same group", 10, true, false, false},
  };
  for (const ResetCase& c : cases) {
    Exec("Delete from Files");
    Exec("Update Newsgroups Set BlobTop=500, BlobBottom=200 where ID=10");
    AddFile(1, "rar", 1, 1, 500);
    AddFile(2, "jpg", 1, 1, 50000);
    Fennick* f = nullptr;
    if (c.fennickGroup != 0) {
      f = &OpenTool<Fennick>();
      f->list->DeleteAllRows();
      f->list->AddRow({"x"});
      f->TheGroupID = c.fennickGroup;
      f->Busy = c.fennickBusy;
    }
    Orvex& w = OpenTool<Orvex>();
    ChooseGroup(w, "Sets");
    fw_test::Activate(w);
    boxes->Clear();
    ASSERT_TRUE(Choose("mRARReset")) << c.name;
    if (!c.goesAhead) {
      EXPECT_EQ(boxes->Texts(), std::vector<std::string>{Code::kFennickBusyMessage}) << c.name;
      EXPECT_EQ(w.list->ListCount(), 1) << c.name;
    } else {
      EXPECT_EQ(boxes->Texts(), std::vector<std::string>{BrowserCommands::kAskReset}) << c.name;
      EXPECT_EQ(w.list->ListCount(), 0) << c.name;
      EXPECT_TRUE(w.Busy) << c.name << ": until the reset is stored";
      ASSERT_TRUE(fw_test::RunUntilIdle());
      EXPECT_FALSE(w.Busy) << c.name;
      EXPECT_EQ(Column("Select ID from Files"), std::vector<std::string>{}) << c.name;
      EXPECT_EQ(One("Select BlobTop || '-' || BlobBottom from Newsgroups where ID=10"), "0-0") << c.name;
    }
    if (f) {
      EXPECT_EQ(f->list->ListCount(), c.fennickListEmptied ? 0 : 1) << c.name;
      f->Busy = false;
      f->Close();
    }
    w.Close();
    ASSERT_TRUE(fw_test::RunUntilIdle());
  }
}

TEST_F(OrvexTest, AcceptModeStandsTheWindowAsideAndTakesTheNewsgroupBrowsersRows) {
  AddFile(1, "rar", 1, 1, 500);
  Fennick& f = OpenTool<Fennick>();
  ChooseGroup(f, "Sets");
  Orvex& w = OpenTool<Orvex>();
  ChooseGroup(w, "Sets");
  fw_test::Activate(w);
  ASSERT_EQ(w.list->ListCount(), 1);
  EXPECT_EQ(ScanPeer::Accepting("Orvex", 10), nullptr);

  ASSERT_TRUE(Choose("mRARAccept"));
  EXPECT_TRUE(MenuMain::Get().Item("mRARAccept")->Checked());
  EXPECT_TRUE(w.Busy);
  EXPECT_FALSE(w.pbStart->Enabled());
  EXPECT_EQ(w.stStatus->Text(), "Accepting updates from Fennick.");
  ASSERT_EQ(ScanPeer::Accepting("Orvex", 10), &w.scan);
  EXPECT_EQ(ScanPeer::Accepting("Orvex", 11), nullptr);

  // The newsgroup browser's analysis hands a new row and then a change, read inside its transaction.
  auto db = Open();
  ASSERT_TRUE(db->Begin());
  ASSERT_TRUE(db->Execute(
      "Insert into Files (ID, Subject, Filename, TotalParts, TotalBytes, PartsFound, Poster, TheDate, "
      "NewsgroupsID, Ext, Status) values (9, 'set - a.par2 (1/4)', 'a.par2', 4, 3000000, 1, 'p', "
      "'2026-01-02 03:04:05', 10, 'par2', 'Incomplete')"));
  w.AddRowFromFennick(9, *db);
  ASSERT_EQ(w.list->ListCount(), 2);
  EXPECT_EQ(w.list->Cell(0, FileRows::kType), "PAR2");
  EXPECT_EQ(w.list->Cell(0, FileRows::kPercent), "25");
  EXPECT_EQ(w.list->Cell(0, FileRows::kID), "9");
  ASSERT_TRUE(db->Execute("Update Files Set PartsFound=4, Status='New' where ID=9"));
  w.UpdateRowFromFennick(9, *db);
  EXPECT_EQ(w.list->Cell(0, FileRows::kPercent), "100");
  EXPECT_EQ(w.list->Cell(0, FileRows::kStatus), "New");
  w.AddRowFromFennick(12345, *db);
  EXPECT_EQ(w.list->ListCount(), 2);
  ASSERT_TRUE(db->Rollback());
  // A reload, always available, leaves the window standing aside.
  ASSERT_TRUE(Choose("mRARRefresh"));
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(w.list->ListCount(), 1);
  EXPECT_TRUE(w.Busy);

  ASSERT_TRUE(Choose("mRARAccept"));
  EXPECT_FALSE(w.Busy);
  EXPECT_TRUE(w.pbStart->Enabled());
  EXPECT_EQ(w.stStatus->Text(), "Ready.");
  EXPECT_EQ(ScanPeer::Accepting("Orvex", 10), nullptr);

  // Closed in accept mode, the window takes the check mark with it: the next one starts without it.
  ASSERT_TRUE(Choose("mRARAccept"));
  w.Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_FALSE(MenuMain::Get().Item("mRARAccept")->Checked());
  Orvex& again = OpenTool<Orvex>();
  EXPECT_FALSE(again.WantUpdates());
  EXPECT_FALSE(again.Busy);
}

TEST_F(OrvexTest, TheNewsgroupBrowsersResetEmptiesThisListOnlyForItsGroup) {
  AddFile(1, "rar", 1, 1, 500);
  Orvex& w = OpenTool<Orvex>();
  ChooseGroup(w, "Sets");
  ASSERT_EQ(w.list->ListCount(), 1);
  Code::CallWindowMethod<void(int64_t)>("Orvex.ClearListOfGroup", int64_t{11});
  EXPECT_EQ(w.list->ListCount(), 1);
  Code::CallWindowMethod<void(int64_t)>("Orvex.ClearListOfGroup", int64_t{10});
  EXPECT_EQ(w.list->ListCount(), 0);
  w.Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  // A closed window is not opened again for it.
  Code::CallWindowMethod<void(int64_t)>("Orvex.ClearListOfGroup", int64_t{10});
  EXPECT_EQ(fw::Single<Orvex>::Peek(), nullptr);
}

// --- expiry ---

struct ExpiryCase {
  const char* tool;
  // The status while the rows go, and the debug lines of an expiry and of one that finds nothing.
  const char* deleting;
  std::vector<std::string> log;
};

// At the first GROUP reply the rows of the group whose lowest article the server no longer holds go,
// both tools' alike; the list is left as it is.
TEST_F(OrvexTest, ExpiryDeletesBothToolsRowsOfTheGroupBelowTheServersFirstArticle) {
  const ExpiryCase cases[] = {
      {"Orvex",
       "Deleting expired files...",
       {" - Orvex.ExpireOldFiles: Looking for files with the lowest ArticleNo < 300",
        " - Orvex.Orvex.ExpireOldFiles: Launching thread to delete this many files: 3",
        " - Orvex.ExpireOldFiles: Looking for files with the lowest ArticleNo < 300",
        " - Orvex.Orvex.ExpireOldFiles: No expired files found."}},
      {"Fennick",
       "Looking for expired files in Sets",
       {" - Fennick.ExpireOldFiles: Looking for files with the lowest ArticleNo < 300",
        " - Fennick.Fennick.ExpireOldFiles: Launching thread to delete this many files: 3",
        " - Fennick.ExpireOldFiles: Looking for files with the lowest ArticleNo < 300",
        " - Fennick.ExpireOldFiles: No expired files found."}},
  };
  Code::DebugOn = true;
  for (const ExpiryCase& c : cases) {
    Exec("Delete from Files");
    const struct {
      int64_t id;
      const char* ext;
      int64_t group, lowest;
    } files[] = {{1, "rar", 10, 100}, {2, "jpg", 10, 299}, {3, "par2", 10, 50},
                 {4, "rar", 10, 300}, {5, "jpg", 10, 900}, {6, "rar", 11, 10}};
    for (const auto& f : files) {
      AddFile(f.id, f.ext, 1, 1, 500, f.group);
      Exec("Update Files Set LowestArticleNo=" + std::to_string(f.lowest) +
           " where ID=" + std::to_string(f.id));
    }
    BrowserWindow& w = std::string(c.tool) == "Orvex" ? static_cast<BrowserWindow&>(OpenTool<Orvex>())
                                                      : static_cast<BrowserWindow&>(OpenTool<Fennick>());
    ChooseGroup(w, "Sets");
    const int listed = w.list->ListCount();
    w.scan.FirstArticle = 300;
    w.scan.ExpireOldFiles();
    EXPECT_EQ(w.stStatus->Text(), c.deleting) << c.tool;
    ASSERT_TRUE(fw_test::RunUntilIdle());
    EXPECT_EQ(Column("Select ID from Files order by ID"), (std::vector<std::string>{"4", "5", "6"}))
        << c.tool;
    EXPECT_EQ(w.list->ListCount(), listed) << c.tool;
    w.scan.ExpireOldFiles();
    ASSERT_TRUE(fw_test::RunUntilIdle());

    auto log = fw::FolderItem::ApplicationFolder().Child(std::string(c.tool) + "_Debug.txt");
    ASSERT_TRUE(log && log->Exists()) << c.tool;
    auto in = fw::TextInputStream::Open(*log);
    ASSERT_TRUE(in);
    std::vector<std::string> lines;
    for (std::string line : fw::Split(fw::ReplaceAll(in->ReadAll(), "\r", ""), "\n"))
      if (line.find("ExpireOldFiles") != std::string::npos) lines.push_back(line.substr(line.find(" - ")));
    EXPECT_EQ(lines, c.log) << c.tool;
    w.Close();
    ASSERT_TRUE(fw_test::RunUntilIdle());
  }
}

// --- the find and settings windows ---

TEST_F(OrvexTest, FindAndSettingsWorkOnThisBrowserAndItsTables) {
  AddFile(1, "rar", 1, 1, 500);
  AddFile(2, "par2", 1, 1, 600);
  Orvex& w = OpenTool<Orvex>();
  ChooseGroup(w, "Sets");
  w.pbSearch->Push();
  orxSearch* find = fw::Single<orxSearch>::Peek();
  ASSERT_NE(find, nullptr);
  EXPECT_EQ(find->Title(), "Find in Orvex List");
  find->efText->SetText("FILE 2");
  find->pbSearchDown->Push();
  EXPECT_EQ(find->stStatus->Text(), "Found on line 1");
  EXPECT_EQ(w.list->ListIndex(), 1);
  find->efText->SetText("it's");
  find->Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(One("Select SearchText from Settings_orxSearch"), "it's");
  EXPECT_EQ(One("Select SearchText from Settings_fnkSearch"), "Enter text to fnd here");

  fw_test::Activate(w);
  ASSERT_TRUE(Choose("mRARSettings"));
  orxSettings* settings = fw::Single<orxSettings>::Peek();
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->Title(), "Orvex Settings");
  settings->boxOpen->SetValue(false);
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_FALSE(w.OpenDownloads);
  EXPECT_EQ(One("Select Future2 from Settings_Orvex"), "n");
  EXPECT_EQ(One("Select Future2 from Settings_Fennick"), "y");

  w.Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  find = &fw::Single<orxSearch>::Get();
  find->pbSearchDown->Push();
  EXPECT_EQ(find->stStatus->Text(), "Please open Orvex first and select a group.");
  EXPECT_EQ(fw::Single<Orvex>::Peek(), nullptr);
}

}  // namespace
