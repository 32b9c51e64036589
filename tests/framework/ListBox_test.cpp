#include "framework/ListBox.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QDataStream>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QMimeData>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolTip>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/Application.h"
#include "framework/Window.h"
#include "support/TestApp.h"

namespace {

using Texts = std::vector<std::string>;

class ListBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fw_test::EnsureApp();
    window_ = new fw::Window("Test");
    window_->SetWidth(500);
    window_->SetHeight(400);
  }
  void TearDown() override { delete window_; }

  fw::ListBox* MakeList(int columns, bool multiple = false) {
    auto* list =
        new fw::ListBox(window_, "List" + std::to_string(++made_), 10, 10, 400, 300, columns, multiple);
    list->Change = [this] { ++changes_; };
    return list;
  }

  // Shows the window so clicks land on laid-out headings and rows.
  void ShowWindow() {
    window_->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_->Widget()));
  }

  static Texts Column(const fw::ListBox& list, int column) {
    Texts out;
    for (int r = 0; r < list.ListCount(); ++r) out.push_back(list.Cell(r, column));
    return out;
  }

  static void ClickHeading(fw::ListBox& list, int column) {
    QHeaderView* h = list.View()->horizontalHeader();
    const QPoint p(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier, p);
  }

  static void ClickRow(fw::ListBox& list, int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTableView* v = list.View();
    const QRect r = v->visualRect(v->model()->index(row, 0));
    QTest::mouseClick(v->viewport(), Qt::LeftButton, mods, r.center());
  }

  fw::Window* window_ = nullptr;
  int changes_ = 0;
  int made_ = 0;
};

// Cells compare as plain bytes: blanks before digits, capitals before small letters, no numeric order,
// and equal keys keep their order in both directions.
TEST_F(ListBoxTest, SortComparesPlainBytesAndIsStable) {
  struct Case {
    const char* name;
    Texts keys;
    int direction;
    Texts wantKeys;
  };
  const Case cases[] = {
      {"padded numbers", {" 12.0", "100.0", "   5.0", "  7.5"}, 1, {"   5.0", "  7.5", " 12.0", "100.0"}},
      {"unpadded numbers", {"9", "100", "10", "2"}, 1, {"10", "100", "2", "9"}},
      {"mixed case",
       {"apple", "Banana", "cherry", "Apple", "banana"},
       1,
       {"Apple", "Banana", "apple", "banana", "cherry"}},
      {"mixed case descending",
       {"apple", "Banana", "cherry", "Apple"},
       -1,
       {"cherry", "apple", "Banana", "Apple"}},
      {"utf-8 after ascii", {"\xc3\xa9t\xc3\xa9", "zoo", "Zoo"}, 1, {"Zoo", "zoo", "\xc3\xa9t\xc3\xa9"}},
      {"prefix first", {"abc", "ab", "", "a"}, 1, {"", "a", "ab", "abc"}},
      {"a zero byte after a prefix",
       {std::string("ab\0", 3), "ab", "ab\x01"},
       1,
       {"ab", std::string("ab\0", 3), "ab\x01"}},
      {"long texts alike in their first bytes",
       {"Holiday pictures 2", "Holiday pictures 10", "Holiday", "Holiday pictures", "Holiday pictures 1"},
       1,
       {"Holiday", "Holiday pictures", "Holiday pictures 1", "Holiday pictures 10", "Holiday pictures 2"}},
      {"eight bytes then more",
       {"12345678b", "12345678", "12345678a", "1234567"},
       -1,
       {"12345678b", "12345678a", "12345678", "1234567"}},
  };
  for (const Case& c : cases) {
    fw::ListBox* list = MakeList(2);
    for (const auto& k : c.keys) list->AddRow(k);
    list->SetSortedColumn(0);
    list->SetColumnSortDirection(c.direction);
    list->Sort();
    EXPECT_EQ(Column(*list, 0), c.wantKeys) << c.name;
  }

  struct StableCase {
    int direction;
    Texts wantTags;
  };
  for (const StableCase& c :
       {StableCase{1, {"1", "3", "4", "0", "2"}}, StableCase{-1, {"0", "2", "1", "3", "4"}}}) {
    fw::ListBox* list = MakeList(2);
    const Texts keys = {"b", "a", "b", "a", "a"};
    for (size_t i = 0; i < keys.size(); ++i) list->AddRow({keys[i], std::to_string(i)});
    list->SetSortedColumn(0);
    list->SetColumnSortDirection(0, c.direction);
    list->Sort();
    EXPECT_EQ(Column(*list, 1), c.wantTags) << "direction " << c.direction;
  }
}

TEST_F(ListBoxTest, CompareRowsHookDecidesItsColumnsOnly) {
  fw::ListBox* list = MakeList(2);
  for (const auto& [name, size] : {std::pair{"b", "100"}, {"c", "9"}, {"a", "20"}})
    list->AddRow({name, size});
  list->CompareRows = [list](int r1, int r2, int column, int& result) {
    if (column != 1) return false;
    result = std::stoi(list->Cell(r1, 1)) - std::stoi(list->Cell(r2, 1));
    return true;
  };
  list->SetSortedColumn(1);
  list->Sort();
  EXPECT_EQ(Column(*list, 1), (Texts{"9", "20", "100"}));
  list->SetSortedColumn(0);
  list->Sort();
  EXPECT_EQ(Column(*list, 0), (Texts{"a", "b", "c"}));
}

