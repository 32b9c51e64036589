// The shared article engine without windows: reply codes, the end of an article found across any cut,
// dot-stuffing undone in place, part-file names, safe output names, and joining and checked decoding.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ScanTestSupport.h"
#include "framework/Database.h"
#include "framework/RecordSet.h"
#include "news/ArticleSession.h"
#include "news/Assembly.h"
#include "news/AssemblyOutcome.h"
#include "news/HeaderAnalysis.h"
#include "news/PartCheck.h"
#include "news/PartFile.h"
#include "news/SafeOutputName.h"
#include "support/Encoders.h"
#include "support/FileModes.h"
#include "support/Files.h"
#include "support/TestApp.h"
#include "toolkit/CodeSubject.h"
#include "toolkit/CodeText.h"
#include "toolkit/CodeTypeList.h"

namespace {

namespace fs = std::filesystem;

TEST(ArticleReply, CodeOnlyOnceTheStatusLineIsWhole) {
  struct Case {
    std::string buffered;
    int code;
  };
  for (const Case& c : std::vector<Case>{{"2", -1},
                                         {"200 ready", -1},
                                         {"200 ready\r\n", 200},
                                         {"430 no such article\r\n", 430},
                                         {"ok\r\n", 0},
                                         {"2x0 odd\r\n", 0}})
    EXPECT_EQ(news::ReplyCode(c.buffered), c.code) << c.buffered;
  EXPECT_EQ(news::StatusLine("211 5 1 5 g\r\nrest"), "211 5 1 5 g");
}

TEST(ArticleReply, CommandArgumentsThatCouldChangeTheCommandAreRefused) {
  EXPECT_TRUE(news::IsArticleNumber("123456"));
  for (const char* bad : {"", "12a", "1\r\nQUIT", "-1", "12345678901234567890"})
    EXPECT_FALSE(news::IsArticleNumber(bad)) << bad;
  EXPECT_TRUE(news::IsMessageID("<part1@host>"));
  for (const char* bad : {"<a b@c>", "<a\r\n>", "a@b", "<>"}) EXPECT_FALSE(news::IsMessageID(bad)) << bad;
  EXPECT_FALSE(news::IsGroupName("alt.test\r\nQUIT"));
  EXPECT_TRUE(news::IsGroupName("alt.binaries.test"));
}

TEST(TerminatorScan, FindsTheEndWhereverTheReplyIsCut) {
  const std::string status = "220 3 <a@b> article\r\n";
  for (const std::string& body : {std::string("Subject: x\r\n\r\nline\r\n..dotted\r\n"), std::string()}) {
    const std::string reply = status + body + ".\r\n";
    for (size_t cut1 = status.size(); cut1 <= reply.size(); ++cut1) {
      for (size_t cut2 = cut1; cut2 <= reply.size(); cut2 += 3) {
        news::TerminatorScan scan;
        scan.Reset(status.size());
        std::string buffered = reply.substr(0, cut1);
        size_t found = scan.Find(buffered);
        if (found == 0) {
          buffered = reply.substr(0, cut2);
          found = scan.Find(buffered);
        }
        if (found == 0) {
          buffered = reply;
          found = scan.Find(buffered);
        }
        ASSERT_EQ(found, reply.size()) << "cuts " << cut1 << " " << cut2;
      }
    }
  }
  // A body line holding only ".." (a stuffed ".") is no terminator.
  news::TerminatorScan scan;
  scan.Reset(status.size());
  EXPECT_EQ(scan.Find(status + "a\r\n..\r\nb\r\n"), 0u);
}

TEST(PartFile, DotStuffingUndoneOnceForEveryEncoding) {
  struct Case {
    std::string in;
    std::string out;
  };
  for (const Case& c : std::vector<Case>{
           {"220 x\r\n..a\r\n...\r\n.\r\n", "220 x\r\n.a\r\n..\r\n.\r\n"},
           {"220 x\r\nno dots\r\n.\r\n", "220 x\r\nno dots\r\n.\r\n"},
           {"220 x\r\n..\r\n..\r\n.\r\n", "220 x\r\n.\r\n.\r\n.\r\n"},
           {"220 x\r\nM..in the middle\r\n.\r\n", "220 x\r\nM..in the middle\r\n.\r\n"},
       }) {
    std::string s = c.in;
    news::UndoDotStuffingInPlace(s);
    EXPECT_EQ(s, c.out);
  }
  // Long articles are scanned in blocks: stuffed lines at every offset around the block edges.
  std::string in = "220 x\r\n";
  std::string out = in;
  for (int len = 0; len < 70; ++len) {
    const std::string line(static_cast<size_t>(len), static_cast<char>('a' + len % 26));
    in += ".." + line + "\r\n" + line + "\r\n";
    out += "." + line + "\r\n" + line + "\r\n";
  }
  in += ".\r\n";
  out += ".\r\n";
  news::UndoDotStuffingInPlace(in);
  EXPECT_EQ(in, out);
}

TEST(PartFile, NamesCarryTheFilesIDAndTheArticleAndStayWithinTheLimit) {
  const std::string tag = news::ArticleNumberTag(1, 10, "4711", 384000);
  EXPECT_EQ(tag.size(), 16u);
  EXPECT_NE(tag, news::ArticleNumberTag(1, 10, "4712", 384000));
  EXPECT_NE(tag, news::ArticleNumberTag(2, 10, "4711", 384000));
  EXPECT_NE(tag, news::ArticleNumberTag(1, 11, "4711", 384000));
  // Another post's article at the number after the group was renumbered.
  EXPECT_NE(tag, news::ArticleNumberTag(1, 10, "4711", 384001));
  EXPECT_EQ(news::MessageIDTag("a@b"), news::MessageIDTag("<a@b>"));
  EXPECT_NE(news::MessageIDTag("a@b"), news::MessageIDTag("a@c"));
  EXPECT_EQ(news::PartFileName(12, "movie.bin", 7, tag), "12-movie.bin-p00007-" + tag + ".txt");
  EXPECT_EQ(news::PartFileName(12, "movie.bin", 123456, tag), "12-movie.bin-p123456-" + tag + ".txt");
  // Without a tag, the name an earlier build gave.
  EXPECT_EQ(news::PartFileName("movie.bin", 7, ""), "movie.bin-p00007.txt");
  EXPECT_NE(news::AssembledTextName(3, "a.rar", "post one"), news::AssembledTextName(3, "a.rar", "post two"));
  EXPECT_EQ(news::AssembledTextName(3, "a.rar", "post one").substr(0, 8), "3-a.rar-");
  std::string longName;
  for (int i = 0; i < 120; ++i) longName += "\xc3\xa9";  // 240 bytes of two-byte characters
  for (const std::string& part :
       {news::PartFileName(99, longName + ".bin", 1, tag), news::PartFileName(longName + ".bin", 1, tag),
        news::AssembledTextName(99, longName + ".bin", "post")}) {
    SCOPED_TRACE(part);
    EXPECT_LE(part.size(), 255u);
    EXPECT_NE(part.find(".bin-"), std::string::npos);
  }
  EXPECT_EQ(news::PartFileName(99, longName + ".bin", 1, tag).substr(0, 3), "99-");
  EXPECT_EQ(news::PartFileName(5, "..", 1, tag), "5-file-p00001-" + tag + ".txt");
}

TEST(PartFile, ANameIsTakenApartIntoStemPartAndTag) {
  const std::string tag = news::MessageIDTag("x@y");
  struct Case {
    std::string name;
    bool isPart;
    std::string stem;
    int64_t part;
    std::string tag;
  };
  const std::vector<Case> cases = {
      {news::PartFileName("a-p00002.rar", 3, tag), true, "a-p00002.rar", 3, tag},
      {news::PartFileName("big.rar", 123456, tag), true, "big.rar", 123456, tag},
      {"big.rar-p00007.txt", true, "big.rar", 7, ""},
      {"BIG.RAR-P00007.TXT", true, "BIG.RAR", 7, ""},
      {"big.rar-p0007.txt", false, "", 0, ""},
      {"big.rar-p00007-" + tag.substr(1) + ".txt", false, "", 0, ""},
      {"big.rar.txt", false, "", 0, ""},
      {"nzb_temp.txt", false, "", 0, ""},
      {"holiday.part01.rar-p00007-" + tag + ".txt", true, "holiday.part01.rar", 7, tag},
      {"a-p-p4294967297.txt", true, "a-p", 4294967297, ""},
      {"x-p00007.dat", false, "", 0, ""},
      {"-p00001.txt", false, "", 0, ""},
      {"notes.txt", false, "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parts = news::ParsePartFileName(c.name);
    EXPECT_EQ(parts.has_value(), c.isPart);
    if (!parts) continue;
    EXPECT_EQ(parts->stem, c.stem);
    EXPECT_EQ(parts->partNo, c.part);
    EXPECT_EQ(parts->tag, c.tag);
  }
}

// An earlier build's part file takes the new name only when its head gives the article's message-id.
TEST(PartFile, AnEarlierBuildsPartFileIsAdoptedOnlyByItsOwnArticle) {
  struct Case {
    const char* label;
    std::string text;
    bool adopted;
  };
  const std::string body = "\r\n=ybegin part=1 line=128 size=3 name=a.bin\r\nabc\r\n";
  const std::vector<Case> cases = {
      {"its head", "220 0 <other@x> article\r\nSubject: a\r\nMessage-ID: <one@x>\r\n" + body, true},
      {"another's head", "220 0 <one@x> article\r\nSubject: a\r\nMessage-ID: <two@x>\r\n" + body, false},
      {"the header in other letters", "220 0 <one@x>\r\nmessage-id:   <one@x>  \r\n" + body, true},
      {"only the reply's line", "220 0 <one@x> article\r\nSubject: a\r\n" + body, true},
      {"another's line only", "220 0 <two@x> article\r\nSubject: a\r\n" + body, false},
      {"the id in the body", "220 0 <two@x>\r\nSubject: a\r\n\r\nMessage-ID: <one@x>\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fw_test::TempFolder tmp;
    const std::string earlier = tmp.File(news::PartFileName("a.bin", 1, ""));
    const std::string tagged = tmp.File(news::PartFileName("a.bin", 1, news::MessageIDTag("one@x")));
    fw_test::WriteFileBytes(earlier, c.text);
    EXPECT_EQ(news::AdoptEarlierPartFile(tmp.Path(), "a.bin", 1, "one@x"), c.adopted);
    EXPECT_EQ(std::filesystem::exists(tagged), c.adopted);
    EXPECT_EQ(std::filesystem::exists(earlier), !c.adopted);
    if (c.adopted) EXPECT_EQ(fw_test::ReadFileBytes(tagged), c.text);
  }
}

// Only the names a tool makes of its numbered temporary files go: prefix, digits, one of its endings.
TEST(PartFile, LeftoversAreOnlyTheNamesTheToolMakes) {
  fw_test::TempFolder tmp;
  struct Case {
    const char* name;
    bool goes;
  };
  const std::vector<Case> cases = {
      {"tmp-5.txt", true},      {"tmp-123.txt.out+", true}, {"tmp-.txt", false},
      {"tmp-5.txt.bak", false}, {"tmp-holiday.jpg", false}, {"tmp-5x.txt", false},
      {"tmp-5", false},         {"other-5.txt", false},     {"tmp-5.TXT", false},
  };
  for (const Case& c : cases) fw_test::WriteFileBytes(tmp.File(c.name), "x");
  // A folder of a leftover's name is not a file to remove; a link of one goes, and not what it names.
  fs::create_directory(tmp.File("tmp-6.txt"));
  fw_test::WriteFileBytes(tmp.File("target"), "kept");
  fs::create_symlink(tmp.File("target"), tmp.File("tmp-7.txt"));
  news::RemoveLeftovers(tmp.Path(), "tmp-", {".txt", ".txt.out+"});
  for (const Case& c : cases) EXPECT_EQ(fs::exists(tmp.File(c.name)), !c.goes) << c.name;
  EXPECT_TRUE(fs::is_directory(tmp.File("tmp-6.txt")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(tmp.File("tmp-7.txt"))));
  EXPECT_EQ(fw_test::ReadFileBytes(tmp.File("target")), "kept");
}

// Of a tool's part files, named by a Files row, only those no row can use go; whatever else the user keeps in
// the folder stays.
TEST(PartFile, OnlyPartFilesNoRowCanUseGo) {
  fw_test::TempFolder tmp;
  const std::string tag = news::ArticleNumberTag(1, 10, "4711", 384000);
  struct Case {
    std::string name;
    bool goes;
  };
  const std::vector<Case> cases = {
      {news::PartFileName(12, "movie.bin", 1, tag), false},
      {news::AssembledTextName(12, "movie.bin", "post"), false},
      // Another article's, an earlier build's untagged name, another name under the ID, a deleted row's.
      {news::PartFileName(12, "movie.bin", 2, news::ArticleNumberTag(1, 10, "4712", 384000)), true},
      {news::PartFileName(12, "movie.bin", 1, ""), true},
      {news::PartFileName(12, "other.bin", 1, tag), true},
      {news::PartFileName(13, "movie.bin", 1, tag), true},
      // Not named by a Files row: another tool's part file, the user's own files, a run's temporary file.
      {news::PartFileName("movie.bin", 1, tag), false},
      {"12-notes.txt", false},
      {"012-movie.bin-p00001.txt", false},
      {"readme.txt", false},
      {"12-movie.bin-p00001.txt.bak", false},
      {news::RunPartTemp(3), false},
  };
  for (const Case& c : cases) fw_test::WriteFileBytes(tmp.File(c.name), "x");
  // A folder of such a name stays; a link of one goes, and not what it names.
  fs::create_directory(tmp.File(news::PartFileName(14, "dir.bin", 1, "")));
  fw_test::WriteFileBytes(tmp.File("target"), "kept");
  fs::create_symlink(tmp.File("target"), tmp.File(news::PartFileName(15, "link.bin", 1, "")));
  std::set<int64_t> asked;
  news::RemoveUnusableParts(tmp.Path(), [&](const std::set<int64_t>& ids) {
    asked = ids;
    return news::UsableParts{{cases[0].name, cases[1].name}, {}};
  });
  EXPECT_EQ(asked, (std::set<int64_t>{12, 13, 15}));
  for (const Case& c : cases) EXPECT_EQ(fs::exists(tmp.File(c.name)), !c.goes) << c.name;
  EXPECT_TRUE(fs::is_directory(tmp.File(news::PartFileName(14, "dir.bin", 1, ""))));
  EXPECT_FALSE(fs::exists(fs::symlink_status(tmp.File(news::PartFileName(15, "link.bin", 1, "")))));
  EXPECT_EQ(fw_test::ReadFileBytes(tmp.File("target")), "kept");
}

// A part file an earlier build named without the article's size, or untagged, takes the name a row uses now
// when its head shows the row's post and part; it goes only when its head is every such row's other post or
// part, and stays when it tells nothing.
TEST(PartFile, AnEarlierBuildsPartFileIsTakenOnlyByARowWhosePostItsHeadShows) {
  const std::string subject = "\"set.part1.rar\" yEnc (2/3)";
  const news::ScannedPost post{"\"set.part1.rar\" yEnc (1/3)", "Poster <p@example.com>"};
  const news::ScannedPost another{"\"other.part1.rar\" yEnc (1/3)", "Poster <p@example.com>"};
  const auto article = [](const std::string& subject) {
    return "220 1002 <a@b>\r\nFrom: Poster <p@example.com>\r\nSubject: " + subject +
           "\r\n\r\n=ybegin part=2 total=3 line=128 size=9000 name=set.part1.rar\r\n.\r\n";
  };
  const std::string now =
      news::PartFileName(12, "set.part1.rar", 2, news::ArticleNumberTag(1, 10, "1002", 800));
  const std::string second =
      news::PartFileName(12, "set.part1.rar", 2, news::ArticleNumberTag(1, 10, "1002", 900));
  enum class Fate { Taken, TakenBySecond, Stays, Goes };
  struct Case {
    const char* label;
    std::string tag;  // the earlier name's
    std::string text;
    std::vector<news::ScannedPost> posts;  // of the rows that share the earlier name, in their order
    bool nowThere;                         // a part file under the name it would take is there already
    Fate fate;
  };
  const std::string earlierTag = news::EarlierArticleNumberTag(1, 10, "1002");
  const std::vector<Case> cases = {
      {"the row's part, tagged by number", earlierTag, article(subject), {post}, false, Fate::Taken},
      {"the row's part, untagged", "", article(subject), {post}, false, Fate::Taken},
      {"another post's", earlierTag, article("\"else.part1.rar\" yEnc (2/3)"), {post}, false, Fate::Goes},
      {"another part", earlierTag, article("\"set.part1.rar\" yEnc (3/3)"), {post}, false, Fate::Goes},
      {"a head without a Subject", earlierTag, "220 1002 <a@b>\r\n\r\nbody\r\n", {post}, false, Fate::Stays},
      {"a row whose post is not known", earlierTag, article(subject), {{}}, false, Fate::Stays},
      {"the name taken already", earlierTag, article(subject), {post}, true, Fate::Stays},
      {"the second row's part", earlierTag, article(subject), {another, post}, false, Fate::TakenBySecond},
      {"another post's for one row, nothing known of the other",
       earlierTag,
       article("\"else.part1.rar\" yEnc (2/3)"),
       {post, {}},
       false,
       Fate::Stays},
      {"every row's other post", "", article(subject), {another, another}, false, Fate::Goes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fw_test::TempFolder tmp;
    const std::string earlier = tmp.File(news::PartFileName(12, "set.part1.rar", 2, c.tag));
    fw_test::WriteFileBytes(earlier, c.text);
    if (c.nowThere) fw_test::WriteFileBytes(tmp.File(now), "the part as fetched now");
    news::RemoveUnusableParts(tmp.Path(), [&](const std::set<int64_t>&) {
      news::UsableParts usable{{now, second}, {}};
      for (size_t i = 0; i < c.posts.size(); ++i)
        usable.earlier.emplace(news::PartFileName(12, "set.part1.rar", 2, c.tag),
                               news::UsableParts::Earlier{i == 0 ? now : second, c.posts[i], 2});
      return usable;
    });
    EXPECT_EQ(fs::exists(earlier), c.fate == Fate::Stays);
    if (c.fate == Fate::Taken) EXPECT_EQ(fw_test::ReadFileBytes(tmp.File(now)), c.text);
    if (c.fate == Fate::TakenBySecond) EXPECT_EQ(fw_test::ReadFileBytes(tmp.File(second)), c.text);
    EXPECT_EQ(fs::exists(tmp.File(now)), c.fate == Fate::Taken || c.nowThere);
    if (c.nowThere) EXPECT_EQ(fw_test::ReadFileBytes(tmp.File(now)), "the part as fetched now");
  }
  // A link under an earlier name is no part file: it goes, and what it names stays.
  fw_test::TempFolder tmp;
  fw_test::WriteFileBytes(tmp.File("target"), article(subject));
  const std::string link = tmp.File(news::PartFileName(12, "set.part1.rar", 2, ""));
  fs::create_symlink(tmp.File("target"), link);
  news::RemoveUnusableParts(tmp.Path(), [&](const std::set<int64_t>&) {
    news::UsableParts usable{{now}, {}};
    usable.earlier.emplace(news::PartFileName(12, "set.part1.rar", 2, ""),
                           news::UsableParts::Earlier{now, post, 2});
    return usable;
  });
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(tmp.File(now))));
  EXPECT_EQ(fw_test::ReadFileBytes(tmp.File("target")), article(subject));
}

// Rows that could not be read show nothing useless: every file stays.
TEST(PartFile, NothingGoesWhenTheRowsCouldNotBeRead) {
  fw_test::TempFolder tmp;
  const std::vector<std::string> names = {
      news::PartFileName(12, "movie.bin", 1, news::ArticleNumberTag(1, 10, "4711", 384000)),
      news::PartFileName(12, "movie.bin", 2, ""), news::PartFileName(13, "gone.bin", 1, "")};
  for (const std::string& name : names) fw_test::WriteFileBytes(tmp.File(name), "220 0 <x> article\r\n");
  bool asked = false;
  news::RemoveUnusableParts(tmp.Path(), [&](const std::set<int64_t>&) -> std::optional<news::UsableParts> {
    asked = true;
    return std::nullopt;
  });
  EXPECT_TRUE(asked);
  for (const std::string& name : names) EXPECT_TRUE(fs::exists(tmp.File(name))) << name;
}

// An article fetched by number is the file's part only when its yEnc header agrees with the file's other
// parts, or, with none of them on disk, with the file kept for repair.
TEST(NumberedPartCheck, AnArticleNamingAnotherFileSizeOrPartCountIsAnotherPosts) {
  const auto article = [](const std::string& begin) {
    return "220 1001 <a@b>\r\nSubject: x\r\n\r\n" + begin + "\r\n=ypart begin=1 end=3\r\nabc\r\n=yend\r\n";
  };
  const std::string own = "=ybegin part=2 total=3 line=128 size=9000 name=set.part1.rar";
  enum class Known { PartFile, Kept, KeptBeside, Nothing };
  struct Case {
    const char* label;
    Known known;
    std::string begin;  // the article's "=ybegin" line; "" for an article without one
    news::ArticleOutcome outcome;
  };
  using news::ArticleOutcome;
  const std::vector<Case> cases = {
      {"its own part", Known::PartFile, own, ArticleOutcome::Finished},
      {"another name", Known::PartFile, "=ybegin part=2 total=3 line=128 size=9000 name=other.part1.rar",
       ArticleOutcome::OtherPost},
      {"another size", Known::PartFile, "=ybegin part=2 total=3 line=128 size=9001 name=set.part1.rar",
       ArticleOutcome::OtherPost},
      {"another part count", Known::PartFile, "=ybegin part=2 total=4 line=128 size=9000 name=set.part1.rar",
       ArticleOutcome::OtherPost},
      {"no part count", Known::PartFile, "=ybegin line=128 size=9000 name=set.part1.rar",
       ArticleOutcome::Finished},
      {"not yEnc", Known::PartFile, "", ArticleOutcome::Finished},
      {"the kept file's part", Known::Kept, own, ArticleOutcome::Finished},
      {"the kept file's part, cleaned and in other letters", Known::Kept,
       "=ybegin part=2 total=3 line=128 size=9000 name=Set.Part1.rar", ArticleOutcome::Finished},
      {"the part of a kept file beside another", Known::KeptBeside, own, ArticleOutcome::Finished},
      {"another name than the kept file's", Known::Kept,
       "=ybegin part=2 total=3 line=128 size=9000 name=other.part1.rar", ArticleOutcome::OtherPost},
      {"another size than the kept file's", Known::Kept,
       "=ybegin part=2 total=3 line=128 size=8999 name=set.part1.rar", ArticleOutcome::OtherPost},
      {"another part count than the kept post's", Known::Kept,
       "=ybegin part=2 total=2 line=128 size=9000 name=set.part1.rar", ArticleOutcome::OtherPost},
      {"nothing to compare with", Known::Nothing, "=ybegin part=2 total=2 line=128 size=1 name=any",
       ArticleOutcome::Finished},
      {"its own part, the name in other letters", Known::PartFile,
       "=ybegin part=2 total=3 line=128 size=9000 name=SET.part1.RAR", ArticleOutcome::Finished},
      {"its own part, a path before the name", Known::PartFile,
       "=ybegin part=2 total=3 line=128 size=9000 name=upload/set.part1.rar", ArticleOutcome::Finished},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fw_test::TempFolder tmp;
    news::NumberedPartCheck check;
    std::vector<fs::path> parts;
    if (c.known == Known::PartFile) {
      fw_test::WriteFileBytes(tmp.File("part1"),
                              article("=ybegin part=1 total=3 line=128 size=9000 name=set.part1.rar"));
      parts.emplace_back(tmp.File("part1"));
    }
    if (c.known == Known::Kept || c.known == Known::KeptBeside) {
      const std::string kept = tmp.File(c.known == Known::Kept ? "set.part1.rar" : "set.part1 (2).rar");
      fw_test::WriteFileBytes(kept, std::string(9000, '\0'));
      check.KeptFile(kept, 3);
    }
    const std::string text = c.begin.empty() ? "220 1001 <a@b>\r\n\r\nbegin 644 a\r\n" : article(c.begin);
    EXPECT_EQ(check.Check(text, 2, parts), c.outcome);
    // What was taken tells the next article; what was not taken never does.
    if (c.known == Known::Nothing) EXPECT_EQ(check.Check(article(own), 2, {}), ArticleOutcome::OtherPost);
    if (c.outcome == ArticleOutcome::OtherPost)
      EXPECT_EQ(check.Check(article(own), 2, {}), ArticleOutcome::Finished);
  }
}

// Every part file of the file on disk that can be read tells what its articles are, not only the first: an
// earlier build's part file of a row with no record of what the scan read may be all that names its post.
// One that cannot be read, holds no yEnc header, or whose head is another post's tells nothing.
TEST(NumberedPartCheck, EveryPartFileThatCanBeReadTellsTheArticle) {
  const auto article = [](const std::string& from, const std::string& begin) {
    return "220 1001 <a@b>\r\nFrom: " + from + "\r\nSubject: \"set.part1.rar\" yEnc (2/3)\r\n\r\n" + begin +
           "\r\n=ypart begin=1 end=3\r\nabc\r\n=yend\r\n";
  };
  const std::string poster = "Poster <p@example.com>";
  const std::string own = "=ybegin part=2 total=3 line=128 size=9000 name=set.part1.rar";
  const std::string other = "=ybegin part=2 total=3 line=128 size=7000 name=set.part1.rar";
  fw_test::TempFolder tmp;
  fw_test::WriteFileBytes(tmp.File("first"), article(poster, own));
  fw_test::WriteFileBytes(tmp.File("plain"), "220 1003 <c@d>\r\nSubject: x\r\n\r\nbegin 644 a\r\n");
  fw_test::WriteFileBytes(tmp.File("another poster's"), article("Other <o@example.com>", other));
  fw_test::WriteFileBytes(tmp.File("earlier"), article(poster, other));
  const std::vector<fs::path> readable = {tmp.File("first"), tmp.File("gone"), tmp.File("plain")};
  {
    SCOPED_TRACE("the part files that can be read agree");
    news::NumberedPartCheck check;
    EXPECT_EQ(check.Check(article(poster, own), 2, readable), news::ArticleOutcome::Finished);
  }
  {
    SCOPED_TRACE("a later part file disagrees");
    std::vector<fs::path> parts = readable;
    parts.emplace_back(tmp.File("earlier"));
    news::NumberedPartCheck check;
    EXPECT_EQ(check.Check(article(poster, own), 2, parts), news::ArticleOutcome::OtherPost);
    EXPECT_EQ(check.Check(article(poster, other), 2, parts), news::ArticleOutcome::OtherPost);
  }
  {
    SCOPED_TRACE("a part file whose head is another post's");
    std::vector<fs::path> parts = readable;
    parts.emplace_back(tmp.File("another poster's"));
    news::NumberedPartCheck check;
    check.Post({"\"set.part1.rar\" yEnc (1/3)", poster});
    EXPECT_EQ(check.Check(article(poster, own), 2, parts), news::ArticleOutcome::Finished);
  }
}

// An article fetched by number is its post's part only when its head carries what the scan read of the
// post: its Subject less the part number, its From, and the part number the row lists it under. A file
// with nothing on disk has nothing else to compare with.
TEST(NumberedPartCheck, AnArticleIsItsPostsPartOnlyWhenItsHeadIsThePosts) {
  Code::SetTypes({"rar", "jpg"});
  const std::string subject = "[3/9] - \"set.part1.rar\" yEnc (1/3)";
  const news::ScannedPost post{subject, "Poster <p@example.com>"};
  const std::string longSubject = std::string(300, 'x') + " set.part1.rar (1/3)";
  struct Case {
    const char* label;
    std::string head;  // the article's head lines
    int64_t partNo;
    news::ScannedPost post;
    news::HeadVerdict verdict;
  };
  using news::HeadVerdict;
  const std::string from = "From: Poster <p@example.com>\r\n";
  const std::vector<Case> cases = {
      {"its part 1", from + "Subject: " + subject + "\r\n", 1, post, HeadVerdict::Same},
      {"its part 2", from + "Subject: [3/9] - \"set.part1.rar\" yEnc (2/3)\r\n", 2, post, HeadVerdict::Same},
      {"its part 2 where part 1 is listed", from + "Subject: [3/9] - \"set.part1.rar\" yEnc (2/3)\r\n", 1,
       post, HeadVerdict::Other},
      {"another set's volume", from + "Subject: [3/9] - \"other.part1.rar\" yEnc (1/3)\r\n", 1, post,
       HeadVerdict::Other},
      {"another volume of the set", from + "Subject: [4/9] - \"set.part2.rar\" yEnc (1/3)\r\n", 1, post,
       HeadVerdict::Other},
      {"a repost by someone else", "From: Other <o@example.com>\r\nSubject: " + subject + "\r\n", 1, post,
       HeadVerdict::Other},
      {"a folded subject, header names in other letters",
       "FROM: Poster <p@example.com>\r\nsubject: [3/9] -\r\n\t\"set.part1.rar\" yEnc (1/3)\r\n", 1, post,
       HeadVerdict::Same},
      {"a From the scan cleaned",
       "From: \"Poster\" <p@example.com>\r\nSubject: " + subject + "\r\n",
       1,
       {subject, Code::CleanSQLString("\"Poster\" <p@example.com>")},
       HeadVerdict::Same},
      {"no From", "Subject: " + subject + "\r\n", 1, post, HeadVerdict::Same},
      {"no Subject", from, 1, post, HeadVerdict::Unknown},
      {"a post not known", from + "Subject: other.rar (1/1)\r\n", 1, {}, HeadVerdict::Unknown},
      {"a long subject the scan cut",
       from + "Subject: " + longSubject + "\r\n",
       1,
       {longSubject.substr(longSubject.size() - 255), "Poster <p@example.com>"},
       HeadVerdict::Same},
      {"a long subject of another volume",
       from + "Subject: " + std::string(300, 'x') + " set.part2.rar (1/3)\r\n",
       1,
       {longSubject.substr(longSubject.size() - 255), "Poster <p@example.com>"},
       HeadVerdict::Other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string article = "220 1001 <a@b>\r\n" + c.head +
                                "\r\n=ybegin part=1 total=3 line=128 size=9000 name=set.part1.rar\r\n";
    EXPECT_EQ(news::ArticleOfPost(article, c.post, c.partNo), c.verdict);
    // A part file holds the reply as it came: its head tells the same.
    fw_test::TempFolder tmp;
    fw_test::WriteFileBytes(tmp.File("part"), article + ".\r\n");
    EXPECT_EQ(news::PartFileOfPost(tmp.File("part"), c.post, c.partNo), c.verdict);
    // An article that is another post's by its head is never taken, whatever its yEnc header says.
    news::NumberedPartCheck check;
    check.Post(c.post);
    EXPECT_EQ(check.Check(article, c.partNo, {}), c.verdict == HeadVerdict::Other
                                                      ? news::ArticleOutcome::OtherPost
                                                      : news::ArticleOutcome::Finished);
  }
}

// A fill or a repost of one part carries a subject of its own: its head is the post's when the subject gives
// the file name and part number the scan filed it under and its From is the poster's, whatever else the
// subject holds.
struct HeadCase {
  const char* name;
  std::string scanned;  // the subject the scan kept of the post (its last 255 bytes)
  std::string subject;  // the article's
  std::string from;
  int64_t partNo;  // the part the row lists the article as
  news::HeadVerdict verdict;
  friend void PrintTo(const HeadCase& c, std::ostream* os) { *os << c.name; }
};

class ArticleOfPostTest : public ::testing::TestWithParam<HeadCase> {
 protected:
  void SetUp() override { Code::SetTypes({"rar", "jpg"}); }
};

TEST_P(ArticleOfPostTest, TheHeadIsJudgedAsTheScanFiledIt) {
  const HeadCase& c = GetParam();
  const news::ScannedPost post{c.scanned, "Poster <p@example.com>"};
  const std::string article = "220 1001 <a@b>\r\nFrom: " + c.from + "\r\nSubject: " + c.subject +
                              "\r\n\r\n=ybegin part=2 total=3 line=128 size=9000 name=set.part1.rar\r\n";
  EXPECT_EQ(news::ArticleOfPost(article, post, c.partNo), c.verdict);
  // A part file holds the reply as it came: its head tells the same.
  fw_test::TempFolder tmp;
  fw_test::WriteFileBytes(tmp.File("part"), article + ".\r\n");
  EXPECT_EQ(news::PartFileOfPost(tmp.File("part"), post, c.partNo), c.verdict);
}

namespace {

const std::string kPoster = "Poster <p@example.com>";
const std::string kSet = "\"set.part1.rar\" yEnc (1/3)";
// A description that pushes the start of the subject past what the scan keeps.
const std::string kLong = "Holiday films of the whole family " + std::string(200, '~');
const std::string kLongName = std::string(150, 'n') + ".part12.rar";
const std::string kLongerName = std::string(250, 'n') + ".part12.rar";
std::string Kept(const std::string& subject) { return std::string(StoredSubject(subject)); }

const HeadCase kHeadCases[] = {
    {"ItsOwnSubject", kSet, "\"set.part1.rar\" yEnc (2/3)", kPoster, 2, news::HeadVerdict::Same},
    {"RepostPrefix", kSet, "REPOST \"set.part1.rar\" yEnc (2/3)", kPoster, 2, news::HeadVerdict::Same},
    {"FillPrefix", kSet, "[FILL] \"set.part1.rar\" yEnc (2/3)", kPoster, 2, news::HeadVerdict::Same},
    {"Suffix", kSet, "\"set.part1.rar\" yEnc (2/3) - filled again", kPoster, 2, news::HeadVerdict::Same},
    {"SquareCounter", "\"pic.jpg\" yEnc (1/5)", "\"pic.jpg\" yEnc [1/5]", kPoster, 1,
     news::HeadVerdict::Same},
    {"ZeroPaddedCounter", kSet, "\"set.part1.rar\" yEnc (02/03)", kPoster, 2, news::HeadVerdict::Same},
    {"LongSubjectWithASecondCounter", Kept(kLong + " [12/40] - \"" + kLongName + "\" yEnc (1/5)"),
     "[FILL] " + kLong + " [12/40] - \"" + kLongName + "\" yEnc (2/5)", kPoster, 2, news::HeadVerdict::Same},
    {"LongSubjectCutInItsName", Kept(kLong + " [12/40] - \"" + kLongerName + "\" yEnc (1/5)"),
     "REPOST " + kLong + " [12/40] - \"" + kLongerName + "\" yEnc (02/05)", kPoster, 2,
     news::HeadVerdict::Same},
    // What the scan kept names no file: only the second counter stands in it.
    {"LongSubjectCutAfterItsName", Kept("\"set.part12.rar\" yEnc (1/5) " + kLong + " [12/40]"),
     "\"set.part12.rar\" yEnc (2/5) " + kLong + " [12/40]", kPoster, 2, news::HeadVerdict::Same},
    {"LongSubjectCutInItsCounter", Kept("\"set.part12.rar\" yEnc (11/15) " + kLong + " again! [12/40]"),
     "REPOST \"set.part12.rar\" yEnc (12/15) " + kLong + " again! [12/40]", kPoster, 12,
     news::HeadVerdict::Same},
    {"AnotherPoster", kSet, "REPOST \"set.part1.rar\" yEnc (2/3)", "Other <o@example.com>", 2,
     news::HeadVerdict::Other},
    {"AnotherFileName", kSet, "REPOST \"set.part2.rar\" yEnc (2/3)", kPoster, 2, news::HeadVerdict::Other},
    {"AnotherPartNumber", kSet, "REPOST \"set.part1.rar\" yEnc (3/3)", kPoster, 2, news::HeadVerdict::Other},
    // The scan files names as they are written: another letter case is another row's.
    {"TheFileNameInOtherLetters", kSet, "REPOST \"Set.Part1.rar\" yEnc (2/3)", kPoster, 2,
     news::HeadVerdict::Other},
    {"LongSubjectOfAnotherName", Kept(kLong + " [12/40] - \"" + kLongName + "\" yEnc (1/5)"),
     kLong + " [12/40] - \"" + std::string(150, 'n') + ".part13.rar\" yEnc (2/5)", kPoster, 2,
     news::HeadVerdict::Other},
    {"LongSubjectOfAnotherPart", Kept("\"set.part12.rar\" yEnc (1/5) " + kLong + " [12/40]"),
     "\"set.part12.rar\" yEnc (3/5) " + kLong + " [12/40]", kPoster, 2, news::HeadVerdict::Other},
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Subjects, ArticleOfPostTest, ::testing::ValuesIn(kHeadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A subject longer than the scan stores is cut to its last bytes, and the cut may take the start of its file
// name: the scan records the name it parsed of the whole subject, and an article is the row's only when its
// subject gives that very name, never one that merely ends like it. A row an earlier build scanned has only
// the cut subject: its name is whole where the kept text holds the quote before it.
struct LongHeadCase {
  const char* name;
  std::string subject;   // the whole subject of the article the scan filed the row under
  std::string recorded;  // the name the scan recorded of it ("" for an earlier build's row)
  std::string article;   // the article's subject
  int64_t partNo;        // the part the row lists the article as
  news::HeadVerdict verdict;
  friend void PrintTo(const LongHeadCase& c, std::ostream* os) { *os << c.name; }
};

class LongSubjectTest : public ::testing::TestWithParam<LongHeadCase> {
 protected:
  void SetUp() override { Code::SetTypes({"rar", "jpg"}); }
};

TEST_P(LongSubjectTest, TheNameIsComparedWhole) {
  const LongHeadCase& c = GetParam();
  ASSERT_GT(c.subject.size(), kStoredSubjectBytes);
  const news::ScannedPost post{std::string(StoredSubject(c.subject)), kPoster, c.recorded};
  const std::string article = "220 1001 <a@b>\r\nFrom: " + kPoster + "\r\nSubject: " + c.article +
                              "\r\n\r\n=ybegin part=2 total=5 line=128 size=9000 name=x.rar\r\n";
  EXPECT_EQ(news::ArticleOfPost(article, post, c.partNo), c.verdict);
  fw_test::TempFolder tmp;
  fw_test::WriteFileBytes(tmp.File("part"), article + ".\r\n");
  EXPECT_EQ(news::PartFileOfPost(tmp.File("part"), post, c.partNo), c.verdict);
}

namespace {

// `text`, with a description before it that makes the subject `bytes` long.
std::string LongBefore(size_t bytes, const std::string& text) {
  return "Holiday films " + std::string(bytes - 14 - text.size(), '~') + text;
}
// `text`, with a description after it that makes the subject `bytes` long.
std::string LongAfter(size_t bytes, const std::string& text) {
  return text + " [01/20] " + std::string(bytes - 9 - text.size(), '~');
}
std::string Film(const std::string& name, int part) {
  return LongBefore(283, " [01/20] - \"" + name + "\" yEnc (" + std::to_string(part) + "/2)");
}
// A name of 209 bytes: a cut subject of 342 keeps only its end.
const std::string kAlpha = "Alpha" + std::string(193, 'f') + ".part01.rar";
const std::string kOmega = "Omega" + std::string(193, 'f') + ".part01.rar";
std::string Quoted342(const std::string& name, int part) {
  return LongAfter(342, "\"" + name + "\" yEnc (" + std::to_string(part) + "/2)");
}
const std::string kNamed = "\"set.part12.rar\" yEnc (1/5) " + kLong + " [12/40]";

const LongHeadCase kLongHeadCases[] = {
    // Refused.
    {"AnotherNameEndingAsTheQuotedNameTheTailHolds", Film("film.part01.rar", 1), "",
     Film("xfilm.part01.rar", 1), 1, news::HeadVerdict::Other},
    {"AnotherNameEndingAsTheRecordedName", Film("film.part01.rar", 1), "film.part01.rar",
     Film("xfilm.part01.rar", 1), 1, news::HeadVerdict::Other},
    {"AnotherNameDifferingOnlyInWhatTheCutTook", Quoted342(kAlpha, 1), kAlpha, Quoted342(kOmega, 1), 1,
     news::HeadVerdict::Other},
    {"AnotherNameWhereTheTailNamesNoFile", kNamed, "set.part12.rar",
     "\"set.part13.rar\" yEnc (2/5) " + kLong + " [12/40]", 2, news::HeadVerdict::Other},
    {"TheRecordedNameInOtherLetters", Film("film.part01.rar", 1), "film.part01.rar",
     "REPOST " + Film("Film.part01.rar", 2), 2, news::HeadVerdict::Other},
    {"AnotherPartOfTheRecordedName", Quoted342(kAlpha, 1), kAlpha, Quoted342(kAlpha, 2), 1,
     news::HeadVerdict::Other},
    // Taken.
    {"AFillWhereTheTailHoldsTheQuotedName", Film("film.part01.rar", 1), "",
     "[FILL] " + Film("film.part01.rar", 2), 2, news::HeadVerdict::Same},
    {"AFillOfTheRecordedName", Film("film.part01.rar", 1), "film.part01.rar",
     "[FILL] " + Film("film.part01.rar", 2), 2, news::HeadVerdict::Same},
    {"ARepostOfANameTheCutTookTheStartOf", Quoted342(kAlpha, 1), kAlpha, "REPOST " + Quoted342(kAlpha, 2), 2,
     news::HeadVerdict::Same},
    {"ARepostOfANameTheCutTookTheStartOfScannedEarlier", Quoted342(kAlpha, 1), "",
     "REPOST " + Quoted342(kAlpha, 2), 2, news::HeadVerdict::Same},
    {"ASecondCounterInTheTail", kLong + " [12/40] - \"" + kLongName + "\" yEnc (1/5)", kLongName,
     "[FILL] " + kLong + " [12/40] - \"" + kLongName + "\" yEnc (2/5)", 2, news::HeadVerdict::Same},
    {"ATailThatCutsThroughTheName", kLong + " [12/40] - \"" + kLongerName + "\" yEnc (1/5)",
     Code::CleanFilename(kLongerName), "REPOST " + kLong + " [12/40] - \"" + kLongerName + "\" yEnc (02/05)",
     2, news::HeadVerdict::Same},
    {"ATailThatNamesNoFile", kNamed, "set.part12.rar", "\"set.part12.rar\" yEnc (2/5) " + kLong + " [12/40]",
     2, news::HeadVerdict::Same},
    {"ATailThatCutsInItsCounter", "\"set.part12.rar\" yEnc (11/15) " + kLong + " again! [12/40]",
     "set.part12.rar", "REPOST \"set.part12.rar\" yEnc (12/15) " + kLong + " again! [12/40]", 12,
     news::HeadVerdict::Same},
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Names, LongSubjectTest, ::testing::ValuesIn(kLongHeadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The same judged of a row as the scan made and recorded it, read as every tool reads it (ScannedPostOfRow):
// a name is compared whole at any length, never as the 240 bytes a file name keeps of it, and a stored
// subject within reach of the cut has its record even when it was stored whole, so only an earlier build's
// row goes without. Of such a row, the name the kept text gives is whole where the text before it holds its
// start: "- " as well as a quote; only a name after a blank or at the kept text's start may have lost its
// start to the cut, and then the article's name may end with the kept text up to the name's end, a blank
// that starts it included. A row whose record an earlier build wrote holds only the name cut to 240 bytes:
// the article's must be that name and agree with the kept text as well.
//
// What the scan's record of a long subject holds: the name whole, only the name cut to a file name's length
// (an earlier build's record), or nothing (an earlier build's row).
enum class Recorded { WholeName, CutNameOnly, Nothing };
struct ScannedHeadCase {
  const char* name;
  std::string subject;  // the whole subject the scan read of the row's first article
  Recorded recorded;
  std::string article;  // the article's subject
  int64_t partNo;       // the part the row lists the article as
  news::HeadVerdict verdict;
  friend void PrintTo(const ScannedHeadCase& c, std::ostream* os) { *os << c.name; }
};

class ScannedLongSubjectTest : public scan_test::ScanTest,
                               public ::testing::WithParamInterface<ScannedHeadCase> {};

TEST_P(ScannedLongSubjectTest, TheNameIsComparedWholeAsTheScanRecordedIt) {
  const ScannedHeadCase& c = GetParam();
  auto db = Open();
  ASSERT_TRUE(db->Begin());
  HeaderAnalysis scan(*db, ScanProfile::Fennick(), 7);
  ASSERT_TRUE(scan.AddLine(scan_test::Line(1, c.subject, kPoster)));
  ASSERT_TRUE(scan.Finish()) << scan.Error();
  ASSERT_TRUE(db->Commit());
  ASSERT_EQ(scan.Rows().size(), 1u);
  const int64_t id = scan.Rows()[0].id;
  if (c.recorded == Recorded::Nothing) ASSERT_TRUE(db->Execute("Delete from LongSubjects"));
  if (c.recorded == Recorded::CutNameOnly) ASSERT_TRUE(db->Execute("Update LongSubjects Set WholeName=NULL"));
  auto row = db->Select("Select * from Files where ID=?", {fw::SqlValue(id)});
  ASSERT_TRUE(row && !row->Eof());
  const news::ScannedPost post = news::ScannedPostOfRow(*db, id, *row);
  const std::string article = "220 1001 <a@b>\r\nFrom: " + kPoster + "\r\nSubject: " + c.article +
                              "\r\n\r\n=ybegin part=2 total=5 line=128 size=9000 name=x.rar\r\n";
  EXPECT_EQ(news::ArticleOfPost(article, post, c.partNo), c.verdict);
  fw_test::TempFolder tmp;
  fw_test::WriteFileBytes(tmp.File("part"), article + ".\r\n");
  EXPECT_EQ(news::PartFileOfPost(tmp.File("part"), post, c.partNo), c.verdict);
}

namespace {

// A name of 254 bytes, of which a file name keeps the last 240: the first 13 bytes tell `lead`'s.
std::string Name254(char lead) { return std::string(13, lead) + std::string(230, 'f') + ".part01.rar"; }
std::string Quoted(const std::string& name, int part) {
  return "\"" + name + "\" yEnc (" + std::to_string(part) + "/2)";
}
// A subject of `bytes` that names its file first, without quotes: stored whole up to 255 bytes.
std::string NamedFirst(size_t bytes, const std::string& name, int part) {
  const std::string named = name + " yEnc (" + std::to_string(part) + "/3) ";
  return named + std::string(bytes - named.size(), '~');
}
std::string FilmFirst(size_t bytes, int part) { return NamedFirst(bytes, "film.part01.rar", part); }
std::string XFilmOf(size_t bytes) {
  // The same subject but for the name's first byte, whatever its length.
  return "x" + FilmFirst(bytes, 1);
}
// A name of 242 bytes, of which a file name keeps the last 240: its first byte tells `lead`'s. Quoted, it and
// its quotes fill a subject stored whole.
std::string Name242(char lead) { return std::string(1, lead) + std::string(230, 'f') + ".part01.rar"; }
// After "- my holiday", cut right after it: the kept tail starts with the blank before the name.
std::string BlankLed(const std::string& lead, const std::string& name, int part) {
  const std::string kept = " " + name + " yEnc (" + std::to_string(part) + "/3) ";
  return lead + "[01/20] - my holiday" + kept + std::string(255 - kept.size(), '~');
}
// After "- ", within the kept tail of a cut subject.
std::string Dashed(const std::string& name, int part) {
  return LongBefore(300, " [01/20] - " + name + " yEnc (" + std::to_string(part) + "/3)");
}
// After a blank, the "- " before the name's start cut away: the kept tail starts at "oliday".
std::string Blank(const std::string& lead, const std::string& name, int part) {
  const std::string kept = "oliday " + name + " yEnc (" + std::to_string(part) + "/3) ";
  return lead + "[01/20] - my h" + kept + std::string(255 - kept.size(), '~');
}

const ScannedHeadCase kScannedHeadCases[] = {
    // Refused.
    {"ANameOver240BytesDifferingInItsFirstBytes", Quoted(Name254('A'), 1), Recorded::WholeName,
     "REPOST " + Quoted(Name254('B'), 1), 1, news::HeadVerdict::Other},
    {"AnotherNameEndingAsAName252BytesStoredWholeStartWith", FilmFirst(252, 1), Recorded::WholeName,
     XFilmOf(252), 1, news::HeadVerdict::Other},
    {"AnotherNameEndingAsAName253BytesStoredWholeStartWith", FilmFirst(253, 1), Recorded::WholeName,
     XFilmOf(253), 1, news::HeadVerdict::Other},
    {"AnotherNameEndingAsAName255BytesStoredWholeStartWith", FilmFirst(255, 1), Recorded::WholeName,
     XFilmOf(255), 1, news::HeadVerdict::Other},
    // The control: no cut reaches a subject of 251 bytes.
    {"AnotherNameEndingAsAName251BytesStartWith", FilmFirst(251, 1), Recorded::WholeName, XFilmOf(251), 1,
     news::HeadVerdict::Other},
    {"AnotherNameEndingAsADashedNameAnEarlierBuildsTailHolds", Dashed("film.part01.rar", 1),
     Recorded::Nothing, Dashed("xfilm.part01.rar", 1), 1, news::HeadVerdict::Other},
    {"AnotherNameEndingAsANameAfterABlankInAnEarlierBuildsTail", Blank("", "film.part01.rar", 1),
     Recorded::Nothing, Blank("", "xfilm.part01.rar", 1), 1, news::HeadVerdict::Other},
    {"AnotherNameEndingAsANameAfterABlankInTheTail", Blank("", "film.part01.rar", 1), Recorded::WholeName,
     Blank("", "xfilm.part01.rar", 1), 1, news::HeadVerdict::Other},
    // An earlier build's record holds only the name cut to its last 240 bytes: the kept subject tells the
    // rest.
    {"AQuotedName242BytesDifferingInItsFirstByteRecordedCut", Quoted(Name242('A'), 1), Recorded::CutNameOnly,
     "REPOST " + Quoted(Name242('B'), 1), 1, news::HeadVerdict::Other},
    {"AQuotedName242BytesWithALetterMoreInFrontRecordedCut", Quoted(Name242('A'), 1), Recorded::CutNameOnly,
     "REPOST " + Quoted("x" + Name242('A'), 1), 1, news::HeadVerdict::Other},
    {"ANameOver240BytesDifferingInItsFirstBytesRecordedCut", Quoted(Name254('A'), 1), Recorded::CutNameOnly,
     "REPOST " + Quoted(Name254('B'), 1), 1, news::HeadVerdict::Other},
    // The kept tail starts with the blank before the name: a name that merely ends as its text is another.
    {"AnotherNameEndingAsANameAfterTheTailsLeadingBlankScannedEarlier", BlankLed("", "film.part01.rar", 1),
     Recorded::Nothing, BlankLed("", "xfilm.part01.rar", 1), 1, news::HeadVerdict::Other},
    // Taken: every rightful case, of this build's rows and of earlier builds'.
    {"AFillOfAQuotedName242BytesRecordedCut", Quoted(Name242('A'), 1), Recorded::CutNameOnly,
     "[FILL] " + Quoted(Name242('A'), 2), 2, news::HeadVerdict::Same},
    {"AFillOfANameOver240BytesRecordedCut", Quoted(Name254('A'), 1), Recorded::CutNameOnly,
     "[FILL] " + Quoted(Name254('A'), 2), 2, news::HeadVerdict::Same},
    {"ARepostOfANameOver240BytesRecordedCut", Quoted(Name254('A'), 1), Recorded::CutNameOnly,
     "REPOST " + Quoted(Name254('A'), 1), 1, news::HeadVerdict::Same},
    {"AFillOfADashedNameTheTailHoldsRecordedCut", Dashed("film.part01.rar", 1), Recorded::CutNameOnly,
     "[FILL] " + Dashed("film.part01.rar", 2), 2, news::HeadVerdict::Same},
    {"ARepostOfANameStartedBeforeTheTailRecordedCut", Blank("", "film.part01.rar", 1), Recorded::CutNameOnly,
     Blank("REPOST ", "film.part01.rar", 2), 2, news::HeadVerdict::Same},
    {"ATailThatCutsThroughTheNameRecordedCut", kLong + " [12/40] - \"" + kLongerName + "\" yEnc (1/5)",
     Recorded::CutNameOnly, "REPOST " + kLong + " [12/40] - \"" + kLongerName + "\" yEnc (02/05)", 2,
     news::HeadVerdict::Same},
    {"ATailThatNamesNoFileRecordedCut", kNamed, Recorded::CutNameOnly,
     "\"set.part12.rar\" yEnc (2/5) " + kLong + " [12/40]", 2, news::HeadVerdict::Same},
    {"ARepostOfANameBeforeTheTailsLeadingBlankScannedEarlier", BlankLed("", "film.part01.rar", 1),
     Recorded::Nothing, BlankLed("REPOST ", "film.part01.rar", 2), 2, news::HeadVerdict::Same},
    {"ARepostOfANameBeforeTheTailsLeadingBlankRecordedCut", BlankLed("", "film.part01.rar", 1),
     Recorded::CutNameOnly, BlankLed("REPOST ", "film.part01.rar", 2), 2, news::HeadVerdict::Same},
    {"AFillOfANameOver240Bytes", Quoted(Name254('A'), 1), Recorded::WholeName,
     "[FILL] " + Quoted(Name254('A'), 2), 2, news::HeadVerdict::Same},
    {"AFillOfANameOver240BytesScannedEarlier", Quoted(Name254('A'), 1), Recorded::Nothing,
     "[FILL] " + Quoted(Name254('A'), 2), 2, news::HeadVerdict::Same},
    {"AFillOfAName253BytesStoredWholeStartWith", FilmFirst(253, 1), Recorded::WholeName,
     "[FILL] " + FilmFirst(253, 2), 2, news::HeadVerdict::Same},
    {"AFillOfAName253BytesStoredWholeStartWithScannedEarlier", FilmFirst(253, 1), Recorded::Nothing,
     "[FILL] " + FilmFirst(253, 2), 2, news::HeadVerdict::Same},
    {"AFillOfAQuotedNameTheTailHolds", Film("film.part01.rar", 1), Recorded::WholeName,
     "[FILL] " + Film("film.part01.rar", 2), 2, news::HeadVerdict::Same},
    {"AFillOfAQuotedNameTheTailHoldsScannedEarlier", Film("film.part01.rar", 1), Recorded::Nothing,
     "[FILL] " + Film("film.part01.rar", 2), 2, news::HeadVerdict::Same},
    {"AFillOfADashedNameTheTailHolds", Dashed("film.part01.rar", 1), Recorded::WholeName,
     "[FILL] " + Dashed("film.part01.rar", 2), 2, news::HeadVerdict::Same},
    {"AFillOfADashedNameTheTailHoldsScannedEarlier", Dashed("film.part01.rar", 1), Recorded::Nothing,
     "[FILL] " + Dashed("film.part01.rar", 2), 2, news::HeadVerdict::Same},
    {"ARepostOfANameStartedBeforeTheTail", Blank("", "film.part01.rar", 1), Recorded::WholeName,
     Blank("REPOST ", "film.part01.rar", 2), 2, news::HeadVerdict::Same},
    {"ARepostOfANameStartedBeforeTheTailScannedEarlier", Blank("", "film.part01.rar", 1), Recorded::Nothing,
     Blank("REPOST ", "film.part01.rar", 2), 2, news::HeadVerdict::Same},
    {"ARepostOfANameTheCutTookTheStartOf", Quoted342(kAlpha, 1), Recorded::WholeName,
     "REPOST " + Quoted342(kAlpha, 2), 2, news::HeadVerdict::Same},
    {"ARepostOfANameTheCutTookTheStartOfScannedEarlier", Quoted342(kAlpha, 1), Recorded::Nothing,
     "REPOST " + Quoted342(kAlpha, 2), 2, news::HeadVerdict::Same},
    {"ASecondCounterInTheTail", kLong + " [12/40] - \"" + kLongName + "\" yEnc (1/5)", Recorded::WholeName,
     "[FILL] " + kLong + " [12/40] - \"" + kLongName + "\" yEnc (2/5)", 2, news::HeadVerdict::Same},
    {"ATailThatCutsThroughTheName", kLong + " [12/40] - \"" + kLongerName + "\" yEnc (1/5)",
     Recorded::WholeName, "REPOST " + kLong + " [12/40] - \"" + kLongerName + "\" yEnc (02/05)", 2,
     news::HeadVerdict::Same},
    {"ATailThatCutsThroughTheNameScannedEarlier", kLong + " [12/40] - \"" + kLongerName + "\" yEnc (1/5)",
     Recorded::Nothing, "REPOST " + kLong + " [12/40] - \"" + kLongerName + "\" yEnc (02/05)", 2,
     news::HeadVerdict::Same},
    {"ATailThatNamesNoFile", kNamed, Recorded::WholeName,
     "\"set.part12.rar\" yEnc (2/5) " + kLong + " [12/40]", 2, news::HeadVerdict::Same},
    {"ATailThatNamesNoFileScannedEarlier", kNamed, Recorded::Nothing,
     "\"set.part12.rar\" yEnc (2/5) " + kLong + " [12/40]", 2, news::HeadVerdict::Same},
    {"ATailThatCutsInItsCounter", "\"set.part12.rar\" yEnc (11/15) " + kLong + " again! [12/40]",
     Recorded::WholeName, "REPOST \"set.part12.rar\" yEnc (12/15) " + kLong + " again! [12/40]", 12,
     news::HeadVerdict::Same},
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Names, ScannedLongSubjectTest, ::testing::ValuesIn(kScannedHeadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SafeOutputName, UnusableNamesAndTheLimit) {
  struct Case {
    std::string in;
    std::string out;
  };
  for (const Case& c : std::vector<Case>{{"ok.bin", "ok.bin"},
                                         {"", ""},
                                         {".", ""},
                                         {"..", ""},
                                         {"a/b\nc\td.bin", "abcd.bin"},
                                         {std::string(300, 'x') + ".bin", std::string(251, 'x') + ".bin"}})
    EXPECT_EQ(news::SafeFileName(c.in), c.out) << c.in;
}

class AssemblyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parts = tmp.File("parts");
    downloads = tmp.File("downloads");
    fs::create_directories(parts);
    fs::create_directories(downloads);
  }
  // Whole replies as part files hold them: status line, headers, body, terminator.
  // extra: headers of the first.
  static std::vector<std::string> Replies(const std::vector<std::string>& bodies, const std::string& name,
                                          const fw_test::HeaderList& extra = {}) {
    std::vector<std::string> out;
    for (size_t i = 0; i < bodies.size(); ++i) {
      fw_test::ArticleHeaders h;
      h.subject = name + " (" + std::to_string(i + 1) + "/" + std::to_string(bodies.size()) + ")";
      h.messageId = "<" + std::to_string(i) + "@t>";
      if (i == 0) h.extra = extra;
      out.push_back("220 " + std::to_string(i) + " <x> article\r\n" + fw_test::BuildArticle(h, bodies[i]) +
                    ".\r\n");
    }
    return out;
  }
  static std::vector<std::string> WithoutPlaces(std::vector<std::string> replies) {
    for (std::string& r : replies) r = fw_test::YEncWithoutPlaces(r);
    return replies;
  }
  static std::string Damaged(std::string reply, int by) { return fw_test::YEncDamaged(std::move(reply), by); }
  // numbers: the part numbers of the replies (1, 2, ... when empty).
  // setup: what a tool tells the assembler besides (parts it lacks, a kept file it replaces).
  news::AssemblyResult Join(const std::vector<std::string>& replies, const std::string& name,
                            bool keepForRepair = false, const std::vector<int64_t>& numbers = {},
                            const std::function<void(news::Assembler&)>& setup = {}) {
    news::Assembler a(parts, downloads, "1-" + name + ".txt", "dvtemp1bin");
    if (keepForRepair) a.KeepForRepair();
    if (setup) setup(a);
    for (size_t i = 0; i < replies.size(); ++i)
      EXPECT_TRUE(a.AddPart(replies[i], numbers.empty() ? -1 : numbers[i]));
    news::AssemblyResult result = a.Finish(name, {});
    a.RemoveWorkFiles();
    return result;
  }
  fw_test::TempFolder tmp;
  std::string parts;
  std::string downloads;
};

TEST_F(AssemblyTest, EveryEncodingDecodesExactly) {
  const std::string data = fw_test::RandomBytes(20000, 42);
  struct Case {
    const char* encoding;
    std::vector<std::string> bodies;
  };
  const fw_test::MimePost mime = fw_test::MimeBase64Post("c.bin", data, false);
  std::vector<Case> cases = {{"yEnc", fw_test::YEncMultipart("a.bin", data, 7000)},
                             {"UU", fw_test::UUMultipart("b.bin", data, 3)}};
  for (const Case& c : cases) {
    const news::AssemblyResult r = Join(Replies(c.bodies, "f.bin"), std::string("f-") + c.encoding);
    EXPECT_EQ(r.outcome, news::ArticleOutcome::Finished) << c.encoding << ": " << r.problem;
    EXPECT_EQ(r.encoding, c.encoding);
    EXPECT_EQ(fw_test::ReadFileBytes(r.output.string()), data) << c.encoding;
  }
  // Base64: the headers that announce it stand in the article's head.
  fw_test::ArticleHeaders h;
  h.subject = "c.bin";
  h.messageId = "<c@t>";
  h.extra = mime.headers;
  const news::AssemblyResult r =
      Join({"220 1 <c@t> article\r\n" + fw_test::BuildArticle(h, mime.body) + ".\r\n"}, "c.bin");
  EXPECT_EQ(r.outcome, news::ArticleOutcome::Finished) << r.problem;
  EXPECT_EQ(fw_test::ReadFileBytes(r.output.string()), data);
  // Nothing is left behind but the finished files.
  EXPECT_TRUE(fs::is_empty(parts));
  EXPECT_EQ(std::distance(fs::directory_iterator(downloads), fs::directory_iterator()), 3);
}

TEST_F(AssemblyTest, DamagedAndIncompleteFilesAreToldApartAndKeptAtFullLengthForRepair) {
  const std::string data = fw_test::RandomBytes(9000, 7);
  const std::vector<std::string> replies = Replies(fw_test::YEncMultipart("d.bin", data, 3000), "d.bin");
  std::string flipped = replies[1];
  flipped[flipped.find('\n', flipped.find("=ypart")) + 3] ^= 0x02;
  std::string badFileCrc = replies[2];
  const size_t crc = badFileCrc.find(" crc32=", badFileCrc.find("=yend")) + 7;
  badFileCrc[crc] = badFileCrc[crc] == '0' ? '1' : '0';
  const std::string text = "220 1 <x> article\r\nSubject: hi\r\n\r\nhello\r\n.\r\n";
  // A single part that claims a huge file: never kept as a file of zeros.
  std::string hostile = Replies({fw_test::YEncSingle("h.bin", data.substr(0, 3000))}, "h.bin")[0];
  hostile.replace(hostile.find("size=3000"), 9, "size=900000000000");
  const std::string zeros(3000, '\0');
  const std::vector<std::string> unplaced = WithoutPlaces(replies);
  using O = news::ArticleOutcome;
  struct Case {
    const char* label;
    std::vector<std::string> replies;
    std::vector<int64_t> numbers;
    O outcome;
    const char* problem;
    std::vector<int64_t> fetchAgain;
    // What the kept file holds where it can be known: "" when nothing is kept.
    std::string kept;
  };
  const std::vector<Case> cases = {
      {"part 2 damaged",
       {replies[0], flipped, replies[2]},
       {1, 2, 3},
       O::Corrupt,
       "checksum mismatch",
       {2},
       "part 2 damaged"},
      {"part 2 missing",
       {replies[0], replies[2]},
       {1, 3},
       O::Missing,
       "size mismatch (6000 of 9000 bytes)",
       {},
       data.substr(0, 3000) + zeros + data.substr(6000)},
      {"last part missing",
       {replies[0], replies[1]},
       {1, 2},
       O::Missing,
       "size mismatch",
       {},
       data.substr(0, 6000) + zeros},
      {"first part missing",
       {replies[1], replies[2]},
       {2, 3},
       O::Missing,
       "size mismatch",
       {},
       zeros + data.substr(3000)},
      {"only the whole file's checksum fails",
       {replies[0], replies[1], badFileCrc},
       {4, 5, 6},
       O::Corrupt,
       "checksum mismatch",
       {4, 5, 6},
       data},
      {"a part that holds no yEnc",
       {replies[0], text, replies[2]},
       {1, 2, 3},
       O::Corrupt,
       "checksum mismatch",
       {2},
       data.substr(0, 3000) + zeros + data.substr(6000)},
      // Without places the parts after it would close up its gap.
      {"a part that holds no yEnc, the others without =ypart",
       {unplaced[0], text, unplaced[2]},
       {1, 2, 3},
       O::Corrupt,
       "checksum mismatch",
       {2},
       ""},
      {"a size no arrival can back", {hostile}, {1}, O::Missing, "size mismatch", {}, ""},
      {"plain text", {text}, {7}, O::Corrupt, "no encoding recognised", {7}, ""},
  };
  for (const Case& c : cases) {
    for (bool keep : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (keep ? ", kept for repair" : ""));
      const news::AssemblyResult r = Join(c.replies, "d.bin", keep, c.numbers);
      EXPECT_EQ(r.outcome, c.outcome);
      EXPECT_NE(r.problem.find(c.problem), std::string::npos) << r.problem;
      EXPECT_EQ(r.fetchAgain, c.fetchAgain);
      EXPECT_TRUE(fs::is_empty(parts));
      if (!keep || c.kept.empty()) {
        EXPECT_FALSE(r.keptForRepair);
        EXPECT_TRUE(fs::is_empty(downloads));
        continue;
      }
      ASSERT_TRUE(r.keptForRepair);
      EXPECT_EQ(r.output, fs::path(downloads) / "d.bin");
      const std::string made = fw_test::ReadFileBytes(r.output.string());
      ASSERT_EQ(made.size(), data.size());
      if (c.kept == "part 2 damaged") {
        // The good parts stand at their places; the damaged one is there as it came.
        EXPECT_TRUE(made.substr(0, 3000) == data.substr(0, 3000));
        EXPECT_TRUE(made.substr(6000) == data.substr(6000));
      } else {
        EXPECT_TRUE(made == c.kept);
      }
      fs::remove(r.output);
    }
  }
}

TEST_F(AssemblyTest, AnEmptyYencFileIsMade) {
  const news::AssemblyResult r = Join(
      Replies({"=ybegin line=128 size=0 name=empty.bin\r\n=yend size=0 crc32=00000000\r\n"}, "empty.bin"),
      "empty.bin");
  EXPECT_EQ(r.outcome, news::ArticleOutcome::Finished) << r.problem;
  ASSERT_TRUE(fs::exists(r.output));
  EXPECT_EQ(fs::file_size(r.output), 0u);
  EXPECT_TRUE(r.fetchAgain.empty());
}

TEST_F(AssemblyTest, DamagedUULinesFailTheFileAndEveryPartIsFetchedAgain) {
  const std::string data = fw_test::RandomBytes(4500, 3);
  std::vector<std::string> bodies = fw_test::UUMultipart("u.bin", data, 3);
  // A data line in the middle of part 2 with three characters outside the alphabet.
  const size_t line = bodies[1].find('\n', bodies[1].find('\n') + 1) + 1;
  bodies[1].replace(line + 10, 3, "abc");
  const news::AssemblyResult r = Join(Replies(bodies, "u.bin"), "u.bin", true);
  EXPECT_EQ(r.outcome, news::ArticleOutcome::Corrupt);
  EXPECT_NE(r.problem.find("damaged UU"), std::string::npos) << r.problem;
  EXPECT_EQ(r.fetchAgain, (std::vector<int64_t>{1, 2, 3}));
  EXPECT_FALSE(r.keptForRepair);
  EXPECT_TRUE(fs::is_empty(downloads));
}

TEST_F(AssemblyTest, EncodingShownOnlyByALaterPart) {
  const std::string data = fw_test::RandomBytes(5000, 8);
  std::vector<std::string> replies =
      Replies({"just some words\r\n", fw_test::YEncSingle("e.bin", data)}, "e.bin");
  const news::AssemblyResult r = Join(replies, "e.bin");
  EXPECT_EQ(r.outcome, news::ArticleOutcome::Finished) << r.problem;
  EXPECT_EQ(fw_test::ReadFileBytes(r.output.string()), data);
}

// Without the lacking parts, UU and Base64 parts, and yEnc ones that do not say where they go, would close
// up the gap: such a file is not made, and no part of it is given up.
TEST_F(AssemblyTest, AFileLackingPartsThatCannotKeepTheirPlacesIsNotMade) {
  const std::string data = fw_test::RandomBytes(9000, 11);
  const std::vector<std::string> uu = Replies(fw_test::UUMultipart("u.bin", data, 3), "u.bin");
  std::vector<std::string> yenc = Replies(fw_test::YEncMultipart("y.bin", data, 3000), "y.bin");
  const std::vector<std::string> unplaced = WithoutPlaces(yenc);
  std::string damagedUnplaced = unplaced[2];
  damagedUnplaced[damagedUnplaced.find('\n', damagedUnplaced.find("=ybegin")) + 3] ^= 0x02;
  const fw_test::MimePost mime = fw_test::MimeBase64Post("b.bin", data.substr(0, 3000), false);
  fw_test::ArticleHeaders h;
  h.subject = "b.bin (1/3)";
  h.messageId = "<b@t>";
  h.extra = mime.headers;
  const std::string base64 = "220 1 <b@t> article\r\n" + fw_test::BuildArticle(h, mime.body) + ".\r\n";
  struct Case {
    const char* label;
    std::vector<std::string> replies;
    std::vector<int64_t> numbers;
    std::vector<int64_t> lacking;
    bool postIncomplete;
    const char* problem;  // "": the file is kept for repair
  };
  const std::vector<Case> cases = {
      {"UU, part 2 missing",
       {uu[0], uu[2]},
       {1, 3},
       {2},
       false,
       "part 2 is missing (UU cannot be saved with holes)"},
      {"UU, parts 1 and 2 missing", {uu[2]}, {3}, {1, 2}, false, "parts 1, 2 are missing"},
      {"UU, the post lacks parts", {uu[0], uu[1]}, {1, 2}, {}, true, "the post lacks parts (UU"},
      {"Base64, parts 2 and 3 missing", {base64}, {1}, {2, 3}, false, "(Base64 cannot be saved with holes)"},
      {"yEnc without =ypart, part 2 missing",
       {unplaced[0], unplaced[2]},
       {1, 3},
       {2},
       false,
       "part 2 is missing (yEnc cannot be saved with holes)"},
      {"yEnc without =ypart, part 2 missing and part 3 damaged",
       {unplaced[0], damagedUnplaced},
       {1, 3},
       {2},
       false,
       "part 2 is missing (yEnc cannot be saved with holes)"},
      {"yEnc without =ypart, the post lacks parts and part 3 damaged",
       {damagedUnplaced},
       {3},
       {},
       true,
       "the post lacks parts (yEnc"},
      {"yEnc with =ypart, part 2 missing", {yenc[0], yenc[2]}, {1, 3}, {2}, false, ""},
  };
  for (const Case& c : cases) {
    for (const bool keep : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (keep ? ", kept for repair" : ""));
      const news::AssemblyResult r = Join(c.replies, "f.bin", keep, c.numbers,
                                          [&](news::Assembler& a) { a.Lacks(c.lacking, c.postIncomplete); });
      EXPECT_EQ(r.outcome, news::ArticleOutcome::Missing);
      EXPECT_TRUE(r.fetchAgain.empty());
      EXPECT_TRUE(fs::is_empty(parts));
      if (*c.problem == '\0' && keep) {
        EXPECT_TRUE(r.keptForRepair);
        fs::remove(r.output);
        continue;
      }
      if (*c.problem) EXPECT_NE(r.problem.find(c.problem), std::string::npos) << r.problem;
      EXPECT_FALSE(r.keptForRepair);
      EXPECT_TRUE(r.output.empty());
      EXPECT_TRUE(fs::is_empty(downloads));
    }
  }
  // Nothing lacking: the same UU parts make the file.
  const news::AssemblyResult whole =
      Join(uu, "u.bin", true, {1, 2, 3}, [](news::Assembler& a) { a.Lacks({}); });
  EXPECT_EQ(whole.outcome, news::ArticleOutcome::Finished) << whole.problem;
}

// yEnc parts without "=ypart" that fill the size their post gives lack nothing, though the post is counted
// incomplete (its subject counts more parts than were posted) or a part number is reported missing: a
// damaged part is fetched again, and the file is kept for repair meanwhile, each part at its place.
TEST_F(AssemblyTest, UnplacedYencPartsThatFillTheFileLackNothing) {
  const std::string data = fw_test::RandomBytes(9000, 15);
  const std::vector<std::string> unplaced =
      WithoutPlaces(Replies(fw_test::YEncMultipart("w.bin", data, 3000), "w.bin"));
  struct Case {
    const char* label;
    std::vector<int64_t> lacking;
    std::string second;
    news::ArticleOutcome outcome;
    std::vector<int64_t> fetchAgain;
    std::string first = {};  // part 1 when not as posted
  };
  using O = news::ArticleOutcome;
  const std::vector<Case> cases = {
      {"whole", {}, unplaced[1], O::Finished, {}},
      {"part 2 damaged", {}, Damaged(unplaced[1], 0), O::Corrupt, {2}},
      {"part 2 lost a byte", {}, Damaged(unplaced[1], -1), O::Corrupt, {2}},
      {"part 2 lost a byte, part 4 reported missing", {4}, Damaged(unplaced[1], -1), O::Corrupt, {2}},
      // A part whose own checksum matches is as long as it decoded, whatever its "=yend" announces.
      {"part 2 sound, announcing a byte less", {}, fw_test::YEncEndSizeOff(unplaced[1], -1), O::Finished, {}},
      {"part 2 sound, announcing a byte more", {}, fw_test::YEncEndSizeOff(unplaced[1], 1), O::Finished, {}},
      {"part 1 sound, announcing a byte less, part 2 damaged",
       {},
       Damaged(unplaced[1], 0),
       O::Corrupt,
       {2},
       fw_test::YEncEndSizeOff(unplaced[0], -1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const news::AssemblyResult r =
        Join({c.first.empty() ? unplaced[0] : c.first, c.second, unplaced[2]}, "w.bin", true, {1, 2, 3},
             [&](news::Assembler& a) { a.Lacks(c.lacking, true); });
    EXPECT_EQ(r.outcome, c.outcome) << r.problem;
    EXPECT_EQ(r.fetchAgain, c.fetchAgain);
    EXPECT_EQ(r.keptForRepair, c.outcome != O::Finished);
    const std::string made = fw_test::ReadFileBytes(r.output.string());
    ASSERT_EQ(made.size(), data.size());
    EXPECT_TRUE(made.substr(0, 3000) == data.substr(0, 3000));
    EXPECT_TRUE(made.substr(6000) == data.substr(6000));
    fs::remove(r.output);
  }
}

// The row's mark knows a kept file: once the file is whole it takes the kept one's place under its name,
// also when every part was fetched again or a part came in a run that ended before the file was joined.
TEST_F(AssemblyTest, AFileMadeWholeReplacesTheOneKeptForRepair) {
  const std::string data = fw_test::RandomBytes(9000, 12);
  std::vector<std::string> good = Replies(fw_test::YEncMultipart("k.bin", data, 3000), "k.bin");
  // Parts without checksums of their own: only the whole file's check sees a changed byte.
  for (std::string& r : good) {
    const size_t at = r.find(" pcrc32=");
    r.erase(at, r.find(' ', at + 1) - at);
  }
  std::vector<std::string> damaged = good;
  std::string& art = damaged[1];
  size_t at = art.find('\n', art.find("=ypart")) + 40;
  while (!std::isalpha(static_cast<unsigned char>(art[at])) || art[at - 1] == '=') ++at;
  art[at] = art[at] == 'A' ? 'B' : 'A';
  // Parts that check themselves but do not say where they go; part 2 damaged, only it fetched again.
  const std::vector<std::string> unplaced =
      WithoutPlaces(Replies(fw_test::YEncMultipart("k.bin", data, 3000), "k.bin"));
  std::vector<std::string> unplacedDamaged = unplaced;
  unplacedDamaged[1] = Damaged(unplaced[1], 0);
  const fs::path kept = fs::path(downloads) / "k.bin";
  struct Case {
    const char* label;
    std::vector<std::string> first;  // what the first run kept
    std::vector<int64_t> firstNumbers;
    std::vector<int64_t> refetched;  // the parts the later run fetched itself
    std::vector<std::string> whole;  // what the later run joined
  };
  const std::vector<Case> cases = {
      {"damaged, every part fetched again", damaged, {1, 2, 3}, {1, 2, 3}, good},
      {"incomplete, the lacking part fetched by a run that ended early",
       {good[0], good[2]},
       {1, 3},
       {},
       good},
      {"incomplete, the lacking part fetched now", {good[0], good[2]}, {1, 3}, {2}, good},
      {"damaged without =ypart, the damaged part fetched again", unplacedDamaged, {1, 2, 3}, {2}, unplaced},
      // The parts after it stand where its announced length ends, not where its bytes did.
      {"without =ypart, part 2 lost a byte, fetched again",
       {unplaced[0], Damaged(unplaced[1], -1), unplaced[2]},
       {1, 2, 3},
       {2},
       unplaced},
      {"without =ypart, part 2 gained a byte, fetched again",
       {unplaced[0], Damaged(unplaced[1], 1), unplaced[2]},
       {1, 2, 3},
       {2},
       unplaced},
      // A sound part announcing a wrong length stands where its bytes end, as the later run places it.
      {"without =ypart, part 1 sound but announcing a byte less, part 2 damaged, fetched again",
       {fw_test::YEncEndSizeOff(unplaced[0], -1), Damaged(unplaced[1], 0), unplaced[2]},
       {1, 2, 3},
       {2},
       {fw_test::YEncEndSizeOff(unplaced[0], -1), unplaced[1], unplaced[2]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const news::AssemblyResult first = Join(c.first, "k.bin", true, c.firstNumbers);
    ASSERT_TRUE(first.keptForRepair) << first.problem;
    ASSERT_EQ(first.output, kept);
    const news::AssemblyResult r = Join(c.whole, "k.bin", true, {1, 2, 3}, [&](news::Assembler& a) {
      a.ReplacesKept("k.bin", {}, c.refetched);
    });
    EXPECT_EQ(r.outcome, news::ArticleOutcome::Finished) << r.problem;
    EXPECT_EQ(r.output, kept);
    EXPECT_TRUE(fw_test::ReadFileBytes(kept.string()) == data);
    EXPECT_EQ(std::distance(fs::directory_iterator(downloads), fs::directory_iterator()), 1);
    fs::remove(kept);
  }
  // A file of another size under the name is not the kept one: the whole file goes beside it.
  fw_test::WriteFileBytes(kept.string(), "someone else's");
  const news::AssemblyResult beside = Join(good, "k.bin", true, {1, 2, 3}, [](news::Assembler& a) {
    a.ReplacesKept("k.bin", {}, {1, 2, 3});
  });
  EXPECT_EQ(beside.output, fs::path(downloads) / "k (2).bin");
  EXPECT_EQ(fw_test::ReadFileBytes(kept.string()), "someone else's");
}

// A file of the name found in the downloads folder is taken for the post's only when the parts make its
// very bytes; otherwise it stays as it is and nothing is placed beside it.
// The files the engine makes in the downloads folder (whole, kept for repair, or made whole over a kept
// one) are the user's and are made as cp makes files: 0666 less the umask, whatever mode a post names.
// Part files and the joined text are the suite's own (0600).
TEST_F(AssemblyTest, MadeFilesFollowTheUmaskAndWorkFilesStayTheSuites) {
  const std::string data = fw_test::RandomBytes(9000, 21);
  const std::vector<std::string> yenc = Replies(fw_test::YEncMultipart("y.bin", data, 3000), "y.bin");
  // A posted mode that would let everyone write: never applied.
  const std::vector<std::string> uu = Replies(fw_test::UUMultipart("u.bin", data, 3, "777"), "u.bin");
  const fw_test::MimePost mime = fw_test::MimeBase64Post("b.bin", data, false);
  const std::vector<std::string> base64 = Replies({mime.body}, "b.bin", mime.headers);
  for (const mode_t mask : fw_test::kUmasks) {
    SCOPED_TRACE("umask " + fw_test::Octal(mask));
    fw_test::UmaskScope umask(mask);
    const std::string user = fw_test::UserFileMode(mask);
    struct Case {
      const char* label;
      std::vector<std::string> replies;
    };
    for (const Case& c : {Case{"yEnc", yenc}, Case{"UU naming mode 777", uu}, Case{"Base64", base64}}) {
      SCOPED_TRACE(c.label);
      const news::AssemblyResult r = Join(c.replies, "whole.bin");
      ASSERT_EQ(r.outcome, news::ArticleOutcome::Finished) << r.problem;
      EXPECT_TRUE(fw_test::ReadFileBytes(r.output.string()) == data);
      EXPECT_EQ(fw_test::ModeOf(r.output.string()), user);
      fs::remove(r.output);
    }

    // Kept for repair at full length (its parts placed into a copy that is renamed), then made whole over
    // the kept file by a later run.
    const fs::path kept = fs::path(downloads) / "kept.bin";
    const news::AssemblyResult lacking = Join({yenc[0], yenc[2]}, "kept.bin", true, {1, 3});
    ASSERT_TRUE(lacking.keptForRepair) << lacking.problem;
    ASSERT_EQ(lacking.output, kept);
    EXPECT_EQ(fw_test::ModeOf(kept.string()), user);
    // Kept again, the file there stays as it is, with the mode it has now.
    ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
    const news::AssemblyResult again =
        Join({yenc[0], yenc[2]}, "kept.bin", true, {1, 3}, [](news::Assembler& a) {
          a.ReplacesKept("kept.bin", {}, {1, 3});
        });
    ASSERT_TRUE(again.keptBefore) << again.problem;
    EXPECT_EQ(fw_test::ModeOf(kept.string()), "0640");
    const news::AssemblyResult whole = Join(yenc, "kept.bin", true, {1, 2, 3}, [](news::Assembler& a) {
      a.ReplacesKept("kept.bin", {}, {1, 2, 3});
    });
    ASSERT_EQ(whole.outcome, news::ArticleOutcome::Finished) << whole.problem;
    ASSERT_EQ(whole.output, kept);
    EXPECT_TRUE(fw_test::ReadFileBytes(kept.string()) == data);
    EXPECT_EQ(fw_test::ModeOf(kept.string()), user);
    fs::remove(kept);

    // The suite's own: a part file, and the joined text of a UU or Base64 file while it is decoded.
    std::string reply = uu[0];
    ASSERT_TRUE(news::WritePartFile(parts, "dvtemppart1.txt", "1-u.bin-p00001.txt", reply));
    EXPECT_EQ(fw_test::ModeOf(parts + "/1-u.bin-p00001.txt"), "0600");
    fs::remove(parts + "/1-u.bin-p00001.txt");
    news::Assembler joining(parts, downloads, "1-u.bin.txt", "dvtemp1bin");
    ASSERT_TRUE(joining.AddPart(uu[0]));
    EXPECT_EQ(fw_test::ModeOf(parts + "/1-u.bin.txt"), "0600");
    joining.RemoveWorkFiles();
    EXPECT_TRUE(fs::is_empty(parts));
    EXPECT_TRUE(fs::is_empty(downloads));
  }
}

// The parts of a post whose file may be the one there: taken as made only where they decode to its very
// bytes; another file there is left as it is and the post's own goes beside it.
TEST_F(AssemblyTest, AnExistingFileIsConfirmedOnlyByTheSameBytesAndAnotherIsLeftBeside) {
  const std::string data = fw_test::RandomBytes(6000, 13);
  const std::vector<std::string> replies = Replies(fw_test::YEncMultipart("c.bin", data, 3000), "c.bin");
  const fs::path there = fs::path(downloads) / "c.bin";
  for (const bool same : {true, false}) {
    SCOPED_TRACE(same);
    const std::string before = same ? data : fw_test::RandomBytes(6000, 14);
    fw_test::WriteFileBytes(there.string(), before);
    const news::AssemblyResult r =
        Join(replies, "c.bin", false, {}, [](news::Assembler& a) { a.ConfirmsExisting(); });
    EXPECT_EQ(r.outcome, news::ArticleOutcome::Finished) << r.problem;
    // Another file there says nothing against the parts: none of them is given up.
    EXPECT_TRUE(r.fetchAgain.empty());
    EXPECT_EQ(r.output, same ? there : fs::path(downloads) / "c (2).bin");
    EXPECT_TRUE(fw_test::ReadFileBytes(there.string()) == before);
    EXPECT_TRUE(fw_test::ReadFileBytes(r.output.string()) == data);
    EXPECT_EQ(std::distance(fs::directory_iterator(downloads), fs::directory_iterator()), same ? 1 : 2);
    fs::remove(fs::path(downloads) / "c (2).bin");
  }
}

// A made file's parts go only once its row is stored as made, and the row takes a new name only once they
// are gone: a run that ends in between finds its parts by the name they were made with. A row the store
// did not mark keeps every part.
TEST(AssemblyOutcome, AMadeFileIsRenamedOnlyOnceItsPartsAreGone) {
  struct Host final : news::AssemblyOutcomeHost {
    bool stored = true;
    std::vector<std::string> calls;
    void RemoveParts(const std::vector<int64_t>& parts) override {
      calls.push_back("remove " + std::to_string(parts.size()));
    }
    void ReleaseFile() override { calls.push_back("release"); }
    void Tell(const std::string&) override {}
    void Log(const std::string&) override {}
    void ShowRow(const std::string& placed, const std::string& mark, const std::string&) override {
      calls.push_back("row " + placed + " " + mark);
    }
    void StoreKept(const std::string&, std::vector<Code::SqlStatement>) override { calls.push_back("kept"); }
    bool StoreMade(std::vector<Code::SqlStatement> forget) override {
      // No file is there to record: nothing of the post's records goes.
      EXPECT_TRUE(forget.empty());
      calls.push_back("made");
      return stored;
    }
    void StoreName(const std::string& placed) override { calls.push_back("name " + placed); }
    void Count(news::FileEnd) override {}
  };
  struct Case {
    const char* placed;
    bool stored;
    std::vector<std::string> calls;
  };
  for (const Case& c : std::vector<Case>{
           {"x.rar", true, {"row x.rar Yes", "made", "remove 3", "release"}},
           {"y.rar", true, {"row y.rar Yes", "made", "remove 3", "name y.rar", "release"}},
           {"y.rar", false, {"row y.rar Yes", "made", "release"}},
       }) {
    SCOPED_TRACE(std::string(c.placed) + (c.stored ? "" : ", not stored"));
    news::AssemblyResult result;
    result.outcome = news::ArticleOutcome::Finished;
    result.output = fs::path("/downloads") / c.placed;
    Host host;
    host.stored = c.stored;
    news::Assembler assembler("/parts", "/downloads", "x.rar.txt", "temp");
    fw::Database db;
    EXPECT_EQ(news::TakeOutcome(result, assembler, "x.rar", {1, 2, 3}, "post", db, host),
              news::FileEnd::Made);
    EXPECT_EQ(host.calls, c.calls);
  }
}

TEST(SafeOutputName, PlaceOutputNeverReplacesADifferentFile) {
  fw_test::TempFolder tmp;
  const fs::path dir = tmp.Path();
  auto make = [&](const std::string& content) {
    fw_test::WriteFileBytes(tmp.File("made"), content);
    return dir / "made";
  };
  fw_test::WriteFileBytes(tmp.File("f.bin"), "old");
  EXPECT_EQ(news::PlaceOutput(make("new"), dir, "f.bin"), dir / "f (2).bin");
  EXPECT_EQ(news::PlaceOutput(make("newer"), dir, "f.bin"), dir / "f (3).bin");
  // The same bytes again: the existing file is the result, nothing new appears.
  EXPECT_EQ(news::PlaceOutput(make("new"), dir, "f.bin"), dir / "f (2).bin");
  EXPECT_EQ(fw_test::ReadFileBytes(tmp.File("f.bin")), "old");
  EXPECT_FALSE(fs::exists(dir / "made"));
  EXPECT_EQ(news::PlaceOutput(make("x"), dir, "noext"), dir / "noext");
}

}  // namespace
