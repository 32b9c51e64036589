// The one menu bar, the application's commands, their busy checks, and Compact Database.
#include "app/MenuMain.h"

#include <filesystem>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "MenuTestSupport.h"
#include "app/Compacting.h"
#include "app/Main.h"
#include "framework/FolderItem.h"
#include "framework/MenuBar.h"
#include "framework/Thread.h"
#include "support/GuiDriver.h"

namespace {

using app_test::FakeTools;

// Each test starts with the launcher opened on ResetModule's refusing MakerHost, so its fetch
// fails at once, and with its first frame save done before the recorded boxes are cleared.
class MenuTest : public app_test::SuiteTest {
 protected:
  void SetUp() override {
    SuiteTest::SetUp();
    app->Event_Open();
    // The launcher's first frame save is done before a test changes anything.
    ASSERT_TRUE(fw_test::RunUntilIdle());
    boxes->Clear();
  }
  void TearDown() override {
    // ResetModule leaves the two open flags and GotMessage as they are, so they are cleared here
    // for the next test.
    Code::fnkOpen = Code::orxOpen = false;
    Code::GotMessage = false;
    Code::MakerHost = app_test::LocalMakerHost();
    SuiteTest::TearDown();
  }
  static fw::MenuBar& Bar() { return MenuMain::Get(); }
};

// Builds a bare MenuBar through the seven Untitled builders in order and compares menu names,
// captions, item names, separators (a caption of "-" marks one), shortcuts and that no item starts
// checked.
TEST(MenuMainBuild, MenusItemsCaptionsAndShortcutsInOrder) {
  fw_test::EnsureApp();
  fw::MenuBar bar;
  MenuMain::Untitled1(bar);
  MenuMain::Untitled2(bar);
  MenuMain::Untitled3(bar);
  MenuMain::Untitled4(bar);
  MenuMain::Untitled5(bar);
  MenuMain::Untitled6(bar);
  MenuMain::Untitled7(bar);
  struct Item {
    std::string name, caption, shortcut;
  };
  struct Menu {
    std::string name, caption;
    std::vector<Item> items;
  };
  const std::vector<Menu> expected = {
      {"FileMenu",
       "&File",
       {{"mMain", "Open Programs Window", ""},
        {"UntitledMenu12", "-", ""},
        {"mCompactDataba", "Compact Database", ""},
        {"UntitledMenu11", "-", ""},
        {"mExit", "Exit", ""}}},
      {"EditMenu",
       "&Edit",
       {{"EditUndo", "&Undo", "Cmd+Z"},
        {"UntitledMenu9", "-", ""},
        {"EditCut", "Cu&t", "Cmd+X"},
        {"EditCopy", "&Copy", "Cmd+C"},
        {"EditPaste", "&Paste", "Cmd+V"},
        {"EditClear", "Clear", ""}}},
      {"mSetup",
       "Setup",
       {{"mSetupServers", "Servers", ""},
        {"mSetupGroups", "Groups", ""},
        {"mSetupFileTypes", "File Types", ""},
        {"UntitledSeparator", "-", ""},
        {"mDebugMode", "Debug Mode", ""}}},
      {"mFennick",
       "Fennick",
       {{"mOpenFennick", "Fennick", ""},
        {"mFNKSettings", "Settings", ""},
        {"mViewer", "Picture Viewer On", ""},
        {"UntitledMenu7", "-", ""},
        {"mFNKReady", "Change File Status to Ready", ""},
        {"mFNKDownloaded", "Change File Status to Downloaded", ""},
        {"UntitledMenu6", "-", ""},
        {"mFNKClear", "Clear All Files in This Group", ""},
        {"mFNKReset", "Reset This Group", ""},
        {"UntitledMenu5", "-", ""},
        {"mFNKPartsFolder", "Open Parts Folder", ""},
        {"mFNKDownloads", "Open Downloads Folder", ""},
        {"UntitledMenu4", "-", ""},
        {"mFNKRefresh", "Reload Files", ""},
        {"mFNKAccept", "Accept Updates From Orvex", ""}}},
      {"mOrvex",
       "Orvex",
       {{"mOpenOrvex", "Orvex", ""},
        {"mRARSettings", "Settings", ""},
        {"UntitledMenu3", "-", ""},
        {"mRARReady", "Change File Status to Ready", ""},
        {"mRARDownloaded", "Change File Status to Downloaded", ""},
        {"UntitledMenu2", "-", ""},
        {"mRARClear", "Clear All Files in This Group", ""},
        {"mRARReset", "Reset This Group", ""},
        {"UntitledMenu1", "-", ""},
        {"mRARPartsFolder", "Open Parts Folder", ""},
        {"mRARDownloadsFolder", "Open Downloads Folder", ""},
        {"UntitledMenu0", "-", ""},
        {"mRARRefresh", "Reload Files", ""},
        {"mRARAccept", "Accept Updates From Fennick", ""}}},
      {"mTrovix", "Trovix", {{"mTrovixRAR", "RAR Decoder", ""}, {"mTrovixPAR", "PAR Decoder", ""}}},
      {"mHelp",
       "Help",
       {{"mHelpPage", "Go to Help Page", ""},
        {"mGetMessage", "Get Message From Halvorth", ""},
        {"UntitledSeparator0", "-", ""},
        {"mProgramFolder", "Open Program Folder", ""},
        {"mAppDataFolder", "Open App Data Folder", ""},
        {"UntitledSeparator1", "-", ""},
        {"mAbout", "About", ""}}},
  };
  std::vector<std::string> menuNames;
  for (const Menu& m : expected) menuNames.push_back(m.name);
  ASSERT_EQ(bar.MenuNames(), menuNames);
  for (const Menu& m : expected) {
    SCOPED_TRACE(m.name);
    EXPECT_EQ(bar.MenuCaption(m.name), m.caption);
    std::vector<std::string> names;
    for (const Item& i : m.items) names.push_back(i.name);
    EXPECT_EQ(bar.ItemNames(m.name), names);
    for (const Item& i : m.items) {
      SCOPED_TRACE(i.name);
      fw::MenuBar::MenuItem* item = bar.Item(i.name);
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(item->IsSeparator(), i.caption == "-");
      if (!item->IsSeparator()) EXPECT_EQ(item->Caption(), i.caption);
      // Both sides go through ShortcutText, so "" and "Cmd+Z" are compared in the bar's own form.
      EXPECT_EQ(item->Shortcut(), fw::MenuBar::ShortcutText(i.shortcut));
      EXPECT_FALSE(item->Checked());
    }
  }
  // The compact command's item name is the 14 characters every Choose of it in these tests spells
  // out.
  EXPECT_EQ(std::string("mCompactDataba").size(), 14u);
}

// One EnablePass with the launcher in front sets captions, checks and enables: the exit item reads
// "Quit", DebugOn and ViewerOn give check marks, the application's items are enabled and the
// browsers' items are not; a second pass with both flags false takes the marks off.
TEST_F(MenuTest, LauncherShowsTheBarAndTheUpdateEnablesByHandler) {
  Main* launcher = fw::Single<Main>::Peek();
  ASSERT_NE(launcher, nullptr);
  EXPECT_TRUE(Bar().IsAttached(launcher));
  EXPECT_EQ(launcher->GetMenuBar(), &Bar());
  ASSERT_TRUE(fw_test::Activate(*launcher));

  Code::DebugOn = true;
  Code::ViewerOn = true;
  Bar().EnablePass();
  EXPECT_EQ(Bar().Item("mExit")->Caption(), "Quit");
  EXPECT_TRUE(Bar().Item("mDebugMode")->Checked());
  EXPECT_TRUE(Bar().Item("mViewer")->Checked()) << "the check shows although the item is disabled";
  for (const char* enabled :
       {"mMain", "mCompactDataba", "mExit", "mSetupServers", "mSetupGroups", "mSetupFileTypes", "mDebugMode",
        "mOpenFennick", "mOpenOrvex", "mTrovixRAR", "mTrovixPAR", "mHelpPage", "mGetMessage",
        "mProgramFolder", "mAppDataFolder", "mAbout"})
    EXPECT_TRUE(Bar().Item(enabled)->Enabled()) << enabled;
  // The browsers' own items belong to their windows, which are not in front.
  for (const char* disabled : {"mFNKSettings", "mViewer", "mFNKReady", "mFNKAccept", "mFNKRefresh",
                               "mRARSettings", "mRARReady", "mRARAccept", "mRARRefresh"})
    EXPECT_FALSE(Bar().Item(disabled)->Enabled()) << disabled;

  Code::DebugOn = false;
  Code::ViewerOn = false;
  Bar().EnablePass();
  EXPECT_FALSE(Bar().Item("mDebugMode")->Checked());
  EXPECT_FALSE(Bar().Item("mViewer")->Checked());
}

// For every pair of browser states and every command: a busy browser refuses with its own text,
// and when both are busy the first browser's text is the one shown; a closed browser is never
// asked. With no refusal each setup command shows its window, and the compact command shows only
// its OK/Cancel confirmation.
TEST_F(MenuTest, SetupCommandsAndCompactRefuseWhileABrowserIsBusy) {
  enum State { Closed, Idle, Busy };
  struct Case {
    State fennick, orvex;
    const char* refusal;  // nullptr: the command goes ahead
  };
  const char* const fennickBusy = "Please wait until Fennick is done with what it is doing.";
  const char* const orvexBusy = "Please wait until Orvex is done with what it is doing.";
  // Closed sets the open flag false, Idle sets it true with busy false, Busy sets both true.
  const Case cases[] = {
      {Closed, Closed, nullptr}, {Idle, Idle, nullptr},       {Closed, Busy, orvexBusy},
      {Busy, Busy, fennickBusy}, {Busy, Closed, fennickBusy}, {Idle, Busy, orvexBusy},
      {Closed, Idle, nullptr},
  };
  struct Command {
    const char* item;
    const char* window;  // shown when the check passes
  };
  const Command commands[] = {{"mSetupServers", "Servers"},
                              {"mSetupGroups", "Groups"},
                              {"mSetupFileTypes", "FileTypesWin"},
                              {"mCompactDataba", nullptr}};
  // Every box is answered Cancel, so the compact command stops at its confirmation and compacts
  // nothing.
  boxes->SetAnswer(fw::MsgButton::Cancel);
  for (const Case& c : cases) {
    for (const Command& cmd : commands) {
      SCOPED_TRACE(std::string(cmd.item) + " fennick " + std::to_string(c.fennick) + " orvex " +
                   std::to_string(c.orvex));
      FakeTools tools;
      Code::fnkOpen = c.fennick != Closed;
      Code::orxOpen = c.orvex != Closed;
      tools.busy["Fennick"] = c.fennick == Busy;
      tools.busy["Orvex"] = c.orvex == Busy;
      boxes->Clear();
      ASSERT_TRUE(Bar().Choose(cmd.item));
      // Asking a browser whose open flag is false fails the case; asking open ones is allowed
      // either way.
      for (const std::string& asked : tools.asked)
        EXPECT_TRUE(asked == "Fennick" ? c.fennick != Closed : c.orvex != Closed)
            << "a closed " << asked << " was asked whether it is busy";
      if (c.refusal) {
        EXPECT_EQ(boxes->Texts(), std::vector<std::string>{c.refusal});
        EXPECT_TRUE(tools.shown.empty());
        continue;
      }
      if (cmd.window) {
        EXPECT_TRUE(boxes->Texts().empty());
        EXPECT_EQ(tools.shown, std::vector<std::string>{cmd.window});
      } else {
        ASSERT_EQ(boxes->Shown().size(), 1u) << "only the confirmation, answered Cancel";
        EXPECT_TRUE(boxes->Shown()[0].okCancel);
        EXPECT_EQ(boxes->Shown()[0].title, "Drovana.");
        EXPECT_EQ(boxes->Shown()[0].text,
                  "This will compact your Drovana.sdb database file. No data will be lost.");
        EXPECT_FALSE(fw::Single<Compacting>::IsOpen()) << "Cancel shows no notice";
      }
    }
  }
}

// These four commands show their window with no check at all: both browsers are marked open and
// busy, yet no box appears.
TEST_F(MenuTest, WindowCommandsShowTheirWindowsWithoutChecks) {
  const std::pair<const char*, const char*> cases[] = {
      {"mOpenFennick", "Fennick"}, {"mOpenOrvex", "Orvex"}, {"mTrovixRAR", "Rar"}, {"mTrovixPAR", "Par"}};
  for (const auto& [item, window] : cases) {
    FakeTools tools;
    Code::fnkOpen = Code::orxOpen = true;
    tools.busy["Fennick"] = tools.busy["Orvex"] = true;
    ASSERT_TRUE(Bar().Choose(item));
    EXPECT_EQ(tools.shown, std::vector<std::string>{window}) << item;
    EXPECT_TRUE(boxes->Texts().empty()) << item;
  }
}

TEST_F(MenuTest, DebugModeTogglesAndStoresInOrder) {
  auto stored = [this] { return Column("Select DebugOn from Settings"); };
  // Each choice flips DebugOn at once; the stored "True" or "False" appears only after the queued
  // write runs.
  ASSERT_TRUE(Bar().Choose("mDebugMode"));
  EXPECT_TRUE(Code::DebugOn) << "the flag changes at once";
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(stored(), std::vector<std::string>{"True"});
  // Two toggles before any write lands: False is written, then True, so True stays.
  ASSERT_TRUE(Bar().Choose("mDebugMode"));
  ASSERT_TRUE(Bar().Choose("mDebugMode"));
  EXPECT_TRUE(Code::DebugOn);
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(stored(), std::vector<std::string>{"True"});
  // From True a third toggle gives False, which is stored once the write lands.
  ASSERT_TRUE(Bar().Choose("mDebugMode"));
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(stored(), std::vector<std::string>{"False"});
}

TEST_F(MenuTest, OpenProgramsWindowBringsBackAClosedLauncher) {
  fw::Single<Main>::Get().Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  ASSERT_FALSE(fw::Single<Main>::IsOpen());
  // The launcher is open as soon as Choose returns; no idle run is needed first.
  ASSERT_TRUE(Bar().Choose("mMain"));
  EXPECT_TRUE(fw::Single<Main>::IsOpen());
}

TEST_F(MenuTest, FolderAndHelpCommandsOpenTheirAddresses) {
  // Both folder commands open the same address, which holds the test's application folder path;
  // the help page is MakerHost followed by "/dvna/help.html?source=Drovana".
  app_test::OpenedURLs opened;
  ASSERT_TRUE(Bar().Choose("mProgramFolder"));
  ASSERT_TRUE(Bar().Choose("mAppDataFolder"));
  ASSERT_TRUE(Bar().Choose("mHelpPage"));
  ASSERT_EQ(opened.urls.size(), 3u);
  EXPECT_EQ(opened.urls[0], opened.urls[1]) << "both open the application's folder";
  EXPECT_NE(opened.urls[0].find(folder->Path()), std::string::npos);
  EXPECT_EQ(opened.urls[2], Code::MakerHost + "/dvna/help.html?source=Drovana");
}

// Compaction: a database with free pages, so a real VACUUM leaves none.
class CompactTest : public MenuTest {
 public:
  int64_t FreePages() const {
    auto db = Open();
    auto rs = db->Select("PRAGMA freelist_count");
    return rs && !rs->Eof() ? rs->IdxField(1).IntegerValue() : -1;
  }

