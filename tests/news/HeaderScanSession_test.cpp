// The header scan session against the fake news server, for each browser's profile: whole scans, log-on
// variants, refusals, silence and reconnect on the injectable clock, closes and failures noticed at once
// with their back-off, broken and busy greetings, server text made visible, a renumbered group,
// stopping or closing at every stage a session goes through, an endless overview reply, a failed
// analysis and the hand-over of the other browser's rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ScanTestSupport.h"
#include "app/CodeDatabase.h"
#include "framework/Clock.h"
#include "framework/EditField.h"
#include "framework/FolderItem.h"
#include "framework/StaticText.h"
#include "framework/TCPSocket.h"
#include "framework/TextInputStream.h"
#include "framework/Thread.h"
#include "setup/GroupReset.h"
#include "setup/ServerConnectionError.h"
#include "setup/ServerNNTPError.h"
#include "support/DatabaseFileWrites.h"
#include "support/FakeNewsServer.h"
#include "support/HeldPort.h"
#include "toolkit/CodeModule.h"

namespace {

using Commands = std::vector<std::string>;
using scan_test::Line;
using scan_test::ScanHostWindow;

// Three parts per file; every tenth file is a RAR volume.
std::string GroupLine(uint64_t i) {
  const uint64_t file = i / 3;
  const std::string name =
      file % 10 == 9 ? "set" + std::to_string(file) + ".part01.rar" : "pic" + std::to_string(file) + ".jpg";
  return Line(static_cast<int64_t>(i + 1), "Pictures - " + name + " (" + std::to_string(i % 3 + 1) + "/3)");
}

// The other browser, as the scan sees it through the peer registry.
struct FakePeer final : ScanPeer {
  int64_t group = 0;
  bool want = true;
  std::vector<int64_t> added, updated;
  std::function<void()> onAdd;  // runs on the analysis thread, while it holds the write token
  int64_t PeerGroupID() override { return group; }
  bool PeerBusy() override { return true; }
  bool PeerWantUpdates() override { return want; }
  void AddRowFromPeer(int64_t id, fw::Database&) override {
    added.push_back(id);
    if (onAdd) onAdd();
  }
  void UpdateRowFromPeer(int64_t id, fw::Database&) override { updated.push_back(id); }
};

template <class W>
W* OpenWindowOf() {
  for (fw::Window* w : fw::Window::OpenWindows())
    if (auto* t = dynamic_cast<W*>(w)) return t;
  return nullptr;
}

class HeaderScanSessionTest : public scan_test::ScanTest,
                              public ::testing::WithParamInterface<const ScanProfile*> {
 protected:
  const ScanProfile& Profile() const { return *GetParam(); }
  void SetUp() override {
    ScanTest::SetUp();
    server = std::make_unique<fw_test::FakeNewsServer>();
    clock = std::make_shared<fw::ManualClock>();
    fw::SetClock(clock);
  }
  void TearDown() override {
    ScanTest::TearDown();
    fw::SetClock(nullptr);
    server.reset();
  }
  // A window on a group of `last` articles, its server logged on with user and password.
  ScanHostWindow& Open(int64_t last, const std::string& user = "", const std::string& password = "",
                       int64_t top = 0, int64_t bottom = 0) {
    server->AddGroup("alt.binaries.test", last, 1, last);
    server->SetOverviewRange(1, last, GroupLine);
    const int64_t serverID = AddServer(server->Port(), user, password);
    group = AddGroup("alt.binaries.test", top, bottom);
    w = fw::OpenWindow<ScanHostWindow>(Profile());
    EXPECT_TRUE(w->scan.LoadTheServer(serverID));
    w->chosen = group;
    w->scan.TheGroupID = group;
    return *w;
  }
  bool Until(const std::function<bool()>& f, int ms = 20000) {
    const bool ok = fw_test::RunUntil(f, ms);
    if (!ok && w) {
      for (const std::string& s : w->statuses) ADD_FAILURE() << "status: " << s;
      for (const std::string& c : Sent()) ADD_FAILURE() << "sent: " << c;
      ADD_FAILURE() << "state " << w->scan.State << " connections " << (server ? server->Connections() : -1)
                    << " analyzing " << w->scan.Analyzing << " unread " << w->scan.News.Unread().size();
    }
    return ok;
  }
  bool Idle() {
    return Until([&] { return !w->scan.Searching() && fw::LiveThreadCount() == 0; });
  }
  Commands Sent() { return server ? server->Commands() : Commands{}; }
  // The server's record once it holds the commands expected: a session can end, or pause, while its
  // last command ("Quit", the next batch's GROUP) is still on its way to the server.
  void ExpectSent(const Commands& want) {
    Until([&] { return Sent().size() >= want.size(); });
    EXPECT_EQ(Sent(), want);
  }
  std::vector<std::string> Stored() {
    return Column("Select BlobTop || '/' || BlobBottom from Newsgroups where ID=" + std::to_string(group));
  }

  std::unique_ptr<fw_test::FakeNewsServer> server;
  std::shared_ptr<fw::ManualClock> clock;
  ScanHostWindow* w = nullptr;
  int64_t group = 0;
};

TEST_P(HeaderScanSessionTest, ScansTheWholeGroupThenPausesAndStops) {
  FakePeer orvex;
  ScanPeer::Register(Profile().peerTool, &orvex);
  ScanHostWindow& win = Open(700);
  orvex.group = group;
  win.scan.pbStart_Action();
  EXPECT_EQ(win.caption, "Stop Search");
  EXPECT_TRUE(win.busy);
  ASSERT_TRUE(Until([&] { return win.scan.Paused; }));
  ExpectSent(Commands{"GROUP alt.binaries.test", "XOVER 401-700", "GROUP alt.binaries.test", "XOVER 102-400",
                      "GROUP alt.binaries.test", "XOVER 1-101", "GROUP alt.binaries.test"});
  EXPECT_EQ(Stored(), (std::vector<std::string>{"700/1"}));
  // 233 files of 3 parts and one of 1; every tenth a RAR volume, handed over as it is found.
  EXPECT_EQ(Column("Select count(*) from Files").at(0), "234");
  EXPECT_EQ(Column("Select count(*) from Files where PartsFound=3").at(0), "233");
  EXPECT_EQ(win.list->ListCount(), win.scan.TotalFilesFound);
  EXPECT_EQ(win.scan.TotalFilesFound + win.scan.rarsFound, 234);
  EXPECT_EQ(static_cast<int64_t>(orvex.added.size()), win.scan.rarsFound);
  EXPECT_EQ(win.percent, 100);
  EXPECT_EQ(win.helpTag, "The file search is 100% complete.");
  EXPECT_EQ(win.scan.LastPost, 101);
  EXPECT_EQ(win.list->Cell(0, 1), "100");
  EXPECT_EQ(win.list->Cell(0, 6), "New");
  // The counts of both kinds in the tool's own words, after the last batch was stored.
  EXPECT_EQ(win.status, "Searching for files. Found: " + std::to_string(win.scan.TotalFilesFound) +
                            Profile().otherFoundBefore + std::to_string(win.scan.rarsFound) +
                            Profile().otherFoundAfter);

  // The pause counts down on the clock; Stop during it ends the session at the next tick without Quit.
  clock->Advance(20000);
  win.scan.tPause_Action();
  EXPECT_EQ(win.status, "Pausing. Will search for new files in:  40");
  win.scan.pbStart_Action();
  EXPECT_EQ(win.caption, "Wait...");
  win.scan.tPause_Action();
  EXPECT_EQ(win.status, "All done.");
  EXPECT_EQ(win.caption, "Start Search");
  EXPECT_FALSE(win.busy);
  EXPECT_EQ(Sent().back(), "GROUP alt.binaries.test");
  ScanPeer::Unregister(Profile().peerTool, &orvex);
}

TEST_P(HeaderScanSessionTest, NewArticlesAfterThePauseAndNewToReady) {
  ScanHostWindow& win = Open(300);
  win.scan.pbStart_Action();
  ASSERT_TRUE(Until([&] { return win.scan.Paused; }));
  server->AddGroup("alt.binaries.test", 450, 1, 450);
  server->SetOverviewRange(1, 450, GroupLine);
  server->ClearCommands();
  clock->Advance(61000);
  win.scan.tPause_Action();
  ASSERT_TRUE(Until(
      [&] { return win.scan.Paused && !Sent().empty() && Sent().back() == "GROUP alt.binaries.test"; }));
  ExpectSent(Commands{"GROUP alt.binaries.test", "XOVER 301-450", "GROUP alt.binaries.test"});
  EXPECT_EQ(Stored(), (std::vector<std::string>{"450/1"}));
  // A new search turns the last search's "New" rows into "Ready".
  win.scan.pbStart_Action();
  win.scan.tPause_Action();
  ASSERT_TRUE(Idle());
  win.scan.pbStart_Action();
  for (int i = 0; i < win.list->ListCount(); ++i) EXPECT_NE(win.list->Cell(i, 6), "New");
  // Only the tool's own kind: the other browser's "New" rows stay.
  const std::string rar = "(Ext='rar' or Ext='par' or Ext='par2')";
  const std::string own = Profile().rarSetKind ? rar : "not " + rar;
  const std::string other = Profile().rarSetKind ? "not " + rar : rar;
  ASSERT_TRUE(
      Until([&] { return Column("Select count(*) from Files where Status='New' and " + own).at(0) == "0"; }));
  EXPECT_NE(Column("Select count(*) from Files where Status='New' and " + other).at(0), "0");
}

TEST_P(HeaderScanSessionTest, LogOnVariants) {
  struct Case {
    std::string name;
    fw_test::FakeAuth auth;
    std::string greeting;
    Commands want;           // every command the server got, the stop's included
    std::string errorReply;  // the reply the connection-error window shows; empty: none
  };
  fw_test::FakeAuth ok{"me", "secret", true};
  fw_test::FakeAuth userOnly = ok;
  userOnly.userAlone = true;  // USER answered 281: PASS is still sent
  fw_test::FakeAuth wrong{"me", "other", true};
  const std::string g = "GROUP alt.binaries.test";
  const std::vector<Case> cases = {
      {"user and password",
       ok,
       "200 hi",
       {"AUTHINFO USER me", "AUTHINFO PASS secret", g, "XOVER 1-10", g},
       ""},
      {"user answered 2xx",
       userOnly,
       "201 hi",
       {"AUTHINFO USER me", "AUTHINFO PASS secret", g, "XOVER 1-10", g},
       ""},
      // Refused: nothing more goes out but the stop's Quit on the connection that stays open.
      {"password refused", wrong, "200 hi", {"AUTHINFO USER me", "AUTHINFO PASS secret", "Quit"}, "481"},
      {"greeting refused", ok, "502 go away", {}, "502 go away"},
  };
  ScanHostWindow& win = Open(10, "me", "secret");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server->SetAuth(c.auth);
    server->SetGreeting(c.greeting);
    server->ClearCommands();
    ServerConnectionError::CloseIfOpen();
    Exec("Update Newsgroups Set BlobTop=0, BlobBottom=0");
    const int connections = server->Connections();
    win.scan.pbStart_Action();
    ASSERT_TRUE(Until([&] {
      return win.scan.Paused || (!c.errorReply.empty() && Code::ServerConnectionErrorOpen &&
                                 server->Connections() > connections);
    }));
    if (!c.errorReply.empty()) {
      auto* box = OpenWindowOf<ServerConnectionError>();
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->efErrorText->Text().rfind(c.errorReply, 0), 0u) << box->efErrorText->Text();
      EXPECT_FALSE(win.scan.Paused);
    }
    // Stop works whether the log-on went through or keeps failing.
    win.scan.pbStart_Action();
    win.scan.tPause_Action();
    win.scan.tScan_Action();
    ASSERT_TRUE(Idle());
    ExpectSent(c.want);
    EXPECT_EQ(win.status, "All done.");
    EXPECT_FALSE(win.busy);
  }
}

