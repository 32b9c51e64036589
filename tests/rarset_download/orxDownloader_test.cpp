// A stored RAR-set job against the fake news server: the window loading its job and waiting for Start,
// the run fetching every part by article number into part files and decoding each file, progress kept
// in the job's rows, refused articles, a later Start, a dropped connection and its reconnect on the
// manual clock, labels, order and the column widths the user drags in the list's heading saved on close,
// deletion, reopening at start-up, and the hand-off of the set to repair.
#include "rarset_download/orxDownloader.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTableView>
#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/AppTestSupport.h"
#include "app/CodeWindowMethods.h"
#include "framework/Desktop.h"
#include "framework/Digest.h"
#include "framework/EditField.h"
#include "framework/FolderItem.h"
#include "framework/ListBox.h"
#include "framework/ProgressBar.h"
#include "framework/StaticText.h"
#include "framework/TCPSocket.h"
#include "framework/Thread.h"
#include "news/AssemblyOutcome.h"
#include "news/HeaderAnalysis.h"
#include "news/KeptFileTestSupport.h"
#include "news/PartFile.h"
#include "news/PostFile.h"
#include "rarset/RarSetJob.h"
#include "setup/ServerConnectionError.h"
#include "support/CaptionFit.h"
#include "support/Encoders.h"
#include "support/FakeNewsServer.h"
#include "support/Files.h"
#include "support/GuiDriver.h"
#include "support/KeptPlaces.h"
#include "support/LoopGaps.h"
#include "toolkit/CodeActiveFiles.h"
#include "toolkit/CodeModule.h"
#include "toolkit/CodeSubject.h"

namespace {

constexpr const char* kGroup = "alt.binaries.sets";

// The article with one data byte of its second part line on changed to another plain one: its checksum no
// longer matches.
std::string Corrupted(std::string article) {
  size_t at = article.find("\r\n", article.find("=ypart")) + 40;
  while (!std::isalpha(static_cast<unsigned char>(article[at])) || article[at - 1] == '=') ++at;
  article[at] = article[at] == 'A' ? 'B' : 'A';
  return article;
}

// One file of a job: its bytes, the articles that carry it and their numbers on the server.
struct Post {
  std::string name;
  std::string content;
  std::vector<std::string> articles;
  std::vector<int64_t> numbers;
  // A post whose subject counts more parts than were posted: the parts its subject counts and the
  // subject's part number of each article.
  int64_t subjectParts = 0;
  std::vector<int64_t> partNos;
  // The Parts column: "part-bytes-article" entries joined by ",".
  std::string Parts() const {
    std::string out;
    for (size_t i = 0; i < articles.size(); ++i)
      out += (i ? "," : "") + std::to_string(partNos.empty() ? int64_t(i) + 1 : partNos[i]) + "-" +
             std::to_string(articles[i].size()) + "-" + std::to_string(numbers[i]);
    return out;
  }
  // Leaves out the article of the subject's part number n (from 1): it was never posted.
  void NeverPosted(int64_t n) {
    subjectParts = int64_t(articles.size());
    for (size_t i = 0; i < articles.size(); ++i) partNos.push_back(int64_t(i) + 1);
    articles.erase(articles.begin() + n - 1);
    numbers.erase(numbers.begin() + n - 1);
    partNos.erase(partNos.begin() + n - 1);
  }
};

using kept_test::EndWhileReading;
using kept_test::HeldReading;

class OrxDownloaderTest : public kept_test::KeptFileTest {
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
    app_test::RecordRepairHandOffs(handOffs);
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
    app_test::ForgetRepairHandOffs();
    fw::Desktop::SetLauncher(previousLauncher_);
    Code::DebugOn = false;
    Code::CombineIncompleteFiles = false;
    time.reset();
    SuiteTest::TearDown();
    mirror.reset();
    server.reset();
  }

  // bodyName: the name the bodies announce, when it is not the subject's.
  Post MakePost(const std::string& name, const std::string& content, int parts, bool uu = false,
                const std::string& bodyName = "") {
    Post p{name, content, {}, {}};
    const std::string announced = bodyName.empty() ? name : bodyName;
    const std::vector<std::string> bodies =
        uu ? fw_test::UUMultipart(announced, content, parts)
           : fw_test::YEncMultipart(announced, content, (content.size() + parts - 1) / parts);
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
  // The bytes a part file of article i holds: the whole reply as the server sends it, dot-stuffing undone.
  static int64_t PartFileBytes(const Post& p, size_t i) {
    const std::string status = "220 " + std::to_string(p.numbers[i]) + " <" + p.name + "-" +
                               std::to_string(i + 1) + "@drovana.test>\r\n";
    return static_cast<int64_t>(status.size() + p.articles[i].size() + 3);
  }
  static int64_t PartFileBytes(const std::vector<const Post*>& posts) {
    int64_t n = 0;
    for (const Post* p : posts)
      for (size_t i = 0; i < p->articles.size(); ++i) n += PartFileBytes(*p, i);
    return n;
  }
  int64_t CompletedBytes() {
    const std::vector<std::string> v = Column("Select CompletedBytes from RARDownloaders");
    return v.empty() ? -1 : std::stoll(v[0]);
  }
  // The part file a job of server 1 and newsgroup 10 keeps article i of the post in, as Files row filesID.
  static std::string PartFileOf(const Post& p, int64_t filesID, size_t i) {
    return news::PartFileName(
        filesID, p.name, int64_t(i) + 1,
        news::ArticleNumberTag(1, 10, std::to_string(p.numbers[i]), int64_t(p.articles[i].size())));
  }
  // Writes part i of the post into the parts folder, as an earlier run left it.
  void SeedPart(const Post& p, size_t i) {
    const std::string filesID = Column("Select ID from Files where Filename='" + p.name + "'")[0];
    std::filesystem::create_directories(folder->File("Orvex Parts"));
    fw_test::WriteFileBytes(folder->File("Orvex Parts/" + PartFileOf(p, std::stoll(filesID), i)),
                            "220 0 <x> article\r\n" + p.articles[i] + ".\r\n");
  }
  std::string DebugLog(int32_t id) {
    return fw_test::ReadFileBytes(folder->File("Orvex-Debug" + std::to_string(id) + ".txt"));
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
      // As the scan stores them: the subject of the first article and its poster.
      const std::string& first = p.articles.front();
      const size_t subject = first.find("Subject: ") + 9;
      const size_t from = first.find("From: ") + 6;
      EXPECT_TRUE(db->Execute(
          "Insert into Files (Filename, TotalParts, PartsFound, Status, NewsgroupsID, Subject, Poster, "
          "Parts) "
          "values (?, ?, ?, 'New', 10, ?, ?, ?)",
          {p.name, std::max(p.subjectParts, int64_t(p.articles.size())), int64_t(p.articles.size()),
           first.substr(subject, first.find("\r\n", subject) - subject),
           first.substr(from, first.find("\r\n", from) - from), p.Parts()}));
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
  // Writes another job of the same files (their Files rows), as the browser makes one of the volumes chosen
  // again, and returns its ID.
  int32_t AddJobAgain(int32_t job) {
    auto db = Open();
    EXPECT_TRUE(db->Execute(
        "Insert into RARDownloaders (ServersID, NewsgroupsID, ExpectedBytes, Top, Left, Height, "
        "Width, ColWidths, DownloadsPath) Select ServersID, NewsgroupsID, ExpectedBytes, Top, Left, "
        "Height, Width, ColWidths, DownloadsPath from RARDownloaders where ID=?",
        {int64_t{job}}));
    const int64_t again = db->LastRowID();
    EXPECT_TRUE(db->Execute(
        "Insert into RARDownloaderFiles (RARDownloadersID, FilesID, PartsDone, Done, ServerErrors, Filename, "
        "Parts, TotalParts, TotalBytes, Complete) Select ?, FilesID, 0, 'No', 0, Filename, Parts, "
        "TotalParts, "
        "TotalBytes, Complete from RARDownloaderFiles where RARDownloadersID=? Order by ID",
        {again, int64_t{job}}));
    return static_cast<int32_t>(again);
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
  // Closes every window and starts the suite again, which opens the jobs' windows again.
  void StartSuiteAgain() {
    app_test::CloseAllWindows();
    WaitForThreads();
    app_test::ResetModule();
    MakeApp();
    app->Event_Open();
    EXPECT_TRUE(fw_test::RunUntilIdle());
    Code::FirstRun = false;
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
  // The suite's records of the files it wrote from posts: "name:Made" or "name:Kept", by name.
  std::vector<std::string> Records() {
    EXPECT_TRUE(fw_test::RunUntil([] { return fw::LiveThreadCount() == 0; }));
    return Column("Select Name || ':' || Made from PostFiles Order by Name, ID");
  }
  std::vector<std::string> ListColumn(orxDownloader& w, int column) {
    std::vector<std::string> out;
    for (int r = 0; r < w.List->ListCount(); ++r) out.push_back(w.List->Cell(r, column));
    return out;
  }
  // A volume of three articles whose bodies name it kVolume; its row names it so too, or, as an obfuscated
  // subject does, rowName.
  Post MakeVolume(bool namedOtherwise, uint32_t seed, const std::string& rowName = "4f1c9e07.rar") {
    const std::string content = fw_test::RandomBytes(6000, seed);
    return namedOtherwise ? MakePost(rowName, content, 3, false, kVolume) : MakePost(kVolume, content, 3);
  }
  // Runs a new job of the post while the server lacks its second article: the volume is kept for repair.
  orxDownloader& RunKept(const Post& p) {
    Code::CombineIncompleteFiles = true;
    Publish(p, {1});
    orxDownloader& w = OpenJob(AddJob({p}));
    RunToEnd(w);
    EXPECT_EQ(ListColumn(w, 1), std::vector<std::string>{"Incomplete"});
    EXPECT_EQ(Folder("Orvex Downloads"), std::vector<std::string>{kVolume});
    return w;
  }
  // Moves the job to a second entry of the server list (at `port`) and its group's entry there: the job
  // knows its post as that server's.
  void ThroughSecondEntry(int32_t job, int port) {
    auto db = Open();
    EXPECT_TRUE(
        db->Execute("Insert into Servers (ID, Name, URL, Username, Password, Port) values (2, 'Mirror', "
                    "'127.0.0.1', '', '', ?)",
                    {int64_t{port}}));
    EXPECT_TRUE(
        db->Execute("Insert into Newsgroups (ID, Name, Groupname, ServersID) values (11, 'Pictures', ?, 2)",
                    {std::string(kGroup)}));
    EXPECT_TRUE(
        db->Execute("Update RARDownloaders Set ServersID=2, NewsgroupsID=11 where ID=?", {int64_t{job}}));
    EXPECT_TRUE(db->Execute(
        "Update Files Set NewsgroupsID=11 where ID in (Select FilesID from RARDownloaderFiles where "
        "RARDownloadersID=?)",
        {int64_t{job}}));
  }
  std::filesystem::file_time_type WrittenAt(const std::string& file) {
    return std::filesystem::last_write_time(folder->File(file));
  }
  // The name the bodies of MakeVolume's posts give their file, and the name a second file of it takes
  // beside it.
  static inline const std::string kVolume = "innbed set.part1.rar";
  static inline const std::string kBeside = "innbed set.part1 (2).rar";
  std::unique_ptr<fw_test::FakeNewsServer> server;
  std::unique_ptr<fw_test::FakeNewsServer> mirror;  // another server, for a test that needs one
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
    [&] {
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
      // The run signs off, and the sign-off reaches the server before the connection closes.
      ASSERT_TRUE(fw_test::RunUntil([&] { return server->Commands().back() == "Quit"; }));
      ASSERT_TRUE(fw_test::RunUntil(
          [&] { return Column("Select Done from RARDownloaderFiles where Done='Yes'").size() == 4; }));
      EXPECT_EQ(Column("Select PartsDone from RARDownloaderFiles Order by ID"),
                (std::vector<std::string>{"3", "2", "1", "1"}));
      EXPECT_EQ(Column("Select Status from Files Order by ID"), std::vector<std::string>(4, "Downloaded"));
      // Every part counted once: the sum of the part files' lengths.
      const int64_t bytes = PartFileBytes({&rar, &rar2, &par, &vol});
      ASSERT_TRUE(fw_test::RunUntil([&] { return CompletedBytes() == bytes; }))
          << CompletedBytes() << " " << bytes;
      EXPECT_EQ(handOffs, std::vector<std::string>{"movie.par2|movie.part01.rar"});
      EXPECT_EQ(opened.size(), 1u);
      EXPECT_FALSE(Code::InActiveFiles("movie.part01.rar"));
      // A later Start finds nothing to fetch: no connection.
      const int connections = server->Connections();
      w.stStart_MouseUp(0, 0);
      EXPECT_EQ(w.stStatus->Text(), "Done.");
      EXPECT_EQ(server->Connections(), connections);
    }();
  }
}

// A folder no file manager opens is told in a box that waits for the user: the run's end and the repair
// hand-off come before it.
TEST_F(OrxDownloaderTest, TheBoxForAFolderThatDoesNotOpenComesOnceTheRunHasEnded) {
  const Post rar = MakePost("boxed.part01.rar", fw_test::RandomBytes(6000, 41), 2);
  const Post par = MakePost("boxed.par2", fw_test::RandomBytes(700, 42), 1);
  for (const Post* p : {&rar, &par}) Publish(*p);
  orxDownloader& w = OpenJob(AddJob({rar, par}));
  fw::Desktop::SetLauncher([](const std::string&) { return false; });
  struct Seen {
    std::string status;
    int64_t bar = 0;
    std::vector<std::string> handOffs;
  };
  std::vector<Seen> seen;
  boxes->OnShow([&](const fw::MessageBoxRequest&) {
    seen.push_back({w.stStatus->Text(), w.Bar2->Value(), handOffs});
  });
  RunToEnd(w);
  ASSERT_EQ(boxes->Texts(),
            std::vector<std::string>{"No file manager could be started. Open this folder yourself: " +
                                     folder->File("Orvex Downloads")});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].status, "All done!");
  EXPECT_EQ(seen[0].bar, 100);
  EXPECT_EQ(seen[0].handOffs, std::vector<std::string>{"boxed.par2|boxed.part01.rar"});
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
  // The files not made count, besides the posts.
  EXPECT_EQ(w.stStatus->Text(), "Done, but with errors on 2 posts; 2 files left incomplete.");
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
  const int64_t firstRun =
      PartFileBytes(a, 0) + PartFileBytes(a, 2) + PartFileBytes(b, 1) + PartFileBytes({&c});
  ASSERT_TRUE(fw_test::RunUntil([&] { return CompletedBytes() == firstRun; })) << CompletedBytes();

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
  const int64_t all = PartFileBytes({&a, &b, &c});
  ASSERT_TRUE(fw_test::RunUntil([&] { return CompletedBytes() == all; })) << CompletedBytes() << " " << all;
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
  const Post good = MakePost("good.rar", fw_test::RandomBytes(2000, 91), 1);
  Publish(p);
  Publish(good);
  orxDownloader& w = OpenJob(AddJob({good, p}));
  // Its parts are deleted to be fetched again: the outcome does not say they stay.
  const std::string failed =
      "Done, but 1 file could not be decoded (its damaged parts will be fetched again).";
  RunToEnd(w);
  EXPECT_EQ(w.stStatus->Text(), failed);
  EXPECT_EQ(ListColumn(w, 1), (std::vector<std::string>{"Yes", "No"}));
  EXPECT_EQ(ListColumn(w, 5)[1].rfind("Decoding failed: ", 0), 0u) << ListColumn(w, 5)[1];
  // Parts that decode to nothing are never joined again as they are: they are fetched anew.
  EXPECT_TRUE(Folder("Orvex Parts").empty());
  EXPECT_EQ(Folder("Orvex Downloads"), std::vector<std::string>{"good.rar"});
  EXPECT_FALSE(Code::InActiveFiles("plain.rar"));
  EXPECT_EQ(Column("Select Done from RARDownloaderFiles Order by ID"),
            (std::vector<std::string>{"Yes", "No"}));
  EXPECT_TRUE(handOffs.empty());
  EXPECT_EQ(opened.size(), 1u);
  // A later run that makes nothing neither says "All done!" nor opens the folder for an earlier run's file.
  server->ClearCommands();
  RunToEnd(w);
  EXPECT_EQ(Commands("ARTICLE").size(), 2u);
  EXPECT_EQ(w.stStatus->Text(), failed);
  EXPECT_EQ(opened.size(), 1u);
}

TEST_F(OrxDownloaderTest, ARunWhoseFilesAreAllThereAlreadySaysSo) {
  const Post p = MakePost("there.rar", fw_test::RandomBytes(2000, 92), 1);
  Publish(p);
  std::filesystem::create_directories(folder->File("Orvex Downloads"));
  fw_test::WriteFileBytes(folder->File("Orvex Downloads/there.rar"), p.content);
  orxDownloader& w = OpenJob(AddJob({p}));
  RunToEnd(w);
  EXPECT_EQ(w.stStatus->Text(), "All done! Every file was done or in the downloads folder already.");
  EXPECT_TRUE(Commands("ARTICLE").empty());
  EXPECT_EQ(ListColumn(w, 5), std::vector<std::string>{"File present in Downloads folder."});
}

// A row passed over because its post's record knows the volume as made names that volume and is done,
// however the row names it: the bodies named it otherwise, it was saved beside another file, or a run ended
// right after it took its name and before its row was stored (the row still marked as an earlier run kept
// it, every part on disk).
TEST_F(OrxDownloaderTest, ARowPassedOverThroughItsRecordNamesItsVolumeAndIsDone) {
  struct Case {
    const char* label;
    bool namedOtherwise;
    bool beside;  // another file held the name: the volume was saved beside it
    bool killed;  // the same job after the run ended; otherwise a new job of the same volume
  };
  const std::vector<Case> cases = {
      {"a new job", false, false, false},
      {"a new job, named otherwise", true, false, false},
      // A file no record knows under the row's name is passed over: only a volume the bodies name otherwise
      // is saved beside one.
      {"a new job, saved beside, named otherwise", true, true, false},
      {"ended after the name", false, false, true},
      {"ended after the name, named otherwise", true, false, true},
      {"ended after the name, saved beside, named otherwise", true, true, true},
  };
  // Each case by itself: one that cannot go on ends, and the next one runs.
  auto run = [&](const Case& c) {
    TearDown();
    SetUp();
    const Post p = MakeVolume(c.namedOtherwise, 95);
    const std::string placed = c.beside ? kBeside : kVolume;
    Publish(p);
    if (c.beside) {
      std::filesystem::create_directories(folder->File("Orvex Downloads"));
      fw_test::WriteFileBytes(folder->File("Orvex Downloads/" + kVolume), "the user's own file");
    }
    int32_t job = AddJob({p});
    orxDownloader* w = &OpenJob(job);
    RunToEnd(*w);
    ASSERT_TRUE(Downloaded(placed) == p.content) << w->stStatus->Text();
    // What the benchmark counts: the articles this run fetched.
    EXPECT_EQ(w->ArticlesSaved, 3);
    const std::vector<std::string> files = Folder("Orvex Downloads");
    w->Close();
    ASSERT_TRUE(fw_test::RunUntil([&] { return Window(job) == nullptr && fw::LiveThreadCount() == 0; }));
    if (c.killed) {
      // As the run left it when it ended right after the volume took its name: the row as an earlier run
      // left it, under the subject's name, and every part on disk.
      ASSERT_TRUE(Open()->Execute("Update RARDownloaderFiles Set Done='Damaged', Filename=?", {p.name}));
      for (size_t i = 0; i < p.articles.size(); ++i) SeedPart(p, i);
    } else {
      job = AddJobAgain(job);
      ASSERT_TRUE(Open()->Execute("Update RARDownloaderFiles Set Filename=? where RARDownloadersID=?",
                                  {p.name, int64_t{job}}));
    }
    Code::DebugOn = true;
    w = &OpenJob(job);
    server->ClearCommands();
    RunToEnd(*w);
    EXPECT_TRUE(Commands("ARTICLE").empty());
    EXPECT_EQ(w->ArticlesSaved, 0);
    EXPECT_EQ(Folder("Orvex Downloads"), files);
    EXPECT_TRUE(Downloaded(placed) == p.content);
    EXPECT_TRUE(Folder("Orvex Parts").empty());
    EXPECT_EQ(ListColumn(*w, 0), std::vector<std::string>{placed});
    EXPECT_EQ(ListColumn(*w, 1), std::vector<std::string>{"Yes"});
    EXPECT_EQ(ListColumn(*w, 5), std::vector<std::string>{news::kPresentNote});
    EXPECT_EQ(w->stStatus->Text(), "All done! Every file was done or in the downloads folder already.");
    EXPECT_NE(DebugLog(job).find(std::string(news::kPresentLog) + placed), std::string::npos);
    ASSERT_TRUE(fw_test::RunUntil([&] { return fw::LiveThreadCount() == 0; }));
    EXPECT_EQ(Column("Select Filename || ':' || Done from RARDownloaderFiles where RARDownloadersID=" +
                     std::to_string(job)),
              std::vector<std::string>{placed + ":Yes"});
    Code::DebugOn = false;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    run(c);
  }
}

// A made volume whose folder the user copied away and back with a plain cp -r has a new time and place, and
// the same bytes: they tell it, so a job of it made again fetches nothing and leaves it as it is.
TEST_F(OrxDownloaderTest, AMadeVolumeCopiedBackWithoutItsTimesIsPassedOverWithNoArticleFetched) {
  // Its row names it otherwise than its bodies, as an obfuscated subject does.
  const Post p = MakeVolume(true, 96);
  Publish(p);
  const int32_t job = AddJob({p});
  orxDownloader* w = &OpenJob(job);
  RunToEnd(*w);
  ASSERT_EQ(w->stStatus->Text(), "All done!");
  w->Close();
  ASSERT_TRUE(fw_test::RunUntil([&] { return Window(job) == nullptr && fw::LiveThreadCount() == 0; }));
  const std::string downloads = folder->File("Orvex Downloads");
  const std::string file = downloads + "/" + kVolume;
  const int64_t madeAt = fw_test::ModifiedAt(file);
  ASSERT_TRUE(fw_test::CopyFolderWithoutTimes(downloads, folder->File("backup")));
  std::filesystem::remove_all(downloads);
  ASSERT_TRUE(fw_test::CopyFolderWithoutTimes(folder->File("backup"), downloads));
  std::filesystem::remove_all(folder->File("backup"));
  ASSERT_TRUE(fw_test::TimeLaterThan(file, madeAt));

  server->ClearCommands();
  w = &OpenJob(AddJobAgain(job));
  RunToEnd(*w);
  EXPECT_TRUE(Commands("ARTICLE").empty());
  EXPECT_EQ(w->stStatus->Text(), "All done! Every file was done or in the downloads folder already.");
  EXPECT_EQ(ListColumn(*w, 1), std::vector<std::string>{"Yes"});
  EXPECT_EQ(Folder("Orvex Downloads"), std::vector<std::string>{kVolume});
  EXPECT_TRUE(Downloaded(kVolume) == p.content);
  EXPECT_EQ(Records(), std::vector<std::string>{kVolume + ":Made"});
}

// What the download benchmark reports as a run's articles: those this run fetched and saved, never the
// parts earlier runs saved, whether the run goes on in the same window, in the job's window opened again
// (as the benchmark does with a kept application folder) or after the suite started again.
// A run finds a volume's row several times (its part saved, its note shown, its file loaded and decoded): by
// its job row's ID through the list's index, never by reading the list from the top, which a long job pays
// for per volume.
TEST_F(OrxDownloaderTest, ARunFindsEachVolumesRowByItsIDWithoutReadingTheList) {
  std::vector<Post> posts;
  for (int i = 0; i < 4; ++i) {
    posts.push_back(MakePost("set.part0" + std::to_string(i + 1) + ".rar",
                             fw_test::RandomBytes(3000, 80 + static_cast<uint32_t>(i)), 2));
    Publish(posts.back());
  }
  orxDownloader& w = OpenJob(AddJob(posts));
  const int64_t read = w.List->RowsReadToFind();
  RunToEnd(w);
  EXPECT_EQ(w.stStatus->Text(), "All done!");
  EXPECT_EQ(ListColumn(w, 1), (std::vector<std::string>{"Yes", "Yes", "Yes", "Yes"}));
  for (const Post& p : posts) EXPECT_TRUE(Downloaded(p.name) == p.content) << p.name;
  EXPECT_EQ(w.List->RowsReadToFind(), read);
}

TEST_F(OrxDownloaderTest, ARunCountsOnlyTheArticlesItFetched) {
  enum class Again { Start, Reopened, Restart };
  struct Case {
    const char* label;
    Again again;
  };
  const std::vector<Case> cases = {
      {"Start again", Again::Start},
      {"the job's window opened again", Again::Reopened},
      {"the suite started again", Again::Restart},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    [&] {
      TearDown();
      SetUp();
      const Post p = MakeVolume(false, 98);
      orxDownloader* w = &RunKept(p);
      const int32_t job = w->ID;
      // The article the server lacks is asked for but not saved.
      EXPECT_EQ(w->ArticlesSaved, 2);
      switch (c.again) {
        case Again::Start:
          break;
        case Again::Reopened:
          w->Close();
          ASSERT_TRUE(
              fw_test::RunUntil([&] { return Window(job) == nullptr && fw::LiveThreadCount() == 0; }));
          w = &OpenJob(job);
          break;
        case Again::Restart:
          StartSuiteAgain();
          w = Window(job);
          ASSERT_NE(w, nullptr);
          break;
      }
      Publish(p);
      RunToEnd(*w);
      ASSERT_TRUE(Downloaded(kVolume) == p.content) << w->stStatus->Text();
      EXPECT_EQ(w->ArticlesSaved, 1);
    }();
  }
}

TEST_F(OrxDownloaderTest, APARFileThatDidNotArriveIsReportedAtTheEndInsteadOfRepair) {
  const Post rar = MakePost("set.rar", fw_test::RandomBytes(3000, 81), 1);
  const Post par = MakePost("set.par2", fw_test::RandomBytes(500, 82), 1);
  Publish(rar);
  server->AddArticle(par.numbers[0], fw_test::FakeArticle{"", "", "", "430 No such article"});
  orxDownloader& w = OpenJob(AddJob({rar, par}));
  RunToEnd(w);
  EXPECT_EQ(
      w.stStatus->Text(),
      "Done, but with errors on 1 posts; 1 file left incomplete. set.par2 is not in the downloads folder: "
      "PAR2 was not started.");
  EXPECT_TRUE(handOffs.empty());
}

TEST_F(OrxDownloaderTest, DamagedAndIncompleteVolumesAreKeptAtFullLengthAndTheSetHandedToRepair) {
  Code::CombineIncompleteFiles = true;
  // Volume 1 with a damaged second article; volume 2 posted without its second article; volume 3 with
  // its last article gone from the server.
  Post damaged = MakePost("set.part1.rar", fw_test::RandomBytes(6000, 21), 3);
  const std::string goodArticle = damaged.articles[1];
  std::string& art = damaged.articles[1];
  size_t at = art.find("\r\n", art.find("=ypart")) + 40;
  while (art[at] == '=' || art[at - 1] == '=' || art[at] == '\r' || art[at] == '\n') ++at;
  art[at] = art[at] == 'A' ? 'B' : 'A';
  Post incomplete = MakePost("set.part2.rar", fw_test::RandomBytes(6000, 22), 3);
  incomplete.NeverPosted(2);
  const Post gone = MakePost("set.part3.rar", fw_test::RandomBytes(6000, 23), 3);
  const Post par = MakePost("set.par2", fw_test::RandomBytes(500, 24), 1);
  Publish(damaged);
  Publish(incomplete);
  Publish(gone, {2});
  Publish(par);
  Code::DebugOn = true;
  const int32_t id = AddJob({damaged, incomplete, gone, par}, "n");
  orxDownloader& w = OpenJob(id);
  RunToEnd(w);
  // The log counts the parts the subject gives, not only those posted.
  const std::string log = DebugLog(id);
  EXPECT_EQ(log.find("Found all the parts for: set.part2.rar"), std::string::npos) << log;
  EXPECT_NE(log.find("StartConcat: Found the parts that came for: set.part2.rar; part 2 is missing on the "
                     "server.\r\n"),
            std::string::npos)
      << log;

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
            (std::vector<std::string>{"Damaged", "Incomplete", "Incomplete", "Yes"}));
  EXPECT_EQ(Column("Select Status from Files Order by ID"),
            (std::vector<std::string>{"New", "New", "New", "Downloaded"}));
  EXPECT_EQ(handOffs, std::vector<std::string>{"set.par2|set.part1.rar"});
  EXPECT_EQ(Records(), (std::vector<std::string>{"set.par2:Made", "set.part1.rar:Kept", "set.part2.rar:Kept",
                                                 "set.part3.rar:Kept"}));