TEST_F(ListBoxTest, HeadingClickSortsAndTogglesDirection) {
  fw::ListBox* list = MakeList(2);
  list->SetHeadings("Name\tSize");
  list->HasHeading(true);
  for (const auto& [name, size] : {std::pair{"b", "2"}, {"a", "3"}, {"c", "1"}}) list->AddRow({name, size});
  ShowWindow();

  struct Step {
    int clicked;
    int wantColumn;
    int wantDirection;
    Texts wantNames;
  };
  const Step steps[] = {
      {1, 1, 1, {"c", "b", "a"}}, {1, 1, -1, {"a", "b", "c"}}, {1, 1, 1, {"c", "b", "a"}},
      {0, 0, 1, {"a", "b", "c"}}, {0, 0, -1, {"c", "b", "a"}},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    ClickHeading(*list, steps[i].clicked);
    EXPECT_EQ(list->SortedColumn(), steps[i].wantColumn) << "step " << i;
    EXPECT_EQ(list->ColumnSortDirection(), steps[i].wantDirection) << "step " << i;
    EXPECT_EQ(Column(*list, 0), steps[i].wantNames) << "step " << i;
  }
  const QHeaderView* h = list->View()->horizontalHeader();
  EXPECT_EQ(h->sortIndicatorSection(), 0);
  EXPECT_EQ(h->sortIndicatorOrder(), Qt::DescendingOrder);
}

TEST_F(ListBoxTest, HiddenCellsColoursSelectionAndLastIndexFollowRows) {
  fw::ListBox* list = MakeList(2, true);
  const Texts names = {"d", "b", "e", "a", "c"};
  for (const auto& n : names) {
    list->AddRow(n);
    const int r = list->LastIndex();
    list->SetCell(r, 97, "h97-" + n);
    list->SetCell(r, 98, "h98-" + n);
    list->SetCell(r, 99, "h99-" + n);
  }
  EXPECT_EQ(list->LastIndex(), 4);
  list->SetRowTextColor(1, 0xff0000);  // "b"
  list->SetSelected(0, true);          // "d"
  list->SetSelected(2, true);          // "e"
  changes_ = 0;

  list->SetSortedColumn(0);
  list->Sort();

  ASSERT_EQ(Column(*list, 0), (Texts{"a", "b", "c", "d", "e"}));
  for (int r = 0; r < list->ListCount(); ++r) {
    const std::string n = list->Cell(r, 0);
    EXPECT_EQ(list->Cell(r, 97), "h97-" + n);
    EXPECT_EQ(list->Cell(r, 98), "h98-" + n);
    EXPECT_EQ(list->Cell(r, 99), "h99-" + n);
    EXPECT_EQ(list->RowTextColor(r), n == "b" ? std::optional<uint32_t>(0xff0000) : std::nullopt) << n;
    EXPECT_EQ(list->Selected(r), n == "d" || n == "e") << n;
  }
  EXPECT_EQ(list->ListIndex(), 3);
  EXPECT_EQ(list->SelectedCount(), 2);
  EXPECT_EQ(list->LastIndex(), 2);  // "c" was added last
  EXPECT_EQ(changes_, 0) << "a sort keeps the same rows selected";
  // The view shows the colour at the row's new place.
  const QVariant fg = list->View()->model()->index(1, 0).data(Qt::ForegroundRole);
  EXPECT_EQ(fg.value<QColor>(), QColor(0xff, 0, 0));
}

// A row's visible and hidden texts stay in their own cells whether the row came whole or was built up,
// when one cell is rewritten and when the column count changes.
TEST_F(ListBoxTest, RowTextsKeepTheirCells) {
  fw::ListBox* list = MakeList(3);
  const std::string_view full[] = {"a", "b", "c", "dropped"};
  const std::string_view hidden[] = {"h97", "h98", "h99"};
  list->AddRowTexts(full, hidden);
  const std::string_view some[] = {"only"};
  const std::string_view oneHidden[] = {"x97"};
  list->AddRowTexts(some, oneHidden);
  list->AddRowTexts(some);
  const auto texts = [&](int row) {
    Texts out;
    for (int c : {0, 1, 2, 97, 98, 99}) out.push_back(list->Cell(row, c));
    return out;
  };
  EXPECT_EQ(texts(0), (Texts{"a", "b", "c", "h97", "h98", "h99"}));
  EXPECT_EQ(texts(1), (Texts{"only", "", "", "x97", "", ""}));
  EXPECT_EQ(texts(2), (Texts{"only", "", "", "", "", ""}));
  EXPECT_EQ(list->LastIndex(), 2);

  list->SetCell(0, 1, "a longer text than the block had room for");
  list->SetCell(0, 98, "");
  list->SetCell(2, 99, "set");
  list->SetCell(0, 2, "C");  // as long as before
  list->SetCell(0, 97, "H97");
  EXPECT_EQ(texts(0), (Texts{"a", "a longer text than the block had room for", "C", "H97", "", "h99"}));
  list->SetCell(0, 2, "c");
  list->SetCell(0, 97, "h97");
  EXPECT_EQ(texts(0), (Texts{"a", "a longer text than the block had room for", "c", "h97", "", "h99"}));
  EXPECT_EQ(texts(2), (Texts{"only", "", "", "", "", "set"}));
  EXPECT_EQ(list->CellText(0, 97), "h97");

  list->SetColumnCount(5);
  EXPECT_EQ(texts(0), (Texts{"a", "a longer text than the block had room for", "c", "h97", "", "h99"}));
  EXPECT_EQ(list->Cell(0, 4), "");
  list->SetCell(0, 4, "e");
  list->SetColumnCount(2);
  EXPECT_EQ(list->Cell(0, 1), "a longer text than the block had room for");
  EXPECT_EQ(list->Cell(0, 99), "h99");
  EXPECT_EQ(list->Cell(2, 99), "set");
  list->SetColumnCount(3);
  EXPECT_EQ(list->Cell(0, 2), "") << "a dropped column comes back empty";
  EXPECT_EQ(list->View()->model()->index(0, 1).data().toString(),
            QString("a longer text than the block had room for"));
}

TEST_F(ListBoxTest, RowsAddedAfterSortStayWhereTheyWereAdded) {
  fw::ListBox* list = MakeList(1);
  for (const char* n : {"m", "c", "x"}) list->AddRow(n);
  list->SetSortedColumn(0);
  list->Sort();
  list->AddRow("a");
  list->InsertRow(1, "zz");
  EXPECT_EQ(list->LastIndex(), 1);
  fw::DoEvents();
  EXPECT_EQ(Column(*list, 0), (Texts{"c", "zz", "m", "x", "a"}));
  EXPECT_EQ(list->View()->model()->rowCount(), 5);
  EXPECT_EQ(list->View()->model()->index(4, 0).data().toString(), QString("a"));
}

