// The NZB window's download against the fake news server: an imported NZB fetched by message-id and
// decoded (yEnc and UU, whole and in pieces), refused groups and missing articles, a dropped connection
// and its reconnect on the manual clock, a refused log-on, Stop and a later Start, closing mid-run, and
// the end of a run with its repair hand-off; and the run's pure figures.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/AppTestSupport.h"
#include "app/CodeWindowMethods.h"
#include "framework/Clock.h"
#include "framework/Desktop.h"
#include "framework/FolderItem.h"
#include "framework/ListBox.h"
#include "framework/PushButton.h"
#include "framework/StaticText.h"
#include "framework/Thread.h"
#include "news/ArticleSession.h"
#include "nzb/NzbPosts.h"
#include "nzb/Tibbex.h"
#include "nzb/TibbexRun.h"
#include "support/Encoders.h"
#include "support/FakeNewsServer.h"
#include "support/Files.h"
#include "toolkit/CodeActiveFiles.h"

namespace {

using nzb_test::Enc;
using nzb_test::kGroup;
using nzb_test::MakePost;
using nzb_test::NzbEntry;
using nzb_test::NzbPost;

class TibbexDownloadTest : public app_test::SuiteTest {
 protected:
  void SetUp() override {
    SuiteTest::SetUp();
    Tibbex::RegisterWindowMethods();
    app->Event_Open();
    ASSERT_TRUE(fw_test::RunUntilIdle());
    Code::FirstRun = false;
    Code::tbxUpdateFetched = true;
    server = std::make_unique<fw_test::FakeNewsServer>();
    server->AddGroup(kGroup, 100, 1, 100);
    opened.clear();
    handOffs.clear();
    previousLauncher_ = fw::Desktop::SetLauncher([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
    // The repair window's library is reached by name; record what the run hands over.
    Code::RegisterWindowMethod<void(const fw::FolderItem&, const fw::FolderItem&)>(
        "Par.HandOff", std::function<void(const fw::FolderItem&, const fw::FolderItem&)>(
                           [this](const fw::FolderItem& par, const fw::FolderItem& rar) {
                             handOffs.push_back(par.Name() + "|" + rar.Name());
                           }));
    Code::RegisterWindowMethod<void(const fw::FolderItem&)>(
        "Par.HandOffWithoutVolume",
        std::function<void(const fw::FolderItem&)>(
            [this](const fw::FolderItem& par) { handOffs.push_back(par.Name() + "|"); }));
  }
  void TearDown() override {
    Code::UnregisterWindowMethod("Par.HandOff");
    Code::UnregisterWindowMethod("Par.HandOffWithoutVolume");
    fw::Desktop::SetLauncher(previousLauncher_);
    Code::DebugOn = false;
    time.reset();
    SuiteTest::TearDown();
    server.reset();
    Code::tbxUpdateFetched = false;
  }

  void AddServer(const std::string& user = "", const std::string& password = "") {
    auto db = Open();
    ASSERT_TRUE(db->Execute(
        "Insert into Servers (Name, URL, Username, Password, Port) values (?, ?, ?, ?, ?)",
        {std::string("Test server"), std::string("127.0.0.1"), user, password, int64_t{server->Port()}}));
  }
  void Publish(const NzbPost& p, const std::vector<size_t>& skip = {}) {
    for (size_t i = 0; i < p.articles.size(); ++i)
      if (std::find(skip.begin(), skip.end(), i) == skip.end()) server->AddArticle(0, p.articles[i]);
  }
  // Opens the window and imports an NZB of the files through it.
  Tibbex& OpenAndImport(const std::vector<fw_test::NzbFile>& files) {
    if (Column("Select Name from Servers").empty()) AddServer();
    Tibbex& w = fw::Single<Tibbex>::Get();
    fw_test::RunUntilIdle();
    fw_test::WriteFileBytes(folder->File("set.nzb"), fw_test::WriteNzb(files));
    w.ImportFile(*fw::FolderItem::FromAbsolutePath(folder->File("set.nzb")));
    EXPECT_TRUE(fw_test::RunUntil([&] { return !w.Importing(); }));
    EXPECT_TRUE(fw_test::RunUntilIdle());
    return w;
  }
  // Presses Start and waits for the run to end.
  void RunToEnd(Tibbex& w) {
    bool done = false;
    w.RunFinished = [&done] { done = true; };
    w.pbStart_Action();
    EXPECT_TRUE(fw_test::RunUntil([&] { return done; }, 30000)) << w.stStatus->Text();
    WaitForThreads();
    w.RunFinished = nullptr;
  }
  // The writers sleep on the clock while another holds the token: a manual clock must be moved.
  void WaitForThreads() {
    EXPECT_TRUE(fw_test::RunUntil([this] {
      if (time) time->Advance(100);
      return fw::LiveThreadCount() == 0;
    }));
  }
  std::string Downloaded(const std::string& name) {
    return fw_test::ReadFileBytes(folder->File("Tibbex Downloads/" + name));
  }
  std::vector<std::string> Folder(const std::string& name) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder->File(name), ec))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::string> Commands(const std::string& verb) {
    std::vector<std::string> out;
    for (const auto& c : server->Commands())
      if (c.rfind(verb, 0) == 0) out.push_back(c);
    return out;
  }
  std::vector<std::string> ListColumn(Tibbex& w, int column) {
    std::vector<std::string> out;
    for (int r = 0; r < w.List->ListCount(); ++r) out.push_back(w.List->Cell(r, column));
    return out;
  }

