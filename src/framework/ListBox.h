#pragma once
// A multi-column list in the original framework's manner: rows of text cells, three hidden cells per row
// (columns 97, 98 and 99), plain byte-order sorting that only happens when asked for, per-row text
// colours, and events as assignable functions. Each row keeps its texts in one block behind a table
// model, so lists of hundreds of thousands of files fill without a repaint, a re-sort or a string per
// cell.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/Control.h"

class QItemSelection;
class QTableView;

namespace fw {

class ListModel;
class ListEventFilter;

class ListBox final : public Control {
 public:
  enum Alignment { AlignDefault = 0, AlignLeft = 1, AlignCenter = 2, AlignRight = 3 };
  // Cells kept per row that never show.
  static constexpr int kFirstHiddenColumn = 97;
  static constexpr int kLastHiddenColumn = 99;

  ListBox(Window* window, const std::string& name, int left, int top, int width, int height, int columnCount,
          bool multipleSelection = false);
  ~ListBox() override;

  // Columns and headings.
  int ColumnCount() const;
  void SetColumnCount(int count);
  void SetHeadings(const std::string& tabSeparated);
  std::string Heading(int column) const;
  void SetHeading(int column, const std::string& text);
  bool HasHeading() const;  // off until set
  void HasHeading(bool show);
  void SetHasHeading(bool show) { HasHeading(show); }
  // "69,27,39": one integer per column, in pixels. On input blanks are ignored, an empty entry keeps
  // that column's width, "n%" is a share of the list's width and "*" shares what is left equally.
  std::string ColumnWidths() const;
  void SetColumnWidths(const std::string& widths);
  Alignment ColumnAlignment(int column) const;
  void SetColumnAlignment(int column, Alignment alignment);

  // Rows. Cell and SetCell take a visible column or a hidden one (97-99); a row or column out of range
  // throws std::out_of_range, as the original raised its out-of-bounds error.
  void AddRow(const std::string& firstCell);
  void AddRow(const std::vector<std::string>& cells);
  // Lets AddRow({"a", "b"}) mean two cells rather than one string built from two pointers.
  void AddRow(std::initializer_list<std::string> cells) { AddRow(std::vector<std::string>(cells)); }
  // Appends a row whose texts are copied straight into it, the hidden cells (97, 98, 99, as many as
  // given) included: a fill of many rows makes no string per cell. Visible cells missing are empty.
  void AddRowTexts(std::span<const std::string_view> cells, std::span<const std::string_view> hidden = {});
  void InsertRow(int row, const std::string& firstCell);  // row is clamped to 0..ListCount()
  void RemoveRow(int row);
  // Bulk removal: every row in rows (any order, repeats allowed; out-of-range ones are ignored), or every
  // row for which remove(row) is true (asked once per row, rows numbered as before the removal). The view
  // is updated once and Change fires at most once.
  void RemoveRows(const std::vector<int>& rows);
  void RemoveRowsIf(const std::function<bool(int row)>& remove);
  void DeleteAllRows();
  int ListCount() const;
  int LastIndex() const { return lastIndex_; }  // the row last added or inserted, -1 when none
  std::string Cell(int row, int column) const;
  // The same text without a copy; valid until the row changes or goes.
  std::string_view CellText(int row, int column) const;
  // With a CellTextColor hook the colour may follow any cell of the row, so a changed cell repaints the
  // whole row.
  void SetCell(int row, int column, const std::string& text);
  // Widens a visible column, never narrows it, until the cell's text shows whole rather than cut.
  void FitColumnToCell(int row, int column);

  // The column whose cells name their rows (a browser's hidden ID cell), or -1. FindRow on it answers
  // from an index kept up to date as rows are added, inserted, changed, removed, sorted and moved,
  // instead of reading the rows from the top: a scan updates rows of a list of hundreds of thousands by
  // their IDs.
  void SetKeyColumn(int column);
  int KeyColumn() const { return keyColumn_; }
  // The first row from the top whose cell in column reads exactly text, or -1.
  int FindRow(int column, std::string_view text) const;
  // For tests: the rows FindRow has read one by one from the top, its index having no answer (another
  // column, no key column, or keys sharing a hash), since the list was made.
  int64_t RowsReadToFind() const { return rowsReadToFind_; }

  // Text colour 0xRRGGBB of a row, also when it is selected; the CellTextColor hook wins over it.
  void SetRowTextColor(int row, std::optional<uint32_t> rgb);
  std::optional<uint32_t> RowTextColor(int row) const;

  // Selection, kept per row: Selected and SelectedCount cost O(1), ListIndex O(1) once known.
  int ListIndex() const;       // lowest selected row, -1 when none
  void SetListIndex(int row);  // leaves exactly that row selected; -1 or out of range clears
  bool Selected(int row) const;
  void SetSelected(int row, bool selected);
  // Bulk selection: selects or deselects every row in rows (out-of-range ones are ignored), or every row
  // for which pick(row) is true; Change fires once if anything changed. A single-selection list keeps
  // only the first row picked.
  void SetSelected(const std::vector<int>& rows, bool selected);
  void SelectRowsIf(const std::function<bool(int row)>& pick, bool selected = true);
  int SelectedCount() const;
  bool MultipleSelection() const { return multipleSelection_; }

