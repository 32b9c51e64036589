// The downloader against the fake news server: yEnc, UU and Base64 posts fetched whole and in awkward
// pieces, a missing article, a dropped connection and its reconnect, a refused log-on, parts already on
// disk, a corrupted article, and two posts of one file name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFontMetrics>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

#include "app/CodeGlobals.h"
#include "app/CodeWindowMethods.h"
#include "browser/Fennick.h"
#include "browser/FennickHandOffs.h"
#include "browser_download/DownloaderTestSupport.h"
#include "browser_download/SameNameCases.h"
#include "framework/Clock.h"
#include "framework/Digest.h"
#include "framework/ListBox.h"
#include "framework/ProgressBar.h"
#include "framework/StaticText.h"
#include "framework/Thread.h"
#include "framework/Timer.h"
#include "news/HeaderAnalysis.h"
#include "news/KeptCrc.h"
#include "news/KeptFileTestSupport.h"
#include "news/PartFile.h"
#include "news/PostFile.h"
#include "news/ScanProfile.h"
#include "support/CaptionFit.h"
#include "support/FakeNewsServer.h"
#include "support/FileModes.h"
#include "support/TestApp.h"

namespace {

using download_test::Enc;
using download_test::MakePost;
using download_test::Post;

class DownloaderTest : public app_test::SuiteTest {
 protected:
  void SetUp() override {
    SuiteTest::SetUp();
    app->Event_Open();
    server = std::make_unique<fw_test::FakeNewsServer>();
    server->AddGroup("alt.binaries.test", 100, 1, 100);
    settings.port = server->Port();
    opened.clear();
    fw::Desktop::SetLauncher([this](const std::string& u) {
      opened.push_back(u);
      return true;
    });
  }
  void TearDown() override {
    fw::Desktop::SetLauncher({});
    // The writers the closing windows start sleep on the clock: the real one from here on.
    fw::SetClock(nullptr);
    SuiteTest::TearDown();
    server.reset();
  }

  int64_t Publish(const Post& p, std::vector<size_t> order = {}) {
    for (size_t i = 0; i < p.articles.size(); ++i) server->AddArticle(p.numbers[i], p.articles[i]);
    auto db = Open();
    return download_test::InsertFilesRow(*db, p, 1, std::move(order));
  }

  // Runs a download to its end (or its stop) and returns the window; `shown`, when given, gets every text
  // its status line shows.
  fnkDownloader* Run(const std::vector<int64_t>& ids, std::vector<std::string>* shown = nullptr) {
    fnkDownloader* w = download_test::StartDownload(settings, ids);
    if (shown) w->stStatus->Changed = [w, shown] { shown->push_back(w->stStatus->Text()); };
    bool done = false;
    w->RunFinished = [&done] { done = true; };
    EXPECT_TRUE(fw_test::RunUntil([&] { return done; }, 30000));
    EXPECT_TRUE(fw_test::RunUntil([&] { return fw::LiveThreadCount() == 0; }, 10000));
    w->RunFinished = nullptr;
    if (shown) w->stStatus->Changed = nullptr;
    return w;
  }

  // Hands the rows to downloader number 7 as the browser does.
  bool HandOff(int64_t id) { return HandOff(std::vector<int64_t>{id}); }
  bool HandOff(const std::vector<int64_t>& ids) {
    fnkDownloader::RegisterWindowMethods();
    fnkDownloaderStart start;
    start.ID = 7;
    start.TheServerName = "Test server";
    start.TheServerURL = "127.0.0.1";
    start.TheServerPort = server->Port();
    start.TheGroupGroupname = "alt.binaries.test";
    start.TheExt = "avi";
    start.fParts = fw::FolderItem::ApplicationFolder().Child("Fennick Parts");
    start.fDownloads = fw::FolderItem::ApplicationFolder().Child("Fennick Downloads");
    for (const int64_t id : ids) start.ids.push_back(std::to_string(id));
    const bool called = Code::CallWindowMethod<StartDownloaderMethod>(kStartDownloaderMethod, start);
    Code::UnregisterWindowMethod(kStartDownloaderMethod);
    return called;
  }

  std::string Downloads(const std::string& name) { return folder->File("Fennick Downloads/" + name); }
  std::vector<std::string> Parts() { return download_test::FolderNames(folder->File("Fennick Parts")); }
  std::vector<std::string> ArticleCommands() {
    std::vector<std::string> out;
    for (const auto& c : server->Commands())
      if (c.rfind("ARTICLE", 0) == 0) out.push_back(c);
    return out;
  }
  std::string Status(int64_t id) {
    return Column("Select Status from Files where ID=" + std::to_string(id)).at(0);
  }