TEST_F(ListBoxTest, AddedRowsReachTheViewInOneBatch) {
  fw::ListBox* list = MakeList(3);
  QAbstractItemModel* model = list->View()->model();
  int inserts = 0;
  QObject::connect(model, &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
  for (int i = 0; i < 1000; ++i) list->AddRow({std::to_string(i), "x", "y"});
  EXPECT_EQ(list->ListCount(), 1000);
  EXPECT_EQ(list->Cell(999, 0), "999");
  ASSERT_TRUE(fw_test::RunUntil([&] { return model->rowCount() == 1000; }, 5000));
  EXPECT_EQ(inserts, 1);
}

TEST_F(ListBoxTest, CellsAndRowsEdges) {
  fw::ListBox* list = MakeList(3);
  list->AddRow({"a", "b", "c", "dropped"});
  list->AddRow({"only"});
  list->AddRow("first");
  EXPECT_EQ(list->ColumnCount(), 3);
  EXPECT_EQ(Column(*list, 2), (Texts{"c", "", ""}));
  list->SetCell(1, 2, "set");
  EXPECT_EQ(list->Cell(1, 2), "set");
  EXPECT_EQ(list->View()->model()->index(1, 2).data().toString(), QString("set"));
  EXPECT_EQ(list->Cell(1, 98), "");

  struct Bad {
    int row;
    int column;
  };
  for (const Bad& b : {Bad{-1, 0}, Bad{3, 0}, Bad{0, 3}, Bad{0, 96}, Bad{0, 100}, Bad{0, -1}}) {
    EXPECT_THROW(list->Cell(b.row, b.column), std::out_of_range) << b.row << "," << b.column;
    EXPECT_THROW(list->SetCell(b.row, b.column, "x"), std::out_of_range) << b.row << "," << b.column;
  }
  EXPECT_THROW(list->RemoveRow(3), std::out_of_range);

  list->RemoveRow(0);
  EXPECT_EQ(Column(*list, 0), (Texts{"only", "first"}));
  EXPECT_EQ(list->LastIndex(), 1);
  list->InsertRow(99, "end");  // clamped to an append
  EXPECT_EQ(Column(*list, 0), (Texts{"only", "first", "end"}));
  list->SetColumnCount(4);
  EXPECT_EQ(list->Cell(0, 3), "");
  EXPECT_EQ(list->View()->model()->columnCount(), 4);
  list->SetColumnCount(2);
  EXPECT_THROW(list->Cell(0, 2), std::out_of_range);
  EXPECT_EQ(list->Cell(0, 1), "");
  const std::string widths = list->ColumnWidths();
  EXPECT_EQ(std::count(widths.begin(), widths.end(), ','), 1) << widths;
  list->DeleteAllRows();
  EXPECT_EQ(list->ListCount(), 0);
  EXPECT_EQ(list->LastIndex(), -1);
  EXPECT_EQ(list->View()->model()->rowCount(), 0);
}

TEST_F(ListBoxTest, ChangeFiresForCodeAndForVanishingSelection) {
  struct Case {
    const char* name;
    bool multiple;
    int selectedBefore;  // -1: none
    std::function<void(fw::ListBox&)> act;
    int wantChanges;
    int wantListIndex;
  };
  const Case cases[] = {
      {"SetListIndex", false, -1, [](fw::ListBox& l) { l.SetListIndex(2); }, 1, 2},
      {"SetListIndex moves", false, 1, [](fw::ListBox& l) { l.SetListIndex(3); }, 1, 3},
      {"SetListIndex -1 clears", false, 1, [](fw::ListBox& l) { l.SetListIndex(-1); }, 1, -1},
      {"SetSelected", true, -1, [](fw::ListBox& l) { l.SetSelected(3, true); }, 1, 3},
      {"SetSelected off", true, 2, [](fw::ListBox& l) { l.SetSelected(2, false); }, 1, -1},
      {"remove selected row", false, 2, [](fw::ListBox& l) { l.RemoveRow(2); }, 1, -1},
      {"remove other row", false, 2, [](fw::ListBox& l) { l.RemoveRow(3); }, 0, 2},
      {"remove row above shifts", false, 2, [](fw::ListBox& l) { l.RemoveRow(0); }, 0, 1},
      {"delete all with selection", false, 1, [](fw::ListBox& l) { l.DeleteAllRows(); }, 1, -1},
      {"delete all without selection", false, -1, [](fw::ListBox& l) { l.DeleteAllRows(); }, 0, -1},
      {"add rows", false, 1, [](fw::ListBox& l) { l.AddRow("new"); }, 0, 1},
  };
  for (const Case& c : cases) {
    fw::ListBox* list = MakeList(1, c.multiple);
    for (const char* n : {"a", "b", "c", "d"}) list->AddRow(n);
    if (c.selectedBefore >= 0) list->SetListIndex(c.selectedBefore);
    changes_ = 0;
    c.act(*list);
    EXPECT_EQ(changes_, c.wantChanges) << c.name;
    EXPECT_EQ(list->ListIndex(), c.wantListIndex) << c.name;
  }
}

// A selection belongs to its rows: rows coming, going or moving elsewhere in the list (a scan inserting at
// the top, a loader appending, a sort, a drag) leave the same rows selected and the keyboard's place on the
// same row, and raise no Change, since the user chose nothing.
TEST_F(ListBoxTest, SelectionStaysOnItsRowsWhileOtherRowsComeGoAndMove) {
  struct Case {
    const char* name;
    bool multiple;
    Texts selected;  // the last one is where the user clicked last
    std::function<void(fw::ListBox&)> act;
  };
  const Case cases[] = {
      {"insert at the top", false, {"c"}, [](fw::ListBox& l) { l.InsertRow(0, "new"); }},
      {"insert at the top, twice",
       false,
       {"a"},
       [](fw::ListBox& l) {
         l.InsertRow(0, "new1");
         l.InsertRow(0, "new2");
       }},
      {"insert at the selected row", false, {"c"}, [](fw::ListBox& l) { l.InsertRow(2, "new"); }},
      {"insert below", false, {"c"}, [](fw::ListBox& l) { l.InsertRow(4, "new"); }},
      {"append", false, {"c"}, [](fw::ListBox& l) { l.AddRow("new"); }},
      {"remove above", false, {"c"}, [](fw::ListBox& l) { l.RemoveRow(0); }},
      {"remove several above",
       false,
       {"d"},
       [](fw::ListBox& l) {
         l.RemoveRows({0, 2});
       }},
      {"sort",
       false,
       {"c"},
       [](fw::ListBox& l) {
         l.SetSortedColumn(0);
         l.SetColumnSortDirection(-1);
         l.Sort();
       }},
      {"move",
       false,
       {"c"},
       [](fw::ListBox& l) {
         l.MoveRows({3, 4}, 0);
       }},
      {"insert at the top, several selected",
       true,
       {"b", "d"},
       [](fw::ListBox& l) { l.InsertRow(0, "new"); }},
      {"insert between selected rows", true, {"b", "d"}, [](fw::ListBox& l) { l.InsertRow(2, "new"); }},
      {"sort, several selected",
       true,
       {"a", "d"},
       [](fw::ListBox& l) {
         l.SetSortedColumn(0);
         l.SetColumnSortDirection(-1);
         l.Sort();
       }},
  };
  ShowWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fw::ListBox* list = MakeList(1, c.multiple);
    list->SetVisible(true);
    for (const char* n : {"a", "b", "c", "d", "e"}) list->AddRow(n);
    list->Refresh();
    for (const std::string& n : c.selected) {
      const Texts rows = Column(*list, 0);
      ClickRow(*list, static_cast<int>(std::find(rows.begin(), rows.end(), n) - rows.begin()),
               c.multiple ? Qt::ControlModifier : Qt::NoModifier);
    }
    changes_ = 0;
    c.act(*list);
    fw::DoEvents();
    EXPECT_EQ(changes_, 0);
    const Texts rows = Column(*list, 0);
    const auto rowOf = [&](const std::string& n) {
      return static_cast<int>(std::find(rows.begin(), rows.end(), n) - rows.begin());
    };
    Texts selected, shown;
    for (int r = 0; r < list->ListCount(); ++r) {
      if (list->Selected(r)) selected.push_back(rows[r]);
      if (list->View()->selectionModel()->isRowSelected(r, {})) shown.push_back(rows[r]);
    }
    Texts want = c.selected;
    std::sort(want.begin(), want.end(), [&](const auto& x, const auto& y) { return rowOf(x) < rowOf(y); });
    EXPECT_EQ(selected, want);
    EXPECT_EQ(shown, want) << "the view shows the same rows";
    EXPECT_EQ(list->SelectedCount(), static_cast<int>(want.size()));
    EXPECT_EQ(list->ListIndex(), rowOf(want.front()));
    // The keyboard goes on from the row clicked last, wherever it now stands.
    EXPECT_EQ(list->View()->selectionModel()->currentIndex().row(), rowOf(c.selected.back()));
    list->SetVisible(false);
  }
}

