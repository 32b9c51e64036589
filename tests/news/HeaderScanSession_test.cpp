// The header scan session against the fake news server: whole scans, log-on variants, refusals,
// silence and reconnect on the injectable clock, stopping at each stage, a failed analysis, the
// hand-over of RAR-set rows, and closing the window in the middle of a scan.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ScanTestSupport.h"
#include "app/CodeDatabase.h"
#include "framework/Clock.h"
#include "framework/Thread.h"
#include "setup/ServerConnectionError.h"
#include "setup/ServerNNTPError.h"
#include "support/FakeNewsServer.h"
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

struct FakeOrvex final : ScanPeer {
  int64_t group = 0;
  bool want = true;
  std::vector<int64_t> added, updated;
  int64_t PeerGroupID() override { return group; }
  bool PeerBusy() override { return true; }
  bool PeerWantUpdates() override { return want; }
  void AddRowFromPeer(int64_t id, fw::Database&) override { added.push_back(id); }
  void UpdateRowFromPeer(int64_t id, fw::Database&) override { updated.push_back(id); }
};

class HeaderScanSessionTest : public scan_test::ScanTest {
 protected:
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
    w = fw::OpenWindow<ScanHostWindow>();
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
      ADD_FAILURE() << "state " << w->scan.State;
    }
    return ok;
  }
  bool Idle() {
    return Until([&] { return !w->scan.Searching() && fw::LiveThreadCount() == 0; });
  }
  Commands Sent() { return server->Commands(); }
  std::vector<std::string> Stored() {
    return Column("Select BlobTop || '/' || BlobBottom from Newsgroups where ID=" + std::to_string(group));
  }

  std::unique_ptr<fw_test::FakeNewsServer> server;
  std::shared_ptr<fw::ManualClock> clock;
  ScanHostWindow* w = nullptr;
  int64_t group = 0;
};

TEST_F(HeaderScanSessionTest, ScansTheWholeGroupThenPausesAndStops) {
  FakeOrvex orvex;
  ScanPeer::Register("Orvex", &orvex);
  ScanHostWindow& win = Open(700);
  orvex.group = group;
  win.scan.pbStart_Action();
  EXPECT_EQ(win.caption, "Stop Search");
  EXPECT_TRUE(win.busy);
  ASSERT_TRUE(Until([&] { return win.scan.Paused; }));
  EXPECT_EQ(Sent(),
            (Commands{"GROUP alt.binaries.test", "XOVER 401-700", "GROUP alt.binaries.test", "XOVER 102-400",
                      "GROUP alt.binaries.test", "XOVER 1-101", "GROUP alt.binaries.test"}));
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
  ScanPeer::Unregister("Orvex", &orvex);
}

TEST_F(HeaderScanSessionTest, NewArticlesAfterThePauseAndNewToReady) {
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
  EXPECT_EQ(Sent(), (Commands{"GROUP alt.binaries.test", "XOVER 301-450", "GROUP alt.binaries.test"}));
  EXPECT_EQ(Stored(), (std::vector<std::string>{"450/1"}));
  // A new search turns the last search's "New" rows into "Ready".
  win.scan.pbStart_Action();
  win.scan.tPause_Action();
  ASSERT_TRUE(Idle());
  win.scan.pbStart_Action();
  for (int i = 0; i < win.list->ListCount(); ++i) EXPECT_NE(win.list->Cell(i, 6), "New");
  ASSERT_TRUE(Until(
      [&] { return Column("Select count(*) from Files where Status='New' and Ext<>'rar'").at(0) == "0"; }));
}

