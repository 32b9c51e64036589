// The analysis of overview batches into Files rows, on a real suite database without windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScanTestSupport.h"
#include "framework/Clock.h"
#include "framework/Database.h"
#include "framework/Date.h"
#include "framework/RecordSet.h"
#include "news/HeaderAnalysis.h"
#include "news/PartCheck.h"

namespace {

using scan_test::Line;

class HeaderAnalysisTest : public scan_test::ScanTest {
 protected:
  struct Result {
    std::vector<AnalyzedRow> rows;
    int64_t processed, newOwn, newOther;
    std::string last;
  };
  // One batch in one transaction, as the analysis thread runs it.
  Result Batch(const std::vector<std::string>& lines, int64_t group = 7, PartCache* cache = nullptr) {
    auto db = Open();
    EXPECT_TRUE(db->Begin());
    HeaderAnalysis a(*db, ScanProfile::Fennick(), group, cache);
    for (const std::string& l : lines) EXPECT_TRUE(a.AddLine(l)) << a.Error();
    EXPECT_TRUE(a.Finish()) << a.Error();
    EXPECT_TRUE(db->Commit());
    return {a.Rows(), a.Processed(), a.NewOwn(), a.NewOther(), a.LastArticleNo()};
  }
};

TEST_F(HeaderAnalysisTest, InsertAppendRepostAndCompleteRows) {
  const std::string s = "Holiday pictures - beach01.jpg (";
  Result r = Batch(
      {"224 Overview follows", Line(101, s + "1/3)"), Line(99, s + "2/3)"), Line(102, s + "1/3)"), "."});
  EXPECT_EQ(r.processed, 3);
  EXPECT_EQ(r.newOwn, 1);
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_TRUE(r.rows[0].isNew);
  EXPECT_EQ(r.rows[0].partsFound, 2);
  EXPECT_EQ(r.rows[0].date, "2026-01-04 10:11:12");
  auto f = Files();
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].filename, "beach01.jpg");
  EXPECT_EQ(f[0].poster, "poster <p@x.example>");
  EXPECT_EQ(f[0].parts, "1-20000-101,2-20000-99");
  EXPECT_EQ(f[0].totalBytes, 40000);
  EXPECT_EQ(f[0].lowest, 99);
  EXPECT_EQ(f[0].status, "Incomplete");

  // The last part completes it ("New"); a repost and any later article leave it alone.
  r = Batch({Line(150, s + "3/3)", "poster <p@x.example>", 5), Line(151, s + "3/3)"), Line(152, s + "2/3)")});
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_FALSE(r.rows[0].isNew);
  f = Files();
  EXPECT_EQ(f[0].parts, "1-20000-101,2-20000-99,3-5-150");
  EXPECT_EQ(f[0].partsFound, 3);
  EXPECT_EQ(f[0].status, "New");
  r = Batch({Line(160, s + "3/3)")});
  EXPECT_TRUE(r.rows.empty());
  EXPECT_EQ(Files()[0].parts, "1-20000-101,2-20000-99,3-5-150");
}

TEST_F(HeaderAnalysisTest, LinesThatYieldNothing) {
  struct Case {
    std::string line;
    int64_t processed;
  };
  const std::vector<Case> cases = {
      {"224 Overview information follows (multi-line)", 0},  // 50 characters or fewer
      {Line(5, "Re: Holiday pictures - beach01.jpg (1/3)"), 1},
      {Line(6, "RE: Holiday pictures - beach02.jpg (1/3)"), 1},
      {Line(7, "Holiday pictures without any file at all here"), 1},
      {Line(8, "Holiday pictures - beach03.jpg (00/3)"), 1},  // part 0
      {Line(9, "Holiday pictures - beach04.jpg (5/3)"), 1},   // beyond its own count
      {"12a\tHoliday pictures - beach05.jpg (1/1)\tme\tdate\t<id>\t\t100\t1", 1},
      {"1'2\tHoliday pictures - beach06.jpg (1/1)\tme\tdate\t<id>\t\t100\t1", 1},
  };
  for (const Case& c : cases) {
    Result r = Batch({c.line});
    EXPECT_EQ(r.processed, c.processed) << c.line;
    EXPECT_TRUE(r.rows.empty()) << c.line;
  }
  EXPECT_TRUE(Files().empty());
}

