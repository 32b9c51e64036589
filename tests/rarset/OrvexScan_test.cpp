// The RAR-set browser's search against the fake news server on the manual clock, with the newsgroup
// browser open beside it: each lists its own kind of file, and the one that accepts updates lists what
// the other one's search finds.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OrvexTestSupport.h"
#include "app/CodeDatabase.h"
#include "framework/Clock.h"
#include "framework/PushButton.h"
#include "framework/StaticText.h"
#include "framework/Thread.h"
#include "framework/Timer.h"
#include "support/FakeNewsServer.h"

namespace {

// Three parts per file: RAR volumes, PAR2 volumes and pictures in turn.
std::string SetLine(uint64_t i) {
  const uint64_t file = i / 3;
  const std::string n = std::to_string(file);
  const std::string name = file % 3 == 0   ? "holiday.part" + n + ".rar"
                           : file % 3 == 1 ? "holiday.vol" + n + ".par2"
                                           : "cover" + n + ".jpg";
  return std::to_string(i + 1) + "\tHoliday - " + name + " (" + std::to_string(i % 3 + 1) +
         "/3)\tposter <p@x.example>\tSun, 04 Jan 2026 10:11:12 +0000\t<" + std::to_string(i + 1) +
         "@x.example>\t\t20000\t100";
}

class OrvexScanTest : public orvex_test::OrvexTest {
 protected:
  void SetUp() override {
    OrvexTest::SetUp();
    server = std::make_unique<fw_test::FakeNewsServer>();
    server->AddGroup("alt.binaries.sets", 390, 1, 390);
    server->SetOverviewRange(1, 390, SetLine);
    Exec(
        "Insert into Servers (ID, Name, URL, Username, Password, Port) values (3, 'Local', '127.0.0.1', '', "
        "'', " +
        std::to_string(server->Port()) + ")");
    Exec(
        "Insert into Newsgroups (ID, Name, Groupname, ServersID, BlobTop, BlobBottom) values (30, "
        "'alt.binaries.sets', 'alt.binaries.sets', 3, 0, 0)");
    Exec("Update Settings_Orvex Set ServersID=3");
    Exec("Update Settings_Fennick Set ServersID=3");
    clock = std::make_shared<fw::ManualClock>();
    fw::SetClock(clock);
  }
  void TearDown() override {
    // The writers of the closing windows race for the token and retry on the real clock.
    fw::SetClock(nullptr);
    OrvexTest::TearDown();
    server.reset();
  }
  // Runs the event loop until done, moving the clock on a tenth of a second every 30 ms, so threads that
  // retry for the write token get their turn while the watchdog stays far off.
  bool Until(const std::function<bool()>& done) {
    for (int i = 0; i < 500; ++i) {
      if (fw_test::RunUntil(done, 30)) return true;
      clock->Advance(100);
    }
    return false;
  }
  // Runs a search of the window until it pauses, then stops it.
  template <class W>
  void Search(W& w, const std::function<void()>& started = {}) {
    w.pbStart->Push();
    ASSERT_EQ(w.pbStart->Caption(), "Stop Search");
    if (started) started();
    ASSERT_TRUE(Until([&] {
      const std::string text = w.stStatus->Text();
      if (text.find("Found:") != std::string::npos && (found.empty() || found.back() != text))
        found.push_back(text);
      return w.scan.Paused;
    })) << w.stStatus->Text();
    w.pbStart->Push();
    w.scan.tPause_Action();
    ASSERT_TRUE(Until([&] { return !w.scan.Searching() && fw::LiveThreadCount() == 0; }));
    EXPECT_EQ(w.stStatus->Text(), "All done.");
    EXPECT_FALSE(w.Busy);
  }
  template <class W>
  void ResetThenSearch(const std::string& resetItem, bool reopen);
  static std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  }

  std::unique_ptr<fw_test::FakeNewsServer> server;
  std::shared_ptr<fw::ManualClock> clock;
  // The progress texts of the search, in turn.
  std::vector<std::string> found;
};

