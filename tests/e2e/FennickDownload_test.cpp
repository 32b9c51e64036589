// The whole road against a real INN: yEnc, UU and Base64 files posted in several parts, the group
// scanned by the browser's header scan, the complete files downloaded by one downloader and compared
// byte for byte. Runs under tests/e2e/run.sh, which starts INN; without it the test skips.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "browser_download/DownloaderTestSupport.h"
#include "framework/StaticText.h"
#include "framework/Thread.h"
#include "news/ScanTestSupport.h"
#include "support/Environment.h"
#include "support/NntpPoster.h"

namespace {

using download_test::Enc;
using fw_test::EnvPort;

constexpr const char* kGroup = "alt.binaries.multimedia.test";

class FennickDownloadInnTest : public scan_test::ScanTest {
 protected:
  void SetUp() override {
    if (EnvPort("DROVANA_NNTP_PORT") == 0)
      GTEST_SKIP() << "DROVANA_NNTP_PORT is not set (run under tests/e2e/run.sh)";
    ScanTest::SetUp();
  }
};

TEST_F(FennickDownloadInnTest, PostScanDownloadAndCompare) {
  const int port = EnvPort("DROVANA_NNTP_PORT");
  const std::string tag = std::to_string(::getpid()) + "-" + std::to_string(std::time(nullptr));
  struct Made {
    download_test::Post post;
    bool complete;
  };
  std::vector<Made> made = {
      {download_test::MakePost("e2e-" + tag + "-movie.avi", fw_test::RandomBytes(600000, 1), Enc::Yenc, 4, 0,
                               kGroup),
       true},
      {download_test::MakePost("e2e-" + tag + "-picture.jpg", fw_test::RandomBytes(90000, 2), Enc::UU, 3, 0,
                               kGroup),
       true},
      {download_test::MakePost("e2e-" + tag + "-sound.mp3", fw_test::RandomBytes(60000, 3), Enc::Base64, 2, 0,
                               kGroup),
       true},
      {download_test::MakePost("e2e-" + tag + "-partial.avi", fw_test::RandomBytes(90000, 4), Enc::Yenc, 3, 0,
                               kGroup),
       false},
  };
  fw_test::NntpPoster poster(static_cast<uint16_t>(port));
  ASSERT_TRUE(poster.Connect()) << poster.LastReply();
  for (const Made& m : made)
    for (size_t i = 0; i < m.post.articles.size(); ++i)
      if (m.complete || i != 1) ASSERT_TRUE(poster.Post(m.post.articles[i])) << poster.LastReply();
  poster.Quit();

  const int64_t serverID = AddServer(port);
  const int64_t groupID = AddGroup(kGroup);
  auto* scan = fw::OpenWindow<scan_test::ScanHostWindow>();
  ASSERT_TRUE(scan->scan.LoadTheServer(serverID));
  scan->chosen = groupID;
  scan->scan.TheGroupID = groupID;
  scan->scan.pbStart_Action();
  ASSERT_TRUE(fw_test::RunUntil([&] { return scan->scan.Paused; }, 120000)) << scan->status;
  scan->Close();
  ASSERT_TRUE(fw_test::RunUntil([] { return fw::LiveThreadCount() == 0; }));

  // The user selects the complete rows of these posts.
  std::vector<int64_t> ids;
  auto db = Open();
  auto rs = db->Select("Select ID from Files where Filename like ? and PartsFound=TotalParts Order by ID",
                       {fw::SqlValue("e2e-" + tag + "-%")});
  for (; rs && !rs->Eof(); rs->MoveNext()) ids.push_back(rs->IdxField(1).IntegerValue());
  ASSERT_EQ(ids.size(), 3u);

  download_test::ServerSettings settings;
  settings.port = port;
  settings.group = kGroup;
  fnkDownloader* w = download_test::StartDownload(settings, ids);
  bool done = false;
  w->RunFinished = [&done] { done = true; };
  ASSERT_TRUE(fw_test::RunUntil([&] { return done; }, 120000)) << w->stStatus->Text();
  ASSERT_TRUE(fw_test::RunUntil([] { return fw::LiveThreadCount() == 0; }));
  EXPECT_EQ(w->stStatus->Text(), "All done!");
  for (const Made& m : made) {
    const std::string path = folder->File("Fennick Downloads/" + m.post.filename);
    if (m.complete)
      EXPECT_TRUE(fw_test::ReadFileBytes(path) == m.post.content) << m.post.filename;
    else
      EXPECT_FALSE(std::filesystem::exists(path)) << m.post.filename;
  }
  EXPECT_TRUE(download_test::FolderNames(folder->File("Fennick Parts")).empty());
  ASSERT_TRUE(fw_test::RunUntil([&] {
    return Column("Select count(*) from Files where Status='Downloaded' and Filename like 'e2e-" + tag +
                  "-%'")
               .at(0) == "3";
  }));
  w->RunFinished = nullptr;
}

}  // namespace
