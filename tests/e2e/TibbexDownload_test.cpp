// The NZB road against a real INN: yEnc and UU files posted in several parts on the server that asks
// for a log-on, an NZB written of their message-ids, imported through the NZB window, downloaded and
// compared byte for byte. Runs under tests/e2e/run.sh, which starts INN; without it the test skips.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "app/AppTestSupport.h"
#include "framework/Desktop.h"
#include "framework/FolderItem.h"
#include "framework/ListBox.h"
#include "framework/StaticText.h"
#include "framework/Thread.h"
#include "nzb/NzbPosts.h"
#include "nzb/Tibbex.h"
#include "support/Environment.h"
#include "support/Files.h"
#include "support/LoopDisk.h"
#include "support/NntpPoster.h"

namespace {

using nzb_test::Enc;
using nzb_test::MakePost;
using nzb_test::NzbPost;

constexpr const char* kGroup = "alt.binaries.multimedia.test";

class TibbexDownloadInnTest : public app_test::SuiteTest {
 protected:
  void SetUp() override {
    if (fw_test::EnvPort("DROVANA_NNTP_AUTH_PORT") == 0)
      GTEST_SKIP() << "DROVANA_NNTP_AUTH_PORT is not set (run under tests/e2e/run.sh)";
    SuiteTest::SetUp();
    Tibbex::RegisterWindowMethods();
    app->Event_Open();
    ASSERT_TRUE(fw_test::RunUntilIdle());
    Code::FirstRun = false;
    Code::tbxUpdateFetched = true;
    port = fw_test::EnvPort("DROVANA_NNTP_AUTH_PORT");
    user = fw_test::Env("DROVANA_NNTP_USER", "tester");
    password = fw_test::Env("DROVANA_NNTP_PASSWORD", "secret");
    tag = std::to_string(::getpid()) + "-" + std::to_string(std::time(nullptr));
    previousLauncher_ = fw::Desktop::SetLauncher([](const std::string&) { return true; });
  }
  void TearDown() override {
    if (!folder) return;
    fw::Desktop::SetLauncher(previousLauncher_);
    SuiteTest::TearDown();
    Code::tbxUpdateFetched = false;
  }

  void AddServer() {
    auto db = Open();
    ASSERT_TRUE(
        db->Execute("Insert into Servers (Name, URL, Username, Password, Port) values (?, ?, ?, ?, ?)",
                    {std::string("INN"), std::string("127.0.0.1"), user, password, int64_t{port}}));
  }
  void Post(const std::vector<std::string>& articles) {
    fw_test::NntpPoster poster(static_cast<uint16_t>(port));
    ASSERT_TRUE(poster.Connect()) << poster.LastReply();
    ASSERT_TRUE(poster.Authenticate(user, password)) << poster.LastReply();
    for (const std::string& a : articles) ASSERT_TRUE(poster.Post(a)) << poster.LastReply();
    poster.Quit();
  }
  void Import(Tibbex& w, const std::string& nzb) {
    w.ImportFile(*fw::FolderItem::FromAbsolutePath(folder->File(nzb)));
    ASSERT_TRUE(fw_test::RunUntil([&] { return !w.Importing(); }));
  }
  void RunToEnd(Tibbex& w) {
    bool done = false;
    w.RunFinished = [&done] { done = true; };
    w.pbStart_Action();
    ASSERT_TRUE(fw_test::RunUntil([&] { return done; }, 120000)) << w.stStatus->Text();
    ASSERT_TRUE(fw_test::RunUntil([] { return fw::LiveThreadCount() == 0; }));
    w.RunFinished = nullptr;
  }