TEST_P(HeaderScanSessionTest, RefusedGroupAndXover) {
  ScanHostWindow& win = Open(600);
  // A refusal for want of a log-on shows the connection-error window; any other the NNTP-error window
  // in the tool's name. Either way nothing more is asked and Stop ends the session.
  struct Refusal {
    std::string reply;
    bool nntpWindow;
  };
  for (const Refusal& r : std::vector<Refusal>{{"411 No such group", true},
                                               {"502 Permission denied", false},
                                               {"480 Authentication required", false}}) {
    SCOPED_TRACE(r.reply);
    ServerNNTPError::CloseIfOpen();
    ServerConnectionError::CloseIfOpen();
    server->ClearCommands();
    // A copy: the server's thread may still answer the window's sign-off once the refusals are gone.
    server->SetOverride([reply = r.reply](const std::string& line) -> std::optional<std::string> {
      if (line == "GROUP alt.binaries.test") return reply;
      return std::nullopt;
    });
    win.scan.pbStart_Action();
    ASSERT_TRUE(Until([&] { return Code::ServerNNTPErrorOpen || Code::ServerConnectionErrorOpen; }));
    EXPECT_EQ(Code::ServerNNTPErrorOpen, r.nntpWindow);
    if (r.nntpWindow) {
      auto* box = OpenWindowOf<ServerNNTPError>();
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->Title(), Profile().errorTitle);
      EXPECT_EQ(box->stError->Text().rfind(r.reply, 0), 0u);
    } else {
      auto* box = OpenWindowOf<ServerConnectionError>();
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->efErrorText->Text().rfind(r.reply, 0), 0u);
    }
    win.scan.pbStart_Action();
    win.scan.tScan_Action();
    ASSERT_TRUE(Idle());
    EXPECT_EQ(win.status, "All done.");
    EXPECT_EQ(win.caption, "Start Search");
    ExpectSent(Commands{"GROUP alt.binaries.test", "Quit"});
    EXPECT_EQ(Stored(), (std::vector<std::string>{"0/0"}));
  }
  ServerNNTPError::CloseIfOpen();
  ServerConnectionError::CloseIfOpen();

  // "No articles in that range" is an empty batch: the scan goes past it. A refusal of another kind
  // ends the search with the error window.
  server->SetOverride([](const std::string& line) -> std::optional<std::string> {
    if (line == "XOVER 301-600") return std::string("423 No articles in that range");
    if (line == "XOVER 1-300") return std::string("502 Permission denied");
    return std::nullopt;
  });
  server->ClearCommands();
  win.scan.pbStart_Action();
  ASSERT_TRUE(Idle());
  // Each XOVER has the next batch's GROUP behind it.
  ExpectSent(Commands{"GROUP alt.binaries.test", "XOVER 301-600", "GROUP alt.binaries.test", "XOVER 1-300",
                      "GROUP alt.binaries.test", "Quit"});
  EXPECT_TRUE(Code::ServerNNTPErrorOpen);
  EXPECT_EQ(Stored(), (std::vector<std::string>{"600/301"}));
  EXPECT_TRUE(Column("Select count(*) from Files").at(0) == "0");
}

