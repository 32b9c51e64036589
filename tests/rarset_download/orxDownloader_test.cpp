// A stored RAR-set job against the fake news server: the window loading its job and waiting for Start,
// the run fetching every part by article number into part files and decoding each file, progress kept
// in the job's rows, refused articles, a later Start, a dropped connection and its reconnect on the
// manual clock, labels and order saved on close, deletion, reopening at start-up, and the hand-off of
// the set to repair.
#include "rarset_download/orxDownloader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/AppTestSupport.h"
#include "app/CodeWindowMethods.h"
#include "framework/Desktop.h"
#include "framework/FolderItem.h"
#include "framework/ListBox.h"
#include "framework/ProgressBar.h"
#include "framework/StaticText.h"
#include "framework/Thread.h"
#include "support/Encoders.h"
#include "support/FakeNewsServer.h"
#include "support/Files.h"
#include "toolkit/CodeActiveFiles.h"
#include "toolkit/CodeModule.h"

namespace {

constexpr const char* kGroup = "alt.binaries.sets";

// One file of a job: its bytes, the articles that carry it and their numbers on the server.
struct Post {
  std::string name;
  std::string content;
  std::vector<std::string> articles;
  std::vector<int64_t> numbers;
  // The Parts column: "part-bytes-article" entries joined by ",".
  std::string Parts() const {
    std::string out;
    for (size_t i = 0; i < articles.size(); ++i)
      out += (i ? "," : "") + std::to_string(i + 1) + "-" + std::to_string(articles[i].size()) + "-" +
             std::to_string(numbers[i]);
    return out;
  }
};

class OrxDownloaderTest : public app_test::SuiteTest {
 protected:
  void SetUp() override {
    SuiteTest::SetUp();
    orxDownloader::RegisterWindowMethods();
    app->Event_Open();
    ASSERT_TRUE(fw_test::RunUntilIdle());
    Code::FirstRun = false;
    server = std::make_unique<fw_test::FakeNewsServer>();
    server->AddGroup(kGroup, 100, 1000, 1100);
    opened.clear();
    handOffs.clear();
    previousLauncher_ = fw::Desktop::SetLauncher([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
    Code::RegisterWindowMethod<void(const fw::FolderItem&, const fw::FolderItem&)>(
        "Par.HandOff", std::function<void(const fw::FolderItem&, const fw::FolderItem&)>(
                           [this](const fw::FolderItem& par, const fw::FolderItem& rar) {
                             handOffs.push_back(par.Name() + "|" + rar.Name());
                           }));
    Code::RegisterWindowMethod<void(const fw::FolderItem&)>(
        "Par.HandOffWithoutVolume",
        std::function<void(const fw::FolderItem&)>(
            [this](const fw::FolderItem& par) { handOffs.push_back(par.Name() + "|"); }));
    auto db = Open();
    ASSERT_TRUE(
        db->Execute("Insert into Servers (ID, Name, URL, Username, Password, Port) values (1, 'News', "
                    "'127.0.0.1', '', '', ?)",
                    {int64_t{server->Port()}}));
    ASSERT_TRUE(
        db->Execute("Insert into Newsgroups (ID, Name, Groupname, ServersID) values (10, 'Pictures', ?, 1)",
                    {std::string(kGroup)}));
    ASSERT_TRUE(db->Execute("Update Settings_Orvex Set Future2='y'"));
  }
  void TearDown() override {
    Code::UnregisterWindowMethod("Par.HandOff");
    Code::UnregisterWindowMethod("Par.HandOffWithoutVolume");
    fw::Desktop::SetLauncher(previousLauncher_);
    Code::DebugOn = false;
    Code::CombineIncompleteFiles = false;
    time.reset();
    SuiteTest::TearDown();
    server.reset();
  }

  Post MakePost(const std::string& name, const std::string& content, int parts, bool uu = false) {
    Post p{name, content, {}, {}};
    const std::vector<std::string> bodies =
        uu ? fw_test::UUMultipart(name, content, parts)
           : fw_test::YEncMultipart(name, content, (content.size() + parts - 1) / parts);
    for (size_t i = 0; i < bodies.size(); ++i) {
      fw_test::ArticleHeaders h;
      h.newsgroups = kGroup;
      h.subject = "\"" + name + "\" (" + std::to_string(i + 1) + "/" + std::to_string(bodies.size()) + ")";
      h.messageId = "<" + name + "-" + std::to_string(i + 1) + "@drovana.test>";
      p.articles.push_back(fw_test::BuildArticle(h, bodies[i]));
      p.numbers.push_back(nextNumber_++);
    }
    return p;
  }
  void Publish(const Post& p, const std::vector<size_t>& skip = {}) {
    for (size_t i = 0; i < p.articles.size(); ++i)
      if (std::find(skip.begin(), skip.end(), i) == skip.end())
        server->AddArticle(p.numbers[i], p.articles[i]);
  }
  // Writes a job of the posts as the browser does and returns its ID.
  int32_t AddJob(const std::vector<Post>& posts, const std::string& complete = "y") {
    auto db = Open();
    int64_t bytes = 0;
    for (const Post& p : posts) bytes += static_cast<int64_t>(p.content.size());
    EXPECT_TRUE(
        db->Execute("Insert into RARDownloaders (ServersID, NewsgroupsID, ExpectedBytes, Top, Left, Height, "
                    "Width, ColWidths, DownloadsPath) values (1, 10, ?, 100, 100, 303, 376, "
                    "'135,45,62,63,43,200', ?)",
                    {bytes, folder->File("Orvex Downloads")}));
    const int64_t job = db->LastRowID();
    for (const Post& p : posts) {
      EXPECT_TRUE(
          db->Execute("Insert into Files (Filename, TotalParts, PartsFound, Status, NewsgroupsID) values "
                      "(?, ?, ?, 'New', 10)",
                      {p.name, int64_t(p.articles.size()), int64_t(p.articles.size())}));
      const int64_t filesID = db->LastRowID();
      EXPECT_TRUE(
          db->Execute("Insert into RARDownloaderFiles (RARDownloadersID, FilesID, PartsDone, Done, "
                      "ServerErrors, Filename, Parts, TotalParts, TotalBytes, Complete) values "
                      "(?, ?, 0, 'No', 0, ?, ?, ?, ?, ?)",
                      {job, filesID, p.name, p.Parts(), int64_t(p.articles.size()), int64_t(p.content.size()),
                       complete}));
    }
    return static_cast<int32_t>(job);
  }
  orxDownloader* Window(int32_t id) {
    for (fw::Window* w : fw::Window::OpenWindows())
      if (auto* d = dynamic_cast<orxDownloader*>(w); d && d->ID == id && !d->IsClosed()) return d;
    return nullptr;
  }
  orxDownloader& OpenJob(int32_t id) {
    Code::CallWindowMethod<void(int32_t, const fw::FolderItem&, const fw::FolderItem&)>(
        "orxDownloader.OpenJob", id, *fw::FolderItem::FromAbsolutePath(folder->File("Orvex Parts")),
        *fw::FolderItem::FromAbsolutePath(folder->File("Orvex Downloads")));
    EXPECT_TRUE(fw_test::RunUntilIdle());
    orxDownloader* w = Window(id);
    EXPECT_NE(w, nullptr);
    return *w;
  }
  void RunToEnd(orxDownloader& w) {
    bool done = false;
    w.RunFinished = [&done] { done = true; };
    w.stStart_MouseUp(0, 0);
    EXPECT_TRUE(fw_test::RunUntil([&] { return done; }, 30000)) << w.stStatus->Text();
    WaitForThreads();
    w.RunFinished = nullptr;
  }
  void WaitForThreads() {
    EXPECT_TRUE(fw_test::RunUntil([this] {
      if (time) time->Advance(100);
      return fw::LiveThreadCount() == 0;
    }));
  }
  std::string Downloaded(const std::string& name) {
    return fw_test::ReadFileBytes(folder->File("Orvex Downloads/" + name));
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
  std::vector<std::string> ListColumn(orxDownloader& w, int column) {
    std::vector<std::string> out;
    for (int r = 0; r < w.List->ListCount(); ++r) out.push_back(w.List->Cell(r, column));
    return out;
  }

  std::unique_ptr<fw_test::FakeNewsServer> server;
  std::optional<fw_test::ManualTime> time;
  std::vector<std::string> opened;
  std::vector<std::string> handOffs;
  fw::Desktop::Launcher previousLauncher_;
  int64_t nextNumber_ = 1000;
};

TEST_F(OrxDownloaderTest, AJobLoadsAndWaitsThenFetchesDecodesAndHandsTheSetToRepair) {
  // Pieces of an odd size cut status lines, headers and terminator lines at many places.
  for (const size_t chunk : {size_t{0}, size_t{251}}) {
    SCOPED_TRACE(chunk);
    TearDown();
    SetUp();
    if (chunk) server->SetDelivery("ARTICLE", {.chunkBytes = chunk});
    // Lines starting with dots come back doubled from the server and must be undone for every encoding.
    const Post rar = MakePost("movie.part01.rar", fw_test::RandomBytes(9000, 1) + "\r\n.\r\n..", 3);
    const Post rar2 = MakePost("movie.part02.rar", fw_test::RandomBytes(5000, 2), 2, true);
    const Post par = MakePost("movie.par2", fw_test::RandomBytes(700, 3), 1);
    const Post vol = MakePost("movie.vol00+01.par2", fw_test::RandomBytes(300, 4), 1);
    for (const Post* p : {&rar, &rar2, &par, &vol}) Publish(*p);
    const int32_t id = AddJob({rar, rar2, par, vol});
    orxDownloader& w = OpenJob(id);
    EXPECT_EQ(w.Title(), "RAR Downloader " + std::to_string(id));
    EXPECT_EQ(w.stServerName->Text(), "News - Pictures");
    EXPECT_EQ(w.stStatus->Text(), orxDownloader::kReady);
    EXPECT_EQ(w.stPAR->Text(), "movie.par2");
    EXPECT_EQ(w.stRAR->Text(), "movie.part01.rar");
    EXPECT_EQ(ListColumn(w, 0), (std::vector<std::string>{"movie.part01.rar", "movie.part02.rar",
                                                          "movie.par2", "movie.vol00+01.par2"}));
    EXPECT_EQ(w.ExpectedParts, 7);
    // Nothing is fetched until the user starts the job.
    EXPECT_TRUE(fw_test::RunUntilIdle());
    EXPECT_EQ(server->Connections(), 0);

    RunToEnd(w);
    EXPECT_TRUE(Downloaded("movie.part01.rar") == rar.content);
    EXPECT_TRUE(Downloaded("movie.part02.rar") == rar2.content);
    EXPECT_TRUE(Downloaded("movie.par2") == par.content);
    EXPECT_EQ(w.stStatus->Text(), "All done!");
    EXPECT_EQ(w.stStart->Text(), "Start");
    EXPECT_EQ(w.stDelete->TextColor(), 0x0000FFu);
    EXPECT_EQ(w.stFilesDone->Text(), "Files Done: 4");
    EXPECT_EQ(w.Bar1->Value(), 100);
    EXPECT_TRUE(Folder("Orvex Parts").empty());
    EXPECT_EQ(ListColumn(w, 1), (std::vector<std::string>{"Yes", "Yes", "Yes", "Yes"}));
    EXPECT_EQ(ListColumn(w, 5), std::vector<std::string>(4, "File saved OK."));
    std::vector<std::string> expected;
    for (const Post* p : {&rar, &rar2, &par, &vol})
      for (int64_t n : p->numbers) expected.push_back("ARTICLE " + std::to_string(n));
    EXPECT_EQ(Commands("ARTICLE"), expected);
    EXPECT_EQ(Commands("GROUP"), std::vector<std::string>{"GROUP " + std::string(kGroup)});
    ASSERT_TRUE(fw_test::RunUntil(
        [&] { return Column("Select Done from RARDownloaderFiles where Done='Yes'").size() == 4; }));
    EXPECT_EQ(Column("Select PartsDone from RARDownloaderFiles Order by ID"),
              (std::vector<std::string>{"3", "2", "1", "1"}));
    EXPECT_EQ(Column("Select Status from Files Order by ID"), std::vector<std::string>(4, "Downloaded"));
    int64_t bytes = 0;
    for (const Post* p : {&rar, &rar2, &par, &vol})
      for (const std::string& a : p->articles) bytes += static_cast<int64_t>(a.size());
    EXPECT_GT(std::stoll(Column("Select CompletedBytes from RARDownloaders")[0]), bytes);
    EXPECT_EQ(handOffs, std::vector<std::string>{"movie.par2|movie.part01.rar"});
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_FALSE(Code::InActiveFiles("movie.part01.rar"));
    // A later Start finds nothing to fetch: no connection.
    const int connections = server->Connections();
    w.stStart_MouseUp(0, 0);
    EXPECT_EQ(w.stStatus->Text(), "Done.");
    EXPECT_EQ(server->Connections(), connections);
  }
}

TEST_F(OrxDownloaderTest, RefusedArticlesAreCountedAndALaterStartFetchesOnlyWhatIsMissing) {
  const Post a = MakePost("a.rar", fw_test::RandomBytes(6000, 4), 3);
  const Post b = MakePost("b.rar", fw_test::RandomBytes(3000, 5), 2);
  const Post c = MakePost("c.rar", fw_test::RandomBytes(2000, 6), 1);
  Publish(a, {1});
  server->AddArticle(a.numbers[1], fw_test::FakeArticle{"", "", "", "430 No such article"});
  Publish(b, {0});
  server->AddArticle(b.numbers[0], fw_test::FakeArticle{"", "", "", "423 No such article number"});
  Publish(c);
  orxDownloader& w = OpenJob(AddJob({a, b, c}));
  RunToEnd(w);
  EXPECT_EQ(w.stStatus->Text(), "All done, but with errors on 2 posts.");
  EXPECT_TRUE(Downloaded("c.rar") == c.content);
  EXPECT_FALSE(std::filesystem::exists(folder->File("Orvex Downloads/a.rar")));
  EXPECT_EQ(Folder("Orvex Parts").size(), 3u);  // the parts of a and b stay for a later run
  EXPECT_EQ(ListColumn(w, 1), (std::vector<std::string>{"No", "No", "Yes"}));
  EXPECT_EQ(ListColumn(w, 4), (std::vector<std::string>{"1", "1", "0"}));
  EXPECT_EQ(ListColumn(w, 5),
            (std::vector<std::string>{"Last error: 430",
                                      "Last error: 423 - post probably expired or removed from server.",
                                      "File saved OK."}));
  ASSERT_TRUE(fw_test::RunUntil([&] {
    return Column("Select PartsDone from RARDownloaderFiles Order by ID") ==
           std::vector<std::string>{"2", "1", "1"};
  }));

  // The missing parts turn up; a later Start asks only for them and finishes the files.
  server->AddArticle(a.numbers[1], a.articles[1]);
  server->AddArticle(b.numbers[0], b.articles[0]);
  server->ClearCommands();
  RunToEnd(w);
  EXPECT_EQ(Commands("ARTICLE"), (std::vector<std::string>{"ARTICLE " + std::to_string(a.numbers[1]),
                                                           "ARTICLE " + std::to_string(b.numbers[0])}));
  EXPECT_TRUE(Downloaded("a.rar") == a.content);
  EXPECT_TRUE(Downloaded("b.rar") == b.content);
  EXPECT_EQ(w.stStatus->Text(), "All done!");
}

TEST_F(OrxDownloaderTest, AFileThatDoesNotDecodeIsNotMarkedDoneAndItsPartsAreFetchedAgain) {
  // Articles that carry no encoding at all: nothing may be reported as saved.
  Post p{"plain.rar", "", {}, {}};
  for (int i = 0; i < 2; ++i) {
    fw_test::ArticleHeaders h;
    h.subject = "plain.rar (" + std::to_string(i + 1) + "/2)";
    h.messageId = "<plain-" + std::to_string(i + 1) + "@drovana.test>";
    p.articles.push_back(fw_test::BuildArticle(h, "just some words\r\n"));
    p.numbers.push_back(nextNumber_++);
  }
  Publish(p);
  orxDownloader& w = OpenJob(AddJob({p}));
  RunToEnd(w);
  EXPECT_EQ(ListColumn(w, 1), std::vector<std::string>{"No"});
  EXPECT_EQ(ListColumn(w, 5)[0].rfind("Decoding failed: ", 0), 0u) << ListColumn(w, 5)[0];
  // Parts that decode to nothing are never joined again as they are.
  EXPECT_TRUE(Folder("Orvex Parts").empty());
  EXPECT_TRUE(Folder("Orvex Downloads").empty());
  EXPECT_FALSE(Code::InActiveFiles("plain.rar"));
  EXPECT_EQ(Column("Select Done from RARDownloaderFiles"), std::vector<std::string>{"No"});
  EXPECT_TRUE(handOffs.empty());
  server->ClearCommands();
  RunToEnd(w);
  EXPECT_EQ(Commands("ARTICLE").size(), 2u);
}

TEST_F(OrxDownloaderTest, DamagedAndIncompleteVolumesAreKeptAtFullLengthAndTheSetHandedToRepair) {
  Code::CombineIncompleteFiles = true;
  // Volume 1 with a damaged second article; volume 2 posted without its second article; volume 3 with
  // its last article gone from the server.
  Post damaged = MakePost("set.part1.rar", fw_test::RandomBytes(6000, 21), 3);
  std::string& art = damaged.articles[1];
  size_t at = art.find("\r\n", art.find("=ypart")) + 40;
  while (art[at] == '=' || art[at - 1] == '=' || art[at] == '\r' || art[at] == '\n') ++at;
  art[at] = art[at] == 'A' ? 'B' : 'A';
  Post incomplete = MakePost("set.part2.rar", fw_test::RandomBytes(6000, 22), 3);
  incomplete.articles.erase(incomplete.articles.begin() + 1);
  incomplete.numbers.erase(incomplete.numbers.begin() + 1);
  const Post gone = MakePost("set.part3.rar", fw_test::RandomBytes(6000, 23), 3);
  const Post par = MakePost("set.par2", fw_test::RandomBytes(500, 24), 1);
  Publish(damaged);
  Publish(incomplete);
  Publish(gone, {2});
  Publish(par);
  orxDownloader& w = OpenJob(AddJob({damaged, incomplete, gone, par}, "n"));
  RunToEnd(w);

  const std::string zeros(2000, '\0');
  const std::string kept1 = Downloaded("set.part1.rar");
  ASSERT_EQ(kept1.size(), 6000u);
  EXPECT_TRUE(kept1.substr(0, 2000) == damaged.content.substr(0, 2000));
  EXPECT_TRUE(kept1.substr(4000) == damaged.content.substr(4000));
  EXPECT_FALSE(kept1 == damaged.content);
  EXPECT_TRUE(Downloaded("set.part2.rar") ==
              incomplete.content.substr(0, 2000) + zeros + incomplete.content.substr(4000));
  EXPECT_TRUE(Downloaded("set.part3.rar") == gone.content.substr(0, 4000) + zeros);
  EXPECT_TRUE(Downloaded("set.par2") == par.content);
  EXPECT_EQ(ListColumn(w, 1), (std::vector<std::string>{"Damaged", "Incomplete", "Incomplete", "Yes"}));
  EXPECT_EQ(ListColumn(w, 5)[0], "Damaged: checksum mismatch, saved at full length for repair.");
  // Only the damaged article's part file goes; the good ones stay for the next run.
  std::vector<std::string> parts = Folder("Orvex Parts");
  EXPECT_EQ(parts.size(), 6u);
  EXPECT_EQ(
      std::count_if(parts.begin(), parts.end(),
                    [](const std::string& n) { return n.find("set.part1.rar-p00002") != std::string::npos; }),
      0);
  EXPECT_EQ(Column("Select Done from RARDownloaderFiles Order by ID"),
            (std::vector<std::string>{"No", "No", "No", "Yes"}));
  EXPECT_EQ(Column("Select Status from Files Order by ID"),
            (std::vector<std::string>{"New", "New", "New", "Downloaded"}));
  EXPECT_EQ(handOffs, std::vector<std::string>{"set.par2|set.part1.rar"});
}

TEST_F(OrxDownloaderTest, ADroppedConnectionIsReconnectedAndTheSameFileResumed) {
  const Post y = MakePost("big.rar", fw_test::RandomBytes(20000, 7), 4);
  Publish(y);
  orxDownloader& w = OpenJob(AddJob({y}));
  time.emplace();
  server->SetDelivery("ARTICLE", {.dropAfterBytes = 3000, .times = 1});
  bool done = false;
  w.RunFinished = [&done] { done = true; };
  w.stStart_MouseUp(0, 0);
  EXPECT_EQ(w.stDelete->TextColor(), 0x000000u);
  ASSERT_TRUE(fw_test::RunUntil([&] { return Commands("ARTICLE").size() == 1; }));
  ASSERT_TRUE(fw_test::RunUntil([&] { return server->WaitForDisconnect(std::chrono::milliseconds(0)); }));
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
  std::vector<std::string> expected = {"ARTICLE " + std::to_string(y.numbers[0])};
  for (int64_t n : y.numbers) expected.push_back("ARTICLE " + std::to_string(n));
  EXPECT_EQ(Commands("ARTICLE"), expected);
}

TEST_F(OrxDownloaderTest, AnIncompleteFileIsCombinedOnlyWhenTheBrowserAllowsIt) {
  for (const bool combine : {false, true}) {
    SCOPED_TRACE(combine);
    TearDown();
    SetUp();
    Code::CombineIncompleteFiles = combine;
    const Post p = MakePost("part.rar", fw_test::RandomBytes(4000, 9), 2);
    Publish(p);
    orxDownloader& w = OpenJob(AddJob({p}, "n"));
    RunToEnd(w);
    EXPECT_EQ(Commands("ARTICLE").size(), 2u);
    EXPECT_EQ(std::filesystem::exists(folder->File("Orvex Downloads/part.rar")), combine);
    EXPECT_EQ(Folder("Orvex Parts").size(), combine ? 0u : 2u);
  }
}

TEST_F(OrxDownloaderTest, CloseSavesOrderFrameAndLabelsAndStartUpReopensEveryJob) {
  const Post a = MakePost("a.par2", "x", 1);
  const Post b = MakePost("b.par2", "y", 1);
  const int32_t first = AddJob({a, b});
  const int32_t second = AddJob({});
  orxDownloader& w = OpenJob(first);
  // The last candidate is the default; a click on the label with a row selected assigns that row.
  EXPECT_EQ(w.stPAR->Text(), "b.par2");
  EXPECT_EQ(w.stRAR->Text(), orxDownloader::kRarPrompt);
  w.stPAR_MouseUp(0, 0);
  EXPECT_TRUE(w.ParFile.empty());  // no row selected
  w.List->SetListIndex(0);
  w.stPAR_MouseUp(0, 0);
  EXPECT_EQ(w.stPAR->Text(), "a.par2");
  w.Close();
  ASSERT_TRUE(fw_test::RunUntil([&] {
    return Column("Select ParFilename from RARDownloaders where ID=" + std::to_string(first))[0] == "a.par2";
  }));
  ASSERT_TRUE(fw_test::RunUntil([&] {
    return Column("Select TheOrder from RARDownloaderFiles Order by ID") ==
           std::vector<std::string>{"0", "1"};
  }));

  app->OpenDownloaders();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  ASSERT_NE(Window(first), nullptr);
  ASSERT_NE(Window(second), nullptr);
  EXPECT_EQ(Window(first)->stPAR->Text(), "a.par2");
  EXPECT_EQ(Window(second)->List->ListCount(), 0);
  EXPECT_EQ(Window(second)->Bar1->Value(), 0);

  // Delete asks first; Cancel keeps the job, OK removes its rows and closes the window.
  boxes->SetAnswer(fw::MsgButton::Cancel);
  Window(first)->stDelete_MouseUp(0, 0);
  ASSERT_NE(Window(first), nullptr);
  boxes->SetAnswer(fw::MsgButton::OK);
  Window(first)->stDelete_MouseUp(0, 0);
  ASSERT_TRUE(fw_test::RunUntil([&] {
    return Column("Select ID from RARDownloaders") == std::vector<std::string>{std::to_string(second)};
  }));
  EXPECT_TRUE(Column("Select ID from RARDownloaderFiles").empty());
  EXPECT_EQ(Window(first), nullptr);
}

}  // namespace