  int port = 0;
  std::string user, password, tag;
  fw::Desktop::Launcher previousLauncher_;
};

TEST_F(TibbexDownloadInnTest, PostWriteAnNzbImportDownloadAndCompare) {
  const std::vector<NzbPost> posts = {
      MakePost("e2e-" + tag + "-movie.part01.rar", fw_test::RandomBytes(600000, 1), Enc::Yenc, 4, kGroup),
      MakePost("e2e-" + tag + "-picture.jpg", fw_test::RandomBytes(90000, 2), Enc::UU, 3, kGroup),
  };
  for (const NzbPost& p : posts) Post(p.articles);

  std::vector<fw_test::NzbFile> entries;
  for (const NzbPost& p : posts) entries.push_back(nzb_test::NzbEntry(p, {kGroup}));
  fw_test::WriteFileBytes(folder->File("posted.nzb"), fw_test::WriteNzb(entries));
  AddServer();
  Tibbex& w = fw::Single<Tibbex>::Get();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  Import(w, "posted.nzb");
  ASSERT_EQ(w.List->ListCount(), 2);
  RunToEnd(w);
  EXPECT_EQ(w.stStatus->Text(), "All done!");
  for (const NzbPost& p : posts)
    EXPECT_TRUE(fw_test::ReadFileBytes(folder->File("Tibbex Downloads/" + p.name)) == p.content) << p.name;
  EXPECT_EQ(w.TotalErrors, 0);
}

// A post listed under an obfuscated subject, its bodies naming the file: one article has not reached the
// server yet, so the first run keeps the file at full length for repair under the bodies' name. Once the
// article is there, the same NZB imported again fetches only it, and the whole file takes the kept one's
// place under its own name.
TEST_F(TibbexDownloadInnTest, AKeptFileListedUnderAnObfuscatedSubjectIsMadeWholeUnderItsOwnName) {
  const NzbPost clip =
      MakePost("e2e-" + tag + " innbed clip.avi", fw_test::RandomBytes(300000, 3), Enc::Yenc, 3, kGroup);
  Post({clip.articles[0], clip.articles[2]});
  fw_test::NzbFile entry = nzb_test::NzbEntry(clip, {kGroup});
  entry.subject = "[1/1] - \"" + tag + ".avi\" yEnc (1/3)";
  fw_test::WriteFileBytes(folder->File("obfuscated.nzb"), fw_test::WriteNzb({entry}));
  AddServer();
  Tibbex& w = fw::Single<Tibbex>::Get();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  Import(w, "obfuscated.nzb");
  RunToEnd(w);
  ASSERT_EQ(w.List->Cell(0, 1), "Incomplete") << w.stStatus->Text();
  const std::string file = folder->File("Tibbex Downloads/" + clip.name);
  ASSERT_EQ(fw_test::ReadFileBytes(file).size(), clip.content.size());

  Post({clip.articles[1]});
  Import(w, "obfuscated.nzb");
  RunToEnd(w);
  EXPECT_EQ(w.stStatus->Text(), "All done!");
  EXPECT_TRUE(fw_test::ReadFileBytes(file) == clip.content);
  std::vector<std::string> downloads;
  for (const auto& e : std::filesystem::directory_iterator(folder->File("Tibbex Downloads")))
    downloads.push_back(e.path().filename().string());
  EXPECT_EQ(downloads, std::vector<std::string>{clip.name});
}

// A kept file cut short meanwhile (a copy stopped part way over it) is no longer the one the suite kept,
// also where its record comes from a build before folders were recorded: once the server has the article
// it lacked, the same NZB imported again fetches what the post lacks and saves the whole file beside the
// cut one, which stays as it is; imported once more, nothing is fetched. With the whole file moved away,
// the cut one is still known as not the post's, so the post comes again. A list that names the file as its
// bodies do finds the cut file under that name, so only what the suite recorded keeps the post from being
// called done.
TEST_F(TibbexDownloadInnTest, AKeptFileCutShortIsNeverCalledDoneAndTheWholeOneGoesBesideIt) {
  struct Case {
    const char* label;
    bool obfuscated;
    bool beforeFolders;  // the kept file's record as a build before folders were recorded left it
  };
  const std::vector<Case> cases = {
      {"obfuscated", true, false},
      {"named as the bodies", false, false},
      {"named as the bodies, recorded before folders were", false, true},
  };
  for (size_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.label);
    [&] {
      TearDown();
      SetUp();
      // Names of their own for each case: the server keeps every message-id it was given.
      const std::string stem = "e2e-" + tag + "-" + std::to_string(n);
      const NzbPost clip =
          MakePost(stem + " cut clip.avi", fw_test::RandomBytes(300000, 4), Enc::Yenc, 3, kGroup);
      Post({clip.articles[0], clip.articles[2]});
      fw_test::NzbFile entry = nzb_test::NzbEntry(clip, {kGroup});
      if (c.obfuscated) entry.subject = "[1/1] - \"" + stem + "-cut.avi\" yEnc (1/3)";
      fw_test::WriteFileBytes(folder->File("cut.nzb"), fw_test::WriteNzb({entry}));
      AddServer();
      Tibbex& w = fw::Single<Tibbex>::Get();
      ASSERT_TRUE(fw_test::RunUntilIdle());
      Import(w, "cut.nzb");
      RunToEnd(w);
      ASSERT_EQ(w.List->Cell(0, 1), "Incomplete") << w.stStatus->Text();
      if (c.beforeFolders) ASSERT_TRUE(Open()->Execute("Update PostFiles Set Folder=NULL"));
      const std::string file = folder->File("Tibbex Downloads/" + clip.name);
      std::filesystem::resize_file(file, 100000);
      const std::string cut = fw_test::ReadFileBytes(file);

      Post({clip.articles[1]});
      Import(w, "cut.nzb");
      RunToEnd(w);
      EXPECT_EQ(w.stStatus->Text(), "All done!");
      EXPECT_TRUE(fw_test::ReadFileBytes(file) == cut);
      const std::string beside = folder->File("Tibbex Downloads/" + stem + " cut clip (2).avi");
      EXPECT_TRUE(fw_test::ReadFileBytes(beside) == clip.content);

      Import(w, "cut.nzb");
      RunToEnd(w);
      EXPECT_EQ(w.stStatus->Text(), "All done! Every file was done or in the downloads folder already.");

      // The whole file moved away: the cut one is still known as not the post's, so the post comes again.
      std::error_code moved;
      std::filesystem::rename(beside, folder->File("moved away.avi"), moved);
      ASSERT_FALSE(moved) << moved.message();
      Import(w, "cut.nzb");
      RunToEnd(w);
      EXPECT_EQ(w.stStatus->Text(), "All done!");
      EXPECT_TRUE(fw_test::ReadFileBytes(file) == cut);
      EXPECT_TRUE(fw_test::ReadFileBytes(beside) == clip.content);
    }();
  }
}