// The next batch is fetched while one is analysed: its reply is taken only when that analysis has ended,
// and a stop or a refusal that comes meanwhile waits for it, so every batch is stored once or not at all.
TEST_P(HeaderScanSessionTest, TheNextBatchComesWhileOneIsAnalysed) {
  struct Case {
    std::string name;
    std::string refusal;  // the reply to the second XOVER; empty: the overviews
    bool stop;            // Stop pressed while the first batch waits
    Commands want;
    std::string stored;
    int files;
  };
  const std::string g = "GROUP alt.binaries.test";
  const std::vector<Case> cases = {
      {"stop", "", true, {g, "XOVER 301-600", g, "XOVER 1-300", g, "Quit"}, "600/1", 200},
      {"refused",
       "502 Permission denied",
       false,
       {g, "XOVER 301-600", g, "XOVER 1-300", g, "Quit"},
       "600/301",
       100},
      {"no articles",
       "423 No articles in that range",
       false,
       {g, "XOVER 301-600", g, "XOVER 1-300", g},
       "600/1",
       100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (w) w->Close();
    server = std::make_unique<fw_test::FakeNewsServer>();
    Exec("Delete From Files");
    ScanHostWindow& win = Open(600);
    if (!c.refusal.empty())
      server->SetOverride([r = c.refusal](const std::string& line) -> std::optional<std::string> {
        if (line == "XOVER 1-300") return r;
        return std::nullopt;
      });
    // The first reply is held back until the start's own status writer is done; then the first batch's
    // analysis waits for the write token while the second batch and the GROUP reply behind it arrive.
    fw_test::Delivery slow;
    slow.delay = std::chrono::milliseconds(500);
    slow.times = 1;
    server->SetDelivery("XOVER", slow);
    win.scan.pbStart_Action();
    ASSERT_TRUE(Until([&] { return fw::LiveThreadCount() == 0 && Sent().size() >= 2; }));
    Code::DBFree = false;
    ASSERT_TRUE(Until(
        [&] { return Sent().size() >= 5 && win.scan.News.Unread().ends_with(" alt.binaries.test\r\n"); }));
    EXPECT_TRUE(win.scan.Analyzing);
    EXPECT_EQ(Stored(), (std::vector<std::string>{"0/0"}));
    if (c.stop) win.scan.pbStart_Action();
    Code::DBFree = true;
    clock->Advance(100);
    ASSERT_TRUE(
        Until([&] { return win.scan.Paused || (!win.scan.Searching() && fw::LiveThreadCount() == 0); }));
    ExpectSent(c.want);
    EXPECT_EQ(Stored(), (std::vector<std::string>{c.stored}));
    EXPECT_EQ(Column("Select count(*) from Files where PartsFound=3").at(0), std::to_string(c.files));
    EXPECT_EQ(win.scan.TotalFilesFound + win.scan.rarsFound, c.files);
    EXPECT_EQ(Code::ServerNNTPErrorOpen, c.refusal.rfind("502", 0) == 0);
    if (c.stop) EXPECT_EQ(win.status, "All done.");
    ServerNNTPError::CloseIfOpen();
  }
}

TEST_P(HeaderScanSessionTest, SilenceThenReconnectAsksForTheSameBatch) {
  ScanHostWindow& win = Open(600);
  fw_test::Delivery silent;
  silent.silent = true;
  silent.times = 1;
  server->SetDelivery("XOVER", silent);
  win.scan.pbStart_Action();
  // The reply to the GROUP behind the silent XOVER is the last sign of life; the silence counts from it.
  ASSERT_TRUE(Until([&] { return Sent().size() >= 3 && win.scan.xoverCount1 == 1; }));
  clock->Advance(31000);
  win.scan.tScan_Action();
  EXPECT_EQ(win.status.rfind("No response since ", 0), 0u) << win.status;
  EXPECT_NE(win.status.find(". Will try to reconnect in 29 seconds..."), std::string::npos) << win.status;
  clock->Advance(30000);
  win.scan.tScan_Action();
  EXPECT_EQ(win.status, "Trying to reconnect to 127.0.0.1...");
  ASSERT_TRUE(Until([&] { return win.scan.Paused; }));
  EXPECT_EQ(server->Connections(), 2);
  // The first connection got the silent XOVER and the GROUP sent behind it.
  ExpectSent(Commands{"GROUP alt.binaries.test", "XOVER 301-600", "GROUP alt.binaries.test",
                      "GROUP alt.binaries.test", "XOVER 301-600", "GROUP alt.binaries.test", "XOVER 1-300",
                      "GROUP alt.binaries.test"});
  EXPECT_TRUE(win.busy) << "the search still runs";
}

TEST_P(HeaderScanSessionTest, UnansweredQuitLeavesTheWindowFree) {
  ScanHostWindow& win = Open(600);
  fw_test::Delivery silent;
  silent.silent = true;
  server->SetDelivery("QUIT", silent);
  fw_test::Delivery slow;
  slow.delay = std::chrono::milliseconds(300);
  server->SetDelivery("GROUP", slow);
  win.scan.pbStart_Action();
  ASSERT_TRUE(Until([&] { return Sent().size() >= 2; }));
  win.scan.pbStart_Action();  // stop: carried out at the next GROUP reply
  ASSERT_TRUE(Until([&] { return win.scan.State == "sent quit"; }));
  EXPECT_TRUE(win.busy);
  clock->Advance(31000);
  win.scan.tScan_Action();
  ASSERT_TRUE(Idle());
  EXPECT_FALSE(win.busy);
  EXPECT_EQ(win.status, "All done.");
  EXPECT_EQ(Stored(), (std::vector<std::string>{"600/301"})) << "the batch in flight was finished and stored";
}

TEST_P(HeaderScanSessionTest, FailedAnalysisStopsWithAMessage) {
  ScanHostWindow& win = Open(600);
  Exec("Drop Table Files");
  win.scan.pbStart_Action();
  ASSERT_TRUE(Idle());
  EXPECT_FALSE(win.scan.Analyzing);
  EXPECT_TRUE(Code::DBFree);
  ASSERT_EQ(boxes->Texts().size(), 1u);
  EXPECT_EQ(boxes->Texts()[0].rfind("The headers of this batch could not be stored", 0), 0u);
  EXPECT_EQ(Stored(), (std::vector<std::string>{"0/0"}));
  EXPECT_FALSE(win.busy);
}

TEST_P(HeaderScanSessionTest, ClosingMidScanEndsEverythingCleanly) {
  ScanHostWindow& win = Open(600);
  fw_test::Delivery slow;
  slow.chunkBytes = 512;
  slow.delay = std::chrono::milliseconds(5);
  server->SetDelivery("XOVER", slow);
  win.scan.pbStart_Action();
  ASSERT_TRUE(Until([&] { return win.scan.Analyzing || win.scan.xoverCount1 > 10; }));
  win.Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(fw::LiveThreadCount(), 0);
  EXPECT_TRUE(Code::DBFree);
  EXPECT_EQ(ScanPeer::Find("Fennick"), nullptr);
  w = nullptr;
}

// Stop while the server says nothing: the watchdog ends the session after its minute of silence and the
// window is ready for the next search.
TEST_P(HeaderScanSessionTest, StopWhileTheServerIsSilentLeavesStartEnabled) {
  ScanHostWindow& win = Open(600);
  fw_test::Delivery silent;
  silent.silent = true;
  silent.times = 1;
  server->SetDelivery("GROUP", silent);
  win.scan.pbStart_Action();
  ASSERT_TRUE(Until([&] { return Sent().size() >= 1; }));
  EXPECT_TRUE(win.arrows);
  win.scan.pbStart_Action();
  EXPECT_EQ(win.caption, "Wait...");
  EXPECT_FALSE(win.enabled);
  // The scan timer's own ticks: the one past the minute ends the session and switches the timer off.
  clock->Advance(62000);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(win.scan.tScan.GetMode(), fw::Timer::ModeOff);
  EXPECT_EQ(win.status, "All done.");
  EXPECT_EQ(win.caption, "Start Search");
  EXPECT_TRUE(win.enabled);
  EXPECT_FALSE(win.arrows);
  EXPECT_FALSE(win.busy);
  EXPECT_EQ(Stored(), (std::vector<std::string>{"0/0"}));
  // And it starts again.
  win.scan.pbStart_Action();
  ASSERT_TRUE(Until([&] { return win.scan.Paused; }));
  EXPECT_EQ(Stored(), (std::vector<std::string>{"600/1"}));
}

// A closed or failed connection while a reply is awaited is noticed at once: the error is reported, and
// the search goes on from the stored range on a new connection, asking for the batch in flight again,
// with the clock standing still. A close while a batch is analysed waits for that batch to be stored.
// No header is lost or analysed twice.
TEST_P(HeaderScanSessionTest, ACloseIsNoticedAtOnceAndTheBatchInFlightIsAskedAgain) {
  enum class Cut { MidOverviews, OverviewsWithoutEnd, BeforeGroupReply, HostNotFound, DuringAnalysis };
  struct Case {
    std::string name;
    Cut cut;
    std::string error;  // the status the failure shows
    Commands want;
  };
  const std::string g = "GROUP alt.binaries.test";
  const std::string lost = "Error: 102 - Connection lost.";
  const std::vector<Case> cases = {
      // The GROUP sent behind the cut XOVER never reaches the server.
      {"cut in the middle of the overviews",
       Cut::MidOverviews,
       lost,
       {g, "XOVER 301-600", g, "XOVER 301-600", g, "XOVER 1-300", g}},
      {"whole overview lines without the end line, then the close",
       Cut::OverviewsWithoutEnd,
       lost,
       {g, "XOVER 301-600", g, "XOVER 301-600", g, "XOVER 1-300", g}},
      {"closed before the group's reply",
       Cut::BeforeGroupReply,
       lost,
       {g, g, "XOVER 301-600", g, "XOVER 1-300", g}},
      {"host not found while the overviews are awaited",
       Cut::HostNotFound,
       "Error: 103 - Can't find server. Check the URL spelling.",
       {g, "XOVER 301-600", g, g, "XOVER 301-600", g, "XOVER 1-300", g}},
      // The first batch is stored, then the second is asked for again.
      {"the next overviews cut while a batch is analysed",
       Cut::DuringAnalysis,
       lost,
       {g, "XOVER 301-600", g, "XOVER 1-300", g, "XOVER 1-300", g}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (w) w->Close();
    w = nullptr;
    ASSERT_TRUE(fw_test::RunUntilIdle());
    ServerConnectionError::CloseIfOpen();
    server = std::make_unique<fw_test::FakeNewsServer>();
    Exec("Delete From Files");
    Exec("Delete From Newsgroups");
    ScanHostWindow& win = Open(600);
    fw_test::FakeNewsServer* s = server.get();
    // The server's hook is copied for each command: what it does once is marked here.
    auto once = std::make_shared<bool>(true);
    switch (c.cut) {
      case Cut::MidOverviews:
        server->SetDelivery("XOVER", {.dropAfterBytes = 2000, .times = 1});
        break;
      case Cut::OverviewsWithoutEnd:
        server->SetOverride([s, once](const std::string& line) -> std::optional<std::string> {
          if (line != "XOVER 301-600" || !*once) return std::nullopt;
          *once = false;
          std::string reply = "224 Overview information follows\r\n";
          for (int i = 300; i < 400; ++i) reply += GroupLine(i) + "\r\n";
          s->SetDelivery("XOVER", {.dropAfterBytes = reply.size(), .times = 1});
          return reply;
        });
        break;
      case Cut::BeforeGroupReply:
        server->SetDelivery("GROUP", {.dropAfterBytes = 0, .times = 1});
        break;
      case Cut::HostNotFound:
        server->SetDelivery("XOVER", {.silent = true, .times = 1});
        break;
      case Cut::DuringAnalysis:
        // The first overviews come late, so the start's own status writer is done before the token is
        // taken away; the second are cut while the first batch waits for the token.
        server->SetDelivery("XOVER", {.delay = std::chrono::milliseconds(500), .times = 1});
        server->SetOverride([s, once](const std::string& line) -> std::optional<std::string> {
          if (line == "XOVER 1-300" && *once) {
            *once = false;
            s->SetDelivery("XOVER", {.dropAfterBytes = 2000, .times = 1});
          }
          return std::nullopt;
        });
        break;
    }
    win.scan.pbStart_Action();
    if (c.cut == Cut::HostNotFound) {
      // No name lookup leaves this machine in a test: the socket's report is given to the scan as it
      // would come.
      ASSERT_TRUE(Until([&] { return Sent().size() >= 3 && win.scan.xoverCount1 == 1; }));
      win.scan.News_Error(fw::TCPSocket::kHostNotFound);
    }
    if (c.cut == Cut::DuringAnalysis) {
      ASSERT_TRUE(Until([&] { return fw::LiveThreadCount() == 0 && Sent().size() >= 2; }));
      Code::DBFree = false;
      ASSERT_TRUE(
          Until([&] { return win.scan.Analyzing && Sent().size() >= 4 && !win.scan.News.IsConnected(); }));
      EXPECT_EQ(server->Connections(), 1) << "no new connection while the batch waits";
      Code::DBFree = true;
      clock->Advance(100);  // the analysis asks for the token again
    }
    ASSERT_TRUE(Until([&] { return win.scan.Paused; }));
    EXPECT_NE(std::find(win.statuses.begin(), win.statuses.end(), c.error), win.statuses.end());
    EXPECT_TRUE(win.busy);
    EXPECT_EQ(server->Connections(), 2);
    ExpectSent(c.want);
    EXPECT_EQ(Stored(), (std::vector<std::string>{"600/1"}));
    EXPECT_EQ(Column("Select sum(PartsFound) from Files").at(0), "600");
    EXPECT_EQ(Column("Select count(*) from Files where PartsFound=3").at(0), "200");
    EXPECT_EQ(win.scan.HeadersProcessed, 600);
  }
}

// Nothing listens where the server should be: the refused connect is tried again at once, then after
// half a second, and the search starts as soon as the server is there.
TEST_P(HeaderScanSessionTest, ARefusedConnectIsTriedAgainAtOnceThenAfterTheBackOff) {
  ScanHostWindow& win = Open(600);
  // Refused meanwhile, and no other socket takes the port before the server comes back on it.
  const fw_test::HeldPort held(server->Port());
  server.reset();
  const auto refusals = [&] {
    return std::count(win.statuses.begin(), win.statuses.end(), "Error: 102 - Connection lost.");
  };
  win.scan.pbStart_Action();
  ASSERT_TRUE(Until([&] { return refusals() == 2; }));
  fw_test::RunUntil([] { return false; }, 200);
  EXPECT_EQ(refusals(), 2);
  EXPECT_EQ(win.status, "Error: 102 - Connection lost.");
  ASSERT_TRUE(Code::ServerConnectionErrorOpen);
  EXPECT_EQ(OpenWindowOf<ServerConnectionError>()->efErrorText->Text(), "Error: 102 - Connection lost.");
  EXPECT_EQ(win.caption, "Stop Search");
  EXPECT_TRUE(win.scan.Searching());
  server = std::make_unique<fw_test::FakeNewsServer>(held.Port());
  server->AddGroup("alt.binaries.test", 600, 1, 600);
  server->SetOverviewRange(1, 600, GroupLine);
  clock->Advance(499);
  fw_test::RunUntil([] { return false; }, 100);
  EXPECT_EQ(server->Connections(), 0);
  clock->Advance(1);
  ASSERT_TRUE(Until([&] { return win.scan.Paused; }));
  EXPECT_EQ(server->Connections(), 1);
  EXPECT_FALSE(Code::ServerConnectionErrorOpen) << "closed by the greeting";
  EXPECT_EQ(Stored(), (std::vector<std::string>{"600/1"}));
}

// A server that closes every connection before its greeting is a whole line: tried again at once, then
// after the back-off, and after the fifth the search stops and the connection-error window says why.
TEST_P(HeaderScanSessionTest, GreetingsThatNeverBecomeALineStopTheSearchAfterFive) {
  ScanHostWindow& win = Open(600);
  server->SetDelivery("GREETING", {.dropAfterBytes = 2});
  win.scan.pbStart_Action();
  // 0.5 + 1 + 2 seconds of back-off in all; each broken greeting is followed by a new connection, at
  // once or after the back-off.
  for (int i = 0; i < 40 && win.scan.Searching(); ++i) {
    ASSERT_TRUE(Until([&] { return !win.scan.Searching() || win.scan.BackingOff(); }));
    if (win.scan.BackingOff()) clock->Advance(250);
  }
  ASSERT_FALSE(win.scan.Searching());
  EXPECT_EQ(server->Connections(), 5);
  EXPECT_EQ(win.status, "All done.");
  EXPECT_EQ(win.caption, "Start Search");
  EXPECT_FALSE(win.busy);
  ASSERT_TRUE(Code::ServerConnectionErrorOpen);
  auto* box = OpenWindowOf<ServerConnectionError>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->efErrorText->Text(),
            "The server closed the connection before its greeting was complete, 5 times in a row.");
  clock->Advance(120000);
  fw_test::RunUntil([] { return false; }, 100);
  EXPECT_EQ(server->Connections(), 5);
  ServerConnectionError::CloseIfOpen();
}

// A "400" greeting (the provider's connection limit) and the close after it: the connection-error window
// shows the reply, and the search tries again a minute later, not at once.
TEST_P(HeaderScanSessionTest, ABusyServerIsAskedAgainAMinuteLater) {
  ScanHostWindow& win = Open(600);
  server->SetGreeting("400 too many connections, try again later");
  win.scan.pbStart_Action();
  ASSERT_TRUE(Until([&] { return Code::ServerConnectionErrorOpen && !win.scan.News.IsConnected(); }));
  auto* box = OpenWindowOf<ServerConnectionError>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->efErrorText->Text(), "400 too many connections, try again later");
  fw_test::RunUntil([] { return false; }, 200);
  clock->Advance(30000);
  EXPECT_EQ(server->Connections(), 1);
  EXPECT_TRUE(win.scan.Searching());
  server->SetGreeting("200 welcome back");
  clock->Advance(31000);
  ASSERT_TRUE(Until([&] { return win.scan.Paused; }));
  EXPECT_EQ(server->Connections(), 2);
  EXPECT_EQ(Stored(), (std::vector<std::string>{"600/1"}));
}

