// How fast a writer stores rows through fw::Database::Execute: 500,000 bound inserts of one statement
// text in one transaction, as the writers and the group-list store run them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "framework/Database.h"
#include "support/TestApp.h"

namespace {

constexpr int64_t kRows = 500000;

void BM_InsertRows(benchmark::State& state) {
  fw_test::TempFolder folder;
  int pass = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fw::Database db;
    db.SetDatabaseFile(folder.File("bench" + std::to_string(++pass) + ".sdb"));
    if (!db.CreateDatabaseFile() || !db.Execute("CREATE TABLE Groups (ID INTEGER PRIMARY KEY, Name TEXT)")) {
      state.SkipWithError("cannot create the database");
      break;
    }
    const std::string name = "alt.binaries.pictures.group";
    state.ResumeTiming();
    db.Begin();
    for (int64_t i = 0; i < kRows; ++i) db.Execute("INSERT INTO Groups (Name) VALUES (?)", {name});
    if (!db.Commit()) state.SkipWithError("commit failed");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_InsertRows)->Unit(benchmark::kMillisecond);

}  // namespace