// The user moves a kept file away, and another post whose bodies name the same file at the same length is
// made into the freed name. The file there has the kept file's length, but another post's record knows it:
// it was not repaired. Once the server has the article the kept post lacked, its NZB, naming the file as
// its bodies do, imported again fetches the post and saves it beside that file, which stays as it is; with
// the whole file moved away, it does so again.
TEST_F(TibbexDownloadInnTest, AnotherPostsFileUnderAKeptFilesFreedNameIsNotTakenForItsRepair) {
  const NzbPost clip =
      MakePost("e2e-" + tag + " freed clip.avi", fw_test::RandomBytes(300000, 6), Enc::Yenc, 3, kGroup);
  const NzbPost other =
      nzb_test::Reposted(MakePost(clip.name, fw_test::RandomBytes(300000, 7), Enc::Yenc, 3, kGroup), "other");
  Post({clip.articles[0], clip.articles[2]});
  fw_test::WriteFileBytes(folder->File("freed.nzb"), fw_test::WriteNzb({nzb_test::NzbEntry(clip, {kGroup})}));
  AddServer();
  Tibbex& w = fw::Single<Tibbex>::Get();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  Import(w, "freed.nzb");
  RunToEnd(w);
  ASSERT_EQ(w.List->Cell(0, 1), "Incomplete") << w.stStatus->Text();
  const std::string file = folder->File("Tibbex Downloads/" + clip.name);
  std::filesystem::rename(file, folder->File("moved away.avi"));

  Post(other.articles);
  fw_test::NzbFile theirs = nzb_test::NzbEntry(other, {kGroup});
  theirs.subject = "[1/1] - \"" + tag + "-other.avi\" yEnc (1/3)";
  fw_test::WriteFileBytes(folder->File("other.nzb"), fw_test::WriteNzb({theirs}));
  Import(w, "other.nzb");
  RunToEnd(w);
  ASSERT_EQ(w.stStatus->Text(), "All done!");
  ASSERT_TRUE(fw_test::ReadFileBytes(file) == other.content);

  Post({clip.articles[1]});
  Import(w, "freed.nzb");
  RunToEnd(w);
  EXPECT_EQ(w.stStatus->Text(), "All done!");
  EXPECT_TRUE(fw_test::ReadFileBytes(file) == other.content);
  const std::string beside = folder->File("Tibbex Downloads/e2e-" + tag + " freed clip (2).avi");
  EXPECT_TRUE(fw_test::ReadFileBytes(beside) == clip.content);

  Import(w, "freed.nzb");
  RunToEnd(w);
  EXPECT_EQ(w.stStatus->Text(), "All done! Every file was done or in the downloads folder already.");

  std::error_code moved;
  std::filesystem::rename(beside, folder->File("moved away (2).avi"), moved);
  ASSERT_FALSE(moved) << moved.message();
  Import(w, "freed.nzb");
  RunToEnd(w);
  EXPECT_EQ(w.stStatus->Text(), "All done!");
  EXPECT_TRUE(fw_test::ReadFileBytes(file) == other.content);
  EXPECT_TRUE(fw_test::ReadFileBytes(beside) == clip.content);
}

