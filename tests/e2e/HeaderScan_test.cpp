// Header scans of groups posted to a real INN server: a yEnc set, a UU set and a RAR set with its PAR2
// file become Files rows that match what was posted, and nothing is lost to a reset, a stop or a close in
// the middle of a scan. Runs under tests/e2e/run.sh, which starts INN and sets DROVANA_NNTP_PORT; without
// it the test skips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "app/CodeDatabase.h"
#include "browser/BrowserCommands.h"
#include "framework/Thread.h"
#include "news/PartList.h"
#include "news/ScanTestSupport.h"
#include "support/Encoders.h"
#include "support/Environment.h"
#include "support/NntpPoster.h"

namespace {

class HeaderScanInn : public scan_test::ScanTest {};

TEST_F(HeaderScanInn, PostedSetsBecomeFilesRows) {
  const int port = fw_test::EnvPort("DROVANA_NNTP_PORT");
  if (port == 0) GTEST_SKIP() << "no INN server (run under tests/e2e/run.sh)";
  const std::string group = "alt.binaries.multimedia.test";
  const std::string token = std::to_string(std::time(nullptr)) + "x" + std::to_string(::getpid());

  struct Posted {
    std::string name, ext;
    int parts;
    int64_t bytes = 0;  // of the bodies as posted (the server's byte counts are larger)
  };
  std::vector<Posted> posted = {{"scan" + token + ".jpg", "jpg", 3},
                                {"scanuu" + token + ".gif", "gif", 2},
                                {"set" + token + ".part01.rar", "rar", 2},
                                {"set" + token + ".par2", "par2", 1}};
  {
    fw_test::NntpPoster poster(static_cast<uint16_t>(port));
    ASSERT_TRUE(poster.Connect()) << poster.LastReply();
    for (Posted& p : posted) {
      const std::string data = fw_test::RandomBytes(30000 + 1000 * p.parts, static_cast<uint32_t>(p.parts));
      std::vector<std::string> bodies = p.ext == "gif"
                                            ? fw_test::UUMultipart(p.name, data, p.parts)
                                            : fw_test::YEncMultipart(p.name, data, data.size() / p.parts + 1);
      ASSERT_EQ(static_cast<int>(bodies.size()), p.parts);
      for (int i = 0; i < p.parts; ++i) {
        fw_test::ArticleHeaders h;
        h.newsgroups = group;
        h.subject = "Drovana scan " + token + " - \"" + p.name + "\" yEnc (" + std::to_string(i + 1) + "/" +
                    std::to_string(p.parts) + ")";
        ASSERT_TRUE(poster.Post(fw_test::BuildArticle(h, bodies[i]))) << poster.LastReply();
      }
    }
  }

  AddServer(port);
  const int64_t id = AddGroup(group);
  auto* w = fw::OpenWindow<scan_test::ScanHostWindow>();
  ASSERT_TRUE(w->scan.LoadTheServer(1));
  w->chosen = id;
  w->scan.TheGroupID = id;
  w->scan.pbStart_Action();
  ASSERT_TRUE(fw_test::RunUntil([&] { return w->scan.Paused || !w->scan.Searching(); }, 60000)) << w->status;
  ASSERT_TRUE(w->scan.Paused) << w->status;

  std::map<std::string, FileRow> rows;
  for (const FileRow& r : Files())
    if (r.filename.find(token) != std::string::npos) rows[r.filename] = r;
  ASSERT_EQ(rows.size(), posted.size());
  for (const Posted& p : posted) {
    SCOPED_TRACE(p.name);
    const FileRow& r = rows[p.name];
    EXPECT_EQ(r.ext, p.ext);
    EXPECT_EQ(r.totalParts, p.parts);
    EXPECT_EQ(r.partsFound, p.parts);
    EXPECT_EQ(r.status, "New");
    int64_t sum = 0, lowest = INT64_MAX;
    std::vector<bool> seen(p.parts + 1, false);
    for (const PartEntry& e : ParsePartList(r.parts)) {
      ASSERT_GE(e.part, 1);
      ASSERT_LE(e.part, p.parts);
      seen[e.part] = true;
      sum += e.bytes;
      lowest = std::min<int64_t>(lowest, std::stoll(e.article));
    }
    for (int i = 1; i <= p.parts; ++i) EXPECT_TRUE(seen[i]) << "part " << i;
    EXPECT_EQ(r.totalBytes, sum);
    EXPECT_EQ(r.lowest, lowest);
  }
  // Only the newsgroup browser's own kind is listed in its window.
  int listed = 0;
  for (int i = 0; i < w->list->ListCount(); ++i)
    if (w->list->Cell(i, 4).find(token) != std::string::npos) ++listed;
  EXPECT_EQ(listed, 2);
  w->Close();
}

// Reset, Stop Search and closing the window in the middle of a scan of a real server's group, one after
// the other in the same window: what is stored covers exactly the articles of the stored range, and the
// next search ends with every posted file listed and complete. The files have 300 parts, posted part by
// part across all of them, so every batch adds to every file and each search reads the big rows' parts
// back from batch to batch.
TEST_F(HeaderScanInn, ResetStopOrCloseMidScanLosesNothing) {
  const int port = fw_test::EnvPort("DROVANA_NNTP_PORT");
  if (port == 0) GTEST_SKIP() << "no INN server (run under tests/e2e/run.sh)";
  const std::string group = "alt.binaries.pictures.test";
  const std::string token = std::to_string(std::time(nullptr)) + "s" + std::to_string(::getpid());
  const int files = 8, parts = 300;
  int64_t first = 0, last = 0;
  {
    fw_test::NntpPoster poster(static_cast<uint16_t>(port));
    ASSERT_TRUE(poster.Connect()) << poster.LastReply();
    for (int p = 1; p <= parts; ++p)
      for (int f = 0; f < files; ++f) {
        fw_test::ArticleHeaders h;
        h.newsgroups = group;
        h.subject = "Stop " + token + " - \"stop" + token + "-" + std::to_string(f) + ".avi\" yEnc (" +
                    std::to_string(p) + "/" + std::to_string(parts) + ")";
        ASSERT_TRUE(poster.Post(fw_test::BuildArticle(
            h, "=ybegin part=" + std::to_string(p) + " line=128 size=1 name=x\r\na\r\n=yend size=1\r\n")))
            << poster.LastReply();
      }
    long long count = 0, lo = 0, hi = 0;
    ASSERT_EQ(std::sscanf(poster.Command("GROUP " + group).c_str(), "211 %lld %lld %lld", &count, &lo, &hi),
              3);
    first = lo;
    last = hi;
    // The group holds only this test's posts, so each article is one part of one of them.
    ASSERT_EQ(count, files * parts) << "the group must be fresh";
  }
  AddServer(port);
  const int64_t id = AddGroup(group);
  auto open = [&] {
    auto* w = fw::OpenWindow<scan_test::ScanHostWindow>();
    EXPECT_TRUE(w->scan.LoadTheServer(1));
    w->chosen = id;
    w->scan.TheGroupID = id;
    return w;
  };
  auto idle = [](scan_test::ScanHostWindow* w) {
    return fw_test::RunUntil([&] { return !w->scan.Searching() && fw::LiveThreadCount() == 0; }, 60000);
  };
  // Every article in the stored range is a part stored in a row, and no more.
  auto storedMatchesRange = [&] {
    const std::vector<std::string> range = Column("Select BlobTop || '/' || BlobBottom from Newsgroups");
    ASSERT_EQ(range.size(), 1u);
    const int64_t top = std::stoll(range[0]);
    const int64_t bottom = std::stoll(range[0].substr(range[0].find('/') + 1));
    const int64_t inRange = top == 0 ? 0 : std::min(top, last) - std::max(bottom, first) + 1;
    EXPECT_EQ(Column("Select coalesce(sum(PartsFound), 0) from Files").at(0), std::to_string(inRange))
        << "stored range " << range[0];
    EXPECT_LT(inRange, files * parts);
  };
  struct Case {
    std::string name;
    int64_t batches;  // stored before the stop or close
    bool close;
  };
  auto* w = open();
  for (const Case& c : std::vector<Case>{
           {"stop", 2, false}, {"stop at once", 0, false}, {"stop late", 6, false}, {"close", 3, true}}) {
    SCOPED_TRACE(c.name);
    // Reset This Group, as the browsers hand it to a writer, then the group read again once it is stored.
    Code::SaveToDB(BrowserCommands::ResetGroupStatements(id), Code::kNoCallBack);
    ASSERT_TRUE(fw_test::RunUntil([] { return fw::LiveThreadCount() == 0; }, 60000));
    ASSERT_TRUE(w->scan.LoadTheGroup(id));
    ASSERT_EQ(Column("Select count(*) from Files").at(0), "0");

    const int64_t before = w->scan.BatchesStored;
    w->scan.pbStart_Action();
    ASSERT_TRUE(fw_test::RunUntil(
        [&] { return w->scan.BatchesStored - before >= c.batches || w->scan.Paused; }, 60000));
    ASSERT_FALSE(w->scan.Paused) << "the scan ended before it could be interrupted";
    if (c.close) {
      w->Close();
      ASSERT_TRUE(fw_test::RunUntilIdle());
    } else {
      w->scan.pbStart_Action();
      ASSERT_TRUE(idle(w));
      EXPECT_EQ(w->status, "All done.");
      EXPECT_EQ(w->caption, "Start Search");
    }
    storedMatchesRange();

    if (c.close) w = open();
    w->scan.pbStart_Action();
    ASSERT_TRUE(fw_test::RunUntil([&] { return w->scan.Paused || !w->scan.Searching(); }, 60000))
        << w->status;
    ASSERT_TRUE(w->scan.Paused) << w->status;
    EXPECT_EQ(Column("Select count(*) from Files where Filename like 'stop" + token + "-%'").at(0),
              std::to_string(files));
    EXPECT_EQ(Column("Select count(*) from Files where PartsFound=TotalParts").at(0), std::to_string(files));
    // Stop in the pause: the same window searches again after the next reset.
    w->scan.pbStart_Action();
    ASSERT_TRUE(idle(w));
  }
  w->Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
}

}  // namespace
