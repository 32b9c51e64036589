// The commands in the newsgroup browser window: menu enabling on a table of states, the menu items and
// buttons as the user reaches them, Download's hand-off to a new numbered downloader and a picture's to
// the viewer.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/CodeWindowMethods.h"
#include "app/MenuMain.h"
#include "browser/BrowserCommands.h"
#include "browser/BrowserCommandsTestSupport.h"
#include "browser/FennickHandOffs.h"
#include "browser/FileRows.h"
#include "browser/fnkSearch.h"
#include "browser/fnkSettings.h"
#include "framework/Desktop.h"
#include "framework/MenuBar.h"
#include "framework/PushButton.h"
#include "framework/StaticText.h"
#include "framework/Text.h"
#include "framework/Timer.h"
#include "news/ScanPeer.h"
#include "support/GuiDriver.h"
#include "toolkit/CodeWindows.h"

namespace {

using namespace BrowserCommands;
using browser_test::Row;
using browser_test::SubjectRow;

// What this window reads of the RAR-set browser.
class FakeOrvex final : public ScanPeer {
 public:
  int64_t group = 0;
  bool busy = false;
  int64_t PeerGroupID() override { return group; }
  bool PeerBusy() override { return busy; }
  bool PeerWantUpdates() override { return false; }
  void AddRowFromPeer(int64_t, fw::Database&) override {}
  void UpdateRowFromPeer(int64_t, fw::Database&) override {}
};

class BrowserCommandsWindowTest : public browser_test::BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    Fennick::RegisterWindowMethods();
    Code::RegisterWindowMethod<StartDownloaderMethod>(
        kStartDownloaderMethod,
        std::function<StartDownloaderMethod>([this](const fnkDownloaderStart& s) { starts.push_back(s); }));
    Code::RegisterWindowMethod<ShowPictureMethod>(
        kShowPictureMethod,
        std::function<ShowPictureMethod>([this](const fnkViewerPicture& p) { pictures.push_back(p); }));
    previousLauncher_ = fw::Desktop::SetLauncher([this](const std::string& url) {
      launched.push_back(url);
      return true;
    });
    Code::DownloaderNo = 0;
  }
  void TearDown() override {
    SetOrvex(std::nullopt, false);
    Code::UnregisterWindowMethod(kStartDownloaderMethod);
    Code::UnregisterWindowMethod(kShowPictureMethod);
    fw::Desktop::SetLauncher(previousLauncher_);
    MenuMain::Get().Item("mFNKAccept")->SetChecked(false);
    Code::DownloaderNo = 0;
    BrowserTest::TearDown();
  }

  // The RAR-set browser as this window sees it: closed (no group), or open on a group, busy or not.
  void SetOrvex(std::optional<int64_t> group, bool busy) {
    if (Code::orxOpen) ScanPeer::Unregister("Orvex", &orvex_);
    Code::orxOpen = group.has_value();
    orvex_.group = group.value_or(0);
    orvex_.busy = busy;
    if (group) ScanPeer::Register("Orvex", &orvex_);
  }

  // The browser in front with rows and a chosen group.
  Fennick& Browser(const std::vector<Row>& rows, int64_t group = 5) {
    Fennick& w = OpenBrowser(rows);
    w.TheGroupID = group;
    fw_test::Activate(w);
    return w;
  }
  static bool Enabled(const std::string& item) {
    MenuMain::Get().EnablePass();
    return MenuMain::Get().Item(item)->Enabled();
  }
  static bool Choose(const std::string& item) { return MenuMain::Get().Choose(item); }

  std::vector<fnkDownloaderStart> starts;
  std::vector<fnkViewerPicture> pictures;
  std::vector<std::string> launched;

 private:
  fw::Desktop::Launcher previousLauncher_;
  FakeOrvex orvex_;
};

struct EnablingCase {
  const char* name;
  bool busy;
  bool acceptChecked;
  std::optional<int64_t> orvexGroup;
  int64_t group;
  bool guardedEnabled;
  bool acceptEnabled;
  bool clearResetEnabled;
};