// A greeting that is no reply: it is in the log as it came, made visible, and so is the retry a minute
// later, which is no "no response". Each retry that fails again gives the open connection-error window
// the new text instead of closing it and opening another.
TEST_P(HeaderScanSessionTest, AGreetingThatIsNoReplyIsLoggedAndItsWindowKeptThroughRetries) {
  Code::DebugOn = true;
  ScanHostWindow& win = Open(600);
  server->SetGreeting("hello\x1b[2J");
  win.scan.pbStart_Action();
  ASSERT_TRUE(Until([&] { return Code::ServerConnectionErrorOpen; }));
  ServerConnectionError* box = OpenWindowOf<ServerConnectionError>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->efErrorText->Text(), "hello\u241b[2J");
  bool destroyed = false;
  box->OnDestroyed([&] { destroyed = true; });
  const auto shows = [&](const std::string& text) {
    ServerConnectionError* open = OpenWindowOf<ServerConnectionError>();
    return open && open->efErrorText->Text() == text;
  };
  server->SetGreeting("hello again");
  clock->Advance(61000);
  ASSERT_TRUE(Until([&] { return server->Connections() == 2 && shows("hello again"); }));
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(OpenWindowOf<ServerConnectionError>(), box);
  EXPECT_TRUE(Code::ServerConnectionErrorOpen);
  // A greeting that is accepted closes it.
  server->SetGreeting("200 welcome back");
  clock->Advance(61000);
  ASSERT_TRUE(Until([&] { return win.scan.Paused; }));
  EXPECT_FALSE(Code::ServerConnectionErrorOpen);
  EXPECT_EQ(server->Connections(), 3);

  auto log = fw::FolderItem::ApplicationFolder().Child(Profile().debugFileName);
  ASSERT_TRUE(log && log->Exists());
  auto in = fw::TextInputStream::Open(*log);
  ASSERT_TRUE(in);
  const std::string text = in->ReadAll();
  for (const std::string& line :
       {std::string("News.DataAvailable: Error: the greeting is no reply: hello\u241b[2J\r\n"),
        std::string("tScan.Action: Reconnecting a minute after: hello\u241b[2J\r\n"),
        std::string("News.DataAvailable: Error: the greeting is no reply: hello again\r\n"),
        std::string("tScan.Action: Reconnecting a minute after: hello again\r\n")})
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  EXPECT_EQ(text.find("No response from server"), std::string::npos) << text;
}