// Bulk selection and removal fire Change once, and the per-row state the queries read agrees with what
// the view shows, also for rows that moved up.
TEST_F(ListBoxTest, BulkSelectionAndRemovalFireChangeOnceAndKeepTheViewInStep) {
  fw::ListBox* list = MakeList(2, true);
  for (int i = 0; i < 30; ++i) list->AddRow({"r" + std::to_string(i), std::to_string(i)});
  auto viewSelected = [&] {
    std::vector<int> rows;
    for (const QModelIndex& i : list->View()->selectionModel()->selectedRows()) rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
  };
  auto selected = [&] {
    std::vector<int> rows;
    for (int r = 0; r < list->ListCount(); ++r)
      if (list->Selected(r)) rows.push_back(r);
    return rows;
  };

  changes_ = 0;
  list->SelectRowsIf([](int r) { return r % 3 == 0; });
  EXPECT_EQ(changes_, 1);
  EXPECT_EQ(list->SelectedCount(), 10);
  EXPECT_EQ(list->ListIndex(), 0);
  EXPECT_EQ(selected(), viewSelected());

  list->SetSelected(std::vector<int>{0, 3, 4, 99, -1}, false);  // 4 was not selected; 99 and -1 are no rows
  EXPECT_EQ(changes_, 2);
  EXPECT_EQ(list->SelectedCount(), 8);
  EXPECT_EQ(list->ListIndex(), 6);
  list->SetSelected(std::vector<int>{0, 3}, false);
  EXPECT_EQ(changes_, 2) << "nothing changed, no event";

  // Rows 1, 2 and 6 go: selected 6 was among them; the others move up and keep their selection.
  list->RemoveRows({6, 2, 1, 2, 77});
  EXPECT_EQ(changes_, 3);
  EXPECT_EQ(list->ListCount(), 27);
  EXPECT_EQ(list->Cell(1, 0), "r3");
  EXPECT_EQ(list->ListIndex(), 6) << "r9 moved from 9 to 6";
  EXPECT_EQ(list->SelectedCount(), 7);
  EXPECT_EQ(selected(), viewSelected());

  // Removing rows that are not selected leaves the selection alone and fires nothing.
  list->RemoveRowsIf([&](int r) { return !list->Selected(r) && r < 5; });
  EXPECT_EQ(changes_, 3);
  EXPECT_EQ(list->Cell(0, 0), "r8");
  EXPECT_EQ(selected(), viewSelected());
  EXPECT_EQ(list->LastIndex(), list->ListCount() - 1) << "the last row added still is";

  list->RemoveRowsIf([&](int r) { return list->Selected(r); });
  EXPECT_EQ(changes_, 4);
  EXPECT_EQ(list->SelectedCount(), 0);
  EXPECT_EQ(list->ListIndex(), -1);
  EXPECT_TRUE(viewSelected().empty());

  // A user click after bulk work is seen by the queries too.
  ShowWindow();
  ClickRow(*list, 2);
  EXPECT_EQ(selected(), std::vector<int>{2});
  EXPECT_EQ(list->SelectedCount(), 1);
}