TEST_F(OrvexScanTest, ListsTheRarSetFilesAndHandsTheOthersToTheAcceptingNewsgroupBrowser) {
  Orvex& w = OpenTool<Orvex>();
  ChooseGroup(w, "alt.binaries.sets");
  Fennick& f = OpenTool<Fennick>();
  ChooseGroup(f, "alt.binaries.sets");
  fw_test::Activate(f);
  ASSERT_TRUE(Choose("mFNKAccept"));
  // A first run's blink that has just highlighted the Download button.
  w.FirstRun = true;
  w.FirstRunTimer->SetMode(fw::Timer::ModeMultiple);
  w.pbDownload->SetHighlighted(true);
  Search(w, [&] {
    EXPECT_EQ(w.FirstRunTimer->GetMode(), fw::Timer::ModeOff);
    EXPECT_FALSE(w.pbDownload->Highlighted());
  });

  EXPECT_EQ(server->Commands().front(), "GROUP alt.binaries.sets");
  EXPECT_EQ(One("Select BlobTop || '/' || BlobBottom from Newsgroups where ID=30"), "390/1");
  // 130 files of three parts in two batches (91-390, then 1-90): 44 RAR, 43 PAR2 and 43 pictures.
  EXPECT_EQ(One("Select count(*) from Files where PartsFound=3 and Status='New'"), "130");
  EXPECT_EQ(w.scan.TotalFilesFound, 87);
  EXPECT_EQ(w.scan.rarsFound, 43);
  // The counts before the first batch, and at the end those of the whole search.
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.front(), "Searching for files. Found: 0.");
  EXPECT_EQ(found.back(), "Searching for files. Found: 87. Other files found: 43. (View with Fennick.)");
  ASSERT_EQ(w.list->ListCount(), 87);
  for (const std::string& ext : ColumnOf(w.list, FileRows::kExt))
    EXPECT_TRUE(ext == "rar" || ext == "par2") << ext;
  EXPECT_EQ(Sorted(ColumnOf(w.list, FileRows::kType)).front(), "PAR2");
  for (const std::string& p : ColumnOf(w.list, FileRows::kPercent)) EXPECT_EQ(p, "100");
  ASSERT_EQ(f.list->ListCount(), 43);
  for (const std::string& ext : ColumnOf(f.list, FileRows::kExt)) EXPECT_EQ(ext, "jpg");

  // A reload lists the same rows from the database.
  const auto listed = Sorted(ColumnOf(w.list, FileRows::kID));
  w.CallLoadFiles();
  ASSERT_TRUE(Until([] { return fw::LiveThreadCount() == 0; }));
  EXPECT_EQ(Sorted(ColumnOf(w.list, FileRows::kID)), listed);
}

TEST_F(OrvexScanTest, TakesTheRarSetFilesThatTheNewsgroupBrowsersSearchFinds) {
  Orvex& w = OpenTool<Orvex>();
  ChooseGroup(w, "alt.binaries.sets");
  Fennick& f = OpenTool<Fennick>();
  ChooseGroup(f, "alt.binaries.sets");
  // Accepting, the RAR-set browser stands aside: the search may start and its RAR-set files go over.
  fw_test::Activate(w);
  ASSERT_TRUE(Choose("mRARAccept"));
  Search(f);
  EXPECT_EQ(f.scan.rarsFound, 87);
  ASSERT_EQ(w.list->ListCount(), 87);
  EXPECT_EQ(ColumnOf(w.list, FileRows::kPercent), std::vector<std::string>(87, "100"));
  EXPECT_EQ(f.list->ListCount(), 43);
  // Still standing aside until the user ends accept mode.
  EXPECT_TRUE(w.Busy);
  fw_test::Activate(w);
  ASSERT_TRUE(Choose("mRARAccept"));
  EXPECT_FALSE(w.Busy);
}

