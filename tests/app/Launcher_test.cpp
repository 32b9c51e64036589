// The launcher: its frame, the first-run path, and the maker's message fetched from a local server.
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "MenuTestSupport.h"
#include "app/Main.h"
#include "app/MenuMain.h"
#include "app/Message.h"
#include "framework/EditField.h"
#include "framework/PushButton.h"
#include "framework/StaticText.h"
#include "framework/TabPanel.h"
#include "support/GuiDriver.h"
#include "support/MessageHost.h"

namespace {

using MessageServer = fw_test::MessageHost;

// Each test starts with the launcher opened by Event_Open, its message fetches aimed at a local
// MessageHost answering "0\n\n", both fetches already answered, and the boxes recorded so far
// cleared, so a test sees only its own boxes.
class LauncherTest : public app_test::SuiteTest {
 protected:
  void SetUp() override {
    SuiteTest::SetUp();
    // MakerHost is set before Event_Open because the opening starts the fetch; left as ResetModule
    // set it, the first request would go to the refusing port.
    Code::MakerHost = messages.Host();
    messages.SetBody("0\n\n");
    app->Event_Open();
    WaitForReplies();
    boxes->Clear();
  }
  // ResetModule clears neither GotMessage nor FirstRunPath, so they are reset here; otherwise the
  // next test would start with whatever this one left in them.
  void TearDown() override {
    Code::GotMessage = false;
    Code::FirstRunPath.clear();
    Code::MakerHost = app_test::LocalMakerHost();
    SuiteTest::TearDown();
  }
  // Get, unlike Peek, gives a launcher even after Close, so Reopen and the frame cases use it to
  // open a new one.
  Main& Launcher() { return fw::Single<Main>::Get(); }
  // Both fetches answered and every write they handed on done.
  void WaitForReplies() {
    // Peek makes no launcher, so a closed one fails the assertion instead of being opened here.
    Main* m = fw::Single<Main>::Peek();
    ASSERT_NE(m, nullptr);
    // Both fetchers must reach no pending request; RunUntilIdle then lets the database writes they
    // handed on land, so the Settings reads that follow see them.
    ASSERT_TRUE(fw_test::RunUntil(
        [m] { return m->FetchMessage->PendingCount() == 0 && m->FetchMessageAgain->PendingCount() == 0; }));
    ASSERT_TRUE(fw_test::RunUntilIdle());
  }
  // Closes the launcher and opens it again, as Open Programs Window does.
  Main& Reopen() {
    Launcher().Close();
    // Closing runs to idle before Get opens the next launcher, so the close and its frame save are
    // done first.
    EXPECT_TRUE(fw_test::RunUntilIdle());
    return Launcher();
  }
  // Every open Message window, in the order OpenWindows gives them; the tests count these to tell
  // whether a reply was shown.
  static std::vector<Message*> Messages() {
    std::vector<Message*> out;
    for (fw::Window* w : fw::Window::OpenWindows())
      if (auto* m = dynamic_cast<Message*>(w)) out.push_back(m);
    return out;
  }
  // Requests() keeps each request line the server got since the fixture was made, which the
  // once-per-run test counts.
  MessageServer messages;
};

TEST_F(LauncherTest, LayoutTitleTabsAndTexts) {
  Main& m = Launcher();
  EXPECT_EQ(m.Title(), "Drovana Programs");
  EXPECT_EQ(m.GetMenuBar(), &MenuMain::Get());
  auto* tabs = fw_test::Find<fw::TabPanel>(m, "TabPanel1");
  ASSERT_EQ(tabs->TabCount(), 2);
  EXPECT_EQ(tabs->Caption(0), "Programs");
  EXPECT_EQ(tabs->Caption(1), "Decoders");
  EXPECT_EQ(tabs->Value(), 0);
  const std::pair<const char*, const char*> buttons[] = {{"pbFennick", "Fennick"},
                                                         {"pbOrvex", "Orvex"},
                                                         {"pbTibbex", "Tibbex"},
                                                         {"pbPAR", "PAR"},
                                                         {"pbRAR", "RAR"}};
  for (const auto& [name, caption] : buttons)
    EXPECT_EQ(fw_test::Find<fw::PushButton>(m, name)->Caption(), caption);
  EXPECT_EQ(fw_test::Find<fw::StaticText>(m, "StaticText5")->Text(),
            "Tibbex takes you step-by-step through the pupular NZB method of high-speed downloading.");
  // The group boxes and texts widen with the window.
  auto* text = fw_test::Find<fw::StaticText>(m, "StaticText1");
  // Widening the window by 100 must widen StaticText1 by the same 100, so the text is held to both
  // edges.
  const int before = text->Width();
  m.SetWidth(m.Width() + 100);
  EXPECT_EQ(text->Width(), before + 100);
}

TEST_F(LauncherTest, StoredFrameIsClampedOnOpening) {
  struct Case {
    int top, left, height, width;
    int expTop, expLeft, expHeight, expWidth;
  };
  // Each case is a frame written to Settings_Main and the frame the next launcher shows: heights
  // 300 and 441 both come back as 442 and widths 100 and 211 as 212, while 600 by 700 stays; top 0
  // and -30 come back as 70 and left -5 as 10.
  const Case cases[] = {
      {0, -5, 300, 100, 70, 10, 442, 212},
      // A top of 1 leaves no room for the title bar: the window comes down onto the screen.
      {1, 5, 442, 212, -1, 5, 442, 212},
      {120, 40, 600, 700, 120, 40, 600, 700},
      {-30, 15, 441, 211, 70, 15, 442, 212},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.top) + "," + std::to_string(c.left) + "," + std::to_string(c.height) + "," +
                 std::to_string(c.width));
    // The launcher is closed before the row is written, since closing saves its own frame and
    // would overwrite the values the case stores.
    Launcher().Close();
    ASSERT_TRUE(fw_test::RunUntilIdle());
    Exec("Update Settings_Main Set Top=" + std::to_string(c.top) + ", Left=" + std::to_string(c.left) +
         ", Height=" + std::to_string(c.height) + ", Width=" + std::to_string(c.width));
    Main& m = Launcher();
    // An expected top of -1 marks the case where only a lower bound is checked: top 1 must come
    // down to 24 or more.
    if (c.expTop < 0)
      EXPECT_GE(m.Top(), 24) << "a title bar fits above";
    else
      EXPECT_EQ(m.Top(), c.expTop);
    EXPECT_EQ(m.Left(), c.expLeft);
    EXPECT_EQ(m.Height(), c.expHeight);
    EXPECT_EQ(m.Width(), c.expWidth);
    // The opening's own work finishes before the next case closes this launcher.
    ASSERT_TRUE(fw_test::RunUntilIdle());
  }
}