  std::unique_ptr<fw_test::FakeNewsServer> server;
  download_test::ServerSettings settings;
  std::vector<std::string> opened;
};

TEST_F(DownloaderTest, FetchesEveryEncodingWholeAndInAwkwardPieces) {
  struct Case {
    const char* label;
    size_t chunk;
  };
  // Pieces of an odd size cut status lines, headers and terminator lines at many places.
  for (const Case c : {Case{"whole", 0}, Case{"pieces", 251}}) {
    SCOPED_TRACE(c.label);
    [&] {
      TearDown();
      SetUp();
      if (c.chunk) server->SetDelivery("ARTICLE", {.chunkBytes = c.chunk});
      Code::DebugOn = true;
      const Post y = MakePost("movie.bin", fw_test::RandomBytes(9000, 1) + "\r\n.\r\n..", Enc::Yenc, 3, 10);
      const Post u = MakePost("picture.jpg", fw_test::RandomBytes(5000, 2), Enc::UU, 2, 20);
      const Post b = MakePost("sound.wav", fw_test::RandomBytes(4000, 3), Enc::Base64, 2, 30);
      const std::vector<int64_t> ids = {Publish(y, {2, 0, 1}), Publish(u), Publish(b)};
      fnkDownloader* w = Run(ids);
      EXPECT_TRUE(fw_test::ReadFileBytes(Downloads("movie.bin")) == y.content);
      EXPECT_TRUE(fw_test::ReadFileBytes(Downloads("picture.jpg")) == u.content);
      EXPECT_TRUE(fw_test::ReadFileBytes(Downloads("sound.wav")) == b.content);
      EXPECT_EQ(w->stStatus->Text(), "All done!");
      EXPECT_EQ(w->FilesCreated, 3);
      EXPECT_TRUE(Parts().empty());
      // Articles are requested in part-list order.
      EXPECT_EQ(ArticleCommands(),
                (std::vector<std::string>{"ARTICLE 12", "ARTICLE 10", "ARTICLE 11", "ARTICLE 20",
                                          "ARTICLE 21", "ARTICLE 30", "ARTICLE 31"}));
      ASSERT_TRUE(fw_test::RunUntil([&] { return Status(ids[2]) == "Downloaded"; }));
      for (int64_t id : ids) EXPECT_EQ(Status(id), "Downloaded");
      EXPECT_EQ(opened.size(), 1u);
      Code::DebugOn = false;
      const std::string log =
          fw_test::ReadFileBytes(folder->File("Fennick-Debug" + std::to_string(w->ID) + ".txt"));
      EXPECT_NE(log.find(" - fnkDownloader.Assemble: Deleting part files...\r\n"), std::string::npos);
      // One line end per entry, never an empty line.
      EXPECT_EQ(log.find("\n\n"), std::string::npos);
      EXPECT_EQ(log.find("\n\r\n"), std::string::npos);
    }();
  }
}

TEST_F(DownloaderTest, TheBrowsersHandOffStartsARun) {
  const Post y = MakePost("handed.avi", fw_test::RandomBytes(4000, 13), Enc::Yenc, 2, 130);
  const int64_t id = Publish(y);
  ASSERT_TRUE(HandOff(id));
  ASSERT_TRUE(fw_test::RunUntil([&] { return Status(id) == "Downloaded"; }));
  EXPECT_TRUE(fw_test::ReadFileBytes(Downloads("handed.avi")) == y.content);
}

// An article the server lacks is counted apart from one it refused (a reply without an end, given up by
// the session, is counted as refused too); either way the file's other parts stay and the next article
// is asked for.
TEST_F(DownloaderTest, AFailedArticleIsSkippedCountedByItsKindAndTheFilesPartsStay) {
  struct Case {
    const char* label;
    std::optional<std::string> reply;  // none: the server does not have article 41
    int32_t missing;
    int32_t refused;
    std::string status;
  };
  const Case cases[] = {
      {"missing", std::nullopt, 1, 0,
       "Done, 1 file created; 1 article missing on the server; 1 file incomplete."},
      {"refused", "502 Permission denied", 0, 1,
       "Done, 1 file created; 1 article refused or sent without an end; 1 file incomplete."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TearDown();
    SetUp();
    const Post y = MakePost("archive.bin", fw_test::RandomBytes(6000, 4), Enc::Yenc, 3, 40);
    const Post ok = MakePost("other.bin", fw_test::RandomBytes(3000, 5), Enc::Yenc, 1, 50);
    for (size_t i = 0; i < y.articles.size(); ++i)
      if (i != 1 || c.reply) server->AddArticle(y.numbers[i], y.articles[i]);
    if (c.reply)
      server->SetOverride([reply = *c.reply](const std::string& line) -> std::optional<std::string> {
        if (line == "ARTICLE 41") return reply;
        return std::nullopt;
      });
    auto db = Open();
    const int64_t id = download_test::InsertFilesRow(*db, y, 1);
    const int64_t id2 = Publish(ok);
    fnkDownloader* w = Run({id, id2});
    EXPECT_FALSE(std::filesystem::exists(Downloads("archive.bin")));
    EXPECT_TRUE(fw_test::ReadFileBytes(Downloads("other.bin")) == ok.content);
    EXPECT_EQ(Parts(), (std::vector<std::string>{download_test::PartFileOf(y, id, 1),
                                                 download_test::PartFileOf(y, id, 3)}));
    EXPECT_EQ(w->ArticlesMissing, c.missing);
    EXPECT_EQ(w->ArticlesRefused, c.refused);
    EXPECT_EQ(Status(id), "Ready");
    EXPECT_EQ(w->stStatus->Text(), c.status);
  }
}

// What a run makes for the user follows the umask, as cp and tar make files and folders: the downloads
// folder and the file made in it. What the downloader keeps for itself stays its owner's alone: the parts
// folder, the part files of a file that still lacks one, and the debug log.
TEST_F(DownloaderTest, DownloadsFollowTheUmaskWhileThePartsStayPrivate) {
  for (const mode_t mask : fw_test::kUmasks) {
    SCOPED_TRACE("umask " + fw_test::Octal(mask));
    [&] {
      TearDown();
      fw_test::UmaskScope umask(mask);
      SetUp();
      Code::DebugOn = true;
      const Post lacking = MakePost("lacking.bin", fw_test::RandomBytes(6000, 6), Enc::Yenc, 3, 60);
      const Post made = MakePost("made.bin", fw_test::RandomBytes(3000, 7), Enc::Yenc, 2, 70);
      for (size_t i = 0; i < lacking.articles.size(); ++i)
        if (i != 1) server->AddArticle(lacking.numbers[i], lacking.articles[i]);
      const int64_t id = download_test::InsertFilesRow(*Open(), lacking, 1);
      const int64_t id2 = Publish(made);
      // The downloader makes both folders itself.
      ASSERT_FALSE(std::filesystem::exists(folder->File("Fennick Downloads")));
      ASSERT_FALSE(std::filesystem::exists(folder->File("Fennick Parts")));
      ASSERT_TRUE(HandOff({id, id2}));
      ASSERT_TRUE(fw_test::RunUntil([&] { return Status(id2) == "Downloaded"; }, 30000));
      EXPECT_TRUE(fw_test::RunUntil([] { return fw::LiveThreadCount() == 0; }));
      Code::DebugOn = false;
      EXPECT_TRUE(fw_test::ReadFileBytes(Downloads("made.bin")) == made.content);
      EXPECT_EQ(fw_test::ModeOf(folder->File("Fennick Downloads")), fw_test::UserFolderMode(mask));
      EXPECT_EQ(fw_test::ModeOf(Downloads("made.bin")), fw_test::UserFileMode(mask));
      EXPECT_EQ(fw_test::ModeOf(folder->File("Fennick Parts")), "0700");
      EXPECT_EQ(Parts(), (std::vector<std::string>{download_test::PartFileOf(lacking, id, 1, 0, 0),
                                                   download_test::PartFileOf(lacking, id, 3, 0, 0)}));
      for (const std::string& name : Parts())
        EXPECT_EQ(fw_test::ModeOf(folder->File("Fennick Parts/" + name)), "0600") << name;
      EXPECT_EQ(fw_test::ModeOf(folder->File("Fennick-Debug7.txt")), "0600");
    }();
  }
}

// The last status line says what was not made: "All done!" alone only when every file was.
TEST_F(DownloaderTest, TheEndOfTheRunTellsWhatWasNotMade) {
  struct Case {
    const char* label;
    std::function<void(const Post&, int64_t)> before;
    std::string status;
    size_t asked;
  };
  const Case cases[] = {
      {"every file there already",
       [this](const Post& p, int64_t id) {
         std::filesystem::create_directories(folder->File("Fennick Downloads"));
         fw_test::WriteFileBytes(Downloads(p.filename), p.content);
         auto db = Open();
         db->Execute("Update Files Set Status='Downloaded' where ID=?", {fw::SqlValue(id)});
       },
       "All done! Every file was in the Download folder already.", 0},
      // No part file can be written where a file stands in for the parts folder.
      {"part files unwritable",
       [this](const Post&, int64_t) {
         fw_test::WriteFileBytes(folder->File("Fennick Parts"), "not a folder");
       },
       "Done, 0 files created; 1 file incomplete; 2 part files could not be written.", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TearDown();
    SetUp();
    const Post p = MakePost("outcome.bin", fw_test::RandomBytes(3000, 40), Enc::Yenc, 2, 700);
    const int64_t id = Publish(p);
    c.before(p, id);
    fnkDownloader* w = Run({id});
    EXPECT_EQ(w->stStatus->Text(), c.status);
    EXPECT_EQ(ArticleCommands().size(), c.asked);
    EXPECT_TRUE(opened.empty());
    // Nothing made: the browser is not asked.
    EXPECT_FALSE(fw::Single<Fennick>::IsOpen());
  }
}

TEST_F(DownloaderTest, DroppedConnectionReconnectsAtOnceAndLosesNothing) {
  auto clock = std::make_shared<fw::ManualClock>();
  fw::SetClock(clock);
  const Post y = MakePost("big.bin", fw_test::RandomBytes(20000, 6), Enc::Yenc, 4, 60);
  const int64_t id = Publish(y);
  // The first article is cut off half way; the connection is closed under it.
  server->SetDelivery("ARTICLE", {.dropAfterBytes = 3000, .times = 1});
  // The clock stands still: no watchdog minute passes, the close alone brings the new connection.
  fnkDownloader* w = Run({id});
  EXPECT_EQ(server->Connections(), 2);
  EXPECT_TRUE(fw_test::ReadFileBytes(Downloads("big.bin")) == y.content);
  EXPECT_EQ(w->stStatus->Text(), "All done!");
  std::vector<std::string> asked = ArticleCommands();
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "ARTICLE 60"), 2);
  asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
  std::vector<std::string> once;
  for (const std::string& a : asked)
    if (std::find(once.begin(), once.end(), a) == once.end()) once.push_back(a);
  EXPECT_EQ(once, (std::vector<std::string>{"ARTICLE 60", "ARTICLE 61", "ARTICLE 62", "ARTICLE 63"}));
}

// Silence is still the watchdog's: a warning after 30 seconds, a new connection after 60, and the same
// article asked for again on it.
TEST_F(DownloaderTest, SilenceReconnectsAfterAMinute) {
  auto clock = std::make_shared<fw::ManualClock>();
  fw::SetClock(clock);
  const Post y = MakePost("quiet.bin", fw_test::RandomBytes(4000, 41), Enc::Yenc, 1, 710);
  const int64_t id = Publish(y);
  server->SetDelivery("ARTICLE", {.silent = true, .times = 1});
  fnkDownloader* w = download_test::StartDownload(settings, {id});
  bool done = false;
  w->RunFinished = [&done] { done = true; };
  ASSERT_TRUE(fw_test::RunUntil([&] { return ArticleCommands().size() == 1; }));
  clock->Advance(31000);
  EXPECT_EQ(w->stStatus->Text().rfind("No response since ", 0), 0u) << w->stStatus->Text();
  EXPECT_EQ(server->Connections(), 1);
  clock->Advance(30000);
  ASSERT_TRUE(fw_test::RunUntil([&] { return done; }));
  EXPECT_EQ(server->Connections(), 2);
  EXPECT_EQ(ArticleCommands(), (std::vector<std::string>{"ARTICLE 710", "ARTICLE 710"}));
  EXPECT_TRUE(fw_test::ReadFileBytes(Downloads("quiet.bin")) == y.content);
}

TEST_F(DownloaderTest, RefusedLogOnStopsAndSaysWhy) {
  server->SetAuth({.user = "tester", .password = "secret", .required = true});
  const Post y = MakePost("x.bin", fw_test::RandomBytes(1000, 7), Enc::Yenc, 1, 70);
  const int64_t id = Publish(y);
  auto clock = std::make_shared<fw::ManualClock>();
  fw::SetClock(clock);
  settings.user = "tester";
  settings.password = "wrong-password";
  Code::DebugOn = true;
  fnkDownloader* w = Run({id});
  EXPECT_TRUE(w->Stopped);
  EXPECT_EQ(w->stStatus->Text(), "481 Authentication failed");
  EXPECT_TRUE(Code::ServerConnectionErrorOpen);
  // No reconnect re-sends the password a minute later.
  clock->Advance(120000);
  w->TheTimer_Action();
  fw_test::RunUntil([] { return false; }, 200);
  EXPECT_EQ(server->Connections(), 1);
  const std::string log =
      fw_test::ReadFileBytes(folder->File("Fennick-Debug" + std::to_string(w->ID) + ".txt"));
  EXPECT_NE(log.find("AUTHINFO USER tester"), std::string::npos);
  EXPECT_EQ(log.find("wrong-password"), std::string::npos);
  // The quoted reply ends the entry: one line end, no empty line after it.
  EXPECT_NE(log.find("Response from news server: 481 Authentication failed\r\n"), std::string::npos);
  EXPECT_EQ(log.find("\n\n"), std::string::npos);
  EXPECT_EQ(log.find("\n\r\n"), std::string::npos);
  Code::DebugOn = false;
}

TEST_F(DownloaderTest, PartsAlreadyOnDiskAreNotFetchedAgain) {
  const Post y = MakePost("kept.bin", fw_test::RandomBytes(7000, 8), Enc::Yenc, 3, 80);
  const int64_t id = Publish(y);
  // An earlier run stored parts 1 and 3.
  std::filesystem::create_directories(folder->File("Fennick Parts"));
  for (int i : {0, 2})
    fw_test::WriteFileBytes(folder->File("Fennick Parts/" + download_test::PartFileOf(y, id, i + 1)),
                            "220 0 <x> article\r\n" + y.articles[static_cast<size_t>(i)] + ".\r\n");
  Run({id});
  EXPECT_TRUE(fw_test::ReadFileBytes(Downloads("kept.bin")) == y.content);
  EXPECT_EQ(ArticleCommands(), std::vector<std::string>{"ARTICLE 81"});
}

// Every part of a file on disk already: its first entry has it made without a word to the server, its
// later entries are skipped as the finished file's, and the end of the run opens the browser the user
// had closed, which says whether to open the downloads folder.
TEST_F(DownloaderTest, AFileWhosePartsAreAllOnDiskIsMadeAndItsOtherEntriesSkipped) {
  const Post y = MakePost("whole.bin", fw_test::RandomBytes(7000, 47), Enc::Yenc, 3, 90);
  const int64_t id = Publish(y);
  std::filesystem::create_directories(folder->File("Fennick Parts"));
  for (int i = 1; i <= 3; ++i)
    fw_test::WriteFileBytes(folder->File("Fennick Parts/" + download_test::PartFileOf(y, id, i)),
                            "220 0 <x> article\r\n" + y.articles[static_cast<size_t>(i - 1)] + ".\r\n");
  if (Fennick* f = fw::Single<Fennick>::Peek()) f->Close();
  ASSERT_FALSE(fw::Single<Fennick>::IsOpen());
  Code::DebugOn = true;
  fnkDownloader* w = Run({id});
  Code::DebugOn = false;
  EXPECT_TRUE(fw_test::ReadFileBytes(Downloads("whole.bin")) == y.content);
  EXPECT_TRUE(ArticleCommands().empty());
  EXPECT_EQ(w->stStatus->Text(), "All done!");
  const std::string log =
      fw_test::ReadFileBytes(folder->File("Fennick-Debug" + std::to_string(w->ID) + ".txt"));
  for (const char* n : {"91", "92"})
    EXPECT_NE(
        log.find(std::string("Skipping post ") + n + ". File already present in Download folder: whole.bin"),
        std::string::npos)
        << n << "\n"
        << log;
  ASSERT_TRUE(fw::Single<Fennick>::IsOpen());
  EXPECT_TRUE(fw::Single<Fennick>::Peek()->Visible());
  EXPECT_EQ(opened.size(), 1u);
}

TEST_F(DownloaderTest, ACorruptedArticleIsDroppedAndTheGoodPartAndTheRowStay) {
  const Post y = MakePost("broken.bin", fw_test::RandomBytes(6000, 9), Enc::Yenc, 2, 90);
  Post bad = y;
  // One data byte changed: the part's checksum no longer matches.
  std::string& a = bad.articles[1];
  const size_t data = a.find("=ypart");
  a[a.find('\n', data) + 5] ^= 0x01;
  const int64_t id = Publish(bad);
  fnkDownloader* w = Run({id});
  EXPECT_FALSE(std::filesystem::exists(Downloads("broken.bin")));
  EXPECT_EQ(download_test::FolderNames(folder->File("Fennick Downloads")).size(), 0u);
  // The damaged article is fetched again by a later download; the good one is kept.
  EXPECT_EQ(Parts(), std::vector<std::string>{download_test::PartFileOf(y, id, 1)});
  EXPECT_EQ(Status(id), "Ready");
  EXPECT_EQ(w->FilesFailed, 1);
  // Assembled, so done; not decoded, so not created.
  EXPECT_EQ(w->stFilesDone->Text(), "Files Done: 1");
  EXPECT_EQ(w->FilesCreated, 0);
  // Its damaged part was deleted: the end of the run does not say the parts stay.
  EXPECT_EQ(w->stStatus->Text(),
            "Done, 0 files created; 1 file could not be decoded (its damaged parts will be fetched again).");
}

TEST_F(DownloaderTest, TwoPostsOfOneNameNeverMixAndNeitherIsOverwritten) {
  const Post first = MakePost("same.bin", fw_test::RandomBytes(5000, 10), Enc::Yenc, 2, 100);
  Post second = MakePost("same.bin", fw_test::RandomBytes(5000, 11), Enc::Yenc, 2, 110);
  download_test::SetPoster(second, "Someone Else <else@drovana.test>");
  const int64_t a = Publish(first);
  const int64_t b = Publish(second);
  // A file of that name the user already has stays as it is.
  std::filesystem::create_directories(folder->File("Fennick Downloads"));
  fw_test::WriteFileBytes(Downloads("same.bin"), "the user's own file");
  std::vector<std::string> shown;
  const fnkDownloader* w = Run({a, b}, &shown);
  EXPECT_EQ(fw_test::ReadFileBytes(Downloads("same.bin")), "the user's own file");
  EXPECT_TRUE(fw_test::ReadFileBytes(Downloads("same (2).bin")) == first.content);
  EXPECT_TRUE(fw_test::ReadFileBytes(Downloads("same (3).bin")) == second.content);
  EXPECT_EQ(download_test::FolderNames(folder->File("Fennick Downloads")).size(), 3u);
  // The window names where each went: under the rows' name the user would find their own file.
  std::erase_if(shown, [](const std::string& text) { return !text.starts_with("Saved as"); });
  EXPECT_EQ(shown, (std::vector<std::string>{"Saved as same (2).bin", "Saved as same (3).bin"}));
  EXPECT_EQ(w->stFilename->Text(), "Saved as same (3).bin");
  EXPECT_EQ(w->stStatus->Text(), "All done!");
}

// A row stored as downloaded with a file under its name: while some of the post's own part files are
// left, the post is not done, whatever file stands there. Its lacking articles are fetched and the file
// goes beside the user's, which stays as it is, or is taken as the very file there without a second copy
// (a run ended after storing the row and before deleting the parts). With none left it is passed over.
TEST_F(DownloaderTest, AFileUnderTheNameTellsThePostDoneOnlyWithNoneOfItsPartFilesLeft) {
  struct Case {
    const char* label;
    bool own;        // the file there is the post's own; otherwise the user's other file
    bool partLeft;   // part 1's part file is on disk
    size_t fetched;  // articles asked for
    std::vector<std::string> downloads;
    std::string status;
  };
  const Case cases[] = {
      {"the user's file, a part left", false, true, 2, {"there (2).bin", "there.bin"}, "All done!"},
      {"the post's own file, a part left", true, true, 2, {"there.bin"}, "All done!"},
      {"the user's file, no part left",
       false,
       false,
       0,
       {"there.bin"},
       "All done! Every file was in the Download folder already."},
      {"the post's own file, no part left",
       true,
       false,
       0,
       {"there.bin"},
       "All done! Every file was in the Download folder already."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    [&] {
      TearDown();
      SetUp();
      const Post p = MakePost("there.bin", fw_test::RandomBytes(7000, 48), Enc::Yenc, 3, 120);
      const int64_t id = Publish(p);
      ASSERT_TRUE(Open()->Execute("Update Files Set Status='Downloaded' where ID=?", {fw::SqlValue(id)}));
      const std::string there = c.own ? p.content : "the user's own file";
      std::filesystem::create_directories(folder->File("Fennick Downloads"));
      fw_test::WriteFileBytes(Downloads("there.bin"), there);
      const auto thereWritten = std::filesystem::last_write_time(Downloads("there.bin"));
      if (c.partLeft) {
        std::filesystem::create_directories(folder->File("Fennick Parts"));
        fw_test::WriteFileBytes(folder->File("Fennick Parts/" + download_test::PartFileOf(p, id, 1)),
                                "220 0 <x> article\r\n" + p.articles[0] + ".\r\n");
      }
      Code::DebugOn = true;
      fnkDownloader* w = Run({id});
      Code::DebugOn = false;
      std::vector<std::string> asked;
      for (size_t i = 1; i <= c.fetched; ++i) asked.push_back("ARTICLE " + std::to_string(p.numbers[i]));
      EXPECT_EQ(ArticleCommands(), asked);
      EXPECT_EQ(w->stStatus->Text(), c.status);
      EXPECT_EQ(download_test::FolderNames(folder->File("Fennick Downloads")), c.downloads);
      EXPECT_TRUE(fw_test::ReadFileBytes(Downloads("there.bin")) == there);
      EXPECT_EQ(std::filesystem::last_write_time(Downloads("there.bin")), thereWritten);
      if (c.downloads.size() > 1)
        EXPECT_TRUE(fw_test::ReadFileBytes(Downloads("there (2).bin")) == p.content);
      EXPECT_TRUE(Parts().empty());
      EXPECT_EQ(Status(id), "Downloaded");
      const std::string log =
          fw_test::ReadFileBytes(folder->File("Fennick-Debug" + std::to_string(w->ID) + ".txt"));
      EXPECT_EQ(log.find("File already present in Download folder: there.bin") == std::string::npos,
                c.fetched > 0)
          << log;
    }();
  }
}

class DownloaderSameNameTest : public DownloaderTest,
                               public ::testing::WithParamInterface<same_name::Case> {};

TEST_P(DownloaderSameNameTest, ARowIsPassedOverOnlyForTheFileItsPostsRecordKnows) {
  same_name::Posts posts;
  posts.a = MakePost("beach.jpg", fw_test::RandomBytes(3000, 61), Enc::Yenc, 1, 130);
  posts.b = MakePost("beach.jpg", fw_test::RandomBytes(3000, 62), Enc::Yenc, 1, 140);
  download_test::SetPoster(posts.b, "Bob <bob@drovana.test>");
  posts.idA = Publish(posts.a);
  posts.idB = Publish(posts.b);
  same_name::RunSteps(
      GetParam(), posts, folder->File("Fennick Downloads"), *Open(), [&](int64_t id) { return Run({id}); },
      [&](const Post& p, int64_t id) {
        fnkViewerPicture pic =
            download_test::ViewerPicture(p, server->Port(), folder->File("Fennick Downloads"));
        pic.filesID = id;
        return pic;
      },
      [&](bool refusing) {
        if (!refusing) {
          server->SetOverride(nullptr);
          return;
        }
        server->SetOverride([](const std::string& line) -> std::optional<std::string> {
          if (line.rfind("ARTICLE", 0) == 0) return "430 No Such Article Found";
          return std::nullopt;
        });
      });
}

INSTANTIATE_TEST_SUITE_P(Records, DownloaderSameNameTest, ::testing::ValuesIn(same_name::kCases),
                         same_name::CaseName);

// A part file is known by the article it holds: its server, newsgroup and number. After Reset Group a new
// post of the same name may take the old post's Files row, and with it the stem of its part files. The old
// post's part files (left as the server lacked one of its articles) hold other articles, whether the new
// post sits at other numbers or at the same ones in another newsgroup or on another server: the new post is
// made of its own articles alone, and the old part files go, as no row can use them any more.
TEST_F(DownloaderTest, APartFileOfAnotherArticleUnderTheSameStemIsNeverUsed) {
  struct Case {
    const char* label;
    int64_t firstNumber;  // the new post's first article number; the old one's is 500
    int64_t serverID;
    int64_t groupID;
  };
  const std::vector<Case> cases = {
      {"another number", 520, 1, 1},
      {"the same number in another newsgroup", 500, 1, 2},
      {"the same number on another server", 500, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    [&] {
      TearDown();
      SetUp();
      settings.serverID = settings.groupID = 1;
      const Post old = MakePost("clip.bin", fw_test::RandomBytes(6000, 48), Enc::Yenc, 3, 500);
      for (size_t i : {0, 2}) server->AddArticle(old.numbers[i], old.articles[i]);
      const int64_t id = download_test::InsertFilesRow(*Open(), old, 1);
      Run({id})->Close();
      ASSERT_TRUE(fw_test::RunUntil([] { return fw::LiveThreadCount() == 0; }));
      ASSERT_EQ(Parts().size(), 2u);

      // Reset Group: the group's rows go, and the next scan's row of the new post takes the old one's ID.
      ASSERT_TRUE(Open()->Execute("Delete from Files where ID=?", {id}));
      const Post fresh = MakePost("clip.bin", fw_test::RandomBytes(6000, 49), Enc::Yenc, 3, c.firstNumber);
      for (size_t i = 0; i < fresh.articles.size(); ++i)
        server->AddArticle(fresh.numbers[i], fresh.articles[i]);
      ASSERT_EQ(download_test::InsertFilesRow(*Open(), fresh, c.groupID), id);
      server->ClearCommands();
      settings.serverID = c.serverID;
      settings.groupID = c.groupID;
      fnkDownloader* w = Run({id});
      std::vector<std::string> fetched;
      for (const int64_t n : fresh.numbers) fetched.push_back("ARTICLE " + std::to_string(n));
      EXPECT_EQ(ArticleCommands(), fetched);
      EXPECT_EQ(w->stStatus->Text(), "All done!");
      EXPECT_TRUE(fw_test::ReadFileBytes(Downloads("clip.bin")) == fresh.content);
      EXPECT_EQ(download_test::FolderNames(folder->File("Fennick Downloads")),
                std::vector<std::string>{"clip.bin"});
      EXPECT_TRUE(Parts().empty());
    }();
  }
}

// A file scanned and never downloaded; the server then renumbers the group (or the server entry points at
// another provider), and its numbers hold another post's articles. Downloaded from the list as it was, none
// is taken: there is no part file to compare with, only what the scan read of the post. Nothing is stored or
// made, the row is not downloaded, a later download says the same, and the run's end says why, whole.
TEST_F(DownloaderTest, AFileWithNothingOnDiskNeverTakesAnotherPostsArticles) {
  struct Case {
    const char* label;
    int parts;
    bool sameName;  // the other post has the file's name and length, no file checksum, another poster
  };
  const std::vector<Case> cases = {
      {"another file", 3, false},
      {"a single-part post", 1, false},
      {"a repost of the same name and length", 3, true},
      {"a single-part repost of the same name and length", 1, true},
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
      const Post y = plain(MakePost("movie.avi", fw_test::RandomBytes(6000, 35), Enc::Yenc, c.parts, 40));
      Post other = plain(MakePost(c.sameName ? "movie.avi" : "clip.avi", fw_test::RandomBytes(6000, 36),
                                  Enc::Yenc, c.parts, 40));
      download_test::SetPoster(other, "Someone Else <else@drovana.test>");
      const int64_t id = download_test::InsertFilesRow(*Open(), y, 1);
      for (size_t i = 0; i < other.articles.size(); ++i)
        server->AddArticle(other.numbers[i], other.articles[i]);
      for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        server->ClearCommands();
        fnkDownloader* w = Run({id});
        std::vector<std::string> asked;
        for (int64_t n : y.numbers) asked.push_back("ARTICLE " + std::to_string(n));
        EXPECT_EQ(ArticleCommands(), asked);
        EXPECT_EQ(w->ArticlesOtherPosts, c.parts);
        EXPECT_EQ(
            w->stStatus->Text(),
            "Done, 0 files created; " +
                std::string(c.parts == 1 ? "1 article was another post's" : "3 articles were other posts'") +
                " (the group's numbers changed: choose Reset This Group, scan the group and download the "
                "files again); 1 file incomplete.");
        const std::vector<std::string> misfits = fw_test::CaptionMisfits(*w);
        EXPECT_TRUE(misfits.empty()) << ::testing::PrintToString(misfits);
        EXPECT_TRUE(download_test::FolderNames(folder->File("Fennick Downloads")).empty());
        EXPECT_TRUE(Parts().empty());
        EXPECT_EQ(Status(id), "Ready");
        w->Close();
      }
    }();
  }
}

// A post lacks one article; the server then renumbers the group, and that number holds another post's
// article, which names another file, size or part count. Downloaded again from the list as it was, the
// article is not taken for the missing part: nothing is stored or made, the row is not downloaded, and the
// run's end says why.
TEST_F(DownloaderTest, AnArticleAnotherPostHoldsAtAMissingPartsNumberIsNeverItsPart) {
  enum class Other { Name, Size, PartCount };
  struct Case {
    const char* label;
    Other other;
    bool fileCrc;  // the posts give the whole file's checksum
  };
  const std::vector<Case> cases = {
      {"another file of the length", Other::Name, true},
      {"another file of the length, without the file's checksum", Other::Name, false},
      {"a file of the name at another length", Other::Size, false},
      {"a file of the name and length in more parts", Other::PartCount, false},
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
      const Post y = withCrc(MakePost("movie.avi", fw_test::RandomBytes(6000, 31), Enc::Yenc, 3, 40));
      const Post other = withCrc(
          c.other == Other::Name   ? MakePost("clip.avi", fw_test::RandomBytes(6000, 32), Enc::Yenc, 3, 90)
          : c.other == Other::Size ? MakePost("movie.avi", fw_test::RandomBytes(6600, 32), Enc::Yenc, 3, 90)
                                   : MakePost("movie.avi", fw_test::RandomBytes(6000, 32), Enc::Yenc, 4, 90));
      for (size_t i : {0, 2}) server->AddArticle(y.numbers[i], y.articles[i]);
      const int64_t id = download_test::InsertFilesRow(*Open(), y, 1);
      Run({id})->Close();
      const std::vector<std::string> parts = Parts();
      ASSERT_EQ(parts.size(), 2u);

      server->AddArticle(y.numbers[1], other.articles[1]);
      server->ClearCommands();
      fnkDownloader* w = Run({id});
      EXPECT_EQ(ArticleCommands(), std::vector<std::string>{"ARTICLE 41"});
      EXPECT_EQ(
          w->stStatus->Text(),
          "Done, 0 files created; 1 article was another post's (the group's numbers changed: choose Reset "
          "This Group, scan the group and download the files again); 1 file incomplete.");
      EXPECT_EQ(w->ArticlesOtherPosts, 1);
      EXPECT_EQ(w->FilesCreated, 0);
      EXPECT_TRUE(download_test::FolderNames(folder->File("Fennick Downloads")).empty());
      EXPECT_EQ(Parts(), parts);
      EXPECT_EQ(Status(id), "Ready");
    }();
  }
}