// Server text with escape sequences, BEL, NUL, C1 controls and bytes that are no UTF-8 reaches the
// connection-error window, the NNTP-error window and the debug log only as visible stand-ins.
TEST_P(HeaderScanSessionTest, ServerTextIsShownWithVisibleStandIns) {
  using namespace std::string_literals;
  const std::string controls = " \x1b[2J\x07 \0 \xc2\x9b \x9b end"s;
  const std::string shown = " \u241b[2J\u2407 \u2400 \ufffd\ufffd \ufffd end";
  enum class Where { Greeting, Group, Overviews, GroupAccepted };
  struct Case {
    std::string name;
    Where where;
    std::string reply;
    std::string window;  // what the error window shows; empty: no window
  };
  const std::vector<Case> cases = {
      {"refused greeting", Where::Greeting, "400 busy" + controls, "400 busy" + shown},
      {"refused group", Where::Group, "411 no such group" + controls, "411 no such group" + shown},
      {"refused overviews", Where::Overviews, "502 denied" + controls, "502 denied" + shown},
      {"accepted group reply, in the debug log", Where::GroupAccepted,
       "211 600 1 600 alt.binaries.test" + controls, ""},
  };
  Code::DebugOn = true;
  ScanHostWindow& win = Open(600);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerNNTPError::CloseIfOpen();
    ServerConnectionError::CloseIfOpen();
    Exec("Update Newsgroups Set BlobTop=0, BlobBottom=0");
    server->SetGreeting(c.where == Where::Greeting ? c.reply : "200 hi");
    // A copy: the server's thread may still answer the window's sign-off once the cases are gone.
    server->SetOverride([c](const std::string& line) -> std::optional<std::string> {
      if (c.where == Where::Overviews && line == "XOVER 301-600") return c.reply;
      if ((c.where == Where::Group || c.where == Where::GroupAccepted) && line == "GROUP alt.binaries.test")
        return c.reply + "\r\n";
      return std::nullopt;
    });
    win.scan.pbStart_Action();
    if (c.where == Where::Greeting) {
      ASSERT_TRUE(Until([&] { return Code::ServerConnectionErrorOpen; }));
      EXPECT_EQ(OpenWindowOf<ServerConnectionError>()->efErrorText->Text(), c.window);
    } else if (c.where == Where::Group) {
      ASSERT_TRUE(Until([&] { return Code::ServerNNTPErrorOpen; }));
      EXPECT_EQ(OpenWindowOf<ServerNNTPError>()->stError->Text(), c.window);
    } else if (c.where == Where::Overviews) {
      ASSERT_TRUE(Idle());
      ASSERT_TRUE(Code::ServerNNTPErrorOpen);
      EXPECT_EQ(OpenWindowOf<ServerNNTPError>()->stError->Text(), c.window);
    } else {
      // The fake server knows no group it did not select itself: the search ends at the overviews.
      ASSERT_TRUE(Idle());
    }
    if (win.scan.Searching()) {
      win.scan.pbStart_Action();
      win.scan.tScan_Action();
    }
    ASSERT_TRUE(Idle());
  }
  ServerNNTPError::CloseIfOpen();
  ServerConnectionError::CloseIfOpen();
  auto log = fw::FolderItem::ApplicationFolder().Child(Profile().debugFileName);
  ASSERT_TRUE(log && log->Exists());
  auto in = fw::TextInputStream::Open(*log);
  ASSERT_TRUE(in);
  const std::string text = in->ReadAll();
  EXPECT_NE(text.find("GroupSelected: Response: 211 600 1 600 alt.binaries.test" + shown + "\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("DoXover: XOVER refused: 502 denied" + shown + "\r\n"), std::string::npos) << text;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    const bool lineEnd = b == '\n' || (b == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
    EXPECT_TRUE(b >= 0x20 || lineEnd) << "control byte " << int(b) << " at " << i;
    EXPECT_NE(b, 0x7f);
    if (b == 0xc2 && i + 1 < text.size()) EXPECT_FALSE(static_cast<unsigned char>(text[i + 1]) < 0xa0);
  }
}