TEST_F(BrowserCommandsWindowTest, MenuEnablingFollowsBusyAndTheRarSetBrowser) {
  const EnablingCase cases[] = {
      {"idle, RAR-set browser closed", false, false, std::nullopt, 5, true, false, true},
      {"idle, RAR-set browser on the same group", false, false, 5, 5, true, true, true},
      {"idle, RAR-set browser on another group", false, false, 6, 5, true, false, true},
      {"idle, no group in either", false, false, 0, 0, true, false, false},
      {"busy, RAR-set browser on the same group", true, false, 5, 5, false, false, false},
      {"busy and accepting updates", true, true, 5, 5, false, true, false},
      {"accepting updates, RAR-set browser closed", false, true, std::nullopt, 5, true, true, true},
  };
  Fennick& w = Browser({});
  for (const EnablingCase& c : cases) {
    w.TheGroupID = c.group;
    w.Busy = c.busy;
    MenuMain::Get().Item("mFNKAccept")->SetChecked(c.acceptChecked);
    SetOrvex(c.orvexGroup, false);
    for (const char* item : kBusyGuardedItems) {
      const bool groupGuarded = std::string(item) == "mFNKClear" || std::string(item) == "mFNKReset";
      EXPECT_EQ(Enabled(item), groupGuarded ? c.clearResetEnabled : c.guardedEnabled)
          << c.name << ": " << item;
    }
    EXPECT_EQ(Enabled("mFNKAccept"), c.acceptEnabled) << c.name;
    for (const char* item : {"mViewer", "mFNKPartsFolder", "mFNKDownloads", "mFNKRefresh"})
      EXPECT_TRUE(Enabled(item)) << c.name << ": " << item;
  }
  w.Busy = false;
}

TEST_F(BrowserCommandsWindowTest, StatusItemsChangeOnlyTheSelectedRowsThatDiffer) {
  Exec(
      "Insert into Files (ID, NewsgroupsID, Ext, Status) values (1, 5, 'jpg', 'New'), (2, 5, 'jpg', "
      "'Ready')");
  std::vector<Row> rows = {SubjectRow("one", "1"), SubjectRow("two", "2")};
  rows[1].status = "Ready";
  Fennick& w = Browser(rows);
  w.list->SetSelected(0, true);
  w.list->SetSelected(1, true);
  ASSERT_TRUE(Choose("mFNKReady"));
  EXPECT_EQ(w.list->Cell(0, FileRows::kStatus), "Ready");
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(Column("Select Status from Files order by ID"), (std::vector<std::string>{"Ready", "Ready"}));
  ASSERT_TRUE(Choose("mFNKDownloaded"));
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(Column("Select Status from Files order by ID"),
            (std::vector<std::string>{"Downloaded", "Downloaded"}));
}

// The second change, asked for 50 ms after the first while another writer holds the token, is the one
// that stays, in the list and in the table alike.
TEST_F(BrowserCommandsWindowTest, StatusChangesLandInTheOrderTheyWereChosen) {
  Exec("Insert into Files (ID, NewsgroupsID, Ext, Status) values (1, 5, 'jpg', 'New')");
  Fennick& w = Browser({SubjectRow("one", "1")});
  w.list->SetSelected(0, true);
  fw_test::ManualTime time;
  ASSERT_TRUE(Code::LockDB());
  ASSERT_TRUE(Choose("mFNKReady"));
  time.Advance(0);
  time.Advance(50);
  ASSERT_TRUE(Choose("mFNKDownloaded"));
  time.Advance(0);
  time.Advance(70);
  Code::DBFree = true;
  for (int i = 0; i < 40 && fw::LiveThreadCount() > 0; ++i) time.Advance(25);
  EXPECT_EQ(w.list->Cell(0, FileRows::kStatus), "Downloaded");
  EXPECT_EQ(Column("Select Status from Files"), std::vector<std::string>{"Downloaded"});
}

TEST_F(BrowserCommandsWindowTest, ClearAsksFirstAndKeepsTheRarSetRows) {
  Exec("Insert into Files (ID, NewsgroupsID, Ext) values (1, 5, 'jpg'), (2, 5, 'rar'), (3, 6, 'jpg')");
  Fennick& w = Browser({SubjectRow("one", "1")});

  boxes->SetAnswer(fw::MsgButton::Cancel);
  ASSERT_TRUE(Choose("mFNKClear"));
  EXPECT_EQ(boxes->Shown().back().text, kAskClear);
  EXPECT_TRUE(boxes->Shown().back().okCancel);
  EXPECT_EQ(w.list->ListCount(), 1);

  boxes->SetAnswer(fw::MsgButton::OK);
  ASSERT_TRUE(Choose("mFNKClear"));
  EXPECT_EQ(w.list->ListCount(), 0);
  EXPECT_FALSE(w.Busy);
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(Column("Select ID from Files order by ID"), (std::vector<std::string>{"2", "3"}));
}