// A post whose subject is longer than the scan stores; the group is then renumbered, and the same poster's
// other post, whose name ends as the row's, holds the number of the row's first part. That article is never
// the row's, whether the stored tail holds the whole quoted name or the cut took the name's start: the
// post's own next part is still taken, and once its first part is back at its number (the server entry
// pointed back at the provider) the file is made whole.
TEST_F(DownloaderTest, AnotherNameEndingAsALongSubjectsNameIsNeverItsFile) {
  struct Case {
    const char* label;
    std::string name, other;
    std::function<std::string(const std::string& name, int part)> subject;
  };
  const std::vector<Case> cases = {
      {"the stored tail holds the whole quoted name", "film.part01.rar", "xfilm.part01.rar",
       [](const std::string& name, int part) {
         const std::string tail = " [01/20] - \"" + name + "\" yEnc (" + std::to_string(part) + "/2)";
         return "Holiday films " + std::string(283 - 14 - 39, '~') + tail;
       }},
      {"the cut took the name's start", "Alpha" + std::string(193, 'f') + ".part01.rar",
       "Omega" + std::string(193, 'f') + ".part01.rar",
       [](const std::string& name, int part) {
         const std::string head = "\"" + name + "\" yEnc (" + std::to_string(part) + "/2) [01/20] ";
         return head + std::string(342 - 222 - 9, '~');
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    [&] {
      TearDown();
      SetUp();
      const auto titled = [&](Post p) {
        for (size_t i = 0; i < p.articles.size(); ++i) {
          std::string& a = p.articles[i];
          const std::string old = download_test::SubjectOf(a);
          a.replace(a.find("Subject: ") + 9, old.size(), c.subject(p.filename, static_cast<int>(i) + 1));
        }
        return p;
      };
      const Post y = titled(MakePost(c.name, fw_test::RandomBytes(6000, 43), Enc::Yenc, 2, 40));
      const Post other = titled(MakePost(c.other, fw_test::RandomBytes(6000, 44), Enc::Yenc, 2, 40));
      ASSERT_GT(download_test::SubjectOf(y.articles[0]).size(), kStoredSubjectBytes);
      ASSERT_EQ(c.subject(c.name, 1).size(), c.name.size() > 100 ? 342u : 283u);
      // The scan files the row from the group's overview.
      int64_t id = 0;
      {
        auto db = Open();
        ASSERT_TRUE(db->Begin());
        HeaderAnalysis scan(*db, ScanProfile::Fennick(), 1);
        for (size_t i = 0; i < y.articles.size(); ++i)
          ASSERT_TRUE(scan.AddLine(std::to_string(y.numbers[i]) + "\t" +
                                   download_test::SubjectOf(y.articles[i]) + "\t" + y.poster +
                                   "\tSun, 04 Jan 2026 10:11:12 +0000\t<" + std::to_string(y.numbers[i]) +
                                   "@drovana.test>\t\t" + std::to_string(y.articles[i].size()) + "\t100"));
        ASSERT_TRUE(scan.Finish()) << scan.Error();
        ASSERT_TRUE(db->Commit());
        ASSERT_EQ(scan.Rows().size(), 1u);
        id = scan.Rows()[0].id;
      }
      server->AddArticle(y.numbers[0], other.articles[0]);
      server->AddArticle(y.numbers[1], y.articles[1]);
      fnkDownloader* w = Run({id});
      EXPECT_EQ(ArticleCommands(), (std::vector<std::string>{"ARTICLE 40", "ARTICLE 41"}));
      EXPECT_EQ(w->ArticlesOtherPosts, 1);
      EXPECT_EQ(Parts(), std::vector<std::string>{download_test::PartFileOf(y, id, 2)});
      EXPECT_TRUE(download_test::FolderNames(folder->File("Fennick Downloads")).empty());
      w->Close();

      server->AddArticle(y.numbers[0], y.articles[0]);
      server->ClearCommands();
      w = Run({id});
      EXPECT_EQ(ArticleCommands(), std::vector<std::string>{"ARTICLE 40"});
      EXPECT_EQ(w->stStatus->Text(), "All done!");
      EXPECT_TRUE(fw_test::ReadFileBytes(Downloads(c.name)) == y.content);
      EXPECT_EQ(Status(id), "Downloaded");
      EXPECT_TRUE(Parts().empty());
    }();
  }
}

// After Reset Group and a new scan, another post of the name and length is at the numbers an old post held,
// and its row took the old row's ID. The old post's part files, left when it lacked an article, are never
// the new post's: every article is fetched, the file is the new post's alone, and the old part files go, as
// no row can use them any more.
TEST_F(DownloaderTest, AfterResetGroupAPostAtAnOldPostsNumbersNeverTakesItsPartFiles) {
  const Post old = MakePost("movie.avi", fw_test::RandomBytes(6000, 33), Enc::Yenc, 3, 40);
  Post fresh = MakePost("movie.avi", fw_test::RandomBytes(6000, 34), Enc::Yenc, 3, 40);
  // Another poster's: each article's length, as the scan reads it, is its own post's.
  download_test::SetPoster(fresh, "Poster <poster@elsewhere.test>");
  for (size_t i = 0; i < 3; ++i) ASSERT_NE(old.articles[i].size(), fresh.articles[i].size());
  for (size_t i : {0, 2}) server->AddArticle(old.numbers[i], old.articles[i]);
  const int64_t id = download_test::InsertFilesRow(*Open(), old, 1);
  Run({id})->Close();
  ASSERT_EQ(Parts().size(), 2u);

  ASSERT_TRUE(Open()->Execute("Delete from Files where NewsgroupsID=1"));
  const int64_t again = Publish(fresh);
  ASSERT_EQ(again, id);
  server->ClearCommands();
  fnkDownloader* w = Run({again});
  EXPECT_EQ(ArticleCommands(), (std::vector<std::string>{"ARTICLE 40", "ARTICLE 41", "ARTICLE 42"}));
  EXPECT_EQ(w->stStatus->Text(), "All done!");
  EXPECT_TRUE(fw_test::ReadFileBytes(Downloads("movie.avi")) == fresh.content);
  EXPECT_EQ(Status(again), "Downloaded");
  EXPECT_TRUE(Parts().empty());
}

// A part file under the name of a row's article whose head is another post's (another poster's file of the
// name, at the number and length before the group was renumbered) is not the row's part: its article is
// fetched and the file is the row's post alone.
TEST_F(DownloaderTest, APartFileUnderARowsNameWhoseHeadIsAnotherPostsIsNotJoined) {
  const Post y = MakePost("movie.avi", fw_test::RandomBytes(6000, 51), Enc::Yenc, 3, 40);
  Post other = MakePost("movie.avi", fw_test::RandomBytes(6000, 52), Enc::Yenc, 3, 40);
  download_test::SetPoster(other, "Poster <poster@elsewhere.test>");
  const int64_t id = Publish(y);
  std::filesystem::create_directories(folder->File("Fennick Parts"));
  fw_test::WriteFileBytes(folder->File("Fennick Parts/" + download_test::PartFileOf(y, id, 1)),
                          "220 40 <x> article\r\n" + other.articles[0] + ".\r\n");
  fnkDownloader* w = Run({id});
  EXPECT_EQ(ArticleCommands(), (std::vector<std::string>{"ARTICLE 40", "ARTICLE 41", "ARTICLE 42"}));
  EXPECT_EQ(w->stStatus->Text(), "All done!");
  EXPECT_TRUE(fw_test::ReadFileBytes(Downloads("movie.avi")) == y.content);
  EXPECT_TRUE(Parts().empty());
}

// Part files that no row can use any more go when a download starts: an earlier build's of a row's part
// whose head is another post's, one of an article the row no longer lists, a deleted row's. A row's own part
// files stay, and so does whatever else the user keeps in the parts folder.
TEST_F(DownloaderTest, PartFilesNoRowCanUseGoAndNothingElse) {
  const Post kept = MakePost("kept.bin", fw_test::RandomBytes(6000, 35), Enc::Yenc, 3, 40);
  const Post run = MakePost("run.bin", fw_test::RandomBytes(3000, 36), Enc::Yenc, 1, 50);
  const int64_t id = Publish(kept);
  const int64_t runID = Publish(run);
  const std::string own = download_test::PartFileOf(kept, id, 1);
  const std::string earlier = news::PartFileName(id, kept.filename, 2, "");
  const std::string unlisted = news::PartFileName(
      id, kept.filename, 3, news::ArticleNumberTag(1, 1, std::to_string(kept.numbers[2]), 12345));
  const std::string deleted =
      news::PartFileName(runID + 1, "gone.bin", 1, news::ArticleNumberTag(1, 1, "77", 100));
  const std::vector<std::string> users = {"notes.txt", std::to_string(id) + "-kept.bin.txt",
                                          news::PartFileName("kept.bin", 1, "")};
  std::filesystem::create_directories(folder->File("Fennick Parts"));
  for (const std::string& name : {own, unlisted, deleted})
    fw_test::WriteFileBytes(folder->File("Fennick Parts/" + name), "220 0 <x> article\r\n");
  fw_test::WriteFileBytes(folder->File("Fennick Parts/" + earlier),
                          "220 0 <x> article\r\n" + run.articles[0]);
  for (const std::string& name : users)
    fw_test::WriteFileBytes(folder->File("Fennick Parts/" + name), "mine");
  Run({runID});
  std::vector<std::string> left = users;
  left.push_back(own);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(Parts(), left);
}

// After an upgrade, the part files an earlier build left of a row (tagged by the article's number alone, or
// untagged) are the row's when their heads show its post and part: they take their names now and the file
// is made of them, though the server no longer has those articles. One whose head is another post's goes
// and its article is fetched; one whose head tells nothing stays as it is.
TEST_F(DownloaderTest, AnEarlierBuildsPartFilesOfARowsArticlesMakeItsFile) {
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
      const Post y = MakePost("movie.bin", fw_test::RandomBytes(6000, 37), Enc::Yenc, 3, 40);
      const Post other = MakePost("other.bin", fw_test::RandomBytes(6000, 38), Enc::Yenc, 3, 90);
      const int64_t id = download_test::InsertFilesRow(*Open(), y, 1);
      const auto earlierName = [&](size_t i, Named named) {
        // As the build before named them: the server, the newsgroup and the number alone.
        const std::string tag =
            named == Named::Untagged
                ? std::string()
                : fw::Sha256Hex("server 1 newsgroup 1 article " + std::to_string(y.numbers[i])).substr(0, 16);
        return news::PartFileName(id, y.filename, static_cast<int64_t>(i) + 1, tag);
      };
      const auto reply = [](int64_t number, const std::string& article) {
        return "220 " + std::to_string(number) + " <x> article\r\n" + article + ".\r\n";
      };
      std::filesystem::create_directories(folder->File("Fennick Parts"));
      const std::string first = earlierName(0, c.first);
      fw_test::WriteFileBytes(folder->File("Fennick Parts/" + first),
                              c.holds == Holds::Own            ? reply(y.numbers[0], y.articles[0])
                              : c.holds == Holds::AnotherPosts ? reply(y.numbers[0], other.articles[0])
                                                               : reply(y.numbers[0], ""));
      fw_test::WriteFileBytes(folder->File("Fennick Parts/" + earlierName(2, Named::ByNumber)),
                              reply(y.numbers[2], y.articles[2]));
      // The server has expired the articles the part files hold.
      for (size_t i = 0; i < 2; ++i)
        if (i == 1 || c.holds != Holds::Own) server->AddArticle(y.numbers[i], y.articles[i]);
      fnkDownloader* w = Run({id});
      std::vector<std::string> fetched;
      if (c.holds != Holds::Own) fetched.push_back("ARTICLE 40");
      fetched.push_back("ARTICLE 41");
      EXPECT_EQ(ArticleCommands(), fetched);
      EXPECT_EQ(w->stStatus->Text(), "All done!");
      EXPECT_TRUE(fw_test::ReadFileBytes(Downloads("movie.bin")) == y.content);
      EXPECT_EQ(Parts(),
                c.holds == Holds::Nothing ? std::vector<std::string>{first} : std::vector<std::string>{});
    }();
  }
}