// The downloads folder holding a kept file is copied with cp -a to another disk and reached through a link
// from then on: the copy has new inodes on another device, but the file its name, length and time. Once the
// server has the article it lacked, the same NZB imported again makes the file whole in its place there.
TEST_F(TibbexDownloadInnTest, AKeptFileInAFolderCopiedElsewhereWithItsTimesIsMadeWholeThere) {
  const NzbPost clip =
      MakePost("e2e-" + tag + " copied clip.avi", fw_test::RandomBytes(300000, 5), Enc::Yenc, 3, kGroup);
  Post({clip.articles[0], clip.articles[2]});
  fw_test::NzbFile entry = nzb_test::NzbEntry(clip, {kGroup});
  entry.subject = "[1/1] - \"" + tag + "-copied.avi\" yEnc (1/3)";
  fw_test::WriteFileBytes(folder->File("copied.nzb"), fw_test::WriteNzb({entry}));
  AddServer();
  Tibbex& w = fw::Single<Tibbex>::Get();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  Import(w, "copied.nzb");
  RunToEnd(w);
  ASSERT_EQ(w.List->Cell(0, 1), "Incomplete") << w.stStatus->Text();

  // /dev/shm is another file system where there is one; a folder beside the application's otherwise.
  const std::string downloads = folder->File("Tibbex Downloads");
  std::string disk = "/dev/shm/drovana-e2e-" + tag;
  if (!std::filesystem::is_directory("/dev/shm")) disk = folder->File("disk C");
  struct Gone {
    std::string path;
    ~Gone() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } gone{disk};
  ASSERT_EQ(
      QProcess::execute("cp", {"-a", "--", QString::fromStdString(downloads), QString::fromStdString(disk)}),
      0);
  std::filesystem::remove_all(downloads);
  std::filesystem::create_directory_symlink(disk, downloads);

  Post({clip.articles[1]});
  Import(w, "copied.nzb");
  RunToEnd(w);
  EXPECT_EQ(w.stStatus->Text(), "All done!");
  EXPECT_TRUE(fw_test::ReadFileBytes(disk + "/" + clip.name) == clip.content);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(disk))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{clip.name});
}