TEST_F(LauncherTest, FrameIsSavedOnResizeAndCloseUnlessTopIsBelowOne) {
  // The four fields joined with commas into one text, so a whole frame compares as
  // "120,30,500,600".
  auto frame = [this] {
    return Column("Select Top || ',' || Left || ',' || Height || ',' || Width from Settings_Main");
  };
  Main& m = Launcher();
  m.SetFrame(120, 30, 500, 600);
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(frame(), std::vector<std::string>{"120,30,500,600"});

  m.SetFrame(0, 30, 520, 620);
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(frame(), std::vector<std::string>{"120,30,500,600"}) << "top 0 saves nothing on resize";
  m.Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(frame(), std::vector<std::string>{"120,30,500,600"}) << "nor on close";
}

// With Servers empty, each tool button records its tool in FirstRunPath, opens only the Servers
// window and shows kNeedServer once; after one server row is inserted the same buttons open their
// own tool with no box and FirstRunPath left empty.
TEST_F(LauncherTest, ToolButtonsWithoutServerLeadToServerSetup) {
  struct Case {
    const char* button;
    const char* tool;
  };
  const Case cases[] = {{"pbFennick", "Fennick"}, {"pbOrvex", "Orvex"}, {"pbTibbex", "Tibbex"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // A fresh FakeTools per case, so shown and busy start empty for each button.
    app_test::FakeTools tools;
    boxes->Clear();
    fw_test::Click(fw_test::Find<fw::PushButton>(Launcher(), c.button));
    EXPECT_EQ(Code::FirstRunPath, c.tool);
    EXPECT_EQ(tools.shown, std::vector<std::string>{"Servers"}) << "the tool itself does not open";
    EXPECT_EQ(boxes->Texts(), std::vector<std::string>{Main::kNeedServer});
    EXPECT_EQ(
        boxes->Texts()[0],
        "You must enter your news-server information to use this program. Please click OK, then click the "
        "Make New Server button, and fill in your info.");
  }
  Exec("Insert into Servers (Name, URL, Username, Password, ID, Port) Values ('S', 'news', '', '', 1, 119)");
  // FirstRunPath still holds the last tool from the first loop; clearing it shows the second loop
  // sets nothing there.
  Code::FirstRunPath.clear();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + " with a server");
    app_test::FakeTools tools;
    Code::fnkOpen = Code::orxOpen = true;
    tools.busy["Fennick"] = tools.busy["Orvex"] = true;  // the buttons make no busy test
    boxes->Clear();
    fw_test::Click(fw_test::Find<fw::PushButton>(Launcher(), c.button));
    EXPECT_EQ(tools.shown, std::vector<std::string>{c.tool});
    EXPECT_TRUE(boxes->Texts().empty());
    EXPECT_EQ(Code::FirstRunPath, "");
  }
  // ResetModule does not clear the open flags, so they are put back here.
  Code::fnkOpen = Code::orxOpen = false;
}

// The decoder buttons open their windows in click order and show no box even though Servers is
// empty; the second tab is selected first so those buttons are the ones shown.
TEST_F(LauncherTest, DecoderButtonsNeedNoServer) {
  app_test::FakeTools tools;
  fw_test::Find<fw::TabPanel>(Launcher(), "TabPanel1")->SetValue(1);
  fw_test::Click(fw_test::Find<fw::PushButton>(Launcher(), "pbPAR"));
  fw_test::Click(fw_test::Find<fw::PushButton>(Launcher(), "pbRAR"));
  EXPECT_EQ(tools.shown, (std::vector<std::string>{"Par", "Rar"}));
  EXPECT_TRUE(boxes->Texts().empty());
}