// The server's newest article lies below the scanned range (the group was renumbered): the group-reset
// window names the group, and the scan goes on downward from the range's bottom, 299 at a time, through
// numbers the server no longer has.
TEST_P(HeaderScanSessionTest, GroupRenumberedBelowTheScannedRange) {
  ScanHostWindow& win = Open(600, "", "", 5000, 1000);
  win.scan.pbStart_Action();
  ASSERT_TRUE(Until([&] { return win.scan.Paused; }));
  auto* reset = OpenWindowOf<GroupReset>();
  ASSERT_NE(reset, nullptr);
  EXPECT_EQ(reset->stGroup->Text(), "alt.binaries.test");
  const std::string g = "GROUP alt.binaries.test";
  ExpectSent(Commands{g, "XOVER 701-999", g, "XOVER 402-700", g, "XOVER 103-401", g, "XOVER 1-102", g});
  EXPECT_EQ(Stored(), (std::vector<std::string>{"5000/1"}));
  EXPECT_EQ(Column("Select sum(PartsFound) from Files").at(0), "600");
  reset->Close();
}

// An overview reply that never ends (lines without the "." line) is ended as an error once it has grown
// past any batch, whether it comes while nothing else runs or while the batch before it is analysed:
// the connection is dropped, the search ends with the error window, and nothing of it is stored.
TEST_P(HeaderScanSessionTest, EndlessOverviewReply) {
  struct Case {
    std::string name;
    bool secondBatch;  // the endless reply is the second one, arriving while the first is analysed
  };
  for (const Case& c : std::vector<Case>{{"alone", false}, {"during an analysis", true}}) {
    SCOPED_TRACE(c.name);
    if (w) w->Close();
    w = nullptr;
    ServerNNTPError::CloseIfOpen();
    server = std::make_unique<fw_test::FakeNewsServer>();
    Exec("Delete From Files");
    Exec("Delete From Newsgroups");
    ScanHostWindow& win = Open(600);
    const std::string endless = c.secondBatch ? "XOVER 1-300" : "XOVER 301-600";
    server->SetOverride([endless](const std::string& line) -> std::optional<std::string> {
      if (line != endless) return std::nullopt;
      std::string reply = "224 Overview information follows\r\n";
      for (int i = 0; i < 5000; ++i) reply += GroupLine(i % 300) + "\r\n";
      return reply;
    });
    if (c.secondBatch) {
      // The first batch's analysis waits for the token while the endless reply arrives.
      win.scan.pbStart_Action();
      ASSERT_TRUE(Until([&] { return fw::LiveThreadCount() == 0 && Sent().size() >= 2; }));
      Code::DBFree = false;
      ASSERT_TRUE(Until([&] { return win.scan.Analyzing && !win.scan.News.IsConnected(); }));
      Code::DBFree = true;
      clock->Advance(100);
    } else {
      win.scan.pbStart_Action();
    }
    ASSERT_TRUE(Idle());
    EXPECT_EQ(win.status, "All done.");
    EXPECT_EQ(win.caption, "Start Search");
    EXPECT_FALSE(win.busy);
    EXPECT_FALSE(win.scan.News.IsConnected());
    ASSERT_TRUE(Code::ServerNNTPErrorOpen);
    auto* box = OpenWindowOf<ServerNNTPError>();
    ASSERT_NE(box, nullptr);
    EXPECT_NE(box->stError->Text().find("without its end"), std::string::npos) << box->stError->Text();
    EXPECT_EQ(Stored(), (std::vector<std::string>{c.secondBatch ? "600/301" : "0/0"}));
    EXPECT_EQ(Column("Select count(*) from Files").at(0), c.secondBatch ? "100" : "0");
  }
  ServerNNTPError::CloseIfOpen();
}

