// The whole road against a real INN: yEnc, UU and Base64 files posted in several parts, the group
// scanned by the browser's header scan, the complete files downloaded by one downloader and compared
// byte for byte; and one-part pictures fetched and shown by the picture viewer. Runs under
// tests/e2e/run.sh, which starts INN; without it the test skips.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "app/CodeWindowMethods.h"
#include "browser/FennickHandOffs.h"
#include "browser_download/DownloaderTestSupport.h"
#include "browser_download/fnkViewer.h"
#include "framework/StaticText.h"
#include "framework/Thread.h"
#include "news/ScanTestSupport.h"
#include "support/Environment.h"
#include "support/NntpPoster.h"
#include "support/Pictures.h"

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
    port = EnvPort("DROVANA_NNTP_PORT");
    tag = std::to_string(::getpid()) + "-" + std::to_string(std::time(nullptr));
  }

  // Posts the articles, then scans the group through the browser's header scan until it pauses.
  void PostAndScan(const std::vector<std::string>& articles) {
    fw_test::NntpPoster poster(static_cast<uint16_t>(port));
    ASSERT_TRUE(poster.Connect()) << poster.LastReply();
    for (const std::string& a : articles) ASSERT_TRUE(poster.Post(a)) << poster.LastReply();
    poster.Quit();
    serverID = AddServer(port);
    groupID = AddGroup(kGroup);
    auto* scan = fw::OpenWindow<scan_test::ScanHostWindow>();
    ASSERT_TRUE(scan->scan.LoadTheServer(serverID));
    scan->chosen = groupID;
    scan->scan.TheGroupID = groupID;
    scan->scan.pbStart_Action();
    ASSERT_TRUE(fw_test::RunUntil([&] { return scan->scan.Paused; }, 120000)) << scan->status;
    scan->Close();
    ASSERT_TRUE(fw_test::RunUntil([] { return fw::LiveThreadCount() == 0; }));
  }
  // The IDs of this run's complete rows whose names end with suffix.
  std::vector<int64_t> CompleteRows(const std::string& suffix = "") {
    std::vector<int64_t> ids;
    auto db = Open();
    auto rs = db->Select("Select ID from Files where Filename like ? and PartsFound=TotalParts Order by ID",
                         {fw::SqlValue("e2e-" + tag + "-%" + suffix)});
    for (; rs && !rs->Eof(); rs->MoveNext()) ids.push_back(rs->IdxField(1).IntegerValue());
    return ids;
  }

  int port = 0;
  std::string tag;
  int64_t serverID = 0, groupID = 0;
};

TEST_F(FennickDownloadInnTest, PostScanDownloadAndCompare) {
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
  std::vector<std::string> articles;
  for (const Made& m : made)
    for (size_t i = 0; i < m.post.articles.size(); ++i)
      if (m.complete || i != 1) articles.push_back(m.post.articles[i]);
  PostAndScan(articles);
  if (HasFatalFailure()) return;

  // The user selects the complete rows of these posts.
  const std::vector<int64_t> ids = CompleteRows();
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

TEST_F(FennickDownloadInnTest, ViewerShowsAPostedYencJpegAndUUGif) {
  const download_test::Post jpeg = download_test::MakePost(
      "e2e-" + tag + "-photo.jpg", fw_test::PictureBytes("jpeg", 120, 80), Enc::Yenc, 1, 0, kGroup);
  const download_test::Post gif = download_test::MakePost("e2e-" + tag + "-drawing.gif",
                                                          fw_test::GifBytes(90, 140), Enc::UU, 1, 0, kGroup);
  PostAndScan({jpeg.articles[0], gif.articles[0]});
  if (HasFatalFailure()) return;
  fnkViewer::RegisterWindowMethods();

  struct Case {
    const download_test::Post& post;
    const char* suffix;
    int w, h;
  };
  for (const Case& c : {Case{jpeg, "photo.jpg", 120, 80}, Case{gif, "drawing.gif", 90, 140}}) {
    const std::vector<int64_t> ids = CompleteRows(c.suffix);
    ASSERT_EQ(ids.size(), 1u) << c.suffix;
    // What the browser's picture hand-off passes for a selected row.
    fnkViewerPicture pic = download_test::ViewerPicture(c.post, port, folder->File("Fennick Downloads"),
                                                        serverID, groupID, kGroup);
    pic.TheServerName = "Local";
    pic.filesID = ids[0];  // the row the scan stored
    Code::CallWindowMethod<ShowPictureMethod>(kShowPictureMethod, pic);
    fnkViewer& w = fnkViewer::Get();
    bool done = false;
    w.PictureDone = [&done] { done = true; };
    ASSERT_TRUE(fw_test::RunUntil([&] { return done; }, 60000)) << w.stStatus->Text();
    ASSERT_TRUE(fw_test::RunUntil([] { return fw::LiveThreadCount() == 0; }));
    w.PictureDone = nullptr;
    EXPECT_EQ(w.TheImage.Width(), c.w) << c.suffix;
    EXPECT_EQ(w.TheImage.Height(), c.h) << c.suffix;
    EXPECT_TRUE(fw_test::ReadFileBytes(folder->File("Fennick Downloads/" + c.post.filename)) ==
                c.post.content)
        << c.suffix;
    EXPECT_EQ(Column("Select Status from Files where ID=" + std::to_string(ids[0])).at(0), "Downloaded");
  }
  Code::UnregisterWindowMethod(kShowPictureMethod);
  Code::UnregisterWindowMethod("fnkViewer.SetStatus");
}

}  // namespace