 protected:
  // 400 rows of 1000 bytes are written in one transaction and then deleted, which leaves free
  // pages in the file for VACUUM to remove; the assertion makes sure there are some.
  void SetUp() override {
    MenuTest::SetUp();
    auto db = Open();
    ASSERT_TRUE(db->Execute("CREATE TABLE Filler (x)"));
    ASSERT_TRUE(db->Begin());
    for (int i = 0; i < 400; ++i)
      ASSERT_TRUE(db->Execute("INSERT INTO Filler VALUES (?)", {std::string(1000, 'x')}));
    ASSERT_TRUE(db->Commit());
    ASSERT_TRUE(db->Execute("DELETE FROM Filler"));
    // Move the log into the file, so the free pages are counted there.
    if (auto rs = db->Select("PRAGMA wal_checkpoint(TRUNCATE)")) rs->Close();
    ASSERT_GT(FreePages(), 0);
  }
};

// Choose runs the whole compaction before it returns, so size, free pages and DBFree are checked
// at once; the boxes read the confirmation, then "All Done.".
TEST_F(CompactTest, OkCompactsAndSaysAllDone) {
  Code::fnkOpen = true;  // open and idle
  FakeTools tools;
  const auto sizeBefore = std::filesystem::file_size(DBPath());
  ASSERT_TRUE(Bar().Choose("mCompactDataba"));
  // The file on disk shrinks: the log the VACUUM wrote is copied back and emptied.
  EXPECT_LT(std::filesystem::file_size(DBPath()), sizeBefore);
  const std::string wal = DBPath() + "-wal";
  // The -wal file must be gone or empty: either way the log holds nothing after compaction.
  EXPECT_TRUE(!std::filesystem::exists(wal) || std::filesystem::file_size(wal) == 0);
  EXPECT_EQ(boxes->Texts(),
            (std::vector<std::string>{
                "This will compact your Drovana.sdb database file. No data will be lost.", "All Done."}));
  EXPECT_FALSE(fw::Single<Compacting>::IsOpen());
  EXPECT_EQ(FreePages(), 0);
  EXPECT_TRUE(Code::DBFree) << "the token is given back";
}

TEST_F(CompactTest, NoticeShowsWhileCompacting) {
  bool noticeDuringDone = false;
  // OnShow runs as each box appears, so it sees whether the Compacting notice was still open when
  // "All Done." came up.
  boxes->OnShow([&](const fw::MessageBoxRequest& r) {
    if (r.text == "All Done.") noticeDuringDone = fw::Single<Compacting>::IsOpen();
  });
  ASSERT_TRUE(Bar().Choose("mCompactDataba"));
  EXPECT_FALSE(noticeDuringDone) << "the notice is closed before All Done.";
}

TEST_F(CompactTest, WaitsForTheWriteTokenFirst) {
  // A writer that holds the token for a while; the compaction must not start before it lets go.
  class Holder : public fw::Thread {
   public:
    // Holder takes the token, yields 50 times so the compaction is asked for while it holds it,
    // reads the free pages, then gives the token back.
    explicit Holder(const CompactTest* t) : test(t) {}
    const CompactTest* test;
    bool holding = false;
    int64_t freeWhenReleasing = -1;

   protected:
    void Run() override {
      while (!Code::LockDB()) Yield();
      holding = true;
      for (int i = 0; i < 50; ++i) Yield();
      freeWhenReleasing = test->FreePages();
      // Setting DBFree to true is how this thread gives the token back.
      Code::DBFree = true;
    }
  };
  auto holder = fw::StartThread<Holder>(this);
  ASSERT_TRUE(fw_test::RunUntil([&] { return holder->holding; }));
  ASSERT_TRUE(Bar().Choose("mCompactDataba"));
  // Choose returns only after the compaction, so a positive count read just before release shows
  // VACUUM had not yet run while the token was held.
  EXPECT_GT(holder->freeWhenReleasing, 0) << "VACUUM ran while a writer held the token";
  EXPECT_EQ(FreePages(), 0);
  EXPECT_EQ(boxes->Texts().back(), "All Done.");
}

TEST_F(CompactTest, FailureIsReportedNotAllDone) {
  // Another connection mid-transaction keeps VACUUM from running.
  auto other = Open();
  ASSERT_TRUE(other->Begin());
  ASSERT_TRUE(other->Execute("INSERT INTO Filler VALUES (1)"));
  ASSERT_TRUE(Bar().Choose("mCompactDataba"));
  const std::vector<std::string> texts = boxes->Texts();
  ASSERT_EQ(texts.size(), 2u);
  // The second box must begin with the failure text, with the error after it; the notice is closed
  // and the token is given back all the same.
  EXPECT_EQ(texts[1].rfind("The database file could not be compacted: ", 0), 0u) << texts[1];
  EXPECT_FALSE(fw::Single<Compacting>::IsOpen());
  EXPECT_TRUE(Code::DBFree);
  other->Rollback();
}

TEST_F(CompactTest, UnreachableFileSaysCantConnect) {
  const auto real = Code::fGlobalDB;
  // The database is pointed at a file that does not exist in the application folder; after the
  // confirmation the only other box is the connect failure, and no file is created by the attempt.
  Code::fGlobalDB = fw::FolderItem::ApplicationFolder().Child("Missing.sdb");
  ASSERT_TRUE(Bar().Choose("mCompactDataba"));
  Code::fGlobalDB = real;  // the launcher's frame is saved to the real file when it closes
  EXPECT_EQ(boxes->Texts(), (std::vector<std::string>{
                                "This will compact your Drovana.sdb database file. No data will be lost.",
                                "Can't connect to database file."}));
  EXPECT_FALSE(fw::Single<Compacting>::IsOpen());
  EXPECT_FALSE(fw::FolderItem::ApplicationFolder().Child("Missing.sdb")->Exists()) << "nothing is created";
}

}  // namespace
