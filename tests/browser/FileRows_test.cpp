// The file-list row cells as the loader writes them, and the colour rules, without a window.
#include "browser/FileRows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "framework/Text.h"
#include "news/HeaderAnalysis.h"
#include "toolkit/CodeText.h"

namespace {

TEST(FileRowsCells, PercentCell) {
  struct Case {
    int64_t found, total;
    bool showZero;
    const char* cell;
  };
  const Case cases[] = {
      {1, 300, false, ""},                               // 0.33 % formats to nothing with "##"
      {1, 300, true, "0"},                               // and to "0" with "##0"
      {300, 300, false, "100"}, {299, 300, true, "99"},  // 99.67 % is not complete
      {199, 200, true, "99"},                            // 99.5 % neither
      {1, 8, true, "12"},       {2, 3, true, "66"},
      {1, 2, false, "50"},      {5, 0, true, "0"},  // no part count: nothing to divide by
      {0, 10, false, ""},       {301, 300, true, "100"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FileRows::PercentCell(c.found, c.total, c.showZero), c.cell) << c.found << "/" << c.total;
}

TEST(FileRowsCells, SizesSortAsTextByValueUpTo9999MB) {
  EXPECT_EQ(SizeCell(5242880), "   5.0");
  const std::string mb1000 = SizeCell(1048576000), mb2000 = SizeCell(2097152000), mb5 = SizeCell(5242880),
                    mb12345 = SizeCell(12944846028);
  EXPECT_LT(mb5, mb1000);
  EXPECT_LT(mb1000, mb2000);
  // Past 9999.9 MB the cell has no blank left and sorts as text among the others.
  EXPECT_EQ(mb12345, "12345.2");
  EXPECT_LT(mb1000, mb12345);
  EXPECT_LT(mb12345, mb2000);
}

// The size cell is worked out from the byte count without the general formatter; it must read exactly
// as "###0.0" (half up on the value's shortest decimal) padded to six, on both sides of every rounding
// boundary and past the range it works out itself.
TEST(FileRowsCells, SizeCellReadsAsTheFormatPattern) {
  const auto viaFormat = [](int64_t bytes) {
    return Code::PadNumberForSorting(fw::Format(static_cast<double>(bytes) / 1024 / 1024, "###0.0"));
  };
  struct Case {
    int64_t bytes;
    const char* cell;
  };
  const Case cases[] = {
      {0, "   0.0"},          {10001, "   0.0"},
      {52428, "   0.0"},      {52429, "   0.1"},
      {12845056, "  12.3"},   {12740198, "  12.1"},
      {12740199, "  12.2"},   {1048523571, " 999.9"},
      {1048523572, "1000.0"}, {1099511627776, "1048576.0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SizeCell(c.bytes), c.cell) << c.bytes;
    EXPECT_EQ(viaFormat(c.bytes), c.cell) << c.bytes;
  }
  std::vector<int64_t> bytes;
  for (int64_t j = 0; j < 20000; ++j) {
    const int64_t boundary = (2 * j + 1) * (int64_t{1} << 20) / 20;  // x.x5 MB, rounded down
    for (int64_t d = -2; d <= 2; ++d) bytes.push_back(boundary + d);
  }
  std::mt19937_64 rng(16);
  for (int i = 0; i < 20000; ++i) bytes.push_back(static_cast<int64_t>(rng() >> (14 + i % 40)));
  for (int64_t top : {int64_t{1} << 50, int64_t{1} << 53, INT64_MAX})
    for (int64_t d = -3; d <= 0; ++d) bytes.push_back(top + d);
  bytes.push_back(-1048576);
  for (int64_t b : bytes) ASSERT_EQ(SizeCell(b), viaFormat(b)) << b;
}

TEST(FileRowsColors, ParseColors) {
  EXPECT_EQ(FileRows::ParseColors(""), (FileRows::Colors{0x000000, 0x00FF00, 0xFFFFFF}));
  EXPECT_EQ(FileRows::ParseColors("255,0,0,0,0,255,0,0,0"), (FileRows::Colors{0xFF0000, 0x0000FF, 0x000000}));
  EXPECT_EQ(FileRows::ParseColors("1,2,3,4,5,6,7,8,9"), (FileRows::Colors{0x010203, 0x040506, 0x070809}));
}

TEST(FileRowsColors, FirstRuleThatHoldsWins) {
  const FileRows::Colors colors{0x111111, 0x222222, 0x333333};
  struct Case {
    bool selected;
    const char* percent;
    const char* status;
    uint32_t color;
  };
  const Case cases[] = {
      {true, "45", "Incomplete", 0x333333},  // selected before incomplete
      {true, "100", "Downloaded", 0x333333},
      {false, "96", "Downloaded", 0xFF0000},  // incomplete before downloaded
      {false, "", "New", 0xFF0000},
      {false, "100", "Downloaded", 0x222222},
      {false, "100", "New", 0x111111},
      {false, "100", "Ready", 0x111111},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FileRows::RowColor(c.selected, c.percent, c.status, colors), c.color) << c.percent << c.status;
}

}  // namespace