// A kept file whose folder came back otherwise than it went, listed under the name its bodies give: the
// folder renamed with mv and the file then cut with truncate (saved whole beside it); copied with cp -a onto
// a disk that keeps times in whole seconds; copied with cp -a and made whole in the copy while the original
// was away; restored with a plain cp -r, which gives the file a time of its own; or the file touched. Each
// time the kept file is made whole, or the post saved beside it, never called done.
TEST_F(TibbexDownloadInnTest, AKeptFileIsNeverCalledDoneHoweverItsFolderCameBack) {
  enum class Face { RenamedAndCut, CoarseDisk, CopyWhileAway, PlainCopy, Touched };
  const std::vector<std::pair<const char*, Face>> cases = {{"renamed", Face::RenamedAndCut},
                                                           {"coarse", Face::CoarseDisk},
                                                           {"away", Face::CopyWhileAway},
                                                           {"copied", Face::PlainCopy},
                                                           {"touched", Face::Touched}};
  for (const auto& [label, face] : cases) {
    SCOPED_TRACE(label);
    [&, label = label, face = face] {
      TearDown();
      SetUp();
      const NzbPost clip = MakePost("e2e-" + tag + "-" + label + " clip.avi", fw_test::RandomBytes(300000, 6),
                                    Enc::Yenc, 3, kGroup);
      Post({clip.articles[0], clip.articles[2]});
      fw_test::WriteFileBytes(folder->File("clip.nzb"),
                              fw_test::WriteNzb({nzb_test::NzbEntry(clip, {kGroup})}));
      const std::string downloads = folder->File("Tibbex Downloads");
      auto pointTo = [&](const std::string& target) {
        std::filesystem::remove(downloads);
        std::filesystem::create_directory_symlink(target, downloads);
      };
      auto sh = [](const QString& program, const QStringList& args) {
        return QProcess::execute(program, args);
      };
      auto names = [](const std::string& dir) {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir))
          out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
      };
      const std::string diskA = folder->File("disk A");
      std::filesystem::create_directories(diskA);
      pointTo(diskA);
      AddServer();
      Tibbex& w = fw::Single<Tibbex>::Get();
      ASSERT_TRUE(fw_test::RunUntilIdle());
      Import(w, "clip.nzb");
      RunToEnd(w);
      ASSERT_EQ(w.List->Cell(0, 1), "Incomplete") << w.stStatus->Text();
      const std::string kept = fw_test::ReadFileBytes(diskA + "/" + clip.name);
      const int64_t keptAt = fw_test::ModifiedAt(diskA + "/" + clip.name);
      Post({clip.articles[1]});

      fw_test::LoopDisk coarse(folder->File("coarse.img"), folder->File("mnt"), true);
      std::string there = diskA;  // where the post's file is looked for at the end
      switch (face) {
        case Face::RenamedAndCut:
          there = folder->File("disk A renamed");
          ASSERT_EQ(sh("mv", {"--", QString::fromStdString(diskA), QString::fromStdString(there)}), 0);
          pointTo(there);
          ASSERT_EQ(sh("truncate", {"-s", "100000", "--", QString::fromStdString(there + "/" + clip.name)}),
                    0);
          break;
        case Face::CoarseDisk:
          if (!coarse.Mount()) GTEST_SKIP() << "no loop disk can be mounted here";
          there = folder->File("mnt/downloads");
          ASSERT_EQ(sh("cp", {"-a", "--", QString::fromStdString(diskA), QString::fromStdString(there)}), 0);
          std::filesystem::remove_all(diskA);
          pointTo(there);
          break;
        case Face::CopyWhileAway: {
          const std::string copy = folder->File("disk C");
          ASSERT_EQ(sh("cp", {"-a", "--", QString::fromStdString(diskA), QString::fromStdString(copy)}), 0);
          ASSERT_EQ(
              sh("mv", {"--", QString::fromStdString(diskA), QString::fromStdString(folder->File("away"))}),
              0);
          pointTo(copy);
          Import(w, "clip.nzb");
          RunToEnd(w);
          EXPECT_EQ(w.stStatus->Text(), "All done!");
          EXPECT_TRUE(fw_test::ReadFileBytes(copy + "/" + clip.name) == clip.content);
          ASSERT_EQ(
              sh("mv", {"--", QString::fromStdString(folder->File("away")), QString::fromStdString(diskA)}),
              0);
          pointTo(diskA);
          ASSERT_TRUE(fw_test::ReadFileBytes(diskA + "/" + clip.name) == kept);
          break;
        }
        case Face::PlainCopy: {
          const std::string backup = folder->File("backup");
          ASSERT_EQ(sh("cp", {"-r", "--", QString::fromStdString(diskA), QString::fromStdString(backup)}), 0);
          std::filesystem::remove_all(diskA);
          ASSERT_EQ(sh("cp", {"-r", "--", QString::fromStdString(backup), QString::fromStdString(diskA)}), 0);
          std::filesystem::remove_all(backup);
          // Its time now, which a clock that has not ticked since the keeping would leave as it was.
          ASSERT_TRUE(fw_test::TimeLaterThan(diskA + "/" + clip.name, keptAt));
          break;
        }
        case Face::Touched:
          ASSERT_EQ(sh("touch", {"--", QString::fromStdString(diskA + "/" + clip.name)}), 0);
          ASSERT_TRUE(fw_test::TimeLaterThan(diskA + "/" + clip.name, keptAt));
          break;
      }
      Import(w, "clip.nzb");
      RunToEnd(w);
      EXPECT_EQ(w.stStatus->Text(), "All done!");
      if (face == Face::RenamedAndCut) {
        const std::string beside = "e2e-" + tag + "-" + label + " clip (2).avi";
        EXPECT_EQ(names(there), (std::vector<std::string>{beside, clip.name}));
        EXPECT_TRUE(fw_test::ReadFileBytes(there + "/" + beside) == clip.content);
        EXPECT_TRUE(fw_test::ReadFileBytes(there + "/" + clip.name) == kept.substr(0, 100000));
      } else {
        EXPECT_EQ(names(there), std::vector<std::string>{clip.name});
        EXPECT_TRUE(fw_test::ReadFileBytes(there + "/" + clip.name) == clip.content);
      }
      // Done now, and known so.
      Import(w, "clip.nzb");
      RunToEnd(w);
      EXPECT_EQ(w.stStatus->Text(), "All done! Every file was done or in the downloads folder already.");
      app_test::CloseAllWindows();
      ASSERT_TRUE(fw_test::RunUntil([] { return fw::LiveThreadCount() == 0; }));
    }();
  }
}