TEST_F(HeaderAnalysisTest, KeysQuotesLongSubjectsAndKinds) {
  const std::string longSubject = std::string(300, 'x') + " it's - pic'ture.jpg (1/1)";
  Result r = Batch({
      Line(1, "Set - photo.jpg (1/2)", "Ann <a@x>"),
      Line(2, "Set - photo.jpg (1/2)", "Bob <b@x>"),                  // another poster: another row
      Line(3, "Set - photo.jpg (2/2)", "  O'Brien [x] \"q\" <c@x>"),  // cleaned poster
      Line(4, longSubject),
      Line(5, "Archive - set.part01.rar (1/20)"),
      Line(6, "Archive - set.par2 (1/1)"),
  });
  EXPECT_EQ(r.newOwn, 4);
  EXPECT_EQ(r.newOther, 2);
  EXPECT_EQ(r.last, "6");
  auto f = Files();
  ASSERT_EQ(f.size(), 6u);
  EXPECT_EQ(f[2].poster, "OBrien x q <c@x>");
  EXPECT_EQ(f[4].ext, "rar");
  EXPECT_EQ(f[5].status, "New");
  auto db = Open();
  auto rs = db->Select("Select Subject from Files where ID=?", {fw::SqlValue(r.rows[3].id)});
  ASSERT_TRUE(rs && !rs->Eof());
  EXPECT_EQ(rs->Field("Subject").StringValue().size(), 255u);
  EXPECT_EQ(r.rows[3].subject, rs->Field("Subject").StringValue());  // the list shows it as stored
  // The same file in another group is another row.
  Batch({Line(7, "Set - photo.jpg (2/2)", "Ann <a@x>")}, 8);
  EXPECT_EQ(Files().size(), 7u);
}

