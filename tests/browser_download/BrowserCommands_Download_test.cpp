// The browser's Download reaches a real downloader window through its registered name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/BrowserCommandsTestSupport.h"
#include "browser_download/fnkDownloader.h"
#include "support/HeldPort.h"

namespace {

class BrowserCommandsDownloadTest : public browser_test::BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    fnkDownloader::RegisterWindowMethods();
    Code::DownloaderNo = 0;
  }
  void TearDown() override {
    Code::DownloaderNo = 0;
    BrowserTest::TearDown();
  }
  static std::vector<fnkDownloader*> Downloaders() {
    std::vector<fnkDownloader*> out;
    for (fw::Window* w : fw::Window::OpenWindows())
      if (auto* d = dynamic_cast<fnkDownloader*>(w)) out.push_back(d);
    return out;
  }
};

TEST_F(BrowserCommandsDownloadTest, EachDownloadOpensANewNumberedDownloaderWithTheSelection) {
  std::vector<browser_test::Row> rows = {browser_test::SubjectRow("a", "4"),
                                         browser_test::SubjectRow("b", "5")};
  rows[0].mb = "2048.0";
  rows[1].mb = "1024.0";
  Fennick& w = OpenBrowser(rows);
  w.TheServerURL = "127.0.0.1";
  w.TheServerPort = fw_test::RefusingPort();
  w.TheGroupID = 7;
  w.Ext = "jpg";
  w.list->SetSelected(0, true);
  w.list->SetSelected(1, true);
  w.StartDownload();
  w.list->SetListIndex(1);
  w.StartDownload();

  const std::vector<fnkDownloader*> d = Downloaders();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0]->ID + d[1]->ID, 3);
  for (fnkDownloader* one : d) {
    EXPECT_EQ(one->TheGroupID, 7);
    EXPECT_EQ(one->TheExt, "jpg");
    EXPECT_EQ(one->fDownloads, w.fDownloads);
    // Past 2 GiB without wrapping.
    EXPECT_EQ(one->ExpectedBytes, one->ID == 1 ? 3221225472 : 1073741824);
  }
  for (fnkDownloader* one : d) one->Close();
}

}  // namespace
