#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToolkitTestSupport.h"
#include "toolkit/CodeSubject.h"
#include "toolkit/CodeText.h"

namespace {

using toolkit_test::DefaultExts;

struct Parsed {
  std::string name, ext;
  int32_t part = -1, count = -1;
  bool operator==(const Parsed&) const = default;
};

Parsed Parse(const std::string& subject) {
  Parsed p;
  p.name = "stale";
  p.ext = "stale";
  Code::ScanForBinaryPost(subject, p.name, p.ext, p.part, p.count);
  return p;
}

void PrintTo(const Parsed& p, std::ostream* os) {
  *os << "{\"" << p.name << "\", \"" << p.ext << "\", " << p.part << ", " << p.count << "}";
}

class SubjectParserTest : public toolkit_test::ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    Code::SetTypes(DefaultExts());
  }
};

TEST_F(SubjectParserTest, SubjectsGiveNameExtensionAndPartCounter) {
  const std::string q = "\"";
  struct Case {
    std::string subject;
    Parsed want;
  };
  const std::vector<Case> cases = {
      // Where the name starts: after "- ", after a blank with at least four characters before the dot.
      {"Holiday pictures - beach01.jpg (1/3)", {"beach01.jpg", "jpg", 1, 3}},
      {"Pics - my holiday photo.jpg (1/2)", {"my holiday photo.jpg", "jpg", 1, 2}},
      {"Title - 01.jpg (1/2)", {"01.jpg", "jpg", 1, 2}},
      {"A big day 01.jpg (1/2)", {"day 01.jpg", "jpg", 1, 2}},
      {"xx abc.jpg", {"xx abc.jpg", "jpg", 1, 1}},
      {"xx abcd.jpg", {"abcd.jpg", "jpg", 1, 1}},
      {"IMG.JPG", {"IMG.JPG", "jpg", 1, 1}},
      // Wildcard volumes and what the extension becomes.
      {"archive.r01 (3/50)", {"archive.r01", "rar", 3, 50}},
      {"file.s01 (2/5)", {"file.s01", "rar", 2, 5}},
      {"file.P07 (1/3)", {"file.P07", "par", 1, 3}},
      {"show.part1.rar (12/40)", {"show.part1.rar", "rar", 12, 40}},
      {"archive.vol03+04.PAR2 (1/7)", {"archive.vol03+04.PAR2", "par2", 1, 7}},
      {"Movie.avi.par2", {"Movie.avi.par2", "par2", 1, 1}},
      // What may follow an extension.
      {"video.mkv.002 yEnc (1/95)", {"video.mkv", "mkv", 1, 95}},
      {"readme.nfo_", {"readme.nfo", "nfo", 1, 1}},
      {"file.rar.", {"file.rar", "rar", 1, 1}},
      // The part counter.
      {"song.mp3 [4/9]", {"song.mp3", "mp3", 4, 9}},
      {"song.mp3 (4/9", {"song.mp3", "mp3", 1, 1}},
      {"clip.avi (00/10)", {"clip.avi", "avi", 0, 0}},
      {"clip.avi (/10)", {"clip.avi", "avi", 0, 0}},
      {"clip.avi (x/10)", {"clip.avi", "avi", 1, 10}},
      {"clip.avi (3/0)", {"clip.avi", "avi", 1, 1}},
      {"clip.avi [2/8] (new)", {"clip.avi", "avi", 1, 1}},
      {"clip.avi (2/3] x", {"clip.avi", "avi", 2, 3}},
      {"(1/2) photo.jpg", {"photo.jpg", "jpg", 1, 1}},
      {"clip.avi (0a/5)", {"clip.avi", "avi", 1, 5}},
      {"clip.avi (99999999999/3)", {"clip.avi", "avi", 2147483647, 3}},
      // Cleaning.
      {"photo:1.jpg (1/1)", {"photo1.jpg", "jpg", 1, 1}},
      {"file..jpg", {"filejpg", "jpg", 1, 1}},
      // No file.
      {"photo.jpeg (1/2)", {"", "", 0, 0}},
      {"clip.avixyz (2/3)", {"", "", 0, 0}},
      {"file.ram (1/2)", {"", "", 0, 0}},
      {"notes.nfo2", {"", "", 0, 0}},
      {"", {"", "", 0, 0}},
      {"Re: nothing to see here (1/2)", {"", "", 0, 0}},
      // The numeric fall-back: the extension is the numeric text without its dot.
      {"backup.7z.001 (1/100)", {"backup.7z.001", "001", 1, 100}},
      {"file.001(1/5)", {"file.001", "001", 1, 5}},
      {"data.0 (1/1)", {"data.0", "0", 1, 1}},
      {"data.1a", {"data.1a", "1a", 1, 1}},
      {"a.1 b.0x (1/2)", {"a.1", "1", 1, 2}},  // by digit: ".0x" fails, so ".1" is tried
      // Quoted names.
      {"abc " + q + "my file.jpg" + q + " (1/2)", {"my file.jpg", "jpg", 1, 2}},
      {"My Files [1/5] - " + q + "archive.part01.rar" + q + " yEnc (001/250)",
       {"archive.part01.rar", "rar", 1, 250}},
      {"beach.jpg" + q + " (1/2)", {"beach.jpg", "jpg", 1, 2}},
      {"Re: Holiday - beach.jpg (2/3)", {"beach.jpg", "jpg", 2, 3}},
      // List order decides between two extensions.
      {"abc.jpg.rar (2/3)", {"abc.jpg", "jpg", 2, 3}},
      {"file.par2.jpg", {"file.par2", "par2", 1, 1}},
      {"file.jpg.par2", {"file.jpg.par2", "par2", 1, 1}},
      {"pic.Jpg", {"pic.Jpg", "jpg", 1, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.subject), c.want) << c.subject;
}

TEST_F(SubjectParserTest, OnlyTheLastOccurrenceOfAnEntryCounts) {
  // The last ".jpg" is followed by "x", so the earlier good one is never looked at.
  EXPECT_EQ(Parse("a.jpg b.jpgx (1/2)"), (Parsed{"", "", 0, 0}));
  // The same for a wildcard: the last ".r" has no digit.
  EXPECT_EQ(Parse("a.r01 b.rx"), (Parsed{"", "", 0, 0}));
}

TEST_F(SubjectParserTest, SubjectsWithManyDotsParseAlike) {
  std::string dots;
  for (int i = 0; i < 40; ++i) dots += "w.";
  dots += " - ";
  EXPECT_EQ(Parse(dots + "pic.jpg (1/2)"), (Parsed{"pic.jpg", "jpg", 1, 2}));
  EXPECT_EQ(Parse(dots + "set.r05 (3/9)"), (Parsed{"set.r05", "rar", 3, 9}));
  EXPECT_EQ(Parse(dots + "movie.mkv.007 (1/5)"), (Parsed{"movie.mkv", "mkv", 1, 5}));
  EXPECT_EQ(Parse(dots + "a.jpg b.jpgx"), (Parsed{"", "", 0, 0}));
  EXPECT_EQ(Parse(dots + "a.r01 b.rx"), (Parsed{"", "", 0, 0}));
}

TEST_F(SubjectParserTest, TableCaseIsKeptAndOtherWildcardsKeepTheirDot) {
  Code::SetTypes({"JPG", "z**"});
  EXPECT_EQ(Parse("pic.jpg (1/2)"), (Parsed{"pic.jpg", "jpg", 1, 2}));
  EXPECT_EQ(Parse("set.Z07 (1/2)"), (Parsed{"set.Z07", ".z07", 1, 2}));
}

TEST_F(SubjectParserTest, LongNamesKeepTheirTail) {
  std::string body(300, 'a');
  Parsed p = Parse(body + ".jpg (1/2)");
  EXPECT_EQ(p.name, std::string(236, 'a') + ".jpg");
  // The "- " rule lets a blank into the name; a cut that begins with it loses it: 239 remain.
  p = Parse("x - " + std::string(60, 'a') + " " + std::string(235, 'b') + ".jpg (2/3)");
  EXPECT_EQ(p, (Parsed{std::string(235, 'b') + ".jpg", "jpg", 2, 3}));
}

TEST_F(SubjectParserTest, EmptyListLeavesOnlyTheNumericFallBack) {
  Code::Types.clear();
  EXPECT_EQ(Parse("clip.avi (1/2)"), (Parsed{"", "", 0, 0}));
  EXPECT_EQ(Parse("backup.7z.001 (1/100)"), (Parsed{"backup.7z.001", "001", 1, 100}));
}

// Every part of one post gives the same text without its part number, whatever type list is loaded, and
// the part number read is the one the parse reads where it finds the file.
TEST_F(SubjectParserTest, ASubjectLessItsPartNumberIsTheSameForEveryPart) {
  struct Case {
    std::string subject;
    std::string less;
    int32_t part;
  };
  const std::string q = "\"";
  const std::vector<Case> cases = {
      {"[3/9] - " + q + "set.part1.rar" + q + " yEnc (2/5)",
       "[3/9] - " + q + "set.part1.rar" + q + " yEnc (/5)", 2},
      {"pic.jpg", "pic.jpg", 1},
      {"clip.unknowntype [07/12]", "clip.unknowntype [/12]", 7},
      {"clip.unknowntype (1/2) [07/12]", "clip.unknowntype (1/2) [/12]", 7},
      {"no counter at all", "no counter at all", 0},
      {"notes (a/b)", "notes (a/b)", 0},
  };
  for (const Case& c : cases) {
    int32_t part = -1;
    EXPECT_EQ(Code::SubjectLessPartNumber(c.subject, &part), c.less) << c.subject;
    EXPECT_EQ(part, c.part) << c.subject;
  }
}

TEST_F(SubjectParserTest, ParseReloadsTheListWhenFlagged) {
  int loads = 0;
  std::vector<std::string> table = {"jpg"};
  Code::Hooks().LoadTypes = [&] {
    ++loads;
    Code::NeedToLoadTypes = false;
    Code::SetTypes(table);
  };
  Code::SetTypes(table);
  EXPECT_EQ(Parse("movie.avi (1/2)").ext, "");
  EXPECT_EQ(loads, 0) << "no reload without the flag";

  table.push_back("avi");
  Code::NeedToLoadTypes = true;
  EXPECT_EQ(Parse("movie.avi (1/2)"), (Parsed{"movie.avi", "avi", 1, 2})) << "reloaded before parsing";
  EXPECT_EQ(loads, 1);
  Parse("movie.avi (1/2)");
  EXPECT_EQ(loads, 1) << "the flag was cleared by the load";

  // A load that cannot connect leaves the list and the flag, so every parse tries again.
  Code::Hooks().LoadTypes = [&] { ++loads; };
  Code::NeedToLoadTypes = true;
  EXPECT_EQ(Parse("movie.avi (1/2)").ext, "avi");
  Parse("x.jpg");
  EXPECT_EQ(loads, 3);
}

TEST(TypeListTest, ParTypesFirstThenOthersThenWildcardsEachInTableOrder) {
  EXPECT_EQ(
      Code::BuildTypes(DefaultExts()),
      (std::vector<std::string>{"par", "par2", "jpg", "mpg", "avi", "mov", "ra",  "rm",  "mp3", "gif", "rar",
                                "nzb", "bmp",  "nfo", "sfv", "mkv", "m3u", "wmv", "r**", "s**", "p**"}));
  // Letter case kept and ignored for grouping; empty values dropped; duplicates kept; "**" anywhere
  // makes a wildcard-group entry.
  EXPECT_EQ(Code::BuildTypes({"Jpg", "", "PAR2", "**x", "jpg", "Par", "r**", "par"}),
            (std::vector<std::string>{"PAR2", "Par", "par", "Jpg", "jpg", "**x", "r**"}));
  EXPECT_TRUE(Code::BuildTypes({}).empty());
}

TEST(TypeListTest, AnEntryStartingWithStarsIsSearchedAsText) {
  Code::SetTypes({"**x"});
  std::string name, ext;
  int32_t part, count;
  Code::ScanForBinaryPost("odd.**x (1/2)", name, ext, part, count);
  EXPECT_EQ(name, "odd.**x");
  EXPECT_EQ(ext, "**x");
  Code::Types.clear();
}

TEST(TextSearchTest, InstrRevFindsTheLastOccurrenceIgnoringCase) {
  struct Case {
    const char* text;
    const char* find;
    int64_t want;
  } cases[] = {
      {"a.jpg.JPG", ".jpg", 6}, {"abc", "abc", 1}, {"abc", "abcd", 0}, {"", "a", 0},
      {"abc", "", 0},           {"aaa", "aa", 2},  {"xyz", "q", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Code::InstrRev(c.text, c.find), c.want) << c.text << " / " << c.find;
}

TEST(TextSearchTest, CheckRARLooksAtTheLastPatternOnly) {
  struct Case {
    const char* text;
    const char* type;
    int64_t start, end;
  } cases[] = {
      {"archive.r01 (3/50)", "r**", 8, 11},
      {"a.R7x", "r**", 2, 4},     // what follows the digits does not matter
      {"a.r01.rx", "r**", 0, 1},  // the last ".r" has no digit
      {"nothing here", "r**", 0, 0},
      {"x.r", "r**", 0, 1},
  };
  for (const Case& c : cases) {
    int64_t s = -1, e = -1;
    Code::CheckRAR(c.text, c.type, s, e);
    EXPECT_EQ(s, c.start) << c.text;
    if (c.start > 0 || c.end == 1) EXPECT_EQ(e, c.end) << c.text;
  }
}

TEST(TextSearchTest, CheckNoExtensionTriesDigitsInOrder) {
  struct Case {
    const char* text;
    int64_t start, end;
  } cases[] = {
      {"backup.7z.001 (1/100)", 10, 13},
      {"data.1a", 5, 7},  // one character after the digit, whatever it is
      {"data.5", 0, 0},   // the digit ends the text
      {"data.55", 5, 7},
      {"x.12b (1/2)", 0, 0},
      {"a.9 b.0 c", 6, 7},  // ".0" wins over ".9" wherever each stands
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    int64_t s = -1, e = -1;
    Code::CheckNoExtension(c.text, s, e);
    EXPECT_EQ(s, c.start) << c.text;
    EXPECT_EQ(e, c.end) << c.text;
  }
}

class CleanFilenameTest : public toolkit_test::ModuleTest {};

TEST_F(CleanFilenameTest, RemovesTheSystemsCharactersInItsOrder) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"a:b'c\\d/e,f", "abcdef"},
      {"a...b", "a.b"},   // three dots leave one
      {"a....b", "ab"},   // four leave none
      {"a.:.b", "ab"},    // a pair formed by an earlier removal goes too
      {"a.;.b", "a..b"},  // one formed by a later removal stays
      {"x\"<>|\ry", "xy"},
      {"  keep [these] *?  ", "keep [these] *?"},
      {"line\nfeed\ttab\x01\x7f", "linefeedtab"},  // control characters go
      {"", "_"},
      {"...", "_"},  // would be "."
      {" :: ", "_"},
      {".;.", "__"},                           // would be ".."
      {"caf\xe9.jpg", "caf\xc3\xa9.jpg"},      // a stray byte is read as Latin-1
      {"caf\xc3\xa9.jpg", "caf\xc3\xa9.jpg"},  // valid UTF-8 stays
  };
  for (const Case& c : cases) EXPECT_EQ(Code::CleanFilename(c.in), c.want) << c.in;
}

