// A RAR set with its PAR2 files posted to a real INN server, found by the RAR-set browser's search and
// turned into a download job. Runs under tests/e2e/run.sh --with ctest, which starts INN and sets
// DROVANA_NNTP_PORT; without it the test skips.
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "OrvexTestSupport.h"
#include "framework/PushButton.h"
#include "framework/StaticText.h"
#include "support/Encoders.h"
#include "support/Environment.h"
#include "support/NntpPoster.h"

namespace {

class OrvexInn : public orvex_test::OrvexTest {};

TEST_F(OrvexInn, APostedRarSetIsListedAndBecomesADownloadJob) {
  const int port = fw_test::EnvPort("DROVANA_NNTP_PORT");
  if (port == 0) GTEST_SKIP() << "no INN server (run under tests/e2e/run.sh)";
  const std::string group = "alt.binaries.multimedia.test";
  const std::string token = std::to_string(std::time(nullptr)) + "o" + std::to_string(::getpid());

  struct Posted {
    std::string name;
    int parts;
  };
  const std::vector<Posted> posted = {{"orx" + token + ".part01.rar", 3},
                                      {"orx" + token + ".part02.rar", 2},
                                      {"orx" + token + ".par2", 1},
                                      {"orx" + token + ".vol0+2.par2", 2},
                                      {"orx" + token + ".jpg", 2}};
  {
    fw_test::NntpPoster poster(static_cast<uint16_t>(port));
    ASSERT_TRUE(poster.Connect()) << poster.LastReply();
    for (const Posted& p : posted) {
      const std::string data = fw_test::RandomBytes(20000 * p.parts, static_cast<uint32_t>(p.parts));
      const std::vector<std::string> bodies = fw_test::YEncMultipart(p.name, data, data.size() / p.parts + 1);
      ASSERT_EQ(static_cast<int>(bodies.size()), p.parts);
      for (int i = 0; i < p.parts; ++i) {
        fw_test::ArticleHeaders h;
        h.newsgroups = group;
        h.subject = "Drovana set " + token + " - \"" + p.name + "\" yEnc (" + std::to_string(i + 1) + "/" +
                    std::to_string(p.parts) + ")";
        ASSERT_TRUE(poster.Post(fw_test::BuildArticle(h, bodies[i]))) << poster.LastReply();
      }
    }
  }
  Orvex* browser = nullptr;
  ScanServer(port, group, browser);
  if (!browser) return;
  Orvex& w = *browser;

  // The four RAR-set files of the post, complete; the picture is not this browser's.
  std::vector<std::string> names;
  for (int i = 0; i < w.list->ListCount(); ++i) {
    if (w.list->Cell(i, FileRows::kSubject).find(token) == std::string::npos) continue;
    EXPECT_EQ(w.list->Cell(i, FileRows::kPercent), "100") << w.list->Cell(i, FileRows::kSubject);
    names.push_back(w.list->Cell(i, FileRows::kType));
    w.list->SetSelected(i, true);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"PAR2", "PAR2", "RAR", "RAR"}));
  w.pbStart->Push();
  w.scan.tPause_Action();
  ASSERT_TRUE(fw_test::RunUntil([&] { return !w.scan.Searching() && fw::LiveThreadCount() == 0; }, 20000));

  w.pbDownload->Push();
  ASSERT_TRUE(fw_test::RunUntil([&] { return !jobs.empty(); }, 20000));
  ASSERT_TRUE(fw_test::RunUntilIdle());
  const std::string job = std::to_string(jobs.at(0).id);
  EXPECT_EQ(Column("Select f.Parts = d.Parts and d.Complete = 'y' and d.TotalParts = f.TotalParts from "
                   "RARDownloaderFiles d, Files f where d.FilesID = f.ID and d.RARDownloadersID = " +
                   job),
            std::vector<std::string>(4, "1"));
  EXPECT_EQ(
      One("Select cast(ExpectedBytes as integer) = (Select sum(TotalBytes) from RARDownloaderFiles where "
          "RARDownloadersID = " +
          job + ") from RARDownloaders where ID = " + job),
      "1");
}

}  // namespace
