#include "browser/fnkLoadFiles.h"

#include <string>
#include <string_view>

#include "app/CodeGlobals.h"
#include "browser/BrowserWindow.h"
#include "framework/Clock.h"
#include "framework/Database.h"
#include "framework/ListBox.h"
#include "framework/MessageBox.h"
#include "framework/ProgressBar.h"
#include "framework/RecordSet.h"
#include "framework/StaticText.h"
#include "framework/Text.h"
#include "framework/Timer.h"
#include "news/HeaderAnalysis.h"

namespace {

constexpr const char* kCantOpenDB = "Can't open Drovana.sdb database file.";
// Other threads and the user's events get a turn about sixty times a second: a switch per row would
// cost more than the row, since every turn also brings the view up to date.
constexpr int64_t kMsPerTurn = 16;
constexpr int64_t kRowsPerClockCheck = 64;
constexpr int64_t kMostRowsPerTurn = 4096;

}  // namespace

fnkLoadFiles::fnkLoadFiles(BrowserWindow* window) : fw::Thread(window), w(window) {}

fnkLoadFiles::~fnkLoadFiles() = default;

void fnkLoadFiles::Run() {
  db = std::make_unique<fw::Database>();
  db->SetDatabaseFile(Code::GlobalDBPath());
  if (!db->Connect()) {
    fw::MsgBox(kCantOpenDB);
    // Nothing was loaded, and the window must not stay busy for it.
    w->LoadingFiles = false;
    w->EnableScreen();
    return;
  }
  w->LoadingFiles = true;
  w->DisableScreen();
  w->list->DeleteAllRows();
  FillList();
  EndLoad();
}

void fnkLoadFiles::FillList() {
  fw::ListBox& list = *w->list;
  const std::string sql = std::string("Select Files.*, FileTypes.Name from Files, FileTypes where ") +
                          w->Profile().listFilter + " and NewsgroupsID=? and Files.Ext=FileTypes.Ext";
  int64_t stamp = fw::Ticks();
  w->stStatus->SetText("Loading files...");
  w->stStatus->Refresh();
  auto rs = db->Select(sql, {w->TheGroupID});
  // Counting runs the query a second time: only a load that lasts long enough to show its progress
  // pays for it.
  int64_t total = -1;
  w->bar->SetValue(0);
  w->bar->Refresh();
  if (!rs) return;

  // Columns by position, looked up once rather than by name for every row.
  auto column = [&](const char* name) {
    for (int i = 1; i <= rs->ColumnCount(); ++i) {
      if (fw::EqualsText(rs->ColumnName(i), name)) return i;
    }
    return 0;
  };
  const int cName = column("Name"), cPartsFound = column("PartsFound"), cTotalParts = column("TotalParts"),
            cTotalBytes = column("TotalBytes"), cDate = column("TheDate"), cSubject = column("Subject"),
            cPoster = column("Poster"), cStatus = column("Status"), cExt = column("Ext"), cID = column("ID");
  const bool showZero = w->Profile().loaderPercentShowsZero;

  int64_t loaded = 0;
  int64_t turnStart = fw::Milliseconds();
  for (; !rs->Eof(); rs->MoveNext()) {
    if (stamp + 60 < fw::Ticks()) {
      if (total < 0) total = rs->RecordCount();
      stamp = fw::Ticks();
      w->stStatus->SetText("Loading files: " + fw::Format(static_cast<double>(loaded), "###,###"));
      w->stStatus->Refresh();
      w->bar->SetValue(total > 0 ? loaded * 100 / total : 0);
      w->bar->Refresh();
    }
    // Texts straight from the record into the row: only the computed cells are made here.
    const int64_t totalParts = rs->IdxField(cTotalParts).IntegerValue();
    const std::string percent =
        FileRows::PercentCell(rs->IdxField(cPartsFound).IntegerValue(), totalParts, showZero);
    const std::string size = SizeCell(rs->IdxField(cTotalBytes).IntegerValue());
    const std::string parts = std::to_string(totalParts);
    const std::string id = std::to_string(rs->IdxField(cID).IntegerValue());
    const std::string_view cells[FileRows::kColumnCount] = {rs->IdxField(cName).TextView(),
                                                            percent,
                                                            size,
                                                            rs->IdxField(cDate).TextView(),
                                                            rs->IdxField(cSubject).TextView(),
                                                            rs->IdxField(cPoster).TextView(),
                                                            rs->IdxField(cStatus).TextView()};
    const std::string_view hidden[] = {parts, rs->IdxField(cExt).TextView(), id};
    list.AddRowTexts(cells, hidden);
    ++loaded;
    if (loaded % kMostRowsPerTurn == 0 ||
        (loaded % kRowsPerClockCheck == 0 && fw::Milliseconds() - turnStart >= kMsPerTurn)) {
      Yield();
      turnStart = fw::Milliseconds();
    }
  }
}

void fnkLoadFiles::EndLoad() {
  fw::ListBox& list = *w->list;
  w->bar->SetValue(100);
  w->bar->Refresh();
  if (w->Profile().selectFirstRowAfterLoad && list.ListCount() > 0) list.SetListIndex(0);
  w->stStatus->SetText("Sorting...");
  w->stStatus->Refresh();
  list.Sort();
  w->LoadingFiles = false;
  w->bar->SetValue(0);
  w->DoFileTotals();
  w->EnableScreen();
  if (w->FirstRun && list.ListCount() > 0 && !w->FirstFileDownloaded)
    w->FirstRunTimer->SetMode(fw::Timer::ModeMultiple);
}
