// A full server list of 300,000 groups: the LIST reply walked by the parser and stored in a fresh
// group file in one transaction, as Download List does; then the name search over the stored list.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "framework/Database.h"
#include "framework/RecordSet.h"
#include "setup/GroupDatabase.h"
#include "setup/NewsgroupsReply.h"
#include "support/TestApp.h"

namespace {

constexpr int64_t kGroups = 300000;

// Names shaped like a real list: hierarchies of varied depth and length, with article numbers and flags.
const std::string& ListReply() {
  // Built on the first call and kept for the process, so every benchmark below walks the same text
  // and none of them pays to build it.
  static const std::string reply = [] {
    static const char* const tops[] = {"alt.binaries.", "alt.",  "comp.", "rec.arts.",
                                       "de.alt.",       "free.", "misc."};
    // A status line, one line per group in the form name, high, low, flag, then the lone-dot
    // terminator; for i = 0 the line is "alt.binaries.group0.pictures.misc 1000000 1 m".
    std::string r = "215 list of newsgroups follows\r\n";
    r.reserve(static_cast<size_t>(kGroups) * 48);
    for (int64_t i = 0; i < kGroups; ++i) {
      r += tops[i % 7];
      r += "group";
      // Multiplying by 7919 modulo 1000003 scatters the numbers, so the names do not arrive in
      // order: i = 1 gives "alt.group7919".
      r += std::to_string(i * 7919 % 1000003);
      if (i % 3 == 0) r += ".pictures.misc";
      r += ' ';
      r += std::to_string(1000000 + i);
      r += " 1 ";
      r += (i % 5 == 0) ? "m" : "y";
      r += "\r\n";
    }
    r += ".\r\n";
    return r;
  }();
  return reply;
}

void BM_ParseGroupList(benchmark::State& state) {
  const std::string& reply = ListReply();
  for (auto _ : state) {
    // The count must equal kGroups exactly, so neither the status line nor the terminator may be
    // counted as a group.
    NewsgroupsReply::GroupListReader reader(reply);
    std::string_view name;
    int64_t n = 0;
    while (reader.Next(name)) ++n;
    if (n != kGroups) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * kGroups);
  // An iteration-invariant rate multiplies the value by the iterations and divides by the time, so
  // this reads as groups per second.
  state.counters["groups/s"] =
      benchmark::Counter(static_cast<double>(kGroups), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ParseGroupList)->Unit(benchmark::kMillisecond);

void BM_StoreGroupList(benchmark::State& state) {
  const std::string& reply = ListReply();
  fw_test::TempFolder folder(false);
  int file = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fw::Database db;
    // A new file name on each pass, so every store starts from an empty group file; creating it
    // stays outside the timing.
    db.SetDatabaseFile(folder.File("bench" + std::to_string(file++) + " - Groups.sdb"));
    if (!db.CreateDatabaseFile() || !GroupDatabase::CreateSchema(db)) {
      state.SkipWithError("can't create the group file");
      break;
    }
    state.ResumeTiming();
    GroupDatabase::StoreOptions o;
    o.replace = true;
    o.lastDate = "260101 000000";
    const GroupDatabase::StoreResult r = GroupDatabase::StoreGroupList(db, reply, o);
    // Both the outcome and the row count must match; a store that stops early still reports its
    // outcome.
    if (r.outcome != GroupDatabase::StoreOutcome::Stored || r.count != kGroups)
      state.SkipWithError("not stored");
  }
  state.SetItemsProcessed(state.iterations() * kGroups);
  state.counters["groups/s"] =
      benchmark::Counter(static_cast<double>(kGroups), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_StoreGroupList)->Unit(benchmark::kMillisecond);

void BM_SearchStoredList(benchmark::State& state) {
  fw_test::TempFolder folder(false);
  fw::Database db;
  db.SetDatabaseFile(folder.File("search - Groups.sdb"));
  if (!db.CreateDatabaseFile() || !GroupDatabase::CreateSchema(db)) {
    state.SkipWithError("can't create the group file");
    return;
  }
  GroupDatabase::StoreOptions o;
  o.replace = true;
  // Stored once, untimed, before the loop; only the search is measured.
  GroupDatabase::StoreGroupList(db, ListReply(), o);
  int64_t found = 0;
  for (auto _ : state) {
    found = 0;
    // A third of the names (i % 3 == 0) carry ".pictures.misc"; the "found" counter shows how many
    // rows the last pass returned.
    auto rs = GroupDatabase::Search(db, "PICTURES");
    for (; rs && !rs->Eof(); rs->MoveNext()) {
      // Reading each row's Name keeps the row fetch from being skipped.
      benchmark::DoNotOptimize(rs->Field("Name").StringValue());
      ++found;
    }
  }
  state.counters["found"] = static_cast<double>(found);
  state.counters["groups/s"] =
      benchmark::Counter(static_cast<double>(kGroups), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SearchStoredList)->Unit(benchmark::kMillisecond);

}  // namespace
