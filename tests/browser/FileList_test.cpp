// The file-list row cells and colour rules, without a window.
#include "browser/FileList.h"

#include <gtest/gtest.h>

#include "framework/Text.h"
#include "toolkit/CodeText.h"

namespace {

TEST(FileListCells, PercentCell) {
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
      {1, 8, true, "13"},                                // 12.5 rounds half up
      {2, 3, true, "67"},       {1, 2, false, "50"},
      {5, 0, true, "0"},  // no part count: nothing to divide by
      {0, 10, false, ""},       {301, 300, true, "100"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FileList::PercentCell(c.found, c.total, c.showZero), c.cell) << c.found << "/" << c.total;
}

TEST(FileListCells, SizeCellPadsAndRoundsAsTheNumberFormat) {
  EXPECT_EQ(FileList::SizeCell(5242880), "   5.0");
  EXPECT_EQ(FileList::SizeCell(0), "   0.0");
  EXPECT_EQ(FileList::SizeCell(12944670720), "12345.0");
  EXPECT_EQ(FileList::SizeCell(int64_t{5} << 40), "5242880.0");  // 64-bit sizes stay whole
  for (int64_t bytes = 0; bytes < 40'000'000; bytes += 9973) {
    EXPECT_EQ(FileList::SizeCell(bytes),
              Code::PadNumberForSorting(fw::Format(static_cast<double>(bytes) / 1048576, "###0.0")))
        << bytes;
  }
}

TEST(FileListCells, SizesSortAsTextByValueUpTo9999MB) {
  const std::string mb1000 = FileList::SizeCell(1048576000), mb2000 = FileList::SizeCell(2097152000),
                    mb5 = FileList::SizeCell(5242880), mb12345 = FileList::SizeCell(12944846028);
  EXPECT_LT(mb5, mb1000);
  EXPECT_LT(mb1000, mb2000);
  // Past 9999.9 MB the cell has no blank left and sorts as text among the others.
  EXPECT_EQ(mb12345, "12345.2");
  EXPECT_LT(mb1000, mb12345);
  EXPECT_LT(mb12345, mb2000);
}

TEST(FileListColors, ParseColors) {
  EXPECT_EQ(FileList::ParseColors(""), (FileList::Colors{0x000000, 0x00FF00, 0xFFFFFF}));
  EXPECT_EQ(FileList::ParseColors("255,0,0,0,0,255,0,0,0"), (FileList::Colors{0xFF0000, 0x0000FF, 0x000000}));
  EXPECT_EQ(FileList::ParseColors("1,2,3,4,5,6,7,8,9"), (FileList::Colors{0x010203, 0x040506, 0x070809}));
}

TEST(FileListColors, FirstRuleThatHoldsWins) {
  const FileList::Colors colors{0x111111, 0x222222, 0x333333};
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
    EXPECT_EQ(FileList::RowColor(c.selected, c.percent, c.status, colors), c.color) << c.percent << c.status;
}

}  // namespace
