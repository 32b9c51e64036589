// One header scan of a group posted to a real INN server: a yEnc set, a UU set and a RAR set with its
// PAR2 file become Files rows that match what was posted. Runs under tests/e2e/run.sh, which starts INN
// and sets DROVANA_NNTP_PORT; without it the test skips.
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <string>
#include <vector>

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

}  // namespace
