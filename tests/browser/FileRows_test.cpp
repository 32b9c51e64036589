// The file-list row cells as the loader writes them, and the colour rules, without a window.
#include "browser/FileRows.h"

#include <gtest/gtest.h>

#include "news/HeaderAnalysis.h"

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
