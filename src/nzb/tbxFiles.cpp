#include "nzb/tbxFiles.h"

#include "app/CodeDatabase.h"
#include "app/CodeGlobals.h"
#include "framework/CheckBox.h"
#include "framework/Database.h"
#include "framework/Font.h"
#include "framework/ListBox.h"
#include "framework/MessageBox.h"
#include "framework/RecordSet.h"
#include "framework/Text.h"
#include "framework/Timer.h"
#include "nzb/Tibbex.h"

namespace {
constexpr int kMinWidth = 300;
constexpr int kMinHeight = 320;
}  // namespace

tbxFiles::tbxFiles() : fw::Window("tbxFiles") {
  SetTitle("Tibbex Files");
  SetWidth(kMinWidth);
  SetHeight(kMinHeight);
  SetMinSize(kMinWidth, kMinHeight);
  SetMaxSize(32000, 32000);
  SetResizable(true);

  List = new fw::ListBox(this, "List", 20, 20, 260, 262, 7);
  List->SetLocks(fw::LockLeft | fw::LockTop | fw::LockRight | fw::LockBottom);
  List->SetEnableDragReorder(true);
  boxRefresh = new fw::CheckBox(this, "boxRefresh", 20, 294, 180, 20, "Refresh Automatically");
  boxRefresh->SetValue(true);
  boxRefresh->SetLocks(fw::LockLeft | fw::LockBottom);
  tRefresh = std::make_unique<fw::Timer>(this, 1000, fw::Timer::ModeMultiple);
  // All its texts, the list's headings too, are 10 points: the default column widths fit them at that size.
  fw::Font::SetWindowTextSize(*this, 10);

  List->CompareRows = [this](int r1, int r2, int column, int& result) {
    return List_CompareRows(r1, r2, column, result);
  };
  tRefresh->Action = [this] { tRefresh_Action(); };
  boxRefresh->Action = [this] { boxRefresh_Action(); };
}

tbxFiles::~tbxFiles() = default;

void tbxFiles::Event_Open() {
  db = std::make_unique<fw::Database>();
  db->SetDatabaseFile(Code::GlobalDBPath());
  if (Code::GlobalDBPath().empty() || !db->Connect()) fw::MsgBox("Can't open Drovana.sdb database file.");
  DoneLoading = false;
  int64_t top = 0, left = 0, height = 0, width = 0;
  std::string cols;
  // Without the database the window opens where a new database would put it.
  if (auto rs = db->IsConnected() ? db->Select("Select * from Settings_Tibbex") : nullptr; rs && !rs->Eof()) {
    top = rs->Field("FilesTop").IntegerValue();
    left = rs->Field("FilesLeft").IntegerValue();
    height = rs->Field("FilesHeight").IntegerValue();
    width = rs->Field("FilesWidth").IntegerValue();
    cols = rs->Field("Cols").StringValue();
  }
  SetFrame(static_cast<int>(top > 0 ? top : 70), static_cast<int>(left >= 0 ? left : 10),
           static_cast<int>(height >= kMinHeight ? height : kMinHeight),
           static_cast<int>(width >= kMinWidth ? width : kMinWidth));
  List->SetHasHeading(true);
  List->SetHeadings("Filename\tDone?\tTotal Parts\tParts Done\tErrors\tNotes\tGroups");
  List->SetColumnWidths(cols.empty() || cols.find('*') != std::string::npos ? kDefaultWidths : cols);
  LoadList();
  DoneLoading = true;
}

void tbxFiles::LoadList() {
  List->DeleteAllRows();
  // Never brings back an NZB window the user closed.
  Tibbex* source = fw::Single<Tibbex>::Peek();
  if (!source) return;
  const fw::ListBox* from = source->List;
  // Re-read on every row: an import may empty the source list while this copy runs.
  for (int i = 0; i < from->ListCount(); ++i) {
    std::vector<std::string> cells;
    cells.reserve(7);
    for (int c = 0; c < 7; ++c) cells.push_back(from->Cell(i, c));
    List->AddRow(std::move(cells));
  }
  const int selected = from->ListIndex();
  List->SetListIndex(selected < List->ListCount() ? selected : -1);
}

void tbxFiles::SaveSize() {
  if (!DoneLoading || Top() <= 0) return;
  Code::SaveToDB({{"Update Settings_Tibbex Set FilesTop=" + std::to_string(Top()) +
                       ", FilesLeft=" + std::to_string(Left()) + ", FilesHeight=" + std::to_string(Height()) +
                       ", FilesWidth=" + std::to_string(Width()) + ", Cols=?",
                   {List->ColumnWidths()}}},
                 Code::kNoCallBack);
}

void tbxFiles::Event_Resized() { SaveSize(); }

void tbxFiles::Event_Close() { SaveSize(); }

void tbxFiles::tRefresh_Action() { LoadList(); }

void tbxFiles::boxRefresh_Action() {
  // Cleared, one more copy follows a period later, then none.
  tRefresh->SetMode(boxRefresh->Value() ? fw::Timer::ModeMultiple : fw::Timer::ModeSingle);
}

bool tbxFiles::List_CompareRows(int row1, int row2, int column, int& result) {
  if (column < 2 || column > 4) return false;
  const double a = fw::Val(List->Cell(row1, column));
  const double b = fw::Val(List->Cell(row2, column));
  // Equal numbers compare equal: a comparison that calls each of two equal rows the smaller one gives
  // the sort no consistent order.
  result = a > b ? 1 : (a < b ? -1 : 0);
  return true;
}
