// The NZB window's download against the fake news server: an imported NZB fetched by message-id and
// decoded (yEnc and UU, whole and in pieces), refused groups and missing articles, a dropped connection
// and its reconnect on the manual clock, a refused log-on, Stop and a later Start, closing mid-run, and
// the end of a run with its repair hand-off; and the run's pure figures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/AppTestSupport.h"
#include "app/CodeWindowMethods.h"
#include "framework/Clock.h"
#include "framework/Desktop.h"
#include "framework/Digest.h"
#include "framework/EditField.h"
#include "framework/FolderItem.h"
#include "framework/ListBox.h"
#include "framework/ProgressBar.h"
#include "framework/PushButton.h"
#include "framework/StaticText.h"
#include "framework/TCPSocket.h"
#include "framework/Thread.h"
#include "news/ArticleSession.h"
#include "news/AssemblyOutcome.h"
#include "news/KeptFileTestSupport.h"
#include "news/PartFile.h"
#include "news/PostFile.h"
#include "nzb/NzbPosts.h"
#include "nzb/Tibbex.h"
#include "nzb/TibbexRun.h"
#include "setup/ServerConnectionError.h"
#include "support/Encoders.h"
#include "support/FakeNewsServer.h"
#include "support/Files.h"
#include "support/KeptPlaces.h"
#include "support/LoopDisk.h"
#include "support/LoopGaps.h"
#include "toolkit/CodeActiveFiles.h"

namespace {

// The article with one data byte changed to another plain one: its checksum no longer matches.
std::string Corrupted(std::string article) {
  size_t at = article.size() / 2;
  while (!std::isalpha(static_cast<unsigned char>(article[at])) || article[at - 1] == '=') ++at;
  article[at] = article[at] == 'A' ? 'B' : 'A';
  return article;
}

// Holds the server's answer to a command, the nth time it is asked, until the test opens the gate: events
// of the window then come in the order a case needs. Shared with the server's thread, which waits in its
// override; bounded, so that a case that never opens it cannot hold the server for good.
class AnswerGate {
 public:
  void Hold(const std::string& line, const std::string& command, int nth) {
    if (line != command) return;
    std::unique_lock lock(mutex_);
    if (++asked_[command] == nth) opened_.wait_for(lock, std::chrono::seconds(60), [this] { return open_; });
  }
  void Open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
  std::map<std::string, int> asked_;
};

using nzb_test::Enc;
using nzb_test::kGroup;
using nzb_test::MakePost;
using nzb_test::NzbEntry;
using nzb_test::NzbPost;
using nzb_test::Reposted;

using kept_test::EndWhileReading;
using kept_test::HeldReading;

class TibbexDownloadTest : public kept_test::KeptFileTest {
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
    app_test::RecordRepairHandOffs(handOffs);
  }
  void TearDown() override {
    app_test::ForgetRepairHandOffs();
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
  // Three volumes, published so that a run keeps the first for repair (the server lacks its second
  // article) and the second (its third article is damaged), and makes the third.
  struct KeptSet {
    NzbPost lacking, damaged, whole;
  };
  KeptSet PublishKeptSet(uint32_t seed) {
    KeptSet set{MakePost("set.part1.rar", fw_test::RandomBytes(6000, seed), Enc::Yenc, 3),
                MakePost("set.part2.rar", fw_test::RandomBytes(6000, seed + 1), Enc::Yenc, 3),
                MakePost("set.part3.rar", fw_test::RandomBytes(3000, seed + 2), Enc::Yenc, 1)};
    Publish(set.lacking, {1});
    NzbPost broken = set.damaged;
    broken.articles[2] = Corrupted(set.damaged.articles[2]);
    Publish(broken);
    Publish(set.whole);
    return set;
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
  // Closes every window and starts the suite again, from `to` when given (the application folder moved
  // there, as mv moves it), and opens the window on the list as it was.
  Tibbex& StartSuiteAgain(const std::string& from = {}, const std::string& to = {}) {
    app_test::CloseAllWindows();
    WaitForThreads();
    app_test::ResetModule();
    if (!to.empty()) {
      std::filesystem::rename(from, to);
      fw::FolderItem::SetApplicationFolder(to);
    }
    MakeApp();
    app->Event_Open();
    EXPECT_TRUE(fw_test::RunUntilIdle());
    Code::FirstRun = false;
    Tibbex& w = fw::Single<Tibbex>::Get();
    EXPECT_TRUE(fw_test::RunUntilIdle());
    return w;
  }
  // Presses Start and waits for the run to end, doing `meanwhile` once the run has started.
  void RunToEnd(Tibbex& w, const std::function<void()>& meanwhile = {}) {
    bool done = false;
    w.RunFinished = [&done] { done = true; };
    w.pbStart_Action();
    if (meanwhile) meanwhile();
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
  // The bytes of a post's part files: each article with the server's status line and terminator line.
  static int64_t SavedBytes(const NzbPost& p, size_t i) {
    return static_cast<int64_t>(("220 0 " + p.ids[i] + "\r\n" + p.articles[i] + ".\r\n").size());
  }
  static int64_t SavedBytes(const NzbPost& p) {
    int64_t n = 0;
    for (size_t i = 0; i < p.articles.size(); ++i) n += SavedBytes(p, i);
    return n;
  }
  // The suite's records of the files it wrote from posts: "name:Made" or "name:Kept", by name.
  std::vector<std::string> Records() {
    return Column("Select Name || ':' || Made from PostFiles Order by Name, ID");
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
    [&] {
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
      ASSERT_TRUE(fw_test::RunUntil(
          [&] { return Column("Select Done from NZBFiles where Done='Yes'").size() == 3; }));
      // The parts as saved, each counted once: the status line and terminator counted, the doubled dots not.
      EXPECT_EQ(Column("Select PartsDone from NZBFiles Order by ID"),
                (std::vector<std::string>{"3", "2", "1"}));
      EXPECT_EQ(
          Column("Select Cast(CompletedBytes as integer) from Settings_Tibbex"),
          std::vector<std::string>{std::to_string(SavedBytes(rar) + SavedBytes(jpg) + SavedBytes(par))});
      // The set's PAR file goes to a new repair window with the first volume; the folder opens once.
      EXPECT_EQ(handOffs, std::vector<std::string>{"movie.par2|movie.part01.rar"});
      EXPECT_EQ(opened.size(), 1u);
      EXPECT_TRUE(Code::InActiveFiles("movie.part01.rar") == false);
      ASSERT_TRUE(server->WaitForDisconnect(std::chrono::milliseconds(5000)));
      EXPECT_EQ(server->Commands().back(), "Quit");
    }();
  }
}

// A folder no file manager opens is told in a box that waits for the user: the run's end, its bar and the
// repair hand-off come before it.
TEST_F(TibbexDownloadTest, TheBoxForAFolderThatDoesNotOpenComesOnceTheRunHasEnded) {
  const NzbPost rar = MakePost("boxed.part01.rar", fw_test::RandomBytes(6000, 41), Enc::Yenc, 2);
  const NzbPost par = MakePost("boxed.par2", fw_test::RandomBytes(700, 42), Enc::Yenc, 1);
  for (const NzbPost* p : {&rar, &par}) Publish(*p);
  Tibbex& w = OpenAndImport({NzbEntry(rar), NzbEntry(par)});
  fw::Desktop::SetLauncher([](const std::string&) { return false; });
  struct Seen {
    std::string status;
    int64_t bar = 0;
    std::vector<std::string> handOffs;
    std::string start;
  };
  std::vector<Seen> seen;
  boxes->OnShow([&](const fw::MessageBoxRequest&) {
    seen.push_back({w.stStatus->Text(), w.Bar1->Value(), handOffs, w.pbStart->Caption()});
  });
  RunToEnd(w);
  ASSERT_EQ(boxes->Texts(),
            std::vector<std::string>{"No file manager could be started. Open this folder yourself: " +
                                     folder->File("Tibbex Downloads")});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].status, "All done!");
  EXPECT_EQ(seen[0].bar, 100);
  EXPECT_EQ(seen[0].handOffs, std::vector<std::string>{"boxed.par2|boxed.part01.rar"});
  EXPECT_EQ(seen[0].start, "Start");
}

TEST_F(TibbexDownloadTest, AFileWhoseGroupsAreAllRefusedIsStillAskedForByMessageId) {
  const NzbPost a = MakePost("nogroup.rar", fw_test::RandomBytes(3000, 26), Enc::Yenc, 2);
  Publish(a);
  Code::DebugOn = true;
  Tibbex& w = OpenAndImport({NzbEntry(a, {"alt.binaries.gone", "alt.binaries.gone.too"})});
  RunToEnd(w);
  EXPECT_EQ(Commands("GROUP"),
            (std::vector<std::string>{"GROUP alt.binaries.gone", "GROUP alt.binaries.gone.too"}));
  EXPECT_EQ(Commands("ARTICLE"), (std::vector<std::string>{"ARTICLE " + a.ids[0], "ARTICLE " + a.ids[1]}));
  EXPECT_TRUE(Downloaded("nogroup.rar") == a.content);
  EXPECT_EQ(w.stStatus->Text(), "All done!");
  const std::string log = fw_test::ReadFileBytes(folder->File("Tibbex_Debug.txt"));
  EXPECT_NE(log.find("Couldn't select group for file: nogroup.rar. Will try  to retrieve posts anyway."),
            std::string::npos);
}

// A run finds a file's row several times (its part saved, its row shown, its file loaded and decoded): by its
// ID through the list's index, never by reading the list from the top, which a long list pays for per file.
TEST_F(TibbexDownloadTest, ARunFindsEachFilesRowByItsIDWithoutReadingTheList) {
  std::vector<NzbPost> posts;
  for (int i = 0; i < 4; ++i) {
    posts.push_back(MakePost("set.part0" + std::to_string(i + 1) + ".rar",
                             fw_test::RandomBytes(3000, 70 + static_cast<uint32_t>(i)), Enc::Yenc, 2));
    Publish(posts.back());
  }
  Tibbex& w = OpenAndImport({NzbEntry(posts[0]), NzbEntry(posts[1]), NzbEntry(posts[2]), NzbEntry(posts[3])});
  const int64_t read = w.List->RowsReadToFind();
  RunToEnd(w);
  EXPECT_EQ(w.stStatus->Text(), "All done!");
  EXPECT_EQ(ListColumn(w, 1), (std::vector<std::string>{"Yes", "Yes", "Yes", "Yes"}));
  for (const NzbPost& p : posts) EXPECT_TRUE(Downloaded(p.name) == p.content) << p.name;
  EXPECT_EQ(w.List->RowsReadToFind(), read);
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
            (std::vector<std::string>{PartFileOf(a, 1), PartFileOf(a, 3), PartFileOf(b, 2)}));
  EXPECT_EQ(ListColumn(w, 1), (std::vector<std::string>{"Incomplete", "Incomplete", "Yes"}));
  EXPECT_EQ(ListColumn(w, 4), (std::vector<std::string>{"1", "1", "0"}));
  EXPECT_EQ(ListColumn(w, 5),
            (std::vector<std::string>{
                "Incomplete: size mismatch (4000 of 6000 bytes), saved at full length for repair.",
                "Incomplete: size mismatch (1500 of 3000 bytes), saved at full length for repair.",
                "File saved OK."}));
  EXPECT_EQ(Column("Select Done from NZBFiles order by ID"),
            (std::vector<std::string>{"Incomplete", "Incomplete", "Yes"}));
  // Given-up parts count once towards the progress.
  EXPECT_EQ(w.PartsDone, 6);
  EXPECT_TRUE(handOffs.empty());
  EXPECT_EQ(opened.size(), 1u);

  // A later Start asks again for what is still missing; kept again, the files kept before stay as they
  // were, with no second copy beside them.
  server->ClearCommands();
  RunToEnd(w);
  EXPECT_EQ(Commands("ARTICLE"), (std::vector<std::string>{"ARTICLE " + a.ids[1], "ARTICLE " + b.ids[0]}));
  EXPECT_EQ(Folder("Tibbex Downloads"), (std::vector<std::string>{"a.rar", "b.rar", "c.rar"}));
  EXPECT_TRUE(Downloaded("b.rar") == std::string(1500, '\0') + b.content.substr(1500));
  EXPECT_EQ(ListColumn(w, 1), (std::vector<std::string>{"Incomplete", "Incomplete", "Yes"}));
  EXPECT_EQ(w.PartsDone, 6);
  // A run that made nothing does not open the downloads folder again.
  EXPECT_EQ(opened.size(), 1u);
  // Only saved parts count, each once over both runs.
  ASSERT_TRUE(fw_test::RunUntil([&] { return fw::LiveThreadCount() == 0; }));
  EXPECT_EQ(Column("Select Cast(CompletedBytes as integer) from Settings_Tibbex"),
            std::vector<std::string>{
                std::to_string(SavedBytes(a, 0) + SavedBytes(a, 2) + SavedBytes(b, 1) + SavedBytes(c))});
  EXPECT_EQ(Column("Select PartsDone from NZBFiles Order by ID"), (std::vector<std::string>{"2", "1", "1"}));
}

TEST_F(TibbexDownloadTest, ALineAfterARefusedArticleIsNotTakenForAnotherRefusal) {
  const NzbPost a = MakePost("gone.rar", fw_test::RandomBytes(2000, 28), Enc::Yenc, 1);
  // The only article is missing, and an idle-timeout notice follows its refusal.
  server->SendAfterReply("ARTICLE", "503 idle for too long\r\n");
  Tibbex& w = OpenAndImport({NzbEntry(a)});
  RunToEnd(w);
  // The notice was on the line before the run's QUIT, and the run has closed the connection since.
  ASSERT_TRUE(fw_test::RunUntil([&] { return server->WaitForDisconnect(std::chrono::milliseconds(0)); }));
  EXPECT_EQ(w.TotalErrors, 1);
  EXPECT_EQ(ListColumn(w, 4), std::vector<std::string>{"1"});
  EXPECT_EQ(ListColumn(w, 5), std::vector<std::string>{"Last error: 430"});
  EXPECT_EQ(w.stStatus->Text(), "All done, but with errors on 1 posts. 1 file is not complete.");
}

TEST_F(TibbexDownloadTest, AClosedConnectionIsReconnectedAtOnceAndTheLostPartsAskedAgain) {
  const NzbPost y = MakePost("big.rar", fw_test::RandomBytes(20000, 7), Enc::Yenc, 4);
  Publish(y);
  Tibbex& w = OpenAndImport({NzbEntry(y)});
  time.emplace();
  // The first article is cut off half way, twice: the first cut reconnects at once, the second after
  // half a second; the article in hand keeps its claim meanwhile.
  server->SetDelivery("ARTICLE", {.dropAfterBytes = 3000, .times = 2});
  bool done = false;
  w.RunFinished = [&done] { done = true; };
  w.pbStart_Action();
  const std::string part1 = tbxRun::PartFileName("big.rar", 1, y.ids[0]);
  ASSERT_TRUE(fw_test::RunUntil([&] {
    const std::vector<std::string> asked = Commands("ARTICLE " + y.ids[0]);
    return server->Connections() == 2 && asked.size() == 2 &&
           server->WaitForDisconnect(std::chrono::milliseconds(0));
  }));
  ASSERT_TRUE(fw_test::RunUntil([&] { return w.Session().BackingOff(); }));
  EXPECT_EQ(server->Connections(), 2);
  EXPECT_TRUE(Code::InActiveFiles(part1));
  time->Advance(500);
  ASSERT_TRUE(fw_test::RunUntil([&] { return done; })) << w.stStatus->Text();
  WaitForThreads();
  EXPECT_EQ(server->Connections(), 3);
  EXPECT_TRUE(Downloaded("big.rar") == y.content);
  const std::vector<std::string> asked = Commands("ARTICLE");
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "ARTICLE " + y.ids[0]), 3);
  // Once whole, each part is asked for no more, in order.
  EXPECT_EQ(std::vector<std::string>(asked.end() - 4, asked.end()),
            (std::vector<std::string>{"ARTICLE " + y.ids[0], "ARTICLE " + y.ids[1], "ARTICLE " + y.ids[2],
                                      "ARTICLE " + y.ids[3]}));
  EXPECT_EQ(w.stStatus->Text(), "All done!");
  EXPECT_FALSE(Code::InActiveFiles(part1));
}

TEST_F(TibbexDownloadTest, GreetingsThatNeverBecomeALineStopTheRunAfterAFewTries) {
  const NzbPost y = MakePost("x.rar", fw_test::RandomBytes(1000, 21), Enc::Yenc, 1);
  Publish(y);
  Tibbex& w = OpenAndImport({NzbEntry(y)});
  time.emplace();
  server->SetDelivery("GREETING", {.dropAfterBytes = 2});
  bool done = false;
  w.RunFinished = [&done] { done = true; };
  w.pbStart_Action();
  // Each broken greeting is followed by a new connection, at once or after the back-off.
  for (int i = 0; i < 40 && !done; ++i) {
    ASSERT_TRUE(fw_test::RunUntil([&] { return done || w.Session().BackingOff(); }));
    if (!done) time->Advance(1000);
  }
  ASSERT_TRUE(done);
  EXPECT_EQ(server->Connections(), news::DownloadSession::kMaxBrokenGreetings);
  EXPECT_EQ(w.stStatus->Text().rfind("The server closed the connection before its greeting was complete", 0),
            0u)
      << w.stStatus->Text();
  EXPECT_EQ(w.pbStart->Caption(), "Start");
  time->Advance(120000);
  EXPECT_EQ(server->Connections(), news::DownloadSession::kMaxBrokenGreetings);
}

TEST_F(TibbexDownloadTest, AnArticleWithoutItsEndIsCutOffAndCountedAndTheRunGoesOn) {
  const NzbPost a = MakePost("endless.rar", fw_test::RandomBytes(4000, 22), Enc::Yenc, 2);
  const NzbPost b = MakePost("fine.rar", fw_test::RandomBytes(3000, 23), Enc::Yenc, 1);
  Publish(a);
  Publish(b);
  // Five megabytes of lines and never the terminator line: far beyond what the NZB says the article has.
  std::string endless = "220 0 " + a.ids[1] + "\r\n";
  while (endless.size() < (5u << 20)) endless += std::string(998, 'x') + "\r\n";
  // Copies: the server's thread may still answer the window's sign-off once the test's locals are gone.
  server->SetOverride(
      [asked = "ARTICLE " + a.ids[1], endless](const std::string& line) -> std::optional<std::string> {
        if (line == asked) return endless;
        return std::nullopt;
      });
  Tibbex& w = OpenAndImport({NzbEntry(a), NzbEntry(b)});
  RunToEnd(w);
  EXPECT_TRUE(Downloaded("fine.rar") == b.content);
  EXPECT_EQ(w.TotalErrors, 1);
  EXPECT_EQ(ListColumn(w, 5),
            (std::vector<std::string>{"Last error: reply without its end", "File saved OK."}));
  EXPECT_EQ(w.stStatus->Text(), "All done, but with errors on 1 posts. 1 file is not complete.");
  EXPECT_EQ(Folder("Tibbex Parts"), std::vector<std::string>{PartFileOf(a, 1)});
}