// Files of 1,000 parts, so rows grow over many batches and the scan keeps their part numbers.
std::string BigFileLine(uint64_t i) {
  return Line(static_cast<int64_t>(i + 1),
              "Movie - film" + std::to_string(i / 1000) + ".avi (" + std::to_string(i % 1000 + 1) + "/1000)");
}

// A stop or a close may land at any stage of a session. Whatever it interrupts, the stored range never
// covers an article whose part is not stored with it, and the next search (in the same window, or in a
// new one after a close; after a reset too) ends with every file complete.
TEST_P(HeaderScanSessionTest, StopOrCloseAtEveryStage) {
  fw::SetClock(nullptr);  // the analysis gives way on the real clock, so a stop can land inside it
  enum class Stage {
    Connecting,
    GroupAwaited,
    OverviewsAwaited,
    TokenAwaited,
    AnalysingGroupAwaited,
    AnalysingOverviewsAwaited,
    AnalysingOverviewsHere,
    Paused
  };
  struct Case {
    std::string name;
    Stage stage;
    bool close;
    bool reset = false;  // the group is reset before the next search
  };
  const std::vector<Case> cases = {
      {"connecting", Stage::Connecting, false},
      {"group reply awaited", Stage::GroupAwaited, false},
      {"overviews awaited", Stage::OverviewsAwaited, false},
      {"analysis waits for the token", Stage::TokenAwaited, false},
      {"analysis runs, GROUP reply awaited", Stage::AnalysingGroupAwaited, false},
      {"analysis runs, next overviews awaited", Stage::AnalysingOverviewsAwaited, false},
      {"analysis runs, next overviews here", Stage::AnalysingOverviewsHere, false},
      {"pause", Stage::Paused, false},
      {"analysis runs, then reset", Stage::AnalysingOverviewsAwaited, false, true},
      {"close while connecting", Stage::Connecting, true},
      {"close, overviews awaited", Stage::OverviewsAwaited, true},
      {"close, analysis waits for the token", Stage::TokenAwaited, true},
      {"close, analysis runs, GROUP reply awaited", Stage::AnalysingGroupAwaited, true},
      {"close, analysis runs, next overviews awaited", Stage::AnalysingOverviewsAwaited, true},
      {"close, analysis runs, next overviews here", Stage::AnalysingOverviewsHere, true},
      {"close in the pause", Stage::Paused, true},
  };
  const int64_t last = 12000;
  const std::string end = "\r\n.\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (w) w->Close();
    w = nullptr;
    ASSERT_TRUE(fw_test::RunUntilIdle());
    Code::DBFree = true;
    server = std::make_unique<fw_test::FakeNewsServer>();
    Exec("Delete From Files");
    Exec("Delete From Newsgroups");
    Exec("Delete From Servers");
    ScanHostWindow* win = &Open(last);
    server->SetOverviewRange(1, last, BigFileLine);
    const int64_t serverID = win->scan.TheServerID;
    // Big batches: an analysis lasts long enough for the stop to land inside it.
    win->scan.BatchSize = 3000;
    fw_test::Delivery slow;
    slow.delay = std::chrono::milliseconds(300);
    slow.times = 1;
    if (c.stage == Stage::GroupAwaited) server->SetDelivery("GROUP", slow);
    if (c.stage == Stage::OverviewsAwaited || c.stage == Stage::TokenAwaited ||
        c.stage == Stage::AnalysingOverviewsHere)
      server->SetDelivery("XOVER", slow);
    if (c.stage == Stage::AnalysingGroupAwaited) {
      fw_test::Delivery late;
      late.delay = std::chrono::milliseconds(50);
      server->SetDelivery("GROUP", late);
    }
    if (c.stage == Stage::AnalysingOverviewsAwaited) {
      fw_test::Delivery late;
      late.delay = std::chrono::milliseconds(30);
      late.chunkBytes = 64 * 1024;
      server->SetDelivery("XOVER", late);
    }
    bool stolen = false;
    auto analysing = [&] { return win->scan.Analyzing && !Code::DBFree && win->scan.BatchesStored >= 1; };
    win->scan.pbStart_Action();
    bool landed = true;
    switch (c.stage) {
      case Stage::Connecting:
        break;
      case Stage::GroupAwaited:
        landed = Until([&] { return win->scan.Connected && win->scan.State == "sent group"; });
        break;
      case Stage::OverviewsAwaited:
        landed = Until([&] { return win->scan.State == "sent xover" && !win->scan.Analyzing; });
        break;
      case Stage::TokenAwaited:
        // The token is taken while the first overviews are awaited, so their analysis waits for it.
        landed = Until([&] {
          if (!stolen && win->scan.State == "sent xover" && !win->scan.Analyzing && Code::DBFree) {
            Code::DBFree = false;
            stolen = true;
          }
          return stolen && win->scan.Analyzing;
        });
        break;
      case Stage::AnalysingGroupAwaited:
        landed = Until([&] { return analysing() && win->scan.State == "sent group"; });
        break;
      case Stage::AnalysingOverviewsAwaited:
        landed = Until([&] {
          return analysing() && win->scan.State == "sent xover" &&
                 win->scan.News.Unread().find(end) == std::string_view::npos;
        });
        break;
      case Stage::AnalysingOverviewsHere:
        // The first analysis waits for the token until the next overviews are here, then runs.
        landed = Until([&] {
          if (!stolen && win->scan.State == "sent xover" && !win->scan.Analyzing && Code::DBFree) {
            Code::DBFree = false;
            stolen = true;
          }
          return stolen && win->scan.Analyzing && win->scan.State == "sent xover" &&
                 win->scan.News.Unread().find(end) != std::string_view::npos;
        });
        Code::DBFree = true;
        stolen = false;
        landed = landed && Until([&] {
                   return win->scan.Analyzing && !Code::DBFree && win->scan.State == "sent xover" &&
                          win->scan.News.Unread().find(end) != std::string_view::npos;
                 });
        break;
      case Stage::Paused:
        landed = Until([&] { return win->scan.Paused; });
        break;
    }
    ASSERT_TRUE(landed);
    if (c.close) {
      win->Close();
      w = win = nullptr;
      if (stolen) Code::DBFree = true;
      ASSERT_TRUE(fw_test::RunUntilIdle());
    } else {
      ASSERT_EQ(win->caption, "Stop Search");
      win->scan.pbStart_Action();
      if (stolen) Code::DBFree = true;
      ASSERT_TRUE(Idle());
      EXPECT_EQ(win->status, "All done.");
      EXPECT_EQ(win->caption, "Start Search");
      EXPECT_TRUE(win->enabled);
      EXPECT_FALSE(win->arrows);
    }
    EXPECT_TRUE(Code::DBFree);

    // Every article in the stored range is in a row, and no more.
    const std::vector<std::string> stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    const int64_t top = std::stoll(stored[0]);
    const int64_t bottom = std::stoll(stored[0].substr(stored[0].find('/') + 1));
    const int64_t inRange = top == 0 ? 0 : std::min(top, last) - std::max<int64_t>(bottom, 1) + 1;
    EXPECT_EQ(Column("Select coalesce(sum(PartsFound), 0) from Files").at(0), std::to_string(inRange))
        << "stored range " << stored[0];

    if (c.reset) {
      Exec("Update Newsgroups Set BlobTop=0, BlobBottom=0");
      Exec("Delete From Files");
    }
    if (!win) {
      w = win = fw::OpenWindow<ScanHostWindow>(Profile());
      ASSERT_TRUE(win->scan.LoadTheServer(serverID));
      win->chosen = group;
      win->scan.TheGroupID = group;
    }
    server->SetDelivery("GROUP", {});
    server->SetDelivery("XOVER", {});
    win->scan.pbStart_Action();
    ASSERT_TRUE(Until([&] { return win->scan.Paused; }));
    EXPECT_EQ(Column("Select sum(PartsFound) from Files").at(0), std::to_string(last));
    EXPECT_EQ(Column("Select count(*) from Files where PartsFound=TotalParts").at(0), "12");
  }
}