TEST_F(HeaderScanSessionTest, LogOnVariants) {
  struct Case {
    std::string name;
    fw_test::FakeAuth auth;
    std::string greeting;
    Commands want;
    bool errorWindow;
  };
  fw_test::FakeAuth ok{"me", "secret", true};
  fw_test::FakeAuth userOnly = ok;
  userOnly.userAlone = true;  // USER answered 281: PASS is still sent
  fw_test::FakeAuth wrong{"me", "other", true};
  const std::vector<Case> cases = {
      {"user and password",
       ok,
       "200 hi",
       {"AUTHINFO USER me", "AUTHINFO PASS secret", "GROUP alt.binaries.test"},
       false},
      {"user answered 2xx",
       userOnly,
       "201 hi",
       {"AUTHINFO USER me", "AUTHINFO PASS secret", "GROUP alt.binaries.test"},
       false},
      {"password refused", wrong, "200 hi", {"AUTHINFO USER me", "AUTHINFO PASS secret"}, true},
      {"greeting refused", ok, "502 go away", {}, true},
  };
  ScanHostWindow& win = Open(10, "me", "secret");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server->SetAuth(c.auth);
    server->SetGreeting(c.greeting);
    server->ClearCommands();
    ServerConnectionError::CloseIfOpen();
    win.scan.pbStart_Action();
    ASSERT_TRUE(Until([&] {
      return win.scan.Paused ||
             (c.errorWindow && Code::ServerConnectionErrorOpen && Sent().size() >= c.want.size());
    }));
    Commands sent = Sent();
    sent.resize(std::min(sent.size(), c.want.size()));
    EXPECT_EQ(sent, c.want);
    // Stop works whether the log-on went through or keeps failing.
    win.scan.pbStart_Action();
    win.scan.tPause_Action();
    win.scan.tScan_Action();
    ASSERT_TRUE(Idle());
    EXPECT_EQ(win.status, "All done.");
    EXPECT_FALSE(win.busy);
  }
  for (const std::string& c : Sent())
    EXPECT_EQ(c.find("secret"), std::string::npos) << "no password after a refusal";
}

TEST_F(HeaderScanSessionTest, RefusedGroupAndXover) {
  ScanHostWindow& win = Open(600);
  server->SetOverride([](const std::string& line) -> std::optional<std::string> {
    if (line == "GROUP alt.binaries.test") return std::string("411 No such group");
    return std::nullopt;
  });
  win.scan.pbStart_Action();
  ASSERT_TRUE(Until([&] { return Code::ServerNNTPErrorOpen; }));
  win.scan.pbStart_Action();
  win.scan.tScan_Action();
  ASSERT_TRUE(Idle());
  EXPECT_EQ(win.status, "All done.");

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
  EXPECT_EQ(Sent(), (Commands{"GROUP alt.binaries.test", "XOVER 301-600", "GROUP alt.binaries.test",
                              "XOVER 1-300", "GROUP alt.binaries.test", "Quit"}));
  EXPECT_TRUE(Code::ServerNNTPErrorOpen);
  EXPECT_EQ(Stored(), (std::vector<std::string>{"600/301"}));
  EXPECT_TRUE(Column("Select count(*) from Files").at(0) == "0");
}

// The next batch is fetched while one is analysed: its reply is taken only when that analysis has ended,
// and a stop or a refusal that comes meanwhile waits for it, so every batch is stored once or not at all.
TEST_F(HeaderScanSessionTest, TheNextBatchComesWhileOneIsAnalysed) {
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
    EXPECT_EQ(Sent(), c.want);
    EXPECT_EQ(Stored(), (std::vector<std::string>{c.stored}));
    EXPECT_EQ(Column("Select count(*) from Files where PartsFound=3").at(0), std::to_string(c.files));
    EXPECT_EQ(win.scan.TotalFilesFound + win.scan.rarsFound, c.files);
    EXPECT_EQ(Code::ServerNNTPErrorOpen, c.refusal.rfind("502", 0) == 0);
    if (c.stop) EXPECT_EQ(win.status, "All done.");
    ServerNNTPError::CloseIfOpen();
  }
}

TEST_F(HeaderScanSessionTest, SilenceThenReconnectAsksForTheSameBatch) {
  ScanHostWindow& win = Open(600);
  fw_test::Delivery silent;
  silent.silent = true;
  silent.times = 1;
  server->SetDelivery("XOVER", silent);
  win.scan.pbStart_Action();
  ASSERT_TRUE(Until([&] { return Sent().size() >= 2; }));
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
  EXPECT_EQ(Sent(), (Commands{"GROUP alt.binaries.test", "XOVER 301-600", "GROUP alt.binaries.test",
                              "GROUP alt.binaries.test", "XOVER 301-600", "GROUP alt.binaries.test",
                              "XOVER 1-300", "GROUP alt.binaries.test"}));
  EXPECT_TRUE(win.busy) << "the search still runs";
}

TEST_F(HeaderScanSessionTest, UnansweredQuitLeavesTheWindowFree) {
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

TEST_F(HeaderScanSessionTest, FailedAnalysisStopsWithAMessage) {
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

TEST_F(HeaderScanSessionTest, ClosingMidScanEndsEverythingCleanly) {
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

}  // namespace
