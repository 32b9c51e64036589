// The pure parts of the header scan: the batch plan, the overview line, the end of an overview reply
// and the part list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "news/BatchPlan.h"
#include "news/Overview.h"
#include "news/PartList.h"

namespace {

using Kind = BatchPlan::Kind;

struct Step {
  int64_t first, last;  // the group's numbers at this GROUP reply
  Kind kind;
  int64_t from, to;  // the range asked for
};

// Walks the plan from the given bounds, feeding each batch's bounds into the next, as the session does.
void Walk(int64_t top, int64_t bottom, const std::vector<Step>& steps) {
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    const BatchPlan p = NextBatch(top, bottom, s.first, s.last, 300);
    ASSERT_EQ(p.kind, s.kind) << "step " << i;
    if (p.kind == Kind::AllScanned) continue;
    EXPECT_EQ(p.first, s.from) << "step " << i;
    EXPECT_EQ(p.last, s.to) << "step " << i;
    EXPECT_LE(p.first, p.last);
    EXPECT_GE(p.first, 1);
    top = p.blobTop;
    bottom = p.blobBottom;
  }
}

TEST(BatchPlanTest, WalksTheGroupNewestFirstThenBackFills) {
  // Fresh group with a million articles: the newest 300.
  Walk(0, 0, {{1, 1000000, Kind::Fresh, 999701, 1000000}});
  // Climb to the end, then back-fill 299 at a time, then the rest, then all scanned.
  Walk(5000, 1000,
       {{1, 5400, Kind::End, 5001, 5300},
        {1, 5400, Kind::End, 5301, 5400},
        {1, 5400, Kind::Beginning, 701, 999},
        {1, 5400, Kind::Beginning, 402, 700},
        {1, 5400, Kind::Beginning, 103, 401},
        {1, 5400, Kind::Beginning, 1, 102},
        {1, 5400, Kind::AllScanned, 0, 0}});
  // Exactly 300 left below the range come in one batch; 301 left give 299.
  Walk(2000, 301, {{1, 2000, Kind::Beginning, 1, 300}});
  Walk(2000, 302, {{1, 2000, Kind::Beginning, 3, 301}, {1, 2000, Kind::Beginning, 1, 2}});
  // New posts while back-filling are climbed to first.
  Walk(5000, 3000, {{1, 5000, Kind::Beginning, 2701, 2999}, {1, 5100, Kind::End, 5001, 5100}});
  // Small groups: the first batch never asks below the group's first article or 1.
  Walk(0, 0, {{1, 120, Kind::Fresh, 1, 120}, {1, 120, Kind::AllScanned, 0, 0}});
  Walk(0, 0, {{50, 120, Kind::Fresh, 50, 120}});
  Walk(0, 0, {{0, 0, Kind::AllScanned, 0, 0}});
  // A reset group (last below the scanned range) goes on downward from the bottom.
  Walk(9000, 8000, {{1, 500, Kind::Beginning, 7701, 7999}});
  // 64-bit numbers.
  Walk(0, 0, {{3000000000, 5000000000, Kind::Fresh, 4999999701, 5000000000}});
}

TEST(BatchPlanTest, ScannedPercent) {
  EXPECT_DOUBLE_EQ(ScannedPercent(5000, 1000, 1, 5001), 80.0);
  EXPECT_DOUBLE_EQ(ScannedPercent(9000, 1, 1, 5000), 100.0);
  EXPECT_DOUBLE_EQ(ScannedPercent(0, 0, 7, 7), 100.0);  // no range of articles: no division by zero
}

TEST(OverviewTest, DecodesFieldsAndByteCount) {
  struct Case {
    std::string line;
    std::string no, subject, poster, date;
    int64_t bytes;
  };
  const std::vector<Case> cases = {
      {"12\tsubj\tme <a@b>\tSun, 1 Jan 2026 10:00:00 +0000\t<id@x>\t\t4096\t30", "12", "subj", "me <a@b>",
       "Sun, 1 Jan 2026 10:00:00 +0000", 4096},
      {"12\tsubj\tme\tdate\t<id>\t\t12abc\t3", "12", "subj", "me", "date", 12},
      {"12\tsubj\tme\tdate\t<id>\t\tx\t3", "12", "subj", "me", "date", 0},
      {"12\tsubj", "12", "subj", "", "", 0},
      {"", "", "", "", "", 0},
  };
  for (const Case& c : cases) {
    OverviewLine o = DecodeOverviewLine(c.line);
    EXPECT_EQ(o.articleNo, c.no) << c.line;
    EXPECT_EQ(o.subject, c.subject) << c.line;
    EXPECT_EQ(o.poster, c.poster) << c.line;
    EXPECT_EQ(o.date, c.date) << c.line;
    EXPECT_EQ(o.bytes, c.bytes) << c.line;
  }
  EXPECT_TRUE(IsArticleNumber("123"));
  for (const char* bad : {"", "12a", "-1", "1'2", "1,2", "1234567890123456789"})
    EXPECT_FALSE(IsArticleNumber(bad));
  EXPECT_EQ(ArticleNumberValue("5000000000"), 5000000000);
}

TEST(OverviewTest, NoticesTheEndOfAReplyAsItArrives) {
  struct Case {
    std::vector<std::string> chunks;
    bool complete, refused;
    size_t lines;
  };
  const std::vector<Case> cases = {
      {{"224 ok\r\n1\tx\r\n.\r\n"}, true, false, 3},
      {{"224 ok\r\n1\tx\r\n", ".", "\r", "\n"}, true, false, 3},
      {{"224 ok\r\n1\tx\r\n.\r"}, false, false, 2},  // the terminator without its LF is not the end
      {{"224 ok\r\n..dotted\r\n.\r\n"}, true, false, 3},
      {{"224 ok\r\n.\r\n"}, true, false, 2},
      {{"423 No articles in that range\r\n"}, true, true, 1},
      {{"42", "0 no\r\n"}, true, true, 1},
      {{"224 ok\r\n1\tx.\r\n"}, false, false, 2},
  };
  for (const Case& c : cases) {
    std::string buffer;
    size_t scanned = 0;
    OverviewReplyState st;
    for (const std::string& chunk : c.chunks) {
      buffer += chunk;
      ScanOverviewReply(buffer, scanned, st);
    }
    EXPECT_EQ(st.complete, c.complete) << buffer;
    EXPECT_EQ(st.refused, c.refused) << buffer;
    EXPECT_EQ(st.lines, c.lines) << buffer;
  }
}

TEST(PartListTest, FormatAppendFindAndRead) {
  std::string parts;
  AppendPartEntry(parts, 11, 500, "1011");
  AppendPartEntry(parts, 21, 400, "1021");
  EXPECT_EQ(parts, "11-500-1011,21-400-1021");
  EXPECT_FALSE(HasPart(parts, 1));  // 1 is not 11 or 21
  EXPECT_TRUE(HasPart(parts, 11));
  EXPECT_TRUE(HasPart(parts, 21));
  AppendPartEntry(parts, 1, 300, "1001");
  EXPECT_TRUE(HasPart(parts, 1));
  const std::vector<PartEntry> e = ParsePartList(parts);
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[2].part, 1);
  EXPECT_EQ(e[2].bytes, 300);
  EXPECT_EQ(e[2].article, "1001");
  std::vector<int64_t> numbers;
  CollectPartNumbers(parts, numbers);
  EXPECT_EQ(numbers, (std::vector<int64_t>{11, 21, 1}));
}

}  // namespace
