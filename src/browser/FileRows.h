#pragma once
// The browsers' file-list row: seven visible text cells and three hidden ones, written alike by the
// loader, the header analysis and the row exchange between the two browsers, and the colour rules that
// read it. A row is complete exactly when its percent cell reads "100".
#include <cstdint>
#include <string>

namespace fw {
class ListBox;
}  // namespace fw

namespace FileRows {

// Cells of a row.
inline constexpr int kType = 0;
inline constexpr int kPercent = 1;
inline constexpr int kSize = 2;
inline constexpr int kDate = 3;
inline constexpr int kSubject = 4;
inline constexpr int kFrom = 5;
inline constexpr int kStatus = 6;
inline constexpr int kTotalParts = 97;
inline constexpr int kExt = 98;
inline constexpr int kID = 99;

inline constexpr int kColumnCount = 7;
inline constexpr const char* kHeadings = "Type\t%\tMB\tDate\tSubject\tFrom\tStatus\t";
inline constexpr const char* kComplete = "100";
inline constexpr const char* kDownloaded = "Downloaded";
inline constexpr const char* kUnknownType = "???";

// PartsFound / TotalParts x 100 as the header analysis writes it ("100" only for a file with all its
// parts); showZero false leaves a 0 out, as the loader's "##" does.
std::string PercentCell(int64_t partsFound, int64_t totalParts, bool showZero);

// The three text colours of a list as 0xRRGGBB.
struct Colors {
  uint32_t unread = 0x000000;
  uint32_t read = 0x00FF00;
  uint32_t selected = 0xFFFFFF;
  bool operator==(const Colors&) const = default;
};
inline constexpr uint32_t kIncompleteColor = 0xFF0000;

// The settings text: nine numbers joined by ",", red, green and blue of the unread, the read and the
// selected colour; empty gives the defaults.
Colors ParseColors(const std::string& text);

// The colour of every cell of a row: selected, else red while incomplete, else read or unread.
uint32_t RowColor(bool selected, const std::string& percentCell, const std::string& statusCell,
                  const Colors& colors);

// The first row from the top whose hidden ID cell holds id (written as plain decimal digits), or -1.
// Answered from the list's key index when the ID cell is its key column.
int FindRowByID(const fw::ListBox& list, int64_t id);

}  // namespace FileRows