struct NoRecordCase {
  const char* name;
  bool untagged;     // the earlier build's part file is untagged, not tagged by the article's number
  bool anotherPost;  // the first part's number holds another post's article, of another name and size
  friend void PrintTo(const NoRecordCase& c, std::ostream* os) { *os << c.name; }
};

class DownloaderNoRecordTest : public DownloaderTest, public ::testing::WithParamInterface<NoRecordCase> {};

// A row with no record of what the scan read has only its part files to tell its post, an earlier build's
// too: its third part's, left as that build named it, whose head tells nothing of a post not known. The
// article at the first part's number, which comes first, is taken only when its yEnc header agrees with
// that part file's; another post's is neither stored nor joined, and the run's end says why.
TEST_P(DownloaderNoRecordTest, AnEarlierBuildsPartFileTellsTheFirstArticle) {
  const NoRecordCase& c = GetParam();
  const Post y = MakePost("movie.bin", fw_test::RandomBytes(6000, 53), Enc::Yenc, 3, 40);
  const Post other = MakePost("other.bin", fw_test::RandomBytes(7000, 54), Enc::Yenc, 3, 40);
  const int64_t id = Publish(y);
  ASSERT_TRUE(Open()->Execute("Update Files set Subject='' where ID=?", {fw::SqlValue(id)}));
  if (c.anotherPost) server->AddArticle(y.numbers[0], other.articles[0]);
  const std::string earlier =
      news::EarlierPartFileNames(id, y.filename, 3, 1, 1, std::to_string(y.numbers[2]))[c.untagged ? 1 : 0];
  std::filesystem::create_directories(folder->File("Fennick Parts"));
  fw_test::WriteFileBytes(
      folder->File("Fennick Parts/" + earlier),
      "220 " + std::to_string(y.numbers[2]) + " <x> article\r\n" + y.articles[2] + ".\r\n");
  fnkDownloader* w = Run({id});
  EXPECT_EQ(ArticleCommands(), (std::vector<std::string>{"ARTICLE 40", "ARTICLE 41", "ARTICLE 42"}));
  if (!c.anotherPost) {
    EXPECT_EQ(w->stStatus->Text(), "All done!");
    EXPECT_TRUE(fw_test::ReadFileBytes(Downloads("movie.bin")) == y.content);
    return;
  }
  EXPECT_EQ(w->ArticlesOtherPosts, 1);
  EXPECT_EQ(w->stStatus->Text(),
            "Done, 0 files created; 1 article was another post's (the group's numbers changed: choose Reset "
            "This Group, scan the group and download the files again); 1 file incomplete.");
  EXPECT_TRUE(download_test::FolderNames(folder->File("Fennick Downloads")).empty());
  EXPECT_EQ(Parts(), (std::vector<std::string>{download_test::PartFileOf(y, id, 2),
                                               download_test::PartFileOf(y, id, 3), earlier}));
  EXPECT_EQ(Status(id), "Ready");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DownloaderNoRecordTest,
    ::testing::Values(NoRecordCase{"AnotherPostsArticleAgainstAPartFileTaggedByNumber", false, true},
                      NoRecordCase{"AnotherPostsArticleAgainstAnUntaggedPartFile", true, true},
                      NoRecordCase{"ItsOwnArticle", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A row whose post the suite kept for repair, the kept file's time changed since (a copy without times, a
// touch): its lookup reads the file again to tell whether its bytes did, which takes seconds for a large one.
class DownloaderReadingTest : public DownloaderTest {
 protected:
  // The post kept under its name with its last part lacking (zeros where it goes), recorded as the suite
  // records a kept file, and then touched. Returns the kept bytes.
  std::string KeepAndTouch(const Post& y, int64_t id) {
    std::string kept = y.content;
    std::fill(kept.end() - static_cast<std::ptrdiff_t>(kept.size() / y.articles.size()), kept.end(), '\0');
    const std::string downloads = folder->File("Fennick Downloads");
    std::filesystem::create_directories(downloads);
    const std::string file = Downloads(y.filename);
    fw_test::WriteFileBytes(file, kept);
    const std::optional<news::FileStamp> stamp = news::StampOf(file);
    const std::optional<uint32_t> crc = news::Crc32OfFile(file);
    EXPECT_TRUE(stamp && crc);
    if (!stamp || !crc) return kept;
    auto db = Open();
    const std::string key =
        news::NumberedPostKey(1, 1, Column("Select Parts from Files where ID=" + std::to_string(id)).at(0));
    for (const Code::SqlStatement& s : news::RecordPostFile(key, news::FolderOf(downloads), y.filename, false,
                                                            *stamp, news::KeptChecksumOf(*crc)))
      EXPECT_TRUE(db->Execute(s.sql, s.params)) << db->ErrorMessage();
    EXPECT_TRUE(fw_test::Touch(file));
    return kept;
  }
  // The seconds of the kept record's time.
  std::vector<std::string> KeptSeconds(const Post& y) {
    return Column("Select ModifiedSeconds from PostFiles where Made='Kept' and Name='" + y.filename + "'");
  }
  // Whether the lookup's worker waits before the file's first block while the window says what it reads.
  static bool HeldChecking(const fnkDownloader& w, const Post& y) {
    return w.stStatus->Text() == "Checking " + y.filename + "..." && kept_test::HeldReading::Holding();
  }
};

// The window never waits for that reading: while it is held, the loop serves timers and the window says what
// it reads; once it is done the run goes on with the row and fetches its post.
TEST_F(DownloaderReadingTest, AKeptFileReadAgainNeverHoldsUpTheWindow) {
  const Post y = MakePost("film.bin", fw_test::RandomBytes(6000, 41), Enc::Yenc, 2, 150);
  const int64_t id = Publish(y);
  const std::string kept = KeepAndTouch(y, id);
  const std::string file = Downloads(y.filename);

  std::optional<kept_test::HeldReading> reading(std::in_place);
  fnkDownloader* w = download_test::StartDownload(settings, {id});
  bool done = false;
  w->RunFinished = [&done] { done = true; };
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout,
                   [&ticks] { ticks += kept_test::HeldReading::Holding() ? 1 : 0; });
  timer.start(10);
  EXPECT_TRUE(fw_test::RunUntil([&] { return HeldChecking(*w, y) && ticks >= 3; }, 60000))
      << w->stStatus->Text() << ", " << ticks << " ticks";
  timer.stop();
  EXPECT_TRUE(ArticleCommands().empty());
  reading.reset();
  ASSERT_TRUE(fw_test::RunUntil([&] { return done; }, 30000)) << w->stStatus->Text();
  ASSERT_TRUE(fw_test::RunUntil([] { return fw::LiveThreadCount() == 0; }, 10000));
  w->RunFinished = nullptr;
  EXPECT_EQ(w->stStatus->Text(), "All done!");
  EXPECT_EQ(ArticleCommands(), (std::vector<std::string>{"ARTICLE 150", "ARTICLE 151"}));
  // The kept file stays as it is, its record knowing it from its new time on; the post goes beside it.
  EXPECT_EQ(download_test::FolderNames(folder->File("Fennick Downloads")),
            (std::vector<std::string>{"film (2).bin", "film.bin"}));
  EXPECT_TRUE(fw_test::ReadFileBytes(Downloads("film (2).bin")) == y.content);
  EXPECT_TRUE(fw_test::ReadFileBytes(file) == kept);
  EXPECT_EQ(KeptSeconds(y),
            std::vector<std::string>{std::to_string(fw_test::ModifiedAt(file) / 1'000'000'000)});
  EXPECT_EQ(w->stFilename->Text(), "Saved as film (2).bin");
}

// Closing the window while the kept file is read ends the reading at once: the worker reads no more than the
// block it was at and lets the file go, the window's threads end, nothing is fetched and the record is as it
// was, so the next run reads the file again.
TEST_F(DownloaderReadingTest, ClosingWhileAKeptFileIsReadEndsTheReadingAtOnce) {
  const Post y = MakePost("reel.bin", fw_test::RandomBytes(6000, 42), Enc::Yenc, 2, 160);
  const int64_t id = Publish(y);
  const std::string kept = KeepAndTouch(y, id);
  const std::string file = Downloads(y.filename);
  const std::vector<std::string> recorded = KeptSeconds(y);
  {
    kept_test::HeldReading reading;
    fnkDownloader* w = download_test::StartDownload(settings, {id});
    ASSERT_TRUE(fw_test::RunUntil([&] { return HeldChecking(*w, y) && fw_test::OpenHere(file); }, 60000))
        << w->stStatus->Text();
    const int64_t before = kept_test::HeldReading::Blocks();
    w->Close();
    EXPECT_TRUE(fw_test::RunUntil([&] { return !fw_test::OpenHere(file); }, 60000));
    EXPECT_LE(kept_test::HeldReading::Blocks() - before, 1);
    EXPECT_TRUE(fw_test::RunUntil([] { return fw::LiveThreadCount() == 0; }));
  }
  EXPECT_TRUE(ArticleCommands().empty());
  EXPECT_EQ(KeptSeconds(y), recorded);

  fnkDownloader* w = Run({id});
  EXPECT_EQ(w->stStatus->Text(), "All done!");
  EXPECT_EQ(ArticleCommands(), (std::vector<std::string>{"ARTICLE 160", "ARTICLE 161"}));
  EXPECT_TRUE(fw_test::ReadFileBytes(Downloads("reel (2).bin")) == y.content);
  EXPECT_TRUE(fw_test::ReadFileBytes(file) == kept);
}

// When the rows cannot be read as a download starts, no part file is taken for unusable: each one stays, and
// the row's own are used.
TEST_F(DownloaderTest, PartFilesStayWhenTheRowsCannotBeRead) {
  const Post y = MakePost("kept.bin", fw_test::RandomBytes(6000, 39), Enc::Yenc, 3, 60);
  const int64_t id = Publish(y);
  const std::string deleted =
      news::PartFileName(id + 1, "gone.bin", 1, news::ArticleNumberTag(1, 1, "77", 100));
  std::filesystem::create_directories(folder->File("Fennick Parts"));
  fw_test::WriteFileBytes(folder->File("Fennick Parts/" + download_test::PartFileOf(y, id, 1)),
                          "220 60 <x> article\r\n" + y.articles[0] + ".\r\n");
  fw_test::WriteFileBytes(folder->File("Fennick Parts/" + deleted), "220 77 <x> article\r\n");
  // The start reads the rows before the run goes on: they cannot be read then.
  ASSERT_TRUE(Open()->Execute("Alter Table Newsgroups Rename To NewsgroupsAway"));
  fnkDownloader* w = download_test::StartDownload(settings, {id});
  ASSERT_TRUE(Open()->Execute("Alter Table NewsgroupsAway Rename To Newsgroups"));
  bool done = false;
  w->RunFinished = [&done] { done = true; };
  ASSERT_TRUE(fw_test::RunUntil([&] { return done; }, 30000)) << w->stStatus->Text();
  ASSERT_TRUE(fw_test::RunUntil([] { return fw::LiveThreadCount() == 0; }, 10000));
  w->RunFinished = nullptr;
  EXPECT_EQ(ArticleCommands(), (std::vector<std::string>{"ARTICLE 61", "ARTICLE 62"}));
  EXPECT_TRUE(fw_test::ReadFileBytes(Downloads("kept.bin")) == y.content);
  EXPECT_EQ(Parts(), std::vector<std::string>{deleted});
}

// A file is joined and decoded while the next file's articles arrive; both come out whole, and the
// browser hears of them in the run's order.
TEST_F(DownloaderTest, FilesDecodeWhileTheNextOnesArrive) {
  const Post first = MakePost("first.bin", fw_test::RandomBytes(300000, 14), Enc::Yenc, 30, 200);
  const Post second = MakePost("second.bin", fw_test::RandomBytes(12000, 15), Enc::Yenc, 3, 300);
  // Four small files after them fill the assembly queue: the walk waits for room and goes on.
  std::vector<Post> small;
  for (int i = 0; i < 4; ++i)
    small.push_back(MakePost("small" + std::to_string(i) + ".bin",
                             fw_test::RandomBytes(2000, static_cast<uint32_t>(16 + i)), Enc::Yenc, 1,
                             400 + i));
  std::vector<int64_t> ids = {Publish(first), Publish(second)};
  for (const Post& p : small) ids.push_back(Publish(p));
  // The second file's articles arrive slowly, so they are in flight while the first one decodes.
  server->SetDelivery("ARTICLE", {.chunkBytes = 3000, .delay = std::chrono::milliseconds(2)});
  // The open browser lists the files; each row is marked as its file is made.
  Fennick::RegisterWindowMethods();
  Fennick& browser = Fennick::Get();
  browser.list->DeleteAllRows();
  for (int64_t id : ids) {
    browser.list->AddRow({"T", "100", "   1.0", "d", "s", "p", "Ready"});
    browser.list->SetCell(browser.list->LastIndex(), 99, std::to_string(id));
  }
  ASSERT_TRUE(Code::fnkOpen);
  fnkDownloader* w = download_test::StartDownload(settings, ids);
  bool done = false;
  bool overlapped = false;
  bool assemblyShown = false;
  w->RunFinished = [&done] { done = true; };
  ASSERT_TRUE(fw_test::RunUntil(
      [&] {
        // The assembly's stage shows while it runs, though the walk does not wait for it.
        if (w->Assembling && w->stBar2a->Text() == "Assembling") assemblyShown = true;
        if (w->Assembling && w->ArticleIndex < static_cast<int32_t>(w->FilesID.size()) &&
            w->FilesID[static_cast<size_t>(w->ArticleIndex)] == ids[1] &&
            (w->State == "sent article" || w->State == "receiving article"))
          overlapped = true;
        return done;
      },
      30000));
  ASSERT_TRUE(fw_test::RunUntil([] { return fw::LiveThreadCount() == 0; }));
  w->RunFinished = nullptr;
  Code::UnregisterWindowMethod("Fennick.MarkAsRead");
  EXPECT_TRUE(overlapped);
  EXPECT_TRUE(assemblyShown);
  EXPECT_TRUE(fw_test::ReadFileBytes(Downloads("first.bin")) == first.content);
  EXPECT_TRUE(fw_test::ReadFileBytes(Downloads("second.bin")) == second.content);
  for (const Post& p : small) EXPECT_TRUE(fw_test::ReadFileBytes(Downloads(p.filename)) == p.content);
  EXPECT_EQ(download_test::FolderNames(folder->File("Fennick Downloads")).size(), 6u);
  EXPECT_TRUE(Parts().empty());
  EXPECT_EQ(w->stStatus->Text(), "All done!");
  EXPECT_EQ(w->FilesCreated, 6);
  EXPECT_EQ(w->stFilesDone->Text(), "Files Done: 6");
  for (int r = 0; r < browser.list->ListCount(); ++r) EXPECT_EQ(browser.list->Cell(r, 6), "Downloaded") << r;
  EXPECT_EQ(ArticleCommands().size(), 37u);
  ASSERT_TRUE(fw_test::RunUntil([&] { return Status(ids.back()) == "Downloaded"; }));
  for (int64_t id : ids) EXPECT_EQ(Status(id), "Downloaded");
  EXPECT_EQ(opened.size(), 1u);
}

// Closed while one file decodes and the next one arrives: no half-made file is left, every part
// stored so far stays, and a new run fetches only what is missing.
TEST_F(DownloaderTest, ClosingWhileAFileDecodesAndTheNextArrivesLosesNothing) {
  const Post first = MakePost("one.bin", fw_test::RandomBytes(300000, 20), Enc::Yenc, 30, 500);
  const Post second = MakePost("two.bin", fw_test::RandomBytes(12000, 21), Enc::Yenc, 3, 600);
  const std::vector<int64_t> ids = {Publish(first), Publish(second)};
  server->SetDelivery("ARTICLE", {.chunkBytes = 3000, .delay = std::chrono::milliseconds(2)});
  fnkDownloader* w = download_test::StartDownload(settings, ids);
  ASSERT_TRUE(fw_test::RunUntil([&] {
    return w->Assembling && w->ArticleIndex < static_cast<int32_t>(w->FilesID.size()) &&
           w->FilesID[static_cast<size_t>(w->ArticleIndex)] == ids[1];
  }));
  w->Close();
  ASSERT_TRUE(fw_test::RunUntil([] { return fw::LiveThreadCount() == 0; }));
  EXPECT_EQ(download_test::FolderNames(folder->File("Fennick Downloads")).size(), 0u);
  const std::vector<std::string> kept = Parts();
  EXPECT_GE(kept.size(), 30u);
  EXPECT_EQ(std::count_if(kept.begin(), kept.end(),
                          [](const std::string& n) { return n.find("dvtemp") != std::string::npos; }),
            0);
  // The server reads a command only once it has sent the reply before it: what the closed run asked is
  // all on record when the server has let that connection go.
  ASSERT_TRUE(fw_test::RunUntil([&] { return server->WaitForDisconnect(std::chrono::milliseconds(0)); }));
  server->ClearCommands();
  fnkDownloader* again = Run(ids);
  EXPECT_EQ(ArticleCommands().size(), 33 - kept.size());
  EXPECT_TRUE(fw_test::ReadFileBytes(Downloads("one.bin")) == first.content);
  EXPECT_TRUE(fw_test::ReadFileBytes(Downloads("two.bin")) == second.content);
  EXPECT_EQ(again->FilesCreated, 2);
  EXPECT_TRUE(Parts().empty());
}

TEST_F(DownloaderTest, ClosingWhileDecodingEndsTheThreadAndKeepsTheParts) {
  const Post y = MakePost("closing.bin", fw_test::RandomBytes(8000000, 12), Enc::Yenc, 20, 120);
  const int64_t id = Publish(y);
  fnkDownloader* w = download_test::StartDownload(settings, {id});
  ASSERT_TRUE(fw_test::RunUntil([&] { return w->Decoding; }, 30000));
  w->Close();
  ASSERT_TRUE(fw_test::RunUntil([] { return fw::LiveThreadCount() == 0; }));
  EXPECT_FALSE(std::filesystem::exists(Downloads("closing.bin")));
  EXPECT_EQ(Parts().size(), 20u);
  EXPECT_EQ(download_test::FolderNames(folder->File("Fennick Downloads")).size(), 0u);
}

// The tick shows the speed and its peak, the time counts up from the group's selection, and the
// decode bar is full when its text says 100%.
TEST_F(DownloaderTest, TheTickShowsSpeedPeakAndTheTimeSoFar) {
  auto clock = std::make_shared<fw::ManualClock>();
  fw::SetClock(clock);
  const Post y = MakePost("steady.bin", fw_test::RandomBytes(200000, 42), Enc::Yenc, 20, 720);
  const int64_t id = Publish(y);
  server->SetDelivery("ARTICLE", {.chunkBytes = 4000, .delay = std::chrono::milliseconds(2)});
  fnkDownloader* w = download_test::StartDownload(settings, {id});
  bool done = false;
  w->RunFinished = [&done] { done = true; };
  ASSERT_TRUE(fw_test::RunUntil([&] { return !ArticleCommands().empty(); }));
  std::vector<std::string> times;
  for (int i = 0; i < 200 && !done; ++i) {
    fw_test::RunUntil([&] { return done; }, 20);
    clock->Advance(1000);
    times.push_back(w->stTime->Text());
  }
  ASSERT_TRUE(fw_test::RunUntil([&] { return done; }));
  ASSERT_GE(times.size(), 3u);
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
  // Counted from the group's selection, second by second.
  EXPECT_EQ(times[1], "00:00:02");
  EXPECT_EQ(w->stThroughput->Text().rfind("Speed (Kbps): ", 0), 0u);
  ASSERT_EQ(w->stPeak->Text().rfind("Peak: ", 0), 0u);
  EXPECT_GT(std::stoll(w->stPeak->Text().substr(6)), 0);
  EXPECT_GE(w->Peak, w->Throughput);

  struct Case {
    int64_t made;
    int64_t value;
    const char* text;
  };
  const std::string temp = folder->File("decoding.tmp");
  for (const Case c : {Case{999, 100, "100%"}, Case{500, 50, "50%"}, Case{2000, 100, "100%"}}) {
    fw_test::WriteFileBytes(temp, std::string(static_cast<size_t>(c.made), 'x'));
    w->fTemp = fw::FolderItem::FromAbsolutePath(temp);
    w->TotalDecodeBytes = 1000;
    w->Decoding = true;
    w->TheTimer_Action();
    EXPECT_EQ(w->Bar2->Value(), c.value) << c.made;
    EXPECT_EQ(w->stBar2->Text(), c.text) << c.made;
  }
  w->Decoding = false;
}

// The assembly's bar moves part by part while the worker joins the parts: here the worker stops at
// part 3 (a pipe nobody writes to yet), and the bar shows the two parts joined before it.
TEST_F(DownloaderTest, TheAssemblyBarMovesWhileThePartsAreJoined) {
  const Post y = MakePost("steps.bin", fw_test::RandomBytes(5000, 45), Enc::Yenc, 5, 740);
  const int64_t id = Publish(y);
  std::filesystem::create_directories(folder->File("Fennick Parts"));
  std::string fifo;
  for (int i = 1; i <= 5; ++i) {
    const std::string path = folder->File("Fennick Parts/" + download_test::PartFileOf(y, id, i));
    if (i == 3) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      fifo = path;
    } else {
      fw_test::WriteFileBytes(path,
                              "220 0 <x> article\r\n" + y.articles[static_cast<size_t>(i - 1)] + ".\r\n");
    }
  }
  fnkDownloader* w = download_test::StartDownload(settings, {id});
  bool done = false;
  w->RunFinished = [&done] { done = true; };
  const bool seen = fw_test::RunUntil([&] {
    return w->Assembling && w->Bar2->Maximum() == 5 && w->Bar2->Value() == 2 && w->stBar2->Text() == "40%";
  });
  // The worker waits in the pipe's opening until a writer comes; the writer closes at once.
  int fd = -1;
  EXPECT_TRUE(fw_test::RunUntil([&] { return (fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }));
  if (fd >= 0) ::close(fd);
  ASSERT_TRUE(fw_test::RunUntil([&] { return done; }));
  ASSERT_TRUE(fw_test::RunUntil([] { return fw::LiveThreadCount() == 0; }));
  EXPECT_TRUE(seen) << w->Bar2->Value() << "/" << w->Bar2->Maximum() << " " << w->stBar2->Text();
  EXPECT_TRUE(ArticleCommands().empty());
}

// The second bar is full when its text says 100%, also after a file of more parts than a hundred.
TEST_F(DownloaderTest, TheSecondBarEndsFull) {
  const Post y = MakePost("many.bin", fw_test::RandomBytes(15000, 46), Enc::Yenc, 150, 1000);
  fnkDownloader* w = Run({Publish(y)});
  EXPECT_TRUE(fw_test::ReadFileBytes(Downloads("many.bin")) == y.content);
  EXPECT_EQ(w->stBar2->Text(), "100%");
  EXPECT_EQ(w->Bar2->Value(), w->Bar2->Maximum());
  EXPECT_GT(w->Bar2->Maximum(), 0);
}

// The first bar counts the entries the walk is done with: it never passes its total, also when articles
// are missing or most parts were on disk already, and it is full when the run ends.
TEST_F(DownloaderTest, TheFirstBarNeverPassesItsTotalAndEndsFull) {
  struct Case {
    const char* label;
    Enc enc;
    int parts;
    std::vector<int> absent;  // parts the server does not have
    std::vector<int> onDisk;  // parts an earlier run stored
    std::string status;
  };
  const std::string none = "No file created. Old posts may have expired from the server.";
  const Case cases[] = {
      {"UU lacking its second part",
       Enc::UU,
       3,
       {2},
       {},
       none + " 1 article missing on the server; 1 file incomplete."},
      {"yEnc lacking one part",
       Enc::Yenc,
       4,
       {3},
       {},
       none + " 1 article missing on the server; 1 file incomplete."},
      {"five of seven parts on disk", Enc::Yenc, 7, {}, {1, 2, 3, 4, 5}, "All done!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    [&] {
      TearDown();
      SetUp();
      const Post p = MakePost("bar.bin", fw_test::RandomBytes(1000 * static_cast<size_t>(c.parts), 48), c.enc,
                              c.parts, 300);
      for (size_t i = 0; i < p.articles.size(); ++i)
        if (std::find(c.absent.begin(), c.absent.end(), static_cast<int>(i) + 1) == c.absent.end())
          server->AddArticle(p.numbers[i], p.articles[i]);
      const int64_t id = download_test::InsertFilesRow(*Open(), p, 1);
      std::filesystem::create_directories(folder->File("Fennick Parts"));
      for (int n : c.onDisk)
        fw_test::WriteFileBytes(folder->File("Fennick Parts/" + download_test::PartFileOf(p, id, n)),
                                "220 0 <x> article\r\n" + p.articles[static_cast<size_t>(n - 1)] + ".\r\n");
      fnkDownloader* w = download_test::StartDownload(settings, {id});
      bool done = false;
      w->RunFinished = [&done] { done = true; };
      // Every figure the bar's text shows on the way.
      int most = 0;
      ASSERT_TRUE(fw_test::RunUntil(
          [&] {
            most = std::max(most, std::atoi(w->stBar1->Text().c_str()));
            return done;
          },
          30000));
      w->RunFinished = nullptr;
      ASSERT_TRUE(fw_test::RunUntil([] { return fw::LiveThreadCount() == 0; }));
      EXPECT_EQ(w->stStatus->Text(), c.status);
      EXPECT_LE(most, 100);
      EXPECT_EQ(w->stBar1->Text(), "100%");
      EXPECT_EQ(w->Bar1->Maximum(), c.parts);
      EXPECT_EQ(w->Bar1->Value(), c.parts);
    }();
  }
}

// The speed and its peak show the largest figures a local server gives (eight digits) whole, beside a
// run's megabytes and files, with room before the time.
TEST_F(DownloaderTest, EightDigitSpeedsFitTheirFields) {
  auto* w = fw::OpenWindow<fnkDownloader>();
  w->stThroughput->SetText("Speed (Kbps): 99999999");
  w->stPeak->SetText("Peak: 99999999");
  w->stMB->SetText("mb: 99999.9");
  w->stFilesDone->SetText("Files Done: 999");
  const std::vector<std::string> misfits = fw_test::CaptionMisfits(*w);
  EXPECT_TRUE(misfits.empty()) << ::testing::PrintToString(misfits);
  EXPECT_TRUE(fw_test::OverlappingControls(*w).empty());
  // Each text of the row ends clear of the next field's text.
  const fw::StaticText* row[] = {w->stFilesDone, w->stMB, w->stThroughput, w->stPeak, w->stTime};
  for (size_t i = 0; i + 1 < std::size(row); ++i) {
    const QFontMetrics fm(row[i]->Widget()->font());
    const int end = row[i]->Left() + fm.horizontalAdvance(QString::fromStdString(row[i]->Text()));
    EXPECT_GE(row[i + 1]->Left() - end, 4) << row[i]->Text();
  }
  w->Close();
}

// The run's total time is taken when it ends, not after a box the end of the run may open.
TEST_F(DownloaderTest, TheTotalTimeLeavesOutTheEndOfRunBox) {
  auto clock = std::make_shared<fw::ManualClock>();
  fw::SetClock(clock);
  fw::Desktop::SetLauncher([&](const std::string& u) {
    opened.push_back(u);
    clock->Advance(600000);  // the user reads the box for ten minutes
    return true;
  });
  const Post y = MakePost("timed.bin", fw_test::RandomBytes(3000, 43), Enc::Yenc, 1, 730);
  fnkDownloader* w = Run({Publish(y)});
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(w->stTime->Text(), "00:00:00");
}

// A folder no file manager opens is told in a box that waits for the user: the run has ended before it.
TEST_F(DownloaderTest, TheBoxForAFolderThatDoesNotOpenComesOnceTheRunHasEnded) {
  fw::Desktop::SetLauncher([](const std::string&) { return false; });
  const Post y = MakePost("boxed.bin", fw_test::RandomBytes(3000, 44), Enc::Yenc, 2, 740);
  const int64_t id = Publish(y);
  fnkDownloader* w = download_test::StartDownload(settings, {id});
  bool done = false;
  w->RunFinished = [&done] { done = true; };
  struct Seen {
    bool ended = false;
    std::string status;
    int64_t bar = 0;
  };
  std::vector<Seen> seen;
  boxes->OnShow([&](const fw::MessageBoxRequest&) {
    seen.push_back({done, w->stStatus->Text(), w->Bar2->Value()});
  });
  ASSERT_TRUE(fw_test::RunUntil([&] { return !boxes->Texts().empty() && done; }, 30000));
  EXPECT_TRUE(fw_test::RunUntil([&] { return fw::LiveThreadCount() == 0; }, 10000));
  w->RunFinished = nullptr;
  ASSERT_EQ(boxes->Texts(),
            std::vector<std::string>{"No file manager could be started. Open this folder yourself: " +
                                     folder->File("Fennick Downloads")});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].ended);
  EXPECT_EQ(seen[0].status, "All done!");
  EXPECT_EQ(seen[0].bar, 100);
}

// A run ended by a kill leaves its temporary files under its number: a downloader of that number clears
// them when it starts, and leaves other numbers' alone.
TEST_F(DownloaderTest, ADownloaderClearsTheTemporaryFilesAnEndedRunOfItsNumberLeft) {
  const Post y = MakePost("clean.avi", fw_test::RandomBytes(4000, 14), Enc::Yenc, 2, 140);
  const int64_t id = Publish(y);
  const std::vector<std::string> mine = {"Fennick Parts/dvtemppart7.txt", "Fennick Downloads/dvtemp7avi",
                                         "Fennick Downloads/dvtemp7avi+"};
  const std::vector<std::string> others = {"Fennick Parts/dvtemppart70.txt", "Fennick Downloads/dvtemp17avi",
                                           "Fennick Downloads/dvtemp7avi.keep"};
  for (const auto* names : {&mine, &others})
    for (const std::string& name : *names) {
      std::filesystem::create_directories(std::filesystem::path(folder->File(name)).parent_path());
      fw_test::WriteFileBytes(folder->File(name), "half written");
    }
  ASSERT_TRUE(HandOff(id));
  for (const std::string& name : mine) EXPECT_FALSE(std::filesystem::exists(folder->File(name))) << name;
  for (const std::string& name : others) EXPECT_TRUE(std::filesystem::exists(folder->File(name))) << name;
  ASSERT_TRUE(fw_test::RunUntil([&] { return Status(id) == "Downloaded"; }));
  EXPECT_TRUE(fw_test::RunUntil([] { return fw::LiveThreadCount() == 0; }));
}

}  // namespace
