/*
 * Checks the uudecoder by encoding sample data under several layouts: the zero character, stripped
 * trailing spaces, CR LF line ends and splitting into posts with news text between them. Plant
 * writes the encoded text to a file in a temporary directory. The stream opened from it is then
 * read until Eof, and the output must equal the input. Further tests count damaged lines, read the
 * name from the begin line, handle text without a begin line, and call DecodeLine on single lines.
 */
#include "framework/UUCoderStream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "framework/FolderItem.h"

namespace fw {
namespace {

// How a poster laid the encoded text out.
struct Layout {
  // Shown in SCOPED_TRACE to tell which layout failed.
  const char* label;
  char zero = '`';  // the character for zero bits ('`' or ' ')
  bool stripTrailingSpaces = false;
  std::string lineEnd = "\n";
  size_t linesPerPost = 0;  // > 0: split into posts with text between them
};

// Text a news reader leaves between concatenated posts, with lines that pass the alphabet test.
const std::string kBetweenPosts =
    "-- \n"
    "--\n"
    "Posted with PRESSLINE\n"
    "\n"
    "From: poster@example.invalid\n"
    "Subject: holiday.bin (2/3)\n"
    "\n"
    "SEGMENT 2 OF 3\n"
    "end of segment 2\n"
    "\n";

std::vector<std::string> EncodeLines(const std::string& data, const Layout& layout) {
  // Maps a 6-bit value to its character: 0 becomes the layout's zero character and anything else v
  // + 0x20, so a length of 45 becomes 'M' and 33 becomes 'A'.
  auto put = [&](unsigned v) { return v == 0 ? layout.zero : static_cast<char>(v + 0x20); };
  std::vector<std::string> lines;
  // Each line holds up to 45 bytes: one length character, then four characters for every three
  // bytes.
  for (size_t at = 0; at < data.size(); at += 45) {
    // The last line takes what is left; 100 bytes give lines of 45, 45 and 10.
    size_t n = std::min<size_t>(45, data.size() - at);
    std::string line(1, put(static_cast<unsigned>(n)));
    for (size_t i = 0; i < n; i += 3) {
      // A short final group is padded with zero bytes but still yields four characters; with n =
      // 10 the group at i = 9 has one real byte.
      unsigned char b[3] = {0, 0, 0};
      for (size_t k = 0; k < 3 && i + k < n; ++k) b[k] = static_cast<unsigned char>(data[at + i + k]);
      // The three bytes' 24 bits are split into four 6-bit values, high bits first.
      line += put(b[0] >> 2);
      line += put(((b[0] & 3) << 4) | (b[1] >> 4));
      line += put(((b[1] & 15) << 2) | (b[2] >> 6));
      line += put(b[2] & 63);
    }
    lines.push_back(line);
  }
  // A zero-length line marks the end of the data before "end".
  lines.push_back(std::string(1, layout.zero));
  return lines;
}

std::string Encode(const std::string& data, const std::string& name, const Layout& layout) {
  // A header precedes the begin line, so the decoder has to find that line.
  std::string out = "Subject: holiday.bin (1/3)" + layout.lineEnd + layout.lineEnd;
  out += "begin 644 " + name + layout.lineEnd;
  size_t inPost = 0;
  for (std::string line : EncodeLines(data, layout)) {
    // A line made only of the zero character has no other character, so find_last_not_of gives
    // npos and npos + 1 wraps to 0, which empties the line.
    if (layout.stripTrailingSpaces) line.erase(line.find_last_not_of(' ') + 1);
    // Every linesPerPost lines the news text is inserted; with 3, it comes before the 4th, 7th and
    // later lines.
    if (layout.linesPerPost && ++inPost > layout.linesPerPost) {
      inPost = 1;
      // Each line of the news text is rewritten with the layout's line end.
      for (size_t from = 0, to; (to = kBetweenPosts.find('\n', from)) != std::string::npos; from = to + 1)
        out += kBetweenPosts.substr(from, to - from) + layout.lineEnd;
    }
    out += line + layout.lineEnd;
  }
  // Text after "end" must be ignored.
  out += "end" + layout.lineEnd + "trailing text" + layout.lineEnd;
  return out;
}

// Random bytes with runs of zeros, so that space-encoded lines end in spaces that a stripper removes.
std::string SampleData(size_t size, unsigned seed) {
  // Seeded from the size, so each case is reproducible.
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (size_t i = 0; i < size; ++i)
    out[i] = (i / 50) % 3 == 0 || i + 7 >= size ? '\0' : static_cast<char>(random());
  return out;
}

class UUCoderStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters and creates the directory, or returns null on failure.
    char pattern[] = "/tmp/drovana-uu-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  FolderItem Plant(const std::string& content) const {
    // Every call writes the same file name and truncates it, so each case replaces the previous
    // text.
    auto item = *FolderItem::FromAbsolutePath(root_)->Child("posts.txt");
    std::ofstream(item.AbsolutePath(), std::ios::binary | std::ios::trunc) << content;
    return item;
  }
  static std::string DecodeAll(UUCoderStream& stream) {
    std::string out;
    while (!stream.Eof()) out += stream.Read();
    return out;
  }

