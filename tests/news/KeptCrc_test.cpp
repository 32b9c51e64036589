// A kept file's checksum, folded from the crc32s of its parts and of the zero runs between them as the parts
// are placed, is the crc32 of the file made; and a kept record's checksum of either form reads a file again
// with its own hash.
#include "news/KeptCrc.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "framework/Digest.h"
#include "news/Assembly.h"
#include "support/Encoders.h"
#include "support/Files.h"
#include "support/TestApp.h"
#include "toolkit/CodeYenc.h"

namespace {

uint32_t Crc(const std::string& bytes) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

struct ZeroRun {
  const char* name;
  int64_t length;
};
void PrintTo(const ZeroRun& c, std::ostream* os) { *os << c.name; }
class ZeroRunTest : public ::testing::TestWithParam<ZeroRun> {};

TEST_P(ZeroRunTest, AZeroRunsCrcIsThatOfItsZeros) {
  EXPECT_EQ(news::Crc32OfZeros(GetParam().length),
            Crc(std::string(static_cast<size_t>(GetParam().length), '\0')));
}

const ZeroRun kZeroRuns[] = {
    {"None", 0},     {"One", 1},
    {"Two", 2},      {"Three", 3},
    {"Seven", 7},    {"APowerOfTwo", 4096},
    {"Odd", 65'537}, {"AMebibyteAndSome", (1 << 20) + 13},
};
INSTANTIATE_TEST_SUITE_P(Lengths, ZeroRunTest, ::testing::ValuesIn(kZeroRuns),
                         [](const ::testing::TestParamInfo<ZeroRun>& info) { return info.param.name; });

// Pieces are folded in file order: the crc32 of a then b is not that of b then a.
TEST(KeptCrcTest, PiecesAreCombinedInTheirOrder) {
  const std::string a = fw_test::RandomBytes(3000, 1);
  const std::string b = fw_test::RandomBytes(1000, 2);
  EXPECT_EQ(news::Crc32Combine(Crc(a), Crc(b), 1000), Crc(a + b));
  EXPECT_EQ(news::Crc32Combine(Crc(b), Crc(a), 3000), Crc(b + a));
  EXPECT_NE(Crc(a + b), Crc(b + a));
  EXPECT_EQ(news::Crc32Combine(Crc(a), 0, 0), Crc(a));
  // Given in any order, pieces go where they are; zeros fill before, between and after them.
  std::string file(10000, '\0');
  file.replace(500, 3000, a);
  file.replace(7000, 1000, b);
  EXPECT_EQ(news::Crc32OfPlaced({{7000, 1000, Crc(b)}, {500, 3000, Crc(a)}}, 10000), Crc(file));
  EXPECT_EQ(news::Crc32OfPlaced({}, 10000), Crc(std::string(10000, '\0')));
}

// How a post's parts come to the assembler; the file is always 10000 bytes in parts of 2000.
struct Layout {
  const char* name;
  std::vector<int> parts;  // the parts given, in order, from 1
  int shiftedPart;         // a part (from 1) whose "=ypart" place starts `shift` bytes later; 0 for none
  int shift;
  bool inOrder;  // PlacesInOrder: each part after the one before, whole
};
void PrintTo(const Layout& c, std::ostream* os) { *os << c.name; }
class PlacedCrcTest : public ::testing::TestWithParam<Layout> {};

// The crc32 folded as the parts are placed is the crc32 of the file made, whether each part shows all its
// bytes or some are written over or cut at the end. Where the parts follow one another, the stream placed
// in place is the same file, with the same crc32.
TEST_P(PlacedCrcTest, TheCrcFoldedAsThePartsArePlacedIsThatOfTheFileMade) {
  const Layout& c = GetParam();
  const std::string content = fw_test::RandomBytes(10000, 3);
  const std::vector<std::string> texts = fw_test::YEncMultipart("clip.avi", content, 2000);
  std::string input;
  for (const int p : c.parts) {
    std::string text = texts[static_cast<size_t>(p - 1)];
    if (p == c.shiftedPart) {
      const size_t at = text.find("=ypart begin=") + 13;
      const size_t end = text.find(' ', at);
      text.replace(at, end - at, std::to_string(std::stoll(text.substr(at, end - at)) + c.shift));
    }
    input += text;
  }
  Code::YencDecoder decoder;
  std::string stream(input.size(), '\0');
  stream.resize(decoder.Decode(input.data(), input.size(), stream.data()));
  decoder.Finish();
  ASSERT_EQ(decoder.PartCrcs().size(), decoder.Parts().size());
  EXPECT_EQ(news::PlacesInOrder(decoder.Parts(), 10000), c.inOrder);

  fw_test::TempFolder folder;
  fw_test::WriteFileBytes(folder.File("stream"), stream);
  const int in = ::open(folder.File("stream").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(in, 0);
  uint32_t crc = 0;
  const bool placed =
      news::PlaceParts(in, folder.File("placed"), decoder.Parts(), 10000, {}, decoder.PartCrcs(), &crc);
  ::close(in);
  ASSERT_TRUE(placed);
  const std::string file = fw_test::ReadFileBytes(folder.File("placed"));
  ASSERT_EQ(file.size(), 10000u);
  EXPECT_EQ(crc, Crc(file));
  if (!c.inOrder) return;

  const int fd = ::open(folder.File("stream").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  uint32_t inPlace = 0;
  const bool moved = news::PlacePartsInPlace(fd, decoder.Parts(), 10000, {}, decoder.PartCrcs(), &inPlace);
  ::close(fd);
  ASSERT_TRUE(moved);
  EXPECT_TRUE(fw_test::ReadFileBytes(folder.File("stream")) == file);
  EXPECT_EQ(inPlace, crc);
}

const Layout kLayouts[] = {
    {"EveryPart", {1, 2, 3, 4, 5}, 0, 0, true},
    {"TheMiddleOneLacking", {1, 2, 4, 5}, 0, 0, true},
    {"TheFirstOneLacking", {2, 3, 4, 5}, 0, 0, true},
    {"TheLastOneLacking", {1, 2, 3, 4}, 0, 0, true},
    {"OnlyTheLastOne", {5}, 0, 0, true},
    {"OutOfOrder", {3, 1, 2}, 0, 0, false},
    {"OnePartTwice", {1, 2, 2, 3}, 0, 0, false},
    {"ALaterPartOverAnEarlierOne", {1, 2, 3}, 2, -500, false},
    {"APartLongerThanItsPlace", {1, 2, 5}, 5, 1000, false},
};
INSTANTIATE_TEST_SUITE_P(Layouts, PlacedCrcTest, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout>& info) { return info.param.name; });

// Parts of more than one copy block each, some lacking, the others following one another: the stream
// placed in place is the post's bytes with zeros where the lacking parts go, byte for byte, whatever the
// distance a part moves. A part that moves by less than its own length overlaps where it was.
struct BlockLayout {
  const char* name;
  std::vector<size_t> partBytes;  // each part's length, in order, from part 1
  std::vector<int> parts;         // the parts given, in order, from 1
};
void PrintTo(const BlockLayout& c, std::ostream* os) { *os << c.name; }
class PlacedInPlaceTest : public ::testing::TestWithParam<BlockLayout> {};

TEST_P(PlacedInPlaceTest, PartsOfManyBlocksMoveWhole) {
  const BlockLayout& c = GetParam();
  size_t size = 0;
  for (const size_t n : c.partBytes) size += n;
  const std::string content = fw_test::RandomBytes(size, 6);
  const std::vector<std::string> texts = fw_test::YEncMultipart("clip.avi", content, c.partBytes);
  std::string input;
  for (const int p : c.parts) input += texts[static_cast<size_t>(p - 1)];
  Code::YencDecoder decoder;
  std::string stream(input.size(), '\0');
  stream.resize(decoder.Decode(input.data(), input.size(), stream.data()));
  decoder.Finish();
  ASSERT_TRUE(news::PlacesInOrder(decoder.Parts(), static_cast<int64_t>(size)));
  std::string expected(size, '\0');
  for (const int p : c.parts) {
    size_t at = 0;
    for (int before = 1; before < p; ++before) at += c.partBytes[static_cast<size_t>(before - 1)];
    const size_t n = c.partBytes[static_cast<size_t>(p - 1)];
    expected.replace(at, n, content, at, n);
  }

  fw_test::TempFolder folder;
  fw_test::WriteFileBytes(folder.File("stream"), stream);
  const int fd = ::open(folder.File("stream").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  uint32_t crc = 0;
  const bool moved =
      news::PlacePartsInPlace(fd, decoder.Parts(), static_cast<int64_t>(size), {}, decoder.PartCrcs(), &crc);
  ::close(fd);
  ASSERT_TRUE(moved);
  EXPECT_TRUE(fw_test::ReadFileBytes(folder.File("stream")) == expected);
  EXPECT_EQ(crc, Crc(expected));
}

constexpr size_t kMiB = size_t{1} << 20;
const BlockLayout kBlockLayouts[] = {
    {"EqualPartsTheMiddleOneLacking", {kMiB + kMiB / 2, kMiB + kMiB / 2, kMiB + kMiB / 2}, {1, 3}},
    {"AShortPartLackingBeforeALongOne", {kMiB + kMiB / 2, 100'000, 2 * kMiB + kMiB / 2 + 7}, {1, 3}},
    {"ShortPartsLackingBeforeLongOnes", {100'000, 3 * kMiB + 11, 50'000, 2 * kMiB + 3, kMiB + 5}, {2, 4, 5}},
};
INSTANTIATE_TEST_SUITE_P(Layouts, PlacedInPlaceTest, ::testing::ValuesIn(kBlockLayouts),
                         [](const ::testing::TestParamInfo<BlockLayout>& info) { return info.param.name; });

// A kept record's checksum reads the file with the hash it was taken with: the crc32 form of this build, the
// BLAKE2b of the records before it. A form it does not know tells nothing.
TEST(KeptCrcTest, AFileIsReadAgainWithTheHashItsRecordUsed) {
  fw_test::TempFolder folder;
  const std::string bytes = fw_test::RandomBytes(70000, 4);
  const std::string file = folder.File("kept.rar");
  fw_test::WriteFileBytes(file, bytes);
  const std::optional<std::string> blake = fw::Blake2bHexOfFile(file);
  ASSERT_TRUE(blake);
  EXPECT_EQ(news::ChecksumLike(*blake, file), blake);
  EXPECT_EQ(news::ChecksumLike(news::KeptChecksumOf(0), file), news::KeptChecksumOf(Crc(bytes)));
  EXPECT_EQ(news::KeptChecksumOf(0x1234abcd), "crc32:1234abcd");
  EXPECT_EQ(news::ChecksumLike("md5:0123", file), std::nullopt);
  EXPECT_EQ(news::ChecksumLike(*blake, folder.File("gone.rar")), std::nullopt);
  EXPECT_EQ(news::CrcOfText(news::CrcText(0x0000beef)), 0x0000beefu);
  EXPECT_EQ(news::CrcOfText(""), std::nullopt);
}

// The crc32 a post gives for its whole file: a set's "=yend crc32=", or a lone part's; none without one.
TEST(KeptCrcTest, ThePostsWholeFileCrcIsTheOneItsTrailersGive) {
  const std::string content = fw_test::RandomBytes(6000, 5);
  const std::vector<std::string> parts = fw_test::YEncMultipart("clip.avi", content, 2000);
  struct Case {
    const char* label;
    std::string text;
    std::optional<uint32_t> posted;
  };
  const std::vector<Case> cases = {
      {"the last part of a set", parts[2], Crc(content)},
      {"a part of a set without it", fw_test::YEncWithoutFileCrc(parts[1]), std::nullopt},
      {"a single-part post", fw_test::YEncSingle("clip.avi", content), Crc(content)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Code::YencDecoder decoder;
    std::string out(c.text.size(), '\0');
    decoder.Decode(c.text.data(), c.text.size(), out.data());
    decoder.Finish();
    EXPECT_EQ(decoder.PostedCrc(), c.posted);
  }
}

}  // namespace
