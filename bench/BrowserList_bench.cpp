// The browser's file list at the size of a big group, through the real newsgroup browser window offscreen:
//
//   BM_UpdateRowsNearTheBottom   300 rows near the bottom of a 200,000-row list given a new percent, size
//                                and status by ID, as an analysis does for files that gained parts; /1
//                                inserts a new row at the top before each update, as new files do.
//   BM_DeleteGroupRows           Clear All Files (/0), Reset This Group (/1) and the expiry at the first
//                                GROUP reply (/2) of a group of 133,000 stored files, through the writer.
//                                "max_stall_ms" is the longest time the event loop did not turn while the
//                                rows went: how long the window could not be used.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/App.h"
#include "app/AppTestSupport.h"
#include "app/CodeDatabase.h"
#include "app/CodeGlobals.h"
#include "browser/BrowserCommands.h"
#include "browser/Fennick.h"
#include "browser/FileRows.h"
#include "framework/Database.h"
#include "framework/ListBox.h"
#include "framework/RecordSet.h"
#include "support/TestApp.h"

namespace {

constexpr int kListRows = 200000;
constexpr int kUpdates = 300;
constexpr int64_t kGroupID = 10;
constexpr int64_t kOtherGroupID = 11;
constexpr int64_t kGroupFiles = 133000;

// A fresh application folder with the suite database, one server and two groups, and the newsgroup
// browser open on the first group.
struct Suite {
  Suite() : folder(true) {
    fw_test::EnsureApp();
    Code::MakerHost = app_test::LocalMakerHost();
    static int argc = 1;
    static char name[] = "drovana";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<App>(argc, argv);
    Fennick::RegisterWindowMethods();
    app->Event_Open();
    fw_test::RunUntilIdle();
    Code::FirstRun = false;
    db.SetDatabaseFile(Code::GlobalDBPath());
    db.Connect();
    db.Execute("Update Settings_Fennick Set FirstRun='False'");
    db.Execute("Insert into Servers (ID, Name, URL, Port) values (1, 'Local', '127.0.0.1', 119)");
    db.Execute(
        "Insert into Newsgroups (ID, Name, Groupname, ServersID) values (?, 'Pix', 'alt.binaries.pix', 1), "
        "(?, 'Other', 'alt.binaries.other', 1)",
        {kGroupID, kOtherGroupID});
    window = &Fennick::Get();
    window->LoadTheGroup(kGroupID);
  }
  ~Suite() {
    db.Close();
    for (fw::Window* w : fw::Window::OpenWindows()) w->Close();
    fw_test::RunUntilIdle();
  }

  int64_t Count(const std::string& sql) {
    auto rs = db.Select(sql);
    return rs && !rs->Eof() ? rs->IdxField(1).IntegerValue() : -1;
  }

  fw_test::TempFolder folder;
  std::unique_ptr<App> app;
  fw::Database db;
  Fennick* window = nullptr;
};

// Row i of the list holds ID i + 1, so ID n sits n - 1 rows from the top.
void FillList(fw::ListBox& list, int rows) {
  list.DeleteAllRows();
  for (int i = 0; i < rows; ++i) {
    const std::string id = std::to_string(i + 1);
    const std::string subject = "Holiday pictures - \"img" + id + ".jpg\" yEnc (1/40)";
    const std::string_view cells[] = {
        "JPEG Image", "45", "   1.2", "2026-01-02 03:04:05", subject, "poster@example.invalid", "Incomplete"};
    const std::string_view hidden[] = {"40", "jpg", id};
    list.AddRowTexts(cells, hidden);
  }
  list.Refresh();
}

void BM_UpdateRowsNearTheBottom(benchmark::State& state) {
  const bool withInserts = state.range(0) == 1;
  Suite suite;
  Fennick& w = *suite.window;
  FillList(*w.list, kListRows);
  int64_t nextID = kListRows + 1;
  int64_t found = 0;
  for (auto _ : state) {
    for (int i = 0; i < kUpdates; ++i) {
      if (withInserts) {
        const int64_t id = nextID++;
        w.scan.InsertListRow("JPEG Image", "3", 40000, "2026-01-02 03:04:05", "new file", "poster",
                             "Incomplete", 40, "jpg", id);
      }
      found += w.scan.UpdateListRow(kListRows - i, "50", 1300000, "Incomplete") ? 1 : 0;
    }
  }
  if (found != state.iterations() * kUpdates) state.SkipWithError("a row was not found");
  state.SetItemsProcessed(state.iterations() * kUpdates);
}
BENCHMARK(BM_UpdateRowsNearTheBottom)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The group's files (and a few of another group, which stay), each with a part list as a scan stores it.
void StoreFiles(Suite& suite) {
  std::string parts;
  for (int p = 1; p <= 40; ++p) parts += std::to_string(1000000 + p) + "|";
  suite.db.Execute("Delete from Files");
  suite.db.Begin();
  for (int64_t i = 1; i <= kGroupFiles + 5000; ++i) {
    const int64_t group = i <= kGroupFiles ? kGroupID : kOtherGroupID;
    suite.db.Execute(
        "Insert into Files (ID, Subject, Filename, TotalParts, TotalBytes, PartsFound, Poster, TheDate, "
        "NewsgroupsID, Ext, Status, LowestArticleNo, Parts) values (?, ?, ?, 40, 16000000, 40, "
        "'poster@example.invalid', '2026-01-02 03:04:05', ?, ?, 'New', ?, ?)",
        {i, "Holiday pictures - \"img" + std::to_string(i) + ".jpg\" yEnc (1/40)",
         "img" + std::to_string(i) + ".jpg", group, std::string(i % 4 == 0 ? "rar" : "jpg"), i, parts});
  }
  suite.db.Commit();
}

void BM_DeleteGroupRows(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  Suite suite;
  Fennick& w = *suite.window;
  double maxStallMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    StoreFiles(suite);
    state.ResumeTiming();

    QElapsedTimer clock;
    clock.start();
    int64_t last = 0;
    int64_t longest = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      const int64_t now = static_cast<int64_t>(clock.nsecsElapsed());
      longest = std::max(longest, now - last);
      last = now;
    });
    ticker.start(0);
    if (kind == 0) {
      Code::SaveToDB({BrowserCommands::ClearGroupStatement(kGroupID)}, Code::kNoCallBack);
    } else if (kind == 1) {
      Code::SaveToDB(BrowserCommands::ResetGroupStatements(kGroupID), Code::kNoCallBack);
    } else {
      w.scan.TheGroupID = kGroupID;
      w.scan.FirstArticle = kGroupFiles + 1;
      w.scan.ExpireOldFiles();
    }
    fw_test::RunUntilIdle(600000);
    ticker.stop();
    longest = std::max(longest, static_cast<int64_t>(clock.nsecsElapsed()) - last);
    maxStallMs = std::max(maxStallMs, static_cast<double>(longest) / 1e6);

    state.PauseTiming();
    const int64_t left = suite.Count("Select count(*) from Files where NewsgroupsID=10");
    const int64_t expected = kind == 0 ? kGroupFiles / 4 : 0;
    if (left != expected) state.SkipWithError("the wrong rows were deleted");
    if (suite.Count("Select count(*) from Files where NewsgroupsID=11") != 5000)
      state.SkipWithError("another group's rows were deleted");
    state.ResumeTiming();
  }
  state.counters["max_stall_ms"] = maxStallMs;
  state.SetItemsProcessed(state.iterations() * kGroupFiles);
}
BENCHMARK(BM_DeleteGroupRows)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