// A long subject keeps its last 255 bytes, starting at a character: never inside a UTF-8 character, while
// bytes that are not UTF-8 (Latin-1 posters) are kept as they come.
TEST(StoredSubject, KeepsTheLast255BytesStartingAtACharacter) {
  auto Repeat = [](const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
  };
  const std::string e = "\xC3\xA9";             // é
  const std::string euro = "\xE2\x82\xAC";      // €
  const std::string face = "\xF0\x9F\x98\x80";  // a four-byte character
  const std::string tail = " - pic.jpg (1/1)";  // 16 bytes
  struct Case {
    const char* name;
    std::string subject;
    std::string stored;
  };
  const Case cases[] = {
      {"short: whole", e + tail, e + tail},
      {"ASCII: the last 255", std::string(300, 'x') + tail, std::string(239, 'x') + tail},
      {"two-byte characters, cut inside one", Repeat(e, 150) + tail, Repeat(e, 119) + tail},
      {"two-byte characters, cut between two", "x" + Repeat(e, 150) + "z" + tail,
       Repeat(e, 119) + "z" + tail},
      {"three-byte character, cut after its lead",
       std::string(300, 'x') + euro + std::string(237, 'a') + tail, std::string(237, 'a') + tail},
      {"three-byte character, cut before its last byte",
       std::string(300, 'x') + euro + std::string(238, 'a') + tail, std::string(238, 'a') + tail},
      {"four-byte character, cut inside", std::string(300, 'x') + face + std::string(237, 'a') + tail,
       std::string(237, 'a') + tail},
      {"four-byte character, cut before it", std::string(300, 'x') + face + std::string(235, 'a') + tail,
       face + std::string(235, 'a') + tail},
      {"Latin-1 bytes: cut as they come", std::string(300, '\xE9') + tail, std::string(239, '\xE9') + tail},
      {"a stray continuation byte at the cut", std::string(300, 'x') + "\xA9" + std::string(238, 'a') + tail,
       "\xA9" + std::string(238, 'a') + tail},
      {"a lead byte whose character is cut short",
       std::string(300, 'x') + "\xE2\x82" + std::string(238, 'a') + tail,
       "\x82" + std::string(238, 'a') + tail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string_view stored = StoredSubject(c.subject);
    EXPECT_LE(stored.size(), 255u);
    EXPECT_TRUE(c.subject.ends_with(stored));
    EXPECT_EQ(std::string(stored), c.stored);
  }
}

// The analysis stores and lists a long subject of accented letters from a character on.
TEST_F(HeaderAnalysisTest, ALongAccentedSubjectIsStoredFromACharacterOn) {
  std::string subject;
  for (int i = 0; i < 150; ++i) subject += "\xC3\xA9";  // é
  subject += " - photo.jpg (1/1)";
  Result r = Batch({Line(1, subject)});
  ASSERT_EQ(r.rows.size(), 1u);
  auto db = Open();
  auto rs = db->Select("Select Subject from Files where ID=?", {fw::SqlValue(r.rows[0].id)});
  ASSERT_TRUE(rs && !rs->Eof());
  const std::string stored = rs->Field("Subject").StringValue();
  EXPECT_EQ(stored.substr(0, 2), "\xC3\xA9");
  EXPECT_EQ(stored.size(), 254u);
  EXPECT_EQ(r.rows[0].subject, stored);
}

// The scan records a name whole at any length: a file name keeps only the last 240 bytes of one of 254, which
// the row's key holds and another name ending alike shares. It records every subject the cut may have
// reached (252 bytes and more), also one stored whole, so that only an earlier build's row has no record;
// a shorter subject has none.
TEST_F(HeaderAnalysisTest, TheWholeNameOfEverySubjectWithinReachOfTheCutIsRecorded) {
  const std::string name254 = std::string(13, 'A') + std::string(230, 'f') + ".part01.rar";
  ASSERT_EQ(name254.size(), 254u);
  const auto namedFirst = [](size_t bytes) {
    const std::string named = "n" + std::to_string(bytes) + ".part01.rar yEnc (1/3) ";
    return named + std::string(bytes - named.size(), '~');
  };
  Batch({Line(1, "\"" + name254 + "\" yEnc (1/2)"), Line(2, namedFirst(251)), Line(3, namedFirst(252)),
         Line(4, namedFirst(253)), Line(5, namedFirst(254)), Line(6, namedFirst(255))});
  EXPECT_EQ(Column("Select length(f.Subject) || '|' || f.Filename || '|' || ifnull(l.Name, 'none') || '|' || "
                   "ifnull(l.WholeName, 'none') from Files f left join LongSubjects l on l.FilesID=f.ID and "
                   "l.Subject=f.Subject Order by f.ID"),
            (std::vector<std::string>{
                "255|" + name254.substr(14) + "|" + name254.substr(14) + "|" + name254,
                "251|n251.part01.rar|none|none",
                "252|n252.part01.rar|n252.part01.rar|n252.part01.rar",
                "253|n253.part01.rar|n253.part01.rar|n253.part01.rar",
                "254|n254.part01.rar|n254.part01.rar|n254.part01.rar",
                "255|n255.part01.rar|n255.part01.rar|n255.part01.rar",
            }));
}

// Of a subject it cuts, the scan records the file name it parsed of the whole subject, with the row's ID and
// stored subject: the cut took the name's start, and a run renames the row's Filename. A whole subject has
// no record. What the scan read of a row is read with it: a row that took a deleted row's ID under another
// subject never has the old row's name, and one under the same stored subject has its own.
TEST_F(HeaderAnalysisTest, ALongSubjectsWholeNameIsRecordedWithItsRow) {
  const auto quoted = [](const std::string& name) {
    return "\"" + name + "\" yEnc (1/2) [01/20] " + std::string(120, '~');
  };
  const std::string alpha = "Alpha" + std::string(193, 'f') + ".part01.rar";
  const std::string omega = "Omega" + std::string(193, 'f') + ".part01.rar";
  ASSERT_GT(quoted(alpha).size(), kStoredSubjectBytes);
  ASSERT_EQ(StoredSubject(quoted(alpha)), StoredSubject(quoted(omega)));
  const auto read = [this](int64_t id) {
    auto db = Open();
    auto rs = db->Select("Select * from Files where ID=?", {fw::SqlValue(id)});
    EXPECT_TRUE(rs && !rs->Eof());
    return rs && !rs->Eof() ? news::ScannedPostOfRow(*db, id, *rs) : news::ScannedPost{};
  };

  const Result r = Batch({Line(1, quoted(alpha)), Line(2, "\"short.part01.rar\" yEnc (1/2)")});
  ASSERT_EQ(r.rows.size(), 2u);
  const int64_t id = r.rows[0].id;
  EXPECT_EQ(
      Column("Select FilesID || '|' || Name || '|' || (Subject=(Select Subject from Files where ID=FilesID)) "
             "from LongSubjects"),
      std::vector<std::string>{std::to_string(id) + "|" + alpha + "|1"});
  news::ScannedPost post = read(id);
  EXPECT_EQ(post.subject, std::string(StoredSubject(quoted(alpha))));
  EXPECT_EQ(post.poster, "poster <p@x.example>");
  EXPECT_EQ(post.name, alpha);
  EXPECT_EQ(read(r.rows[1].id).name, "");
  // A run renames the row to the name its bodies carry; the scan's name stays.
  Exec("Update Files Set Filename='renamed.rar' where ID=" + std::to_string(id));
  EXPECT_EQ(read(id).name, alpha);

  // Reset: the rows go, and the next ones take their IDs.
  Exec("Delete from Files");
  // An earlier build's row of another long subject: no record of its own.
  ASSERT_TRUE(Open()->Execute(
      "Insert Into Files (ID, Subject, Filename, Poster) Values (?, ?, 'other.rar', ?)",
      {fw::SqlValue(id), fw::SqlValue(std::string(StoredSubject(std::string(300, 'x') + " other.rar (1/1)"))),
       fw::SqlValue(std::string("poster <p@x.example>"))}));
  EXPECT_EQ(read(id).name, "");
  Exec("Delete from Files");
  ASSERT_EQ(Batch({Line(3, quoted(omega))}).rows.at(0).id, id);
  EXPECT_EQ(read(id).name, omega);
}

TEST_F(HeaderAnalysisTest, PartOneAfterElevenAndTwentyOne) {
  const std::string s = "Big - file.jpg (";
  Batch({Line(11, s + "11/30)"), Line(21, s + "21/30)")});
  Batch({Line(1, s + "1/30)")});
  EXPECT_EQ(Files()[0].parts, "11-20000-11,21-20000-21,1-20000-1");
}

TEST_F(HeaderAnalysisTest, ManyPartsOfOneFileOverManyBatches) {
  const int total = 3000;
  for (int b = 0; b < total / 300; ++b) {
    std::vector<std::string> lines;
    for (int i = 0; i < 300; ++i) {
      int part = b * 300 + i + 1;
      lines.push_back(Line(10000 - part,
                           "Huge - movie.avi (" + std::to_string(part) + "/" + std::to_string(total) + ")",
                           "poster <p@x.example>", 100));
    }
    Batch(lines);
  }
  auto f = Files();
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].partsFound, total);
  EXPECT_EQ(f[0].totalBytes, 100 * total);
  EXPECT_EQ(f[0].lowest, 10000 - total);
  EXPECT_EQ(f[0].status, "New");
  EXPECT_EQ(f[0].parts.substr(0, 24), "1-100-9999,2-100-9998,3-");
}