TEST_F(ListBoxTest, SortKeyIsWorkedOutOncePerRow) {
  fw::ListBox* list = MakeList(2);
  for (const char* size : {"10.5", "9", "x", "100", "9"}) list->AddRow({size, size});
  int asked = 0;
  list->SortKey = [&](int row, int column, double& key) {
    if (column != 0) return false;
    ++asked;
    const std::string& text = list->Cell(row, 0);
    if (text == "x") return false;
    key = std::stod(text);
    return true;
  };
  list->SetSortedColumn(0);
  list->Sort();
  EXPECT_EQ(asked, 5) << "once per row, not per comparison";
  EXPECT_EQ(Column(*list, 0), (Texts{"x", "9", "9", "10.5", "100"})) << "declined rows first, then by number";
  list->SetColumnSortDirection(-1);
  list->Sort();
  EXPECT_EQ(Column(*list, 0), (Texts{"100", "10.5", "9", "9", "x"}));
  list->SetSortedColumn(1);
  list->SetColumnSortDirection(1);
  list->Sort();
  EXPECT_EQ(Column(*list, 1), (Texts{"10.5", "100", "9", "9", "x"})) << "a declined column sorts by text";
}

TEST_F(ListBoxTest, UserClicksSelectAndFireChange) {
  fw::ListBox* list = MakeList(2, true);
  for (const char* n : {"a", "b", "c", "d"}) list->AddRow(n);
  ShowWindow();
  ClickRow(*list, 1);
  EXPECT_EQ(changes_, 1);
  EXPECT_EQ(list->ListIndex(), 1);
  ClickRow(*list, 3, Qt::ShiftModifier);
  EXPECT_EQ(list->SelectedCount(), 3);
  ClickRow(*list, 2, Qt::ControlModifier);
  EXPECT_EQ(list->SelectedCount(), 2);
  EXPECT_FALSE(list->Selected(2));
  EXPECT_TRUE(list->Selected(3));
  EXPECT_EQ(changes_, 3);

  int doubleClicks = 0;
  list->DoubleClick = [&] { ++doubleClicks; };
  QTableView* v = list->View();
  // A real double click starts with a plain click; QTest's double click alone is only the second half.
  ClickRow(*list, 0);
  QTest::mouseDClick(v->viewport(), Qt::LeftButton, Qt::NoModifier,
                     v->visualRect(v->model()->index(0, 0)).center());
  EXPECT_EQ(doubleClicks, 1);
}

TEST_F(ListBoxTest, SingleSelectionKeepsOneRow) {
  fw::ListBox* list = MakeList(1);
  for (const char* n : {"a", "b", "c"}) list->AddRow(n);
  list->SetSelected(0, true);
  list->SetSelected(2, true);
  EXPECT_EQ(list->SelectedCount(), 1);
  EXPECT_EQ(list->ListIndex(), 2);
}

TEST_F(ListBoxTest, KeyDownGetsTheOriginalKeyCodesAndCanConsume) {
  struct Case {
    Qt::Key key;
    char want;
  };
  const Case cases[] = {
      {Qt::Key_Delete, 127}, {Qt::Key_Backspace, 127}, {Qt::Key_A, 'a'},   {Qt::Key_5, '5'},
      {Qt::Key_Return, 13},  {Qt::Key_Up, 30},         {Qt::Key_Down, 31}, {Qt::Key_Escape, 27},
  };
  fw::ListBox* list = MakeList(1);
  for (const char* n : {"a", "b", "c"}) list->AddRow(n);
  ShowWindow();
  list->SetFocus();
  std::vector<char> got;
  list->KeyDown = [&](char k) {
    got.push_back(k);
    return true;
  };
  for (const Case& c : cases) {
    got.clear();
    QTest::keyClick(list->View(), c.key);
    ASSERT_EQ(got.size(), 1u) << c.key;
    EXPECT_EQ(got[0], c.want) << c.key;
  }

  // Consumed keys never reach the view; others move the selection as usual.
  list->SetListIndex(0);
  QTest::keyClick(list->View(), Qt::Key_Down);
  EXPECT_EQ(list->ListIndex(), 0);
  list->KeyDown = [](char) { return false; };
  QTest::keyClick(list->View(), Qt::Key_Down);
  EXPECT_EQ(list->ListIndex(), 1);
}

TEST_F(ListBoxTest, ColumnWidthsRoundTrip) {
  struct Case {
    const char* in;
    const char* want;
  };
  // The list is 400 wide.
  const Case cases[] = {
      {"69,27,39", "69,27,39"},      {"69, 27, 39", "69,27,39"},
      {" 10 ,20,  30 ", "10,20,30"}, {"50%,*,*", "200,100,100"},
      {"100,2*,*", "100,200,100"},   {"25,,5", "25,133,5"},  // an empty entry keeps the column as it was
      {"40", "40,133,133"},                                  // missing entries too
      {"x,-3,7", "133,133,7"},                               // nonsense is ignored
  };
  for (const Case& c : cases) {
    fw::ListBox* list = MakeList(3);
    list->SetColumnWidths(c.in);
    EXPECT_EQ(list->ColumnWidths(), c.want) << c.in;
  }
}

