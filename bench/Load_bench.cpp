// How fast the newsgroup browser's list loader fills the file list of a large group: 200,000 Files rows
// of one group in a fresh suite database, the window open offscreen, the loader run to its end (query,
// rows, sort, totals).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "app/App.h"
#include "app/AppTestSupport.h"
#include "app/CodeGlobals.h"
#include "browser/Fennick.h"
#include "framework/Database.h"
#include "framework/ListBox.h"
#include "support/TestApp.h"

namespace {

constexpr int64_t kFiles = 200000;
constexpr int64_t kGroupID = 10;

// A fresh application folder with the suite database, one server, one group and its files.
struct Suite {
  Suite() : folder(true) {
    fw_test::EnsureApp();
    Code::MakerHost = app_test::LocalMakerHost();
    static int argc = 1;
    static char name[] = "drovana";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<App>(argc, argv);
    // The browser's window methods are registered before Event_Open starts the application.
    Fennick::RegisterWindowMethods();
    app->Event_Open();
    // Start-up must finish before the rows below are written.
    fw_test::RunUntilIdle();
    Code::FirstRun = false;
    fw::Database db;
    db.SetDatabaseFile(Code::GlobalDBPath());
    db.Connect();
    // First-run is cleared both in memory and in the stored settings.
    db.Execute("Update Settings_Fennick Set FirstRun='False'");
    db.Execute("Insert into Servers (ID, Name, URL, Port) values (1, 'Local', '127.0.0.1', 119)");
    db.Execute(
        "Insert into Newsgroups (ID, Name, Groupname, ServersID) values (?, 'Pix', 'alt.binaries.pix', 1)",
        {kGroupID});
    static const char* const exts[] = {"jpg", "avi", "mpg", "gif", "mp3"};
    static const char* const states[] = {"New", "Incomplete", "Ready", "Downloaded"};
    // A fixed seed, so every run stores the same 200,000 rows.
    std::mt19937 rng(2026);
    // One transaction for all the inserts; Commit below writes them together.
    db.Begin();
    for (int64_t i = 1; i <= kFiles; ++i) {
      // total is 1 to 120 and found is 1 to total, so PartsFound never exceeds TotalParts: rng() %
      // 120 = 0 gives total 1 and found 1.
      const int64_t total = 1 + static_cast<int64_t>(rng() % 120);
      const int64_t found = 1 + static_cast<int64_t>(rng() % total);
      // The extension cycles with i % 5, so ID 1 is "avi" and ID 5 is "jpg".
      const std::string ext = exts[i % 5];
      db.Execute(
          "Insert into Files (ID, Subject, Filename, TotalParts, TotalBytes, PartsFound, Poster, TheDate, "
          "NewsgroupsID, Ext, Status) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
          {i,
           "Holiday pictures " + std::to_string(rng() % 1000000) + " - \"img" + std::to_string(i) + "." +
               ext + "\" yEnc (1/" + std::to_string(total) + ")",
           "img" + std::to_string(i) + "." + ext, total,
           int64_t{10001 + static_cast<int64_t>(rng() % 900000000)}, found,
           "poster" + std::to_string(rng() % 5000) + "@example.invalid",
           "2026-0" + std::to_string(1 + rng() % 9) + "-1" + std::to_string(rng() % 10) + " 12:00:00",
           kGroupID, ext, std::string(states[rng() % 4])});
    }
    db.Commit();
  }
  ~Suite() {
    // Windows are closed and their events run before app is destroyed, since members go in reverse
    // order: app first, then folder.
    for (fw::Window* w : fw::Window::OpenWindows()) w->Close();
    fw_test::RunUntilIdle();
  }
  fw_test::TempFolder folder;
  std::unique_ptr<App> app;
};

void BM_LoadFiles(benchmark::State& state) {
  Suite suite;
  Fennick& w = Fennick::Get();
  w.LoadTheGroup(kGroupID);
  for (auto _ : state) {
    // The loader runs across the event loop; RunUntilIdle waits up to 600,000 ms for it, then
    // every stored file must be in the list.
    w.CallLoadFiles();
    fw_test::RunUntilIdle(600000);
    if (w.list->ListCount() != kFiles) state.SkipWithError("not every file was listed");
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
// Real time, because the work happens inside the event loop the benchmark waits on.
BENCHMARK(BM_LoadFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