  std::string root_;
};

TEST_F(UUCoderStreamTest, DecodesWhatEveryLayoutEncoded) {
  const Layout layouts[] = {
      {"backquote, LF"},
      {"space, CR LF", ' ', false, "\r\n"},
      {"space, trailing spaces stripped", ' ', true},
      {"space, stripped, CR LF, in posts", ' ', true, "\r\n", 7},
      {"space, stripped, in posts", ' ', true, "\n", 3},
      {"backquote, in posts of one line", '`', false, "\n", 1},
      {"backquote, in posts", '`', false, "\n", 3},
  };
  // The sizes sit around the 45-byte line length: 0 gives only the end line, 44, 45 and 46 give a
  // short line, a full line and one byte over, and 135 gives three full lines.
  const size_t sizes[] = {0, 1, 2, 3, 44, 45, 46, 90, 135, 136, 1000, 200000};
  for (const auto& layout : layouts) {
    for (size_t size : sizes) {
      SCOPED_TRACE(::testing::Message() << layout.label << ", " << size << " bytes");
      const std::string data = SampleData(size, static_cast<unsigned>(size));
      auto stream = UUCoderStream::Open(Plant(Encode(data, "holiday.bin", layout)));
      ASSERT_NE(stream, nullptr);
      EXPECT_EQ(stream->FileName(), "holiday.bin");
      std::string decoded = DecodeAll(*stream);
      EXPECT_EQ(decoded.size(), data.size());
      EXPECT_TRUE(decoded == data);
      // Once Eof is reached, Read must return nothing more.
      EXPECT_EQ(stream->Read(), "");
      EXPECT_EQ(stream->DamagedLines(), 0);
    }
  }
}

TEST_F(UUCoderStreamTest, DataLinesWithCharactersOutsideTheAlphabetAreDamage) {
  const std::string data = SampleData(450, 5);
  const Layout layout{"backquote, LF"};
  const std::string clean = Encode(data, "x.bin", layout);
  // The n-th encoded line of the text starts after the begin line.
  auto lineStart = [&](const std::string& text, int n) {
    size_t at = text.find("begin 644");
    // Skips past the begin line and then n more lines, so n = 0 gives the first data line; this
    // relies on LF line ends.
    for (int i = 0; i <= n; ++i) at = text.find('\n', at) + 1;
    return at;
  };
  auto damage = [&](std::vector<int> lines, char c) {
    std::string text = clean;
    // Offset 20 lies inside the data characters of a full line, which is 61 characters long.
    for (int n : lines) text[lineStart(text, n) + 20] = c;
    return text;
  };
  std::string textAfterData = clean;
  // A text line is inserted before the fourth data line; it must be skipped without counting as
  // damage.
  textAfterData.insert(lineStart(clean, 3), "this line is text, not data\n");
  struct Case {
    const char* what;
    std::string text;
    int damaged;
  };
  for (const Case& c : std::vector<Case>{{"a lower-case letter", damage({4}, 'a'), 1},
                                         {"three lines in a row", damage({2, 3, 4}, 'q'), 3},
                                         {"a control character in the first line", damage({0}, '\x01'), 1},
                                         {"the last data line", damage({9}, '~'), 1},
                                         {"text between data lines", textAfterData, 0}}) {
    auto stream = UUCoderStream::Open(Plant(c.text));
    ASSERT_NE(stream, nullptr);
    const std::string decoded = DecodeAll(*stream);
    EXPECT_EQ(stream->DamagedLines(), c.damaged) << c.what;
    // 450 bytes make exactly ten full lines, so every damaged line loses 45 bytes; three damaged
    // lines leave 450 - 135 = 315.
    EXPECT_EQ(decoded.size(), data.size() - 45 * static_cast<size_t>(c.damaged)) << c.what;
  }
}