// Each case stores LastMessageID, sets the reply body and FirstRun, closes any Message window,
// then fetches by reopening or through mGetMessage. A larger id is stored and shown; a same or
// older id is shown only through Get Message and never lowers the stored id; a first run stores a
// new id without showing it; a body whose first line is no number changes nothing.
TEST_F(LauncherTest, MessageIdsDecideWhatIsShownAndStored) {
  struct Case {
    const char* what;
    int stored;
    bool firstRun;
    bool getMessage;  // by the menu command rather than the first opening
    std::string body;
    int storedAfter;
    bool shown;
  };
  const std::string twelve = "12\nhttps://www.example.org/news\nOne line of text\n";
  const Case cases[] = {
      {"new id", 11, false, false, twelve, 12, true},
      {"same id later", 12, false, false, twelve, 12, false},
      {"same id, Get Message", 12, false, true, twelve, 12, true},
      {"older id", 15, false, false, twelve, 15, false},
      {"older id, Get Message", 15, false, true, twelve, 15, true},
      {"first run stores, shows nothing", 11, true, false, twelve, 12, false},
      {"error page", 3, false, false, "<html>Not Found</html>", 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Exec("Update Settings Set LastMessageID=" + std::to_string(c.stored));
    messages.SetBody(c.body);
    Code::FirstRun = c.firstRun;
    for (Message* m : Messages()) m->Close();
    if (c.getMessage) {
      ASSERT_TRUE(MenuMain::Get().Choose("mGetMessage"));
    } else {
      // GotMessage is cleared so the reopened launcher fetches again; the once-per-run test shows
      // a reopen with it left set requests nothing.
      Code::GotMessage = false;
      Reopen();
    }
    WaitForReplies();
    EXPECT_EQ(Column("Select LastMessageID from Settings"),
              std::vector<std::string>{std::to_string(c.storedAfter)});
    const std::vector<Message*> shown = Messages();
    ASSERT_EQ(shown.size(), c.shown ? 1u : 0u);
    if (c.shown) {
      EXPECT_EQ(shown[0]->URL, "https://www.example.org/news");
      // The text field holds every line after the address line, final line feed included.
      EXPECT_EQ(shown[0]->efMessage->Text(), "One line of text\n");
      EXPECT_TRUE(shown[0]->Visible());
    }
  }
  Code::FirstRun = false;
}

// The one request is the one SetUp's Event_Open made, carrying the application's LongVersion in
// its query; reopening afterward, with GotMessage as that fetch left it, sends nothing more.
TEST_F(LauncherTest, FetchesOncePerRunAtTheAddressOfTheMessageFile) {
  ASSERT_EQ(messages.Requests().size(), 1u);
  EXPECT_EQ(messages.Requests()[0],
            "GET /generic_message.txt?source=Drovana_OSX-v" + app->LongVersion() + " HTTP/1.1");
  Reopen();
  WaitForReplies();
  EXPECT_EQ(messages.Requests().size(), 1u) << "reopening the launcher requests nothing";
}

TEST_F(LauncherTest, EachGetMessageReplyOpensItsOwnWindow) {
  // Two replies with the same body open two windows, none reused; CR LF ends lines as LF does, and
  // closing one window leaves the other.
  messages.SetBody("5\r\nhttps://a.example/\r\nFirst\r\nSecond\r\n");
  ASSERT_TRUE(MenuMain::Get().Choose("mGetMessage"));
  WaitForReplies();
  ASSERT_TRUE(MenuMain::Get().Choose("mGetMessage"));
  WaitForReplies();
  const std::vector<Message*> shown = Messages();
  ASSERT_EQ(shown.size(), 2u);
  for (Message* m : shown) {
    EXPECT_EQ(m->URL, "https://a.example/") << "CR LF ends lines like LF";
    EXPECT_EQ(m->efMessage->Text(), "First\nSecond\n");
  }
  shown[0]->Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(LauncherTest, GetMessageOpensAClosedLauncher) {
  Launcher().Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  messages.SetBody("1\n\nhello");
  ASSERT_TRUE(MenuMain::Get().Choose("mGetMessage"));
  // The launcher is open as soon as Choose returns, before the reply; the body's last line, with
  // no line end after it, is shown as it stands.
  ASSERT_TRUE(fw::Single<Main>::IsOpen());
  WaitForReplies();
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0]->efMessage->Text(), "hello");
}

TEST_F(LauncherTest, UnreachableHostStoresAndShowsNothing) {
  // MessageFileURL is built again from the refusing host, so the fetch fails at once; no window
  // opens and LastMessageID keeps "0".
  Code::MakerHost = app_test::LocalMakerHost();
  Code::MessageFileURL = Code::MakerHost + "/generic_message.txt";
  ASSERT_TRUE(MenuMain::Get().Choose("mGetMessage"));
  WaitForReplies();
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(Column("Select LastMessageID from Settings"), std::vector<std::string>{"0"});
}

}  // namespace
