// A RAR set with its PAR2 files posted to a real INN with one article damaged and one missing: fetched by
// the NZB window and by a RAR-set job, the damaged and the incomplete volume kept at full length, the set
// handed to the PAR2 window, repaired by par2 and extracted by our unrar, and the extracted files
// compared byte for byte with the originals. Runs under tests/e2e/run.sh, which starts INN; without it
// the tests skip.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/ListBox.h"
#include "framework/PushButton.h"
#include "framework/StaticText.h"
#include "framework/Thread.h"
#include "framework/Timer.h"
#include "nzb/Tibbex.h"
#include "rarset/OrvexTestSupport.h"
#include "rarset_download/orxDownloader.h"
#include "repair/Par.h"
#include "repair/Rar.h"
#include "support/Encoders.h"
#include "support/Environment.h"
#include "support/Files.h"
#include "support/NntpPoster.h"
#include "support/RarWriter.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kGroup = "alt.binaries.multimedia.test";
constexpr size_t kArticleBytes = 8000;

// One posted file: its bytes, and each article with its message-id.
struct Posted {
  std::string name, content;
  std::vector<std::string> articles, ids;
};

class DamagedSetRepairInn : public orvex_test::OrvexTest {
 protected:
  void SetUp() override {
    port = fw_test::EnvPort("DROVANA_NNTP_PORT");
    if (port == 0) GTEST_SKIP() << "no INN server (run under tests/e2e/run.sh)";
    OrvexTest::SetUp();
    token = std::to_string(std::time(nullptr)) + "r" + std::to_string(::getpid());
    // The repair window runs the programs it finds in the application's folder.
    const std::string par2 = Which("par2");
    ASSERT_FALSE(par2.empty()) << "par2 is not installed";
    fs::create_symlink(par2, folder->File("par2"));
    fs::create_symlink(DROVANA_BUILT_APP_DIR "/unrar", folder->File("unrar"));
    Par::RegisterWindowMethods();
    Rar::RegisterWindowMethods();
  }
  void TearDown() override {
    if (port == 0) return;
    app_test::ForgetRepairHandOffs();
    OrvexTest::TearDown();
  }

  static std::string Which(const std::string& program) {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
      const std::string p = std::string(dir) + "/" + program;
      if (::access(p.c_str(), X_OK) == 0) return p;
    }
    return "";
  }

  // Stored RAR volumes of two files and the PAR2 set over them, made now; every file as it is to be
  // posted, in name order.
  std::vector<Posted> MakeSet(const std::string& base) {
    const std::string made = folder->File("made-" + base);
    fs::create_directories(made);
    fw_test::WriteRarVolumes(made, base, entries, 40000, fw_test::RarVolumeNaming::PartN);
    const std::string cmd = "cd '" + made + "' && par2 create -q -q -s2048 -r30 " + base + ".par2 " + base +
                            ".part*.rar >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::vector<Posted> files;
    for (const auto& e : fs::directory_iterator(made)) {
      Posted p{e.path().filename().string(), fw_test::ReadFileBytes(e.path().string()), {}, {}};
      const std::vector<std::string> bodies = fw_test::YEncMultipart(p.name, p.content, kArticleBytes);
      for (size_t i = 0; i < bodies.size(); ++i) {
        fw_test::ArticleHeaders h;
        h.newsgroups = kGroup;
        h.subject = "Drovana repair " + token + " - \"" + p.name + "\" yEnc (" + std::to_string(i + 1) + "/" +
                    std::to_string(bodies.size()) + ")";
        h.messageId = "<" + token + "-" + p.name + "-" + std::to_string(i + 1) + "@drovana.test>";
        p.articles.push_back(fw_test::BuildArticle(h, bodies[i]));
        p.ids.push_back(h.messageId);
      }
      files.push_back(std::move(p));
    }
    std::sort(files.begin(), files.end(), [](const Posted& a, const Posted& b) { return a.name < b.name; });
    return files;
  }

  // Posts every article but the third of the second volume, with one data byte of the second article
  // of the first volume changed.
  void PostDamaged(const std::vector<Posted>& files, const std::string& base) {
    fw_test::NntpPoster poster(static_cast<uint16_t>(port));
    ASSERT_TRUE(poster.Connect()) << poster.LastReply();
    for (const Posted& p : files) {
      if (p.name == base + ".part1.rar" || p.name == base + ".part2.rar") {
        ASSERT_GE(p.articles.size(), 3u);
      }
      for (size_t i = 0; i < p.articles.size(); ++i) {
        std::string article = p.articles[i];
        if (p.name == base + ".part2.rar" && i == 2) continue;
        if (p.name == base + ".part1.rar" && i == 1) {
          size_t at = article.find("\r\n", article.find("=ypart")) + 50;
          while (!std::isalnum(static_cast<unsigned char>(article[at])) || article[at - 1] == '=') ++at;
          article[at] = article[at] == 'A' ? 'B' : 'A';
        }
        ASSERT_TRUE(poster.Post(article)) << poster.LastReply();
      }
    }
    poster.Quit();
  }

  // Waits for the PAR2 window the run handed the set to, then for the RAR window it handed on.
  void WaitForRepairAndExtraction() {
    Par* par = nullptr;
    ASSERT_TRUE(fw_test::RunUntil(
        [&] {
          for (fw::Window* x : fw::Window::OpenWindows())
            if (auto* p = dynamic_cast<Par*>(x); p && !p->IsClosed()) par = p;
          return par && par->tPar.GetMode() == fw::Timer::ModeOff && !par->HoldsGate();
        },
        120000));
    Rar* rar = nullptr;
    ASSERT_TRUE(fw_test::RunUntil(
        [&] {
          for (fw::Window* x : fw::Window::OpenWindows())
            if (auto* r = dynamic_cast<Rar*>(x); r && !r->IsClosed()) rar = r;
          return rar && rar->tRar.GetMode() == fw::Timer::ModeOff && !rar->HoldsGate() &&
                 !Code::RarJobRunning;
        },
        120000));
  }

  void ExpectExtracted(const std::string& downloads) {
    for (const fw_test::RarEntry& e : entries)
      EXPECT_TRUE(fw_test::ReadFileBytes(downloads + "/Extracted_Files/" + e.name) == e.data) << e.name;
  }

  // The damaged and the incomplete volume sit in the downloads folder at full length, marked in the list.
  void ExpectKept(const std::vector<Posted>& files, const std::string& base, const std::string& downloads,
                  const fw::ListBox& list, int markColumn) {
    for (const Posted& p : files) {
      if (p.name != base + ".part1.rar" && p.name != base + ".part2.rar") continue;
      // par2 renames what it repaired to ".1": the kept file.
      const std::string keptPath = downloads + "/" + p.name + ".1";
      const std::string kept =
          fw_test::ReadFileBytes(fs::exists(keptPath) ? keptPath : downloads + "/" + p.name);
      EXPECT_EQ(kept.size(), p.content.size()) << p.name;
      EXPECT_FALSE(kept == p.content) << p.name;
      std::string mark;
      for (int r = 0; r < list.ListCount(); ++r)
        if (list.Cell(r, 0) == p.name) mark = list.Cell(r, markColumn);
      EXPECT_EQ(mark, p.name == base + ".part1.rar" ? "Damaged" : "Incomplete") << p.name;
    }
  }

  int port = 0;
  std::string token;
  const std::vector<fw_test::RarEntry> entries = {{"movie.avi", fw_test::RandomBytes(100000, 31)},
                                                  {"notes.txt", "line\r\n.\r\n..dot\n"}};
};