TEST_F(ListBoxTest, HeadingsAndAlignment) {
  fw::ListBox* list = MakeList(3);
  list->SetHeadings("Name\tSize");
  EXPECT_EQ(list->Heading(0), "Name");
  EXPECT_EQ(list->Heading(1), "Size");
  EXPECT_EQ(list->Heading(2), "");
  EXPECT_EQ(list->View()->model()->headerData(1, Qt::Horizontal).toString(), QString("Size"));
  EXPECT_FALSE(list->HasHeading());
  list->HasHeading(true);
  EXPECT_TRUE(list->HasHeading());
  EXPECT_FALSE(list->View()->horizontalHeader()->isHidden());
  list->AddRow({"a", "1"});
  list->SetColumnAlignment(1, fw::ListBox::AlignRight);
  const auto align = list->View()->model()->index(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>();
  EXPECT_TRUE(align & Qt::AlignRight);
}

// A second list decodes what the first puts on the drag, through the real drop path of its view.
class ListBoxDragDropTest : public ListBoxTest {
 protected:
  // Delivers a drag and drop of data onto the middle of list's rows area; returns whether it was taken.
  static bool Drop(fw::ListBox& list, const QMimeData* data) {
    return DropAt(list, data, list.View()->viewport()->rect().center());
  }
  static bool DropAt(fw::ListBox& list, const QMimeData* data, QPoint pos) {
    QWidget* vp = list.View()->viewport();
    QDragEnterEvent enter(pos, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &enter);
    QDragMoveEvent move(pos, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    if (!move.isAccepted()) return false;
    QDropEvent drop(QPointF(pos), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &drop);
    return drop.isAccepted();
  }

  static std::unique_ptr<QMimeData> DragData(fw::ListBox& list) {
    QTableView* v = list.View();
    return std::unique_ptr<QMimeData>(v->model()->mimeData(v->selectionModel()->selectedIndexes()));
  }
};

TEST_F(ListBoxDragDropTest, DragCarriesOneItemPerSelectedRow) {
  fw::ListBox* source = MakeList(2, true);
  for (const char* n : {"a", "b", "c", "d"}) {
    source->AddRow({n, std::string("size-") + n});
    source->SetCell(source->LastIndex(), 99, std::string("id-") + n + "\nsecond line");
  }
  source->SetSelected(1, true);
  source->SetSelected(3, true);

  EXPECT_EQ(DragData(*source), nullptr) << "no DragRow, no drag";

  source->DragRow = [source](int row, std::string& text) {
    text = source->Cell(row, 99);
    return true;
  };
  std::unique_ptr<QMimeData> data = DragData(*source);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->text().toStdString(), "id-b\nsecond line\nid-d\nsecond line");
  ASSERT_TRUE(data->hasFormat("application/x-drovana-rows"));

  fw::ListBox* target = MakeList(1);
  std::vector<Texts> dropped;
  target->DropObject = [&](const Texts& t) { dropped.push_back(t); };
  target->AcceptTextDrop(true);
  ShowWindow();
  EXPECT_TRUE(Drop(*target, data.get()));
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0], (Texts{"id-b\nsecond line", "id-d\nsecond line"}));

  // Rows refused by DragRow stay out; none left means no drag.
  source->DragRow = [](int row, std::string&) { return row == 3; };
  data = DragData(*source);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->text(), QString("d"));
  source->DragRow = [](int, std::string&) { return false; };
  EXPECT_EQ(DragData(*source), nullptr);
}

// Rows dragged within a reorderable list move to where they are dropped, through the view's own drop path,
// and take everything of theirs with them.
TEST_F(ListBoxDragDropTest, RowsDraggedWithinAReorderableListMoveThere) {
  fw::ListBox* list = MakeList(2, true);
  for (const char* n : {"a", "b", "c", "d", "e"}) {
    list->AddRow({n, std::string("size-") + n});
    list->SetCell(list->LastIndex(), 99, std::string("id-") + n);
  }
  list->SetRowTextColor(2, 0xff0000);
  list->SetSelected(2, true);
  list->SetSelected(4, true);
  EXPECT_EQ(DragData(*list), nullptr) << "not reorderable and no DragRow: no drag";
  list->SetEnableDragReorder(true);
  ShowWindow();
  QTableView* v = list->View();
  const auto rowCentre = [v](int row) { return v->visualRect(v->model()->index(row, 0)).center(); };

  struct Case {
    const char* what;
    std::function<QPoint()> where;
    Texts order;
  };
  const Case cases[] = {
      {"onto the first row", [&] { return rowCentre(0); }, {"c", "e", "a", "b", "d"}},
      {"below the last row",
       [&] { return QPoint(rowCentre(0).x(), v->viewport()->height() - 2); },
       {"a", "b", "d", "c", "e"}},
      {"onto a row of their own", [&] { return rowCentre(3); }, {"a", "b", "d", "c", "e"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    changes_ = 0;
    std::unique_ptr<QMimeData> data = DragData(*list);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(DropAt(*list, data.get(), c.where()));
    EXPECT_EQ(Column(*list, 0), c.order);
    Texts sizes, ids;
    for (const std::string& n : c.order) {
      sizes.push_back("size-" + n);
      ids.push_back("id-" + n);
    }
    EXPECT_EQ(Column(*list, 1), sizes);
    EXPECT_EQ(Column(*list, 99), ids);
    for (int r = 0; r < list->ListCount(); ++r) {
      const bool moved = c.order[r] == "c" || c.order[r] == "e";
      EXPECT_EQ(list->Selected(r), moved) << r;
      EXPECT_EQ(list->RowTextColor(r).has_value(), c.order[r] == "c") << r;
    }
    EXPECT_EQ(list->ListIndex(),
              static_cast<int>(std::find(c.order.begin(), c.order.end(), "c") - c.order.begin()));
    EXPECT_EQ(changes_, 0) << "the same rows stay selected";
  }

  // Rows from another list are no reorder, even between two reorderable lists.
  fw::ListBox* other = MakeList(2, true);
  other->AddRow({"x", "y"});
  other->SetEnableDragReorder(true);
  std::unique_ptr<QMimeData> data = DragData(*list);
  EXPECT_FALSE(Drop(*other, data.get()));
  EXPECT_EQ(Column(*other, 0), Texts{"x"});
  list->SetEnableDragReorder(false);
  EXPECT_FALSE(Drop(*list, data.get())) << "switched off, the list takes no drop";
}

TEST_F(ListBoxDragDropTest, DropsOfTextItems) {
  auto plain = [](const char* text) {
    auto* m = new QMimeData;
    m->setText(QString::fromUtf8(text));
    return m;
  };
  auto urls = [] {
    auto* m = new QMimeData;
    m->setUrls({QUrl::fromLocalFile("/tmp/x.nzb")});
    return m;
  };
  auto rows = [] {
    auto* m = new QMimeData;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << QStringList{"one", "two\nlines"};
    m->setData("application/x-drovana-rows", bytes);
    m->setText("ignored\nwhen rows are there");
    return m;
  };
  struct Case {
    const char* name;
    std::function<QMimeData*()> make;
    bool accept;
    bool wantTaken;
    Texts want;
  };
  const Case cases[] = {
      {"plain lines",
       [&] { return plain("alpha\nbeta\r\ngamma\n"); },
       true,
       true,
       {"alpha", "beta", "gamma"}},
      {"single line", [&] { return plain("just one"); }, true, true, {"just one"}},
      {"our rows", rows, true, true, {"one", "two\nlines"}},
      {"not accepting", [&] { return plain("alpha"); }, false, false, {}},
      {"files only", urls, true, false, {}},
      {"empty text", [&] { return plain("\n\n"); }, true, false, {}},
  };
  ShowWindow();
  for (const Case& c : cases) {
    fw::ListBox* list = MakeList(1);
    list->AddRow("existing");
    list->AcceptTextDrop(c.accept);
    std::vector<Texts> dropped;
    list->DropObject = [&](const Texts& t) { dropped.push_back(t); };
    std::unique_ptr<QMimeData> data(c.make());
    EXPECT_EQ(Drop(*list, data.get()), c.wantTaken) << c.name;
    if (c.wantTaken) {
      ASSERT_EQ(dropped.size(), 1u) << c.name;
      EXPECT_EQ(dropped[0], c.want) << c.name;
    } else {
      EXPECT_TRUE(dropped.empty()) << c.name;
    }
    EXPECT_EQ(list->ListCount(), 1) << c.name << ": drops never add rows by themselves";
  }
}

// Counts pixels clearly of the given pure colour inside rect of the rendered view.
int CountColoured(const QImage& img, const QRect& rect, QRgb rgb) {
  const QColor want(rgb);
  const QRect area = rect.intersected(img.rect());
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (std::abs(c.red() - want.red()) < 40 && std::abs(c.green() - want.green()) < 40 &&
          std::abs(c.blue() - want.blue()) < 40) {
        ++n;
      }
    }
  }
  return n;
}