TEST_F(BrowserCommandsWindowTest, ClearAndResetRefuseWhileBusy) {
  Fennick& w = Browser({SubjectRow("one", "1")});
  w.Busy = true;
  EXPECT_TRUE(w._mFNKClear_Action());
  EXPECT_TRUE(w._mFNKReset_Action());
  EXPECT_EQ(boxes->Texts(), (std::vector<std::string>{Code::kFennickBusyMessage, Code::kFennickBusyMessage}));
  EXPECT_EQ(w.list->ListCount(), 1);
  w.Busy = false;
}

struct ResetCase {
  const char* name;
  std::optional<int64_t> orvexGroup;
  bool orvexBusy;
  bool goesAhead;
};

TEST_F(BrowserCommandsWindowTest, ResetWaitsOnlyForABusyRarSetBrowserOnTheSameGroup) {
  const ResetCase cases[] = {
      {"RAR-set browser closed", std::nullopt, false, true},
      {"RAR-set browser busy on another group", 6, true, true},
      {"RAR-set browser idle on the same group", 5, false, true},
      {"RAR-set browser busy on the same group", 5, true, false},
  };
  for (const ResetCase& c : cases) {
    Exec("Delete from Newsgroups");
    Exec("Delete from Files");
    Exec(
        "Insert into Newsgroups (ID, Name, Groupname, ServersID, BlobTop, BlobBottom) values "
        "(5, 'Pix', 'alt.pix', 1, 9000, 1000)");
    Exec("Insert into Files (ID, NewsgroupsID, Ext) values (1, 5, 'jpg'), (2, 5, 'rar')");
    Fennick& w = Browser({SubjectRow("one", "1")});
    SetOrvex(c.orvexGroup, c.orvexBusy);
    boxes->Clear();
    ASSERT_TRUE(Choose("mFNKReset")) << c.name;
    if (!c.goesAhead) {
      EXPECT_EQ(boxes->Texts(), (std::vector<std::string>{Code::kOrvexBusyMessage})) << c.name;
      EXPECT_FALSE(w.Busy) << c.name;
      continue;
    }
    EXPECT_EQ(boxes->Texts(), (std::vector<std::string>{kAskReset})) << c.name;
    EXPECT_EQ(w.stStatus->Text(), kResetting) << c.name;
    EXPECT_TRUE(w.Busy) << c.name;
    // The writer's call-back empties the list and frees the window.
    ASSERT_TRUE(fw_test::RunUntilIdle());
    EXPECT_FALSE(w.Busy) << c.name;
    EXPECT_EQ(w.list->ListCount(), 0) << c.name;
    EXPECT_EQ(Column("Select ID from Files"), std::vector<std::string>{}) << c.name;
    EXPECT_EQ(One("Select BlobTop || '-' || BlobBottom from Newsgroups where ID=5"), "0-0") << c.name;
  }
}

TEST_F(BrowserCommandsWindowTest, DownloadHandsTheCompleteRowsToANewNumberedDownloader) {
  std::vector<Row> rows = {SubjectRow("a", "4"), SubjectRow("b", "5"), SubjectRow("c", "6"),
                           SubjectRow("d", "7")};
  rows[0].mb = "  12.5";
  rows[1].percent = "96";
  rows[2].mb = "   2.0";
  Fennick& w = Browser(rows);
  w.TheServerID = 3;
  w.TheServerURL = "news.example";
  w.TheServerPort = 563;
  w.TheGroupGroupname = "alt.pix";
  w.Ext = "jpg";
  for (int r : {0, 1, 2}) w.list->SetSelected(r, true);

  fw_test::Click(w.pbDownload);
  EXPECT_EQ(boxes->Texts(), (std::vector<std::string>{kNotComplete}));
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].ID, 1);
  EXPECT_EQ(starts[0].ids, (std::vector<std::string>{"4", "6"}));
  EXPECT_EQ(starts[0].ExpectedBytes, 15204352);
  EXPECT_EQ(starts[0].TheServerID, 3);
  EXPECT_EQ(starts[0].TheServerURL, "news.example");
  EXPECT_EQ(starts[0].TheServerPort, 563);
  EXPECT_EQ(starts[0].TheGroupID, 5);
  EXPECT_EQ(starts[0].TheGroupGroupname, "alt.pix");
  EXPECT_EQ(starts[0].TheExt, "jpg");
  EXPECT_EQ(starts[0].fDownloads, w.fDownloads);
  EXPECT_EQ(starts[0].fParts, w.fParts);
  EXPECT_FALSE(w.Busy);

  // Only incomplete rows: the message alone, and no number is used up.
  boxes->Clear();
  w.list->SetListIndex(1);
  w.StartDownload();
  EXPECT_EQ(boxes->Texts(), (std::vector<std::string>{kNotComplete}));
  EXPECT_EQ(starts.size(), 1u);
  EXPECT_EQ(Code::DownloaderNo, 1);

  // Nothing selected.
  boxes->Clear();
  w.list->SetListIndex(-1);
  w.StartDownload();
  EXPECT_EQ(boxes->Texts(), (std::vector<std::string>{kSelectFirst}));

  // The next run takes the next number.
  boxes->Clear();
  w.list->SetListIndex(3);
  w.StartDownload();
  EXPECT_TRUE(boxes->Texts().empty());
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[1].ID, 2);
  EXPECT_EQ(starts[1].ids, (std::vector<std::string>{"7"}));
}

