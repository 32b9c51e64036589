// The RAR-set road against a real INN: stored RAR volumes and the PAR2 files par2 makes over them,
// posted as multi-part yEnc articles, found by the RAR-set browser's scan, turned into a job, opened in
// its downloader window as the browser opens it, started, and every file compared byte for byte with
// what was posted. Runs under tests/e2e/run.sh, which starts INN; without it the test skips.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/FillCases.h"
#include "framework/PushButton.h"
#include "framework/StaticText.h"
#include "framework/Thread.h"
#include "rarset/OrvexTestSupport.h"
#include "rarset_download/orxDownloader.h"
#include "support/Encoders.h"
#include "support/Environment.h"
#include "support/Files.h"
#include "support/NntpPoster.h"
#include "support/RarWriter.h"

namespace {

constexpr const char* kGroup = "alt.binaries.multimedia.test";

class OrvexDownloadInn : public orvex_test::OrvexTest {
 protected:
  void TearDown() override {
    app_test::ForgetRepairHandOffs();
    OrvexTest::TearDown();
  }
  // Points the browser at the INN server, scans the group, selects the `rows` rows whose subjects hold
  // `token`, all complete, and hands them to the downloader, which runs to its end: `w` is its window.
  void ScanAndDownload(int port, const std::string& token, size_t rows, orxDownloader*& w) {
    w = nullptr;
    Orvex* browser = nullptr;
    ScanServer(port, kGroup, browser);
    if (!browser) return;
    // Repair is only recorded.
    app_test::RecordRepairHandOffs(handOffs);
    orxDownloader* opened = nullptr;
    HandRowsToDownloader(*browser, token, rows, true, opened);
    if (!opened) return;

    bool done = false;
    opened->RunFinished = [&done] { done = true; };
    opened->stStart_MouseUp(0, 0);
    ASSERT_TRUE(fw_test::RunUntil([&] { return done; }, 120000)) << opened->stStatus->Text();
    ASSERT_TRUE(fw_test::RunUntil([] { return fw::LiveThreadCount() == 0; }));
    opened->RunFinished = nullptr;
    w = opened;
  }

  std::vector<std::string> handOffs;
};

TEST_F(OrvexDownloadInn, APostedRarSetIsScannedDownloadedAndMatchesByteForByte) {
  const int port = fw_test::EnvPort("DROVANA_NNTP_PORT");
  if (port == 0) GTEST_SKIP() << "no INN server (run under tests/e2e/run.sh)";
  const std::string token = std::to_string(std::time(nullptr)) + "d" + std::to_string(::getpid());
  const std::string base = "orx" + token;

  // Three stored volumes and the PAR2 index and recovery files over them.
  const std::string made = folder->File("made");
  std::filesystem::create_directories(made);
  const std::vector<std::string> volumes = fw_test::WriteRarVolumes(
      made, base, {{"movie.avi", fw_test::RandomBytes(50000, 11)}, {"notes.txt", "line\r\n.\r\n..dot\n"}},
      20000, fw_test::RarVolumeNaming::PartN);
  ASSERT_EQ(volumes.size(), 3u);
  const std::string cmd = "cd '" + made + "' && par2 create -q -q -s2048 -r10 " + base + ".par2 " + base +
                          ".part*.rar >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);

  struct Posted {
    std::string name, content;
  };
  std::vector<Posted> posted;
  for (const auto& e : std::filesystem::directory_iterator(made))
    posted.push_back({e.path().filename().string(), fw_test::ReadFileBytes(e.path().string())});
  std::sort(posted.begin(), posted.end(), [](const Posted& a, const Posted& b) { return a.name < b.name; });
  ASSERT_GE(posted.size(), 5u);  // three volumes, the index and at least one recovery file
  {
    fw_test::NntpPoster poster(static_cast<uint16_t>(port));
    ASSERT_TRUE(poster.Connect()) << poster.LastReply();
    for (const Posted& p : posted) {
      const std::vector<std::string> bodies = fw_test::YEncMultipart(p.name, p.content, 8000);
      for (size_t i = 0; i < bodies.size(); ++i) {
        fw_test::ArticleHeaders h;
        h.newsgroups = kGroup;
        h.subject = "Drovana set " + token + " - \"" + p.name + "\" yEnc (" + std::to_string(i + 1) + "/" +
                    std::to_string(bodies.size()) + ")";
        ASSERT_TRUE(poster.Post(fw_test::BuildArticle(h, bodies[i]))) << poster.LastReply();
      }
    }
  }
  orxDownloader* w = nullptr;
  ScanAndDownload(port, token, posted.size(), w);
  if (HasFatalFailure()) return;
  EXPECT_EQ(w->stStatus->Text(), "All done!");
  EXPECT_EQ(w->stFilesDone->Text(), "Files Done: " + std::to_string(posted.size()));
  ASSERT_TRUE(w->fDownloads);
  for (const Posted& p : posted)
    EXPECT_TRUE(fw_test::ReadFileBytes(w->fDownloads->AbsolutePath() + "/" + p.name) == p.content) << p.name;
  // No part file is left behind once every file is assembled.
  ASSERT_TRUE(w->fParts);
  std::error_code ec;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(w->fParts->AbsolutePath(), ec),
                          std::filesystem::directory_iterator()),
            0);
  for (int r = 0; r < w->List->ListCount(); ++r) {
    EXPECT_EQ(w->List->Cell(r, 1), "Yes") << w->List->Cell(r, 0);
    EXPECT_EQ(w->List->Cell(r, 5), "File saved OK.") << w->List->Cell(r, 0);
  }
  const std::string job = std::to_string(w->ID);
  ASSERT_TRUE(fw_test::RunUntil([&] {
    return Column("Select Done from RARDownloaderFiles where RARDownloadersID=" + job) ==
           std::vector<std::string>(posted.size(), "Yes");
  }));
  EXPECT_EQ(Column("Select f.Status from Files f, RARDownloaderFiles d where d.FilesID=f.ID and "
                   "d.RARDownloadersID=" +
                   job),
            std::vector<std::string>(posted.size(), "Downloaded"));
  EXPECT_EQ(handOffs, std::vector<std::string>{base + ".par2|" + base + ".part1.rar"});
}