// The analysis waits in the writers' queue like every writer: a write asked for while a batch is stored
// runs once that batch is stored, before the next one, whose overviews are already here.
TEST_P(HeaderScanSessionTest, AWriteAskedDuringABatchRunsRightAfterIt) {
  FakePeer orvex;
  ScanPeer::Register(Profile().peerTool, &orvex);
  ScanHostWindow& win = Open(1200);
  orvex.group = group;
  int64_t asked = -1, storedWhenWritten = -1;
  Code::SqlStatement mark("Update Settings Set DebugOn='True'");
  mark.run = [&](fw::Database& db) {
    storedWhenWritten = win.scan.BatchesStored;
    return db.Execute("Update Settings Set DebugOn='True'");
  };
  // Asked for as the second batch hands its rows over, its range committed and the token still held;
  // the analysis then gives way, as it does every millisecond, so the writer tries for the token once.
  orvex.onAdd = [&] {
    if (asked >= 0 || win.scan.BatchesStored < 2) return;
    asked = win.scan.BatchesStored;
    Code::SaveToDB({mark}, Code::kNoCallBack);
    fw::Thread::YieldCurrent();
    fw::Thread::YieldCurrent();
  };
  win.scan.pbStart_Action();
  ASSERT_TRUE(Until([&] { return win.scan.Paused && fw::LiveThreadCount() == 0; }));
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(storedWhenWritten, asked) << "the next batch was stored first";
  EXPECT_EQ(Column("Select DebugOn from Settings"), std::vector<std::string>{"True"});
  EXPECT_EQ(Stored(), (std::vector<std::string>{"1200/1"}));
  ScanPeer::Unregister(Profile().peerTool, &orvex);
}

// Only overview lines are counted and analysed: a status line over 50 characters, as a server gives with
// 7-digit article numbers ("224 Overview information for 1000001-1000300 follows"), is none of them.
TEST_P(HeaderScanSessionTest, ALongStatusLineIsNoOverviewLine) {
  constexpr int64_t kFirst = 1000001, kLast = 1000600;
  ScanHostWindow& win = Open(300);
  server->AddGroup("alt.binaries.test", kLast - kFirst + 1, kFirst, kLast);
  server->SetOverride([](const std::string& line) -> std::optional<std::string> {
    if (line.rfind("XOVER ", 0) != 0) return std::nullopt;
    const int64_t lo = std::stoll(line.substr(6)), hi = std::stoll(line.substr(line.find('-') + 1));
    const std::string status = "224 Overview information for " + line.substr(6) + " follows";
    EXPECT_GT(status.size(), 50u);
    std::string reply = status + "\r\n";
    for (int64_t n = lo; n <= hi; ++n) {
      const int64_t i = n - kFirst;
      reply +=
          Line(n, "Pictures - pic" + std::to_string(i / 3) + ".jpg (" + std::to_string(i % 3 + 1) + "/3)") +
          "\r\n";
    }
    return reply + ".";
  });
  win.scan.pbStart_Action();
  ASSERT_TRUE(Until([&] { return win.scan.Paused && fw::LiveThreadCount() == 0; }));
  ExpectSent(Commands{"GROUP alt.binaries.test", "XOVER 1000301-1000600", "GROUP alt.binaries.test",
                      "XOVER 1000001-1000300", "GROUP alt.binaries.test"});
  EXPECT_EQ(win.scan.HeadersProcessed, kLast - kFirst + 1);
  EXPECT_EQ(Column("Select count(*) from Files").at(0), "200");
  EXPECT_EQ(Column("Select count(*) from Files where PartsFound=3").at(0), "200");
}

// The analysis leaves the checkpoints of the write-ahead log to a thread of their own: none of its commits,
// which the next batch waits for, writes the database file, and the log is checkpointed all the same. One
// growing file: every batch writes its whole part list again, so the log passes the checkpoint's size.
TEST_P(HeaderScanSessionTest, TheScansCommitsLeaveTheCheckpointsToAnotherThread) {
  constexpr int64_t kParts = 40000;
  ScanHostWindow& win = Open(kParts);
  server->SetOverviewRange(1, kParts, [](uint64_t i) {
    return Line(static_cast<int64_t>(i + 1), "Pictures - big.jpg (" + std::to_string(i + 1) + "/40000)");
  });
  fw_test::DatabaseFileWrites writes(DBPath());
  win.scan.pbStart_Action();
  ASSERT_TRUE(Until([&] { return win.scan.Paused && fw::LiveThreadCount() == 0; }, 120000));
  EXPECT_EQ(win.scan.HeadersProcessed, kParts);
  EXPECT_EQ(Column("Select PartsFound from Files"), std::vector<std::string>{"40000"});
  EXPECT_EQ(writes.OnThisThread(), 0) << "a commit of the scan checkpointed the log";
  EXPECT_TRUE(Until([&] { return writes.OnOtherThreads() > 0; }));
}

INSTANTIATE_TEST_SUITE_P(Profiles, HeaderScanSessionTest,
                         ::testing::Values(&ScanProfile::Fennick(), &ScanProfile::Orvex()),
                         [](const ::testing::TestParamInfo<const ScanProfile*>& p) { return p.param->tool; });

}  // namespace