  // The server mends the damaged article and gets the lost one back. A later Start fetches them: the
  // kept files do not count as made, and each file made whole takes its kept one's place; the file kept
  // again stays as it was, with no copy beside it.
  const std::string keptAgain = Downloaded("set.part2.rar");
  server->AddArticle(damaged.numbers[1], goodArticle);
  server->AddArticle(gone.numbers[2], gone.articles[2]);
  server->ClearCommands();
  RunToEnd(w);
  const std::vector<std::string> asked = Commands("ARTICLE");
  EXPECT_EQ(asked.size(), 2u);
  for (const int64_t n : {damaged.numbers[1], gone.numbers[2]})
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "ARTICLE " + std::to_string(n)), 1) << n;
  EXPECT_TRUE(Downloaded("set.part1.rar") == damaged.content);
  EXPECT_TRUE(Downloaded("set.part3.rar") == gone.content);
  EXPECT_TRUE(Downloaded("set.part2.rar") == keptAgain);
  EXPECT_EQ(Folder("Orvex Downloads"),
            (std::vector<std::string>{"set.par2", "set.part1.rar", "set.part2.rar", "set.part3.rar"}));
  EXPECT_EQ(ListColumn(w, 1), (std::vector<std::string>{"Yes", "Incomplete", "Yes", "Yes"}));
  EXPECT_EQ(ListColumn(w, 5)[1],
            "Incomplete: size mismatch (4000 of 6000 bytes), the file kept earlier stays as it is.");
  EXPECT_EQ(Column("Select Done from RARDownloaderFiles Order by ID"),
            (std::vector<std::string>{"Yes", "Incomplete", "Yes", "Yes"}));
  EXPECT_EQ(Records(), (std::vector<std::string>{"set.par2:Made", "set.part1.rar:Made", "set.part2.rar:Kept",
                                                 "set.part3.rar:Made"}));

  // Repair mends the volume still kept where it is. Run again against the same server, the job knows it
  // for no file it kept, though its row still shows the mark: it is left as it is, nothing is asked for,
  // the parts left for it go, and the run does not count it left incomplete.
  const auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  fw_test::ReplaceFileBytes(folder->File("Orvex Downloads/set.part2.rar"), incomplete.content);
  std::filesystem::last_write_time(folder->File("Orvex Downloads/set.part2.rar"), longAgo);
  ASSERT_FALSE(Folder("Orvex Parts").empty());
  server->ClearCommands();
  RunToEnd(w);
  EXPECT_TRUE(Commands("ARTICLE").empty());
  EXPECT_TRUE(Downloaded("set.part2.rar") == incomplete.content);
  EXPECT_EQ(std::filesystem::last_write_time(folder->File("Orvex Downloads/set.part2.rar")), longAgo);
  EXPECT_TRUE(Folder("Orvex Parts").empty());
  // Repaired since it was kept: its row is done.
  EXPECT_EQ(ListColumn(w, 1), (std::vector<std::string>{"Yes", "Yes", "Yes", "Yes"}));
  EXPECT_EQ(ListColumn(w, 5)[1], "File present in Downloads folder.");
  EXPECT_EQ(w.stStatus->Text(), "All done! Every file was done or in the downloads folder already.");
  // Repaired, the volume is known by its post as a made one.
  EXPECT_EQ(Records(), (std::vector<std::string>{"set.par2:Made", "set.part1.rar:Made", "set.part2.rar:Made",
                                                 "set.part3.rar:Made"}));
}

// A job made again from the same volumes starts its rows afresh: the volumes an earlier job kept for repair
// are known by what is on disk. Before a repair, what they lack is fetched and each file made whole takes
// its kept one's place; once repair has mended them, they are left as they are and their leftover parts go.
TEST_F(OrxDownloaderTest, AJobMadeAgainFromTheSameVolumesKnowsTheKeptOnesByWhatIsOnDisk) {
  for (const bool repaired : {false, true}) {
    SCOPED_TRACE(repaired ? "after a repair" : "before a repair");
    [&] {
      TearDown();
      SetUp();
      Code::CombineIncompleteFiles = true;
      const Post lacking = MakePost("set.part1.rar", fw_test::RandomBytes(6000, 71), 3);
      const Post damaged = MakePost("set.part2.rar", fw_test::RandomBytes(6000, 72), 3);
      Post broken = damaged;
      broken.articles[1] = Corrupted(damaged.articles[1]);
      Publish(lacking, {1});
      Publish(broken);
      const int32_t first = AddJob({lacking, damaged});
      orxDownloader& w = OpenJob(first);
      RunToEnd(w);
      ASSERT_EQ(ListColumn(w, 1), (std::vector<std::string>{"Incomplete", "Damaged"}));
      ASSERT_FALSE(Folder("Orvex Parts").empty());
      w.Close();
      ASSERT_TRUE(fw_test::RunUntil([&] { return Window(first) == nullptr; }));
      if (repaired) {
        for (const Post* p : {&lacking, &damaged})
          fw_test::ReplaceFileBytes(folder->File("Orvex Downloads/" + p->name), p->content);
      } else {
        server->AddArticle(lacking.numbers[1], lacking.articles[1]);
        server->AddArticle(damaged.numbers[1], damaged.articles[1]);
      }
      server->ClearCommands();
      orxDownloader& again = OpenJob(AddJobAgain(first));
      ASSERT_EQ(ListColumn(again, 1), (std::vector<std::string>{"No", "No"}));
      RunToEnd(again);
      EXPECT_EQ(Folder("Orvex Downloads"), (std::vector<std::string>{"set.part1.rar", "set.part2.rar"}));
      for (const Post* p : {&lacking, &damaged}) EXPECT_TRUE(Downloaded(p->name) == p->content) << p->name;
      EXPECT_TRUE(Folder("Orvex Parts").empty());
      EXPECT_EQ(Records(), (std::vector<std::string>{"set.part1.rar:Made", "set.part2.rar:Made"}));
      if (repaired) {
        EXPECT_TRUE(Commands("ARTICLE").empty());
        EXPECT_EQ(ListColumn(again, 1), (std::vector<std::string>{"Yes", "Yes"}));
        EXPECT_EQ(ListColumn(again, 5), std::vector<std::string>(2, "File present in Downloads folder."));
        EXPECT_EQ(again.stStatus->Text(),
                  "All done! Every file was done or in the downloads folder already.");
      } else {
        std::vector<std::string> asked = Commands("ARTICLE");
        std::sort(asked.begin(), asked.end());
        std::vector<std::string> lacked = {"ARTICLE " + std::to_string(lacking.numbers[1]),
                                           "ARTICLE " + std::to_string(damaged.numbers[1])};
        std::sort(lacked.begin(), lacked.end());
        EXPECT_EQ(asked, lacked);
        EXPECT_EQ(ListColumn(again, 1), (std::vector<std::string>{"Yes", "Yes"}));
        EXPECT_EQ(again.stStatus->Text(), "All done!");
      }
    }();
  }
}

// Volumes whose bodies name their file otherwise than the subject did. A volume kept for repair is known by
// its post, whatever its row names it: once the server is whole again, what it lacks is fetched and the
// file made whole takes the kept one's place under its own name, whether Start is pressed again, a job is
// made again from the same volumes, the suite is started again, the file was copied with its times and put
// back, or the suite was upgraded from a build that recorded nothing. A made volume is passed over by a new
// job, also after such an upgrade.
TEST_F(OrxDownloaderTest, AVolumeIsKnownByItsPostWhateverItsRowNamesIt) {
  enum class Damage { None, Lacking, FileCrc };
  enum class Again { Start, Job, Restart, Recopied, Upgrade };
  struct Case {
    const char* label;
    Damage damage;
    Again again;
  };
  const std::vector<Case> cases = {
      {"lacking, Start again", Damage::Lacking, Again::Start},
      {"lacking, a job made again", Damage::Lacking, Again::Job},
      {"lacking, the suite started again", Damage::Lacking, Again::Restart},
      {"lacking, copied with its times and put back", Damage::Lacking, Again::Recopied},
      {"lacking, upgraded", Damage::Lacking, Again::Upgrade},
      {"damage only the file's check sees, a job made again", Damage::FileCrc, Again::Job},
      {"made, a job made again", Damage::None, Again::Job},
      {"made, upgraded", Damage::None, Again::Upgrade},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    [&] {
      TearDown();
      SetUp();
      Code::CombineIncompleteFiles = true;
      Post good = MakePost("4f1c9e07.rar", fw_test::RandomBytes(6000, 91), 3, false, "innbed set.part1.rar");
      const std::string name = "innbed set.part1.rar";
      if (c.damage == Damage::FileCrc)
        for (std::string& a : good.articles) a = fw_test::YEncWithoutPartCrc(a);
      Post first = good;
      std::vector<size_t> skip;
      std::vector<std::string> refetched = {"ARTICLE " + std::to_string(good.numbers[1])};
      if (c.damage == Damage::Lacking) skip = {1};
      if (c.damage == Damage::FileCrc) {
        first.articles[1] = Corrupted(good.articles[1]);
        refetched.clear();
        for (const int64_t n : good.numbers) refetched.push_back("ARTICLE " + std::to_string(n));
      }
      Publish(first, skip);
      int32_t id = AddJob({good});
      orxDownloader* w = &OpenJob(id);
      RunToEnd(*w);
      const bool made = c.damage == Damage::None;
      ASSERT_EQ(ListColumn(*w, 1), std::vector<std::string>{made                          ? "Yes"
                                                            : c.damage == Damage::Lacking ? "Incomplete"
                                                                                          : "Damaged"});
      ASSERT_EQ(Folder("Orvex Downloads"), std::vector<std::string>{name});

      Publish(good);
      server->ClearCommands();
      const std::string file = folder->File("Orvex Downloads/" + name);
      auto jobAgain = [&] {
        w->Close();
        EXPECT_TRUE(fw_test::RunUntil([&] { return Window(id) == nullptr; }));
        id = AddJobAgain(id);
        w = &OpenJob(id);
      };
      switch (c.again) {
        case Again::Start:
          break;
        case Again::Job:
          jobAgain();
          break;
        case Again::Restart:
          StartSuiteAgain();
          w = Window(id);
          ASSERT_NE(w, nullptr);
          break;
        case Again::Recopied:
          ASSERT_TRUE(fw_test::CopyBackKeepingTimes(file));
          jobAgain();
          break;
        case Again::Upgrade:
          // What a build that recorded nothing leaves: the rows' marks and names, the parts.
          ASSERT_TRUE(Open()->Execute("DROP TABLE PostFiles"));
          StartSuiteAgain();
          w = Window(id);
          ASSERT_NE(w, nullptr);
          if (made) jobAgain();
          break;
      }
      RunToEnd(*w);
      EXPECT_EQ(Folder("Orvex Downloads"), std::vector<std::string>{name});
      EXPECT_TRUE(Downloaded(name) == good.content);
      EXPECT_TRUE(Folder("Orvex Parts").empty());
      EXPECT_EQ(Records(), std::vector<std::string>{name + ":Made"});
      if (made) {
        EXPECT_TRUE(Commands("ARTICLE").empty());
        EXPECT_EQ(ListColumn(*w, 5), std::vector<std::string>{"File present in Downloads folder."});
        EXPECT_EQ(w->stStatus->Text(), "All done! Every file was done or in the downloads folder already.");
      } else {
        EXPECT_EQ(Commands("ARTICLE"), refetched);
        EXPECT_EQ(ListColumn(*w, 1), std::vector<std::string>{"Yes"});
        EXPECT_EQ(w->stStatus->Text(), "All done!");
      }
    }();
  }
}

// A kept volume's time tells only that it may have changed; its bytes say whether it did. The downloads
// folder restored with a plain copy, or the volume touched, leaves it the one kept: Start again, or a job
// made again from the same volumes, fetches what it lacks (its part files stay till then) and makes it whole
// in its place. Another file of the same size in its place, the user's written over it or renamed into it, is
// no repair, as the post's part files tell: the volume is fetched and saved beside it, that file stays
// untouched, and it is never taken for the post's, even once the post's volume is moved away.
TEST_F(OrxDownloaderTest, AKeptVolumeIsTakenAsRepairedOnlyWhenItsBytesChangedAndAgreeWithItsParts) {
  enum class Change { PlainCopy, Touched, WrittenOver, RenamedInto };
  struct Case {
    const char* label;
    Change change;
    bool jobAgain;
  };
  const std::vector<Case> cases = {
      {"the folder restored with a plain copy, Start again", Change::PlainCopy, false},
      {"the folder restored with a plain copy, a job made again", Change::PlainCopy, true},
      {"the volume touched, Start again", Change::Touched, false},
      {"the volume touched, a job made again", Change::Touched, true},
      {"another file of its size written over it, Start again", Change::WrittenOver, false},
      {"another file of its size renamed into its place, Start again", Change::RenamedInto, false},
      {"another file of its size renamed into its place, a job made again", Change::RenamedInto, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    [&] {
      TearDown();
      SetUp();
      const Post p = MakeVolume(false, 25);
      orxDownloader* w = &RunKept(p);
      ASSERT_EQ(Folder("Orvex Parts").size(), 2u);
      const std::string downloads = folder->File("Orvex Downloads");
      const std::string file = downloads + "/" + kVolume;
      const std::string kept = Downloaded(kVolume);
      const int64_t keptAt = fw_test::ModifiedAt(file);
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
        case Change::WrittenOver:
          there = fw_test::RandomBytes(kept.size(), 26);
          fw_test::WriteFileBytes(file, there);
          ASSERT_TRUE(fw_test::TimeLaterThan(file, keptAt));
          break;
        case Change::RenamedInto:
          there = fw_test::RandomBytes(kept.size(), 26);
          fw_test::ReplaceFileBytes(file, there);
          ASSERT_TRUE(fw_test::TimeLaterThan(file, keptAt));
          break;
      }
      const int64_t thereAt = fw_test::ModifiedAt(file);
      const bool users = c.change == Change::WrittenOver || c.change == Change::RenamedInto;
      auto jobAgain = [&] {
        const int32_t id = w->ID;
        w->Close();
        EXPECT_TRUE(fw_test::RunUntil([&] { return Window(id) == nullptr; }));
        w = &OpenJob(AddJobAgain(id));
      };

      // Only the lacking article is asked for: the kept parts were not deleted for the file there.
      Publish(p);
      server->ClearCommands();
      if (c.jobAgain) jobAgain();
      RunToEnd(*w);
      EXPECT_EQ(w->stStatus->Text(), "All done!");
      EXPECT_EQ(Commands("ARTICLE"), std::vector<std::string>{"ARTICLE " + std::to_string(p.numbers[1])});
      EXPECT_TRUE(Folder("Orvex Parts").empty());
      EXPECT_EQ(ListColumn(*w, 1), std::vector<std::string>{"Yes"});
      if (users) {
        EXPECT_EQ(Folder("Orvex Downloads"), (std::vector<std::string>{kBeside, kVolume}));
        EXPECT_TRUE(Downloaded(kBeside) == p.content);
        EXPECT_TRUE(Downloaded(kVolume) == there);
        EXPECT_EQ(fw_test::ModifiedAt(file), thereAt);
        EXPECT_EQ(Records(), (std::vector<std::string>{kBeside + ":Made", kVolume + ":Kept"}));
      } else {
        EXPECT_EQ(Folder("Orvex Downloads"), std::vector<std::string>{kVolume});
        EXPECT_TRUE(Downloaded(kVolume) == p.content);
        EXPECT_EQ(Records(), std::vector<std::string>{kVolume + ":Made"});
      }

      // Done now, and known so by a job made again.
      server->ClearCommands();
      jobAgain();
      RunToEnd(*w);
      EXPECT_TRUE(Commands("ARTICLE").empty());
      EXPECT_EQ(w->stStatus->Text(), "All done! Every file was done or in the downloads folder already.");
      if (!users) return;

      // The user moves the post's volume away: the file under the name is still not the post's, so a new job
      // fetches the volume and saves it beside that file again.
      std::error_code moved;
      std::filesystem::rename(downloads + "/" + kBeside, folder->File("moved away.rar"), moved);
      ASSERT_FALSE(moved) << moved.message();
      server->ClearCommands();
      jobAgain();
      RunToEnd(*w);
      EXPECT_EQ(w->stStatus->Text(), "All done!");
      EXPECT_EQ(Commands("ARTICLE").size(), p.numbers.size());
      EXPECT_EQ(Folder("Orvex Downloads"), (std::vector<std::string>{kBeside, kVolume}));
      EXPECT_TRUE(Downloaded(kBeside) == p.content);
      EXPECT_TRUE(Downloaded(kVolume) == there);
      EXPECT_EQ(fw_test::ModifiedAt(file), thereAt);
    }();
  }
}

