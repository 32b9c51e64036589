#include "browser/FileRows.h"

#include <algorithm>

#include "framework/ListBox.h"
#include "framework/Text.h"
#include "news/HeaderAnalysis.h"

namespace FileRows {

namespace {

uint32_t RGB(int64_t r, int64_t g, int64_t b) {
  auto c = [](int64_t v) { return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 255)); };
  return (c(r) << 16) | (c(g) << 8) | c(b);
}

}  // namespace

std::string PercentCell(int64_t partsFound, int64_t totalParts, bool showZero) {
  std::string cell = ::PercentCell(partsFound, totalParts);
  if (!showZero && cell == "0") cell.clear();
  return cell;
}

Colors ParseColors(const std::string& text) {
  Colors c;
  if (text.empty()) return c;
  auto field = [&](int n) { return static_cast<int64_t>(fw::Val(fw::NthField(text, ",", n))); };
  c.unread = RGB(field(1), field(2), field(3));
  c.read = RGB(field(4), field(5), field(6));
  c.selected = RGB(field(7), field(8), field(9));
  return c;
}

uint32_t RowColor(bool selected, const std::string& percentCell, const std::string& statusCell,
                  const Colors& colors) {
  if (selected) return colors.selected;
  if (percentCell != kComplete) return kIncompleteColor;
  if (statusCell == kDownloaded) return colors.read;
  return colors.unread;
}

int FindRowByID(const fw::ListBox& list, int64_t id) { return list.FindRow(kID, std::to_string(id)); }

}  // namespace FileRows