// Each browser's Reset waits for its writer, here held up by another writer holding the write token:
// until the reset is stored the window stays busy and Start stays off, and the search after it reads the
// range the reset stored, so it finds every file of the group, the ones posted meanwhile too.
template <class W>
void OrvexScanTest::ResetThenSearch(const std::string& resetItem, bool reopen) {
  W* w = &OpenTool<W>();
  ChooseGroup(*w, "alt.binaries.sets");
  Search(*w);
  ASSERT_EQ(One("Select BlobTop || '/' || BlobBottom from Newsgroups where ID=30"), "390/1");
  ASSERT_TRUE(Code::LockDB());
  fw_test::Activate(*w);
  ASSERT_TRUE(Choose(resetItem));
  EXPECT_TRUE(w->Busy);
  EXPECT_FALSE(w->pbStart->Enabled());
  if (reopen) {
    // Closed and opened again while the reset waits: the new window reads the range not yet reset.
    // Its frame and settings are stored after the reset, so two writers wait.
    // (The writers never go idle meanwhile, so the window is opened without waiting for idleness.)
    w->Close();
    w = &W::Get();
    w->Show();
    ASSERT_TRUE(fw_test::Choose(w->pmGroups, "alt.binaries.sets"));
    ASSERT_TRUE(Until([&] { return fw::LiveThreadCount() == 2 && w->list->ListCount() > 0; }));
  }
  // New posts, and Start while the reset waits: nothing starts.
  server->AddGroup("alt.binaries.sets", 480, 1, 480);
  server->SetOverviewRange(1, 480, SetLine);
  const size_t sent = server->Commands().size();
  w->pbStart->Push();
  w->pbStart_Action();
  EXPECT_EQ(w->pbStart->Caption(), "Start Search");
  EXPECT_EQ(server->Commands().size(), sent);
  if (!reopen) {
    // A reload meanwhile lists the rows about to go.
    w->CallLoadFiles();
    ASSERT_TRUE(Until([] { return fw::LiveThreadCount() == 1; }));
    EXPECT_TRUE(w->Busy);
  }

  Code::DBFree = true;
  ASSERT_TRUE(Until([&] { return !w->Busy && fw::LiveThreadCount() == 0; }));
  EXPECT_TRUE(w->pbStart->Enabled());
  EXPECT_EQ(w->list->ListCount(), 0);
  EXPECT_EQ(w->BlobTop, 0);
  EXPECT_EQ(One("Select count(*) from Files"), "0");
  Search(*w);
  EXPECT_EQ(One("Select BlobTop || '/' || BlobBottom from Newsgroups where ID=30"), "480/1");
  EXPECT_EQ(One("Select count(*) from Files where PartsFound=3"), "160");
  w->Close();
  ASSERT_TRUE(Until([] { return fw::LiveThreadCount() == 0; }));
}

TEST_F(OrvexScanTest, ResetHeldUpByAnotherWriterThenSearchFindsEveryFile) {
  // Each browser, its window kept open or closed and opened again while the reset waits.
  for (const bool reopen : {false, true}) {
    for (const bool orvex : {true, false}) {
      SCOPED_TRACE(std::string(orvex ? "Orvex" : "Fennick") + (reopen ? ", opened again" : ""));
      server->AddGroup("alt.binaries.sets", 390, 1, 390);
      server->SetOverviewRange(1, 390, SetLine);
      Exec("Update Newsgroups Set BlobTop=0, BlobBottom=0 where ID=30");
      Exec("Delete from Files");
      if (orvex)
        ResetThenSearch<Orvex>("mRARReset", reopen);
      else
        ResetThenSearch<Fennick>("mFNKReset", reopen);
    }
  }
}

TEST_F(OrvexScanTest, StartWaitsForTheNewsgroupBrowserBusyOnTheGroup) {
  Fennick& f = OpenTool<Fennick>();
  ChooseGroup(f, "alt.binaries.sets");
  Orvex& w = OpenTool<Orvex>();
  ChooseGroup(w, "alt.binaries.sets");
  f.Busy = true;
  w.pbStart->Push();
  EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"Please wait until Fennick is done using this group."});
  EXPECT_EQ(w.pbStart->Caption(), "Start Search");
  EXPECT_TRUE(server->Commands().empty());
  f.Busy = false;
}

// A connection cut in the middle of the overviews costs neither browser's search its minute: each goes on
// at once on a new connection and asks for the cut batch again, so every file is whole and listed once.
TEST_F(OrvexScanTest, ACutConnectionCostsEitherBrowsersSearchNoMinute) {
  fw_test::Delivery cut;
  cut.dropAfterBytes = 2000;
  cut.times = 1;
  const auto searchCut = [&](auto& w, int listed) {
    Exec("Update Newsgroups Set BlobTop=0, BlobBottom=0 where ID=30");
    Exec("Delete From Files");
    server->SetDelivery("XOVER", cut);
    const int connections = server->Connections();
    const int64_t start = fw::Milliseconds();
    ChooseGroup(w, "alt.binaries.sets");
    Search(w);
    EXPECT_LT(fw::Milliseconds() - start, 60000);
    EXPECT_EQ(server->Connections(), connections + 2);
    EXPECT_EQ(One("Select BlobTop || '/' || BlobBottom from Newsgroups where ID=30"), "390/1");
    EXPECT_EQ(One("Select count(*) from Files where PartsFound=3"), "130");
    EXPECT_EQ(One("Select count(*) from Files"), "130");
    EXPECT_EQ(w.list->ListCount(), listed);
    w.Close();
    ASSERT_TRUE(fw_test::RunUntilIdle());
  };
  {
    SCOPED_TRACE("Orvex");
    searchCut(OpenTool<Orvex>(), 87);
  }
  {
    SCOPED_TRACE("Fennick");
    searchCut(OpenTool<Fennick>(), 43);
  }
}

}  // namespace