// What a kept volume's place holds when its post is fetched again, and whether anything vouches for it as
// the post's repaired file.
using fw_test::KeptPlace;
using fw_test::KeptPlaceCase;
class OrxKeptPlaceTest : public OrxDownloaderTest, public ::testing::WithParamInterface<KeptPlaceCase> {};

// A kept volume is repaired only when something vouches for its new bytes: the crc32 the post's last part
// gave for the whole file, checked whenever the post gave one, or else the post's part files that are left.
// A user's file of its name and size with no part file left, or bytes written into a lacking part's gap, is
// not the post's: the volume is fetched and saved beside it, and that file stays untouched. Nor is the kept
// volume replaced when another file took its place after the job found it, even one of its size and time.
TEST_P(OrxKeptPlaceTest, AKeptVolumeIsTakenAsRepairedOnlyWhenSomethingVouchesForIt) {
  const KeptPlace place = GetParam().place;
  const Post p = MakeVolume(false, 115);
  orxDownloader* w = &RunKept(p);
  ASSERT_EQ(Folder("Orvex Parts").size(), 2u);
  const std::string file = folder->File("Orvex Downloads/" + kVolume);
  const std::string kept = Downloaded(kVolume);
  const int64_t keptAt = fw_test::ModifiedAt(file);
  // As an earlier build recorded it.
  if (const char* earlier = fw_test::EarlierRecord(place)) ASSERT_TRUE(Open()->Execute(earlier));
  const std::string there = fw_test::ChangeKeptPlace(
      place, file, kept, p.content, folder->File("Orvex Parts"), folder->File("mine.rar"), 116);
  if (fw_test::RenamedOverBefore(place))
    ASSERT_EQ(fw_test::ModifiedAt(file), keptAt);
  else if (!fw_test::RenamedOver(place))
    ASSERT_TRUE(fw_test::TimeLaterThan(file, keptAt));
  if (place == KeptPlace::UsersFileOfItsTimeRenamedOver)
    ASSERT_EQ(fw_test::ModifiedAt(folder->File("mine.rar")), keptAt);
  const int64_t thereAt = fw_test::ModifiedAt(file);
  Publish(p);
  server->ClearCommands();
  // The server holds its answer for the lacking article until the user has renamed a file over the kept
  // volume (given back however the test ends).
  struct Held {
    std::mutex m;
    std::condition_variable cv;
    bool held = false;
    void Release() {
      std::lock_guard<std::mutex> lock(m);
      held = false;
      cv.notify_all();
    }
    ~Held() { Release(); }
  } hold;
  const std::string lacking = "ARTICLE " + std::to_string(p.numbers[1]);
  if (fw_test::RenamedOver(place)) {
    hold.held = true;
    server->SetOverride([&hold, lacking](const std::string& line) -> std::optional<std::string> {
      std::unique_lock<std::mutex> lock(hold.m);
      if (line == lacking) hold.cv.wait(lock, [&hold] { return !hold.held; });
      return std::nullopt;
    });
  }
  bool done = false;
  w->RunFinished = [&done] { done = true; };
  w->stStart_MouseUp(0, 0);
  if (fw_test::RenamedOver(place)) {
    ASSERT_TRUE(fw_test::RunUntil([&] { return !Commands(lacking).empty(); }));
    std::filesystem::rename(folder->File("mine.rar"), file);
    hold.Release();
  }
  EXPECT_TRUE(fw_test::RunUntil([&] { return done; }, 30000)) << w->stStatus->Text();
  WaitForThreads();
  w->RunFinished = nullptr;
  server->SetOverride(nullptr);
  if (place == KeptPlace::RepairedNoPartLeft) {
    EXPECT_EQ(w->stStatus->Text(), "All done! Every file was done or in the downloads folder already.");
    EXPECT_TRUE(Commands("ARTICLE").empty());
    EXPECT_EQ(Folder("Orvex Downloads"), std::vector<std::string>{kVolume});
    EXPECT_TRUE(Downloaded(kVolume) == p.content);
    EXPECT_EQ(fw_test::ModifiedAt(file), thereAt);
    EXPECT_EQ(Records(), std::vector<std::string>{kVolume + ":Made"});
    return;
  }
  EXPECT_EQ(w->stStatus->Text(), "All done!");
  if (place == KeptPlace::UsersFileNoPartLeft)
    EXPECT_EQ(Commands("ARTICLE").size(), p.numbers.size());
  else
    EXPECT_EQ(Commands("ARTICLE"), std::vector<std::string>{lacking});
  EXPECT_EQ(Folder("Orvex Downloads"), (std::vector<std::string>{kBeside, kVolume}));
  EXPECT_TRUE(Downloaded(kBeside) == p.content);
  EXPECT_TRUE(Downloaded(kVolume) == there);
  if (!fw_test::RenamedOver(place)) EXPECT_EQ(fw_test::ModifiedAt(file), thereAt);
  EXPECT_EQ(ListColumn(*w, 1), std::vector<std::string>{"Yes"});
  EXPECT_TRUE(Folder("Orvex Parts").empty());

  // Done now, and known so by a job made again; the file under the kept name is never taken for the post's.
  const int32_t id = w->ID;
  w->Close();
  ASSERT_TRUE(fw_test::RunUntil([&] { return Window(id) == nullptr; }));
  w = &OpenJob(AddJobAgain(id));
  server->ClearCommands();
  RunToEnd(*w);
  EXPECT_EQ(w->stStatus->Text(), "All done! Every file was done or in the downloads folder already.");
  EXPECT_TRUE(Commands("ARTICLE").empty());
  EXPECT_TRUE(Downloaded(kVolume) == there);
}

const KeptPlaceCase kKeptPlaces[] = {
    {"UsersFileNoPartLeft", KeptPlace::UsersFileNoPartLeft},
    {"GapFilledOtherwise", KeptPlace::GapFilledOtherwise},
    {"RepairedNoPartLeft", KeptPlace::RepairedNoPartLeft},
    {"RenamedOverWhileFetched", KeptPlace::UsersFileRenamedOver},
    {"RenamedOverWithItsTimeWhileFetched", KeptPlace::UsersFileOfItsTimeRenamedOver},
    {"RenamedOverWithItsTimeBefore", KeptPlace::UsersFileOfItsTimeRenamedOverBefore},
    {"RenamedOverWithItsTimeBeforeNoPlaceRecorded",
     KeptPlace::UsersFileOfItsTimeRenamedOverBeforeNoPlaceRecorded},
    {"RenamedOverWithItsTimeBeforeNoChecksumRecorded",
     KeptPlace::UsersFileOfItsTimeRenamedOverBeforeNoChecksumRecorded},
};
INSTANTIATE_TEST_SUITE_P(Places, OrxKeptPlaceTest, ::testing::ValuesIn(kKeptPlaces),
                         [](const ::testing::TestParamInfo<KeptPlaceCase>& info) { return info.param.name; });

// A kept volume whose stamp changed (a touch) is read again to tell whether its bytes did, which takes
// seconds for a large one: meanwhile every window stays live and this one says what it reads, and the run
// ends as it would have. The volume is 1 GiB, sparse, its record the suite's kept one with its checksum.
TEST_F(OrxDownloaderTest, ALargeKeptVolumeReadAgainNeverHoldsUpTheWindows) {
  const Post p = MakeVolume(false, 27);
  orxDownloader& w = RunKept(p);
  const std::string file = folder->File("Orvex Downloads/" + kVolume);
  const int64_t touchedAt = KeepLargeAndTouch(file);
  Publish(p);
  server->ClearCommands();

  bool done = false;
  w.RunFinished = [&done] { done = true; };
  const std::string checking = "Checking " + kVolume + "...";
  fw_test::LoopGaps gaps;
  w.stStart_MouseUp(0, 0);
  EXPECT_TRUE(fw_test::RunUntil([&] { return w.stStatus->Text() == checking; }, 60000)) << w.stStatus->Text();
  EXPECT_TRUE(fw_test::RunUntil([&] { return w.stStatus->Text() != checking; }, 120000));
  gaps.Stop();
  EXPECT_LT(gaps.LongestMs(), 250);
  EXPECT_TRUE(fw_test::RunUntil([&] { return done; }, 30000)) << w.stStatus->Text();
  WaitForThreads();
  w.RunFinished = nullptr;

  // Its bytes are those kept: only the lacking article is fetched, and the volume is made whole beside the
  // file, which stays as it is, known as kept from its new stamp on.
  EXPECT_EQ(w.stStatus->Text(), "All done!");
  EXPECT_EQ(Commands("ARTICLE"), std::vector<std::string>{"ARTICLE " + std::to_string(p.numbers[1])});
  EXPECT_EQ(Folder("Orvex Downloads"), (std::vector<std::string>{kBeside, kVolume}));
  EXPECT_TRUE(Downloaded(kBeside) == p.content);
  EXPECT_EQ(std::filesystem::file_size(file), static_cast<uintmax_t>(kLarge));
  EXPECT_EQ(fw_test::ModifiedAt(file), touchedAt);
  EXPECT_EQ(Records(), (std::vector<std::string>{kBeside + ":Made", kVolume + ":Kept"}));
  EXPECT_EQ(KeptStamp(), KeptStamp(touchedAt));
}

// The articles of the volume before a kept one arrive while the kept one is read again: they are stored and
// the volume joined meanwhile, and once the reading is done the loop goes on with the kept volume, fetching
// each article once.
TEST_F(OrxDownloaderTest, ArticlesThatArriveWhileAKeptVolumeIsReadAgainAreJoinedAndTheLoopGoesOn) {
  const Post before = MakePost("innbed set.part2.rar", fw_test::RandomBytes(6000, 28), 3);
  const Post p = MakeVolume(false, 30);
  Code::CombineIncompleteFiles = true;
  Publish(p, {1});
  orxDownloader& w = OpenJob(AddJob({before, p}));
  RunToEnd(w);
  ASSERT_EQ(ListColumn(w, 1).back(), "Incomplete");
  const std::string file = folder->File("Orvex Downloads/" + kVolume);
  const int64_t touchedAt = KeepLargeAndTouch(file);
  Publish(before);
  Publish(p);
  server->ClearCommands();

  bool checked = false;
  w.StatusShown = [&](const std::string& text) {
    checked = checked || text == "Checking " + kVolume + "...";
  };
  RunToEnd(w);
  w.StatusShown = nullptr;
  EXPECT_TRUE(checked);
  EXPECT_EQ(w.stStatus->Text(), "All done!");
  EXPECT_EQ(Commands("ARTICLE"), (std::vector<std::string>{"ARTICLE " + std::to_string(before.numbers[0]),
                                                           "ARTICLE " + std::to_string(before.numbers[1]),
                                                           "ARTICLE " + std::to_string(before.numbers[2]),
                                                           "ARTICLE " + std::to_string(p.numbers[1])}));
  EXPECT_EQ(ListColumn(w, 1), (std::vector<std::string>{"Yes", "Yes"}));
  EXPECT_EQ(Folder("Orvex Downloads"), (std::vector<std::string>{kBeside, kVolume, before.name}));
  EXPECT_TRUE(Downloaded(before.name) == before.content);
  EXPECT_TRUE(Downloaded(kBeside) == p.content);
  EXPECT_EQ(Records(),
            (std::vector<std::string>{kBeside + ":Made", kVolume + ":Kept", before.name + ":Made"}));
  EXPECT_EQ(KeptStamp(), KeptStamp(touchedAt));
}

class OrxDownloaderReadingTest : public OrxDownloaderTest,
                                 public testing::WithParamInterface<EndWhileReading> {};

// Stop or Close while a large kept volume is read again ends the reading at once: the worker reads no more
// than the block it was at and lets the file go, the window answers, its threads end, nothing is fetched and
// the record is as it was, so a later run reads the volume again.
TEST_P(OrxDownloaderReadingTest, StopOrCloseWhileAKeptVolumeIsReadEndsTheReadingAtOnce) {
  const Post p = MakeVolume(false, 29);
  orxDownloader* w = &RunKept(p);
  const int32_t id = w->ID;
  const std::string file = folder->File("Orvex Downloads/" + kVolume);
  KeepLargeAndTouch(file, kHeldLarge);
  const std::vector<std::string> recorded = KeptStamp();
  Publish(p);
  server->ClearCommands();
  HeldReading reading;
  w->stStart_MouseUp(0, 0);
  // The lookup's thread waits for its worker, which waits before a block of the file.
  ASSERT_TRUE(fw_test::RunUntil(
      [&] {
        return w->stStatus->Text() == "Checking " + kVolume + "..." && !fw::AnyThreadReady() &&
               HeldReading::Holding() && fw_test::OpenHere(file);
      },
      60000))
      << w->stStatus->Text();

  const int64_t before = HeldReading::Blocks();
  if (GetParam() == EndWhileReading::Stop)
    w->stStart_MouseUp(0, 0);
  else
    w->Close();
  EXPECT_TRUE(fw_test::RunUntil([&] { return !fw_test::OpenHere(file); }, 60000));
  EXPECT_LE(HeldReading::Blocks() - before, 1);
  if (GetParam() == EndWhileReading::Stop) {
    EXPECT_TRUE(fw_test::RunUntil([&] { return fw::LiveThreadCount() == 0; }));
    EXPECT_EQ(w->stStatus->Text(), "Done.");
  } else {
    EXPECT_TRUE(fw_test::RunUntil([&] { return Window(id) == nullptr && fw::LiveThreadCount() == 0; }));
  }
  EXPECT_TRUE(Commands("ARTICLE").empty());
  EXPECT_EQ(KeptStamp(), recorded);

  if (GetParam() == EndWhileReading::Close) w = &OpenJob(id);
  RunToEnd(*w);
  EXPECT_EQ(w->stStatus->Text(), "All done!");
  EXPECT_EQ(Commands("ARTICLE"), std::vector<std::string>{"ARTICLE " + std::to_string(p.numbers[1])});
  EXPECT_TRUE(Downloaded(kBeside) == p.content);
}

INSTANTIATE_TEST_SUITE_P(Ending, OrxDownloaderReadingTest,
                         testing::Values(EndWhileReading::Stop, EndWhileReading::Close),
                         [](const testing::TestParamInfo<EndWhileReading>& info) {
                           return info.param == EndWhileReading::Stop ? "Stop" : "Close";
                         });

// A kept volume's row shows the name its bodies gave it: the next run still finds the row by its ID for
// the errors it counts.
TEST_F(OrxDownloaderTest, AKeptVolumesRowCountsTheNextRunsErrorsUnderItsBodiesName) {
  orxDownloader& w = RunKept(MakeVolume(true, 63));
  ASSERT_EQ(ListColumn(w, 0), std::vector<std::string>{kVolume});
  ASSERT_EQ(ListColumn(w, 4), std::vector<std::string>{"1"});
  RunToEnd(w);
  EXPECT_EQ(ListColumn(w, 4), std::vector<std::string>{"2"});
  EXPECT_EQ(ListColumn(w, 1), std::vector<std::string>{"Incomplete"});
}