TEST_F(CleanFilenameTest, KeepsTheTailWithinTheLimitOnAUtf8Boundary) {
  EXPECT_EQ(Code::CleanFilename(std::string(300, 'a') + ".jpg"), std::string(236, 'a') + ".jpg");
  // A cut that begins with a blank loses it: 239 remain.
  std::string name = std::string(60, 'a') + " " + std::string(239, 'b');
  EXPECT_EQ(Code::CleanFilename(name), std::string(239, 'b'));

  // Two-byte characters: the cut never splits one, and the result stays valid UTF-8.
  std::string e;
  for (int i = 0; i < 200; ++i) e += "\xc3\xa9";
  std::string out = Code::CleanFilename(e + "a.jpg");
  EXPECT_EQ(out.size(), 239u) << "240 bytes would start inside a character";
  EXPECT_EQ(static_cast<unsigned char>(out[0]), 0xc3);

  // The byte ceiling holds even when the character limit is set higher: room for "-p00001.txt".
  Code::MaxFileLength = 1000;
  out = Code::CleanFilename(std::string(400, 'z'));
  EXPECT_EQ(out.size(), Code::CleanFilenameMaxBytes);
  EXPECT_LE(out.size() + std::string("-p00001.txt").size(), 255u);
}

}  // namespace