TEST_F(TibbexDownloadTest, AFinishedFileIsDecodedWhileTheNextIsFetchedAndOutcomesKeepTheirOrder) {
  const NzbPost a = MakePost("a.rar", fw_test::RandomBytes(6000, 18), Enc::Yenc, 2);
  const NzbPost b = MakePost("b.rar", fw_test::RandomBytes(3000, 19), Enc::Yenc, 1);
  const NzbPost c = MakePost("c.rar", fw_test::RandomBytes(5000, 20), Enc::Yenc, 2);
  Publish(a);
  server->AddArticle(0, Corrupted(b.articles[0]));
  Publish(c);
  Code::DebugOn = true;
  Tibbex& w = OpenAndImport({NzbEntry(a), NzbEntry(b), NzbEntry(c)});
  RunToEnd(w);
  EXPECT_TRUE(Downloaded("a.rar") == a.content);
  EXPECT_TRUE(Downloaded("c.rar") == c.content);
  EXPECT_EQ(ListColumn(w, 1), (std::vector<std::string>{"Yes", "Damaged", "Yes"}));
  EXPECT_EQ(ListColumn(w, 5),
            (std::vector<std::string>{"File saved OK.",
                                      "Damaged: checksum mismatch, saved at full length for repair.",
                                      "File saved OK."}));
  // Kept for repair, it is not made.
  EXPECT_EQ(w.stStatus->Text(), "All done, but 1 file is not complete.");
  const std::string log = fw_test::ReadFileBytes(folder->File("Tibbex_Debug.txt"));
  const auto at = [&](const std::string& text, size_t from = 0) { return log.find(text, from); };
  // The next file's group is asked for before the finished file's assembly has begun.
  const size_t firstGroup = at("InitGroup: Sending Command: GROUP");
  ASSERT_NE(firstGroup, std::string::npos);
  EXPECT_LT(at("InitGroup: Sending Command: GROUP", firstGroup + 1), at("Beginning to assemble: a.rar"));
  // The outcomes come in the order the files were finished.
  EXPECT_LT(at("a.rar created."), at("b.rar: Damaged"));
  EXPECT_LT(at("b.rar: Damaged"), at("c.rar created."));
  EXPECT_NE(at("c.rar created."), std::string::npos);
}

TEST_F(TibbexDownloadTest, SegmentNumbersBeyond32BitsKeepTheirOwnPartFiles) {
  const NzbPost y = MakePost("wide.rar", fw_test::RandomBytes(9000, 15), Enc::Yenc, 3);
  fw_test::NzbFile entry = NzbEntry(y);
  // Cut to 32 bits, 2^32 + 1 would be part 1 again.
  entry.segments[1].number = 4294967297;
  entry.segments[2].number = 4294967298;
  Publish(y, {2});
  Tibbex& w = OpenAndImport({entry});
  RunToEnd(w);
  EXPECT_EQ(Folder("Tibbex Parts"),
            (std::vector<std::string>{PartFileOf(y, 1), PartFileOf(y, 2, 4294967297)}));
  // The window's next opening finds both part files.
  w.Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  Tibbex& again = fw::Single<Tibbex>::Get();
  ASSERT_TRUE(fw_test::RunUntil([&] { return again.DoneLoading; }));
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(ListColumn(again, 3), std::vector<std::string>{"2"});
  // The last part appears; the file is joined in the order of its numbers.
  server->AddArticle(0, y.articles[2]);
  server->ClearCommands();
  RunToEnd(again);
  EXPECT_EQ(Commands("ARTICLE"), std::vector<std::string>{"ARTICLE " + y.ids[2]});
  EXPECT_TRUE(Downloaded("wide.rar") == y.content);
  EXPECT_EQ(again.stStatus->Text(), "All done!");
}

// A file of the name in the downloads folder that no record knows is left as it is. With none of the post's
// parts on disk it is passed over, and the end of the run counts it apart from the files not complete; with
// some or every part there, the post is not done whatever file stands under its name: what it lacks is
// fetched and its own file saved beside that one.
TEST_F(TibbexDownloadTest, AnotherFileUnderTheNameIsKeptAsItIsAndPassedOverOnlyWithoutThePostsParts) {
  const NzbPost same = MakePost("same.rar", fw_test::RandomBytes(3000, 16), Enc::Yenc, 2);
  const NzbPost kept = MakePost("kept.rar", fw_test::RandomBytes(2000, 17), Enc::Yenc, 1);
  const NzbPost fresh = MakePost("fresh.rar", fw_test::RandomBytes(2000, 18), Enc::Yenc, 1);
  for (const std::vector<size_t>& onDisk : {std::vector<size_t>{}, {0}, {0, 1}}) {
    SCOPED_TRACE(onDisk.size());
    [&] {
      TearDown();
      SetUp();
      Publish(same);
      Publish(kept);
      Publish(fresh);
      Code::DebugOn = true;
      // Another post's file holds the first name; the second file's row says it was made before.
      std::filesystem::create_directories(folder->File("Tibbex Downloads"));
      std::filesystem::create_directories(folder->File("Tibbex Parts"));
      fw_test::WriteFileBytes(folder->File("Tibbex Downloads/same.rar"), "another post");
      fw_test::WriteFileBytes(folder->File("Tibbex Downloads/kept.rar"), "made before");
      for (size_t i : onDisk)
        fw_test::WriteFileBytes(
            folder->File("Tibbex Parts/" +
                         tbxRun::PartFileName("same.rar", static_cast<int64_t>(i) + 1, same.ids[i])),
            "220 0 " + same.ids[i] + "\r\n" + same.articles[i] + ".\r\n");
      Tibbex& w = OpenAndImport({NzbEntry(same), NzbEntry(kept), NzbEntry(fresh)});
      WaitForThreads();
      ASSERT_TRUE(Open()->Execute("Update NZBFiles Set Done='Yes' where Filename='kept.rar'"));
      RunToEnd(w);
      EXPECT_EQ(Downloaded("same.rar"), "another post");
      EXPECT_EQ(Downloaded("kept.rar"), "made before");
      EXPECT_TRUE(Downloaded("fresh.rar") == fresh.content);
      ASSERT_TRUE(fw_test::RunUntil([&] { return fw::LiveThreadCount() == 0; }));
      if (onDisk.empty()) {
        EXPECT_EQ(Commands("ARTICLE"), std::vector<std::string>{"ARTICLE " + fresh.ids[0]});
        EXPECT_EQ(Folder("Tibbex Downloads"),
                  (std::vector<std::string>{"fresh.rar", "kept.rar", "same.rar"}));
        EXPECT_EQ(ListColumn(w, 0), (std::vector<std::string>{"fresh.rar", "kept.rar", "same.rar"}));
        EXPECT_EQ(ListColumn(w, 1), (std::vector<std::string>{"Yes", "Yes", "No"}));
        EXPECT_EQ(ListColumn(w, 5), (std::vector<std::string>{"File saved OK.", "File already done.",
                                                              "File present in Downloads folder."}));
        EXPECT_EQ(w.stStatus->Text(), "All done! 1 file was in the downloads folder already.");
        EXPECT_EQ(Column("Select Filename || ':' || Done from NZBFiles Order by ID"),
                  (std::vector<std::string>{"same.rar:No", "kept.rar:Yes", "fresh.rar:Yes"}));
        const std::string log = fw_test::ReadFileBytes(folder->File("Tibbex_Debug.txt"));
        EXPECT_NE(log.find("LoadNextFile: File present in Downloads folder: same.rar\r\n"),
                  std::string::npos);
        return;
      }
      std::vector<std::string> asked = {"ARTICLE " + fresh.ids[0]};
      if (onDisk.size() == 1) asked.push_back("ARTICLE " + same.ids[1]);
      EXPECT_EQ(Commands("ARTICLE"), asked);
      EXPECT_EQ(Folder("Tibbex Downloads"),
                (std::vector<std::string>{"fresh.rar", "kept.rar", "same (2).rar", "same.rar"}));
      EXPECT_TRUE(Downloaded("same (2).rar") == same.content);
      EXPECT_TRUE(Folder("Tibbex Parts").empty());
      EXPECT_EQ(ListColumn(w, 0), (std::vector<std::string>{"fresh.rar", "kept.rar", "same (2).rar"}));
      EXPECT_EQ(ListColumn(w, 1), (std::vector<std::string>{"Yes", "Yes", "Yes"}));
      EXPECT_EQ(w.stStatus->Text(), "All done!");
      EXPECT_EQ(Column("Select Filename || ':' || Done from NZBFiles Order by ID"),
                (std::vector<std::string>{"same (2).rar:Yes", "kept.rar:Yes", "fresh.rar:Yes"}));
    }();
  }
}

// The same NZB imported again once repair has mended what the first run kept: every file is in the
// downloads folder, so nothing is asked for and nothing is saved beside the files there, though the server
// still lacks or damages the same articles. The parts left for the kept files go: the files they were
// kept for are whole.
TEST_F(TibbexDownloadTest, TheSameNzbAgainOverRepairedDownloadsFetchesNothing) {
  const NzbPost whole = MakePost("damaged.part01.rar", fw_test::RandomBytes(6000, 42), Enc::Yenc, 3);
  const NzbPost mended = MakePost("damaged.part03.rar", fw_test::RandomBytes(6000, 43), Enc::Yenc, 3);
  const NzbPost par = MakePost("damaged.par2", fw_test::RandomBytes(3000, 44), Enc::Yenc, 2);
  const NzbPost vol = MakePost("damaged.vol00+1.par2", fw_test::RandomBytes(3000, 45), Enc::Yenc, 2);
  Publish(whole);
  NzbPost broken = mended;
  broken.articles[1] = Corrupted(mended.articles[1]);
  Publish(broken);
  Publish(par, {1});
  Publish(vol, {0});
  const std::vector<fw_test::NzbFile> nzb = {NzbEntry(whole), NzbEntry(mended), NzbEntry(par), NzbEntry(vol)};
  Tibbex& w = OpenAndImport(nzb);
  RunToEnd(w);
  ASSERT_EQ(ListColumn(w, 1), (std::vector<std::string>{"Incomplete", "Yes", "Damaged", "Incomplete"}));
  const std::vector<std::string> names = {"damaged.par2", "damaged.part01.rar", "damaged.part03.rar",
                                          "damaged.vol00+1.par2"};
  ASSERT_EQ(Folder("Tibbex Downloads"), names);
  // Repair mends the kept files where they are.
  for (const NzbPost* p : {&mended, &par, &vol})
    fw_test::ReplaceFileBytes(folder->File("Tibbex Downloads/" + p->name), p->content);
  ASSERT_FALSE(Folder("Tibbex Parts").empty());

  Code::DebugOn = true;
  server->ClearCommands();
  Tibbex& again = OpenAndImport(nzb);
  RunToEnd(again);
  EXPECT_TRUE(Commands("ARTICLE").empty());
  EXPECT_TRUE(Commands("GROUP").empty());
  EXPECT_EQ(Folder("Tibbex Downloads"), names);
  for (const NzbPost* p : {&whole, &mended, &par, &vol})
    EXPECT_TRUE(Downloaded(p->name) == p->content) << p->name;
  EXPECT_TRUE(Folder("Tibbex Parts").empty());
  // Their records know them as made (or repaired since): their rows are done.
  EXPECT_EQ(ListColumn(again, 1), std::vector<std::string>(4, "Yes"));
  EXPECT_EQ(ListColumn(again, 5), std::vector<std::string>(4, "File present in Downloads folder."));
  EXPECT_EQ(again.stStatus->Text(), "All done! Every file was done or in the downloads folder already.");
  EXPECT_EQ(again.Bar1->Value(), 100);
  EXPECT_EQ(again.stPercent->Text(), "100.00%");
  const std::string log = fw_test::ReadFileBytes(folder->File("Tibbex_Debug.txt"));
  for (const std::string& name : names)
    EXPECT_NE(log.find("LoadNextFile: File present in Downloads folder: " + name + "\r\n"), std::string::npos)
        << name;
}

// A server lacked an article (not yet propagated) and damaged another; repair could not mend the files
// kept for them. The same NZB imported again later, its rows afresh, knows the kept files by what is on
// disk: it fetches only what they lack, and each file made whole takes its kept one's place under its own
// name.
TEST_F(TibbexDownloadTest, KeptFilesImportedAgainBeforeARepairAreFetchedWhereTheyLackAndReplaced) {
  const auto [lacking, damaged, whole] = PublishKeptSet(61);
  const std::vector<fw_test::NzbFile> nzb = {NzbEntry(lacking), NzbEntry(damaged), NzbEntry(whole)};
  Tibbex& w = OpenAndImport(nzb);
  RunToEnd(w);
  ASSERT_EQ(ListColumn(w, 1), (std::vector<std::string>{"Incomplete", "Damaged", "Yes"}));
  EXPECT_EQ(Records(),
            (std::vector<std::string>{lacking.name + ":Kept", damaged.name + ":Kept", whole.name + ":Made"}));

  server->AddArticle(0, lacking.articles[1]);
  server->AddArticle(0, damaged.articles[2]);
  server->ClearCommands();
  Tibbex& again = OpenAndImport(nzb);
  ASSERT_EQ(ListColumn(again, 1), std::vector<std::string>(3, "No"));
  RunToEnd(again);
  EXPECT_EQ(Commands("ARTICLE"),
            (std::vector<std::string>{"ARTICLE " + lacking.ids[1], "ARTICLE " + damaged.ids[2]}));
  EXPECT_EQ(Folder("Tibbex Downloads"), (std::vector<std::string>{lacking.name, damaged.name, whole.name}));
  for (const NzbPost* p : {&lacking, &damaged, &whole})
    EXPECT_TRUE(Downloaded(p->name) == p->content) << p->name;
  EXPECT_TRUE(Folder("Tibbex Parts").empty());
  EXPECT_EQ(ListColumn(again, 1), (std::vector<std::string>{"Yes", "Yes", "Yes"}));
  EXPECT_EQ(ListColumn(again, 5), (std::vector<std::string>{"File saved OK.", "File saved OK.",
                                                            "File present in Downloads folder."}));
  EXPECT_EQ(again.stStatus->Text(), "All done! 1 file was in the downloads folder already.");
  EXPECT_EQ(Column("Select Filename || ':' || Done from NZBFiles Order by ID"),
            (std::vector<std::string>{lacking.name + ":Yes", damaged.name + ":Yes", whole.name + ":Yes"}));
  EXPECT_EQ(Records(),
            (std::vector<std::string>{lacking.name + ":Made", damaged.name + ":Made", whole.name + ":Made"}));
}

// Repair mends the kept files where they are. A later Start, in the same window or once the suite is
// started again with the list as it was, knows them for no file it kept, though their rows still show the
// mark: nothing is asked for, the files stay byte for byte, the parts left for them go, and the run does not
// count them as not complete.
TEST_F(TibbexDownloadTest, RepairedKeptFilesAreLeftAsTheyAreByALaterStartAndTheirLeftoverPartsGo) {
  for (const bool reopen : {false, true}) {
    SCOPED_TRACE(reopen ? "the suite started again" : "Start again");
    [&] {
      TearDown();
      SetUp();
      const auto [lacking, damaged, whole] = PublishKeptSet(64);
      Tibbex* w = &OpenAndImport({NzbEntry(lacking), NzbEntry(damaged), NzbEntry(whole)});
      RunToEnd(*w);
      ASSERT_EQ(ListColumn(*w, 1), (std::vector<std::string>{"Incomplete", "Damaged", "Yes"}));
      ASSERT_FALSE(Folder("Tibbex Parts").empty());
      for (const NzbPost* p : {&lacking, &damaged})
        fw_test::ReplaceFileBytes(folder->File("Tibbex Downloads/" + p->name), p->content);
      if (reopen) {
        w->Close();
        ASSERT_TRUE(fw_test::RunUntilIdle());
        w = &fw::Single<Tibbex>::Get();
        ASSERT_TRUE(fw_test::RunUntilIdle());
      }
      server->ClearCommands();
      RunToEnd(*w);
      EXPECT_TRUE(Commands("ARTICLE").empty());
      EXPECT_TRUE(Commands("GROUP").empty());
      EXPECT_EQ(Folder("Tibbex Downloads"),
                (std::vector<std::string>{lacking.name, damaged.name, whole.name}));
      for (const NzbPost* p : {&lacking, &damaged, &whole})
        EXPECT_TRUE(Downloaded(p->name) == p->content) << p->name;
      EXPECT_TRUE(Folder("Tibbex Parts").empty());
      // The files repaired since they were kept are done, as their records now say.
      EXPECT_EQ(ListColumn(*w, 1), (std::vector<std::string>{"Yes", "Yes", "Yes"}));
      EXPECT_EQ(ListColumn(*w, 5),
                (std::vector<std::string>{"File present in Downloads folder.",
                                          "File present in Downloads folder.", "File already done."}));
      EXPECT_EQ(w->stStatus->Text(), "All done! Every file was done or in the downloads folder already.");
      EXPECT_EQ(w->Bar1->Value(), 100);
      EXPECT_EQ(w->stPercent->Text(), "100.00%");
      // Repaired, the files are known by their posts as made ones.
      ASSERT_TRUE(fw_test::RunUntil([&] { return fw::LiveThreadCount() == 0; }));
      EXPECT_EQ(Records(), (std::vector<std::string>{lacking.name + ":Made", damaged.name + ":Made",
                                                     whole.name + ":Made"}));
    }();
  }
}