// A volume whose second part was never posted, then posted again by the same poster under a subject of its
// own, as a fill or a repost is: the scan completes the row, and the download takes the part and makes the
// volume whole.
using e2e_test::FillCase;

class OrvexFillInn : public OrvexDownloadInn, public ::testing::WithParamInterface<FillCase> {};

TEST_P(OrvexFillInn, APartPostedAgainUnderItsOwnSubjectMakesTheVolumeWhole) {
  const int port = fw_test::EnvPort("DROVANA_NNTP_PORT");
  if (port == 0) GTEST_SKIP() << "no INN server (run under tests/e2e/run.sh)";
  // A token of its own at every run, which may repeat within the second.
  static int runs = 0;
  const std::string token = std::to_string(std::time(nullptr)) + "f" + std::to_string(::getpid()) +
                            GetParam().name + std::to_string(++runs);
  const std::string name = "orx" + token + ".part1.rar";
  const std::string content = fw_test::RandomBytes(20000, 12);
  const std::vector<std::string> bodies = fw_test::YEncMultipart(name, content, 8000);
  ASSERT_EQ(bodies.size(), 3u);
  {
    fw_test::NntpPoster poster(static_cast<uint16_t>(port));
    ASSERT_TRUE(poster.Connect()) << poster.LastReply();
    for (const size_t i : {0, 2, 1}) {
      fw_test::ArticleHeaders h;
      h.newsgroups = kGroup;
      const std::string counter = "yEnc (" + std::to_string(i + 1) + "/3)";
      h.subject = i == 1 ? GetParam().prefix + ("\"" + name + "\" " + counter)
                         : "Drovana set " + token + " - \"" + name + "\" " + counter;
      ASSERT_TRUE(poster.Post(fw_test::BuildArticle(h, bodies[i]))) << poster.LastReply();
    }
  }
  orxDownloader* w = nullptr;
  ScanAndDownload(port, token, 1, w);
  if (HasFatalFailure()) return;
  EXPECT_EQ(w->stStatus->Text(), "All done!");
  EXPECT_EQ(w->ArticlesOtherPosts, 0);
  ASSERT_TRUE(w->fDownloads);
  EXPECT_TRUE(fw_test::ReadFileBytes(w->fDownloads->AbsolutePath() + "/" + name) == content);
  EXPECT_EQ(w->List->Cell(0, 1), "Yes");
  EXPECT_EQ(w->List->Cell(0, 5), "File saved OK.");
}

INSTANTIATE_TEST_SUITE_P(Fills, OrvexFillInn, ::testing::ValuesIn(e2e_test::kFillCases),
                         e2e_test::FillCaseName);

}  // namespace