// A job of the same volumes runs between into another downloads folder, with the server still lacking the
// article or whole again: it neither drops nor changes what the suite knows of the volume kept in the first
// folder. Started again once the server is whole, the first job fetches what its volume lacks and makes it
// whole in its place; the other folder's file stays as it is.
TEST_F(OrxDownloaderTest, AKeptVolumeIsMadeWholeInPlaceAfterAJobOfTheSetRanInAnotherFolder) {
  struct Case {
    const char* label;
    bool namedOtherwise;  // the row names the volume otherwise than its bodies
    bool wholeBetween;    // the server has every article again for the job in the other folder
  };
  const std::vector<Case> cases = {
      {"names agree, kept in the other folder too", false, false},
      {"names agree, made in the other folder", false, true},
      {"bodies name it otherwise, kept in the other folder too", true, false},
      {"bodies name it otherwise, made in the other folder", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    [&] {
      TearDown();
      SetUp();
      const Post p = MakeVolume(c.namedOtherwise, 61);
      orxDownloader& w = RunKept(p);
      const std::string kept = Downloaded(kVolume);
      ASSERT_EQ(kept.size(), 6000u);

      const int32_t other = AddJobAgain(w.ID);
      ASSERT_TRUE(Open()->Execute("Update RARDownloaders Set DownloadsPath=? where ID=?",
                                  {folder->File("Other Downloads"), int64_t{other}}));
      if (c.wholeBetween) Publish(p);
      orxDownloader& elsewhere = OpenJob(other);
      RunToEnd(elsewhere);
      ASSERT_EQ(Folder("Other Downloads"), std::vector<std::string>{kVolume});
      const std::string otherFile = "Other Downloads/" + kVolume;
      const std::string otherBytes = fw_test::ReadFileBytes(folder->File(otherFile));
      const auto otherWritten = WrittenAt(otherFile);
      EXPECT_EQ(otherBytes == p.content, c.wholeBetween);
      EXPECT_TRUE(Downloaded(kVolume) == kept);
      const std::string otherRecord = kVolume + (c.wholeBetween ? ":Made" : ":Kept");
      EXPECT_EQ(Records(), (std::vector<std::string>{kVolume + ":Kept", otherRecord}));

      // The run in the other folder made its volume from the first run's parts and deleted them, or left
      // them for a later run.
      std::vector<std::string> refetched;
      for (size_t i = 0; i < p.numbers.size(); ++i)
        if (c.wholeBetween || i == 1) refetched.push_back("ARTICLE " + std::to_string(p.numbers[i]));
      Publish(p);
      server->ClearCommands();
      RunToEnd(w);
      EXPECT_EQ(Commands("ARTICLE"), refetched);
      EXPECT_EQ(w.stStatus->Text(), "All done!");
      EXPECT_EQ(ListColumn(w, 1), std::vector<std::string>{"Yes"});
      EXPECT_EQ(ListColumn(w, 5), std::vector<std::string>{"File saved OK."});
      EXPECT_EQ(Folder("Orvex Downloads"), std::vector<std::string>{kVolume});
      EXPECT_TRUE(Downloaded(kVolume) == p.content);
      EXPECT_EQ(Folder("Other Downloads"), std::vector<std::string>{kVolume});
      EXPECT_TRUE(fw_test::ReadFileBytes(folder->File(otherFile)) == otherBytes);
      EXPECT_EQ(WrittenAt(otherFile), otherWritten);
      EXPECT_EQ(Records(), (std::vector<std::string>{otherRecord, kVolume + ":Made"}));
    }();
  }
}

// The downloads folder holding a kept volume is moved (and the job pointed there), restored from a copy
// with its times, or copied to another disk and reached through a link: the volume there is the one kept,
// by its name, length and time, so its record is that folder's. Once the server is whole, the job fetches
// only what the volume lacks and makes it whole in its place. A copy whose original stays keeps a record
// in each folder: reached again, the original's kept volume is made whole there too.
TEST_F(OrxDownloaderTest, AKeptVolumeInAFolderMovedOrCopiedWithItsTimesIsMadeWholeThere) {
  enum class Face { Moved, Restored, OnAnotherDisk, CopiedOriginalKept };
  struct Case {
    const char* label;
    Face face;
    bool namedOtherwise;  // the row names the volume otherwise than its bodies
  };
  const std::vector<Case> cases = {
      {"the folder moved, names agree", Face::Moved, false},
      {"the folder moved, bodies name it otherwise", Face::Moved, true},
      {"restored from a copy with its times, names agree", Face::Restored, false},
      {"restored from a copy with its times, bodies name it otherwise", Face::Restored, true},
      {"copied to another disk and linked there, names agree", Face::OnAnotherDisk, false},
      {"copied to another disk and linked there, bodies name it otherwise", Face::OnAnotherDisk, true},
      {"copied to another disk and linked there, the original kept", Face::CopiedOriginalKept, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    [&] {
      TearDown();
      SetUp();
      const std::string downloads = folder->File("Orvex Downloads");
      auto pointTo = [&](const char* disk) {
        std::filesystem::remove(downloads);
        std::filesystem::create_directory_symlink(folder->File(disk), downloads);
      };
      if (c.face == Face::CopiedOriginalKept) {
        // The user's downloads live on another disk, reached through a link.
        std::filesystem::create_directories(folder->File("disk A"));
        std::filesystem::remove_all(downloads);
        std::filesystem::create_directory_symlink(folder->File("disk A"), downloads);
      }
      const Post p = MakeVolume(c.namedOtherwise, 67);
      orxDownloader* w = &RunKept(p);
      const int32_t job = w->ID;
      w->Close();
      ASSERT_TRUE(fw_test::RunUntil([&] { return Window(job) == nullptr && fw::LiveThreadCount() == 0; }));

      std::string there = "Orvex Downloads";  // where the job's downloads folder is from now on
      switch (c.face) {
        case Face::Moved:
          there = "Moved Downloads";
          std::filesystem::rename(downloads, folder->File(there));
          ASSERT_TRUE(Open()->Execute("Update RARDownloaders Set DownloadsPath=? where ID=?",
                                      {folder->File(there), int64_t{job}}));
          break;
        case Face::Restored:
          // A backup put back: the same path, names, sizes and times, another folder (the old one is still
          // there meanwhile, so the new one cannot take its inode).
          ASSERT_TRUE(fw_test::CopyFolderKeepingTimes(downloads, folder->File("backup")));
          std::filesystem::rename(downloads, folder->File("lost"));
          ASSERT_TRUE(fw_test::CopyFolderKeepingTimes(folder->File("backup"), downloads));
          std::filesystem::remove_all(folder->File("backup"));
          std::filesystem::remove_all(folder->File("lost"));
          break;
        case Face::OnAnotherDisk:
          ASSERT_TRUE(fw_test::CopyFolderKeepingTimes(downloads, folder->File("disk C")));
          std::filesystem::remove_all(downloads);
          std::filesystem::create_directory_symlink(folder->File("disk C"), downloads);
          break;
        case Face::CopiedOriginalKept:
          ASSERT_TRUE(fw_test::CopyFolderKeepingTimes(folder->File("disk A"), folder->File("disk C")));
          pointTo("disk C");
          break;
      }

      Publish(p);
      server->ClearCommands();
      w = &OpenJob(job);
      RunToEnd(*w);
      EXPECT_EQ(Commands("ARTICLE"), std::vector<std::string>{"ARTICLE " + std::to_string(p.numbers[1])});
      EXPECT_EQ(w->stStatus->Text(), "All done!");
      EXPECT_EQ(ListColumn(*w, 1), std::vector<std::string>{"Yes"});
      EXPECT_EQ(Folder(there), std::vector<std::string>{kVolume});
      EXPECT_TRUE(fw_test::ReadFileBytes(folder->File(there + "/" + kVolume)) == p.content);
      EXPECT_TRUE(Folder("Orvex Parts").empty());
      if (c.face == Face::OnAnotherDisk) {
        // The copy has its own record; the original's stays for its disk, which may come back.
        EXPECT_EQ(Records(), (std::vector<std::string>{kVolume + ":Kept", kVolume + ":Made"}));
        return;
      }
      if (c.face != Face::CopiedOriginalKept) {
        // The folder the user moved or restored keeps its one record.
        EXPECT_EQ(Records(), std::vector<std::string>{kVolume + ":Made"});
        return;
      }
      // The original folder still holds the kept volume, and its record.
      EXPECT_EQ(Records(), (std::vector<std::string>{kVolume + ":Kept", kVolume + ":Made"}));
      pointTo("disk A");
      server->ClearCommands();
      orxDownloader& again = OpenJob(AddJobAgain(job));
      RunToEnd(again);
      EXPECT_FALSE(Commands("ARTICLE").empty());
      EXPECT_EQ(again.stStatus->Text(), "All done!");
      EXPECT_EQ(Folder("disk A"), std::vector<std::string>{kVolume});
      EXPECT_TRUE(Downloaded(kVolume) == p.content);
      EXPECT_EQ(Records(), (std::vector<std::string>{kVolume + ":Made", kVolume + ":Made"}));
    }();
  }
}

// A job that knows the same post otherwise than the one that kept its volume: through another entry of
// the server list, from another server, or after the server renumbered the group. The kept volume is no
// file of the name to pass over: the job fetches the post and makes the volume whole in its place, with no
// copy beside it.
TEST_F(OrxDownloaderTest, AKeptVolumeIsMadeWholeInPlaceByAJobThatKnowsItsPostOtherwise) {
  enum class Route { ServerEntry, Server, Renumbered };
  struct Case {
    const char* label;
    Route route;
    bool namedOtherwise;  // the row names the volume otherwise than its bodies
    bool damaged;         // kept with a damaged article rather than a lacking one
  };
  const std::vector<Case> cases = {
      {"another entry of the server, names agree", Route::ServerEntry, false, false},
      {"another entry of the server, bodies name it otherwise", Route::ServerEntry, true, false},
      {"another server, names agree", Route::Server, false, false},
      {"another server, bodies name it otherwise", Route::Server, true, false},
      {"another server, names agree, kept damaged", Route::Server, false, true},
      {"renumbered, names agree", Route::Renumbered, false, false},
      {"renumbered, bodies name it otherwise", Route::Renumbered, true, false},
      {"renumbered, bodies name it otherwise, kept damaged", Route::Renumbered, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    [&] {
      TearDown();
      SetUp();
      Code::CombineIncompleteFiles = true;
      const Post p = MakeVolume(c.namedOtherwise, 62);
      Post first = p;
      std::vector<size_t> skip = {1};
      if (c.damaged) {
        first.articles[1] = Corrupted(p.articles[1]);
        skip.clear();
      }
      Publish(first, skip);
      const int32_t firstJob = AddJob({p});
      orxDownloader& w = OpenJob(firstJob);
      RunToEnd(w);
      ASSERT_EQ(ListColumn(w, 1), std::vector<std::string>{c.damaged ? "Damaged" : "Incomplete"});
      ASSERT_EQ(Folder("Orvex Downloads"), std::vector<std::string>{kVolume});
      ASSERT_FALSE(Downloaded(kVolume) == p.content);

      Post route = p;
      int32_t job = 0;
      switch (c.route) {
        case Route::ServerEntry:
          Publish(p);
          job = AddJob({p});
          ThroughSecondEntry(job, server->Port());
          break;
        case Route::Server:
          mirror = std::make_unique<fw_test::FakeNewsServer>();
          mirror->AddGroup(kGroup, 100, 1000, 1100);
          for (size_t i = 0; i < p.articles.size(); ++i) mirror->AddArticle(p.numbers[i], p.articles[i]);
          job = AddJob({p});
          ThroughSecondEntry(job, mirror->Port());
          break;
        case Route::Renumbered:
          for (int64_t& n : route.numbers) n = nextNumber_++;
          Publish(route);
          job = AddJob({route});
          break;
      }
      server->ClearCommands();
      orxDownloader& again = OpenJob(job);
      RunToEnd(again);
      std::vector<std::string> fetched;
      for (const int64_t n : route.numbers) fetched.push_back("ARTICLE " + std::to_string(n));
      if (c.route == Route::Server) {
        std::vector<std::string> asked;
        for (const std::string& command : mirror->Commands())
          if (command.rfind("ARTICLE", 0) == 0) asked.push_back(command);
        EXPECT_EQ(asked, fetched);
        EXPECT_TRUE(Commands("ARTICLE").empty());
      } else {
        EXPECT_EQ(Commands("ARTICLE"), fetched);
      }
      EXPECT_EQ(ListColumn(again, 1), std::vector<std::string>{"Yes"});
      EXPECT_EQ(ListColumn(again, 5), std::vector<std::string>{"File saved OK."});
      EXPECT_EQ(again.stStatus->Text(), "All done!");
      EXPECT_EQ(Folder("Orvex Downloads"), std::vector<std::string>{kVolume});
      EXPECT_TRUE(Downloaded(kVolume) == p.content);
      // Every post that knew the volume as kept knows it made: the first job, started again with its server
      // whole, fetches nothing and keeps no damaged copy beside it.
      EXPECT_EQ(Records(), (std::vector<std::string>{kVolume + ":Made", kVolume + ":Made"}));
      Publish(p);
      server->ClearCommands();
      orxDownloader& firstAgain = OpenJob(firstJob);
      RunToEnd(firstAgain);
      EXPECT_TRUE(Commands("ARTICLE").empty());
      EXPECT_EQ(ListColumn(firstAgain, 1), std::vector<std::string>{"Yes"});
      EXPECT_EQ(firstAgain.stStatus->Text(),
                "All done! Every file was done or in the downloads folder already.");
      EXPECT_EQ(Folder("Orvex Downloads"), std::vector<std::string>{kVolume});
      EXPECT_TRUE(Downloaded(kVolume) == p.content);
    }();
  }
}

// A volume whose repair takes several runs: two damaged parts, then one of them back while the other is
// refused (or a run killed once the part that came back was stored), then the server whole. The volume is
// made whole under its own name, never beside its kept self, and the set stays one volume of each name.
TEST_F(OrxDownloaderTest, AVolumeRepairedOverSeveralRunsIsMadeWholeInPlace) {
  struct Case {
    const char* label;
    bool namedOtherwise;  // the row names the volume otherwise than its bodies
    bool killed;          // the second run ended once the part that came back was stored
  };
  const std::vector<Case> cases = {
      {"names agree", false, false},
      {"bodies name it otherwise", true, false},
      {"names agree, the second run killed", false, true},
      {"bodies name it otherwise, the second run killed", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    [&] {
      TearDown();
      SetUp();
      Code::CombineIncompleteFiles = true;
      const Post p = MakeVolume(c.namedOtherwise, 65);
      Post damaged = p;
      damaged.articles[0] = Corrupted(p.articles[0]);
      damaged.articles[2] = Corrupted(p.articles[2]);
      Publish(damaged);
      const int32_t job = AddJob({p});
      orxDownloader* w = &OpenJob(job);
      RunToEnd(*w);
      ASSERT_EQ(ListColumn(*w, 1), std::vector<std::string>{"Damaged"});
      ASSERT_EQ(Folder("Orvex Downloads"), std::vector<std::string>{kVolume});

      // The first damaged part comes back whole; the other is refused.
      server->AddArticle(p.numbers[0], p.articles[0]);
      if (c.killed) {
        SeedPart(p, 0);
      } else {
        fw_test::FakeArticle refused;
        refused.replyLine = "430 No such article";
        server->AddArticle(p.numbers[2], refused);
        RunToEnd(*w);
        ASSERT_EQ(Folder("Orvex Downloads"), std::vector<std::string>{kVolume});
        ASSERT_FALSE(Downloaded(kVolume) == p.content);
      }

      Publish(p);
      server->ClearCommands();
      RunToEnd(*w);
      EXPECT_EQ(Commands("ARTICLE"), std::vector<std::string>{"ARTICLE " + std::to_string(p.numbers[2])});
      EXPECT_EQ(w->stStatus->Text(), "All done!");
      EXPECT_EQ(Folder("Orvex Downloads"), std::vector<std::string>{kVolume});
      EXPECT_TRUE(Downloaded(kVolume) == p.content);
      EXPECT_EQ(ListColumn(*w, 1), std::vector<std::string>{"Yes"});
      EXPECT_EQ(Records(), std::vector<std::string>{kVolume + ":Made"});
      EXPECT_TRUE(Folder("Orvex Parts").empty());
    }();
  }
}

// A kept volume cut short, or the user's own file of another length in its place: it is no longer the file
// kept, nor a repaired one. Started again with the server whole, the job fetches what the post lacks and
// saves the volume whole beside that file, which stays exactly as it is; the parts fetched before are
// joined, not fetched again. The made volume is passed over from then on.
TEST_F(OrxDownloaderTest, AKeptVolumeCutShortOrReplacedAtAnotherLengthIsSavedWholeBesideIt) {
  enum class Change { CutInPlace, CutAfterRename, CutCopy, UsersFile };
  struct Case {
    const char* label;
    Change change;
    bool namedOtherwise;  // the row names the volume otherwise than its bodies
  };
  const std::vector<Case> cases = {
      {"cut short in place, names agree", Change::CutInPlace, false},
      {"cut short in place, bodies name it otherwise", Change::CutInPlace, true},
      {"cut short once its folder was renamed, names agree", Change::CutAfterRename, false},
      {"cut short once its folder was renamed, bodies name it otherwise", Change::CutAfterRename, true},
      {"a cut copy put in its place, names agree", Change::CutCopy, false},
      {"a cut copy put in its place, bodies name it otherwise", Change::CutCopy, true},
      {"the user's longer file, names agree", Change::UsersFile, false},
      {"the user's longer file, bodies name it otherwise", Change::UsersFile, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    [&] {
      TearDown();
      SetUp();
      const Post p = MakeVolume(c.namedOtherwise, 63);
      // The downloads folder is reached through a link, so that it can be renamed under the job.
      auto pointTo = [&](const char* disk) {
        std::filesystem::create_directories(folder->File(disk));
        std::filesystem::remove(folder->File("Orvex Downloads"));
        std::filesystem::create_directory_symlink(folder->File(disk), folder->File("Orvex Downloads"));
      };
      if (c.change == Change::CutAfterRename) pointTo("disk A");
      orxDownloader& w = RunKept(p);
      ASSERT_EQ(Folder("Orvex Parts").size(), 2u);
      const std::string file = "Orvex Downloads/" + kVolume;
      switch (c.change) {
        case Change::CutAfterRename:
          std::filesystem::rename(folder->File("disk A"), folder->File("disk A renamed"));
          pointTo("disk A renamed");
          [[fallthrough]];
        case Change::CutInPlace:
          std::filesystem::resize_file(folder->File(file), 4000);
          break;
        case Change::CutCopy:
          fw_test::ReplaceFileBytes(folder->File(file), Downloaded(kVolume).substr(0, 2500));
          break;
        case Change::UsersFile:
          fw_test::ReplaceFileBytes(folder->File(file), fw_test::RandomBytes(7000, 64));
          break;
      }
      const std::string there = Downloaded(kVolume);
      const auto thereWritten = WrittenAt(file);

      Publish(p);
      server->ClearCommands();
      RunToEnd(w);
      EXPECT_EQ(w.stStatus->Text(), "All done!");
      EXPECT_EQ(Commands("ARTICLE"), std::vector<std::string>{"ARTICLE " + std::to_string(p.numbers[1])});
      EXPECT_EQ(Folder("Orvex Downloads"), (std::vector<std::string>{kBeside, kVolume}));
      EXPECT_TRUE(Downloaded(kBeside) == p.content);
      EXPECT_TRUE(Downloaded(kVolume) == there);
      EXPECT_EQ(WrittenAt(file), thereWritten);
      EXPECT_EQ(ListColumn(w, 0), std::vector<std::string>{kBeside});
      EXPECT_EQ(ListColumn(w, 1), std::vector<std::string>{"Yes"});
      EXPECT_TRUE(Folder("Orvex Parts").empty());
      // The file under the name stays known as not the post's.
      EXPECT_EQ(Records(), (std::vector<std::string>{kBeside + ":Made", kVolume + ":Kept"}));

      // Passed over from then on: Start again finds nothing to fetch, and a job made again from the same
      // volumes finds the volume made.
      ASSERT_TRUE(fw_test::RunUntil([&] {
        return Column("Select Filename from RARDownloaderFiles") == std::vector<std::string>{kBeside};
      }));
      const int connections = server->Connections();
      w.stStart_MouseUp(0, 0);
      EXPECT_EQ(w.stStatus->Text(), "Done.");
      EXPECT_EQ(server->Connections(), connections);
      server->ClearCommands();
      orxDownloader& again = OpenJob(AddJobAgain(w.ID));
      RunToEnd(again);
      EXPECT_TRUE(Commands("ARTICLE").empty());
      EXPECT_EQ(ListColumn(again, 5), std::vector<std::string>{"File present in Downloads folder."});
      EXPECT_EQ(again.stStatus->Text(), "All done! Every file was done or in the downloads folder already.");
      EXPECT_EQ(Folder("Orvex Downloads"), (std::vector<std::string>{kBeside, kVolume}));
      EXPECT_TRUE(Downloaded(kBeside) == p.content);
      EXPECT_TRUE(Downloaded(kVolume) == there);

      // The user moves the whole volume away: the file under its name is still known as not the post's, so
      // a new job of the volume fetches it and saves it beside that file again.
      // Reported rather than thrown where the volume was not saved beside: the later cases still run.
      std::error_code moved;
      std::filesystem::rename(folder->File("Orvex Downloads/" + kBeside), folder->File("moved away.rar"),
                              moved);
      ASSERT_FALSE(moved) << moved.message();
      server->ClearCommands();
      orxDownloader& third = OpenJob(AddJobAgain(w.ID));
      RunToEnd(third);
      EXPECT_EQ(Commands("ARTICLE").size(), p.numbers.size());
      EXPECT_EQ(third.stStatus->Text(), "All done!");
      EXPECT_EQ(Folder("Orvex Downloads"), (std::vector<std::string>{kBeside, kVolume}));
      EXPECT_TRUE(Downloaded(kBeside) == p.content);
      EXPECT_TRUE(Downloaded(kVolume) == there);
    }();
  }
}

// The user moves a made volume out of the downloads folder, and another post whose bodies name their file
// the same is made there. The file of the name is that post's: a job of the first post fetches it and saves
// it beside, leaving the other post's file as it is.
TEST_F(OrxDownloaderTest, AnotherPostsFileUnderTheNameIsLeftAndThePostIsSavedBesideIt) {
  struct Case {
    const char* label;
    bool namedOtherwise;  // the rows name the volumes otherwise than their bodies
    bool newJob;          // a new job of the post's volume; otherwise a job made again from the first's rows
  };
  const std::vector<Case> cases = {
      {"names agree, a job made again", false, false},
      {"names agree, a new job", false, true},
      {"bodies name it otherwise, a job made again", true, false},
      {"bodies name it otherwise, a new job", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    [&] {
      TearDown();
      SetUp();
      const Post mine = MakeVolume(c.namedOtherwise, 65);
      const Post theirs = MakeVolume(c.namedOtherwise, 66, "7d2a11b3.rar");
      Publish(mine);
      Publish(theirs);
      const int32_t first = AddJob({mine});
      RunToEnd(OpenJob(first));
      ASSERT_EQ(Folder("Orvex Downloads"), std::vector<std::string>{kVolume});
      std::filesystem::create_directories(folder->File("Moved"));
      std::filesystem::rename(folder->File("Orvex Downloads/" + kVolume), folder->File("Moved/" + kVolume));
      orxDownloader& other = OpenJob(AddJob({theirs}));
      RunToEnd(other);
      ASSERT_EQ(ListColumn(other, 1), std::vector<std::string>{"Yes"});
      ASSERT_EQ(Folder("Orvex Downloads"), std::vector<std::string>{kVolume});
      ASSERT_TRUE(Downloaded(kVolume) == theirs.content);
      const auto theirsWritten = WrittenAt("Orvex Downloads/" + kVolume);

      int32_t job = 0;
      if (c.newJob) {
        job = AddJob({mine});
      } else {
        // The first job's row names the volume as it was made.
        ASSERT_TRUE(fw_test::RunUntil([&] {
          return Column("Select Filename || ':' || Done from RARDownloaderFiles where RARDownloadersID=" +
                        std::to_string(first)) == std::vector<std::string>{kVolume + ":Yes"};
        }));
        job = AddJobAgain(first);
      }
      server->ClearCommands();
      orxDownloader& again = OpenJob(job);
      RunToEnd(again);
      std::vector<std::string> fetched;
      for (const int64_t n : mine.numbers) fetched.push_back("ARTICLE " + std::to_string(n));
      EXPECT_EQ(Commands("ARTICLE"), fetched);
      EXPECT_EQ(again.stStatus->Text(), "All done!");
      EXPECT_EQ(ListColumn(again, 1), std::vector<std::string>{"Yes"});
      EXPECT_EQ(Folder("Orvex Downloads"), (std::vector<std::string>{kBeside, kVolume}));
      EXPECT_TRUE(Downloaded(kBeside) == mine.content);
      EXPECT_TRUE(Downloaded(kVolume) == theirs.content);
      EXPECT_EQ(WrittenAt("Orvex Downloads/" + kVolume), theirsWritten);
      EXPECT_TRUE(fw_test::ReadFileBytes(folder->File("Moved/" + kVolume)) == mine.content);
      EXPECT_EQ(Records(), (std::vector<std::string>{kBeside + ":Made", kVolume + ":Made"}));
    }();
  }
}

// The user moves a kept volume out of the downloads folder, and another post whose bodies name the same
// file at the same length is made there. The file under the name has the kept length but is not the kept
// one as written, and another post's record knows it: it was not repaired. Once the server is whole, the
// first job fetches what its post lacks and saves the volume beside that file, which stays as it is; with
// the whole volume moved away, a new job of it does so again.
TEST_F(OrxDownloaderTest, AnotherPostsFileUnderAKeptVolumesFreedNameIsNotTakenForItsRepair) {
  struct Case {
    const char* label;
    bool namedOtherwise;  // the rows name the volumes otherwise than their bodies
  };
  const std::vector<Case> cases = {
      {"names agree", false},
      {"bodies name it otherwise", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    [&] {
      TearDown();
      SetUp();
      const Post mine = MakeVolume(c.namedOtherwise, 68);
      const Post theirs = MakeVolume(c.namedOtherwise, 69, "7d2a11b3.rar");
      orxDownloader& w = RunKept(mine);
      ASSERT_EQ(Folder("Orvex Parts").size(), 2u);
      std::filesystem::create_directories(folder->File("Moved"));
      std::filesystem::rename(folder->File("Orvex Downloads/" + kVolume), folder->File("Moved/" + kVolume));
      Publish(theirs);
      orxDownloader& other = OpenJob(AddJob({theirs}));
      RunToEnd(other);
      ASSERT_EQ(ListColumn(other, 1), std::vector<std::string>{"Yes"});
      ASSERT_EQ(Folder("Orvex Downloads"), std::vector<std::string>{kVolume});
      ASSERT_TRUE(Downloaded(kVolume) == theirs.content);
      const auto theirsWritten = WrittenAt("Orvex Downloads/" + kVolume);

      Publish(mine);
      server->ClearCommands();
      RunToEnd(w);
      EXPECT_EQ(Commands("ARTICLE"), std::vector<std::string>{"ARTICLE " + std::to_string(mine.numbers[1])});
      EXPECT_EQ(w.stStatus->Text(), "All done!");
      EXPECT_EQ(ListColumn(w, 1), std::vector<std::string>{"Yes"});
      EXPECT_EQ(Folder("Orvex Downloads"), (std::vector<std::string>{kBeside, kVolume}));
      EXPECT_TRUE(Downloaded(kBeside) == mine.content);
      EXPECT_TRUE(Downloaded(kVolume) == theirs.content);
      EXPECT_EQ(WrittenAt("Orvex Downloads/" + kVolume), theirsWritten);
      EXPECT_TRUE(Folder("Orvex Parts").empty());
      EXPECT_EQ(Records(), (std::vector<std::string>{kBeside + ":Made", kVolume + ":Made"}));

      std::error_code moved;
      std::filesystem::rename(folder->File("Orvex Downloads/" + kBeside), folder->File("moved away.rar"),
                              moved);
      ASSERT_FALSE(moved) << moved.message();
      server->ClearCommands();
      orxDownloader& again = OpenJob(AddJobAgain(w.ID));
      RunToEnd(again);
      EXPECT_EQ(Commands("ARTICLE").size(), mine.numbers.size());
      EXPECT_EQ(again.stStatus->Text(), "All done!");
      EXPECT_EQ(Folder("Orvex Downloads"), (std::vector<std::string>{kBeside, kVolume}));
      EXPECT_TRUE(Downloaded(kBeside) == mine.content);
      EXPECT_TRUE(Downloaded(kVolume) == theirs.content);
    }();
  }
}

// A part file serves only the article it came from, and a kept volume is made whole in its place only by a
// post that holds some of its parts as they are. P1's volume is kept (the server lacks an article; its other
// part files stay), then a job of P2, another post whose bodies name the same file at the same length, runs
// into the same folder with the server whole: P2 is made of its own articles alone and goes beside the
// kept volume, which stays as it is, and P1's part files are neither joined into it nor deleted. Started
// again, P1's job makes P1 whole in its place from them and its lacking article.
TEST_F(OrxDownloaderTest, AnotherPostOfTheSameNameAndLengthNeverReplacesTheKeptVolumeOrUsesItsPartFiles) {
  struct Case {
    const char* label;
    bool fileCrc;         // the bodies check the whole file
    bool namedOtherwise;  // the rows name the volumes otherwise than their bodies
  };
  const std::vector<Case> cases = {
      {"without a whole-file check", false, false},
      {"with a whole-file check", true, false},
      {"without a whole-file check, bodies name it otherwise", false, true},
      {"with a whole-file check, bodies name it otherwise", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    [&] {
      TearDown();
      SetUp();
      Code::CombineIncompleteFiles = true;
      auto post = [&](uint32_t seed, const std::string& rowName) {
        const std::string content = fw_test::RandomBytes(8000, seed);
        Post p =
            c.namedOtherwise ? MakePost(rowName, content, 4, false, kVolume) : MakePost(kVolume, content, 4);
        if (!c.fileCrc)
          for (std::string& a : p.articles) a = fw_test::YEncWithoutFileCrc(a);
        return p;
      };
      const Post p1 = post(96, "4f1c9e07.rar");
      const Post p2 = post(97, "7d2a11b3.rar");

      Publish(p1, {1});
      orxDownloader& first = OpenJob(AddJob({p1}));
      RunToEnd(first);
      ASSERT_EQ(ListColumn(first, 1), std::vector<std::string>{"Incomplete"});
      ASSERT_EQ(Folder("Orvex Downloads"), std::vector<std::string>{kVolume});
      const std::string kept = Downloaded(kVolume);
      const std::vector<std::string> p1Parts = Folder("Orvex Parts");
      ASSERT_EQ(p1Parts.size(), 3u);

      Publish(p2);
      server->ClearCommands();
      orxDownloader& second = OpenJob(AddJob({p2}));
      RunToEnd(second);
      EXPECT_EQ(Commands("ARTICLE").size(), 4u);
      EXPECT_EQ(second.stStatus->Text(), "All done!");
      EXPECT_EQ(Folder("Orvex Downloads"), (std::vector<std::string>{kBeside, kVolume}));
      EXPECT_TRUE(Downloaded(kBeside) == p2.content);
      EXPECT_TRUE(Downloaded(kVolume) == kept);
      EXPECT_EQ(Folder("Orvex Parts"), p1Parts);

      Publish(p1);
      server->ClearCommands();
      RunToEnd(first);
      EXPECT_EQ(Commands("ARTICLE"), std::vector<std::string>{"ARTICLE " + std::to_string(p1.numbers[1])});
      EXPECT_EQ(first.stStatus->Text(), "All done!");
      EXPECT_EQ(ListColumn(first, 1), std::vector<std::string>{"Yes"});
      EXPECT_EQ(Folder("Orvex Downloads"), (std::vector<std::string>{kBeside, kVolume}));
      EXPECT_TRUE(Downloaded(kVolume) == p1.content);
      EXPECT_TRUE(Downloaded(kBeside) == p2.content);
      EXPECT_TRUE(Folder("Orvex Parts").empty());
    }();
  }
}

// After Reset Group the group's Files rows are gone, and a new post's row may take an old row's ID. The
// old post's part files left in the parts folder (by a run, or under an earlier build's names) are never
// the new post's: its volume is made of its own articles alone.
TEST_F(OrxDownloaderTest, ARowThatTookAnOldRowsFilesIDNeverUsesTheOldRowsPartFiles) {
  struct Case {
    const char* label;
    const char* bodyName;  // "" when the bodies name the volume as the row does
    bool earlierNames;     // the old part files under the names an earlier build gave
  };
  const std::vector<Case> cases = {
      {"left by a run", "", false},
      {"left by a run, the bodies naming the volume otherwise", "real.part1.rar", false},
      {"under an earlier build's names", "", true},
      {"under an earlier build's names, the bodies naming the volume otherwise", "real.part1.rar", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    [&] {
      TearDown();
      SetUp();
      const Post old = MakePost("set.part1.rar", fw_test::RandomBytes(6000, 93), 3, false, c.bodyName);
      Publish(old, {1});
      server->AddArticle(old.numbers[1], fw_test::FakeArticle{"", "", "", "430 No such article"});
      orxDownloader& first = OpenJob(AddJob({old}));
      RunToEnd(first);
      const int64_t filesID = std::stoll(Column("Select ID from Files")[0]);
      ASSERT_EQ(Folder("Orvex Parts"),
                (std::vector<std::string>{PartFileOf(old, filesID, 0), PartFileOf(old, filesID, 2)}));
      if (c.earlierNames)
        for (size_t i : {0, 2})
          std::filesystem::rename(folder->File("Orvex Parts/" + PartFileOf(old, filesID, i)),
                                  folder->File("Orvex Parts/" + std::to_string(filesID) + "-" + old.name +
                                               "-p0000" + std::to_string(i + 1) + ".txt"));
      first.Close();
      ASSERT_TRUE(fw_test::RunUntilIdle());
      std::filesystem::remove_all(folder->File("Orvex Downloads"));

      // Reset Group: the group's rows go, and the next scan numbers a new post of the name from the start.
      ASSERT_TRUE(Open()->Execute("Delete from Files where NewsgroupsID=10"));
      const Post fresh = MakePost("set.part1.rar", fw_test::RandomBytes(6000, 94), 3, false, c.bodyName);
      Publish(fresh);
      server->ClearCommands();
      orxDownloader& w = OpenJob(AddJob({fresh}));
      ASSERT_EQ(
          Column("Select FilesID from RARDownloaderFiles where RARDownloadersID=" + std::to_string(w.ID)),
          std::vector<std::string>{std::to_string(filesID)});
      RunToEnd(w);
      EXPECT_EQ(Commands("ARTICLE").size(), 3u);
      const std::string made = *c.bodyName ? c.bodyName : fresh.name;
      EXPECT_EQ(Folder("Orvex Downloads"), std::vector<std::string>{made});
      EXPECT_TRUE(Downloaded(made) == fresh.content);
      EXPECT_EQ(w.stStatus->Text(), "All done!");
      // The old post's part files are not the new one's to delete while the old job's row can use them;
      // under an earlier build's names they take that row's names, as their heads show its post.
      EXPECT_EQ(Folder("Orvex Parts"),
                (std::vector<std::string>{PartFileOf(old, filesID, 0), PartFileOf(old, filesID, 2)}));
    }();
  }
}

// The server renumbered the group: the number of the kept volume's missing part now holds another post's
// article, which names another file, size or part count. Run again (after Reset Group and a new scan, or
// with the list as it was), the job asks for that number, and the article is not taken for the volume's
// part: nothing is stored or joined, the kept volume stays exactly as it was, and the row and the run's end
// say why. With the volume's parts gone, the kept volume tells what its parts must agree with.
TEST_F(OrxDownloaderTest, AnArticleAnotherPostHoldsAtTheKeptVolumesNumberIsNeverItsPart) {
  enum class Other { Name, Size, PartCount };
  struct Case {
    const char* label;
    Other other;
    bool fileCrc;    // the posts give the whole file's checksum
    bool partsGone;  // the kept volume's part files are gone, and the other post's article is at part 1's
                     // number
    bool reset;      // Reset Group and a new scan before the job runs again
  };
  const std::vector<Case> cases = {
      {"another set's volume of the length", Other::Name, true, false, false},
      {"another set's volume, without the file's checksum", Other::Name, false, false, false},
      {"a volume of the name at another length", Other::Size, false, false, false},
      {"a volume of the name and length in more parts", Other::PartCount, false, false, false},
      {"another set's volume, the kept volume's parts gone", Other::Name, false, true, false},
      {"a volume of another length, the kept volume's parts gone", Other::Size, false, true, false},
      {"another set's volume, after Reset Group and a new scan", Other::Name, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    [&] {
      TearDown();
      SetUp();
      const auto withCrc = [&](Post p) {
        if (!c.fileCrc)
          for (std::string& a : p.articles) a = fw_test::YEncWithoutFileCrc(a);
        return p;
      };
      const Post p = withCrc(MakeVolume(false, 81));
      const Post other =
          withCrc(c.other == Other::Name ? MakePost("other set.part2.rar", fw_test::RandomBytes(6000, 82), 3)
                  : c.other == Other::Size ? MakePost(kVolume, fw_test::RandomBytes(6600, 82), 3)
                                           : MakePost(kVolume, fw_test::RandomBytes(6000, 82), 4));
      orxDownloader& w = RunKept(p);
      const size_t at = c.partsGone ? 0 : 1;
      if (c.partsGone) {
        for (const std::string& part : Folder("Orvex Parts"))
          std::filesystem::remove(folder->File("Orvex Parts/" + part));
        server->AddArticle(p.numbers[1], p.articles[1]);
      }
      const std::vector<std::string> parts = Folder("Orvex Parts");
      const std::string kept = Downloaded(kVolume);
      const auto keptWritten = WrittenAt("Orvex Downloads/" + kVolume);
      server->AddArticle(p.numbers[at], other.articles[at]);
      if (c.reset) {
        // The group's rows go, and the scan lists the other set at those numbers.
        auto db = Open();
        ASSERT_TRUE(db->Execute("Delete from Files where NewsgroupsID=10"));
        ASSERT_TRUE(
            db->Execute("Insert into Files (Filename, TotalParts, PartsFound, Status, NewsgroupsID, Parts) "
                        "values (?, 3, 3, "
                        "'New', 10, ?)",
                        {other.name, other.Parts()}));
      }
      server->ClearCommands();
      RunToEnd(w);
      std::vector<std::string> asked;
      for (size_t i = c.partsGone ? 0 : 1; i < (c.partsGone ? 3u : 2u); ++i)
        asked.push_back("ARTICLE " + std::to_string(p.numbers[i]));
      EXPECT_EQ(Commands("ARTICLE"), asked);
      const std::string advice =
          "the group's numbers changed: choose Reset This Group, scan the group and make the job again";
      EXPECT_EQ(w.stStatus->Text(),
                "Done, but 1 article was another post's (" + advice + "); 1 file left incomplete.");
      EXPECT_EQ(ListColumn(w, 1), std::vector<std::string>{"Incomplete"});
      EXPECT_EQ(ListColumn(w, 5),
                std::vector<std::string>{"Last error: article " + std::to_string(p.numbers[at]) +
                                         " is another post's (" + advice + ")"});
      EXPECT_EQ(w.ArticlesOtherPosts, 1);
      EXPECT_EQ(Folder("Orvex Downloads"), std::vector<std::string>{kVolume});
      EXPECT_TRUE(Downloaded(kVolume) == kept);
      EXPECT_EQ(WrittenAt("Orvex Downloads/" + kVolume), keptWritten);
      // The other post's article is no part file; with the parts gone, the volume's own came again.
      EXPECT_EQ(Folder("Orvex Parts"),
                c.partsGone ? (std::vector<std::string>{PartFileOf(p, 1, 1), PartFileOf(p, 1, 2)}) : parts);
      EXPECT_EQ(Records(), std::vector<std::string>{kVolume + ":Kept"});
      EXPECT_EQ(Column("Select Done from RARDownloaderFiles"), std::vector<std::string>{"Incomplete"});
    }();
  }
}

// A volume of a name over 240 bytes, whose row Reset This Group deleted: the poster's other post, whose name
// differs only in the first bytes that a file name of 240 does not keep, is at its numbers. The job row kept
// the name the scan parsed whole, so no article of the other post is taken, and nothing is made.
TEST_F(OrxDownloaderTest, AVolumeOfANameOver240BytesNeverTakesAnotherPostOfANameEndingAlike) {
  const std::string name = std::string(13, 'A') + std::string(230, 'f') + ".part01.rar";
  const std::string otherName = std::string(13, 'B') + std::string(230, 'f') + ".part01.rar";
  const Post p = MakePost(name, fw_test::RandomBytes(6000, 93), 3);
  Post other = MakePost(otherName, fw_test::RandomBytes(6000, 94), 3);
  other.numbers = p.numbers;
  // The overview line the scan reads of article i.
  const auto overview = [&p](size_t i) {
    const std::string& a = p.articles[i];
    const auto header = [&a](const std::string& h) {
      const size_t at = a.find(h + ": ") + h.size() + 2;
      return a.substr(at, a.find("\r\n", at) - at);
    };
    return std::to_string(p.numbers[i]) + "\t" + header("Subject") + "\t" + header("From") +
           "\tSun, 04 Jan 2026 10:11:12 +0000\t" + header("Message-ID") + "\t\t" + std::to_string(a.size()) +
           "\t10";
  };
  int32_t job = 0;
  {
    auto db = Open();
    ASSERT_TRUE(db->Begin());
    HeaderAnalysis scan(*db, ScanProfile::Orvex(), 10);
    for (size_t i = 0; i < p.articles.size(); ++i) ASSERT_TRUE(scan.AddLine(overview(i)));
    ASSERT_TRUE(scan.Finish()) << scan.Error();
    ASSERT_TRUE(db->Commit());
    ASSERT_EQ(scan.Rows().size(), 1u);
    const RarSetJob::Result made =
        RarSetJob::Write(*db, {1, 10, folder->File("Orvex Downloads"), {scan.Rows()[0].id}});
    ASSERT_EQ(made.files, 1);
    job = static_cast<int32_t>(made.jobID);
    ASSERT_TRUE(db->Execute("Delete from Files"));
  }
  Publish(other);
  orxDownloader& w = OpenJob(job);
  RunToEnd(w);
  std::vector<std::string> asked;
  for (int64_t n : p.numbers) asked.push_back("ARTICLE " + std::to_string(n));
  EXPECT_EQ(Commands("ARTICLE"), asked);
  EXPECT_EQ(w.ArticlesOtherPosts, 3);
  EXPECT_EQ(ListColumn(w, 1), std::vector<std::string>{"No"});
  EXPECT_EQ(Folder("Orvex Downloads"), std::vector<std::string>{});
  EXPECT_EQ(Folder("Orvex Parts"), std::vector<std::string>{});
  EXPECT_EQ(Records(), std::vector<std::string>{});

  // The post's own articles at its numbers are its parts: the volume is made under the row's name.
  Publish(p);
  RunToEnd(w);
  EXPECT_EQ(w.ArticlesOtherPosts, 0);
  EXPECT_EQ(Folder("Orvex Downloads"), std::vector<std::string>{Code::CleanFilename(name)});
  EXPECT_TRUE(Downloaded(Code::CleanFilename(name)) == p.content) << "the volume holds the post's bytes";
}

// The server renumbered the group (or a server entry now points at another provider): the numbers of a
// volume with nothing on disk hold another post's articles. The job asks for them and takes none: nothing
// is stored or written, the row keeps its name and is not done, the browser's row is not marked downloaded,
// and the row and the run's end say the articles were other posts'. Only what the scan read of the volume's
// post tells here: there is no part file or kept file to compare with.
TEST_F(OrxDownloaderTest, AVolumeWithNothingOnDiskNeverTakesAnotherPostsArticles) {
  enum class Before { Missing, NeverRun, ResetNeverRun };
  struct Case {
    const char* label;
    Before before;
    int parts;
    bool sameNames;  // the other post has the volume's name and length, no file checksum, another poster
  };
  const std::vector<Case> cases = {
      {"its articles missing in the first run", Before::Missing, 3, false},
      {"a job never run", Before::NeverRun, 3, false},
      {"a job never run, Reset This Group and a new scan", Before::ResetNeverRun, 3, false},
      {"a single-part post", Before::NeverRun, 1, false},
      {"a single-part post, Reset This Group and a new scan", Before::ResetNeverRun, 1, false},
      {"a repost of the same name and length", Before::NeverRun, 3, true},
      {"a repost of the same name and length, its articles missing in the first run", Before::Missing, 3,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    [&] {
      TearDown();
      SetUp();
      const auto plain = [](Post p) {
        for (std::string& a : p.articles) a = fw_test::YEncWithoutFileCrc(a);
        return p;
      };
      const Post p = plain(MakePost(kVolume, fw_test::RandomBytes(6000, 91), c.parts));
      Post other = plain(
          MakePost(c.sameNames ? kVolume : "other set.part1.rar", fw_test::RandomBytes(6000, 92), c.parts));
      for (std::string& a : other.articles)
        a.replace(a.find("From: ") + 6, std::string("Drovana Tester").size(), "Someone Else");
      other.numbers = p.numbers;
      // Made as the browser makes it, which keeps what the scan read of each volume's post.
      const int32_t job = AddJob({p});
      {
        auto db = Open();
        ASSERT_TRUE(db->Execute("Delete from RARDownloaderFiles"));
        ASSERT_TRUE(db->Execute("Delete from RARDownloaders"));
        const RarSetJob::Result made =
            RarSetJob::Write(*db, {1, 10, folder->File("Orvex Downloads"), {int64_t{1}}});
        ASSERT_EQ(made.files, 1);
        ASSERT_EQ(made.jobID, job);
      }
      orxDownloader& w = OpenJob(job);
      if (c.before == Before::Missing) {
        RunToEnd(w);
        ASSERT_EQ(Folder("Orvex Downloads"), std::vector<std::string>{});
        ASSERT_EQ(w.ArticlesMissing, c.parts);
      }
      Publish(other);
      if (c.before == Before::ResetNeverRun) {
        // The group's rows go, and the scan lists the other post in a row that takes the volume's ID.
        auto db = Open();
        ASSERT_TRUE(db->Execute("Delete from Files where NewsgroupsID=10"));
        ASSERT_TRUE(
            db->Execute("Insert into Files (Filename, Subject, Poster, TotalParts, PartsFound, Status, "
                        "NewsgroupsID, Parts) "
                        "values (?, 'other', 'Someone Else', ?, ?, 'New', 10, ?)",
                        {other.name, int64_t{c.parts}, int64_t{c.parts}, other.Parts()}));
        ASSERT_EQ(db->LastRowID(), 1);
      }
      server->ClearCommands();
      RunToEnd(w);
      std::vector<std::string> asked;
      for (int64_t n : p.numbers) asked.push_back("ARTICLE " + std::to_string(n));
      EXPECT_EQ(Commands("ARTICLE"), asked);
      EXPECT_EQ(w.ArticlesOtherPosts, c.parts);
      const std::string advice =
          "the group's numbers changed: choose Reset This Group, scan the group and make the job again";
      EXPECT_EQ(w.stStatus->Text(), "Done, but " +
                                        std::string(c.parts == 1 ? "1 article was another post's ("
                                                                 : "3 articles were other posts' (") +
                                        advice + "); 1 file left incomplete.");
      EXPECT_EQ(ListColumn(w, 0), std::vector<std::string>{kVolume});
      EXPECT_EQ(ListColumn(w, 1), std::vector<std::string>{"No"});
      EXPECT_EQ(ListColumn(w, 5),
                std::vector<std::string>{"Last error: article " + std::to_string(p.numbers.back()) +
                                         " is another post's (" + advice + ")"});
      EXPECT_EQ(Folder("Orvex Downloads"), std::vector<std::string>{});
      EXPECT_EQ(Folder("Orvex Parts"), std::vector<std::string>{});
      EXPECT_EQ(Records(), std::vector<std::string>{});
      EXPECT_EQ(Column("Select Filename || ':' || Done from RARDownloaderFiles"),
                std::vector<std::string>{kVolume + ":No"});
      EXPECT_EQ(Column("Select count(*) from Files where Status='Downloaded'"),
                std::vector<std::string>{"0"});
    }();
  }
}

// After Reset Group and a new scan, another post of the same volume names and lengths is at the numbers an
// old post held, and a new job of it writes into the folder the old post's four made volumes and its kept
// one are in. The new post shares neither the old post's part files nor its records: every article is
// fetched, its volumes are made beside the old ones, and the old post's files stay exactly as they are.
// The old job deleted, its part files go, as no row can use them any more.
TEST_F(OrxDownloaderTest, AnotherPostAtTheNumbersAnOldPostHeldSharesNeitherItsPartFilesNorItsRecords) {
  for (const bool oldJobDeleted : {false, true}) {
    SCOPED_TRACE(oldJobDeleted ? "the old job deleted" : "the old job kept");
    [&] {
      TearDown();
      SetUp();
      Code::CombineIncompleteFiles = true;
      std::vector<Post> old, fresh;
      for (int v = 1; v <= 5; ++v) {
        const std::string name = "reused.part" + std::to_string(v) + ".rar";
        old.push_back(MakePost(name, fw_test::RandomBytes(6000, 100 + v), 3));
        fresh.push_back(MakePost(name, fw_test::RandomBytes(6000, 200 + v), 3));
        fresh.back().numbers = old.back().numbers;
        // Another poster's message-ids: each article's length, as the scan reads it, is its own post's.
        for (std::string& a : fresh.back().articles)
          a.replace(a.find("@drovana.test>"), 14, "@elsewhere.test>");
        for (size_t i = 0; i < 3; ++i)
          ASSERT_NE(old.back().articles[i].size(), fresh.back().articles[i].size());
      }
      for (const Post& p : old)
        Publish(p, &p == &old.back() ? std::vector<size_t>{1} : std::vector<size_t>{});
      const int32_t first = AddJob(old);
      orxDownloader& w = OpenJob(first);
      RunToEnd(w);
      ASSERT_EQ(ListColumn(w, 1), (std::vector<std::string>{"Yes", "Yes", "Yes", "Yes", "Incomplete"}));
      ASSERT_EQ(Folder("Orvex Parts").size(), 2u);
      std::vector<std::string> names, bytes;
      std::vector<std::filesystem::file_time_type> written;
      for (const Post& p : old) {
        names.push_back(p.name);
        bytes.push_back(Downloaded(p.name));
        written.push_back(WrittenAt("Orvex Downloads/" + p.name));
      }
      const std::vector<std::string> oldRecords = Records();
      ASSERT_EQ(oldRecords.size(), 5u);
      w.Close();
      ASSERT_TRUE(fw_test::RunUntil([&] { return Window(first) == nullptr; }));
      if (oldJobDeleted) {
        auto db = Open();
        ASSERT_TRUE(db->Execute("Delete from RARDownloaderFiles where RARDownloadersID=?", {int64_t{first}}));
        ASSERT_TRUE(db->Execute("Delete from RARDownloaders where ID=?", {int64_t{first}}));
      }

      // The server renumbered the group; Reset Group and a new scan list the new post from the first rows.
      for (const Post& p : fresh) Publish(p);
      ASSERT_TRUE(Open()->Execute("Delete from Files where NewsgroupsID=10"));
      server->ClearCommands();
      orxDownloader& again = OpenJob(AddJob(fresh));
      ASSERT_EQ(Column("Select min(ID) from Files"), std::vector<std::string>{"1"});
      RunToEnd(again);
      std::vector<std::string> asked;
      for (const Post& p : fresh)
        for (int64_t n : p.numbers) asked.push_back("ARTICLE " + std::to_string(n));
      EXPECT_EQ(Commands("ARTICLE"), asked);
      EXPECT_EQ(again.stStatus->Text(), "All done!");
      EXPECT_EQ(ListColumn(again, 1), std::vector<std::string>(5, "Yes"));
      for (const std::string& note : ListColumn(again, 5)) EXPECT_NE(note, news::kPresentNote);
      std::vector<std::string> expected = names;
      for (const Post& p : fresh) expected.push_back("reused.part" + p.name.substr(11, 1) + " (2).rar");
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(Folder("Orvex Downloads"), expected);
      for (size_t v = 0; v < old.size(); ++v) {
        SCOPED_TRACE(old[v].name);
        EXPECT_TRUE(Downloaded(old[v].name) == bytes[v]);
        EXPECT_EQ(WrittenAt("Orvex Downloads/" + old[v].name), written[v]);
        EXPECT_TRUE(Downloaded("reused.part" + std::to_string(v + 1) + " (2).rar") == fresh[v].content);
      }
      std::vector<std::string> records = oldRecords;
      for (const Post& p : fresh) records.push_back("reused.part" + p.name.substr(11, 1) + " (2).rar:Made");
      std::sort(records.begin(), records.end());
      std::vector<std::string> now = Records();
      std::sort(now.begin(), now.end());
      EXPECT_EQ(now, records);
      EXPECT_EQ(Folder("Orvex Parts").size(), oldJobDeleted ? 0u : 2u);
    }();
  }
}

// Records and part files of the build before, which knew a post by its article numbers alone. Its records
// take their post's key at the first start where the jobs' rows tell the post: a kept volume cut short since
// is then known as not done, and saved whole beside it. Where two posts had those numbers, nothing tells
// which one a record was written for, and it stays as it was. Its part files of the row's articles, as their
// heads show, take their names now: only the part the volume lacked is fetched.
TEST_F(OrxDownloaderTest, TheBuildBeforesRecordsAndPartFilesKeepTheirPosts) {
  for (const bool twoPosts : {false, true}) {
    SCOPED_TRACE(twoPosts ? "two posts at the numbers" : "one post at the numbers");
    [&] {
      TearDown();
      SetUp();
      const Post p = MakeVolume(false, 91);
      orxDownloader& w = RunKept(p);
      const int32_t job = w.ID;
      std::vector<std::string> numbers;
      for (int64_t n : p.numbers) numbers.push_back(std::to_string(n));
      const std::string earlierKey = news::PostKey("server 1 newsgroup 10", numbers);
      ASSERT_EQ(Open()->Execute("Update PostFiles Set PostKey=?", {earlierKey}), true);
      for (size_t i : {0, 2}) {
        const std::string tag =
            fw::Sha256Hex("server 1 newsgroup 10 article " + std::to_string(p.numbers[i])).substr(0, 16);
        std::filesystem::rename(
            folder->File("Orvex Parts/" + PartFileOf(p, 1, i)),
            folder->File("Orvex Parts/" + news::PartFileName(1, p.name, int64_t(i) + 1, tag)));
      }
      if (twoPosts) {
        // After a Reset Group, another post's job at those numbers.
        Post another = MakeVolume(false, 92);
        another.numbers = p.numbers;
        AddJob({another});
      }
      std::filesystem::resize_file(folder->File("Orvex Downloads/" + kVolume), 4000);
      const std::string cut = Downloaded(kVolume);
      Publish(p);
      StartSuiteAgain();
      if (twoPosts) {
        EXPECT_EQ(Column("Select PostKey from PostFiles"), std::vector<std::string>{earlierKey});
        return;
      }
      EXPECT_EQ(Column("Select PostKey from PostFiles"),
                std::vector<std::string>{orxDownloader::PostKey(1, 10, p.Parts())});
      orxDownloader* again = Window(job);
      ASSERT_NE(again, nullptr);
      server->ClearCommands();
      RunToEnd(*again);
      EXPECT_EQ(Commands("ARTICLE"), std::vector<std::string>{"ARTICLE " + std::to_string(p.numbers[1])});
      EXPECT_EQ(again->stStatus->Text(), "All done!");
      EXPECT_EQ(Folder("Orvex Downloads"), (std::vector<std::string>{kBeside, kVolume}));
      EXPECT_TRUE(Downloaded(kBeside) == p.content);
      EXPECT_TRUE(Downloaded(kVolume) == cut);
      EXPECT_TRUE(Folder("Orvex Parts").empty());
    }();
  }
}

// After an upgrade, the part files an earlier build left of a job's rows (tagged by the article's number
// alone, or untagged) are the rows' when their heads show the rows' posts and parts: they take their names
// now and the volume is made of them, though the server no longer has those articles. One whose head is
// another post's goes and its article is fetched; one whose head tells nothing stays as it is.
TEST_F(OrxDownloaderTest, AnEarlierBuildsPartFilesOfARowsArticlesMakeItsVolume) {
  enum class Named { ByNumber, Untagged };
  enum class Holds { Own, AnotherPosts, Nothing };
  struct Case {
    const char* label;
    Named first;  // the name of the first part's part file; the third's is tagged by number
    Holds holds;  // what the first part's holds; the third's is its own article
  };
  const std::vector<Case> cases = {
      {"tagged by number", Named::ByNumber, Holds::Own},
      {"untagged", Named::Untagged, Holds::Own},
      {"another post's head", Named::ByNumber, Holds::AnotherPosts},
      {"another post's head, untagged", Named::Untagged, Holds::AnotherPosts},
      {"a head that tells nothing", Named::ByNumber, Holds::Nothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    [&] {
      TearDown();
      SetUp();
      const Post p = MakePost("set.part1.rar", fw_test::RandomBytes(6000, 93), 3);
      const Post other = MakePost("other.part1.rar", fw_test::RandomBytes(6000, 94), 3);
      const int32_t job = AddJob({p});
      const int64_t filesID = std::stoll(Column("Select ID from Files where Filename='set.part1.rar'")[0]);
      const auto earlierName = [&](size_t i, Named named) {
        // As the build before named them: the server, the newsgroup and the number alone.
        const std::string tag =
            named == Named::Untagged
                ? std::string()
                : fw::Sha256Hex("server 1 newsgroup 10 article " + std::to_string(p.numbers[i]))
                      .substr(0, 16);
        return news::PartFileName(filesID, p.name, int64_t(i) + 1, tag);
      };
      const auto reply = [](int64_t number, const std::string& article) {
        return "220 " + std::to_string(number) + " <x> article\r\n" + article + ".\r\n";
      };
      std::filesystem::create_directories(folder->File("Orvex Parts"));
      const std::string first = earlierName(0, c.first);
      fw_test::WriteFileBytes(folder->File("Orvex Parts/" + first),
                              c.holds == Holds::Own            ? reply(p.numbers[0], p.articles[0])
                              : c.holds == Holds::AnotherPosts ? reply(p.numbers[0], other.articles[0])
                                                               : reply(p.numbers[0], ""));
      fw_test::WriteFileBytes(folder->File("Orvex Parts/" + earlierName(2, Named::ByNumber)),
                              reply(p.numbers[2], p.articles[2]));
      // The server has expired the articles the part files hold.
      Publish(p, c.holds == Holds::Own ? std::vector<size_t>{0, 2} : std::vector<size_t>{2});
      orxDownloader& w = OpenJob(job);
      RunToEnd(w);
      std::vector<std::string> fetched;
      if (c.holds != Holds::Own) fetched.push_back("ARTICLE " + std::to_string(p.numbers[0]));
      fetched.push_back("ARTICLE " + std::to_string(p.numbers[1]));
      EXPECT_EQ(Commands("ARTICLE"), fetched);
      EXPECT_EQ(w.stStatus->Text(), "All done!");
      EXPECT_TRUE(Downloaded(p.name) == p.content);
      EXPECT_EQ(ListColumn(w, 1), std::vector<std::string>{"Yes"});
      EXPECT_EQ(Folder("Orvex Parts"),
                c.holds == Holds::Nothing ? std::vector<std::string>{first} : std::vector<std::string>{});
    }();
  }
}

// A part file under the name of a row's article whose head is another post's (another poster's volume of the
// name, at the number and length before the group was renumbered) is not the row's part: its article is
// fetched and the volume is the row's post alone.
TEST_F(OrxDownloaderTest, APartFileUnderARowsNameWhoseHeadIsAnotherPostsIsNotJoined) {
  const Post p = MakePost(kVolume, fw_test::RandomBytes(6000, 96), 3);
  Post other = MakePost(kVolume, fw_test::RandomBytes(6000, 97), 3);
  for (std::string& a : other.articles)
    a.replace(a.find("From: ") + 6, std::string("Drovana Tester").size(), "Someone Else");
  Publish(p);
  const int32_t job = AddJob({p});
  const int64_t filesID = std::stoll(Column("Select FilesID from RARDownloaderFiles")[0]);
  std::filesystem::create_directories(folder->File("Orvex Parts"));
  fw_test::WriteFileBytes(
      folder->File("Orvex Parts/" + PartFileOf(p, filesID, 0)),
      "220 " + std::to_string(p.numbers[0]) + " <x> article\r\n" + other.articles[0] + ".\r\n");
  orxDownloader& w = OpenJob(job);
  RunToEnd(w);
  std::vector<std::string> asked;
  for (int64_t n : p.numbers) asked.push_back("ARTICLE " + std::to_string(n));
  EXPECT_EQ(Commands("ARTICLE"), asked);
  EXPECT_EQ(w.stStatus->Text(), "All done!");
  EXPECT_TRUE(Downloaded(kVolume) == p.content);
  EXPECT_EQ(Folder("Orvex Parts"), std::vector<std::string>{});
}

// A job an earlier build made, whose group was reset before any run of this build: nothing tells what the
// scan read of its volume's post, but the part files that build left of its articles do. Articles at the
// numbers that are another post's volume (their yEnc headers name another file and length) are not taken;
// the volume's own are.
struct NoRecordCase {
  const char* name;
  bool untagged;     // the earlier build's part files are untagged, not tagged by the article's number
  bool anotherPost;  // the server holds another post's volume at the numbers
  friend void PrintTo(const NoRecordCase& c, std::ostream* os) { *os << c.name; }
};

class OrxNoRecordTest : public OrxDownloaderTest, public ::testing::WithParamInterface<NoRecordCase> {};

TEST_P(OrxNoRecordTest, AnEarlierBuildsPartFilesTellTheVolume) {
  const NoRecordCase& c = GetParam();
  const Post p = MakePost(kVolume, fw_test::RandomBytes(6000, 98), 3);
  Post other = MakePost("other set.part1.rar", fw_test::RandomBytes(7000, 99), 3);
  other.numbers = p.numbers;
  const int32_t job = AddJob({p});
  const int64_t filesID = std::stoll(Column("Select FilesID from RARDownloaderFiles")[0]);
  std::filesystem::create_directories(folder->File("Orvex Parts"));
  std::vector<std::string> earlier;
  for (size_t i : {0, 2}) {
    const std::vector<std::string> names =
        news::EarlierPartFileNames(filesID, kVolume, int64_t(i) + 1, 1, 10, std::to_string(p.numbers[i]));
    earlier.push_back(names[c.untagged ? 1 : 0]);
    fw_test::WriteFileBytes(
        folder->File("Orvex Parts/" + earlier.back()),
        "220 " + std::to_string(p.numbers[i]) + " <x> article\r\n" + p.articles[i] + ".\r\n");
  }
  // Reset This Group: the rows the scan wrote go, and this build never kept what it read of them.
  ASSERT_TRUE(Open()->Execute("Delete from Files where NewsgroupsID=10"));
  Publish(c.anotherPost ? other : p);
  orxDownloader& w = OpenJob(job);
  RunToEnd(w);
  std::vector<std::string> asked;
  for (int64_t n : p.numbers) asked.push_back("ARTICLE " + std::to_string(n));
  EXPECT_EQ(Commands("ARTICLE"), asked);
  if (!c.anotherPost) {
    EXPECT_EQ(w.stStatus->Text(), "All done!");
    EXPECT_TRUE(Downloaded(kVolume) == p.content);
    return;
  }
  EXPECT_EQ(w.ArticlesOtherPosts, 3);
  EXPECT_EQ(
      w.stStatus->Text(),
      "Done, but 3 articles were other posts' (the group's numbers changed: choose Reset This Group, scan "
      "the group and make the job again); 1 file left incomplete.");
  EXPECT_EQ(ListColumn(w, 0), std::vector<std::string>{kVolume});
  EXPECT_EQ(ListColumn(w, 1), std::vector<std::string>{"No"});
  EXPECT_EQ(Folder("Orvex Downloads"), std::vector<std::string>{});
  std::sort(earlier.begin(), earlier.end());
  EXPECT_EQ(Folder("Orvex Parts"), earlier);
  EXPECT_EQ(Records(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, OrxNoRecordTest,
    ::testing::Values(NoRecordCase{"AnotherPostsVolumeAgainstPartFilesTaggedByNumber", false, true},
                      NoRecordCase{"AnotherPostsVolumeAgainstUntaggedPartFiles", true, true},
                      NoRecordCase{"ItsOwnVolume", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// When the jobs' rows cannot be read as a run starts, no part file is taken for unusable: each one stays,
// and the row's own are used.
TEST_F(OrxDownloaderTest, PartFilesStayWhenTheRowsCannotBeRead) {
  const Post p = MakePost("kept.rar", fw_test::RandomBytes(6000, 95), 3);
  Publish(p);
  orxDownloader& w = OpenJob(AddJob({p}));
  SeedPart(p, 0);
  const std::string deleted =
      news::PartFileName(999, "gone.rar", 1, news::ArticleNumberTag(1, 10, "77", 100));
  fw_test::WriteFileBytes(folder->File("Orvex Parts/" + deleted), "220 77 <x> article\r\n");
  // The start reads the rows before the run goes on: they cannot be read then.
  ASSERT_TRUE(Open()->Execute("Alter Table RARDownloaderFiles Rename To RARDownloaderFilesAway"));
  bool done = false;
  w.RunFinished = [&done] { done = true; };
  w.stStart_MouseUp(0, 0);
  ASSERT_TRUE(Open()->Execute("Alter Table RARDownloaderFilesAway Rename To RARDownloaderFiles"));
  ASSERT_TRUE(fw_test::RunUntil([&] { return done; }, 30000)) << w.stStatus->Text();
  WaitForThreads();
  w.RunFinished = nullptr;
  EXPECT_EQ(Commands("ARTICLE"), (std::vector<std::string>{"ARTICLE " + std::to_string(p.numbers[1]),
                                                           "ARTICLE " + std::to_string(p.numbers[2])}));
  EXPECT_TRUE(Downloaded(p.name) == p.content);
  EXPECT_EQ(Folder("Orvex Parts"), std::vector<std::string>{deleted});
}

// A connection cut in mid-article is taken up again at once; silence waits for the watchdog's minute,
// with the countdown shown from the 31st second. Either way the same article is asked for again.
TEST_F(OrxDownloaderTest, AClosedConnectionIsTakenUpAtOnceAndSilenceAfterTheWatchdogsMinute) {
  for (const bool silent : {false, true}) {
    SCOPED_TRACE(silent);
    [&] {
      TearDown();
      SetUp();
      const Post y = MakePost("big.rar", fw_test::RandomBytes(20000, 7), 4);
      Publish(y);
      orxDownloader& w = OpenJob(AddJob({y}));
      time.emplace();
      // A server that falls silent answers neither request the job keeps in flight.
      if (silent)
        server->SetDelivery("ARTICLE", {.silent = true, .times = 2});
      else
        server->SetDelivery("ARTICLE", {.dropAfterBytes = 3000, .times = 1});
      bool done = false;
      std::vector<std::string> shown;
      w.StatusShown = [&](const std::string& text) { shown.push_back(text); };
      w.RunFinished = [&done] { done = true; };
      w.stStart_MouseUp(0, 0);
      EXPECT_EQ(w.stDelete->TextColor(), 0x000000u);
      if (silent) {
        // Every request the job keeps in flight is sent first: a request sent later would start the
        // watchdog's minute again.
        ASSERT_TRUE(fw_test::RunUntil([&] { return Commands("ARTICLE").size() >= 2; }));
        time->Advance(30000);
        EXPECT_EQ(w.stStatus->Text().find("No response since"), std::string::npos);
        time->Advance(1000);
        EXPECT_NE(w.stStatus->Text().find(". Will try to reconnect in 29 seconds..."), std::string::npos)
            << w.stStatus->Text();
        EXPECT_EQ(server->Connections(), 1);
        // The part asked for keeps its claim through the reconnect, until it is stored.
        const std::string part = PartFileOf(y, std::stoll(Column("Select ID from Files")[0]), 0);
        EXPECT_TRUE(Code::InActiveFiles(part));
        time->Advance(30000);
        EXPECT_TRUE(Code::InActiveFiles(part) || done);
      }
      // The clock stands still for a closed connection.
      ASSERT_TRUE(fw_test::RunUntil([&] { return done; }, 30000)) << w.stStatus->Text();
      WaitForThreads();
      w.StatusShown = nullptr;
      EXPECT_EQ(server->Connections(), 2);
      EXPECT_EQ(std::count(shown.begin(), shown.end(), "Trying to reconnect to News..."), 1);
      if (!silent)
        EXPECT_TRUE(std::none_of(shown.begin(), shown.end(),
                                 [](const std::string& t) { return t.rfind("No response since", 0) == 0; }));
      EXPECT_TRUE(Downloaded("big.rar") == y.content);
      EXPECT_EQ(w.stStatus->Text(), "All done!");
      const std::vector<std::string> asked = Commands("ARTICLE");
      EXPECT_EQ(std::count(asked.begin(), asked.end(), "ARTICLE " + std::to_string(y.numbers[0])), 2);
      for (int64_t n : y.numbers)
        EXPECT_GE(std::count(asked.begin(), asked.end(), "ARTICLE " + std::to_string(n)), 1);
    }();
  }
}

// A server that closes before its greeting is a whole line is tried a bounded number of times, each
// after a longer wait, and the run then stops and says why.
TEST_F(OrxDownloaderTest, ABrokenGreetingIsTriedABoundedNumberOfTimes) {
  const Post p = MakePost("a.rar", fw_test::RandomBytes(2000, 71), 1);
  Publish(p);
  orxDownloader& w = OpenJob(AddJob({p}));
  time.emplace();
  server->SetDelivery("GREETING", {.dropAfterBytes = 5});
  bool done = false;
  w.RunFinished = [&done] { done = true; };
  w.stStart_MouseUp(0, 0);
  // Each wait of the growing back-off passes on the clock; the server answers in real time.
  for (int i = 0; i < 120 && !done; ++i) {
    time->Advance(1000);
    fw_test::RunUntil([&] { return done; }, 30);
  }
  ASSERT_TRUE(fw_test::RunUntil([&] { return done; }));
  EXPECT_EQ(server->Connections(), news::DownloadSession::kMaxBrokenGreetings);
  EXPECT_EQ(w.stStatus->Text(),
            "The server closed the connection before its greeting was complete, 5 times in a row.");
  EXPECT_EQ(w.stStart->Text(), "Start");
  time->Advance(120000);
  EXPECT_EQ(server->Connections(), news::DownloadSession::kMaxBrokenGreetings);
}

// A refused group leaves its reply in the status; a minute later the session connects again and asks
// for the group anew.
TEST_F(OrxDownloaderTest, ARefusedGroupIsAskedForAgainAMinuteLater) {
  const Post p = MakePost("a.rar", fw_test::RandomBytes(2000, 78), 1);
  Publish(p);
  ASSERT_TRUE(Open()->Execute("Update Newsgroups Set Groupname='alt.binaries.later'"));
  orxDownloader& w = OpenJob(AddJob({p}));
  time.emplace();
  bool done = false;
  w.RunFinished = [&done] { done = true; };
  w.stStart_MouseUp(0, 0);
  ASSERT_TRUE(fw_test::RunUntil([&] { return w.stStatus->Text() == "411 No such newsgroup"; }));
  EXPECT_TRUE(w.Running());
  server->AddGroup("alt.binaries.later", 100, 1000, 1100);
  time->Advance(30000);
  EXPECT_EQ(server->Connections(), 1);
  time->Advance(31000);
  ASSERT_TRUE(fw_test::RunUntil([&] { return done; }));
  WaitForThreads();
  EXPECT_EQ(Commands("GROUP"),
            (std::vector<std::string>{"GROUP alt.binaries.later", "GROUP alt.binaries.later"}));
  EXPECT_TRUE(Downloaded("a.rar") == p.content);
  EXPECT_EQ(w.stStatus->Text(), "All done!");
}

// "400 ... try again later" is a provider's connection limit, not a refused log-on: it is shown, and
// the greeting is tried again about a minute later. A retry refused again gives the open connection-error
// window its text; the window is not closed and another opened.
TEST_F(OrxDownloaderTest, ATemporaryRefusalOfTheGreetingIsTriedAgainAMinuteLater) {
  const Post p = MakePost("a.rar", fw_test::RandomBytes(2000, 72), 1);
  Publish(p);
  orxDownloader& w = OpenJob(AddJob({p}));
  time.emplace();
  server->SetGreeting("400 Too many connections, try again later");
  bool done = false;
  w.RunFinished = [&done] { done = true; };
  w.stStart_MouseUp(0, 0);
  ASSERT_TRUE(
      fw_test::RunUntil([&] { return w.stStatus->Text() == "400 Too many connections, try again later"; }));
  EXPECT_TRUE(Code::ServerConnectionErrorOpen);
  EXPECT_TRUE(w.Running());
  ServerConnectionError* box = fw::Single<ServerConnectionError>::Peek();
  ASSERT_NE(box, nullptr);
  bool boxDestroyed = false;
  box->OnDestroyed([&] { boxDestroyed = true; });
  server->SetGreeting("400 Still too many connections");
  time->Advance(61000);
  ASSERT_TRUE(fw_test::RunUntil([&] {
    ServerConnectionError* open = fw::Single<ServerConnectionError>::Peek();
    return open && open->efErrorText->Text() == "400 Still too many connections";
  }));
  EXPECT_FALSE(boxDestroyed);
  EXPECT_EQ(fw::Single<ServerConnectionError>::Peek(), box);
  server->SetGreeting("200 welcome back");
  time->Advance(30000);
  EXPECT_EQ(server->Connections(), 2);
  time->Advance(31000);
  ASSERT_TRUE(fw_test::RunUntil([&] { return done; }));
  WaitForThreads();
  EXPECT_EQ(server->Connections(), 3);
  EXPECT_TRUE(Downloaded("a.rar") == p.content);
  EXPECT_EQ(w.stStatus->Text(), "All done!");
  EXPECT_FALSE(Code::ServerConnectionErrorOpen);
}

// After a refused article nothing is asked while the run waits for an assembly: a notice the server
// sends then is not the answer to anything and counts as no second refusal.
TEST_F(OrxDownloaderTest, ALineAfterARefusedArticleIsNotTakenForAnotherRefusal) {
  const Post big = MakePost("big.rar", fw_test::RandomBytes(3000000, 73), 30);
  const Post gone = MakePost("gone.rar", fw_test::RandomBytes(2000, 74), 1);
  server->AddArticle(gone.numbers[0], fw_test::FakeArticle{"", "", "", "430 No such article"});
  server->SendAfterReply("ARTICLE", "400 Idle timeout, closing soon\r\n");
  const int32_t id = AddJob({big, gone});
  for (size_t i = 0; i < big.articles.size(); ++i) SeedPart(big, i);
  orxDownloader& w = OpenJob(id);
  RunToEnd(w);
  EXPECT_EQ(w.TotalErrors, 1);
  EXPECT_EQ(w.stStatus->Text(), "Done, but with errors on 1 posts; 1 file left incomplete.");
  EXPECT_TRUE(Downloaded("big.rar") == big.content);
  EXPECT_EQ(ListColumn(w, 4), (std::vector<std::string>{"0", "1"}));
}

// A reply that never ends is given up once it passes a generous multiple of the article's size: the
// post counts as an error, the connection is taken up again and the run goes on.
TEST_F(OrxDownloaderTest, AnArticleWithoutItsEndIsGivenUpAtItsSizeCap) {
  const Post endless = MakePost("endless.rar", fw_test::RandomBytes(1000, 75), 1);
  const Post next = MakePost("next.rar", fw_test::RandomBytes(2000, 76), 1);
  Publish(next);
  const std::string number = std::to_string(endless.numbers[0]);
  // On the first connection every article streams without end (so nothing asked after it is answered);
  // on the next one the server behaves.
  server->SetOverride([this, number](const std::string& line) -> std::optional<std::string> {
    if (server->Connections() > 1 || line.rfind("ARTICLE ", 0) != 0) return std::nullopt;
    std::string reply = "220 " + number + " <endless@drovana.test>\r\n";
    while (reply.size() < (6u << 20)) reply += std::string(998, 'x') + "\r\n";
    return reply;  // no terminator line
  });
  orxDownloader& w = OpenJob(AddJob({endless, next}));
  RunToEnd(w);
  EXPECT_EQ(w.stStatus->Text(), "Done, but with errors on 1 posts; 1 file left incomplete.");
  EXPECT_EQ(ListColumn(w, 5)[0], "Last error: article without its end");
  EXPECT_TRUE(Downloaded("next.rar") == next.content);
  EXPECT_EQ(server->Connections(), 2);
}

// Speed and Peak show the bytes of each second, and the time runs up from the first Start.
TEST_F(OrxDownloaderTest, TheTickShowsSpeedPeakAndTheTimeCountingUp) {
  const Post p = MakePost("slow.rar", fw_test::RandomBytes(60000, 77), 1);
  Publish(p);
  orxDownloader& w = OpenJob(AddJob({p}));
  time.emplace();
  // 25 KiB of the reply arrive, then nothing until the watchdog reconnects and asks again.
  server->SetDelivery("ARTICLE", {.silentAfterBytes = 25 * 1024, .times = 1});
  bool done = false;
  w.RunFinished = [&done] { done = true; };
  w.stStart_MouseUp(0, 0);
  // The first tick comes before the article's first byte.
  time->Advance(1000);
  EXPECT_EQ(w.stTime->Text(), "00:00:01");
  ASSERT_TRUE(fw_test::RunUntil(
      [&] { return w.State == "receiving article" && w.News->BytesAvailable() == 25 * 1024; }));
  // 25 KiB in a second is 200 kilobits a second.
  time->Advance(1000);
  EXPECT_EQ(w.stTime->Text(), "00:00:02");
  EXPECT_EQ(w.stThroughput->Text(), "Speed (Kbps): 200");
  EXPECT_EQ(w.stPeak->Text(), "Peak: 200");
  // A second later nothing more has come: the speed drops, the peak stays.
  time->Advance(1000);
  EXPECT_EQ(w.stTime->Text(), "00:00:03");
  EXPECT_EQ(w.stThroughput->Text(), "Speed (Kbps): 0");
  EXPECT_EQ(w.stPeak->Text(), "Peak: 200");
  time->Advance(60000);
  ASSERT_TRUE(fw_test::RunUntil([&] { return done; }, 30000));
  WaitForThreads();
  EXPECT_TRUE(Downloaded("slow.rar") == p.content);
  EXPECT_EQ(w.stPeak->Text(), "Peak: 200");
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

// The list shows its heading, in the window's words, and the user widens a column by dragging the
// column's edge there, as they must to read a long volume name or a note; the job closes with the widths
// the user left and opens with them again.
TEST_F(OrxDownloaderTest, TheListHasItsHeadingWhereTheUserWidensAColumnThatTheJobKeeps) {
  const std::string second = "test_read_format_rar_multivolume.part0002.rar";
  const int32_t id =
      AddJob({MakePost(second, "y", 1), MakePost("test_read_format_rar_multivolume.part0001.rar", "x", 1)});
  orxDownloader& w = OpenJob(id);
  ASSERT_TRUE(w.List->HasHeading());
  std::vector<std::string> headings;
  for (int c = 0; c < w.List->ColumnCount(); ++c) headings.push_back(w.List->Heading(c));
  EXPECT_EQ(headings,
            (std::vector<std::string>{"Filename", "Done?", "Total Parts", "Parts Done", "Errors", "Notes"}));
  ASSERT_EQ(w.List->ColumnWidths(), "135,45,62,63,43,200");
  const std::vector<std::string> misfits = fw_test::CaptionMisfits(w);
  EXPECT_TRUE(misfits.empty()) << "the headings fit a new job's columns: " << misfits.front();

  // Pressed where the user sees the first column's right edge in the heading and dragged 80 pixels right.
  const QHeaderView* heading = w.List->View()->horizontalHeader();
  const QPoint edge = heading->mapTo(
      w.List->Widget(),
      QPoint(heading->sectionViewportPosition(0) + heading->sectionSize(0) - 1, heading->height() / 2));
  fw_test::PressAt(w.List, edge.x(), edge.y());
  fw_test::MoveAt(w.List, edge.x() + 80, edge.y());
  fw_test::ReleaseAt(w.List, edge.x() + 80, edge.y());
  EXPECT_EQ(w.List->ColumnWidths(), "215,45,62,63,43,200");
  EXPECT_EQ(w.List->Cell(0, 0), second) << "the drag is no click on the heading: the rows keep their order";

  w.Close();
  ASSERT_TRUE(fw_test::RunUntil([&] {
    return Column("Select ColWidths from RARDownloaders where ID=" + std::to_string(id)) ==
           std::vector<std::string>{"215,45,62,63,43,200"};
  }));
  orxDownloader& again = OpenJob(id);
  EXPECT_TRUE(again.List->HasHeading());
  EXPECT_EQ(again.List->ColumnWidths(), "215,45,62,63,43,200");
}

// At the size it opens with, the window shows whole every text a run writes: the status line at the
// longest end of a run (articles that were other posts', with the way on, posts with errors, files left
// incomplete and PAR2 not started) and each row's note, the longest saying an article is another post's.
TEST_F(OrxDownloaderTest, TheStatusLineAndEveryNoteShowWholeAtTheSizeTheWindowOpensWith) {
  const std::string set = "Holiday Pictures 2026 Complete Set";
  const Post volume = MakePost(set + ".part01.rar", fw_test::RandomBytes(6000, 51), 3);
  // After the group was renumbered, another post's articles stand at the volume's numbers.
  Post other = MakePost("other set.part1.rar", fw_test::RandomBytes(6000, 52), 3);
  other.numbers = volume.numbers;
  Publish(other);
  // The PAR2 files are gone from the server.
  const Post index = MakePost(set + ".par2", fw_test::RandomBytes(500, 53), 1);
  const Post repair = MakePost(set + ".vol000+001.par2", fw_test::RandomBytes(2000, 54), 1);
  orxDownloader& w = OpenJob(AddJob({volume, index, repair}));
  // The job's row keeps the frame of a new job, 376 by 303: the window opens no smaller than it needs.
  EXPECT_EQ(w.Width(), 376);
  EXPECT_EQ(w.stRAR->Top() + w.stRAR->Height() + 4, w.Height());
  EXPECT_EQ(w.List->Height(), 103);
  std::vector<std::string> misfits;
  w.StatusShown = [&](const std::string&) {
    for (const std::string& m : fw_test::CaptionMisfits(w, {{"List", 5}})) misfits.push_back(m);
  };
  RunToEnd(w);
  w.StatusShown = nullptr;
  EXPECT_EQ(w.ArticlesOtherPosts, 3);
  EXPECT_EQ(w.ArticlesMissing, 2);
  const std::string status = w.stStatus->Text();
  EXPECT_NE(status.find("3 articles were other posts' ("), std::string::npos) << status;
  EXPECT_NE(status.find(w.stPAR->Text() + " is not in the downloads folder"), std::string::npos) << status;
  EXPECT_EQ(ListColumn(w, 5)[0].rfind(
                "Last error: article " + std::to_string(volume.numbers.back()) + " is another post's (", 0),
            0u);
  EXPECT_TRUE(misfits.empty()) << ::testing::PrintToString(misfits);
  EXPECT_TRUE(fw_test::OverlappingControls(w).empty())
      << ::testing::PrintToString(fw_test::OverlappingControls(w));
}

// What a run shows and logs, in the window's own words: the group's server name in the status, the
// skipped entry's article number, the assembly on Bar2 over the file's parts, the body's spelling of the
// file's name, and the debug lines of the loop and the assembly.
TEST_F(OrxDownloaderTest, ARunShowsAndLogsTheWindowsOwnTexts) {
  Code::DebugOn = true;
  // The bodies spell the last file's name in other letter case; the second file's bodies give a name
  // that needs cleaning; the middle one is incomplete and is not combined.
  const Post odd = MakePost("oddname.rar", fw_test::RandomBytes(2000, 12), 1, false, "odd:name.rar");
  const Post left = MakePost("left.rar", fw_test::RandomBytes(2000, 13), 1);
  const Post rar = MakePost("movie.part01.rar", fw_test::RandomBytes(9000, 11), 3, false, "Movie.Part01.RAR");
  for (const Post* p : {&odd, &left, &rar}) Publish(*p);
  const int32_t id = AddJob({odd, left, rar});
  {
    // Part 1 of the last file is listed twice, the second time under an article number of its own.
    const std::string parts = rar.Parts();
    const size_t comma = parts.find(',');
    auto db = Open();
    ASSERT_TRUE(db->Execute("Update RARDownloaderFiles Set Parts=? where Filename=?",
                            {parts.substr(0, comma) + ",1-100-5000" + parts.substr(comma), rar.name}));
    ASSERT_TRUE(db->Execute("Update RARDownloaderFiles Set Complete='n' where Filename='left.rar'"));
  }
  orxDownloader& w = OpenJob(id);
  EXPECT_EQ(w.stRAR->Text(), "movie.part01.rar");
  std::vector<std::string> shown;
  int64_t assemblyBar = -1;
  w.StatusShown = [&](const std::string& text) {
    shown.push_back(text);
    if (text == "Assembling: movie.part01.rar") assemblyBar = w.Bar2->Maximum();
  };
  RunToEnd(w);
  w.StatusShown = nullptr;
  auto seen = [&](const std::string& text) {
    return std::find(shown.begin(), shown.end(), text) != shown.end();
  };
  for (const std::string text :
       {"Selecting group: alt.binaries.sets", "Skipping post 5000. File exists in Parts folder.",
        "Assembling: movie.part01.rar", "Decoding: Movie.Part01.RAR"})
    EXPECT_TRUE(seen(text)) << text;
  EXPECT_FALSE(seen("Selecting group: Pictures"));
  EXPECT_EQ(assemblyBar, 3);
  const std::vector<std::string> asked = Commands("ARTICLE");
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "ARTICLE 5000"), 0);

  // The body's spelling names the file, its row and the RAR label.
  EXPECT_EQ(Folder("Orvex Downloads"), (std::vector<std::string>{"Movie.Part01.RAR", "oddname.rar"}));
  EXPECT_TRUE(Downloaded("Movie.Part01.RAR") == rar.content);
  EXPECT_EQ(ListColumn(w, 0), (std::vector<std::string>{"oddname.rar", "left.rar", "Movie.Part01.RAR"}));
  EXPECT_EQ(w.stRAR->Text(), "Movie.Part01.RAR");

  const std::string log = DebugLog(id);
  const std::string tag = std::to_string(id);
  struct Line {
    std::string where, what;
    bool written;
  };
  const std::vector<Line> lines = {
      {"InitGroup", "Sending Command: GROUP alt.binaries.sets", true},
      {"StartConcat", "Found all the parts for: movie.part01.rar", true},
      {"RARDownloader" + tag + ".Assemble", "Found filename in body of part 1: odd:name.rar", true},
      {"Decoder" + tag + ".Assemble", "Filename from body cleaned: oddname.rar", true},
      {"LookForParts", "Found all the parts for: left.rar. Parts left in parts folder and not combined.",
       true},
      {"GetArticle", "Found all parts for left.rar. Going to next file.", true},
      {"Decode", "Decoding yEnc file: Movie.Part01.RAR", true},
      {"Decode", "Movie.Part01.RAR created. Encoding was yEnc. Bytes = 9,000", true},
      // A name that differs only in letter case is the body's spelling, not another name.
      {"RARDownloader" + tag + ".Assemble", "Found filename in body of part 1: Movie.Part01.RAR", false},
  };
  for (const Line& l : lines)
    EXPECT_EQ(log.find(" - orxDownloader." + l.where + ": " + l.what + "\r\n") != std::string::npos,
              l.written)
        << l.where << ": " << l.what;
}

TEST_F(OrxDownloaderTest, ARefusedLogOnStopsTheRunAndTheDebugLogNeverHoldsThePassword) {
  server->SetAuth({.user = "tester", .password = "secret", .required = true});
  const Post p = MakePost("a.rar", fw_test::RandomBytes(3000, 21), 2);
  Publish(p);
  ASSERT_TRUE(Open()->Execute("Update Servers Set Username='tester', Password='wrong-password'"));
  Code::DebugOn = true;
  orxDownloader& w = OpenJob(AddJob({p}));
  time.emplace();
  RunToEnd(w);
  EXPECT_EQ(w.stStatus->Text(), "481 Authentication failed");
  EXPECT_TRUE(Code::ServerConnectionErrorOpen);
  EXPECT_EQ(w.stStart->Text(), "Start");
  EXPECT_EQ(w.stDelete->TextColor(), 0x0000FFu);
  // The same password is not sent again a minute later.
  time->Advance(120000);
  fw_test::RunUntil([] { return false; }, 200);
  EXPECT_EQ(server->Connections(), 1);
  EXPECT_TRUE(Commands("ARTICLE").empty());
  std::string log = DebugLog(w.ID);
  EXPECT_EQ(log.find("orxDownloader.StartDebugMode: " + Code::orxDebugName), 11u) << log;
  EXPECT_NE(log.find("Sending command to server: AUTHINFO USER tester"), std::string::npos);
  EXPECT_NE(log.find("Sending command to server: AUTHINFO PASS \r\n"), std::string::npos);
  EXPECT_NE(log.find("Error when sending password. Response from news server: 481"), std::string::npos);
  EXPECT_EQ(log.find("wrong-password"), std::string::npos);

  // Put right, the next Start begins the log anew and fetches the job.
  ASSERT_TRUE(Open()->Execute("Update Servers Set Password='secret'"));
  w.TheServerPassword = "secret";
  RunToEnd(w);
  EXPECT_TRUE(Downloaded("a.rar") == p.content);
  EXPECT_FALSE(Code::ServerConnectionErrorOpen);
  log = DebugLog(w.ID);
  EXPECT_EQ(log.find("orxDownloader.StartDebugMode: "), 11u);
  EXPECT_EQ(log.find("481"), std::string::npos);
  EXPECT_EQ(log.find("secret"), std::string::npos);
}

TEST_F(OrxDownloaderTest, StopWhileAnArticleArrivesSignsOffAndALaterStartFetchesItAgain) {
  const Post p = MakePost("slow.rar", fw_test::RandomBytes(60000, 31), 3);
  Publish(p);
  const int32_t id = AddJob({p});
  const int64_t filesID = std::stoll(Column("Select ID from Files")[0]);
  orxDownloader& w = OpenJob(id);
  // Every article stops after its first bytes, so the stop comes while the first arrives however slowly
  // the window reads.
  server->SetDelivery("ARTICLE", {.silentAfterBytes = 2000});
  bool done = false;
  w.RunFinished = [&done] { done = true; };
  std::vector<std::string> shown;
  w.StatusShown = [&](const std::string& text) { shown.push_back(text); };
  w.stStart_MouseUp(0, 0);
  ASSERT_TRUE(fw_test::RunUntil([&] { return w.State == "receiving article"; }));
  const std::string part = PartFileOf(p, filesID, 0);
  EXPECT_TRUE(Code::InActiveFiles(part));
  shown.clear();
  w.stStart_MouseUp(0, 0);
  // The link and Delete come back as soon as the stop is asked.
  EXPECT_EQ(w.stStart->Text(), "Start");
  EXPECT_EQ(w.stDelete->TextColor(), 0x0000FFu);
  EXPECT_EQ(shown, (std::vector<std::string>{"Signing off...", "Done."}));
  EXPECT_EQ(w.State, "logged off");
  EXPECT_TRUE(done);
  w.RunFinished = nullptr;
  w.StatusShown = nullptr;
  EXPECT_FALSE(Code::InActiveFiles(part));
  EXPECT_TRUE(Folder("Orvex Parts").empty());

  // The server reads a command only once it has sent the reply before it: what the stopped run asked is
  // all on record when the server has let that connection go.
  ASSERT_TRUE(fw_test::RunUntil([&] { return server->WaitForDisconnect(std::chrono::milliseconds(0)); }));
  server->SetDelivery("ARTICLE", {});
  // A Start begins with an empty article bar, whatever the last run left in it.
  w.Bar2->SetValue(100);
  int64_t barAtStart = -1;
  w.StatusShown = [&](const std::string& text) {
    if (text == "Connecting to 127.0.0.1...") barAtStart = w.Bar2->Value();
  };
  server->ClearCommands();
  RunToEnd(w);
  w.StatusShown = nullptr;
  EXPECT_EQ(barAtStart, 0);
  EXPECT_TRUE(Downloaded("slow.rar") == p.content);
  std::vector<std::string> expected;
  for (int64_t n : p.numbers) expected.push_back("ARTICLE " + std::to_string(n));
  EXPECT_EQ(Commands("ARTICLE"), expected);
}

// Closed before the assembly thread first runs, or while it joins a file with another queued behind
// it: no half-made file, every part kept, and no claim left to keep other windows from the files.
TEST_F(OrxDownloaderTest, ClosingWhileFilesAreAssembledKeepsTheirPartsAndReleasesEveryClaim) {
  for (const bool whileAssembling : {false, true}) {
    SCOPED_TRACE(whileAssembling);
    [&] {
      TearDown();
      SetUp();
      // Every part lies in the parts folder from an earlier run, so both files are queued at once.
      const Post a = MakePost("a.rar", fw_test::RandomBytes(3000000, 41), 30);
      const Post b = MakePost("b.rar", fw_test::RandomBytes(20000, 42), 2);
      const int32_t id = AddJob({a, b});
      for (const Post* p : {&a, &b})
        for (size_t i = 0; i < p->articles.size(); ++i) SeedPart(*p, i);
      orxDownloader& w = OpenJob(id);
      w.stStart_MouseUp(0, 0);
      ASSERT_TRUE(fw_test::RunUntil([&] {
        return Code::InActiveFiles("a.rar") && Code::InActiveFiles("b.rar") &&
               (!whileAssembling || w.Assembling);
      }));
      w.Close();
      ASSERT_TRUE(fw_test::RunUntil([] { return fw::LiveThreadCount() == 0; }));
      EXPECT_FALSE(Code::InActiveFiles("a.rar"));
      EXPECT_FALSE(Code::InActiveFiles("b.rar"));
      EXPECT_TRUE(Folder("Orvex Downloads").empty());
      EXPECT_EQ(Folder("Orvex Parts").size(), 32u);
      EXPECT_EQ(Column("Select Done from RARDownloaderFiles"), (std::vector<std::string>{"No", "No"}));
      EXPECT_TRUE(Commands("ARTICLE").empty());
    }();
  }
}

TEST_F(OrxDownloaderTest, AFileIsRecordedDoneBeforeItsPartsAreDeleted) {
  const Post p = MakePost("kept.rar", fw_test::RandomBytes(400000, 51), 40);
  const int32_t id = AddJob({p});
  for (size_t i = 0; i < p.articles.size(); ++i) SeedPart(p, i);
  orxDownloader& w = OpenJob(id);
  w.stStart_MouseUp(0, 0);
  // Closed as soon as the file is made, while its parts are being deleted.
  ASSERT_TRUE(fw_test::RunUntil([&] { return w.stFilesDone->Text() == "Files Done: 1"; }));
  w.Close();
  ASSERT_TRUE(fw_test::RunUntil([] { return fw::LiveThreadCount() == 0; }));
  EXPECT_TRUE(Downloaded("kept.rar") == p.content);
  ASSERT_TRUE(fw_test::RunUntil([&] { return Column("Select Done from RARDownloaderFiles")[0] == "Yes"; }));
  EXPECT_EQ(Column("Select Status from Files"), std::vector<std::string>{"Downloaded"});
}

// A file is joined and decoded while the next file's articles arrive; every file comes out whole and
// their outcomes come in the run's order.
TEST_F(OrxDownloaderTest, FilesAreDecodedWhileTheNextOnesArrive) {
  Code::DebugOn = true;
  std::vector<Post> posts = {MakePost("first.rar", fw_test::RandomBytes(600000, 61), 30),
                             MakePost("second.rar", fw_test::RandomBytes(12000, 62), 3)};
  // Small files after them fill the queue: the loop waits for room and goes on.
  for (int i = 0; i < 4; ++i)
    posts.push_back(MakePost("small" + std::to_string(i) + ".rar",
                             fw_test::RandomBytes(2000, static_cast<uint32_t>(63 + i)), 1));
  for (const Post& p : posts) Publish(p);
  orxDownloader& w = OpenJob(AddJob(posts));
  // The second file's articles come slowly, so they are in flight while the first one is decoded.
  server->SetDelivery("ARTICLE", {.chunkBytes = 3000, .delay = std::chrono::milliseconds(2)});
  bool done = false;
  bool overlapped = false;
  w.RunFinished = [&done] { done = true; };
  w.stStart_MouseUp(0, 0);
  ASSERT_TRUE(fw_test::RunUntil(
      [&] {
        if ((w.Assembling || w.Decoding) && w.TheFilename == "second.rar" &&
            (w.State == "sent article" || w.State == "receiving article"))
          overlapped = true;
        return done;
      },
      60000));
  WaitForThreads();
  w.RunFinished = nullptr;
  EXPECT_TRUE(overlapped);
  std::vector<std::string> names;
  for (const Post& p : posts) {
    EXPECT_TRUE(Downloaded(p.name) == p.content) << p.name;
    names.push_back(p.name);
  }
  EXPECT_TRUE(Folder("Orvex Parts").empty());
  EXPECT_EQ(ListColumn(w, 1), std::vector<std::string>(6, "Yes"));
  EXPECT_EQ(w.stFilesDone->Text(), "Files Done: 6");
  EXPECT_EQ(w.stStatus->Text(), "All done!");
  EXPECT_EQ(Commands("ARTICLE").size(), 37u);
  // The outcomes, in the order the files were fetched.
  const std::string log = DebugLog(w.ID);
  std::vector<std::string> made;
  for (size_t at = log.find(" created. Encoding was "); at != std::string::npos;
       at = log.find(" created. Encoding was ", at + 1)) {
    const size_t start = log.rfind(": ", at) + 2;
    made.push_back(log.substr(start, at - start));
  }
  EXPECT_EQ(made, names);
}

// Only yEnc says where a part goes: a UU file whose article the server lacks is not joined without it,
// even where incomplete files are combined. Its parts stay, the row says what is missing, and the run
// counts the file as not made.
TEST_F(OrxDownloaderTest, AUUFileLackingAnArticleIsNotSavedAndItsPartsStay) {
  Code::CombineIncompleteFiles = true;
  const Post u = MakePost("u.part1.rar", fw_test::RandomBytes(9000, 41), 3, true);
  Publish(u, {1});
  server->AddArticle(u.numbers[1], fw_test::FakeArticle{"", "", "", "430 No such article"});
  Code::DebugOn = true;
  const int32_t id = AddJob({u});
  orxDownloader& w = OpenJob(id);
  RunToEnd(w);
  Code::DebugOn = false;
  EXPECT_EQ(w.stStatus->Text(), "Done, but with errors on 1 posts; 1 file left incomplete.");
  // The debug log does not say that every part was found.
  const std::string log = DebugLog(id);
  EXPECT_EQ(log.find("Found all the parts for: u.part1.rar"), std::string::npos) << log;
  EXPECT_NE(log.find(" - orxDownloader.StartConcat: Found the parts that came for: u.part1.rar; part 2 is "
                     "missing on the server.\r\n"),
            std::string::npos)
      << log;
  EXPECT_FALSE(std::filesystem::exists(folder->File("Orvex Downloads/u.part1.rar")));
  EXPECT_EQ(Folder("Orvex Parts").size(), 2u);
  EXPECT_EQ(ListColumn(w, 1), std::vector<std::string>{"No"});
  EXPECT_EQ(ListColumn(w, 5), std::vector<std::string>{
                                  "Incomplete: part 2 is missing (UU cannot be saved with holes). Its parts "
                                  "stay in the parts folder."});
  WaitForThreads();
  EXPECT_EQ(Column("Select Done from RARDownloaderFiles"), std::vector<std::string>{"No"});
  EXPECT_EQ(Column("Select Status from Files"), std::vector<std::string>{"New"});
}

// Damage only the whole file's check sees: the volume is kept as "Damaged" and every part fetched again.
// Made whole by the next run, it takes the kept file's place under its own name; its parts, fetched twice,
// count once, in the row, on the bar and in the record, also in a window opened again, which starts from
// the stored counts.
TEST_F(OrxDownloaderTest, AFileMadeWholeReplacesTheDamagedOneKeptUnderItsName) {
  for (const bool reopen : {false, true}) {
    SCOPED_TRACE(reopen ? "window opened again" : "same window");
    [&] {
      TearDown();
      SetUp();
      Post good = MakePost("set.part01.rar", fw_test::RandomBytes(6000, 42), 3);
      for (std::string& a : good.articles) {
        const size_t at = a.find(" pcrc32=");
        a.erase(at, a.find(' ', at + 1) - at);
      }
      Post damaged = good;
      std::string& art = damaged.articles[1];
      size_t at = art.find("\r\n", art.find("=ypart")) + 40;
      while (!std::isalpha(static_cast<unsigned char>(art[at])) || art[at - 1] == '=') ++at;
      art[at] = art[at] == 'A' ? 'B' : 'A';
      Publish(damaged);
      const int32_t id = AddJob({good});
      orxDownloader* w = &OpenJob(id);
      RunToEnd(*w);
      EXPECT_EQ(ListColumn(*w, 1), std::vector<std::string>{"Damaged"});
      EXPECT_TRUE(Folder("Orvex Parts").empty());
      if (reopen) {
        ASSERT_TRUE(fw_test::RunUntil([&] {
          return Column("Select PartsDone from RARDownloaderFiles") == std::vector<std::string>{"3"};
        }));
        w->Close();
        ASSERT_TRUE(fw_test::RunUntil([&] { return Window(id) == nullptr; }));
        w = &OpenJob(id);
      }

      Publish(good);
      server->ClearCommands();
      RunToEnd(*w);
      EXPECT_EQ(Commands("ARTICLE").size(), 3u);
      EXPECT_EQ(Folder("Orvex Downloads"), std::vector<std::string>{"set.part01.rar"});
      EXPECT_TRUE(Downloaded("set.part01.rar") == good.content);
      EXPECT_EQ(ListColumn(*w, 0), std::vector<std::string>{"set.part01.rar"});
      EXPECT_EQ(ListColumn(*w, 1), std::vector<std::string>{"Yes"});
      EXPECT_EQ(ListColumn(*w, 3), std::vector<std::string>{"3"});
      EXPECT_EQ(w->ExpectedParts, 3);
      EXPECT_EQ(w->PartsDone, 3);
      EXPECT_EQ(w->Bar1->Value(), 100);
      EXPECT_EQ(w->stStatus->Text(), "All done!");
      WaitForThreads();
      ASSERT_TRUE(fw_test::RunUntil([&] {
        return Column("Select Filename || ':' || Done || ':' || PartsDone from RARDownloaderFiles") ==
               std::vector<std::string>{"set.part01.rar:Yes:3"};
      })) << Column("Select Filename || ':' || Done || ':' || PartsDone from RARDownloaderFiles")[0];
    }();
  }
}

// A file whose bodies name it otherwise is made under that name, and its row takes the name once the parts
// it was fetched under are gone.
TEST_F(OrxDownloaderTest, AFileTheBodiesNameOtherwiseIsStoredUnderThatName) {
  const Post p = MakePost("posted.rar", fw_test::RandomBytes(6000, 52), 3, false, "real.rar");
  Publish(p);
  orxDownloader& w = OpenJob(AddJob({p}));
  RunToEnd(w);
  EXPECT_EQ(w.stStatus->Text(), "All done!");
  EXPECT_EQ(Folder("Orvex Downloads"), std::vector<std::string>{"real.rar"});
  EXPECT_TRUE(Downloaded("real.rar") == p.content);
  EXPECT_EQ(ListColumn(w, 0), std::vector<std::string>{"real.rar"});
  EXPECT_TRUE(Folder("Orvex Parts").empty());
  ASSERT_TRUE(fw_test::RunUntil([&] {
    return Column("Select Filename || ':' || Done from RARDownloaderFiles") ==
           std::vector<std::string>{"real.rar:Yes"};
  })) << Column("Select Filename || ':' || Done from RARDownloaderFiles")[0];
}

// A file no record knows under the row's name, while some of the volume's own part files are left: the
// volume is not done, whatever file stands there. Its lacking articles are fetched, and it goes beside the
// user's file, which stays as it is, or, where the file there is the volume itself (a run ended before
// recording it), is taken as that file without a second copy. (With every part left, the same holds:
// WhatAnEndedRunLeftBehindIsCleared.)
TEST_F(OrxDownloaderTest, AVolumeWithSomeOfItsPartFilesLeftIsNotDoneWhateverFileStandsUnderItsName) {
  struct Case {
    const char* label;
    std::function<std::string(const Post&)> there;  // the bytes under the row's name
    std::vector<size_t> seeded;                     // the articles whose part files an earlier run left
    bool beside;                                    // the volume goes beside the file there
  };
  const std::vector<Case> cases = {
      {"the user's file", [](const Post&) { return std::string("the user's own file"); }, {0}, true},
      {"the user's file of the volume's length",
       [](const Post&) { return fw_test::RandomBytes(6000, 75); },
       {0, 2},
       true},
      {"the volume itself", [](const Post& p) { return p.content; }, {0}, false},
      {"the volume itself, two parts left", [](const Post& p) { return p.content; }, {0, 2}, false},
  };
  auto run = [&](const Case& c) {
    TearDown();
    SetUp();
    const Post p = MakeVolume(false, 74);
    Publish(p);
    const int32_t job = AddJob({p});
    for (const size_t i : c.seeded) SeedPart(p, i);
    const std::string there = c.there(p);
    std::filesystem::create_directories(folder->File("Orvex Downloads"));
    fw_test::WriteFileBytes(folder->File("Orvex Downloads/" + kVolume), there);
    const auto thereWritten = WrittenAt("Orvex Downloads/" + kVolume);
    Code::DebugOn = true;
    orxDownloader& w = OpenJob(job);
    RunToEnd(w);
    std::vector<std::string> fetched;
    for (size_t i = 0; i < p.numbers.size(); ++i)
      if (std::find(c.seeded.begin(), c.seeded.end(), i) == c.seeded.end())
        fetched.push_back("ARTICLE " + std::to_string(p.numbers[i]));
    EXPECT_EQ(Commands("ARTICLE"), fetched);
    EXPECT_EQ(w.stStatus->Text(), "All done!");
    const std::string placed = c.beside ? kBeside : kVolume;
    EXPECT_EQ(ListColumn(w, 0), std::vector<std::string>{placed});
    EXPECT_EQ(ListColumn(w, 1), std::vector<std::string>{"Yes"});
    EXPECT_EQ(ListColumn(w, 5), std::vector<std::string>{"File saved OK."});
    EXPECT_EQ(DebugLog(job).find(news::kPresentLog), std::string::npos);
    EXPECT_EQ(Folder("Orvex Downloads"),
              c.beside ? (std::vector<std::string>{kBeside, kVolume}) : std::vector<std::string>{kVolume});
    EXPECT_TRUE(Downloaded(placed) == p.content);
    // The file there is left as it was, whoever's it is.
    EXPECT_TRUE(Downloaded(kVolume) == there);
    EXPECT_EQ(WrittenAt("Orvex Downloads/" + kVolume), thereWritten);
    EXPECT_TRUE(Folder("Orvex Parts").empty());
    EXPECT_EQ(Records(), std::vector<std::string>{placed + ":Made"});
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    run(c);
  }
}

// What a run that was ended left behind: a volume made but not recorded, with all its parts; the parts of a
// volume recorded made; the job's temporary files. The job's window clears them, and leaves alone a file
// of the name that the parts do not make (the post's own goes beside it: its parts say it is not done) and
// other jobs' temporary files.
TEST_F(OrxDownloaderTest, WhatAnEndedRunLeftBehindIsCleared) {
  const Post made = MakePost("made.part1.rar", fw_test::RandomBytes(4000, 43), 2);
  const Post other = MakePost("other.part2.rar", fw_test::RandomBytes(4000, 44), 2);
  const Post done = MakePost("done.part3.rar", fw_test::RandomBytes(4000, 45), 2);
  const int32_t id = AddJob({made, other, done});
  ASSERT_TRUE(Open()->Execute("Update RARDownloaderFiles Set Done='Yes' where Filename=?", {done.name}));
  for (const Post* p : {&made, &other, &done})
    for (size_t i = 0; i < 2; ++i) SeedPart(*p, i);
  std::filesystem::create_directories(folder->File("Orvex Downloads"));
  fw_test::WriteFileBytes(folder->File("Orvex Downloads/made.part1.rar"), made.content);
  const std::string users = fw_test::RandomBytes(4000, 46);
  fw_test::WriteFileBytes(folder->File("Orvex Downloads/other.part2.rar"), users);
  const std::string mine = std::to_string(id);
  const std::string theirs = std::to_string(id + 10);
  for (const std::string& left :
       {"Orvex Parts/dvtemppart" + mine + ".txt", "Orvex Downloads/dvtemp" + mine,
        "Orvex Downloads/dvtemp" + mine + "+", "Orvex Parts/dvtemppart" + theirs + ".txt",
        "Orvex Downloads/dvtemp" + theirs})
    fw_test::WriteFileBytes(folder->File(left), "half written");
  orxDownloader& w = OpenJob(id);
  EXPECT_EQ(Folder("Orvex Downloads"),
            (std::vector<std::string>{"dvtemp" + theirs, "made.part1.rar", "other.part2.rar"}));
  RunToEnd(w);
  EXPECT_TRUE(Commands("ARTICLE").empty());
  EXPECT_EQ(ListColumn(w, 1), (std::vector<std::string>{"Yes", "Yes", "Yes"}));
  EXPECT_EQ(ListColumn(w, 5),
            (std::vector<std::string>{"File saved OK.", "File saved OK.", "File already done."}));
  EXPECT_TRUE(Downloaded("made.part1.rar") == made.content);
  EXPECT_TRUE(Downloaded("other.part2.rar") == users);
  EXPECT_TRUE(Downloaded("other.part2 (2).rar") == other.content);
  EXPECT_EQ(Folder("Orvex Downloads"), (std::vector<std::string>{"dvtemp" + theirs, "made.part1.rar",
                                                                 "other.part2 (2).rar", "other.part2.rar"}));
  // The one part file left is the done volume's, which the row's mark alone does not tell.
  EXPECT_EQ(Folder("Orvex Parts").size(), 1u);
  EXPECT_EQ(w.stStatus->Text(), "All done!");
  WaitForThreads();
  EXPECT_EQ(Column("Select Done from RARDownloaderFiles Order by ID"),
            (std::vector<std::string>{"Yes", "Yes", "Yes"}));
}

// A name no file in the downloads folder can have is a failure, not a file found there.
TEST_F(OrxDownloaderTest, ANameTooLongForTheDownloadsFolderIsAFailure) {
  const Post p = MakePost(std::string(300, 'n') + ".rar", fw_test::RandomBytes(1000, 47), 1);
  Publish(p);
  orxDownloader& w = OpenJob(AddJob({p}));
  RunToEnd(w);
  EXPECT_TRUE(Commands("ARTICLE").empty());
  EXPECT_EQ(ListColumn(w, 5),
            std::vector<std::string>{"The file name cannot be used in the downloads folder."});
  // It never had parts, and nothing was decoded.
  EXPECT_EQ(w.stStatus->Text(), "Done, but 1 file name cannot be used in the downloads folder.");
  EXPECT_TRUE(Folder("Orvex Parts").empty());
}

// yEnc parts without "=ypart" whose subject counts one part more than was posted, though every byte of the
// file came: a damaged part does not hold the file back for good. It is kept for repair, the damaged part
// fetched again, and the next run makes it whole under its own name.
TEST_F(OrxDownloaderTest, AWholeFileWhosePostIsCountedIncompleteIsKeptAndItsDamagedPartFetchedAgain) {
  Code::CombineIncompleteFiles = true;
  Post good = MakePost("whole.part4.rar", fw_test::RandomBytes(6000, 54), 3);
  for (std::string& a : good.articles) {
    const size_t at = a.find("=ypart");
    a.erase(at, a.find('\n', at) + 1 - at);
  }
  good.subjectParts = 4;
  Post damaged = good;
  std::string& art = damaged.articles[1];
  size_t at = art.find("\r\n", art.find("=ybegin")) + 40;
  while (!std::isalpha(static_cast<unsigned char>(art[at])) || art[at - 1] == '=') ++at;
  art[at] = art[at] == 'A' ? 'B' : 'A';
  Publish(damaged);
  orxDownloader& w = OpenJob(AddJob({good}, "n"));
  RunToEnd(w);
  EXPECT_EQ(ListColumn(w, 1), std::vector<std::string>{"Damaged"});
  EXPECT_EQ(ListColumn(w, 5),
            std::vector<std::string>{"Damaged: checksum mismatch, saved at full length for repair."});
  EXPECT_EQ(Folder("Orvex Parts").size(), 2u);
  const std::string kept = Downloaded("whole.part4.rar");
  ASSERT_EQ(kept.size(), 6000u);
  EXPECT_TRUE(kept.substr(4000) == good.content.substr(4000));

  Publish(good);
  server->ClearCommands();
  RunToEnd(w);
  EXPECT_EQ(Commands("ARTICLE"), std::vector<std::string>{"ARTICLE " + std::to_string(good.numbers[1])});
  EXPECT_EQ(Folder("Orvex Downloads"), std::vector<std::string>{"whole.part4.rar"});
  EXPECT_TRUE(Downloaded("whole.part4.rar") == good.content);
  EXPECT_EQ(ListColumn(w, 1), std::vector<std::string>{"Yes"});
  EXPECT_TRUE(Folder("Orvex Parts").empty());
}

// A made file takes its name only once the suite's record of it is stored, so a run that ends at any point
// leaves no file the record does not know. While another writer holds the token the file waits under its
// temporary name with every part kept; the run ended there (the window closed) leaves no file under the
// name, and the record whose file never came is dropped by the next run, which makes the file from its
// parts.
TEST_F(OrxDownloaderTest, AFileTakesItsNameOnlyOnceItsRecordIsStored) {
  const Post p = MakePost("held.rar", fw_test::RandomBytes(4000, 55), 2);
  Publish(p);
  const int32_t id = AddJob({p});
  orxDownloader& w = OpenJob(id);
  // Another writer holds the token (given back however the test ends): no record can be stored yet.
  app_test::HeldToken token;
  ASSERT_TRUE(token.Take());
  w.stStart_MouseUp(0, 0);
  // Decoded and checked, the file waits for its record under its temporary name.
  const std::string temp = news::RunOutputTemp(id);
  ASSERT_TRUE(fw_test::RunUntil([&] {
    return std::filesystem::exists(folder->File("Orvex Downloads/" + temp)) && !w.Assembling && !w.Decoding;
  }));
  EXPECT_EQ(Folder("Orvex Downloads"), std::vector<std::string>{temp});
  EXPECT_EQ(Folder("Orvex Parts").size(), 2u);
  w.Close();
  ASSERT_TRUE(fw_test::RunUntil([&] { return Window(id) == nullptr && !Code::InActiveFiles("held.rar"); }));
  EXPECT_TRUE(Folder("Orvex Downloads").empty());
  EXPECT_EQ(Folder("Orvex Parts").size(), 2u);
  token.Release();
  ASSERT_EQ(Records(), std::vector<std::string>{"held.rar:Made"});
  server->ClearCommands();
  orxDownloader& again = OpenJob(id);
  RunToEnd(again);
  EXPECT_TRUE(Commands("ARTICLE").empty());
  EXPECT_EQ(Folder("Orvex Downloads"), std::vector<std::string>{"held.rar"});
  EXPECT_TRUE(Downloaded("held.rar") == p.content);
  EXPECT_TRUE(Folder("Orvex Parts").empty());
  EXPECT_EQ(ListColumn(again, 1), std::vector<std::string>{"Yes"});
  EXPECT_EQ(Column("Select Done from RARDownloaderFiles"), std::vector<std::string>{"Yes"});
  EXPECT_EQ(Records(), std::vector<std::string>{"held.rar:Made"});
}

// The user sorts the list while a made file waits for its record: each file's outcome still shows in its
// own row.
TEST_F(OrxDownloaderTest, AListSortedWhileAFileIsRecordedShowsEachOutcomeInItsOwnRow) {
  Code::CombineIncompleteFiles = true;
  const Post made = MakePost("a.rar", fw_test::RandomBytes(3000, 57), 1);
  const Post kept = MakePost("b.rar", fw_test::RandomBytes(6000, 58), 3);
  Publish(made);
  Publish(kept, {1});
  const int32_t id = AddJob({made, kept});
  orxDownloader& w = OpenJob(id);
  app_test::HeldToken token;
  ASSERT_TRUE(token.Take());
  bool done = false;
  w.RunFinished = [&done] { done = true; };
  w.stStart_MouseUp(0, 0);
  ASSERT_TRUE(fw_test::RunUntil([&] {
    return std::filesystem::exists(folder->File("Orvex Downloads/" + news::RunOutputTemp(id))) &&
           !w.Assembling && !w.Decoding;
  }));
  w.List->SetSortedColumn(0);
  w.List->SetColumnSortDirection(-1);
  w.List->Sort();
  ASSERT_EQ(ListColumn(w, 0), (std::vector<std::string>{"b.rar", "a.rar"}));
  token.Release();
  ASSERT_TRUE(fw_test::RunUntil([&] { return done; }, 30000)) << w.stStatus->Text();
  WaitForThreads();
  w.RunFinished = nullptr;
  EXPECT_EQ(ListColumn(w, 1), (std::vector<std::string>{"Incomplete", "Yes"}));
  EXPECT_EQ(ListColumn(w, 5)[1], "File saved OK.");
}

// Less than a kilobyte received shows 0 kb, never a bare "kb".
TEST_F(OrxDownloaderTest, TheFirstBytesOfAnArticleShowZeroKilobytes) {
  const Post p = MakePost("slow.rar", fw_test::RandomBytes(6000, 56), 1);
  Publish(p);
  const int32_t id = AddJob({p});
  orxDownloader& w = OpenJob(id);
  time.emplace();
  server->SetDelivery("ARTICLE", {.silentAfterBytes = 500, .times = 1});
  w.stStart_MouseUp(0, 0);
  ASSERT_TRUE(
      fw_test::RunUntil([&] { return w.State == "receiving article" && w.News->BytesAvailable() == 500; }));
  time->Advance(1000);
  EXPECT_EQ(w.stStatus->Text(), "Receiving post: 0kb - Part: 1 - slow.rar");
  w.Close();
  ASSERT_TRUE(fw_test::RunUntil([&] { return Window(id) == nullptr; }));
}

}  // namespace