TEST_F(DamagedSetRepairInn, TheNzbWindowKeepsTheVolumesForRepairAndTheSetIsRepairedAndExtracted) {
  const std::string base = "nzb" + token;
  const std::vector<Posted> files = MakeSet(base);
  PostDamaged(files, base);
  // The NZB lists every article, also the one the server never got.
  std::vector<fw_test::NzbFile> nzb;
  for (const Posted& p : files) {
    fw_test::NzbFile f;
    f.poster = "Poster <poster@drovana.test>";
    f.date = 1700000000;
    f.subject = "Drovana repair " + token + " - \"" + p.name + "\" yEnc (1/" +
                std::to_string(p.articles.size()) + ")";
    f.groups = {kGroup};
    for (size_t i = 0; i < p.articles.size(); ++i)
      f.segments.push_back({p.articles[i].size(), static_cast<int>(i + 1), p.ids[i]});
    nzb.push_back(std::move(f));
  }
  fw_test::WriteFileBytes(folder->File("posted.nzb"), fw_test::WriteNzb(nzb));
  Exec(
      "Insert into Servers (ID, Name, URL, Username, Password, Port) values (3, 'INN', '127.0.0.1', '', "
      "'', " +
      std::to_string(port) + ")");
  Exec("Update Settings_Tibbex Set ServersID=3");
  Code::tbxUpdateFetched = true;
  Tibbex::RegisterWindowMethods();
  Tibbex& w = fw::Single<Tibbex>::Get();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  w.ImportFile(*fw::FolderItem::FromAbsolutePath(folder->File("posted.nzb")));
  ASSERT_TRUE(fw_test::RunUntil([&] { return !w.Importing(); }));
  ASSERT_EQ(w.List->ListCount(), static_cast<int>(files.size()));

  bool done = false;
  w.RunFinished = [&done] { done = true; };
  w.pbStart_Action();
  ASSERT_TRUE(fw_test::RunUntil([&] { return done; }, 120000)) << w.stStatus->Text();
  w.RunFinished = nullptr;
  EXPECT_EQ(w.TotalErrors, 1);
  const std::string downloads = folder->File("Tibbex Downloads");
  WaitForRepairAndExtraction();
  ExpectKept(files, base, downloads, *w.List, 1);
  ExpectExtracted(downloads);
  Code::tbxUpdateFetched = false;
}

TEST_F(DamagedSetRepairInn, ARarSetJobKeepsTheVolumesForRepairAndTheSetIsRepairedAndExtracted) {
  const std::string base = "orx" + token;
  const std::vector<Posted> files = MakeSet(base);
  PostDamaged(files, base);
  // The browser scans the group; the user selects every file of the set, the incomplete one too.
  Orvex* browser = nullptr;
  ScanServer(port, kGroup, browser);
  if (!browser) return;
  orxDownloader* w = nullptr;
  HandRowsToDownloader(*browser, token, files.size(), false, w);
  if (!w) return;
  bool done = false;
  w->RunFinished = [&done] { done = true; };
  w->stStart_MouseUp(0, 0);
  ASSERT_TRUE(fw_test::RunUntil([&] { return done; }, 120000)) << w->stStatus->Text();
  w->RunFinished = nullptr;
  ASSERT_TRUE(w->fDownloads);
  const std::string downloads = w->fDownloads->AbsolutePath();
  WaitForRepairAndExtraction();
  ExpectKept(files, base, downloads, *w->List, 1);
  ExpectExtracted(downloads);
}

}  // namespace
