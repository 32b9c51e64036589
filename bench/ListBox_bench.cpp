// How long the file list of a large group takes to fill and to sort (300,000 rows of 7 cells), and how
// the selection of a large list is walked, made and removed (100,000 rows, half of them selected).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "framework/Application.h"
#include "framework/ListBox.h"
#include "framework/Window.h"
#include "support/TestApp.h"

namespace {

constexpr int kRows = 300000;

// Rows shaped like a browser's: subject, parts, size with leading blanks, poster, date, group, type.
std::vector<std::vector<std::string>> MakeRows() {
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> pick(0, 999999);
  std::vector<std::vector<std::string>> rows;
  rows.reserve(kRows);
  char buf[64];
  for (int i = 0; i < kRows; ++i) {
    std::vector<std::string> cells;
    std::snprintf(buf, sizeof buf, "Holiday pictures %06d - \"img%05d.jpg\" yEnc", pick(rng), i % 100000);
    cells.emplace_back(buf);
    std::snprintf(buf, sizeof buf, "%d/%d", pick(rng) % 50, 50);
    cells.emplace_back(buf);
    std::snprintf(buf, sizeof buf, "%8.1f", pick(rng) / 10.0);
    cells.emplace_back(buf);
    std::snprintf(buf, sizeof buf, "poster%04d@example.invalid", pick(rng) % 5000);
    cells.emplace_back(buf);
    std::snprintf(buf, sizeof buf, "2024-%02d-%02d %02d:%02d", 1 + pick(rng) % 12, 1 + pick(rng) % 28,
                  pick(rng) % 24, pick(rng) % 60);
    cells.emplace_back(buf);
    cells.emplace_back("alt.binaries.pictures");
    cells.emplace_back(i % 3 == 0 ? "jpg" : "rar");
    rows.push_back(std::move(cells));
  }
  return rows;
}

const std::vector<std::vector<std::string>>& Rows() {
  static const auto rows = MakeRows();
  return rows;
}

// Adding every row and handing them to the view, as a header scan fills the list.
void BM_AddRows(benchmark::State& state) {
  fw_test::EnsureApp();
  const auto& rows = Rows();
  for (auto _ : state) {
    auto* window = new fw::Window("Bench");
    auto* list = new fw::ListBox(window, "List", 0, 0, 800, 600, 7, true);
    for (const auto& r : rows) list->AddRow(r);
    list->Refresh();
    state.PauseTiming();
    delete window;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_AddRows)->Unit(benchmark::kMillisecond);

// Sorting by alternating columns so every pass has real work; optionally through the numeric compare
// hook (1) or a numeric key worked out once per row (2).
void BM_Sort(benchmark::State& state) {
  fw_test::EnsureApp();
  const bool numericHook = state.range(0) == 1;
  auto* window = new fw::Window("Bench");
  auto* list = new fw::ListBox(window, "List", 0, 0, 800, 600, 7, true);
  for (const auto& r : Rows()) list->AddRow(r);
  list->SetListIndex(kRows / 2);
  if (numericHook) {
    list->CompareRows = [list](int r1, int r2, int column, int& result) {
      if (column != 2) return false;
      const double a = std::strtod(list->Cell(r1, 2).c_str(), nullptr);
      const double b = std::strtod(list->Cell(r2, 2).c_str(), nullptr);
      result = a < b ? -1 : a > b ? 1 : 0;
      return true;
    };
  }
  if (state.range(0) == 2) {
    list->SortKey = [list](int row, int column, double& key) {
      if (column != 2) return false;
      key = std::strtod(list->Cell(row, 2).c_str(), nullptr);
      return true;
    };
  }
  int pass = 0;
  for (auto _ : state) {
    list->SetSortedColumn(pass++ % 2 == 0 ? 2 : 0);
    list->Sort();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  delete window;
}
BENCHMARK(BM_Sort)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

constexpr int kSelectionRows = 100000;

// A list of kSelectionRows rows with every other row selected, in one bulk selection.
fw::ListBox* HalfSelectedList(fw::Window* window) {
  auto* list = new fw::ListBox(window, "List", 0, 0, 800, 600, 7, true);
  const auto& rows = Rows();
  for (int i = 0; i < kSelectionRows; ++i) list->AddRow(rows[i]);
  list->SelectRowsIf([](int row) { return row % 2 == 0; });
  return list;
}

// A loop over every row asking whether it is selected, as the browsers' download and delete actions do.
void BM_SelectedWalk(benchmark::State& state) {
  fw_test::EnsureApp();
  auto* window = new fw::Window("Bench");
  fw::ListBox* list = HalfSelectedList(window);
  for (auto _ : state) {
    int selected = 0;
    for (int i = 0; i < list->ListCount(); ++i) selected += list->Selected(i) ? 1 : 0;
    if (selected != kSelectionRows / 2) state.SkipWithError("wrong selection");
  }
  state.SetItemsProcessed(state.iterations() * kSelectionRows);
  delete window;
}
BENCHMARK(BM_SelectedWalk)->Unit(benchmark::kMillisecond);

// Selecting every 10th row of the list in one call.
void BM_SelectEveryTenth(benchmark::State& state) {
  fw_test::EnsureApp();
  auto* window = new fw::Window("Bench");
  auto* list = new fw::ListBox(window, "List", 0, 0, 800, 600, 7, true);
  for (int i = 0; i < kSelectionRows; ++i) list->AddRow(Rows()[i]);
  int changes = 0;
  list->Change = [&] { ++changes; };
  for (auto _ : state) {
    list->SelectRowsIf([](int row) { return row % 10 == 0; });
    state.PauseTiming();
    list->SetListIndex(-1);
    state.ResumeTiming();
  }
  delete window;
}
BENCHMARK(BM_SelectEveryTenth)->Unit(benchmark::kMillisecond);

// Removing the selected half of the list.
void BM_RemoveSelected(benchmark::State& state) {
  fw_test::EnsureApp();
  for (auto _ : state) {
    state.PauseTiming();
    auto* window = new fw::Window("Bench");
    fw::ListBox* list = HalfSelectedList(window);
    state.ResumeTiming();
    list->RemoveRowsIf([list](int row) { return list->Selected(row); });
    state.PauseTiming();
    if (list->ListCount() != kSelectionRows / 2) state.SkipWithError("wrong count");
    delete window;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RemoveSelected)->Unit(benchmark::kMillisecond);

}  // namespace
