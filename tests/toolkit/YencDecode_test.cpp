// The yEnc decoder: its keyword rules, escape arithmetic, first-line probe, block boundaries, the bulk
// loops against each other, the checksum report, and how the file decoder creates its output.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/Encoders.h"
#include "support/FileModes.h"
#include "toolkit/CodeModule.h"
#include "toolkit/CodeYenc.h"

namespace {

namespace fs = std::filesystem;

// Makes a unique directory under /tmp for one test and deletes it, with everything the decoder
// wrote into it, when it goes out of scope. Each DecodeViaFile call therefore starts in an empty
// place.
class TempDir {
 public:
  TempDir() {
    // mkdtemp overwrites the trailing XXXXXX in place, so the template has to be a writable array
    // and not a string literal.
    char tmpl[] = "/tmp/drovana-yenc-XXXXXX";
    path_ = ::mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path_); }
  fs::path File(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// Binary mode, so CR LF pairs and bytes above 127 reach the file unchanged. The decoding cases
// depend on the exact bytes.
void WriteFile(const fs::path& p, const std::string& data) {
  std::ofstream f(p, std::ios::binary);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  // Reads the whole file as bytes. A file that cannot be opened gives an empty string.
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Decodes through the file function with the given block size, and checks that the result agrees with
// the in-memory decoder.
std::string DecodeViaFile(const std::string& input, size_t block, Code::YencResult* result = nullptr) {
  TempDir dir;
  WriteFile(dir.File("in"), input);
  // The block size is how many input bytes the file decoder handles at a time. Small values cut
  // keywords, escapes and line ends across reads.
  Code::YencResult r = Code::DecodeYencFile(dir.File("in"), dir.File("out"), block);
  std::string out = ReadFile(dir.File("out"));
  // The byte count the decoder reports must match what actually landed on disk, in every case.
  EXPECT_EQ(r.bytes, static_cast<int64_t>(out.size()));
  if (result) *result = r;
  return out;
}

// Each int is narrowed to char, so values from 128 to 255 become the matching high byte.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

// Every data byte b is written as b + 42, so this encodes plain text without escapes.
std::string Raw(const std::string& decoded) {
  std::string s;
  // The addition is done unsigned and wraps modulo 256 when narrowed. For example, 'h' (104)
  // becomes 146 and 'i' (105) becomes 147.
  for (char c : decoded) s += static_cast<char>(static_cast<unsigned char>(c) + 42);
  return s;
}

// A mail-style header followed by a blank line. The decoder must pass over it before it finds a
// part.
const std::string kHead = "From: a\r\nSubject: b\r\n\r\n";
// Used by cases whose data length differs from the size=3 it announces, so the decoded bytes, not
// size=, set what is written.
const std::string kBeginLine = "=ybegin line=128 size=3 name=x.bin\r\n";

struct Case {
  const char* what;
  std::string input;
  std::string expected;
};

// Escapes decode as (c - 64 - 42) mod 256: '@' (64) gives 214, 'J' (74) gives 224, 'M' (77) gives
// 227 and '}' (125) gives 19. Plain bytes lose only 42, so 41 gives 255. In "=YEND", 'Y' is
// escaped (89 - 106 + 256 = 239) and the rest are plain data.
TEST(YencDecodeTest, KeywordRulesAndEscapes) {
  const std::vector<Case> cases = {
      {"escapes of NUL, LF, CR and =", kHead + kBeginLine + "=@=J=M=}\r\n=yend\r\n",
       Bytes({214, 224, 227, 19})},
      {"= before CR", kHead + kBeginLine + "=\r\n=yend\r\n", Bytes({163})},
      {"data 41 and 42", kHead + kBeginLine + Bytes({41, 42}) + "\r\n=yend\r\n", Bytes({255, 0})},
      {"=YEND in capitals is data", kHead + kBeginLine + "=YEND\r\n=yend\r\n",
       Bytes({'Y' - 106 + 256}) + Bytes({'E' - 42, 'N' - 42, 'D' - 42})},
      {"=yEND ends the part", kHead + kBeginLine + Raw("ab") + "\r\n=yEND size=2\r\n" + Raw("zz") + "\r\n",
       "ab"},
      {"missing =yend: both parts",
       kHead + kBeginLine + Raw("one") + "\r\n" + kBeginLine + Raw("two") + "\r\n", "onetwo"},
      {"=ypart line skipped", kHead + kBeginLine + "=ypart begin=1 end=3\r\n" + Raw("abc") + "\r\n=yend\r\n",
       "abc"},
      {"probe at the start of the input", kBeginLine + Raw("hi") + "\r\n=yend\r\n", "hi"},
      {"probe: =ybegin alone as the first line", "=ybegin\r\n" + Raw("hi") + "\r\n=yend\r\n", "hi"},
      {"=ybegin alone after the first line is not a part", "x\r\n=ybegin\r\n" + Raw("hi") + "\r\n=yend\r\n",
       ""},
      {"=ybegin after a bare CR", "header\r=ybegin size=2\r\n" + Raw("hi") + "\r\n=yend\r\n", "hi"},
      {"=ybegin after a bare LF is not seen", "header\n=ybegin size=2\r\n" + Raw("hi") + "\r\n=yend\r\n", ""},
      {"upper-case =YBEGIN counts", kHead + "=YBEGIN size=2\r\n" + Raw("hi") + "\r\n=yend\r\n", "hi"},
      {"text after =yend skipped", kHead + kBeginLine + Raw("ab") + "\r\n=yend\r\n-- \r\nsig\r\n", "ab"},
      {"two dots at a line start are both data", kHead + kBeginLine + "..\r\n=yend\r\n", Bytes({4, 4})},
      {"fewer than seven bytes", "=ybeg", ""},
      {"exactly seven bytes", "=ybegin", ""},
      {"no part at all", kHead + "just text\r\nmore text here\r\n", ""},
      {"escape at the end of the input", kHead + kBeginLine + "A=", Bytes({'A' - 42})},
  };
  for (const Case& c : cases) {
    // Block 1 splits every escape and line end between reads, and block 7 is the length of
    // "=ybegin". Block 50000 holds each input whole. All of them must match the in-memory decoder
    // below.
    for (size_t block : {size_t{1}, size_t{3}, size_t{7}, size_t{50000}}) {
      EXPECT_EQ(DecodeViaFile(c.input, block), c.expected) << c.what << ", block " << block;
    }
    EXPECT_EQ(Code::DecodeYenc(c.input), c.expected) << c.what;
  }
}

// What an article's header says of its file, which tells whether an article fetched by number is the file's
// part: only keywords before "name=", whose value is the rest of the line.
TEST(YencDecodeTest, TheFirstBeginLineTellsTheFilesNameSizeAndPartCount) {
  struct HeadCase {
    const char* what;
    std::string input;
    std::optional<Code::YencBegin> expected;
  };
  // A name is the rest of its line with the blanks at both ends dropped, so keywords inside it are
  // not read. A part count of -1 means the line has no total=.
  const std::vector<HeadCase> cases = {
      {"a part of a set",
       "220 7 <a@b>\r\n" + kHead + "=ybegin part=2 total=5 line=128 size=9000 name=set.rar\r\n",
       Code::YencBegin{"set.rar", 9000, 5}},
      {"a single part", kBeginLine + Raw("abc") + "\r\n=yend\r\n", Code::YencBegin{"x.bin", 3, -1}},
      {"keywords in capitals", kHead + "=YBEGIN TOTAL=2 SIZE=10 NAME=a.bin\r\n",
       Code::YencBegin{"a.bin", 10, 2}},
      {"a name with blanks and keywords in it",
       kHead + "=ybegin part=1 total=3 size=12 name= my total=9 size=1.bin \r\n",
       Code::YencBegin{"my total=9 size=1.bin", 12, 3}},
      {"the first of two", kHead + "=ybegin size=1 name=one\r\nx\r\n=yend\r\n=ybegin size=2 name=two\r\n",
       Code::YencBegin{"one", 1, -1}},
      {"without a name", kHead + "=ybegin line=128 size=4\n", Code::YencBegin{"", 4, -1}},
      {"not at a line start", kHead + "text =ybegin size=1 name=a\r\n", std::nullopt},
      {"a longer keyword", kHead + "=ybeginning size=1 name=a\r\n", std::nullopt},
      {"no yEnc", kHead + "begin 644 a.bin\r\n", std::nullopt},
  };
  // Comparing optionals checks presence first, and the YencBegin fields only when a line was
  // found.
  for (const HeadCase& c : cases) EXPECT_EQ(Code::ReadYencBegin(c.input), c.expected) << c.what;
}

// The articles are joined by a lone-dot line, as an NNTP reply ends. Output follows input order,
// and both parts' checksums must pass: 3000 + 1234 bytes over 2 parts.
TEST(YencDecodeTest, TwoConcatenatedArticlesDecodeInInputOrder) {
  std::string a = fw_test::RandomBytes(3000, 1), b = fw_test::RandomBytes(1234, 2);
  std::string input =
      kHead + fw_test::YEncSingle("a.bin", a) + ".\r\n" + kHead + fw_test::YEncSingle("b.bin", b);
  Code::YencResult r;
  EXPECT_EQ(DecodeViaFile(input, 50000, &r), a + b);
  EXPECT_EQ(r.bytes, 3000 + 1234);
  EXPECT_EQ(r.parts, 2);
  EXPECT_EQ(r.partsCrcOk, 2);
  EXPECT_TRUE(r.PartsOk());
}

// The data sizes straddle 50000 (one short, equal, one over and double). Each is read with block
// sizes around that value and with the library's own block size.
TEST(YencDecodeTest, OutputsAroundTheFlushThreshold) {
  for (size_t n : {size_t{49999}, size_t{50000}, size_t{50001}, size_t{100000}}) {
    std::string data = fw_test::RandomBytes(n, static_cast<uint32_t>(n));
    std::string input = kHead + fw_test::YEncSingle("f.bin", data);
    for (size_t block : {size_t{49999}, size_t{50000}, Code::kYencFileBlock})
      EXPECT_EQ(DecodeViaFile(input, block), data) << n << " bytes, block " << block;
  }
}

// Data that puts every byte whose encoding is special (NUL, TAB, LF, CR, space, ".", "=") and the bytes
// around 42 and 214 at every position of a line, so each falls on line starts and ends.
std::string CriticalBytes(size_t count) {
  // 0, 9, 10, 13, 32, 46 and 61 are NUL, TAB, LF, CR, space, '.' and '='. 214, 223, 224, 227, 19
  // and 4 are the bytes that encode to NUL, TAB, LF, CR, '=' and '.', since each plus 42 wraps
  // onto one of them.
  const int critical[] = {0, 9, 10, 13, 32, 46, 61, 214, 223, 224, 227, 19, 4, 41, 42, 43, 255, 1, 22};
  std::string s;
  // The list has 19 entries. Stepping by 7, which shares no factor with 19, visits every entry
  // within 19 bytes, and i / 19 shifts the pattern each round. For example i = 0 gives 0, i = 1
  // gives 214, and i = 19 gives index 134 % 19 = 1, which is 9.
  for (size_t i = 0; i < count; ++i) s += static_cast<char>(critical[(i * 7 + i / 19) % std::size(critical)]);
  return s;
}

TEST(YencDecodeTest, RoundTripsThroughEveryBulkLoop) {
  const std::vector<std::string> loops = {"portable", "sse2", "avx2", "avx512"};
  for (const std::string& loop : loops) {
    // When UseYencDataLoop returns false, that loop is skipped rather than tested.
    if (!Code::UseYencDataLoop(loop)) continue;
    // Sizes on either side of 16, 32 and 128, and one past 65536, put the data ends at each edge
    // of the 16- and 32-byte vector widths.
    for (size_t size : {size_t{0}, size_t{1}, size_t{2}, size_t{15}, size_t{16}, size_t{31}, size_t{32},
                        size_t{33}, size_t{127}, size_t{128}, size_t{129}, size_t{1000}, size_t{65537}}) {
      // Line lengths from 1 to 997 put line ends, and the escapes next to them, at every offset
      // within a vector.
      for (int line : {1, 2, 3, 31, 32, 33, 64, 128, 129, 997}) {
        for (const std::string& data :
             {fw_test::RandomBytes(size, static_cast<uint32_t>(size * 31 + line)), CriticalBytes(size)}) {
          std::string input = kHead + fw_test::YEncSingle("r.bin", data, line);
          Code::YencResult r;
          // ASSERT stops this loop at the first mismatch instead of repeating it over thousands of
          // combinations.
          ASSERT_EQ(Code::DecodeYenc(input, &r), data) << loop << " size " << size << " line " << line;
          EXPECT_TRUE(r.FileOk()) << loop << " size " << size << " line " << line;
        }
      }
    }
    // Specials back to back and escapes at vector edges, with small pieces too.
    std::string dense(4096, '\0');
    // 0 encodes to a plain '*', while 19 and 224 encode to '=' and LF and must be escaped. Two
    // escapes therefore follow each plain byte, on lines of 61.
    for (size_t i = 0; i < dense.size(); ++i)
      dense[i] = static_cast<char>(i % 3 == 0 ? 0 : i % 3 == 1 ? 19 : 224);
    std::string input = kHead + fw_test::YEncSingle("d.bin", dense, 61);
    EXPECT_EQ(Code::DecodeYenc(input), dense) << loop;
    for (size_t block : {size_t{5}, size_t{33}})
      EXPECT_EQ(DecodeViaFile(input, block), dense) << loop << " block " << block;
  }
  // Restores the default choice, so later tests do not run on whichever loop was selected last.
  Code::UseYencDataLoop("best");
}

// Parts and the whole file are judged apart, so a damaged part, a missing part, a part without a
// checksum and a part decoded alone on purpose each read as what they are.
TEST(YencDecodeTest, ChecksumsOfPartsAndOfTheWholeFile) {
  std::string data = fw_test::RandomBytes(10000, 7);
  // 10000 bytes cut every 3000 gives parts of 3000, 3000, 3000 and 1000, hence four.
  std::vector<std::string> parts = fw_test::YEncMultipart("m.bin", data, 3000);
  ASSERT_EQ(parts.size(), 4u);
  std::string joined;
  for (const std::string& p : parts) joined += kHead + p;
  std::string damaged = joined;
  // Finds part 2's =ypart line and flips one data byte ten bytes into the line after it. Part 2's
  // pcrc32 then fails, and so does the file's checksum.
  size_t at = damaged.find("=ypart", damaged.find("part=2"));
  at = damaged.find("\r\n", at) + 10;
  damaged[at] = static_cast<char>(damaged[at] == 'a' ? 'b' : 'a');
  // " pcrc32=" is 8 characters and its hex value another 8, so 16 are erased.
  auto withoutPcrc = [](std::string p) { return p.erase(p.find(" pcrc32="), 16); };
  // Keeps a part up to its =yend and puts the given trailer in place of the original.
  auto withEnd = [](std::string p, const std::string& end) { return p.substr(0, p.find("=yend")) + end; };
  std::string single = fw_test::YEncSingle("s.bin", data.substr(0, 500));
  std::string singleBadCrc = single;
  size_t crc = singleBadCrc.find("crc32=") + 6;
  // Changes one digit of the crc32 value between '0' and '1', so it can no longer match the data.
  singleBadCrc[crc] = singleBadCrc[crc] == '0' ? '1' : '0';

  using C = Code::YencCheck;
  struct Row {
    const char* what;
    std::string input;
    int ok, bad, absent, sizeBad;
    C file;
    bool complete, fileOk;
  };
  // In the size=2999 row the new trailer carries no pcrc32, so that part counts as absent and as
  // size-bad, and with no crc32 the file check is Absent.
  const std::vector<Row> rows = {
      {"whole set", joined, 4, 0, 0, 0, C::Ok, true, true},
      {"part 2 missing", kHead + parts[0] + kHead + parts[2] + kHead + parts[3], 3, 0, 0, 0, C::Bad, false,
       false},
      {"part 2 damaged", damaged, 3, 1, 0, 0, C::Bad, true, false},
      {"one part alone", kHead + parts[1], 1, 0, 0, 0, C::Bad, false, false},
      {"a part without pcrc32",
       kHead + parts[0] + kHead + withoutPcrc(parts[1]) + kHead + parts[2] + kHead + parts[3], 3, 0, 1, 0,
       C::Ok, true, true},
      {"a part cut before its =yend", kHead + parts[0] + kHead + parts[1].substr(0, parts[1].find("=yend")),
       1, 0, 1, 0, C::Bad, false, false},
      {"a part's size= wrong", kHead + withEnd(parts[0], "=yend size=2999 part=1\r\n"), 0, 0, 1, 1, C::Absent,
       false, false},
      // Its own checksum vouches for what was decoded: the announced length is the one at fault.
      {"a part's size= one short, its checksum right",
       kHead + parts[0] + kHead + fw_test::YEncEndSizeOff(parts[1], -1) + kHead + parts[2] + kHead + parts[3],
       4, 0, 0, 0, C::Ok, true, true},
      {"a part's size= one over, its checksum right",
       kHead + parts[0] + kHead + fw_test::YEncEndSizeOff(parts[1], 1) + kHead + parts[2] + kHead + parts[3],
       4, 0, 0, 0, C::Ok, true, true},
      {"single part", kHead + single, 1, 0, 0, 0, C::Absent, true, true},
      {"single part, crc32 wrong", kHead + singleBadCrc, 0, 1, 0, 0, C::Absent, true, false},
      {"single part without a checksum", kHead + kBeginLine + Raw("abc") + "\r\n=yend size=3\r\n", 0, 0, 1, 0,
       C::Absent, true, true},
  };
  for (const Row& row : rows) {
    for (size_t block : {size_t{7}, size_t{4096}}) {
      Code::YencResult r;
      DecodeViaFile(row.input, block, &r);
      Code::YencResult inMemory;
      Code::DecodeYenc(row.input, &inMemory);
      // The file decoder, fed in blocks, must build exactly the same result as the in-memory
      // decoder.
      EXPECT_EQ(r, inMemory) << row.what;
      EXPECT_EQ(r.partsCrcOk, row.ok) << row.what;
      EXPECT_EQ(r.partsCrcBad, row.bad) << row.what;
      EXPECT_EQ(r.partsCrcAbsent, row.absent) << row.what;
      EXPECT_EQ(r.partsSizeBad, row.sizeBad) << row.what;
      // Each part lands in exactly one checksum count. Size errors are counted apart and are not
      // added here.
      EXPECT_EQ(r.parts, row.ok + row.bad + row.absent) << row.what;
      EXPECT_EQ(r.fileCrc, row.file) << row.what;
      EXPECT_EQ(r.Complete(), row.complete) << row.what;
      EXPECT_EQ(r.FileOk(), row.fileOk) << row.what;
      // Only bad checksums and bad sizes make PartsOk false. A missing checksum does not.
      EXPECT_EQ(r.PartsOk(), row.bad + row.sizeBad == 0) << row.what;
    }
  }
}

TEST(YencDecodeTest, EachPartTellsItsPlaceAndItsOwnCheck) {
  const std::string data = fw_test::RandomBytes(10000, 9);
  std::vector<std::string> parts = fw_test::YEncMultipart("m.bin", data, 3000);
  ASSERT_EQ(parts.size(), 4u);
  std::string damagedThird = parts[2];
  size_t at = damagedThird.find("\r\n", damagedThird.find("=ypart")) + 10;
  damagedThird[at] = static_cast<char>(damagedThird[at] == 'a' ? 'b' : 'a');
  auto withEnd = [](const std::string& p, const std::string& end) {
    return p.substr(0, p.find("=yend")) + end;
  };
  using C = Code::YencCheck;
  using P = Code::YencPart;
  struct Row {
    const char* what;
    std::string input;
    std::vector<P> parts;
  };
  // The fifth value is true only when size= is off and no matching checksum vouches for the part.
  // The last value follows size= on =yend, so 2999 or 3001 appear there while the decoded count
  // stays 3000.
  const std::vector<Row> rows = {
      {"parts 1, 3 (damaged) and 4",
       kHead + parts[0] + kHead + damagedThird + kHead + parts[3],
       {{0, 3000, 3000, C::Ok, false, 3000},
        {6000, 9000, 3000, C::Bad, false, 3000},
        {9000, 10000, 1000, C::Ok, false, 1000}}},
      {"a part's size= wrong, no checksum",
       kHead + withEnd(parts[1], "=yend size=2999 part=2\r\n"),
       {{3000, 6000, 3000, C::Absent, true, 2999}}},
      {"a part's size= wrong, its checksum right",
       kHead + fw_test::YEncEndSizeOff(parts[1], -1),
       {{3000, 6000, 3000, C::Ok, false, 2999}}},
      {"a part's size= wrong, its checksum wrong",
       kHead + fw_test::YEncEndSizeOff(damagedThird, 1),
       {{6000, 9000, 3000, C::Bad, true, 3001}}},
      {"no =ypart line",
       kHead + kBeginLine + Raw("abc") + "\r\n=yend size=3\r\n",
       {{-1, -1, 3, C::Absent, false, 3}}},
      {"no size= on =yend",
       kHead + kBeginLine + Raw("abc") + "\r\n=yend\r\n",
       {{-1, -1, 3, C::Absent, false}}},
      {"=ypart keywords that place nothing",
       kHead + "=ybegin part=1 line=128 size=3 name=x\r\n=ypart begin=0 end=x\r\n" + Raw("abc") +
           "\r\n=yend size=3 part=1\r\n",
       {{-1, -1, 3, C::Absent, false, 3}}},
  };
  for (const Row& row : rows) {
    // The same wherever the text is cut.
    for (size_t cut : {size_t{1}, size_t{5}, row.input.size()}) {
      Code::YencDecoder decoder;
      // Decoded data is never longer than its encoding, so an output as long as the input is
      // always big enough.
      std::string out(row.input.size(), '\0');
      size_t n = 0;
      for (size_t i = 0; i < row.input.size(); i += cut) {
        const size_t len = std::min(cut, row.input.size() - i);
        // Decode returns the bytes it wrote, which moves n forward. The decoder carries its state
        // between calls, so a keyword cut across pieces of 1 or 5 bytes still counts.
        n += decoder.Decode(row.input.data() + i, len, out.data() + n);
      }
      // Finish is called after the last piece, before Parts is read.
      decoder.Finish();
      EXPECT_EQ(decoder.Parts(), row.parts) << row.what << ", cut every " << cut;
    }
  }
}

// Stands in for the application's worker runner for one test.
class RunOffThreadHook {
 public:
  using Fn = std::function<void(const std::function<void()>&, const std::function<void()>&)>;
  // Installs the runner for this object's lifetime. The destructor empties it again so other tests
  // get the default.
  explicit RunOffThreadHook(Fn fn) { Code::Hooks().RunOffThread = std::move(fn); }
  ~RunOffThreadHook() { Code::Hooks().RunOffThread = {}; }
};

TEST(YencDecodeTest, OnlyTheBytesPresentAtTheStartAreRead) {
  TempDir dir;
  std::string data = fw_test::RandomBytes(200000, 3);
  WriteFile(dir.File("in"), kHead + fw_test::YEncSingle("g.bin", data));
  int runs = 0;
  // The hook receives the work and a stop callable; here the stop callable is unused. It runs
  // after DecodeYencFile has started but before any decoding, so it can grow the file at that
  // point.
  RunOffThreadHook hook([&](const std::function<void()>& work, const std::function<void()>&) {
    // The file grows once the decoding has started: the growth is ignored.
    ++runs;
    std::ofstream f(dir.File("in"), std::ios::binary | std::ios::app);
    f << "\r\n" << kBeginLine << Raw("more") << "\r\n=yend\r\n";
    f.close();
    // The work runs on its own thread and is joined before the hook returns, so DecodeYencFile
    // sees it finished. Only one part comes out, which shows the length read was fixed before the
    // growth.
    std::thread worker(work);
    worker.join();
  });
  auto r = Code::DecodeYencFile(dir.File("in"), dir.File("out"), 4096);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(ReadFile(dir.File("out")), data);
  EXPECT_EQ(r.parts, 1);
}

// Sizes are 64-bit: a part that starts beyond 2 GiB of text (a hole in a sparse file, read as NULs) is
// still found and decoded.
TEST(YencDecodeTest, PartBeyondTwoGibibytes) {
  TempDir dir;
  std::string data = fw_test::RandomBytes(1000, 5);
  {
    std::ofstream f(dir.File("in"), std::ios::binary);
    f << "Subject: x\r\n";
    // Seeking past the end leaves a hole, which reads back as NUL bytes. The part begins more than
    // 2^31 bytes in, beyond any 32-bit signed offset.
    f.seekp((int64_t{1} << 31) + 4096);
    f << "\r\n" << fw_test::YEncSingle("far.bin", data);
  }
  ASSERT_GT(fs::file_size(dir.File("in")), uint64_t{1} << 31);
  Code::YencResult r = Code::DecodeYencFile(dir.File("in"), dir.File("out"));
  EXPECT_EQ(ReadFile(dir.File("out")), data);
  EXPECT_TRUE(r.FileOk());
}

// The decoded file is the user's: made new, 0666 less the umask as cp makes a file.
TEST(YencDecodeTest, TheOutputIsCreatedNewWithTheUsersMode) {
  TempDir dir;
  WriteFile(dir.File("in"), kHead + kBeginLine + Raw("abc") + "\r\n=yend\r\n");
  // Each mask writes its own output file, because the decoder refuses a file that already exists.
  for (const mode_t mask : fw_test::kUmasks) {
    SCOPED_TRACE(fw_test::Octal(mask));
    const fs::path out = dir.File("out" + fw_test::Octal(mask));
    // UmaskScope sets the process umask for this pass of the loop and puts the old one back at its
    // end.
    fw_test::UmaskScope umask(mask);
    Code::DecodeYencFile(dir.File("in"), out);
    EXPECT_EQ(ReadFile(out), "abc");
    EXPECT_EQ(fw_test::ModeOf(out.string()), fw_test::UserFileMode(mask));
  }

  // An existing file, a planted symlink and a dangling one are all refused and left as they were.
  WriteFile(dir.File("existing"), "keep");
  WriteFile(dir.File("victim"), "keep");
  fs::create_symlink(dir.File("victim"), dir.File("link"));
  fs::create_symlink(dir.File("nowhere"), dir.File("dangling"));
  // Each name must be refused with EEXIST. The link's target and the dangling link's missing
  // target must both be left untouched.
  for (const char* name : {"existing", "link", "dangling"}) {
    try {
      Code::DecodeYencFile(dir.File("in"), dir.File(name));
      ADD_FAILURE() << name << " was written";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code().value(), EEXIST) << name;
    }
  }
  EXPECT_EQ(ReadFile(dir.File("existing")), "keep");
  EXPECT_EQ(ReadFile(dir.File("victim")), "keep");
  EXPECT_FALSE(fs::exists(dir.File("nowhere")));
}

TEST(YencDecodeTest, FailuresReachTheCallerAndLeaveNoOutput) {
  TempDir dir;
  // A missing input throws before any output exists.
  EXPECT_THROW(Code::DecodeYencFile(dir.File("absent"), dir.File("out")), std::system_error);
  EXPECT_FALSE(fs::exists(dir.File("out")));
  std::string big = kHead + fw_test::YEncSingle("big.bin", fw_test::RandomBytes(300000, 4));
  WriteFile(dir.File("big"), big);

  // A write that fails (the file-size limit stands in for a full disk).
  {
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, a write past the file-size limit fails with EFBIG instead of ending
    // the process.
    auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit low = old;
    // 10000 bytes is far below the 300000 decoded, so a write fails part way through.
    low.rlim_cur = 10000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &low), 0);
    try {
      Code::DecodeYencFile(dir.File("big"), dir.File("out"), 4096);
      ADD_FAILURE() << "a failed write was reported as success";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code().value(), EFBIG);
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(fs::exists(dir.File("out")));
  }

  // A caller that gives up waiting stops the decoding, with nothing left running.
  RunOffThreadHook hook([](const std::function<void()>& work, const std::function<void()>& stop) {
    // stop is called before the work runs. The decoding must then end with ECANCELED and remove
    // what it wrote.
    stop();
    work();
  });
  try {
    Code::DecodeYencFile(dir.File("big"), dir.File("out"), 4096);
    ADD_FAILURE() << "a stopped decoding was reported as success";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), ECANCELED);
  }
  EXPECT_FALSE(fs::exists(dir.File("out")));
}

}  // namespace