// Posts whose bodies name their file otherwise than the list does: an obfuscated subject, or a subject
// attribute written in single quotes. A file kept for repair is known by its post, whatever the list names
// it: once the server is whole again, what it lacks is fetched and the file made whole takes the kept one's
// place under its own name, whether the NZB is imported again, Start is pressed again or the suite started
// again, also from a moved folder, after the file was copied with its times and put back, or after an
// upgrade from a build that recorded nothing or recorded no folders. A made file is passed over by a new
// import, also after such an upgrade, and so is a kept one repaired since an upgrade from a build that
// recorded it by its path.
TEST_F(TibbexDownloadTest, AFileIsKnownByItsPostWhateverTheListNamesIt) {
  enum class Listed { AsTheBodies, Obfuscated, SingleQuoted };
  enum class Damage { None, Lacking, FileCrc, UnplacedLostByte };
  enum class Again {
    Import,
    Start,
    Restart,
    Moved,
    Recopied,
    Upgrade,
    UpgradeRepaired,
    UpgradeFolders,
    UpgradeNumbers
  };
  struct Case {
    const char* label;
    Listed listed;
    Damage damage;
    Again again;
  };
  const std::vector<Case> cases = {
      {"lacking, imported again", Listed::Obfuscated, Damage::Lacking, Again::Import},
      {"lacking, Start again", Listed::Obfuscated, Damage::Lacking, Again::Start},
      {"lacking, single quotes, the suite started again", Listed::SingleQuoted, Damage::Lacking,
       Again::Restart},
      {"lacking, the folder moved", Listed::Obfuscated, Damage::Lacking, Again::Moved},
      {"lacking, copied with its times and put back", Listed::Obfuscated, Damage::Lacking, Again::Recopied},
      {"lacking, named as the bodies, copied with its times and put back", Listed::AsTheBodies,
       Damage::Lacking, Again::Recopied},
      {"lacking, named as the bodies, the folder moved", Listed::AsTheBodies, Damage::Lacking, Again::Moved},
      {"lacking, single quotes, upgraded", Listed::SingleQuoted, Damage::Lacking, Again::Upgrade},
      {"lacking, repaired, upgraded from records by path", Listed::Obfuscated, Damage::Lacking,
       Again::UpgradeRepaired},
      {"damage only the file's check sees, Start again", Listed::Obfuscated, Damage::FileCrc, Again::Start},
      {"a part without its place lost a byte, imported again", Listed::SingleQuoted, Damage::UnplacedLostByte,
       Again::Import},
      {"made, imported again", Listed::Obfuscated, Damage::None, Again::Import},
      {"made, single quotes, upgraded", Listed::SingleQuoted, Damage::None, Again::Upgrade},
      {"lacking, upgraded from records without their folders", Listed::Obfuscated, Damage::Lacking,
       Again::UpgradeFolders},
      {"made, upgraded from records without their folders", Listed::Obfuscated, Damage::None,
       Again::UpgradeFolders},
      {"lacking, upgraded from records without their folders' numbers", Listed::Obfuscated, Damage::Lacking,
       Again::UpgradeNumbers},
      {"made, upgraded from records without their folders' numbers", Listed::AsTheBodies, Damage::None,
       Again::UpgradeNumbers},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    [&] {
      TearDown();
      SetUp();
      NzbPost good = MakePost("innbed clip.avi", fw_test::RandomBytes(6000, 81), Enc::Yenc, 3);
      for (std::string& a : good.articles) {
        if (c.damage == Damage::FileCrc) a = fw_test::YEncWithoutPartCrc(a);
        if (c.damage == Damage::UnplacedLostByte) a = fw_test::YEncWithoutPlaces(a);
      }
      NzbPost first = good;
      std::vector<size_t> skip;
      std::vector<std::string> refetched = {"ARTICLE " + good.ids[1]};
      if (c.damage == Damage::Lacking) skip = {1};
      if (c.damage == Damage::FileCrc) {
        first.articles[1] = Corrupted(good.articles[1]);
        refetched.clear();
        for (const std::string& id : good.ids) refetched.push_back("ARTICLE " + id);
      }
      if (c.damage == Damage::UnplacedLostByte)
        first.articles[1] = fw_test::YEncDamaged(good.articles[1], -1);
      Publish(first, skip);
      fw_test::NzbFile entry = NzbEntry(good);
      if (c.listed == Listed::Obfuscated) entry.subject = "[1/1] - \"4f1c9e07.avi\" yEnc (1/3)";
      if (c.listed == Listed::SingleQuoted) entry.subject = "\"innbed clip.avi\" yEnc (1/3)";
      entry.subjectInSingleQuotes = c.listed == Listed::SingleQuoted;
      Tibbex* w = &OpenAndImport({entry});
      ASSERT_EQ(ListColumn(*w, 0) == std::vector<std::string>{good.name}, c.listed == Listed::AsTheBodies);
      RunToEnd(*w);
      const bool made = c.damage == Damage::None;
      ASSERT_EQ(ListColumn(*w, 1), std::vector<std::string>{made                          ? "Yes"
                                                            : c.damage == Damage::Lacking ? "Incomplete"
                                                                                          : "Damaged"})
          << w->stStatus->Text();
      ASSERT_EQ(Folder("Tibbex Downloads"), std::vector<std::string>{good.name});

      Publish(good);
      server->ClearCommands();
      const std::string home = folder->Path();
      const std::string moved = home + " moved";
      const std::string file = folder->File("Tibbex Downloads/" + good.name);
      switch (c.again) {
        case Again::Import:
          w = &OpenAndImport({entry});
          break;
        case Again::Start:
          break;
        case Again::Restart:
          w = &StartSuiteAgain();
          break;
        case Again::Moved:
          w = &StartSuiteAgain(home, moved);
          break;
        case Again::Recopied:
          ASSERT_TRUE(fw_test::CopyBackKeepingTimes(file));
          w = &OpenAndImport({entry});
          break;
        case Again::Upgrade:
          // What a build that recorded nothing leaves: the rows' marks and names, the parts.
          ASSERT_TRUE(Open()->Execute("DROP TABLE PostFiles"));
          w = &StartSuiteAgain();
          if (made) w = &OpenAndImport({entry});
          break;
        case Again::UpgradeFolders: {
          // What the build before folders were recorded leaves.
          auto db = Open();
          ASSERT_TRUE(db->Execute("DROP INDEX PostFilesName"));
          ASSERT_TRUE(db->Execute("ALTER TABLE PostFiles DROP COLUMN Folder"));
          ASSERT_TRUE(db->Execute("ALTER TABLE PostFiles DROP COLUMN FolderNumbers"));
          db.reset();
          w = &StartSuiteAgain();
          if (made) w = &OpenAndImport({entry});
          break;
        }
        case Again::UpgradeNumbers:
          // What the build before folders' numbers were recorded leaves: folders known by their paths.
          ASSERT_TRUE(Open()->Execute("ALTER TABLE PostFiles DROP COLUMN FolderNumbers"));
          w = &StartSuiteAgain();
          if (made) w = &OpenAndImport({entry});
          break;
        case Again::UpgradeRepaired: {
          struct stat st {};
          ASSERT_EQ(::stat(file.c_str(), &st), 0);
          fw_test::ReplaceFileBytes(file, good.content);
          auto db = Open();
          ASSERT_TRUE(db->Execute("DROP TABLE PostFiles"));
          ASSERT_TRUE(db->Execute(
              "CREATE TABLE KeptFiles (ID integer, Path varchar, Size integer, ModifiedSeconds integer, "
              "ModifiedNanoseconds integer, Inode integer, PRIMARY KEY(ID))"));
          ASSERT_TRUE(
              db->Execute("Insert into KeptFiles (Path, Size, ModifiedSeconds, ModifiedNanoseconds, Inode) "
                          "values (?, ?, ?, ?, ?)",
                          {file, int64_t{st.st_size}, int64_t{st.st_mtim.tv_sec}, int64_t{st.st_mtim.tv_nsec},
                           int64_t(st.st_ino)}));
          db.reset();
          w = &StartSuiteAgain();
          break;
        }
      }
      RunToEnd(*w);
      const std::string status = w->stStatus->Text();
      const std::vector<std::string> marks = ListColumn(*w, 1);
      const std::vector<std::string> notes = ListColumn(*w, 5);
      if (c.again == Again::Moved) StartSuiteAgain(moved, home);
      EXPECT_EQ(Folder("Tibbex Downloads"), std::vector<std::string>{good.name});
      EXPECT_TRUE(Downloaded(good.name) == good.content);
      EXPECT_TRUE(Folder("Tibbex Parts").empty());
      EXPECT_EQ(Records(), std::vector<std::string>{good.name + ":Made"});
      if (made || c.again == Again::UpgradeRepaired) {
        EXPECT_TRUE(Commands("ARTICLE").empty());
        EXPECT_EQ(notes, std::vector<std::string>{"File present in Downloads folder."});
        EXPECT_EQ(status, "All done! Every file was done or in the downloads folder already.");
      } else {
        EXPECT_EQ(Commands("ARTICLE"), refetched);
        EXPECT_EQ(marks, std::vector<std::string>{"Yes"});
        EXPECT_EQ(status, "All done!");
      }
    }();
  }
}

// A post is passed over only when a record of that post matches the file there as written, in the folder
// it was written in. Where its record does not match or is missed, the post is not done: another post's
// file under the freed name, the downloads folder pointed elsewhere between runs, a fuller NZB or a repost
// of a kept file, a kept file cut short or replaced by the user's own. Nothing of the file there is lost:
// the post's file is made whole in place when it is the kept one by its name and length, and goes beside
// it otherwise.
TEST_F(TibbexDownloadTest, APostIsPassedOverOnlyWhereItsOwnRecordMatchesTheFileThere) {
  enum class Face {
    AnotherPostsFile,
    AnotherPostsFileOverKept,
    FolderElsewhere,
    FolderRestored,
    FolderOnAnotherDisk,
    FolderCopied,
    FolderRenumbered,
    FullerNzb,
    Repost,
    CutShort,
    CutBeforeFolders,
    UsersOwn
  };
  struct Case {
    const char* label;
    Face face;
    bool obfuscated;
  };
  const std::vector<Case> cases = {
      {"another post's file under the freed name", Face::AnotherPostsFile, false},
      {"another post's file under the freed name, obfuscated", Face::AnotherPostsFile, true},
      // At the length the kept file had: only the other post's record tells it from a repair.
      {"another post's file under a kept file's freed name", Face::AnotherPostsFileOverKept, false},
      {"another post's file under a kept file's freed name, obfuscated", Face::AnotherPostsFileOverKept,
       true},
      {"the downloads folder pointed elsewhere between runs", Face::FolderElsewhere, false},
      {"the downloads folder pointed elsewhere between runs, obfuscated", Face::FolderElsewhere, true},
      {"a fuller NZB of a kept file", Face::FullerNzb, false},
      {"a fuller NZB of a kept file, obfuscated", Face::FullerNzb, true},
      {"a repost of a kept file", Face::Repost, false},
      {"a kept file cut short", Face::CutShort, false},
      {"a kept file cut short, obfuscated", Face::CutShort, true},
      {"a kept file replaced by the user's own", Face::UsersOwn, true},
      {"the downloads folder restored from a copy with its times", Face::FolderRestored, false},
      {"the downloads folder restored from a copy with its times, obfuscated", Face::FolderRestored, true},
      {"the downloads folder copied to another disk and linked there", Face::FolderOnAnotherDisk, false},
      {"the downloads folder copied to another disk and linked there, obfuscated", Face::FolderOnAnotherDisk,
       true},
      {"the downloads folder copied to another disk and linked there, the original kept", Face::FolderCopied,
       true},
      {"records of the folder's numbers before its disk was mounted again", Face::FolderRenumbered, true},
      {"a kept file cut short before its record from before folders was looked up", Face::CutBeforeFolders,
       false},
      {"a kept file cut short before its record from before folders was looked up, obfuscated",
       Face::CutBeforeFolders, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    [&] {
      TearDown();
      SetUp();
      const NzbPost good = MakePost("innbed clip.avi", fw_test::RandomBytes(6000, 83), Enc::Yenc, 3);
      const std::string name = good.name;
      const std::string beside = "innbed clip (2).avi";
      auto entryOf = [&](const NzbPost& p, const char* hash) {
        fw_test::NzbFile e = NzbEntry(p);
        if (c.obfuscated) e.subject = std::string("[1/1] - \"") + hash + ".avi\" yEnc (1/3)";
        return e;
      };
      const std::string file = folder->File("Tibbex Downloads/" + name);
      if (c.face == Face::FolderElsewhere || c.face == Face::FolderCopied) {
        // The user's downloads live on another disk, reached through a link that is pointed elsewhere.
        std::filesystem::create_directories(folder->File("disk A"));
        std::filesystem::create_directories(folder->File("disk B"));
        std::filesystem::create_directory_symlink(folder->File("disk A"), folder->File("Tibbex Downloads"));
      }
      auto pointTo = [&](const char* disk) {
        std::filesystem::remove(folder->File("Tibbex Downloads"));
        std::filesystem::create_directory_symlink(folder->File(disk), folder->File("Tibbex Downloads"));
      };

      // The first run: the post made, or kept for repair as the server lacks its second article (or, for a
      // fuller NZB, the first NZB lacks its segment).
      const bool made = c.face == Face::AnotherPostsFile;
      fw_test::NzbFile first = entryOf(good, "4f1c9e07");
      if (c.face == Face::FullerNzb) first.segments.erase(first.segments.begin() + 1);
      Publish(good, made || c.face == Face::FullerNzb ? std::vector<size_t>{} : std::vector<size_t>{1});
      Tibbex* w = &OpenAndImport({first});
      RunToEnd(*w);
      ASSERT_EQ(ListColumn(*w, 1), std::vector<std::string>{made ? "Yes" : "Incomplete"})
          << w->stStatus->Text();
      ASSERT_EQ(Folder("Tibbex Downloads"), std::vector<std::string>{name});
      const std::string kept = Downloaded(name);

      // What happens between the runs.
      Publish(good);
      std::string there = kept;  // what the file under the name holds from now on
      fw_test::NzbFile again = entryOf(good, "4f1c9e07");
      NzbPost other;
      switch (c.face) {
        case Face::AnotherPostsFile:
        case Face::AnotherPostsFileOverKept:
          // The user moves the finished (or kept) file away; another post whose body names the same file is
          // made into the freed name.
          std::filesystem::rename(file, folder->File("moved away.avi"));
          other = Reposted(MakePost(name, fw_test::RandomBytes(6000, 84), Enc::Yenc, 3), "other");
          Publish(other);
          {
            fw_test::NzbFile e = entryOf(other, "5e2d0a16");
            // Listed under a name of its own: the kept post's part files are not its.
            if (c.face == Face::AnotherPostsFileOverKept) e.subject = "[1/1] - \"5e2d0a16.avi\" yEnc (1/3)";
            w = &OpenAndImport({e});
          }
          RunToEnd(*w);
          ASSERT_EQ(Downloaded(name), other.content);
          there = other.content;
          break;
        case Face::FolderElsewhere:
          // Start again into the other folder: the post is made there.
          pointTo("disk B");
          RunToEnd(*w);
          ASSERT_TRUE(Downloaded(name) == good.content) << w->stStatus->Text();
          pointTo("disk A");
          break;
        case Face::FullerNzb:
          break;
        case Face::Repost:
          again = entryOf(Reposted(good, "again"), "4f1c9e07");
          Publish(Reposted(good, "again"));
          break;
        case Face::FolderRestored: {
          // A backup put back: the same path, names, sizes and times, another folder (the old one is still
          // there meanwhile, so the new one cannot take its inode).
          const std::string downloads = folder->File("Tibbex Downloads");
          ASSERT_TRUE(fw_test::CopyFolderKeepingTimes(downloads, folder->File("backup")));
          std::filesystem::rename(downloads, folder->File("lost"));
          ASSERT_TRUE(fw_test::CopyFolderKeepingTimes(folder->File("backup"), downloads));
          std::filesystem::remove_all(folder->File("backup"));
          std::filesystem::remove_all(folder->File("lost"));
          break;
        }
        case Face::FolderOnAnotherDisk: {
          const std::string downloads = folder->File("Tibbex Downloads");
          ASSERT_TRUE(fw_test::CopyFolderKeepingTimes(downloads, folder->File("disk C")));
          std::filesystem::remove_all(downloads);
          std::filesystem::create_directory_symlink(folder->File("disk C"), downloads);
          break;
        }
        case Face::FolderCopied:
          // A copy with its times on another disk, the original left where it was.
          ASSERT_TRUE(fw_test::CopyFolderKeepingTimes(folder->File("disk A"), folder->File("disk C")));
          pointTo("disk C");
          break;
        case Face::FolderRenumbered:
          // What the build that knew folders by their device and inode numbers left, once they changed.
          ASSERT_TRUE(Open()->Execute("Update PostFiles Set Folder='64769:1234567'"));
          break;
        case Face::CutBeforeFolders:
          ASSERT_TRUE(Open()->Execute("Update PostFiles Set Folder=NULL"));
          [[fallthrough]];
        case Face::CutShort:
          std::filesystem::resize_file(file, 2500);
          there = kept.substr(0, 2500);
          break;
        case Face::UsersOwn:
          fw_test::ReplaceFileBytes(file, "the user's own file");
          there = "the user's own file";
          break;
      }
      server->ClearCommands();
      w = &OpenAndImport({again});
      RunToEnd(*w);
      EXPECT_EQ(w->stStatus->Text(), "All done!");
      EXPECT_FALSE(Commands("ARTICLE").empty());
      // The first post's part files serve only its own articles: a repost's run neither joins nor deletes
      // them.
      if (c.face == Face::Repost)
        EXPECT_EQ(Folder("Tibbex Parts"),
                  (std::vector<std::string>{PartFileOf(good, 1), PartFileOf(good, 3)}));
      else
        EXPECT_TRUE(Folder("Tibbex Parts").empty());
      const bool inPlace = c.face != Face::AnotherPostsFile && c.face != Face::AnotherPostsFileOverKept &&
                           c.face != Face::CutShort && c.face != Face::CutBeforeFolders &&
                           c.face != Face::UsersOwn;
      if (inPlace) {
        EXPECT_EQ(Folder("Tibbex Downloads"), std::vector<std::string>{name});
        EXPECT_TRUE(Downloaded(name) == good.content);
      } else {
        EXPECT_EQ(Folder("Tibbex Downloads"), (std::vector<std::string>{beside, name}));
        EXPECT_TRUE(Downloaded(name) == there);
        EXPECT_TRUE(Downloaded(beside) == good.content);
      }
      if (c.face == Face::FolderElsewhere) {
        pointTo("disk B");
        EXPECT_TRUE(Downloaded(name) == good.content);
        pointTo("disk A");
      }

      // Run once more, the post is known by its record: nothing is fetched and nothing changes.
      server->ClearCommands();
      w = &OpenAndImport({again});
      RunToEnd(*w);
      EXPECT_TRUE(Commands("ARTICLE").empty());
      EXPECT_EQ(w->stStatus->Text(), "All done! Every file was done or in the downloads folder already.");
      EXPECT_TRUE(Downloaded(inPlace ? name : beside) == good.content);
      // One record per file, post and folder that knows it: a folder restored or renumbered keeps its one
      // record; one copied or moved to another disk gains its own, and the original's stays for its disk,
      // which may come back.
      const bool oneFolderOnePost = c.face == Face::FolderRestored || c.face == Face::FolderRenumbered;
      EXPECT_EQ(Records().size(), oneFolderOnePost ? 1u : 2u);

      if (c.face == Face::FolderCopied) {
        // The original folder still holds the kept file, and its record: reached again, it is fetched and
        // made whole there too.
        pointTo("disk A");
        server->ClearCommands();
        w = &OpenAndImport({again});
        RunToEnd(*w);
        EXPECT_FALSE(Commands("ARTICLE").empty());
        EXPECT_EQ(w->stStatus->Text(), "All done!");
        EXPECT_EQ(Folder("disk A"), std::vector<std::string>{name});
        EXPECT_TRUE(Downloaded(name) == good.content);
      }
      if (c.face == Face::FullerNzb) {
        // The first, lacking NZB again: its post's file was made whole in place, so it is done.
        server->ClearCommands();
        w = &OpenAndImport({first});
        RunToEnd(*w);
        EXPECT_TRUE(Commands("ARTICLE").empty());
        EXPECT_EQ(w->stStatus->Text(), "All done! Every file was done or in the downloads folder already.");
        EXPECT_EQ(Folder("Tibbex Downloads"), std::vector<std::string>{name});
      }
      if (!inPlace) {
        // The user moves the post's file away: the file under the name is still not the post's, so the
        // post is fetched and saved beside it again.
        // Reported rather than thrown where the post was not saved beside: the later cases still run.
        std::error_code moved;
        std::filesystem::rename(folder->File("Tibbex Downloads/" + beside),
                                folder->File("moved away (2).avi"), moved);
        ASSERT_FALSE(moved) << moved.message();
        server->ClearCommands();
        w = &OpenAndImport({again});
        RunToEnd(*w);
        EXPECT_FALSE(Commands("ARTICLE").empty());
        EXPECT_EQ(w->stStatus->Text(), "All done!");
        EXPECT_EQ(Folder("Tibbex Downloads"), (std::vector<std::string>{beside, name}));
        EXPECT_TRUE(Downloaded(name) == there);
        EXPECT_TRUE(Downloaded(beside) == good.content);
      }
    }();
  }
}

// A file whose repair takes several runs: two damaged parts, then one of them back while the other is
// refused, then the server whole. The file is made whole under its own name, never beside its kept self.
TEST_F(TibbexDownloadTest, AFileRepairedOverSeveralRunsIsMadeWholeInPlace) {
  for (const bool obfuscated : {false, true}) {
    SCOPED_TRACE(obfuscated ? "obfuscated" : "named as the bodies");
    [&] {
      TearDown();
      SetUp();
      const NzbPost good = MakePost("innbed clip.avi", fw_test::RandomBytes(6000, 86), Enc::Yenc, 3);
      NzbPost damaged = good;
      damaged.articles[0] = Corrupted(good.articles[0]);
      damaged.articles[2] = Corrupted(good.articles[2]);
      Publish(damaged);
      fw_test::NzbFile entry = NzbEntry(good);
      if (obfuscated) entry.subject = "[1/1] - \"4f1c9e07.avi\" yEnc (1/3)";
      Tibbex* w = &OpenAndImport({entry});
      RunToEnd(*w);
      ASSERT_EQ(ListColumn(*w, 1), std::vector<std::string>{"Damaged"});

      server->AddArticle(0, good.articles[0]);
      fw_test::FakeArticle refused;
      refused.messageId = good.ids[2];
      refused.replyLine = "430 No such article";
      server->AddArticle(0, refused);
      RunToEnd(*w);
      ASSERT_EQ(Folder("Tibbex Downloads"), std::vector<std::string>{good.name});
      ASSERT_FALSE(Downloaded(good.name) == good.content);

      Publish(good);
      server->ClearCommands();
      RunToEnd(*w);
      EXPECT_EQ(Commands("ARTICLE"), std::vector<std::string>{"ARTICLE " + good.ids[2]});
      EXPECT_EQ(w->stStatus->Text(), "All done!");
      EXPECT_EQ(Folder("Tibbex Downloads"), std::vector<std::string>{good.name});
      EXPECT_TRUE(Downloaded(good.name) == good.content);
      EXPECT_EQ(Records(), std::vector<std::string>{good.name + ":Made"});
      EXPECT_TRUE(Folder("Tibbex Parts").empty());
    }();
  }
}

// The user moves the downloads folder away after each run, and the suite makes a new one: the records of
// files gone from there go, so they stay one per file the suite still knows.
TEST_F(TibbexDownloadTest, RecordsStayOnePerFileWhenTheDownloadsFolderIsMovedAwayAfterEachRun) {
  const NzbPost p = MakePost("innbed clip.avi", fw_test::RandomBytes(6000, 85), Enc::Yenc, 3);
  Publish(p);
  fw_test::NzbFile entry = NzbEntry(p);
  entry.subject = "[1/1] - \"4f1c9e07.avi\" yEnc (1/3)";
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE(run);
    Tibbex& w = OpenAndImport({entry});
    RunToEnd(w);
    EXPECT_EQ(w.stStatus->Text(), "All done!");
    EXPECT_TRUE(Downloaded(p.name) == p.content);
    EXPECT_EQ(Records(), std::vector<std::string>{p.name + ":Made"});
    std::filesystem::rename(folder->File("Tibbex Downloads"), folder->File("away " + std::to_string(run)));
  }
}

