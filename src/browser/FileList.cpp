#include "browser/FileList.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "framework/Database.h"
#include "framework/ListBox.h"
#include "framework/RecordSet.h"
#include "framework/Text.h"
#include "framework/Thread.h"
#include "toolkit/CodeText.h"

namespace FileList {

namespace {

constexpr int64_t kMB = 1024 * 1024;
// Walks over the list let the other threads run this often: a yield per row would cost more than the
// walk itself on a list of a few hundred thousand files.
constexpr int kRowsPerYield = 256;

uint32_t RGB(int64_t r, int64_t g, int64_t b) {
  auto c = [](int64_t v) { return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 255)); };
  return (c(r) << 16) | (c(g) << 8) | c(b);
}

}  // namespace

std::string PercentCell(int64_t partsFound, int64_t totalParts, bool showZero) {
  int64_t percent = 0;
  if (totalParts > 0 && partsFound > 0) {
    // Exact rounding of found * 100 / total, as the number format rounds the quotient.
    percent = (partsFound * 200 + totalParts) / (2 * totalParts);
    // "100" is what the download and the colours trust: 299 of 300 is not complete.
    if (partsFound < totalParts && percent >= 100) percent = 99;
  }
  if (percent == 0 && !showZero) return {};
  return std::to_string(percent);
}

std::string SizeCell(int64_t totalBytes) {
  if (totalBytes < 0)
    return Code::PadNumberForSorting(fw::Format(static_cast<double>(totalBytes) / kMB, "###0.0"));
  // Tenths of a megabyte, rounded half up; a byte count over a power of two never falls exactly on a
  // half, so this is what the number format gives.
  const int64_t tenths = (totalBytes * 20 + kMB) / (2 * kMB);
  std::string text = std::to_string(tenths / 10);
  text += '.';
  text += static_cast<char>('0' + tenths % 10);
  return Code::PadNumberForSorting(text);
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

int FindRowByID(const fw::ListBox& list, int64_t id) {
  for (int row = 0; row < list.ListCount(); ++row) {
    if (fw::ValInt64(list.Cell(row, kID)) == id) return row;
    if ((row + 1) % kRowsPerYield == 0) fw::Thread::YieldCurrent();
  }
  return -1;
}

namespace {

std::unique_ptr<fw::RecordSet> SelectFilesRow(fw::Database& db, int64_t filesID) {
  auto rs = db.Select("Select * from Files where ID=?", {filesID});
  if (!rs || rs->Eof()) return nullptr;
  return rs;
}

}  // namespace

bool InsertFilesRow(fw::ListBox& list, fw::Database& db, int64_t filesID) {
  auto rs = SelectFilesRow(db, filesID);
  if (!rs) return false;
  const std::string ext = rs->Field("Ext").StringValue();
  std::string type = kUnknownType;
  if (auto types = db.Select("Select * from FileTypes where Ext=?", {ext}); types && !types->Eof())
    type = types->Field("Name").StringValue();
  const int64_t totalParts = rs->Field("TotalParts").IntegerValue();
  list.InsertRow(0, type);
  list.SetCell(0, kPercent, PercentCell(rs->Field("PartsFound").IntegerValue(), totalParts, true));
  list.SetCell(0, kSize, SizeCell(rs->Field("TotalBytes").IntegerValue()));
  list.SetCell(0, kDate, rs->Field("TheDate").StringValue());
  list.SetCell(0, kSubject, rs->Field("Subject").StringValue());
  list.SetCell(0, kFrom, rs->Field("Poster").StringValue());
  list.SetCell(0, kStatus, rs->Field("Status").StringValue());
  list.SetCell(0, kTotalParts, std::to_string(totalParts));
  list.SetCell(0, kExt, ext);
  list.SetCell(0, kID, std::to_string(rs->Field("ID").IntegerValue()));
  return true;
}

bool UpdateFilesRow(fw::ListBox& list, fw::Database& db, int64_t filesID) {
  auto rs = SelectFilesRow(db, filesID);
  if (!rs) return false;
  const int row = FindRowByID(list, filesID);
  if (row < 0 || row >= list.ListCount()) return false;
  list.SetCell(
      row, kPercent,
      PercentCell(rs->Field("PartsFound").IntegerValue(), rs->Field("TotalParts").IntegerValue(), true));
  list.SetCell(row, kSize, SizeCell(rs->Field("TotalBytes").IntegerValue()));
  list.SetCell(row, kStatus, rs->Field("Status").StringValue());
  return true;
}

}  // namespace FileList