TEST_F(BrowserCommandsWindowTest, AOnePartPictureGoesToTheViewerAndEndsTheFirstRunBlinking) {
  Fennick& w = Browser({SubjectRow("a", "4")});
  Code::ViewerOn = true;
  w.FirstRun = true;
  w.FirstFileDownloaded = false;
  w.FirstRunTimer->SetMode(fw::Timer::ModeMultiple);
  w.pbDownload->SetHighlighted(true);
  w.list->SetListIndex(0);  // the selection hands it on
  EXPECT_TRUE(w.FirstFileDownloaded);
  EXPECT_EQ(w.FirstRunTimer->GetMode(), fw::Timer::ModeOff);
  EXPECT_FALSE(w.pbDownload->Highlighted());
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0].filesID, 4);
  EXPECT_EQ(pictures[0].TheGroupID, 5);
  w.FirstRun = false;
}

TEST_F(BrowserCommandsWindowTest, AcceptingUpdatesHoldsTheWindowUntilChosenAgain) {
  Fennick& w = Browser({});
  SetOrvex(5, false);
  ASSERT_TRUE(Choose("mFNKAccept"));
  EXPECT_TRUE(MenuMain::Get().Item("mFNKAccept")->Checked());
  EXPECT_TRUE(w.WantUpdates());
  EXPECT_TRUE(w.Busy);
  EXPECT_FALSE(w.pbStart->Enabled());
  EXPECT_EQ(w.stStatus->Text(), kAccepting);
  EXPECT_TRUE(Enabled("mFNKAccept"));

  ASSERT_TRUE(Choose("mFNKAccept"));
  EXPECT_FALSE(MenuMain::Get().Item("mFNKAccept")->Checked());
  EXPECT_FALSE(w.WantUpdates());
  EXPECT_FALSE(w.Busy);
  EXPECT_TRUE(w.pbStart->Enabled());
  EXPECT_EQ(w.stStatus->Text(), kReady);
}

TEST_F(BrowserCommandsWindowTest, ViewerSwitchIsStoredBothWays) {
  Browser({});
  const bool before = Code::ViewerOn;
  for (bool expected : {!before, before}) {
    ASSERT_TRUE(Choose("mViewer"));
    EXPECT_EQ(Code::ViewerOn, expected);
    ASSERT_TRUE(fw_test::RunUntilIdle());
    EXPECT_EQ(One("Select ViewerOn from Settings_Fennick"), expected ? "True" : "False");
  }
}

TEST_F(BrowserCommandsWindowTest, FoldersHelpFindAndSettingsOpenWhatTheySay) {
  Fennick& w = Browser({});
  ASSERT_TRUE(w.fParts && w.fDownloads);
  ASSERT_TRUE(w.fParts->Delete() || !w.fParts->Exists());
  ASSERT_TRUE(Choose("mFNKPartsFolder"));
  EXPECT_TRUE(w.fParts->IsFolder());
  fw_test::Click(w.pbOpen);
  ASSERT_TRUE(Choose("mFNKDownloads"));
  fw_test::Click(w.pbHelp);
  auto url = [](const fw::FolderItem& f) { return "file://" + fw::ReplaceAll(f.AbsolutePath(), " ", "%20"); };
  EXPECT_EQ(launched,
            (std::vector<std::string>{url(*w.fParts), url(*w.fDownloads), url(*w.fDownloads),
                                      Code::MakerHost + "/fennick/help_select_files.html?Source=Drovana"}));

  fw_test::Click(w.pbSearch);
  EXPECT_NE(fw::Single<fnkSearch>::Peek(), nullptr);
  ASSERT_TRUE(Choose("mFNKSettings"));
  EXPECT_NE(fw::Single<fnkSettings>::Peek(), nullptr);
}

}  // namespace