// A part file serves only the article it came from. P1 is kept (the server lacks an article, its other
// part files stay), then P2, another post whose list names the same file at the same length, is run into
// the same folder with the server whole: P2 is made of its own articles alone, P1's part files are
// neither joined into it nor deleted, and a later run of P1 makes P1 from them and its lacking article.
TEST_F(TibbexDownloadTest, AnotherPostOfTheSameNameAndLengthNeverUsesOrLosesTheKeptPostsPartFiles) {
  struct Case {
    const char* label;
    bool fileCrc;        // the bodies check the whole file
    const char* listed;  // the name the lists give, "" for the bodies' own
  };
  const std::vector<Case> cases = {
      {"without a whole-file check", false, ""},
      {"with a whole-file check", true, ""},
      {"without a whole-file check, listed under another name", false, "listed.rar"},
      {"with a whole-file check, listed under another name", true, "listed.rar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    [&] {
      TearDown();
      SetUp();
      auto post = [&](uint32_t seed, const std::string& tag) {
        NzbPost p = Reposted(MakePost("shared.rar", fw_test::RandomBytes(8000, seed), Enc::Yenc, 4), tag);
        if (!c.fileCrc)
          for (std::string& a : p.articles) a = fw_test::YEncWithoutFileCrc(a);
        return p;
      };
      const NzbPost p1 = post(91, "one");
      const NzbPost p2 = post(92, "two");
      auto entryOf = [&](const NzbPost& p) {
        fw_test::NzbFile e = NzbEntry(p);
        if (*c.listed) e.subject = std::string("Test set - \"") + c.listed + "\" yEnc (1/4)";
        return e;
      };
      auto holding = [&](const std::string& content) {
        std::vector<std::string> out;
        for (const std::string& name : Folder("Tibbex Downloads"))
          if (Downloaded(name) == content) out.push_back(name);
        return out;
      };
      // Named after the list's name.
      const std::string stem = *c.listed ? c.listed : p1.name;
      const std::vector<std::string> p1Parts = {tbxRun::PartFileName(stem, 1, p1.ids[0]),
                                                tbxRun::PartFileName(stem, 3, p1.ids[2]),
                                                tbxRun::PartFileName(stem, 4, p1.ids[3])};

      Publish(p1, {1});
      Tibbex* w = &OpenAndImport({entryOf(p1)});
      RunToEnd(*w);
      ASSERT_EQ(Folder("Tibbex Parts"), p1Parts);

      Publish(p2);
      server->ClearCommands();
      w = &OpenAndImport({entryOf(p2)});
      RunToEnd(*w);
      EXPECT_EQ(Commands("ARTICLE").size(), 4u);
      EXPECT_EQ(holding(p2.content).size(), 1u) << w->stStatus->Text();
      EXPECT_EQ(Folder("Tibbex Parts"), p1Parts);

      Publish(p1);
      server->ClearCommands();
      w = &OpenAndImport({entryOf(p1)});
      RunToEnd(*w);
      EXPECT_EQ(Commands("ARTICLE"), std::vector<std::string>{"ARTICLE " + p1.ids[1]});
      EXPECT_EQ(holding(p1.content).size(), 1u) << w->stStatus->Text();
      EXPECT_EQ(holding(p2.content).size(), 1u);
      EXPECT_TRUE(Folder("Tibbex Parts").empty());
    }();
  }
}

// One post listed twice or more in one NZB: each copy is a row of its own, and every file a row writes
// keeps its record, so an import of the same NZB again finds each file and fetches nothing. Each copy after
// the first carries its row's copy number, whatever name the bodies give, so each row finds its own copy's
// file again.
TEST_F(TibbexDownloadTest, APostListedTwiceKeepsARecordOfEveryFileItsRowsWrite) {
  struct Case {
    const char* label;
    bool obfuscated;
    int copies;
    // The second copy's articles are answered only once the first copy's file is made: the rows loaded
    // after that find its record, as on a machine where the first file is made sooner than they load.
    bool firstMadeFirst = false;
  };
  const std::vector<Case> cases = {
      {"named as the bodies", false, 2},
      {"obfuscated", true, 2},
      {"obfuscated, three copies", true, 3},
      {"named as the bodies, three copies, the first made before the last is loaded", false, 3, true},
      {"obfuscated, three copies, the first made before the last is loaded", true, 3, true},
  };
  auto run = [&](const Case& c) {
    TearDown();
    SetUp();
    const NzbPost p = MakePost("innbed clip.avi", fw_test::RandomBytes(6000, 85), Enc::Yenc, 3);
    fw_test::NzbFile entry = NzbEntry(p);
    if (c.obfuscated) entry.subject = "[1/1] - \"4f1c9e07.avi\" yEnc (1/3)";
    Publish(p);
    auto gate = std::make_shared<AnswerGate>();
    // Whatever ends the case, the server's thread does not wait on.
    const std::unique_ptr<AnswerGate, void (*)(AnswerGate*)> opensAtEnd(gate.get(),
                                                                        [](AnswerGate* g) { g->Open(); });
    if (c.firstMadeFirst)
      server->SetOverride(
          [gate, asked = "ARTICLE " + p.ids[0]](const std::string& line) -> std::optional<std::string> {
            gate->Hold(line, asked, 2);
            return std::nullopt;
          });
    const std::vector<fw_test::NzbFile> list(static_cast<size_t>(c.copies), entry);
    Tibbex* w = &OpenAndImport(list);
    ASSERT_EQ(w->List->ListCount(), c.copies);
    RunToEnd(*w, [&] {
      if (!c.firstMadeFirst) return;
      EXPECT_TRUE(fw_test::RunUntil([&] { return w->List->Cell(0, 1) == "Yes"; }, 30000));
      gate->Open();
    });
    EXPECT_EQ(ListColumn(*w, 1), std::vector<std::string>(static_cast<size_t>(c.copies), "Yes"));
    const std::vector<std::string> files = Folder("Tibbex Downloads");
    for (const std::string& f : files) EXPECT_TRUE(Downloaded(f) == p.content) << f;
    // Each row names the file it wrote; each copy after the first keeps the number the import gave its row.
    std::vector<std::string> expected = {p.name};
    for (int copy = 1; copy < c.copies; ++copy)
      expected.push_back(p.name + ".Tibbex-DUPE000" + std::to_string(copy));
    EXPECT_EQ(files, expected);
    EXPECT_EQ(ListColumn(*w, 0), expected);
    ASSERT_TRUE(fw_test::RunUntil([&] { return fw::LiveThreadCount() == 0; }));
    std::vector<std::string> recorded = Column("Select distinct Name from PostFiles Order by Name");
    EXPECT_EQ(recorded, files);

    server->ClearCommands();
    w = &OpenAndImport(list);
    RunToEnd(*w);
    EXPECT_TRUE(Commands("ARTICLE").empty());
    EXPECT_EQ(w->stStatus->Text(), "All done! Every file was done or in the downloads folder already.");
    EXPECT_EQ(Folder("Tibbex Downloads"), files);
    // Each row finds its own copy's file again, however the list names it.
    EXPECT_EQ(ListColumn(*w, 0), expected);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    run(c);
  }
}

// A post listed twice under an obfuscated subject, one of its articles refused the first time it is asked:
// the first row keeps the file for repair, and the second, which fetches every article, makes that very
// file whole in its place. The first row's file is then made: neither row is left incomplete, and what
// was left of the first row's parts goes. So too where the user sorted the list in between, the rows
// changing places.
TEST_F(TibbexDownloadTest, AKeptFileTheOtherCopyMakesWholeInPlaceLeavesNeitherRowIncomplete) {
  struct Case {
    const char* label;
    // The second copy's last article is answered only once the first row shows its kept file and the
    // list is sorted by name, which puts the second row first.
    bool sorted;
  };
  const std::vector<Case> cases = {{"in the list's order", false}, {"the list sorted meanwhile", true}};
  auto run = [&](const Case& c) {
    TearDown();
    SetUp();
    const NzbPost p = MakePost("innbed clip.avi", fw_test::RandomBytes(6000, 89), Enc::Yenc, 3);
    fw_test::NzbFile entry = NzbEntry(p);
    entry.subject = "[1/1] - \"4f1c9e07.avi\" yEnc (1/3)";
    Publish(p);
    // Shared with the server's thread, which may still answer the window's sign-off after the test.
    auto refused = std::make_shared<std::atomic<bool>>(false);
    auto gate = std::make_shared<AnswerGate>();
    const std::unique_ptr<AnswerGate, void (*)(AnswerGate*)> opensAtEnd(gate.get(),
                                                                        [](AnswerGate* g) { g->Open(); });
    server->SetOverride([asked = "ARTICLE " + p.ids[1], last = "ARTICLE " + p.ids[2], refused, gate,
                         sorted = c.sorted](const std::string& line) -> std::optional<std::string> {
      if (line == asked && !refused->exchange(true)) return std::string("430 No Such Article");
      if (sorted) gate->Hold(line, last, 2);
      return std::nullopt;
    });
    Tibbex& w = OpenAndImport({entry, entry});
    RunToEnd(w, [&] {
      if (!c.sorted) return;
      EXPECT_TRUE(fw_test::RunUntil([&] { return w.List->Cell(0, 0) == p.name; }, 30000));
      w.List->SetSortedColumn(0);
      w.List->SetColumnSortDirection(1);
      w.List->Sort();
      EXPECT_EQ(w.List->Cell(1, 0), p.name);
      gate->Open();
    });
    ASSERT_TRUE(refused->load());
    EXPECT_EQ(w.stStatus->Text(), "All done, but with errors on 1 posts.");
    EXPECT_EQ(Folder("Tibbex Downloads"), std::vector<std::string>{p.name});
    EXPECT_TRUE(Downloaded(p.name) == p.content);
    EXPECT_EQ(ListColumn(w, 0), (std::vector<std::string>{p.name, p.name}));
    EXPECT_EQ(ListColumn(w, 1), (std::vector<std::string>{"Yes", "Yes"}));
    EXPECT_TRUE(Folder("Tibbex Parts").empty());
    ASSERT_TRUE(fw_test::RunUntil([&] { return fw::LiveThreadCount() == 0; }));
    EXPECT_EQ(Column("Select Done from NZBFiles Order by ID"), (std::vector<std::string>{"Yes", "Yes"}));
    EXPECT_EQ(Records(), std::vector<std::string>{p.name + ":Made"});

    // The same NZB imported again finds the file made for both.
    server->ClearCommands();
    Tibbex& again = OpenAndImport({entry, entry});
    RunToEnd(again);
    EXPECT_TRUE(Commands("ARTICLE").empty());
    EXPECT_EQ(again.stStatus->Text(), "All done! Every file was done or in the downloads folder already.");
    EXPECT_EQ(ListColumn(again, 0), (std::vector<std::string>{p.name, p.name}));
    EXPECT_EQ(ListColumn(again, 1), (std::vector<std::string>{"Yes", "Yes"}));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    run(c);
  }
}

// A row passed over because its post's record knows the file as made names that file and is done, however
// the list names it: the bodies named it otherwise, it was saved beside another file, or a run ended right
// after it took its name and before its row was stored (every part still on disk).
TEST_F(TibbexDownloadTest, ARowPassedOverThroughItsRecordNamesItsFileAndIsDone) {
  struct Case {
    const char* label;
    bool obfuscated;
    bool beside;  // another file held the name: the post was saved beside it
    bool killed;  // the same list again after the run ended; otherwise the NZB imported again
  };
  const std::vector<Case> cases = {
      {"imported again", false, false, false},
      {"imported again, obfuscated", true, false, false},
      // A file no record knows under the list's name is passed over: only a post the bodies name otherwise
      // is saved beside one.
      {"imported again, saved beside, obfuscated", true, true, false},
      {"ended after the name", false, false, true},
      {"ended after the name, obfuscated", true, false, true},
      {"ended after the name, saved beside, obfuscated", true, true, true},
  };
  // Each case by itself: one that cannot go on ends, and the next one runs.
  auto run = [&](const Case& c) {
    TearDown();
    SetUp();
    const NzbPost p = MakePost("innbed clip.avi", fw_test::RandomBytes(6000, 87), Enc::Yenc, 3);
    fw_test::NzbFile entry = NzbEntry(p);
    if (c.obfuscated) entry.subject = "[1/1] - \"4f1c9e07.avi\" yEnc (1/3)";
    const std::string listed = c.obfuscated ? "4f1c9e07.avi" : p.name;
    const std::string placed = c.beside ? "innbed clip (2).avi" : p.name;
    Publish(p);
    if (c.beside) {
      std::filesystem::create_directories(folder->File("Tibbex Downloads"));
      fw_test::WriteFileBytes(folder->File("Tibbex Downloads/" + p.name), "the user's own file");
    }
    Tibbex* w = &OpenAndImport({entry});
    RunToEnd(*w);
    ASSERT_TRUE(Downloaded(placed) == p.content) << w->stStatus->Text();
    // What the benchmark counts: the articles this run fetched.
    EXPECT_EQ(w->ArticlesSaved, 3);
    const std::vector<std::string> files = Folder("Tibbex Downloads");
    if (c.killed) {
      // As the run left it when it ended right after the file took its name: the row not done under the
      // list's name, and every part on disk.
      w->Close();
      ASSERT_TRUE(fw_test::RunUntilIdle());
      ASSERT_TRUE(fw_test::RunUntil([&] { return fw::LiveThreadCount() == 0; }));
      ASSERT_TRUE(Open()->Execute("Update NZBFiles Set Done='No', Filename=?", {listed}));
      for (size_t i = 0; i < p.articles.size(); ++i)
        fw_test::WriteFileBytes(
            folder->File("Tibbex Parts/" +
                         tbxRun::PartFileName(listed, static_cast<int64_t>(i) + 1, p.ids[i])),
            "220 0 " + p.ids[i] + "\r\n" + p.articles[i] + ".\r\n");
      w = &fw::Single<Tibbex>::Get();
      EXPECT_TRUE(fw_test::RunUntilIdle());
      WaitForThreads();
      // The list's loading made the file and took the one there for it: its row is done, and the status
      // ends as the loading does, not in the decoding it went through.
      EXPECT_EQ(ListColumn(*w, 1), std::vector<std::string>{"Yes"});
      EXPECT_EQ(w->stStatus->Text(), "Ready.");
    } else {
      w = &OpenAndImport({entry});
    }
    Code::DebugOn = true;
    server->ClearCommands();
    RunToEnd(*w);
    EXPECT_TRUE(Commands("ARTICLE").empty());
    EXPECT_EQ(w->ArticlesSaved, 0);
    EXPECT_EQ(Folder("Tibbex Downloads"), files);
    EXPECT_TRUE(Downloaded(placed) == p.content);
    EXPECT_TRUE(Folder("Tibbex Parts").empty());
    EXPECT_EQ(ListColumn(*w, 0), std::vector<std::string>{placed});
    EXPECT_EQ(ListColumn(*w, 1), std::vector<std::string>{"Yes"});
    // The list's loading makes a file whose parts are all there: the row ended after the name is done before
    // the run.
    if (!c.killed) {
      EXPECT_EQ(ListColumn(*w, 5), std::vector<std::string>{news::kPresentNote});
      EXPECT_EQ(w->stStatus->Text(), "All done! Every file was done or in the downloads folder already.");
      const std::string log = fw_test::ReadFileBytes(folder->File("Tibbex_Debug.txt"));
      EXPECT_NE(log.find(std::string(news::kPresentLog) + placed), std::string::npos);
    }
    ASSERT_TRUE(fw_test::RunUntil([&] { return fw::LiveThreadCount() == 0; }));
    EXPECT_EQ(Column("Select Filename || ':' || Done from NZBFiles"),
              std::vector<std::string>{placed + ":Yes"});
    Code::DebugOn = false;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    run(c);
  }
}

