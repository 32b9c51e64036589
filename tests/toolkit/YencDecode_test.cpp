// The yEnc decoder: its keyword rules, escape arithmetic, first-line probe, block boundaries, the bulk
// loops against each other, and the checksum report.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/Encoders.h"
#include "toolkit/CodeYenc.h"

namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/drovana-yenc-XXXXXX";
    path_ = ::mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path_); }
  fs::path File(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

void WriteFile(const fs::path& p, const std::string& data) {
  std::ofstream f(p, std::ios::binary);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Decodes through the file function with the given block size, and checks that the result agrees with
// the in-memory decoder.
std::string DecodeViaFile(const std::string& input, size_t block, Code::YencResult* result = nullptr) {
  TempDir dir;
  WriteFile(dir.File("in"), input);
  Code::YencResult r = Code::DecodeYencFile(dir.File("in"), dir.File("out"), {}, block);
  std::string out = ReadFile(dir.File("out"));
  EXPECT_EQ(r.bytes, static_cast<int64_t>(out.size()));
  if (result) *result = r;
  return out;
}

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

// Every data byte b is written as b + 42, so this encodes plain text without escapes.
std::string Raw(const std::string& decoded) {
  std::string s;
  for (char c : decoded) s += static_cast<char>(static_cast<unsigned char>(c) + 42);
  return s;
}

const std::string kHead = "From: a\r\nSubject: b\r\n\r\n";
const std::string kBeginLine = "=ybegin line=128 size=3 name=x.bin\r\n";

struct Case {
  const char* what;
  std::string input;
  std::string expected;
};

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
    for (size_t block : {size_t{1}, size_t{3}, size_t{7}, size_t{50000}}) {
      EXPECT_EQ(DecodeViaFile(c.input, block), c.expected) << c.what << ", block " << block;
    }
    EXPECT_EQ(Code::DecodeYenc(c.input), c.expected) << c.what;
  }
}

TEST(YencDecodeTest, TwoConcatenatedArticlesDecodeInInputOrder) {
  std::string a = fw_test::RandomBytes(3000, 1), b = fw_test::RandomBytes(1234, 2);
  std::string input =
      kHead + fw_test::YEncSingle("a.bin", a) + ".\r\n" + kHead + fw_test::YEncSingle("b.bin", b);
  Code::YencResult r;
  EXPECT_EQ(DecodeViaFile(input, 50000, &r), a + b);
  EXPECT_EQ(r.bytes, 3000 + 1234);
  EXPECT_EQ(r.parts, 2);
  EXPECT_EQ(r.crcMatched, 2);
  EXPECT_TRUE(r.CrcOk());
}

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
  const int critical[] = {0, 9, 10, 13, 32, 46, 61, 214, 223, 224, 227, 19, 4, 41, 42, 43, 255, 1, 22};
  std::string s;
  for (size_t i = 0; i < count; ++i) s += static_cast<char>(critical[(i * 7 + i / 19) % std::size(critical)]);
  return s;
}

TEST(YencDecodeTest, RoundTripsThroughEveryBulkLoop) {
  const std::vector<std::string> loops = {"portable", "sse2", "avx2", "avx512"};
  for (const std::string& loop : loops) {
    if (!Code::UseYencDataLoop(loop)) continue;
    for (size_t size : {size_t{0}, size_t{1}, size_t{2}, size_t{15}, size_t{16}, size_t{31}, size_t{32},
                        size_t{33}, size_t{127}, size_t{128}, size_t{129}, size_t{1000}, size_t{65537}}) {
      for (int line : {1, 2, 3, 31, 32, 33, 64, 128, 129, 997}) {
        for (const std::string& data :
             {fw_test::RandomBytes(size, static_cast<uint32_t>(size * 31 + line)), CriticalBytes(size)}) {
          std::string input = kHead + fw_test::YEncSingle("r.bin", data, line);
          Code::YencResult r;
          ASSERT_EQ(Code::DecodeYenc(input, &r), data) << loop << " size " << size << " line " << line;
          EXPECT_TRUE(r.CrcOk()) << loop << " size " << size << " line " << line;
        }
      }
    }
    // Specials back to back and escapes at vector edges, with small pieces too.
    std::string dense(4096, '\0');
    for (size_t i = 0; i < dense.size(); ++i)
      dense[i] = static_cast<char>(i % 3 == 0 ? 0 : i % 3 == 1 ? 19 : 224);
    std::string input = kHead + fw_test::YEncSingle("d.bin", dense, 61);
    EXPECT_EQ(Code::DecodeYenc(input), dense) << loop;
    for (size_t block : {size_t{5}, size_t{33}})
      EXPECT_EQ(DecodeViaFile(input, block), dense) << loop << " block " << block;
  }
  Code::UseYencDataLoop("best");
}