TEST_F(ListBoxTest, TextColoursShowOnSelectedRowsToo) {
  fw::ListBox* list = MakeList(2, true);
  for (int i = 0; i < 4; ++i) list->AddRow({"MMMMMMMMMM", "WWWWWWWWWW"});
  list->SetRowTextColor(0, 0xff0000);
  list->SetRowTextColor(1, 0xff0000);
  list->CellTextColor = [](int row, int column) -> std::optional<uint32_t> {
    if (row == 1 && column == 1) return 0x00c000;
    return std::nullopt;
  };
  list->SetSelected(0, true);
  list->SetSelected(1, true);
  list->SetSelected(2, true);
  ShowWindow();
  list->Refresh();

  QTableView* v = list->View();
  const QImage img = v->viewport()->grab().toImage();
  auto cell = [&](int row, int column) { return v->visualRect(v->model()->index(row, column)); };
  EXPECT_GT(CountColoured(img, cell(0, 0), 0xff0000), 5) << "stored colour on a selected row";
  EXPECT_GT(CountColoured(img, cell(0, 1), 0xff0000), 5);
  EXPECT_GT(CountColoured(img, cell(1, 0), 0xff0000), 5);
  EXPECT_GT(CountColoured(img, cell(1, 1), 0x00c000), 5) << "the hook wins over the stored colour";
  EXPECT_EQ(CountColoured(img, cell(1, 1), 0xff0000), 0);
  EXPECT_EQ(CountColoured(img, cell(2, 0), 0xff0000), 0) << "uncoloured selected row";
  EXPECT_EQ(CountColoured(img, cell(3, 0), 0xff0000), 0) << "uncoloured row";
}

// A cell whose text its column cuts ("...") shows the whole text when the pointer rests on it; a cell
// that fits shows none.
TEST_F(ListBoxTest, ACutCellShowsItsWholeTextAsTooltip) {
  const std::string note = "damaged. Found 75 of 123 data blocks";
  fw::ListBox* list = MakeList(2);
  list->AddRow({note, note});
  list->AddRow({"12", "12"});
  const int need = list->View()->fontMetrics().horizontalAdvance(QString::fromStdString(note));
  list->SetColumnWidths(std::to_string(need + 40) + "," + std::to_string(need / 2));
  ShowWindow();
  QTableView* v = list->View();
  struct Case {
    int row, column;
    std::string tip;
  };
  for (const Case& c : {Case{0, 0, ""}, Case{0, 1, note}, Case{1, 1, ""}}) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << ", column " << c.column);
    QToolTip::hideText();
    ASSERT_TRUE(fw_test::RunUntil([] { return !QToolTip::isVisible(); }));
    const QPoint at = v->visualRect(v->model()->index(c.row, c.column)).center();
    ASSERT_TRUE(v->viewport()->rect().contains(at));
    QHelpEvent hover(QEvent::ToolTip, at, v->viewport()->mapToGlobal(at));
    QApplication::sendEvent(v->viewport(), &hover);
    EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text().toStdString() : "", c.tip);
  }
}

// A column fitted to a cell widens until the cell's text shows whole (no tooltip is needed for it); a
// text that already fits leaves the column as wide as it was.
TEST_F(ListBoxTest, AColumnFittedToACellShowsItsTextWhole) {
  const std::string note = "Last error: 423 - post probably expired or removed from server.";
  fw::ListBox* list = MakeList(2);
  list->AddRow({"12", note});
  const int need = list->View()->fontMetrics().horizontalAdvance(QString::fromStdString(note));
  list->SetColumnWidths("60," + std::to_string(need / 2));
  ShowWindow();
  list->FitColumnToCell(0, 0);
  list->FitColumnToCell(0, 1);
  EXPECT_EQ(list->ColumnWidths().substr(0, 3), "60,");
  QTableView* v = list->View();
  EXPECT_GE(v->horizontalHeader()->sectionSize(1), need);
  QToolTip::hideText();
  ASSERT_TRUE(fw_test::RunUntil([] { return !QToolTip::isVisible(); }));
  const QPoint at = v->visualRect(v->model()->index(0, 1)).center();
  ASSERT_TRUE(v->viewport()->rect().contains(at));
  QHelpEvent hover(QEvent::ToolTip, at, v->viewport()->mapToGlobal(at));
  QApplication::sendEvent(v->viewport(), &hover);
  EXPECT_FALSE(QToolTip::isVisible()) << QToolTip::text().toStdString();
  EXPECT_THROW(list->FitColumnToCell(1, 1), std::out_of_range);
}