// The scan keeps big rows' part numbers between batches. A row deleted (reset, clear, expiry) may have
// its ID given to a new row of the same file: what was cached for the old row must never count for it.
TEST_F(HeaderAnalysisTest, CachedPartsNeverOutliveTheirRow) {
  const int total = 400;
  auto parts = [&](int from, int to) {
    std::vector<std::string> lines;
    for (int part = from; part <= to; ++part)
      lines.push_back(Line(part,
                           "Huge - movie.avi (" + std::to_string(part) + "/" + std::to_string(total) + ")",
                           "poster <p@x.example>", 100));
    return lines;
  };
  struct Case {
    std::string name;
    std::vector<std::pair<int, int>> before;  // batches read into the cache, then the rows are deleted
    std::vector<std::pair<int, int>> after;   // batches that find the file again
  };
  const std::vector<Case> cases = {
      // The new row takes the old one's ID and reaches the cached count with other parts.
      {"same count", {{1, 250}, {251, 300}}, {{301, 400}, {1, 200}, {201, 300}}},
      // The new row's first batch inserts it; its second must not take the old row's parts.
      {"new row refreshed", {{1, 300}, {301, 350}}, {{351, 400}, {1, 350}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PartCache cache;
    for (auto [from, to] : c.before) Batch(parts(from, to), 7, &cache);
    Exec("Delete From Files");
    for (auto [from, to] : c.after) Batch(parts(from, to), 7, &cache);
    auto f = Files();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].partsFound, total);
    EXPECT_EQ(f[0].totalBytes, 100 * total);
    EXPECT_EQ(f[0].status, "New");
    Exec("Delete From Files");
  }
}

// A new row takes its article's date; a date that is no real date takes the batch's, never a made-up
// "0000-..." text that sorts before every real one.
TEST_F(HeaderAnalysisTest, RowDates) {
  struct Case {
    std::string date;
    std::string want;  // empty: the batch's own date
  };
  const std::vector<Case> cases = {
      {"Sun, 04 Jan 2026 10:11:12 +0000", "2026-01-04 10:11:12"},
      {"4 Jan 2026 01:02:03 GMT", "2026-01-04 01:02:03"},
      {"Thu, 29 Feb 2024 23:59:59 +0000", "2024-02-29 23:59:59"},
      {"", ""},
      {"yesterday", ""},
      {"Sun, 29 Feb 2026 10:11:12 +0000", ""},
      {"Sun, 04 Jan 2026 25:11:12 +0000", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    const std::string before = fw::Now().SQLDateTime();
    const std::string line = std::to_string(++n) + "\tDated - file" + std::to_string(n) +
                             ".jpg (1/1)\tposter <p@x>\t" + c.date + "\t<" + std::to_string(n) +
                             "@x>\t\t100\t1";
    Result r = Batch({line});
    const std::string after = fw::Now().SQLDateTime();
    ASSERT_EQ(r.rows.size(), 1u);
    auto db = Open();
    auto rs = db->Select("Select TheDate from Files where ID=?", {fw::SqlValue(r.rows[0].id)});
    ASSERT_TRUE(rs && !rs->Eof());
    const std::string stored = rs->Field("TheDate").StringValue();
    EXPECT_EQ(r.rows[0].date, stored);
    if (!c.want.empty()) {
      EXPECT_EQ(stored, c.want);
    } else {
      EXPECT_GE(stored, before);
      EXPECT_LE(stored, after);
    }
  }
}

}  // namespace