// A record of the build that knew a folder by its device and inode numbers alone is this folder's where the
// numbers are its own: its file gone, it knows nothing and goes once the post is made anew. Of other
// numbers it is another folder's, whose disk may come back, and stays.
TEST_F(TibbexDownloadTest, AnEarlierBuildsRecordOfAFoldersNumbersIsThatFoldersOnly) {
  for (const bool thisFolders : {true, false}) {
    SCOPED_TRACE(thisFolders ? "this folder's numbers" : "another folder's numbers");
    [&] {
      TearDown();
      SetUp();
      const NzbPost p = MakePost("innbed clip.avi", fw_test::RandomBytes(6000, 89), Enc::Yenc, 3);
      Publish(p);
      fw_test::NzbFile entry = NzbEntry(p);
      entry.subject = "[1/1] - \"4f1c9e07.avi\" yEnc (1/3)";
      Tibbex* w = &OpenAndImport({entry});
      RunToEnd(*w);
      ASSERT_TRUE(Downloaded(p.name) == p.content) << w->stStatus->Text();
      struct stat st {};
      ASSERT_EQ(::stat(folder->File("Tibbex Downloads").c_str(), &st), 0);
      const std::string numbers = thisFolders ? std::to_string(static_cast<uint64_t>(st.st_dev)) + ":" +
                                                    std::to_string(static_cast<uint64_t>(st.st_ino))
                                              : std::string("64769:1234567");
      ASSERT_TRUE(Open()->Execute("Update PostFiles Set Folder=?, FolderNumbers=NULL", {numbers}));
      std::filesystem::remove(folder->File("Tibbex Downloads/" + p.name));

      w = &OpenAndImport({entry});
      RunToEnd(*w);
      EXPECT_EQ(w->stStatus->Text(), "All done!");
      EXPECT_TRUE(Downloaded(p.name) == p.content);
      WaitForThreads();
      EXPECT_EQ(Records().size(), thisFolders ? 1u : 2u);
    }();
  }
}

// A record a build before folders were recorded left is the file's wherever it is: a run into another
// folder neither drops nor changes it, and a later run into the folder where its file is finds the post by
// it, whatever its list names it.
TEST_F(TibbexDownloadTest, ARecordWithoutAFolderOutlivesARunInAnotherFolder) {
  const NzbPost p = MakePost("innbed clip.avi", fw_test::RandomBytes(6000, 88), Enc::Yenc, 3);
  fw_test::NzbFile entry = NzbEntry(p);
  entry.subject = "[1/1] - \"4f1c9e07.avi\" yEnc (1/3)";
  Publish(p);
  std::filesystem::create_directories(folder->File("disk A"));
  std::filesystem::create_directories(folder->File("disk B"));
  auto pointTo = [&](const char* disk) {
    std::filesystem::remove(folder->File("Tibbex Downloads"));
    std::filesystem::create_directory_symlink(folder->File(disk), folder->File("Tibbex Downloads"));
  };
  pointTo("disk A");
  Tibbex* w = &OpenAndImport({entry});
  RunToEnd(*w);
  ASSERT_TRUE(Downloaded(p.name) == p.content) << w->stStatus->Text();
  ASSERT_TRUE(fw_test::RunUntil([&] { return fw::LiveThreadCount() == 0; }));
  ASSERT_EQ(Records(), std::vector<std::string>{p.name + ":Made"});
  ASSERT_TRUE(Open()->Execute("Update PostFiles Set Folder=NULL"));

  pointTo("disk B");
  w = &OpenAndImport({entry});
  RunToEnd(*w);
  EXPECT_TRUE(Downloaded(p.name) == p.content) << w->stStatus->Text();
  ASSERT_TRUE(fw_test::RunUntil([&] { return fw::LiveThreadCount() == 0; }));
  EXPECT_EQ(Records(), (std::vector<std::string>{p.name + ":Made", p.name + ":Made"}));

  pointTo("disk A");
  server->ClearCommands();
  w = &OpenAndImport({entry});
  RunToEnd(*w);
  EXPECT_TRUE(Commands("ARTICLE").empty());
  EXPECT_EQ(w->stStatus->Text(), "All done! Every file was done or in the downloads folder already.");
  EXPECT_EQ(Folder("disk A"), std::vector<std::string>{p.name});
  EXPECT_EQ(Folder("disk B"), std::vector<std::string>{p.name});
}