// The names in a folder, sorted.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

int Sh(const QString& program, const QStringList& args) { return QProcess::execute(program, args); }

// What the user did to the downloads folder after both files were made.
enum class MadeSince { CopiedBackWithCpR, Touched, RewrittenAtItsLength };
struct MadeSinceCase {
  const char* name;
  MadeSince since;
};
void PrintTo(const MadeSinceCase& c, std::ostream* os) { *os << c.name; }
class TibbexMadeSinceInnTest : public TibbexDownloadInnTest,
                               public ::testing::WithParamInterface<MadeSinceCase> {};

// Made files whose times changed (the folder restored with a plain cp -r, a file touched) are known by their
// bytes: the same NZB imported again fetches nothing and leaves them as they are. A made file whose bytes
// the user rewrote at its length is the user's: its post is fetched and saved beside it.
TEST_P(TibbexMadeSinceInnTest, AMadeFileIsKnownByItsBytesWhenOnlyItsTimeChanged) {
  const MadeSince since = GetParam().since;
  const std::string stem = "e2e-" + tag + "-" + GetParam().name;
  const std::vector<NzbPost> posts = {
      MakePost(stem + " m.avi", fw_test::RandomBytes(300000, 41), Enc::Yenc, 3, kGroup),
      MakePost(stem + " n.avi", fw_test::RandomBytes(200000, 42), Enc::Yenc, 2, kGroup),
  };
  std::vector<fw_test::NzbFile> entries;
  for (const NzbPost& p : posts) {
    Post(p.articles);
    entries.push_back(nzb_test::NzbEntry(p, {kGroup}));
  }
  fw_test::WriteFileBytes(folder->File("made.nzb"), fw_test::WriteNzb(entries));
  AddServer();
  Tibbex& w = fw::Single<Tibbex>::Get();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  Import(w, "made.nzb");
  RunToEnd(w);
  ASSERT_EQ(w.stStatus->Text(), "All done!");
  const std::string downloads = folder->File("Tibbex Downloads");
  const std::string m = downloads + "/" + posts[0].name;
  const int64_t madeAt = fw_test::ModifiedAt(m);

  std::string users;
  switch (since) {
    case MadeSince::CopiedBackWithCpR: {
      const std::string backup = folder->File("backup");
      ASSERT_EQ(Sh("cp", {"-r", "--", QString::fromStdString(downloads), QString::fromStdString(backup)}), 0);
      std::filesystem::remove_all(downloads);
      ASSERT_EQ(Sh("cp", {"-r", "--", QString::fromStdString(backup), QString::fromStdString(downloads)}), 0);
      std::filesystem::remove_all(backup);
      break;
    }
    case MadeSince::Touched:
      ASSERT_EQ(Sh("touch", {"--", QString::fromStdString(m)}), 0);
      break;
    case MadeSince::RewrittenAtItsLength:
      users = fw_test::RandomBytes(posts[0].content.size(), 43);
      fw_test::WriteFileBytes(m, users);
      break;
  }
  ASSERT_TRUE(fw_test::TimeLaterThan(m, madeAt));

  Import(w, "made.nzb");
  RunToEnd(w);
  if (since == MadeSince::RewrittenAtItsLength) {
    EXPECT_EQ(w.stStatus->Text(), "All done! 1 file was in the downloads folder already.");
    const std::string beside = stem + " m (2).avi";
    EXPECT_EQ(Names(downloads), (std::vector<std::string>{beside, posts[0].name, posts[1].name}));
    EXPECT_TRUE(fw_test::ReadFileBytes(m) == users);
    EXPECT_TRUE(fw_test::ReadFileBytes(downloads + "/" + beside) == posts[0].content);
  } else {
    EXPECT_EQ(w.stStatus->Text(), "All done! Every file was done or in the downloads folder already.");
    EXPECT_EQ(Names(downloads), (std::vector<std::string>{posts[0].name, posts[1].name}));
    EXPECT_TRUE(fw_test::ReadFileBytes(m) == posts[0].content);
  }
  EXPECT_TRUE(fw_test::ReadFileBytes(downloads + "/" + posts[1].name) == posts[1].content);
}