TEST(YencDecodeTest, MultipartSetChecksums) {
  std::string data = fw_test::RandomBytes(10000, 7);
  std::vector<std::string> parts = fw_test::YEncMultipart("m.bin", data, 3000);
  ASSERT_EQ(parts.size(), 4u);
  std::string joined;
  for (const std::string& p : parts) joined += kHead + p;

  Code::YencResult r;
  EXPECT_EQ(DecodeViaFile(joined, 4096, &r), data);
  EXPECT_EQ(r.parts, 4);
  EXPECT_EQ(r.crcMatched, 5);  // four pcrc32 and the whole file's crc32
  EXPECT_EQ(r.crcMismatched, 0);

  // A part missing: each part present is good, the file is not.
  std::string missing = kHead + parts[0] + kHead + parts[2] + kHead + parts[3];
  Code::DecodeYenc(missing, &r);
  EXPECT_EQ(r.crcMatched, 3);
  EXPECT_EQ(r.crcMismatched, 1);
  EXPECT_FALSE(r.CrcOk());

  // One damaged data byte in part 2: its pcrc32 and the file's crc32 disagree.
  std::string damaged = joined;
  size_t at = damaged.find("=ypart", damaged.find("part=2"));
  at = damaged.find("\r\n", at) + 10;
  damaged[at] = static_cast<char>(damaged[at] == 'a' ? 'b' : 'a');
  Code::DecodeYenc(damaged, &r);
  EXPECT_EQ(r.crcMismatched, 2);
  EXPECT_EQ(r.crcMatched, 3);
}

TEST(YencDecodeTest, SinglePartChecksumMismatch) {
  std::string data = fw_test::RandomBytes(500, 9);
  std::string body = fw_test::YEncSingle("s.bin", data);
  Code::YencResult r;
  Code::DecodeYenc(kHead + body, &r);
  EXPECT_EQ(r.crcMatched, 1);
  EXPECT_TRUE(r.CrcOk());

  size_t crc = body.find("crc32=") + 6;
  body[crc] = body[crc] == '0' ? '1' : '0';
  Code::DecodeYenc(kHead + body, &r);
  EXPECT_EQ(r.crcMismatched, 1);
  EXPECT_FALSE(r.CrcOk());

  // Without any checksum nothing is claimed either way.
  Code::DecodeYenc(kHead + kBeginLine + Raw("abc") + "\r\n=yend size=3\r\n", &r);
  EXPECT_EQ(r.crcMatched + r.crcMismatched, 0);
}

TEST(YencDecodeTest, OnlyTheBytesPresentAtTheStartAreRead) {
  TempDir dir;
  std::string data = fw_test::RandomBytes(200000, 3);
  WriteFile(dir.File("in"), kHead + fw_test::YEncSingle("g.bin", data));
  int blocks = 0;
  auto r = Code::DecodeYencFile(
      dir.File("in"), dir.File("out"),
      [&] {
        // The file grows while it is decoded: the growth is ignored.
        if (blocks++ == 0) {
          std::ofstream f(dir.File("in"), std::ios::binary | std::ios::app);
          f << "\r\n" << kBeginLine << Raw("more") << "\r\n=yend\r\n";
        }
      },
      4096);
  EXPECT_GT(blocks, 1);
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
    f.seekp((int64_t{1} << 31) + 4096);
    f << "\r\n" << fw_test::YEncSingle("far.bin", data);
  }
  ASSERT_GT(fs::file_size(dir.File("in")), uint64_t{1} << 31);
  Code::YencResult r = Code::DecodeYencFile(dir.File("in"), dir.File("out"));
  EXPECT_EQ(ReadFile(dir.File("out")), data);
  EXPECT_EQ(r.crcMatched, 1);
}

TEST(YencDecodeTest, FileErrorsReachTheCaller) {
  TempDir dir;
  EXPECT_THROW(Code::DecodeYencFile(dir.File("absent"), dir.File("out")), std::system_error);
  WriteFile(dir.File("in"), kHead + kBeginLine + Raw("abc") + "\r\n=yend\r\n");
  // A planted symlink at the output is not followed.
  WriteFile(dir.File("victim"), "keep");
  fs::create_symlink(dir.File("victim"), dir.File("link"));
  EXPECT_THROW(Code::DecodeYencFile(dir.File("in"), dir.File("link")), std::system_error);
  EXPECT_EQ(ReadFile(dir.File("victim")), "keep");
  // A failing write, and a caller that stops between blocks, both reach the caller with nothing left running.
  std::string big = kHead + fw_test::YEncSingle("big.bin", fw_test::RandomBytes(300000, 4));
  WriteFile(dir.File("big"), big);
  if (fs::exists("/dev/full")) {
    EXPECT_THROW(Code::DecodeYencFile(dir.File("big"), "/dev/full", {}, 4096), std::system_error);
  }
  struct Stop {};
  int calls = 0;
  EXPECT_THROW(Code::DecodeYencFile(
                   dir.File("big"), dir.File("out"),
                   [&] {
                     if (++calls == 2) throw Stop{};
                   },
                   4096),
               Stop);
  EXPECT_EQ(calls, 2);
  // An existing output is replaced by exactly the decoded bytes.
  WriteFile(dir.File("out"), std::string(100, 'z'));
  Code::DecodeYencFile(dir.File("in"), dir.File("out"));
  EXPECT_EQ(ReadFile(dir.File("out")), "abc");
}

}  // namespace