// A post the suite kept is not done until its file is made, however its folder came back: renamed and its
// kept file then cut short; a disk away for a run (its mount point empty, or a second disk mounted there)
// while the post was made there; a copy made whole while the original's disk was unplugged; a copy onto a
// disk that keeps file times less finely. Each needs no more than the file's own name and length, its
// time as the disk kept it, and the folder's path and numbers. Where root cannot mount a disk here, a
// folder stands on a device of its own instead.
TEST_F(TibbexDownloadTest, AKeptPostIsNotDoneUntilItsFileIsMadeHoweverItsFolderCameBack) {
  enum class Face { Renamed, DiskAway, SecondDisk, CopyWhileUnplugged, CoarseDisk, CoarseTimes };
  struct Case {
    const char* label;
    Face face;
    int64_t grain;  // CoarseTimes: how finely the copy keeps times, in nanoseconds
  };
  const std::vector<Case> cases = {
      {"the folder renamed and its kept file cut short", Face::Renamed, 0},
      {"the disk away for a run, its mount point empty", Face::DiskAway, 0},
      {"a second disk mounted in its place for a run", Face::SecondDisk, 0},
      {"a copy made whole while the original was unplugged", Face::CopyWhileUnplugged, 0},
      {"moved to a disk that keeps whole seconds", Face::CoarseDisk, 0},
      {"moved where times are kept in seconds", Face::CoarseTimes, 1'000'000'000},
      {"moved where times are kept in two seconds", Face::CoarseTimes, 2'000'000'000},
      {"moved where times are kept in hundredths", Face::CoarseTimes, 10'000'000},
      {"moved where times are kept in 100 ns", Face::CoarseTimes, 100},
  };
  for (const Case& c : cases) {
    for (const bool obfuscated : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (obfuscated ? ", obfuscated" : ""));
      [&] {
        TearDown();
        SetUp();
        const NzbPost good = MakePost("innbed clip.avi", fw_test::RandomBytes(6000, 97), Enc::Yenc, 3);
        const std::string name = good.name;
        fw_test::NzbFile entry = NzbEntry(good);
        if (obfuscated) entry.subject = "[1/1] - \"4f1c9e07.avi\" yEnc (1/3)";
        auto pointTo = [&](const std::string& target) {
          std::filesystem::remove(folder->File("Tibbex Downloads"));
          std::filesystem::create_directory_symlink(target, folder->File("Tibbex Downloads"));
        };
        auto run = [&] {
          Tibbex& w = OpenAndImport({entry});
          server->ClearCommands();
          RunToEnd(w);
          return w.stStatus->Text();
        };
        const std::string mnt = folder->File("mnt");
        fw_test::LoopDisk disk(folder->File("disk.img"), mnt);
        fw_test::LoopDisk second(folder->File("second.img"), mnt);
        const bool mounts = (c.face == Face::DiskAway || c.face == Face::SecondDisk) && disk.Mount();
        // A fresh disk holds a folder of its own; the downloads folder is the disk itself.
        if (mounts) std::filesystem::remove(mnt + "/lost+found");
        const bool onMount = c.face == Face::DiskAway || c.face == Face::SecondDisk;
        std::filesystem::create_directories(onMount ? mnt : folder->File("disk A"));
        pointTo(onMount ? mnt : folder->File("disk A"));

        // The first run keeps the post's file for repair: the server lacks its second article.
        Publish(good, {1});
        ASSERT_EQ(run(), "All done, but with errors on 1 posts. 1 file is not complete.");
        ASSERT_EQ(Folder("Tibbex Downloads"), std::vector<std::string>{name});
        const std::string kept = Downloaded(name);
        Publish(good);

        std::string there = kept;  // what the file under the name holds from now on
        switch (c.face) {
          case Face::Renamed:
            std::filesystem::rename(folder->File("disk A"), folder->File("disk A renamed"));
            pointTo(folder->File("disk A renamed"));
            std::filesystem::resize_file(folder->File("Tibbex Downloads/" + name), 2500);
            there = kept.substr(0, 2500);
            break;
          case Face::DiskAway:
          case Face::SecondDisk: {
            // Away for a run, in which the post is made where the disk was.
            if (mounts) {
              ASSERT_TRUE(disk.Unmount());
              if (c.face == Face::SecondDisk) {
                ASSERT_TRUE(second.Mount());
                std::filesystem::remove(mnt + "/lost+found");
              }
            } else {
              std::filesystem::rename(mnt, folder->File("mnt away"));
              std::filesystem::create_directory(mnt);
              news::StandFolderOnDevice(mnt, c.face == Face::SecondDisk ? 8888 : 7777);
            }
            EXPECT_EQ(run(), "All done!");
            EXPECT_TRUE(Downloaded(name) == good.content);
            if (mounts) {
              if (c.face == Face::SecondDisk) ASSERT_TRUE(second.Unmount());
              ASSERT_TRUE(disk.Mount());
            } else {
              news::StandFolderOnDevice(mnt, std::nullopt);
              std::filesystem::rename(mnt, folder->File("mnt empty"));
              std::filesystem::rename(folder->File("mnt away"), mnt);
            }
            ASSERT_TRUE(Downloaded(name) == kept);
            break;
          }
          case Face::CopyWhileUnplugged:
            ASSERT_TRUE(fw_test::CopyFolderKeepingTimes(folder->File("disk A"), folder->File("disk C")));
            std::filesystem::rename(folder->File("disk A"), folder->File("unplugged"));
            pointTo(folder->File("disk C"));
            EXPECT_EQ(run(), "All done!");
            EXPECT_TRUE(Downloaded(name) == good.content);
            std::filesystem::rename(folder->File("unplugged"), folder->File("disk A"));
            pointTo(folder->File("disk A"));
            break;
          case Face::CoarseDisk:
          case Face::CoarseTimes: {
            // Moved: copied with its times, the original removed.
            fw_test::LoopDisk coarse(folder->File("coarse.img"), mnt, true);
            std::string to = folder->File("disk C");
            if (c.face == Face::CoarseDisk && coarse.Mount()) {
              to = mnt + "/downloads";
            } else {
              // What such a disk keeps of a copy's time: no finer than its grain.
              const int64_t grain = c.face == Face::CoarseDisk ? 1'000'000'000 : c.grain;
              ASSERT_TRUE(fw_test::CopyFolderKeepingTimes(folder->File("disk A"), to));
              struct stat st {};
              const std::string copy = to + "/" + name;
              ASSERT_EQ(::stat(copy.c_str(), &st), 0);
              const int64_t at = int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
              const int64_t kept = at - at % grain;
              const struct timespec times[2] = {{0, UTIME_OMIT},
                                                {kept / 1'000'000'000, kept % 1'000'000'000}};
              ASSERT_EQ(::utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
              std::filesystem::remove_all(folder->File("disk A"));
              pointTo(to);
              break;
            }
            ASSERT_TRUE(fw_test::CopyFolderKeepingTimes(folder->File("disk A"), to));
            std::filesystem::remove_all(folder->File("disk A"));
            pointTo(to);
            // The rest of the case runs with the disk mounted: it goes with this scope, so finish here.
            EXPECT_EQ(run(), "All done!");
            EXPECT_FALSE(Commands("ARTICLE").empty());
            EXPECT_EQ(Folder("Tibbex Downloads"), std::vector<std::string>{name});
            EXPECT_TRUE(Downloaded(name) == good.content);
            return;
          }
        }

        // The post is not done: what it lacks is fetched, and its file made whole in place or, where the
        // file under its name is no longer the one kept, saved beside it.
        EXPECT_EQ(run(), "All done!");
        EXPECT_FALSE(Commands("ARTICLE").empty());
        if (c.face == Face::Renamed) {
          EXPECT_EQ(Folder("Tibbex Downloads"), (std::vector<std::string>{"innbed clip (2).avi", name}));
          EXPECT_TRUE(Downloaded(name) == there);
          EXPECT_TRUE(Downloaded("innbed clip (2).avi") == good.content);
        } else {
          EXPECT_EQ(Folder("Tibbex Downloads"), std::vector<std::string>{name});
          EXPECT_TRUE(Downloaded(name) == good.content);
        }
        // Once made, it is known by its record: nothing is fetched.
        EXPECT_EQ(run(), "All done! Every file was done or in the downloads folder already.");
        EXPECT_TRUE(Commands("ARTICLE").empty());
      }();
      news::StandFolderOnDevice(folder->File("mnt"), std::nullopt);
    }
  }
}

// A kept file's time tells only that it may have changed; its bytes say whether it did. The downloads folder
// restored with a plain copy, or the kept file touched, leaves the file the one kept: with the list as it
// was or the NZB imported again, what it lacks is fetched (its part files stay till then) and the file made
// whole in its place. A user's own file of the name and length in its place is no repair, as the post's
// part files tell: the post is fetched and saved beside it, the user's file stays untouched, and it is
// never taken for the post's, even once the post's file is moved away.
TEST_F(TibbexDownloadTest, AKeptFileIsTakenAsRepairedOnlyWhenItsBytesChangedAndAgreeWithItsParts) {
  enum class Change { PlainCopy, Touched, UsersOwn };
  struct Case {
    const char* label;
    Change change;
    bool importAgain;
  };
  const std::vector<Case> cases = {
      {"the folder restored with a plain copy, the list as it was", Change::PlainCopy, false},
      {"the folder restored with a plain copy, the NZB imported again", Change::PlainCopy, true},
      {"the kept file touched, the list as it was", Change::Touched, false},
      {"the kept file touched, the NZB imported again", Change::Touched, true},
      {"the user's own file of its length, the list as it was", Change::UsersOwn, false},
      {"the user's own file of its length, the NZB imported again", Change::UsersOwn, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    [&] {
      TearDown();
      SetUp();
      const NzbPost good = MakePost("innbed clip.avi", fw_test::RandomBytes(6000, 101), Enc::Yenc, 3);
      const std::string name = good.name;
      const std::string beside = "innbed clip (2).avi";
      const std::string downloads = folder->File("Tibbex Downloads");
      const std::string file = downloads + "/" + name;
      Publish(good, {1});
      Tibbex* w = &OpenAndImport({NzbEntry(good)});
      RunToEnd(*w);
      ASSERT_EQ(ListColumn(*w, 1), std::vector<std::string>{"Incomplete"});
      const std::string kept = Downloaded(name);
      ASSERT_EQ(Folder("Tibbex Parts"), (std::vector<std::string>{PartFileOf(good, 1), PartFileOf(good, 3)}));

      std::string there = kept;  // what the file under the name holds from now on
      switch (c.change) {
        case Change::PlainCopy:
          ASSERT_TRUE(fw_test::CopyFolderWithoutTimes(downloads, folder->File("backup")));
          std::filesystem::remove_all(downloads);
          ASSERT_TRUE(fw_test::CopyFolderWithoutTimes(folder->File("backup"), downloads));
          std::filesystem::remove_all(folder->File("backup"));
          break;
        case Change::Touched:
          ASSERT_TRUE(fw_test::Touch(file));
          break;
        case Change::UsersOwn: {
          const int64_t keptAt = fw_test::ModifiedAt(file);
          there = fw_test::RandomBytes(kept.size(), 102);
          fw_test::ReplaceFileBytes(file, there);
          ASSERT_TRUE(fw_test::TimeLaterThan(file, keptAt));
          break;
        }
      }
      const int64_t thereAt = fw_test::ModifiedAt(file);
      Publish(good);
      server->ClearCommands();
      // Only the lacking article is asked for: the kept parts were not deleted for the file there.
      if (c.importAgain) w = &OpenAndImport({NzbEntry(good)});
      RunToEnd(*w);
      EXPECT_EQ(w->stStatus->Text(), "All done!");
      EXPECT_EQ(Commands("ARTICLE"), std::vector<std::string>{"ARTICLE " + good.ids[1]});
      EXPECT_TRUE(Folder("Tibbex Parts").empty());
      if (c.change == Change::UsersOwn) {
        EXPECT_EQ(Folder("Tibbex Downloads"), (std::vector<std::string>{beside, name}));
        EXPECT_TRUE(Downloaded(beside) == good.content);
        EXPECT_TRUE(Downloaded(name) == there);
        EXPECT_EQ(fw_test::ModifiedAt(file), thereAt);
        EXPECT_EQ(ListColumn(*w, 0), std::vector<std::string>{beside});
        EXPECT_EQ(Records(), (std::vector<std::string>{beside + ":Made", name + ":Kept"}));
      } else {
        EXPECT_EQ(Folder("Tibbex Downloads"), std::vector<std::string>{name});
        EXPECT_TRUE(Downloaded(name) == good.content);
        EXPECT_EQ(Records(), std::vector<std::string>{name + ":Made"});
      }
      EXPECT_EQ(ListColumn(*w, 1), std::vector<std::string>{"Yes"});

      // Done now, and known so by a new import.
      server->ClearCommands();
      w = &OpenAndImport({NzbEntry(good)});
      RunToEnd(*w);
      EXPECT_EQ(w->stStatus->Text(), "All done! Every file was done or in the downloads folder already.");
      EXPECT_TRUE(Commands("ARTICLE").empty());
      if (c.change != Change::UsersOwn) return;

      // The user moves the post's file away: the file under the name is still not the post's, so the post is
      // fetched and saved beside it again.
      std::error_code moved;
      std::filesystem::rename(downloads + "/" + beside, folder->File("moved away.avi"), moved);
      ASSERT_FALSE(moved) << moved.message();
      server->ClearCommands();
      w = &OpenAndImport({NzbEntry(good)});
      RunToEnd(*w);
      EXPECT_EQ(w->stStatus->Text(), "All done!");
      EXPECT_EQ(Commands("ARTICLE").size(), good.ids.size());
      EXPECT_EQ(Folder("Tibbex Downloads"), (std::vector<std::string>{beside, name}));
      EXPECT_TRUE(Downloaded(beside) == good.content);
      EXPECT_TRUE(Downloaded(name) == there);
      EXPECT_EQ(fw_test::ModifiedAt(file), thereAt);
    }();
  }
}

// A kept file whose stamp changed (a touch) is read again to tell whether its bytes did, which takes seconds
// for a large one: meanwhile every window stays live and this one says what it reads, and the run ends as it
// would have. The file is 1 GiB, sparse, its record the suite's kept one with its checksum.
TEST_F(TibbexDownloadTest, ALargeKeptFileReadAgainNeverHoldsUpTheWindows) {
  const NzbPost good = MakePost("innbed clip.avi", fw_test::RandomBytes(6000, 103), Enc::Yenc, 3);
  const std::string name = good.name;
  const std::string beside = "innbed clip (2).avi";
  const std::string file = folder->File("Tibbex Downloads/" + name);
  Publish(good, {1});
  Tibbex& w = OpenAndImport({NzbEntry(good)});
  RunToEnd(w);
  ASSERT_EQ(ListColumn(w, 1), std::vector<std::string>{"Incomplete"});
  const int64_t touchedAt = KeepLargeAndTouch(file);
  Publish(good);
  server->ClearCommands();

  bool done = false;
  w.RunFinished = [&done] { done = true; };
  const std::string checking = "Checking " + name + "...";
  fw_test::LoopGaps gaps;
  w.pbStart_Action();
  EXPECT_TRUE(fw_test::RunUntil([&] { return w.stStatus->Text() == checking; }, 60000)) << w.stStatus->Text();
  EXPECT_TRUE(fw_test::RunUntil([&] { return w.stStatus->Text() != checking; }, 120000));
  gaps.Stop();
  EXPECT_LT(gaps.LongestMs(), 250);
  EXPECT_TRUE(fw_test::RunUntil([&] { return done; }, 30000)) << w.stStatus->Text();
  WaitForThreads();
  w.RunFinished = nullptr;

  // Its bytes are those kept: only the lacking article is fetched, and the post is made whole beside the
  // file, which stays as it is, known as kept from its new stamp on.
  EXPECT_EQ(w.stStatus->Text(), "All done!");
  EXPECT_EQ(Commands("ARTICLE"), std::vector<std::string>{"ARTICLE " + good.ids[1]});
  EXPECT_EQ(Folder("Tibbex Downloads"), (std::vector<std::string>{beside, name}));
  EXPECT_TRUE(Downloaded(beside) == good.content);
  EXPECT_EQ(std::filesystem::file_size(file), static_cast<uintmax_t>(kLarge));
  EXPECT_EQ(fw_test::ModifiedAt(file), touchedAt);
  EXPECT_EQ(Records(), (std::vector<std::string>{beside + ":Made", name + ":Kept"}));
  EXPECT_EQ(KeptStamp(), KeptStamp(touchedAt));
}

// The articles of the file before a kept one arrive while the kept one is read again: they are stored and
// the file joined meanwhile, and once the reading is done the loop goes on with the kept file, fetching each
// article once.
TEST_F(TibbexDownloadTest, ArticlesThatArriveWhileAKeptFileIsReadAgainAreJoinedAndTheLoopGoesOn) {
  const NzbPost before = MakePost("another clip.avi", fw_test::RandomBytes(6000, 104), Enc::Yenc, 3);
  const NzbPost good = MakePost("innbed clip.avi", fw_test::RandomBytes(6000, 106), Enc::Yenc, 3);
  const std::string name = good.name;
  const std::string beside = "innbed clip (2).avi";
  const std::string file = folder->File("Tibbex Downloads/" + name);
  Publish(good, {1});
  RunToEnd(OpenAndImport({NzbEntry(good)}));
  const int64_t touchedAt = KeepLargeAndTouch(file);
  Publish(before);
  Publish(good);
  Tibbex& w = OpenAndImport({NzbEntry(before), NzbEntry(good)});
  server->ClearCommands();

  bool checked = false;
  RunToEnd(w, [&] {
    EXPECT_TRUE(fw_test::RunUntil([&] { return w.stStatus->Text() == "Checking " + name + "..."; }, 60000));
    checked = true;
  });
  EXPECT_TRUE(checked);
  EXPECT_EQ(w.stStatus->Text(), "All done!");
  EXPECT_EQ(Commands("ARTICLE"),
            (std::vector<std::string>{"ARTICLE " + before.ids[0], "ARTICLE " + before.ids[1],
                                      "ARTICLE " + before.ids[2], "ARTICLE " + good.ids[1]}));
  EXPECT_EQ(ListColumn(w, 1), (std::vector<std::string>{"Yes", "Yes"}));
  EXPECT_EQ(Folder("Tibbex Downloads"), (std::vector<std::string>{before.name, beside, name}));
  EXPECT_TRUE(Downloaded(before.name) == before.content);
  EXPECT_TRUE(Downloaded(beside) == good.content);
  EXPECT_EQ(Records(), (std::vector<std::string>{before.name + ":Made", beside + ":Made", name + ":Kept"}));
  EXPECT_EQ(KeptStamp(), KeptStamp(touchedAt));
}

class TibbexReadingTest : public TibbexDownloadTest, public testing::WithParamInterface<EndWhileReading> {};

// Stop or Close while a large kept file is read again ends the reading at once: the worker reads no more
// than the block it was at and lets the file go, the window answers, its threads end, nothing is fetched and
// the record is as it was, so a later run reads the file again.
TEST_P(TibbexReadingTest, StopOrCloseWhileAKeptFileIsReadEndsTheReadingAtOnce) {
  const NzbPost good = MakePost("innbed clip.avi", fw_test::RandomBytes(6000, 105), Enc::Yenc, 3);
  const std::string name = good.name;
  const std::string file = folder->File("Tibbex Downloads/" + name);
  Publish(good, {1});
  Tibbex* w = &OpenAndImport({NzbEntry(good)});
  RunToEnd(*w);
  KeepLargeAndTouch(file, kHeldLarge);
  const std::vector<std::string> recorded = KeptStamp();
  Publish(good);
  server->ClearCommands();
  HeldReading reading;
  w->pbStart_Action();
  // The lookup's thread waits for its worker, which waits before a block of the file.
  ASSERT_TRUE(fw_test::RunUntil(
      [&] {
        return w->stStatus->Text() == "Checking " + name + "..." && !fw::AnyThreadReady() &&
               HeldReading::Holding() && fw_test::OpenHere(file);
      },
      60000))
      << w->stStatus->Text();

  bool done = false;
  w->RunFinished = [&done] { done = true; };
  const int64_t before = HeldReading::Blocks();
  if (GetParam() == EndWhileReading::Stop)
    w->pbStart_Action();
  else
    w->Close();
  EXPECT_TRUE(fw_test::RunUntil([&] { return !fw_test::OpenHere(file); }, 60000));
  EXPECT_LE(HeldReading::Blocks() - before, 1);
  if (GetParam() == EndWhileReading::Stop) {
    EXPECT_TRUE(fw_test::RunUntil([&] { return done && fw::LiveThreadCount() == 0; }));
    w->RunFinished = nullptr;
    EXPECT_EQ(w->stStatus->Text(), "Done.");
  } else {
    EXPECT_TRUE(fw_test::RunUntil([&] { return fw::LiveThreadCount() == 0; }));
  }
  EXPECT_TRUE(Commands("ARTICLE").empty());
  EXPECT_EQ(KeptStamp(), recorded);

  if (GetParam() == EndWhileReading::Close) {
    w = &fw::Single<Tibbex>::Get();
    EXPECT_TRUE(fw_test::RunUntilIdle());
  }
  RunToEnd(*w);
  EXPECT_EQ(w->stStatus->Text(), "All done!");
  EXPECT_EQ(Commands("ARTICLE"), std::vector<std::string>{"ARTICLE " + good.ids[1]});
  EXPECT_TRUE(Downloaded("innbed clip (2).avi") == good.content);
}

INSTANTIATE_TEST_SUITE_P(Ending, TibbexReadingTest,
                         testing::Values(EndWhileReading::Stop, EndWhileReading::Close),
                         [](const testing::TestParamInfo<EndWhileReading>& info) {
                           return info.param == EndWhileReading::Stop ? "Stop" : "Close";
                         });

// The build before took no checksum of a kept file's bytes: its record of a kept file that is no longer as
// written cannot tell a touch from a repair. While some of the post's part files are left, a file they agree
// with is taken for the kept one, never for repaired: what it lacks is fetched and the whole file takes its
// place (a repaired file's own bytes again). A file they disagree with is another one, and the post is saved
// beside it. With none left, nothing vouches for a file of the kept length, nor did that build record the
// post's crc32: the post is fetched, and the file there stays as it is (a repaired one is then known as the
// post's by its very bytes); but one kept again by this build is known by its bytes from then on.
TEST_F(TibbexDownloadTest, AKeptRecordFromBeforeChecksumsIsNeverTakenAsRepairedWhileItsPartsAreLeft) {
  enum class Change { Touched, Repaired, UsersOwn, RepairedNoPartsLeft, KeptAgainTouchedNoPartsLeft };
  struct Case {
    const char* label;
    Change change;
  };
  const std::vector<Case> cases = {
      {"touched", Change::Touched},
      {"repaired", Change::Repaired},
      {"the user's own file of its length", Change::UsersOwn},
      {"repaired, its part files gone", Change::RepairedNoPartsLeft},
      {"kept again, then touched, its part files gone", Change::KeptAgainTouchedNoPartsLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    [&] {
      TearDown();
      SetUp();
      const NzbPost good = MakePost("innbed clip.avi", fw_test::RandomBytes(6000, 103), Enc::Yenc, 3);
      const std::string name = good.name;
      const std::string file = folder->File("Tibbex Downloads/" + name);
      Publish(good, {1});
      Tibbex* w = &OpenAndImport({NzbEntry(good)});
      RunToEnd(*w);
      ASSERT_EQ(ListColumn(*w, 1), std::vector<std::string>{"Incomplete"});
      const std::string kept = Downloaded(name);
      const int64_t keptAt = fw_test::ModifiedAt(file);
      // What the build before leaves: its records without checksums, nor the crc32s their posts gave.
      ASSERT_TRUE(Open()->Execute("ALTER TABLE PostFiles DROP COLUMN PostCrc"));
      ASSERT_TRUE(Open()->Execute("ALTER TABLE PostFiles DROP COLUMN Checksum"));
      std::string there = kept;
      switch (c.change) {
        case Change::Touched:
          ASSERT_TRUE(fw_test::Touch(file));
          break;
        case Change::RepairedNoPartsLeft:
          std::filesystem::remove_all(folder->File("Tibbex Parts"));
          [[fallthrough]];
        case Change::Repaired:
          there = good.content;
          fw_test::ReplaceFileBytes(file, there);
          ASSERT_TRUE(fw_test::TimeLaterThan(file, keptAt));
          break;
        case Change::UsersOwn:
          there = fw_test::RandomBytes(kept.size(), 104);
          fw_test::ReplaceFileBytes(file, there);
          ASSERT_TRUE(fw_test::TimeLaterThan(file, keptAt));
          break;
        case Change::KeptAgainTouchedNoPartsLeft:
          // The server still lacks the article: this build keeps the file again, as it is.
          StartSuiteAgain();
          w = &OpenAndImport({NzbEntry(good)});
          RunToEnd(*w);
          ASSERT_EQ(ListColumn(*w, 1), std::vector<std::string>{"Incomplete"});
          ASSERT_TRUE(Downloaded(name) == kept);
          std::filesystem::remove_all(folder->File("Tibbex Parts"));
          ASSERT_TRUE(fw_test::Touch(file));
          break;
      }
      const int64_t thereAt = fw_test::ModifiedAt(file);
      StartSuiteAgain();
      Publish(good);
      server->ClearCommands();
      w = &OpenAndImport({NzbEntry(good)});
      RunToEnd(*w);
      EXPECT_TRUE(Folder("Tibbex Parts").empty());
      EXPECT_EQ(w->stStatus->Text(), "All done!");
      if (c.change == Change::KeptAgainTouchedNoPartsLeft || c.change == Change::RepairedNoPartsLeft)
        EXPECT_EQ(Commands("ARTICLE").size(), good.ids.size());
      else
        EXPECT_EQ(Commands("ARTICLE"), std::vector<std::string>{"ARTICLE " + good.ids[1]});
      // Fetched whole, the post's file is the very file there: it stays as it is, its time too.
      if (c.change == Change::RepairedNoPartsLeft) EXPECT_EQ(fw_test::ModifiedAt(file), thereAt);
      if (c.change == Change::UsersOwn) {
        EXPECT_EQ(Folder("Tibbex Downloads"), (std::vector<std::string>{"innbed clip (2).avi", name}));
        EXPECT_TRUE(Downloaded("innbed clip (2).avi") == good.content);
        EXPECT_TRUE(Downloaded(name) == there);
        EXPECT_EQ(fw_test::ModifiedAt(file), thereAt);
      } else {
        EXPECT_EQ(Folder("Tibbex Downloads"), std::vector<std::string>{name});
        EXPECT_TRUE(Downloaded(name) == good.content);
        EXPECT_EQ(Records(), std::vector<std::string>{name + ":Made"});
      }
    }();
  }
}

// What a kept file's place holds when its post is fetched again, and whether anything vouches for it as the
// post's repaired file.
using fw_test::KeptPlace;
using fw_test::KeptPlaceCase;
class TibbexKeptPlaceTest : public TibbexDownloadTest, public ::testing::WithParamInterface<KeptPlaceCase> {};

// A kept file is repaired only when something vouches for its new bytes: the crc32 the post's last part gave
// for the whole file, checked whenever the post gave one, or else the post's part files that are left. A
// user's file of its name and length with no part file left, or bytes written into a lacking part's gap, is
// not the post's: the post is fetched and saved beside it, and that file stays untouched. Nor is the kept
// file replaced when another file took its place while the post was being made whole, even one of its size
// and time.
TEST_P(TibbexKeptPlaceTest, AKeptFileIsTakenAsRepairedOnlyWhenSomethingVouchesForIt) {
  const KeptPlace place = GetParam().place;
  const NzbPost good = MakePost("innbed clip.avi", fw_test::RandomBytes(6000, 111), Enc::Yenc, 3);
  const std::string name = good.name;
  const std::string beside = "innbed clip (2).avi";
  const std::string file = folder->File("Tibbex Downloads/" + name);
  Publish(good, {1});
  Tibbex* w = &OpenAndImport({NzbEntry(good)});
  RunToEnd(*w);
  ASSERT_EQ(ListColumn(*w, 1), std::vector<std::string>{"Incomplete"});
  const std::string kept = Downloaded(name);
  const int64_t keptAt = fw_test::ModifiedAt(file);
  // As an earlier build recorded it.
  if (const char* earlier = fw_test::EarlierRecord(place)) ASSERT_TRUE(Open()->Execute(earlier));
  const std::string there = fw_test::ChangeKeptPlace(
      place, file, kept, good.content, folder->File("Tibbex Parts"), folder->File("mine.avi"), 112);
  if (fw_test::RenamedOverBefore(place))
    ASSERT_EQ(fw_test::ModifiedAt(file), keptAt);
  else if (!fw_test::RenamedOver(place))
    ASSERT_TRUE(fw_test::TimeLaterThan(file, keptAt));
  if (place == KeptPlace::UsersFileOfItsTimeRenamedOver)
    ASSERT_EQ(fw_test::ModifiedAt(folder->File("mine.avi")), keptAt);
  const int64_t thereAt = fw_test::ModifiedAt(file);
  Publish(good);
  server->ClearCommands();
  w = &OpenAndImport({NzbEntry(good)});
  // The whole file is made and waits for its record under its temporary name (another writer holds the
  // token) when the user renames a file over the kept one.
  app_test::HeldToken token;
  if (fw_test::RenamedOver(place)) ASSERT_TRUE(token.Take());
  RunToEnd(*w, [&] {
    if (!fw_test::RenamedOver(place)) return;
    const std::string temp = folder->File("Tibbex Downloads/") + tbxRun::kDecodeTemp;
    ASSERT_TRUE(
        fw_test::RunUntil([&] { return std::filesystem::exists(temp) && !w->Assembling && !w->Decoding; }));
    std::filesystem::rename(folder->File("mine.avi"), file);
    token.Release();
  });
  if (place == KeptPlace::RepairedNoPartLeft) {
    EXPECT_EQ(w->stStatus->Text(), "All done! Every file was done or in the downloads folder already.");
    EXPECT_TRUE(Commands("ARTICLE").empty());
    EXPECT_EQ(Folder("Tibbex Downloads"), std::vector<std::string>{name});
    EXPECT_TRUE(Downloaded(name) == good.content);
    EXPECT_EQ(fw_test::ModifiedAt(file), thereAt);
    EXPECT_EQ(Records(), std::vector<std::string>{name + ":Made"});
    return;
  }
  EXPECT_EQ(w->stStatus->Text(), "All done!");
  if (place == KeptPlace::UsersFileNoPartLeft)
    EXPECT_EQ(Commands("ARTICLE").size(), good.ids.size());
  else
    EXPECT_EQ(Commands("ARTICLE"), std::vector<std::string>{"ARTICLE " + good.ids[1]});
  EXPECT_EQ(Folder("Tibbex Downloads"), (std::vector<std::string>{beside, name}));
  EXPECT_TRUE(Downloaded(beside) == good.content);
  EXPECT_TRUE(Downloaded(name) == there);
  if (!fw_test::RenamedOver(place)) EXPECT_EQ(fw_test::ModifiedAt(file), thereAt);
  EXPECT_EQ(ListColumn(*w, 0), std::vector<std::string>{beside});
  EXPECT_EQ(ListColumn(*w, 1), std::vector<std::string>{"Yes"});
  EXPECT_TRUE(Folder("Tibbex Parts").empty());

  // Done now, and known so by a new import; the file under the kept name is never taken for the post's,
  // even a user's file of the kept one's size and time, which only its inode told apart.
  server->ClearCommands();
  w = &OpenAndImport({NzbEntry(good)});
  RunToEnd(*w);
  EXPECT_EQ(w->stStatus->Text(), "All done! Every file was done or in the downloads folder already.");
  EXPECT_TRUE(Commands("ARTICLE").empty());
  EXPECT_TRUE(Downloaded(name) == there);
}

const KeptPlaceCase kKeptPlaces[] = {
    {"UsersFileNoPartLeft", KeptPlace::UsersFileNoPartLeft},
    {"GapFilledOtherwise", KeptPlace::GapFilledOtherwise},
    {"RepairedNoPartLeft", KeptPlace::RepairedNoPartLeft},
    {"RenamedOverWhileMade", KeptPlace::UsersFileRenamedOver},
    {"RenamedOverWithItsTimeWhileMade", KeptPlace::UsersFileOfItsTimeRenamedOver},
    {"RenamedOverWithItsTimeBefore", KeptPlace::UsersFileOfItsTimeRenamedOverBefore},
    {"RenamedOverWithItsTimeBeforeNoPlaceRecorded",
     KeptPlace::UsersFileOfItsTimeRenamedOverBeforeNoPlaceRecorded},
    {"RenamedOverWithItsTimeBeforeNoChecksumRecorded",
     KeptPlace::UsersFileOfItsTimeRenamedOverBeforeNoChecksumRecorded},
};
INSTANTIATE_TEST_SUITE_P(Places, TibbexKeptPlaceTest, ::testing::ValuesIn(kKeptPlaces),
                         [](const ::testing::TestParamInfo<KeptPlaceCase>& info) { return info.param.name; });

// A kept file's row shows the name its bodies gave it: the next run still finds the row by its ID for the
// errors it counts.
TEST_F(TibbexDownloadTest, AKeptFilesRowCountsTheNextRunsErrorsUnderItsBodiesName) {
  const NzbPost p = MakePost("innbed clip.avi", fw_test::RandomBytes(6000, 86), Enc::Yenc, 3);
  fw_test::NzbFile entry = NzbEntry(p);
  entry.subject = "[1/1] - \"4f1c9e07.avi\" yEnc (1/3)";
  Publish(p, {1});
  Tibbex& w = OpenAndImport({entry});
  RunToEnd(w);
  ASSERT_EQ(ListColumn(w, 0), std::vector<std::string>{p.name});
  ASSERT_EQ(ListColumn(w, 4), std::vector<std::string>{"1"});
  RunToEnd(w);
  EXPECT_EQ(ListColumn(w, 4), std::vector<std::string>{"2"});
  EXPECT_EQ(ListColumn(w, 1), std::vector<std::string>{"Incomplete"});
}

// The last missing part of a kept file arrived, but the window was closed before the file was made.
// Opened again, the list's loading makes it, and it takes the kept file's place under its name as in a run.
TEST_F(TibbexDownloadTest, AKeptFileMadeWholeWhileTheListLoadsReplacesTheKeptOne) {
  const NzbPost a = MakePost("set.part1.rar", fw_test::RandomBytes(6000, 67), Enc::Yenc, 3);
  Publish(a, {1});
  Tibbex& w = OpenAndImport({NzbEntry(a)});
  RunToEnd(w);
  ASSERT_EQ(ListColumn(w, 1), std::vector<std::string>{"Incomplete"});
  w.Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  fw_test::WriteFileBytes(folder->File("Tibbex Parts/" + tbxRun::PartFileName(a.name, 2, a.ids[1])),
                          "220 0 " + a.ids[1] + "\r\n" + a.articles[1] + ".\r\n");
  Tibbex& again = fw::Single<Tibbex>::Get();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  WaitForThreads();
  EXPECT_EQ(again.stStatus->Text(), "Ready.");
  EXPECT_EQ(Folder("Tibbex Downloads"), std::vector<std::string>{a.name});
  EXPECT_TRUE(Downloaded(a.name) == a.content);
  EXPECT_TRUE(Folder("Tibbex Parts").empty());
  EXPECT_EQ(ListColumn(again, 1), std::vector<std::string>{"Yes"});
  EXPECT_EQ(Column("Select Done from NZBFiles"), std::vector<std::string>{"Yes"});
  EXPECT_EQ(Records(), std::vector<std::string>{a.name + ":Made"});
}

// What the download benchmark reports as a run's articles: those this run fetched and saved, never the
// parts earlier runs saved, whether the run goes on from the same list, the NZB imported again or the suite
// started again on the list as it was (as the benchmark does with a kept application folder).
TEST_F(TibbexDownloadTest, ARunCountsOnlyTheArticlesItFetched) {
  enum class Again { Start, Import, Restart };
  struct Case {
    const char* label;
    Again again;
  };
  const std::vector<Case> cases = {
      {"Start again", Again::Start},
      {"imported again", Again::Import},
      {"the suite started again", Again::Restart},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    [&] {
      TearDown();
      SetUp();
      const NzbPost p = MakePost("innbed clip.avi", fw_test::RandomBytes(6000, 88), Enc::Yenc, 3);
      Publish(p, {1});
      Tibbex* w = &OpenAndImport({NzbEntry(p)});
      RunToEnd(*w);
      ASSERT_EQ(ListColumn(*w, 1), std::vector<std::string>{"Incomplete"}) << w->stStatus->Text();
      // The article the server lacks is asked for but not saved.
      EXPECT_EQ(w->ArticlesSaved, 2);
      switch (c.again) {
        case Again::Start:
          break;
        case Again::Import:
          w = &OpenAndImport({NzbEntry(p)});
          break;
        case Again::Restart:
          w = &StartSuiteAgain();
          break;
      }
      Publish(p);
      RunToEnd(*w);
      ASSERT_TRUE(Downloaded(p.name) == p.content) << w->stStatus->Text();
      EXPECT_EQ(w->ArticlesSaved, 1);
    }();
  }
}

TEST_F(TibbexDownloadTest, TheTickShowsSpeedPeakAndBytesWhileAnArticleArrives) {
  const NzbPost y = MakePost("slow.rar", fw_test::RandomBytes(60000, 13), Enc::Yenc, 1);
  Publish(y);
  Tibbex& w = OpenAndImport({NzbEntry(y)});
  time.emplace();
  // 25 KiB of the reply arrive, then nothing until the watchdog reconnects and asks again.
  server->SetDelivery("ARTICLE", {.silentAfterBytes = 25 * 1024, .times = 1});
  bool done = false;
  w.RunFinished = [&done] { done = true; };
  w.pbStart_Action();
  // The first tick comes before the article's first byte.
  time->Advance(1000);
  ASSERT_TRUE(fw_test::RunUntil(
      [&] { return w.State == "receiving article" && w.News->BytesAvailable() == 25 * 1024; }));
  // 25 KiB in a second is 200 kilobits a second.
  time->Advance(1000);
  EXPECT_EQ(w.stStatus->Text(), "Receiving post: 25kb - Part: 1 - slow.rar");
  EXPECT_EQ(w.stThroughput->Text(), "Speed (Kbps): 200");
  EXPECT_EQ(w.stPeak->Text(), "Peak: 200");
  // A second later nothing more has come: the speed drops, the peak stays.
  time->Advance(1000);
  EXPECT_EQ(w.stThroughput->Text(), "Speed (Kbps): 0");
  EXPECT_EQ(w.stPeak->Text(), "Peak: 200");
  time->Advance(60000);
  ASSERT_TRUE(fw_test::RunUntil([&] { return done; }));
  WaitForThreads();
  EXPECT_TRUE(Downloaded("slow.rar") == y.content);
  // The peak outlives the run.
  EXPECT_EQ(w.stPeak->Text(), "Peak: 200");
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

// A user name or password refused for another reason (a server that cannot check it now) opens the
// connection-error window too; the log-on is tried again a minute later.
TEST_F(TibbexDownloadTest, ALogOnRefusedForAnotherReasonOpensTheWindowAndIsTriedAgain) {
  server->SetAuth(
      {.user = "tester", .password = "secret", .required = true, .okReply = "403 Try again later"});
  AddServer("tester", "secret");
  const NzbPost y = MakePost("later.rar", fw_test::RandomBytes(1000, 15), Enc::Yenc, 1);
  Publish(y);
  Tibbex& w = OpenAndImport({NzbEntry(y)});
  time.emplace();
  bool done = false;
  w.RunFinished = [&done] { done = true; };
  w.pbStart_Action();
  ASSERT_TRUE(fw_test::RunUntil([&] { return w.stStatus->Text() == "403 Try again later"; }))
      << w.stStatus->Text();
  ASSERT_TRUE(Code::ServerConnectionErrorOpen);
  EXPECT_EQ(fw::Single<ServerConnectionError>::Get().efErrorText->Text(), "403 Try again later");
  EXPECT_EQ(w.pbStart->Caption(), "Stop");
  server->SetAuth({.user = "tester", .password = "secret", .required = true});
  time->Advance(61000);
  ASSERT_TRUE(fw_test::RunUntil([&] { return done; }));
  WaitForThreads();
  EXPECT_TRUE(Downloaded("later.rar") == y.content);
  EXPECT_EQ(server->Connections(), 2);
}

TEST_F(TibbexDownloadTest, ABusyServerIsAskedAgainEachMinuteUntilItTakesUs) {
  // A provider's connection limit; its text is shown with stand-ins for what a terminal would act on.
  server->SetGreeting("400 Too many \x1b[2Jconnections");
  const NzbPost y = MakePost("busy.rar", fw_test::RandomBytes(1000, 14), Enc::Yenc, 1);
  Publish(y);
  Tibbex& w = OpenAndImport({NzbEntry(y)});
  time.emplace();
  bool done = false;
  w.RunFinished = [&done] { done = true; };
  w.pbStart_Action();
  const std::string shown = "400 Too many \u241b[2Jconnections";
  ASSERT_TRUE(fw_test::RunUntil([&] { return w.stStatus->Text() == shown; })) << w.stStatus->Text();
  // A refused greeting shows only in the status line.
  EXPECT_FALSE(Code::ServerConnectionErrorOpen);
  for (int tries = 2; tries <= 4; ++tries) {
    time->Advance(61000);
    ASSERT_TRUE(fw_test::RunUntil([&] { return server->Connections() == tries; }));
    ASSERT_TRUE(fw_test::RunUntil([&] { return w.stStatus->Text() == shown; }));
    EXPECT_EQ(w.pbStart->Caption(), "Stop");
  }
  EXPECT_FALSE(done);
  server->SetGreeting("200 welcome back");
  time->Advance(61000);
  ASSERT_TRUE(fw_test::RunUntil([&] { return done; }));
  WaitForThreads();
  EXPECT_TRUE(Downloaded("busy.rar") == y.content);
  EXPECT_EQ(server->Connections(), 5);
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
  EXPECT_TRUE(Code::InActiveFiles(PartFileOf(a, 2)));
  w.pbStart_Action();
  EXPECT_EQ(w.stStatus->Text(), "Signing off...");
  EXPECT_EQ(w.pbStart->Caption(), "Start");
  EXPECT_FALSE(Code::InActiveFiles(PartFileOf(a, 2)));
  ASSERT_TRUE(fw_test::RunUntil([&] { return done; }));
  EXPECT_EQ(w.stStatus->Text(), "Done.");
  EXPECT_TRUE(server->WaitForDisconnect(std::chrono::milliseconds(5000)));
  EXPECT_EQ(Folder("Tibbex Parts"), std::vector<std::string>{PartFileOf(a, 1)});
  server->SetDelivery("ARTICLE", {});
  server->ClearCommands();
  RunToEnd(w);
  EXPECT_EQ(Commands("ARTICLE"), (std::vector<std::string>{"ARTICLE " + a.ids[1], "ARTICLE " + a.ids[2]}));
  EXPECT_TRUE(Downloaded("first.rar") == a.content);
  EXPECT_EQ(w.stStatus->Text(), "All done!");
}

TEST_F(TibbexDownloadTest, StartRightAfterStopRunsANewRunToItsEnd) {
  const NzbPost a = MakePost("again.rar", fw_test::RandomBytes(3000, 27), Enc::Yenc, 3);
  Publish(a);
  Tibbex& w = OpenAndImport({NzbEntry(a)});
  server->SetDelivery("ARTICLE", {.chunkBytes = 100, .delay = std::chrono::milliseconds(30), .times = 1});
  bool done = false;
  w.RunFinished = [&done] { done = true; };
  w.pbStart_Action();
  ASSERT_TRUE(fw_test::RunUntil([&] { return w.State == "receiving article"; }));
  // Stop, and Start again before the sign-off has been told.
  w.pbStart_Action();
  w.pbStart_Action();
  EXPECT_EQ(w.pbStart->Caption(), "Stop");
  ASSERT_TRUE(fw_test::RunUntil([&] { return done; }));
  WaitForThreads();
  EXPECT_TRUE(Downloaded("again.rar") == a.content);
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

TEST_F(TibbexDownloadTest, ClosingBeforeAQueuedAssemblyRunsReleasesItsClaim) {
  const NzbPost a = MakePost("queued.avi", fw_test::RandomBytes(4000, 24), Enc::Yenc, 2);
  Tibbex& w = OpenAndImport({NzbEntry(a)});
  w.Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  std::filesystem::create_directories(folder->File("Tibbex Parts"));
  for (size_t i = 0; i < 2; ++i)
    fw_test::WriteFileBytes(
        folder->File("Tibbex Parts/" +
                     tbxRun::PartFileName("queued.avi", static_cast<int64_t>(i) + 1, a.ids[i])),
        "220 0 " + a.ids[i] + "\r\n" + a.articles[i] + ".\r\n");
  // Opening finds the file whole and queues its assembly; the window closes before the thread runs.
  Tibbex& again = fw::Single<Tibbex>::Get();
  EXPECT_TRUE(Code::InActiveFiles("queued.avi"));
  again.Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_FALSE(Code::InActiveFiles("queued.avi"));
  EXPECT_EQ(Folder("Tibbex Parts").size(), 2u);
  // The next opening assembles it.
  Tibbex& third = fw::Single<Tibbex>::Get();
  ASSERT_TRUE(fw_test::RunUntil([&] {
    return std::filesystem::exists(folder->File("Tibbex Downloads/queued.avi"));
  })) << third.stStatus->Text();
  WaitForThreads();
  EXPECT_TRUE(Downloaded("queued.avi") == a.content);
  EXPECT_FALSE(Code::InActiveFiles("queued.avi"));
  third.Close();
}

TEST_F(TibbexDownloadTest, ARunWhoseFilesWereAllDoneSaysSo) {
  const NzbPost a = MakePost("old.rar", fw_test::RandomBytes(1000, 25), Enc::Yenc, 1);
  Tibbex& w = OpenAndImport({NzbEntry(a)});
  ASSERT_TRUE(Open()->Execute("Update NZBFiles Set Done='Yes'"));
  RunToEnd(w);
  EXPECT_TRUE(Commands("ARTICLE").empty());
  EXPECT_EQ(w.stStatus->Text(), "All done! Every file was downloaded before.");
  EXPECT_TRUE(opened.empty());
}

TEST_F(TibbexDownloadTest, AFileWhosePartsAreAllOnDiskIsAssembledWithoutAsking) {
  const NzbPost a = MakePost("ready.avi", fw_test::RandomBytes(4000, 11), Enc::Yenc, 2);
  const NzbPost b = MakePost("bad.avi", fw_test::RandomBytes(4000, 12), Enc::Yenc, 2);
  Tibbex& w = OpenAndImport({NzbEntry(a), NzbEntry(b)});
  std::filesystem::create_directories(folder->File("Tibbex Parts"));
  // Parts already on disk: ready.avi whole; bad.avi with a corrupted part.
  for (size_t i = 0; i < 2; ++i) {
    fw_test::WriteFileBytes(
        folder->File("Tibbex Parts/" +
                     tbxRun::PartFileName("ready.avi", static_cast<int64_t>(i) + 1, a.ids[i])),
        "220 0 " + a.ids[i] + "\r\n" + a.articles[i] + ".\r\n");
    const std::string broken = i == 1 ? Corrupted(b.articles[i]) : b.articles[i];
    fw_test::WriteFileBytes(
        folder->File("Tibbex Parts/" +
                     tbxRun::PartFileName("bad.avi", static_cast<int64_t>(i) + 1, b.ids[i])),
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
  EXPECT_EQ(Folder("Tibbex Parts"), (std::vector<std::string>{PartFileOf(b, 1)}));
  EXPECT_EQ(ListColumn(w, 1), (std::vector<std::string>{"Damaged", "Yes"}));
  EXPECT_EQ(ListColumn(w, 5)[0], "Damaged: checksum mismatch, saved at full length for repair.");
  EXPECT_EQ(w.stStatus->Text(), "All done, but 1 file is not complete.");
  EXPECT_EQ(Column("Select Done from NZBFiles where Filename='bad.avi'"),
            std::vector<std::string>{"Damaged"});

  // Opened again, the window does not run the failed assembly again.
  w.Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  fw::Single<Tibbex>::Get();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  WaitForThreads();
  EXPECT_EQ(Folder("Tibbex Parts"), (std::vector<std::string>{PartFileOf(b, 1)}));
  EXPECT_EQ(Folder("Tibbex Downloads"), (std::vector<std::string>{"bad.avi", "ready.avi"}));
  EXPECT_TRUE(fw_test::ReadFileBytes(folder->File("Tibbex Downloads/bad.avi")) == kept);
}

// Only yEnc says where a part goes: a UU file whose article the server lacks is not saved as whole. Its
// parts stay, the row says what is missing and the run counts it incomplete; once the article is back, a
// later Start asks for it alone and makes the file.
TEST_F(TibbexDownloadTest, AUUFileLackingAnArticleIsNotSavedAndItsPartsStay) {
  const NzbPost u = MakePost("picture.jpg", fw_test::RandomBytes(9000, 31), Enc::UU, 3);
  Publish(u, {1});  // part 2: 430
  Tibbex& w = OpenAndImport({NzbEntry(u)});
  Code::DebugOn = true;
  RunToEnd(w);
  EXPECT_EQ(w.stStatus->Text(), "All done, but with errors on 1 posts. 1 file is not complete.");
  // The debug log does not say that every part was found.
  const std::string log = fw_test::ReadFileBytes(folder->File("Tibbex_Debug.txt"));
  EXPECT_EQ(log.find("Found all the parts for: picture.jpg"), std::string::npos) << log;
  EXPECT_NE(log.find("StartConcat: Found the parts that came for: picture.jpg; part 2 is missing on the "
                     "server.\r\n"),
            std::string::npos)
      << log;
  EXPECT_TRUE(Folder("Tibbex Downloads").empty());
  EXPECT_EQ(Folder("Tibbex Parts"), (std::vector<std::string>{PartFileOf(u, 1), PartFileOf(u, 3)}));
  EXPECT_EQ(ListColumn(w, 1), std::vector<std::string>{"No"});
  EXPECT_EQ(ListColumn(w, 5), std::vector<std::string>{
                                  "Incomplete: part 2 is missing (UU cannot be saved with holes). Its parts "
                                  "stay in the parts folder."});
  ASSERT_TRUE(fw_test::RunUntil([&] { return fw::LiveThreadCount() == 0; }));
  EXPECT_EQ(Column("Select Done from NZBFiles"), std::vector<std::string>{"No"});

  server->AddArticle(0, u.articles[1]);
  server->ClearCommands();
  RunToEnd(w);
  EXPECT_EQ(Commands("ARTICLE"), std::vector<std::string>{"ARTICLE " + u.ids[1]});
  EXPECT_TRUE(Downloaded("picture.jpg") == u.content);
  EXPECT_EQ(w.stStatus->Text(), "All done!");
  EXPECT_TRUE(Folder("Tibbex Parts").empty());
  EXPECT_NE(fw_test::ReadFileBytes(folder->File("Tibbex_Debug.txt"))
                .find("StartConcat: Found all the parts for: picture.jpg\r\n"),
            std::string::npos);
}

// yEnc parts without "=ypart" say nowhere where they go: like UU, the file is not joined while a part is
// lacking, though another one is damaged as well. Once the lacking part has come, the damage shows: the
// file is kept for repair, and made whole by a later run it takes the kept file's place under its name.
TEST_F(TibbexDownloadTest, AYencFileWithoutPlacesWaitsForItsLackingPartAndReplacesItsKeptFile) {
  NzbPost y = MakePost("holiday.part01.rar", fw_test::RandomBytes(9000, 35), Enc::Yenc, 3);
  for (std::string& a : y.articles) {
    const size_t at = a.find("=ypart");
    a.erase(at, a.find('\n', at) + 1 - at);
  }
  NzbPost damaged = y;
  damaged.articles[2] = Corrupted(y.articles[2]);
  Publish(damaged, {1});  // part 2: 430
  Tibbex& w = OpenAndImport({NzbEntry(y)});
  RunToEnd(w);
  EXPECT_TRUE(Folder("Tibbex Downloads").empty());
  EXPECT_EQ(Folder("Tibbex Parts"), (std::vector<std::string>{PartFileOf(y, 1), PartFileOf(y, 3)}));
  EXPECT_EQ(ListColumn(w, 1), std::vector<std::string>{"No"});
  EXPECT_EQ(
      ListColumn(w, 5),
      std::vector<std::string>{"Incomplete: part 2 is missing (yEnc cannot be saved with holes). Its parts "
                               "stay in the parts folder."});

  server->AddArticle(0, y.articles[1]);
  server->ClearCommands();
  RunToEnd(w);
  EXPECT_EQ(Commands("ARTICLE"), std::vector<std::string>{"ARTICLE " + y.ids[1]});
  EXPECT_EQ(ListColumn(w, 1), std::vector<std::string>{"Damaged"});
  EXPECT_EQ(Folder("Tibbex Parts"), (std::vector<std::string>{PartFileOf(y, 1), PartFileOf(y, 2)}));
  EXPECT_EQ(Downloaded("holiday.part01.rar").size(), y.content.size());

  Publish(y);
  server->ClearCommands();
  RunToEnd(w);
  EXPECT_EQ(Commands("ARTICLE"), std::vector<std::string>{"ARTICLE " + y.ids[2]});
  EXPECT_EQ(Folder("Tibbex Downloads"), std::vector<std::string>{"holiday.part01.rar"});
  EXPECT_TRUE(Downloaded("holiday.part01.rar") == y.content);
  EXPECT_EQ(ListColumn(w, 1), std::vector<std::string>{"Yes"});
  EXPECT_TRUE(Folder("Tibbex Parts").empty());
}

// Damage only the whole file's check sees: the file is kept as "Damaged" and every part fetched again.
// Made whole by the next run, it takes the kept file's place under its own name.
TEST_F(TibbexDownloadTest, AFileMadeWholeReplacesTheDamagedOneKeptUnderItsName) {
  NzbPost y = MakePost("set.part01.rar", fw_test::RandomBytes(6000, 32), Enc::Yenc, 3);
  for (std::string& a : y.articles) {
    const size_t at = a.find(" pcrc32=");
    a.erase(at, a.find(' ', at + 1) - at);
  }
  NzbPost damaged = y;
  damaged.articles[1] = Corrupted(y.articles[1]);
  Publish(damaged);
  Tibbex& w = OpenAndImport({NzbEntry(y)});
  RunToEnd(w);
  EXPECT_EQ(ListColumn(w, 1), std::vector<std::string>{"Damaged"});
  EXPECT_TRUE(Folder("Tibbex Parts").empty());

  Publish(y);
  server->ClearCommands();
  RunToEnd(w);
  EXPECT_EQ(Commands("ARTICLE").size(), 3u);
  EXPECT_EQ(Folder("Tibbex Downloads"), std::vector<std::string>{"set.part01.rar"});
  EXPECT_TRUE(Downloaded("set.part01.rar") == y.content);
  EXPECT_EQ(ListColumn(w, 0), std::vector<std::string>{"set.part01.rar"});
  EXPECT_EQ(ListColumn(w, 1), std::vector<std::string>{"Yes"});
  EXPECT_EQ(w.stStatus->Text(), "All done!");
  // Its parts, fetched twice, count once: in its row, on the bar and in its record.
  EXPECT_EQ(ListColumn(w, 3), std::vector<std::string>{"3"});
  EXPECT_EQ(w.PartsDone, w.ExpectedParts);
  ASSERT_TRUE(fw_test::RunUntil([&] { return fw::LiveThreadCount() == 0; }));
  EXPECT_EQ(Column("Select Filename || ':' || Done || ':' || PartsDone from NZBFiles"),
            std::vector<std::string>{"set.part01.rar:Yes:3"});
}

// A run that ended after recording a file made but before deleting its parts, and in the middle of
// writing its temporary files: the window clears what it left once opened and started again.
TEST_F(TibbexDownloadTest, WhatAnEndedRunLeftBehindIsCleared) {
  const NzbPost a = MakePost("made.rar", fw_test::RandomBytes(4000, 33), Enc::Yenc, 2);
  Tibbex& w = OpenAndImport({NzbEntry(a)});
  w.Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  ASSERT_TRUE(Open()->Execute("Update NZBFiles Set Done='Yes'"));
  std::filesystem::create_directories(folder->File("Tibbex Parts"));
  std::filesystem::create_directories(folder->File("Tibbex Downloads"));
  for (size_t i = 0; i < 2; ++i)
    fw_test::WriteFileBytes(
        folder->File("Tibbex Parts/" +
                     tbxRun::PartFileName("made.rar", static_cast<int64_t>(i) + 1, a.ids[i])),
        "220 0 " + a.ids[i] + "\r\n" + a.articles[i] + ".\r\n");
  for (const char* left :
       {"Tibbex Parts/nzb_temp.txt", "Tibbex Downloads/nzb_temp.", "Tibbex Downloads/nzb_temp.+"})
    fw_test::WriteFileBytes(folder->File(left), "half written");
  fw_test::WriteFileBytes(folder->File("Tibbex Downloads/made.rar"), a.content);
  // Downloads whose names merely start as the temporary ones do are the user's.
  const std::vector<std::string> users = {"nzb_temp.rar", "nzb_temp.txt", "nzb_template.doc"};
  for (const std::string& name : users)
    fw_test::WriteFileBytes(folder->File("Tibbex Downloads/" + name), "the user's");
  Tibbex& again = fw::Single<Tibbex>::Get();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(Folder("Tibbex Downloads"),
            (std::vector<std::string>{"made.rar", "nzb_temp.rar", "nzb_temp.txt", "nzb_template.doc"}));
  EXPECT_EQ(Folder("Tibbex Parts").size(), 2u);
  RunToEnd(again);
  EXPECT_TRUE(Commands("ARTICLE").empty());
  EXPECT_TRUE(Folder("Tibbex Parts").empty());
  EXPECT_TRUE(Downloaded("made.rar") == a.content);
}

// A file whose bodies name it otherwise is made under that name, and its row takes the name once the parts
// it was fetched under are gone. A row done under a name another row's part files carry leaves those
// parts alone: they are the other row's, which then needs only the rest.
TEST_F(TibbexDownloadTest, ADoneRowDeletesOnlyThePartsItMade) {
  const NzbPost body = MakePost("body.rar", fw_test::RandomBytes(4000, 36), Enc::Yenc, 2);
  NzbPost listed = body;
  listed.name = "listed.rar";
  Publish(body);
  Tibbex& w = OpenAndImport({NzbEntry(listed)});
  RunToEnd(w);
  EXPECT_EQ(Folder("Tibbex Downloads"), std::vector<std::string>{"body.rar"});
  EXPECT_TRUE(Folder("Tibbex Parts").empty());
  ASSERT_TRUE(fw_test::RunUntil([&] {
    return Column("Select Filename || ':' || Done from NZBFiles") == std::vector<std::string>{"body.rar:Yes"};
  }));

  const NzbPost c = MakePost("c.rar", fw_test::RandomBytes(4000, 37), Enc::Yenc, 2);
  const NzbPost d = MakePost("d.rar", fw_test::RandomBytes(4000, 38), Enc::Yenc, 2);
  Publish(c);
  Publish(d);
  w.Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  Tibbex& again = OpenAndImport({NzbEntry(c), NzbEntry(d)});
  // c.rar was made under d.rar's name by an earlier run; d.rar's first part is on disk.
  ASSERT_TRUE(Open()->Execute("Update NZBFiles Set Done='Yes', Filename='d.rar' where Filename='c.rar'"));
  fw_test::WriteFileBytes(folder->File("Tibbex Parts/" + tbxRun::PartFileName("d.rar", 1, d.ids[0])),
                          "220 0 " + d.ids[0] + "\r\n" + d.articles[0] + ".\r\n");
  server->ClearCommands();
  RunToEnd(again);
  EXPECT_EQ(Commands("ARTICLE"), std::vector<std::string>{"ARTICLE " + d.ids[1]});
  EXPECT_TRUE(Downloaded("d.rar") == d.content);
}

// A name no file in the downloads folder can have is a failure, not a file found there.
TEST_F(TibbexDownloadTest, ANameTooLongForTheDownloadsFolderIsAFailure) {
  const NzbPost a = MakePost("short.rar", fw_test::RandomBytes(1000, 34), Enc::Yenc, 1);
  Publish(a);
  Tibbex& w = OpenAndImport({NzbEntry(a)});
  w.Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  ASSERT_TRUE(Open()->Execute("Update NZBFiles Set Filename=?", {std::string(300, 'n') + ".rar"}));
  Tibbex& again = fw::Single<Tibbex>::Get();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  RunToEnd(again);
  EXPECT_TRUE(Commands("ARTICLE").empty());
  EXPECT_EQ(ListColumn(again, 5),
            std::vector<std::string>{"The file name cannot be used in the downloads folder."});
  EXPECT_EQ(again.stStatus->Text(), "All done, but 1 file name cannot be used in the downloads folder.");
}

TEST(TibbexRunTest, FiguresAndTheRepairSetChoice) {
  const std::string tag = news::MessageIDTag("<a@b>");
  EXPECT_EQ(tbxRun::PartFileName("holiday.part01.rar", 7, "a@b"),
            "holiday.part01.rar-p00007-" + tag + ".txt");
  EXPECT_EQ(tbxRun::PartFileName("x", 123456, "<a@b>"), "x-p123456-" + tag + ".txt");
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
  struct Outcome {
    tbxRun::RunCounts counts;
    std::string text;
  };
  for (
      const Outcome& c : std::vector<Outcome>{
          {{.created = 3, .files = 3}, "All done!"},
          {{.alreadyDone = 2, .files = 2}, "All done! Every file was downloaded before."},
          {{.created = 1, .alreadyDone = 1, .files = 2}, "All done!"},
          {{.alreadyDone = 1, .alreadyThere = 2, .files = 3},
           "All done! Every file was done or in the downloads folder already."},
          {{.created = 1, .alreadyThere = 2, .files = 3},
           "All done! 2 files were in the downloads folder already."},
          {{.errors = 1, .incomplete = 1, .alreadyThere = 1, .files = 3},
           "All done, but with errors on 1 posts. 1 file is not complete. 1 file was in the downloads folder "
           "already."},
          {{.errors = 1234}, "All done, but with errors on 1,234 posts."},
          {{.incomplete = 1}, "All done, but 1 file is not complete."},
          {{.errors = 2, .incomplete = 2}, "All done, but with errors on 2 posts. 2 files are not complete."},
          {{.failed = 1, .incomplete = 1, .unwritten = 3},
           "All done, but 1 file could not be decoded. 1 file is not complete. 3 part files could not be "
           "written."},
          {{.failed = 2, .unwritten = 1},
           "All done, but 2 files could not be decoded. 1 part file could not be written."}})
    EXPECT_EQ(tbxRun::Outcome(c.counts), c.text);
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

// yEnc parts without "=ypart" stand where the one before ends by its announced length: a part that lost a
// byte leaves the later ones at their places in the kept file, which the file made whole later replaces
// under its own name.
TEST_F(TibbexDownloadTest, AYencFileWithoutPlacesWhosePartLostAByteIsReplacedUnderItsName) {
  NzbPost y = MakePost("short.part01.rar", fw_test::RandomBytes(9000, 39), Enc::Yenc, 3);
  for (std::string& a : y.articles) {
    const size_t at = a.find("=ypart");
    a.erase(at, a.find('\n', at) + 1 - at);
  }
  NzbPost damaged = y;
  std::string& art = damaged.articles[1];
  size_t at = art.find('\n', art.find("=ybegin")) + 40;
  while (art[at] == '=' || art[at - 1] == '=' || art[at] == '\r' || art[at] == '\n') ++at;
  art.erase(at, 1);
  Publish(damaged);
  Tibbex& w = OpenAndImport({NzbEntry(y)});
  RunToEnd(w);
  EXPECT_EQ(ListColumn(w, 1), std::vector<std::string>{"Damaged"});
  EXPECT_EQ(Folder("Tibbex Parts"), (std::vector<std::string>{PartFileOf(y, 1), PartFileOf(y, 3)}));
  EXPECT_TRUE(Downloaded("short.part01.rar").substr(6000) == y.content.substr(6000));

  Publish(y);
  server->ClearCommands();
  RunToEnd(w);
  EXPECT_EQ(Commands("ARTICLE"), std::vector<std::string>{"ARTICLE " + y.ids[1]});
  EXPECT_EQ(Folder("Tibbex Downloads"), std::vector<std::string>{"short.part01.rar"});
  EXPECT_TRUE(Downloaded("short.part01.rar") == y.content);
  EXPECT_EQ(ListColumn(w, 1), std::vector<std::string>{"Yes"});
}

// A sound part (its own checksum matches) whose "=yend" announces a byte less or more than it has: its
// bytes are its length, so the file is made whole on the first run, under its own name.
TEST_F(TibbexDownloadTest, AYencFileWithoutPlacesWhoseSoundPartAnnouncesAWrongSizeIsMadeAtOnce) {
  std::vector<NzbPost> posts;
  for (const int by : {-1, 1}) {
    NzbPost p = MakePost(std::string("clip_") + (by < 0 ? "less" : "more") + ".avi",
                         fw_test::RandomBytes(9000, 41 + by), Enc::Yenc, 3);
    for (std::string& a : p.articles) {
      const size_t at = a.find("=ypart");
      a.erase(at, a.find('\n', at) + 1 - at);
    }
    p.articles[1] = fw_test::YEncEndSizeOff(p.articles[1], by);
    Publish(p);
    posts.push_back(p);
  }
  Tibbex& w = OpenAndImport({NzbEntry(posts[0]), NzbEntry(posts[1])});
  RunToEnd(w);
  EXPECT_EQ(Folder("Tibbex Downloads"), (std::vector<std::string>{"clip_less.avi", "clip_more.avi"}));
  for (const NzbPost& p : posts) EXPECT_TRUE(Downloaded(p.name) == p.content) << p.name;
  EXPECT_EQ(ListColumn(w, 1), (std::vector<std::string>{"Yes", "Yes"}));
  EXPECT_EQ(ListColumn(w, 5), (std::vector<std::string>{"File saved OK.", "File saved OK."}));
  EXPECT_TRUE(Folder("Tibbex Parts").empty());
}

// A made file takes its name only once the suite's record of it is stored, so a run that ends at any point
// leaves no file the record does not know. While another writer holds the token the file waits under its
// temporary name with every part kept; the run ended there (the window closed) leaves no file under the
// name, and the record whose file never came is dropped by the next run, which makes the file from its
// parts.
TEST_F(TibbexDownloadTest, AFileTakesItsNameOnlyOnceItsRecordIsStored) {
  const NzbPost a = MakePost("held.rar", fw_test::RandomBytes(4000, 40), Enc::Yenc, 2);
  Publish(a);
  Tibbex& w = OpenAndImport({NzbEntry(a)});
  // Another writer holds the token (given back however the test ends): no record can be stored yet.
  app_test::HeldToken token;
  ASSERT_TRUE(token.Take());
  w.pbStart_Action();
  // Decoded and checked, the file waits for its record under its temporary name.
  const std::string temp = folder->File("Tibbex Downloads/") + tbxRun::kDecodeTemp;
  ASSERT_TRUE(
      fw_test::RunUntil([&] { return std::filesystem::exists(temp) && !w.Assembling && !w.Decoding; }));
  EXPECT_EQ(Folder("Tibbex Downloads"), std::vector<std::string>{tbxRun::kDecodeTemp});
  EXPECT_EQ(Folder("Tibbex Parts").size(), 2u);
  w.Close();
  ASSERT_TRUE(
      fw_test::RunUntil([] { return !fw::Single<Tibbex>::IsOpen() && !Code::InActiveFiles("held.rar"); }));
  EXPECT_TRUE(Folder("Tibbex Downloads").empty());
  EXPECT_EQ(Folder("Tibbex Parts").size(), 2u);
  token.Release();
  ASSERT_TRUE(fw_test::RunUntil([] { return fw::LiveThreadCount() == 0; }));
  ASSERT_EQ(Records(), std::vector<std::string>{"held.rar:Made"});
  server->ClearCommands();
  Tibbex& again = fw::Single<Tibbex>::Get();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  RunToEnd(again);
  EXPECT_TRUE(Commands("ARTICLE").empty());
  EXPECT_EQ(Folder("Tibbex Downloads"), std::vector<std::string>{"held.rar"});
  EXPECT_TRUE(Downloaded("held.rar") == a.content);
  EXPECT_TRUE(Folder("Tibbex Parts").empty());
  EXPECT_EQ(ListColumn(again, 1), std::vector<std::string>{"Yes"});
  EXPECT_EQ(Column("Select Done from NZBFiles"), std::vector<std::string>{"Yes"});
  EXPECT_EQ(Records(), std::vector<std::string>{"held.rar:Made"});
}

// Runs that ended after making their files and before storing them done left each file and every part of
// it. The same NZB imported again makes each file from its parts and takes the one there for it, whether
// the list's loading or the run comes to it first: nothing is asked for and nothing saved beside them.
TEST_F(TibbexDownloadTest, FilesMadeButNotStoredAreTakenFromTheirPartsWhenImportedAgain) {
  const NzbPost a = MakePost("first.rar", fw_test::RandomBytes(4000, 46), Enc::Yenc, 2);
  const NzbPost b = MakePost("second.rar", fw_test::RandomBytes(4000, 47), Enc::Yenc, 2);
  Publish(a);
  Publish(b);
  std::filesystem::create_directories(folder->File("Tibbex Parts"));
  std::filesystem::create_directories(folder->File("Tibbex Downloads"));
  for (const NzbPost* p : {&a, &b}) {
    fw_test::WriteFileBytes(folder->File("Tibbex Downloads/" + p->name), p->content);
    for (size_t i = 0; i < p->articles.size(); ++i)
      fw_test::WriteFileBytes(
          folder->File("Tibbex Parts/" +
                       tbxRun::PartFileName(p->name, static_cast<int64_t>(i) + 1, p->ids[i])),
          "220 0 " + p->ids[i] + "\r\n" + p->articles[i] + ".\r\n");
  }
  Tibbex& w = OpenAndImport({NzbEntry(a), NzbEntry(b)});
  WaitForThreads();
  // Whatever the list's loading made, the status ends as the import does.
  EXPECT_EQ(w.stStatus->Text(), "set.nzb imported. Click Start to begin downloading.");
  RunToEnd(w);
  EXPECT_TRUE(Commands("ARTICLE").empty());
  EXPECT_EQ(Folder("Tibbex Downloads"), (std::vector<std::string>{"first.rar", "second.rar"}));
  EXPECT_TRUE(Downloaded("first.rar") == a.content);
  EXPECT_TRUE(Downloaded("second.rar") == b.content);
  EXPECT_TRUE(Folder("Tibbex Parts").empty());
  EXPECT_EQ(ListColumn(w, 1), (std::vector<std::string>{"Yes", "Yes"}));
  EXPECT_EQ(w.stStatus->Text(), "All done!");
  ASSERT_TRUE(fw_test::RunUntil([&] { return fw::LiveThreadCount() == 0; }));
  EXPECT_EQ(Column("Select Filename || ':' || Done from NZBFiles Order by ID"),
            (std::vector<std::string>{"first.rar:Yes", "second.rar:Yes"}));
}

// Less than a kilobyte received shows 0 kb, never a bare "kb".
TEST_F(TibbexDownloadTest, TheFirstBytesOfAnArticleShowZeroKilobytes) {
  const NzbPost y = MakePost("slow.rar", fw_test::RandomBytes(6000, 41), Enc::Yenc, 1);
  Publish(y);
  Tibbex& w = OpenAndImport({NzbEntry(y)});
  time.emplace();
  server->SetDelivery("ARTICLE", {.silentAfterBytes = 500, .times = 1});
  w.pbStart_Action();
  ASSERT_TRUE(
      fw_test::RunUntil([&] { return w.State == "receiving article" && w.News->BytesAvailable() == 500; }));
  time->Advance(1000);
  EXPECT_EQ(w.stStatus->Text(), "Receiving post: 0kb - Part: 1 - slow.rar");
  w.Close();
  ASSERT_TRUE(fw_test::RunUntil([] { return !fw::Single<Tibbex>::IsOpen(); }));
}

}  // namespace