  std::unique_ptr<fw_test::FakeNewsServer> server;
  // Installed once the import is done, so the import never waits on it.
  std::optional<fw_test::ManualTime> time;
  std::vector<std::string> opened;
  std::vector<std::string> handOffs;
  fw::Desktop::Launcher previousLauncher_;
};

TEST_F(TibbexDownloadTest, DownloadsEveryFileOfAnNzbByMessageId) {
  // Pieces of an odd size cut status lines, headers and terminator lines at many places.
  for (const size_t chunk : {size_t{0}, size_t{251}}) {
    SCOPED_TRACE(chunk);
    TearDown();
    SetUp();
    if (chunk) server->SetDelivery("ARTICLE", {.chunkBytes = chunk});
    // Lines starting with dots come back doubled from the server and must be undone for every encoding.
    const NzbPost rar =
        MakePost("movie.part01.rar", fw_test::RandomBytes(9000, 1) + "\r\n.\r\n..", Enc::Yenc, 3);
    const NzbPost jpg = MakePost("picture.jpg", fw_test::RandomBytes(5000, 2), Enc::UU, 2);
    const NzbPost par = MakePost("movie.par2", fw_test::RandomBytes(700, 3), Enc::Yenc, 1);
    for (const NzbPost* p : {&rar, &jpg, &par}) Publish(*p);
    // The first newsgroup of the picture is refused; the next one is taken.
    Tibbex& w = OpenAndImport({NzbEntry(rar), NzbEntry(jpg, {"alt.binaries.gone", kGroup}), NzbEntry(par)});
    RunToEnd(w);
    EXPECT_TRUE(Downloaded("movie.part01.rar") == rar.content);
    EXPECT_TRUE(Downloaded("picture.jpg") == jpg.content);
    EXPECT_TRUE(Downloaded("movie.par2") == par.content);
    EXPECT_EQ(w.stStatus->Text(), "All done!");
    EXPECT_EQ(w.pbStart->Caption(), "Start");
    EXPECT_EQ(w.stTime->HelpTag(), "Total download time.");
    EXPECT_TRUE(Folder("Tibbex Parts").empty());
    EXPECT_EQ(ListColumn(w, 1), (std::vector<std::string>{"Yes", "Yes", "Yes"}));
    EXPECT_EQ(ListColumn(w, 5),
              (std::vector<std::string>{"File saved OK.", "File saved OK.", "File saved OK."}));
    // Every article by its message-id, files in list order (by name), parts in NZB order.
    std::vector<std::string> expected;
    for (const NzbPost* p : {&par, &rar, &jpg})
      for (const std::string& id : p->ids) expected.push_back("ARTICLE " + id);
    EXPECT_EQ(Commands("ARTICLE"), expected);
    EXPECT_EQ(Commands("GROUP"),
              (std::vector<std::string>{"GROUP " + std::string(kGroup), "GROUP " + std::string(kGroup),
                                        "GROUP alt.binaries.gone", "GROUP " + std::string(kGroup)}));
    ASSERT_TRUE(
        fw_test::RunUntil([&] { return Column("Select Done from NZBFiles where Done='Yes'").size() == 3; }));
    int64_t bytes = 0;
    for (const NzbPost* p : {&rar, &jpg, &par})
      for (const std::string& a : p->articles) bytes += static_cast<int64_t>(a.size());
    // The parts as saved: the status line and terminator counted, the doubled dots not.
    EXPECT_EQ(Column("Select PartsDone from NZBFiles Order by ID"),
              (std::vector<std::string>{"3", "2", "1"}));
    EXPECT_GT(std::stoll(Column("Select CompletedBytes from Settings_Tibbex")[0]), bytes);
    // The set's PAR file goes to a new repair window with the first volume; the folder opens once.
    EXPECT_EQ(handOffs, std::vector<std::string>{"movie.par2|movie.part01.rar"});
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_TRUE(Code::InActiveFiles("movie.part01.rar") == false);
  }
}

TEST_F(TibbexDownloadTest, MissingArticlesAreCountedAndTheirFilesKeptAtFullLengthForRepair) {
  const NzbPost a = MakePost("a.rar", fw_test::RandomBytes(6000, 4), Enc::Yenc, 3);
  const NzbPost b = MakePost("b.rar", fw_test::RandomBytes(3000, 5), Enc::Yenc, 2);
  const NzbPost c = MakePost("c.rar", fw_test::RandomBytes(2000, 6), Enc::Yenc, 1);
  Publish(a, {1});  // part 2 is not on the server: 430
  Publish(b, {0});
  server->AddArticle(0, fw_test::FakeArticle{b.ids[0], "", "", "423 No such article number"});
  Publish(c);
  Tibbex& w = OpenAndImport({NzbEntry(a), NzbEntry(b), NzbEntry(c)});
  RunToEnd(w);
  EXPECT_EQ(w.stStatus->Text(), "All done, but with errors on 2 posts. 2 files are not complete.");
  EXPECT_EQ(w.TotalErrors, 2);
  EXPECT_TRUE(Downloaded("c.rar") == c.content);
  // What came stands at its place, what did not is zeros: PAR2 finds every good block.
  EXPECT_TRUE(Downloaded("a.rar") ==
              a.content.substr(0, 2000) + std::string(2000, '\0') + a.content.substr(4000));
  EXPECT_TRUE(Downloaded("b.rar") == std::string(1500, '\0') + b.content.substr(1500));
  // The parts that came stay; nothing in them is damaged.
  EXPECT_EQ(Folder("Tibbex Parts"),
            (std::vector<std::string>{"a.rar-p00001.txt", "a.rar-p00003.txt", "b.rar-p00002.txt"}));
  EXPECT_EQ(ListColumn(w, 1), (std::vector<std::string>{"Incomplete", "Incomplete", "Yes"}));
  EXPECT_EQ(ListColumn(w, 4), (std::vector<std::string>{"1", "1", "0"}));
  EXPECT_EQ(ListColumn(w, 5),
            (std::vector<std::string>{
                "Incomplete: size mismatch (4000 of 6000 bytes), saved at full length for repair.",
                "Incomplete: size mismatch (1500 of 3000 bytes), saved at full length for repair.",
                "File saved OK."}));
  EXPECT_EQ(Column("Select Done from NZBFiles order by ID"), (std::vector<std::string>{"No", "No", "Yes"}));
  // Given-up parts count once towards the progress.
  EXPECT_EQ(w.PartsDone, 6);
  EXPECT_TRUE(handOffs.empty());

  // A later Start passes over the files kept in the downloads folder.
  server->ClearCommands();
  RunToEnd(w);
  EXPECT_TRUE(Commands("ARTICLE").empty());
  EXPECT_EQ(w.PartsDone, 6);
}

TEST_F(TibbexDownloadTest, ADroppedConnectionIsReconnectedAndTheLostPartFetchedAgain) {
  const NzbPost y = MakePost("big.rar", fw_test::RandomBytes(20000, 7), Enc::Yenc, 4);
  Publish(y);
  Tibbex& w = OpenAndImport({NzbEntry(y)});
  time.emplace();
  // The first article is cut off half way; the connection is closed under it.
  server->SetDelivery("ARTICLE", {.dropAfterBytes = 3000, .times = 1});
  bool done = false;
  w.RunFinished = [&done] { done = true; };
  w.pbStart_Action();
  ASSERT_TRUE(fw_test::RunUntil([&] { return Commands("ARTICLE").size() == 1; }));
  ASSERT_TRUE(fw_test::RunUntil([&] { return server->WaitForDisconnect(std::chrono::milliseconds(0)); }));
  // 30 seconds of silence show nothing; at 31 the countdown starts.
  time->Advance(30000);
  EXPECT_EQ(w.stStatus->Text().find("No response since"), std::string::npos);
  time->Advance(1000);
  EXPECT_NE(w.stStatus->Text().find(". Will try to reconnect in 29 seconds..."), std::string::npos)
      << w.stStatus->Text();
  EXPECT_EQ(server->Connections(), 1);
  time->Advance(30000);
  ASSERT_TRUE(fw_test::RunUntil([&] { return done; }, 30000)) << w.stStatus->Text();
  WaitForThreads();
  EXPECT_EQ(server->Connections(), 2);
  EXPECT_TRUE(Downloaded("big.rar") == y.content);
  std::vector<std::string> expected = {"ARTICLE " + y.ids[0]};
  for (const std::string& id : y.ids) expected.push_back("ARTICLE " + id);
  EXPECT_EQ(Commands("ARTICLE"), expected);
  EXPECT_EQ(w.stStatus->Text(), "All done!");
}

TEST_F(TibbexDownloadTest, TheTickShowsSpeedPeakAndBytesWhileAnArticleArrives) {
  const NzbPost y = MakePost("slow.rar", fw_test::RandomBytes(30000, 13), Enc::Yenc, 1);
  Publish(y);
  Tibbex& w = OpenAndImport({NzbEntry(y)});
  time.emplace();
  server->SetDelivery("ARTICLE", {.chunkBytes = 4000, .delay = std::chrono::milliseconds(60)});
  bool done = false;
  w.RunFinished = [&done] { done = true; };
  w.pbStart_Action();
  ASSERT_TRUE(
      fw_test::RunUntil([&] { return w.State == "receiving article" && w.Session().Buffered() >= 4000; }));
  time->Advance(1000);
  const std::string status = w.stStatus->Text();
  EXPECT_EQ(status.rfind("Receiving post: ", 0), 0u) << status;
  EXPECT_NE(status.find("kb - Part: 1 - slow.rar"), std::string::npos) << status;
  EXPECT_GT(w.Throughput, 0);
  EXPECT_EQ(w.stThroughput->Text(), "Speed (Kbps): " + std::to_string(w.Throughput));
  EXPECT_EQ(w.stPeak->Text(), "Peak: " + std::to_string(w.Peak));
  EXPECT_GT(w.CurrentBytes, 0);
  ASSERT_TRUE(fw_test::RunUntil([&] { return done; }));
  WaitForThreads();
  EXPECT_TRUE(Downloaded("slow.rar") == y.content);
  // The peak outlives the run.
  EXPECT_GT(w.Peak, 0);
}

TEST_F(TibbexDownloadTest, ARefusedLogOnStopsAndSaysWhy) {
  server->SetAuth({.user = "tester", .password = "secret", .required = true});
  AddServer("tester", "wrong-password");
  const NzbPost y = MakePost("x.rar", fw_test::RandomBytes(1000, 8), Enc::Yenc, 1);
  Publish(y);
  Code::DebugOn = true;
  Tibbex& w = OpenAndImport({NzbEntry(y)});
  time.emplace();
  RunToEnd(w);
  EXPECT_EQ(w.stStatus->Text(), "481 Authentication failed");
  EXPECT_EQ(w.pbStart->Caption(), "Start");
  EXPECT_TRUE(Code::ServerConnectionErrorOpen);
  // No reconnect sends the password again a minute later.
  time->Advance(120000);
  EXPECT_EQ(server->Connections(), 1);
  EXPECT_TRUE(Commands("ARTICLE").empty());
  const std::string log = fw_test::ReadFileBytes(folder->File("Tibbex_Debug.txt"));
  EXPECT_NE(log.find("AUTHINFO USER tester"), std::string::npos);
  EXPECT_NE(log.find("Error when sending password. Response from news server: 481"), std::string::npos);
  EXPECT_EQ(log.find("wrong-password"), std::string::npos);
}

TEST_F(TibbexDownloadTest, ARefusedGreetingIsTriedAgainAMinuteLaterThenTheRunStops) {
  server->SetGreeting("400 Too many connections");
  const NzbPost y = MakePost("busy.rar", fw_test::RandomBytes(1000, 14), Enc::Yenc, 1);
  Publish(y);
  Tibbex& w = OpenAndImport({NzbEntry(y)});
  time.emplace();
  bool done = false;
  w.RunFinished = [&done] { done = true; };
  w.pbStart_Action();
  ASSERT_TRUE(fw_test::RunUntil([&] { return w.stStatus->Text() == "400 Too many connections"; }));
  EXPECT_EQ(w.pbStart->Caption(), "Stop");
  for (int tries = 2; tries <= 3; ++tries) {
    time->Advance(61000);
    ASSERT_TRUE(fw_test::RunUntil([&] { return server->Connections() == tries; }));
    ASSERT_TRUE(fw_test::RunUntil([&] { return w.stStatus->Text() == "400 Too many connections"; }));
  }
  ASSERT_TRUE(fw_test::RunUntil([&] { return done; }));
  EXPECT_EQ(w.pbStart->Caption(), "Start");
  time->Advance(120000);
  EXPECT_EQ(server->Connections(), 3);
  EXPECT_TRUE(Commands("ARTICLE").empty());
}

TEST_F(TibbexDownloadTest, StopSignsOffAndALaterStartResumes) {
  const NzbPost a = MakePost("first.rar", fw_test::RandomBytes(3000, 9), Enc::Yenc, 3);
  Publish(a);
  Tibbex& w = OpenAndImport({NzbEntry(a)});
  // Articles arrive slowly, so Stop lands while the second one comes in.
  server->SetDelivery("ARTICLE", {.chunkBytes = 100, .delay = std::chrono::milliseconds(30)});
  bool done = false;
  w.RunFinished = [&done] { done = true; };
  w.pbStart_Action();
  ASSERT_TRUE(fw_test::RunUntil(
      [&] { return Folder("Tibbex Parts").size() == 1 && w.State == "receiving article"; }));
  EXPECT_TRUE(Code::InActiveFiles("first.rar-p00002.txt"));
  w.pbStart_Action();
  EXPECT_EQ(w.stStatus->Text(), "Signing off...");
  EXPECT_EQ(w.pbStart->Caption(), "Start");
  EXPECT_FALSE(Code::InActiveFiles("first.rar-p00002.txt"));
  ASSERT_TRUE(fw_test::RunUntil([&] { return done; }));
  EXPECT_EQ(w.stStatus->Text(), "Done.");
  EXPECT_TRUE(server->WaitForDisconnect(std::chrono::milliseconds(5000)));
  EXPECT_EQ(Folder("Tibbex Parts"), std::vector<std::string>{"first.rar-p00001.txt"});
  server->SetDelivery("ARTICLE", {});
  server->ClearCommands();
  RunToEnd(w);
  EXPECT_EQ(Commands("ARTICLE"), (std::vector<std::string>{"ARTICLE " + a.ids[1], "ARTICLE " + a.ids[2]}));
  EXPECT_TRUE(Downloaded("first.rar") == a.content);
  EXPECT_EQ(w.stStatus->Text(), "All done!");
}

TEST_F(TibbexDownloadTest, ClosingTheWindowMidRunReleasesEverything) {
  const NzbPost a = MakePost("closing.rar", fw_test::RandomBytes(8000, 10), Enc::Yenc, 2);
  Publish(a);
  server->SetDelivery("ARTICLE", {.chunkBytes = 200, .delay = std::chrono::milliseconds(50)});
  Tibbex& w = OpenAndImport({NzbEntry(a)});
  w.pbStart_Action();
  ASSERT_TRUE(fw_test::RunUntil([&] { return w.State == "receiving article"; }));
  const std::string claimed = w.PartFileName;
  EXPECT_TRUE(Code::InActiveFiles(claimed));
  w.Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_FALSE(Code::InActiveFiles(claimed));
  EXPECT_FALSE(fw::Single<Tibbex>::IsOpen());
  EXPECT_TRUE(server->WaitForDisconnect(std::chrono::milliseconds(5000)));
  EXPECT_TRUE(Folder("Tibbex Parts").empty());
}

TEST_F(TibbexDownloadTest, AFileWhosePartsAreAllOnDiskIsAssembledWithoutAsking) {
  const NzbPost a = MakePost("ready.avi", fw_test::RandomBytes(4000, 11), Enc::Yenc, 2);
  const NzbPost b = MakePost("bad.avi", fw_test::RandomBytes(4000, 12), Enc::Yenc, 2);
  Tibbex& w = OpenAndImport({NzbEntry(a), NzbEntry(b)});
  std::filesystem::create_directories(folder->File("Tibbex Parts"));
  // Parts already on disk: ready.avi whole; bad.avi with a corrupted part.
  for (size_t i = 0; i < 2; ++i) {
    fw_test::WriteFileBytes(
        folder->File("Tibbex Parts/" + tbxRun::PartFileName("ready.avi", static_cast<int64_t>(i) + 1)),
        "220 0 " + a.ids[i] + "\r\n" + a.articles[i] + ".\r\n");
    std::string broken = b.articles[i];
    if (i == 1) {
      // One data byte changed to another plain one: the checksum no longer matches.
      size_t at = broken.size() / 2;
      while (!std::isalpha(static_cast<unsigned char>(broken[at])) || broken[at - 1] == '=') ++at;
      broken[at] = broken[at] == 'A' ? 'B' : 'A';
    }
    fw_test::WriteFileBytes(
        folder->File("Tibbex Parts/" + tbxRun::PartFileName("bad.avi", static_cast<int64_t>(i) + 1)),
        "220 0 " + b.ids[i] + "\r\n" + broken + ".\r\n");
  }
  RunToEnd(w);
  EXPECT_TRUE(Commands("ARTICLE").empty());
  EXPECT_TRUE(Commands("GROUP").empty());
  EXPECT_TRUE(Downloaded("ready.avi") == a.content);
  // The damaged file is kept at full length for repair; its damaged part goes so that it is fetched
  // again, the good one stays.
  const std::string kept = Downloaded("bad.avi");
  EXPECT_EQ(kept.size(), b.content.size());
  EXPECT_TRUE(kept.substr(0, 2000) == b.content.substr(0, 2000));
  EXPECT_EQ(Folder("Tibbex Parts"), (std::vector<std::string>{"bad.avi-p00001.txt"}));
  EXPECT_EQ(ListColumn(w, 1), (std::vector<std::string>{"Damaged", "Yes"}));
  EXPECT_EQ(ListColumn(w, 5)[0], "Damaged: checksum mismatch, saved at full length for repair.");
  EXPECT_EQ(w.stStatus->Text(), "All done, but 1 file is not complete.");
  EXPECT_EQ(Column("Select Done from NZBFiles where Filename='bad.avi'"), std::vector<std::string>{"No"});

  // Opened again, the window does not run the failed assembly again.
  w.Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  fw::Single<Tibbex>::Get();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  WaitForThreads();
  EXPECT_EQ(Folder("Tibbex Parts"), (std::vector<std::string>{"bad.avi-p00001.txt"}));
  EXPECT_EQ(Folder("Tibbex Downloads"), (std::vector<std::string>{"bad.avi", "ready.avi"}));
  EXPECT_TRUE(fw_test::ReadFileBytes(folder->File("Tibbex Downloads/bad.avi")) == kept);
}

TEST(TibbexRunTest, FiguresAndTheRepairSetChoice) {
  EXPECT_EQ(tbxRun::PartFileName("holiday.part01.rar", 7), "holiday.part01.rar-p00007.txt");
  EXPECT_EQ(tbxRun::PartFileName("x", 123456), "x-p123456.txt");
  EXPECT_EQ(tbxRun::Kbps(2560000, 600), 2000);
  EXPECT_EQ(tbxRun::Kbps(100, 0), std::nullopt);
  struct Left {
    int64_t ticks;
    double soFar, left;
    std::optional<std::string> shown;
  };
  for (const Left& c :
       {Left{60, 1, 3725, "01:02:05"}, Left{60, 1, 400000, "111:06:40"}, Left{60, 1, 0, "00:00:00"},
        Left{60, 1, -5, std::nullopt}, Left{30, 1, 5, std::nullopt}, Left{60, 0, 5, std::nullopt},
        Left{600, 5, 5, std::nullopt}})
    EXPECT_EQ(tbxRun::TimeLeft(c.ticks, c.soFar, c.left), c.shown)
        << c.ticks << " " << c.soFar << " " << c.left;
  EXPECT_EQ(tbxRun::Outcome(0, 0), "All done!");
  EXPECT_EQ(tbxRun::Outcome(1234, 0), "All done, but with errors on 1,234 posts.");
  EXPECT_EQ(tbxRun::Outcome(0, 1), "All done, but 1 file is not complete.");
  EXPECT_EQ(tbxRun::HoursMinutesSeconds(100 * 3600), "100:00:00");
  struct Set {
    std::vector<std::string> names;
    std::string par, rar;
  };
  for (const Set& c :
       {Set{{"x.part01.rar", "x.part02.rar", "x.par2", "x.vol00+01.par2"}, "x.par2", "x.part01.rar"},
        Set{{"x.vol00+01.par2"}, "", ""}, Set{{"x.rar", "x.part1.rar", "X.PAR"}, "X.PAR", "x.rar"},
        Set{{"x.part2.rar", "x.part10.rar", "x.r00", "x.p01", "x.part001.rar"}, "", "x.part001.rar"},
        Set{{"x.vol03+04.par2", "y.par2"}, "y.par2", ""}}) {
    const tbxRun::RepairSet got = tbxRun::ChooseRepairSet(c.names);
    EXPECT_EQ(got.par, c.par);
    EXPECT_EQ(got.rar, c.rar);
  }
}

}  // namespace