  // Sorting. Cells compare as plain bytes (no locale, no case folding, no numeric order) and the sort
  // is stable; nothing sorts on insert. Directions are kept per column: +1 ascending, -1 descending.
  int SortedColumn() const { return sortedColumn_; }
  void SetSortedColumn(int column);  // -1: none. Does not sort by itself.
  int ColumnSortDirection() const;   // of the sorted column
  void SetColumnSortDirection(int direction);
  int ColumnSortDirection(int column) const;
  void SetColumnSortDirection(int column, int direction);
  void Sort();

  // Scrolling: the top visible row.
  void ScrollToRow(int row);
  int ScrollPosition() const;
  void SetScrollPosition(int row);

  // Rows the user drags within the list move to where they are dropped; off until set.
  void SetEnableDragReorder(bool enable);
  bool EnableDragReorder() const { return dragReorder_; }
  // Moves rows (any order, repeats and out-of-range ones ignored) to stand, in their present order,
  // before the row now at index before (ListCount() or more: the end). Cells, hidden cells, colours and
  // selection go with them. Where a drag within a reorderable list ends.
  void MoveRows(const std::vector<int>& rows, int before);

  // Drops of text items raise DropObject only once this is on.
  void AcceptTextDrop(bool accept);
  bool AcceptsTextDrop() const { return acceptTextDrop_; }

  // Repaints now, with the rows added since the last pass of the event loop.
  void Refresh();

  // The view, brought up to date with the rows added so far (for tests and the rare direct tweak).
  QTableView* View() const;

  // Events.
  std::function<void()> Change;  // selection changed, by the user or by code, or selected rows went away
  std::function<void()> DoubleClick;
  // Delete and Backspace arrive as 127, Return as 13, arrows as 28-31, printable keys as themselves;
  // returning true consumes the key.
  std::function<bool(char key)> KeyDown;
  // Called for each selected row when a drag starts, text preset to the row's first cell; rows for which
  // it returns false are left out, and no drag starts when none is left.
  std::function<bool(int row, std::string& text)> DragRow;
  std::function<void(const std::vector<std::string>& texts)> DropObject;
  // Decides the order of two rows for one column (result <0, 0, >0) and returns true, or returns false
  // to leave the pair to the plain text comparison.
  std::function<bool(int row1, int row2, int column, int& result)> CompareRows;
  // A key worked out once per row before a sort, so a column of sizes or dates is not parsed again in
  // every comparison. Asked once for every row of the sorted column; rows it declines (returns false)
  // sort before the rest, and a column it declines for every row sorts by CompareRows and the text.
  // Equal keys keep their order.
  std::function<bool(int row, int column, double& key)> SortKey;
  std::function<std::optional<uint32_t>(int row, int column)> CellTextColor;

  // Framework internals used by the model and the event filter.
  void HandleSelectionChanged();
  void ApplySelectionDelta(const QItemSelection& selected, const QItemSelection& deselected);
  void HandleHeadingClicked(int column);

 private:
  friend class ListModel;
  void Flush() const;
  void RemoveMarked(const std::vector<char>& drop);
  void FireChange();
  void SelectRuns(const std::vector<char>& pick, bool selected);
  void CheckRow(int row) const;
  int CellSlot(int row, int column) const;
  void SortTexts(int column, bool ascending, std::vector<int>& order) const;
  void UpdateSortIndicator();
  void UpdateAcceptDrops();
  // The key index: a row's key cell now holds text (the rows' other keys unchanged), or the rows moved
  // in a way the index does not follow, so it is built again when next asked.
  void NoteKey(int row, std::string_view text) const;
  void DropKeys() const;
  void BuildKeys() const;

  QTableView* view_;
  ListModel* model_;
  ListEventFilter* filter_;
  bool multipleSelection_;
  bool acceptTextDrop_ = false;
  bool dragReorder_ = false;
  int lastIndex_ = -1;
  int sortedColumn_ = -1;
  std::vector<int> sortDirections_;
  int muteChange_ = 0;
  int ignoreDelta_ = 0;  // the per-row flags are being set by the list itself
  int selectedCount_ = 0;
  mutable int firstSelected_ = -1;  // lowest selected row; valid while firstKnown_
  mutable bool firstKnown_ = true;
  int keyColumn_ = -1;
  // Hash of a key text -> its topmost row - keyShift_. Rows inserted at the top only raise keyShift_, so
  // a scan's new rows keep the index valid; rows whose keys share a hash are found by reading the rows.
  mutable std::unordered_map<size_t, int> keyRows_;
  mutable int keyShift_ = 0;
  mutable bool keysValid_ = false;
  mutable int64_t rowsReadToFind_ = 0;
};

}  // namespace fw