INSTANTIATE_TEST_SUITE_P(Folders, TibbexMadeSinceInnTest,
                         ::testing::Values(MadeSinceCase{"CopiedBackWithCpR", MadeSince::CopiedBackWithCpR},
                                           MadeSinceCase{"Touched", MadeSince::Touched},
                                           MadeSinceCase{"RewrittenAtItsLength",
                                                         MadeSince::RewrittenAtItsLength}),
                         [](const ::testing::TestParamInfo<MadeSinceCase>& info) { return info.param.name; });

// Run 1 makes movie.avi; the user renames it and puts a file of their own under its name. Runs that make
// nothing (the server entry pointed at a server without the post, which refuses every article) leave the
// next one knowing that the file under the list's name is not the post's, however many they are: the post
// is saved beside it once the server has it, and the user's files stay the very same.
TEST_F(TibbexDownloadInnTest, AMadeFileReplacedByTheUsersIsSavedBesideHoweverManyRunsFailFirst) {
  const std::string stem = "e2e-" + tag + " movie";
  const NzbPost movie = MakePost(stem + ".avi", fw_test::RandomBytes(300000, 44), Enc::Yenc, 3, kGroup);
  Post(movie.articles);
  fw_test::WriteFileBytes(folder->File("movie.nzb"),
                          fw_test::WriteNzb({nzb_test::NzbEntry(movie, {kGroup})}));
  AddServer();
  Tibbex& w = fw::Single<Tibbex>::Get();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  Import(w, "movie.nzb");
  RunToEnd(w);
  ASSERT_EQ(w.stStatus->Text(), "All done!");
  const std::string downloads = folder->File("Tibbex Downloads");
  const std::string file = downloads + "/" + movie.name;
  const std::string renamed = downloads + "/Movie 2019.avi";
  std::filesystem::rename(file, renamed);
  const std::string users = fw_test::RandomBytes(120000, 45);
  fw_test::WriteFileBytes(file, users);

  const int open = fw_test::EnvPort("DROVANA_NNTP_PORT");
  if (open == 0) GTEST_SKIP() << "DROVANA_NNTP_PORT is not set";
  ASSERT_TRUE(Open()->Execute("Update Servers Set Port=?", {int64_t{open}}));
  for (int refused = 0; refused < 2; ++refused) {
    SCOPED_TRACE(refused);
    Import(w, "movie.nzb");
    RunToEnd(w);
    EXPECT_NE(w.stStatus->Text(), "All done! Every file was done or in the downloads folder already.");
    EXPECT_EQ(Names(downloads), (std::vector<std::string>{"Movie 2019.avi", movie.name}));
  }
  ASSERT_TRUE(Open()->Execute("Update Servers Set Port=?", {int64_t{port}}));
  Import(w, "movie.nzb");
  RunToEnd(w);
  EXPECT_EQ(w.stStatus->Text(), "All done!");
  const std::string beside = stem + " (2).avi";
  EXPECT_EQ(Names(downloads), (std::vector<std::string>{"Movie 2019.avi", beside, movie.name}));
  EXPECT_TRUE(fw_test::ReadFileBytes(downloads + "/" + beside) == movie.content);
  EXPECT_TRUE(fw_test::ReadFileBytes(file) == users);
  EXPECT_TRUE(fw_test::ReadFileBytes(renamed) == movie.content);
}