TEST_F(ListBoxTest, ScrollToRowBringsItIntoView) {
  fw::ListBox* list = MakeList(1);
  for (int i = 0; i < 500; ++i) list->AddRow(std::to_string(i));
  ShowWindow();
  EXPECT_EQ(list->ScrollPosition(), 0);
  list->ScrollToRow(400);
  QTableView* v = list->View();
  const QRect r = v->visualRect(v->model()->index(400, 0));
  EXPECT_GE(r.top(), 0);
  EXPECT_LE(r.bottom(), v->viewport()->height());
  EXPECT_GT(list->ScrollPosition(), 300);
  list->SetScrollPosition(10);
  EXPECT_EQ(list->ScrollPosition(), 10);
  EXPECT_EQ(v->rowAt(0), 10);
}

// A row's colour may follow any of its cells (a percent, a hidden status), so a cell changed by code
// must repaint every cell of the row, not just its own: the view redraws only what it is told changed.
TEST_F(ListBoxTest, AChangedCellRepaintsTheWholeRowWhenItsColourFollowsTheCells) {
  fw::ListBox* list = MakeList(4);
  for (int i = 0; i < 3; ++i) list->AddRow({"a", "50", "b", "c"});
  list->Refresh();
  std::vector<std::pair<QModelIndex, QModelIndex>> changed;
  std::vector<QList<int>> roles;
  QObject::connect(list->View()->model(), &QAbstractItemModel::dataChanged,
                   [&](const QModelIndex& from, const QModelIndex& to, const QList<int>& r) {
                     changed.emplace_back(from, to);
                     roles.push_back(r);
                   });
  const auto repainted = [&](int row, int column) {
    for (size_t i = 0; i < changed.size(); ++i) {
      const auto& [from, to] = changed[i];
      if (from.row() <= row && row <= to.row() && from.column() <= column && column <= to.column() &&
          (roles[i].isEmpty() || roles[i].contains(Qt::ForegroundRole)))
        return true;
    }
    return false;
  };

  // Without a colour hook only the cell itself is redrawn.
  list->SetCell(1, 1, "75");
  EXPECT_TRUE(changed.size() == 1 && changed[0].first == changed[0].second);

  list->CellTextColor = [list](int row, int) -> std::optional<uint32_t> {
    return list->Cell(row, 1) == "100" ? 0x000000u : 0xff0000u;
  };
  for (int column : {1, 99}) {
    changed.clear();
    roles.clear();
    list->SetCell(1, column, "100");
    for (int c = 0; c < 4; ++c) EXPECT_TRUE(repainted(1, c)) << "changed " << column << ", cell " << c;
    EXPECT_FALSE(repainted(0, 0));
    EXPECT_FALSE(repainted(2, 0));
  }
}

// The key column's index must answer exactly as reading the rows from the top would, whatever was done
// to the rows: appended, inserted at the top or in the middle, keys changed, rows removed, sorted,
// emptied; keys repeated and missing.
TEST_F(ListBoxTest, FindRowByKeyAnswersAsReadingTheRowsWould) {
  for (int keyColumn : {99, 0}) {
    SCOPED_TRACE(keyColumn);
    fw::ListBox* list = MakeList(2, true);
    list->SetKeyColumn(keyColumn);
    std::mt19937 rng(7);
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const auto key = [&] { return pick(20) == 0 ? std::string() : "k" + std::to_string(pick(60)); };
    const auto reference = [&](const std::string& k) {
      for (int r = 0; r < list->ListCount(); ++r)
        if (list->Cell(r, keyColumn) == k) return r;
      return -1;
    };
    for (int step = 0; step < 3000; ++step) {
      const int n = list->ListCount();
      switch (pick(n > 150 ? 10 : 6)) {
        case 0:
        case 1:  // a new row at the top, its key set afterwards (a scan's new file)
          list->InsertRow(0, keyColumn == 0 ? "" : "x");
          list->SetCell(0, keyColumn, key());
          break;
        case 2: {  // appended with its key (the loader)
          const std::string k = key();
          const std::string_view cells[] = {keyColumn == 0 ? std::string_view(k) : "x", "y"};
          const std::string_view hidden[] = {"", "", k};
          list->AddRowTexts(cells, hidden);
          break;
        }
        case 3:
          list->AddRow(keyColumn == 0 ? key() : "x");
          if (keyColumn != 0) list->SetCell(list->LastIndex(), keyColumn, key());
          break;
        case 4:
          if (n > 0) list->SetCell(pick(n), keyColumn, key());
          break;
        case 5:
          list->InsertRow(n > 0 ? pick(n + 1) : 0, keyColumn == 0 ? key() : "x");
          break;
        case 6:
          list->RemoveRow(pick(n));
          break;
        case 7:
          list->RemoveRowsIf([&](int) { return pick(10) == 0; });
          break;
        case 8:  // a drag within the list
          list->MoveRows({pick(n), pick(n), pick(n)}, pick(n + 1));
          break;
        default:
          if (pick(20) == 0) {
            list->DeleteAllRows();
          } else {
            list->SetSortedColumn(pick(2));
            list->Sort();
          }
          break;
      }
      for (int k = 0; k < 62; k += 3) {
        const std::string text = "k" + std::to_string(k);
        ASSERT_EQ(list->FindRow(keyColumn, text), reference(text)) << "step " << step << ", " << text;
      }
    }
    // Another column is read from the top.
    if (list->ListCount() > 0) EXPECT_EQ(list->FindRow(1, list->Cell(0, 1)), 0);
  }
}

}  // namespace