TEST_F(UUCoderStreamTest, PostsSplitRightBeforeOrAfterTheLastLine) {
  // 100 bytes: two full lines and a short one; posts of two lines put the boundary right before the
  // short line, posts of three right after it.
  const std::string data = SampleData(100, 9);
  for (size_t linesPerPost : {2, 3}) {
    Layout layout{"posts", ' ', true, "\n", linesPerPost};
    auto stream = UUCoderStream::Open(Plant(Encode(data, "x.bin", layout)));
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(DecodeAll(*stream) == data) << linesPerPost << " lines per post";
  }
}

TEST_F(UUCoderStreamTest, LargeFilesComeInSeveralChunks) {
  // Large enough that the test expects Read to return it in more than one chunk.
  const std::string data = SampleData(300000, 3);
  auto stream = UUCoderStream::Open(Plant(Encode(data, "big.bin", Layout{"plain"})));
  ASSERT_NE(stream, nullptr);
  std::string decoded;
  int chunks = 0;
  while (!stream->Eof()) {
    std::string chunk = stream->Read();
    EXPECT_FALSE(chunk.empty()) << "Eof must be false only while bytes remain";
    decoded += chunk;
    ++chunks;
  }
  EXPECT_GT(chunks, 1);
  EXPECT_TRUE(decoded == data);
}

TEST_F(UUCoderStreamTest, BeginLineGivesTheNameAsPosted) {
  struct Case {
    std::string beginLine;
    std::string name;
  };
  const Case cases[] = {
      {"begin 644 plain.bin", "plain.bin"},
      {"begin 4755 setuid.bin", "setuid.bin"},
      {"begin 600 name with spaces.bin", "name with spaces.bin"},
      {"begin 644 ../../escape", "../../escape"},
      {"begin 644 dos.bin\r", "dos.bin"},
  };
  for (const auto& c : cases) {
    // A three-byte line that the test expects to decode to "Cat", then the zero-length end line.
    auto stream = UUCoderStream::Open(Plant("header\n" + c.beginLine + "\n#0V%T\n`\nend\n"));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->FileName(), c.name) << c.beginLine;
    EXPECT_EQ(DecodeAll(*stream), "Cat") << c.beginLine;
  }
}

TEST_F(UUCoderStreamTest, NoBeginLineMeansNothingToDecode) {
  for (const std::string text :
       {"", "just text\n", "begin without mode\nM86)C\nend\n", "beginning 644 x\n"}) {
    auto stream = UUCoderStream::Open(Plant(text));
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->Eof()) << text;
    EXPECT_EQ(stream->FileName(), "") << text;
    EXPECT_EQ(stream->Read(), "") << text;
  }
  // A file that does not exist gives no stream, while an empty file gives an empty one.
  EXPECT_EQ(UUCoderStream::Open(*FolderItem::FromAbsolutePath(root_)->Child("missing")), nullptr);
}

TEST(UUCoderStreamLineTest, DecodeLinePadsStrippedCharactersAndRefusesText) {
  struct Case {
    std::string line;
    bool ok;
    std::string bytes;
  };
  const Case cases[] = {
      {"#0V%T", true, "Cat"},
      {"#0V%T!", true, "Cat"},  // a check character after the data
      {"`", true, ""},
      {" ", true, ""},
      {"#0``", true, std::string("@\0\0", 3)},
      {"#0", true, std::string("@\0\0", 3)},  // the same line with its trailing zeros stripped
      {"", false, ""},
      {"#0V%Tabc", false, ""},  // lowercase is outside the alphabet
      {"#0V%T!!!", false, ""},  // far longer than announced
  };
  for (const auto& c : cases) {
    // Starting from "x" shows that DecodeLine appends to the output, and appends nothing when it
    // refuses a line.
    std::string out = "x";
    EXPECT_EQ(UUCoderStream::DecodeLine(c.line, out), c.ok) << c.line;
    EXPECT_EQ(out, "x" + c.bytes) << c.line;
  }
}

}  // namespace
}  // namespace fw