// What became of a kept file before its post is fetched again, and whether its record holds the place the
// file lay in (an earlier build's holds none).
struct KeptSinceCase {
  const char* name;
  bool usersFile;  // the user's file given its size and time (touch -r) and renamed over it (mv); otherwise
                   // the folder restored from a copy with its times (cp -a)
  bool placeRecorded;
};
void PrintTo(const KeptSinceCase& c, std::ostream* os) { *os << c.name; }
class TibbexKeptSinceInnTest : public TibbexDownloadInnTest,
                               public ::testing::WithParamInterface<KeptSinceCase> {};

// A kept file the user replaced with a file of their own of its size and time is never written into: once
// the server has the article the post lacked, the post is saved beside it, whether or not the record knows
// where the kept file lay. A kept file restored with its times is the post's, told by its bytes where its
// place no longer tells it: it is made whole in place.
TEST_P(TibbexKeptSinceInnTest, AKeptFileIsWrittenIntoOnlyWhenItsBytesAreTheKeptOnes) {
  const KeptSinceCase& c = GetParam();
  const std::string stem = "e2e-" + tag + "-" + c.name + " k";
  const NzbPost k = MakePost(stem + ".avi", fw_test::RandomBytes(300000, 46), Enc::Yenc, 3, kGroup);
  Post({k.articles[0], k.articles[2]});
  fw_test::WriteFileBytes(folder->File("k.nzb"), fw_test::WriteNzb({nzb_test::NzbEntry(k, {kGroup})}));
  AddServer();
  Tibbex& w = fw::Single<Tibbex>::Get();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  Import(w, "k.nzb");
  RunToEnd(w);
  ASSERT_EQ(w.List->Cell(0, 1), "Incomplete") << w.stStatus->Text();
  if (!c.placeRecorded) ASSERT_TRUE(Open()->Execute("Update PostFiles Set FileDevice=NULL, FileInode=NULL"));
  const std::string downloads = folder->File("Tibbex Downloads");
  const std::string file = downloads + "/" + k.name;
  std::string there;
  if (c.usersFile) {
    const std::string mine = folder->File("mine.avi");
    there = fw_test::RandomBytes(k.content.size(), 47);
    fw_test::WriteFileBytes(mine, there);
    ASSERT_EQ(Sh("touch", {"-r", QString::fromStdString(file), "--", QString::fromStdString(mine)}), 0);
    ASSERT_EQ(Sh("mv", {"--", QString::fromStdString(mine), QString::fromStdString(file)}), 0);
  } else {
    const std::string backup = folder->File("backup");
    ASSERT_EQ(Sh("cp", {"-a", "--", QString::fromStdString(downloads), QString::fromStdString(backup)}), 0);
    std::filesystem::remove_all(downloads);
    ASSERT_EQ(Sh("cp", {"-a", "--", QString::fromStdString(backup), QString::fromStdString(downloads)}), 0);
    std::filesystem::remove_all(backup);
  }

  Post({k.articles[1]});
  Import(w, "k.nzb");
  RunToEnd(w);
  EXPECT_EQ(w.stStatus->Text(), "All done!");
  if (c.usersFile) {
    const std::string beside = stem + " (2).avi";
    EXPECT_EQ(Names(downloads), (std::vector<std::string>{beside, k.name}));
    EXPECT_TRUE(fw_test::ReadFileBytes(file) == there);
    EXPECT_TRUE(fw_test::ReadFileBytes(downloads + "/" + beside) == k.content);
  } else {
    EXPECT_EQ(Names(downloads), std::vector<std::string>{k.name});
    EXPECT_TRUE(fw_test::ReadFileBytes(file) == k.content);
  }
}

INSTANTIATE_TEST_SUITE_P(Folders, TibbexKeptSinceInnTest,
                         ::testing::Values(KeptSinceCase{"ReplacedByTheUsers", true, true},
                                           KeptSinceCase{"ReplacedByTheUsersNoPlaceRecorded", true, false},
                                           KeptSinceCase{"RestoredWithItsTimes", false, true},
                                           KeptSinceCase{"RestoredWithItsTimesNoPlaceRecorded", false,
                                                         false}),
                         [](const ::testing::TestParamInfo<KeptSinceCase>& info) { return info.param.name; });

}  // namespace
