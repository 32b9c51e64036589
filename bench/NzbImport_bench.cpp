// An NZB file of 10,000 files of 50 segments each (500,000 segments, about 60 MB) imported through the
// NZB window's own import thread, offscreen, into a real suite database: reading, the rows written in
// one transaction under the write token, and the working list rebuilt from them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app/App.h"
#include "app/AppTestSupport.h"
#include "app/CodeDatabase.h"
#include "app/CodeGlobals.h"
#include "framework/Database.h"
#include "framework/FolderItem.h"
#include "framework/ListBox.h"
#include "framework/Window.h"
#include "nzb/Tibbex.h"
#include "support/Files.h"
#include "support/TestApp.h"
#include "toolkit/CodeModule.h"

namespace {

// The sanitizer build runs the pass with the tests, ten times slower: a tenth of the files there.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kFiles = 1000;
#else
constexpr int kFiles = 10000;
#endif
constexpr int kSegments = 50;

// Shaped like an indexer's file: long subjects, two groups, message-ids of the usual length.
std::string MakeNZB() {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\n"
      "<!DOCTYPE nzb PUBLIC \"-//newzBin//DTD NZB 1.1//EN\" \"http://www.newzbin.com/DTD/nzb/nzb-1.1.dtd\">\n"
      "<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">\n";
  out.reserve(static_cast<size_t>(kFiles) * kSegments * 120);
  for (int f = 0; f < kFiles; ++f) {
    const std::string name = "holiday.2026.collection.part" + std::to_string(f + 1) + ".rar";
    out += "<file poster=\"Poster &lt;poster@example.com&gt;\" date=\"1780000000\" subject=\"Holiday 2026 [" +
           std::to_string(f + 1) + "/" + std::to_string(kFiles) + "] - &quot;" + name + "&quot; yEnc (1/" +
           std::to_string(kSegments) + ")\">\n";
    out +=
        "<groups>\n<group>alt.binaries.holiday</group>\n<group>alt.binaries.misc</group>\n</"
        "groups>\n<segments>\n";
    for (int s = 1; s <= kSegments; ++s) {
      out += "<segment bytes=\"" + std::to_string(396000 + (s * 37) % 1000) + "\" number=\"" +
             std::to_string(s) + "\">part" + std::to_string(s) + "of" + std::to_string(kSegments) +
             ".Xk3fQ9zLmP2wR8tY" + std::to_string(f * kSegments + s) + "@powerpost2000AA.local</segment>\n";
    }
    out += "</segments>\n</file>\n";
  }
  return out + "</nzb>\n";
}

void BM_NzbImport(benchmark::State& state) {
  fw_test::EnsureApp();
  fw_test::TempFolder folder(true);
  static int argc = 1;
  static char name[] = "drovana";
  static char* argv[] = {name, nullptr};
  auto app = std::make_unique<App>(argc, argv);
  Code::MakerHost = app_test::LocalMakerHost();
  Code::tbxUpdateFetched = true;
  app->Event_Open();
  fw_test::RunUntilIdle();
  {
    fw::Database db;
    db.SetDatabaseFile(folder.File("Drovana.sdb"));
    if (!db.Connect() ||
        !db.Execute("Insert into Servers (Name, URL, Port) values ('bench', '127.0.0.1', 119)")) {
      state.SkipWithError("no suite database");
      return;
    }
  }
  const std::string path = folder.File("bench.nzb");
  fw_test::WriteFileBytes(path, MakeNZB());
  Tibbex& w = fw::Single<Tibbex>::Get();
  fw_test::RunUntilIdle();
  const fw::FolderItem nzb = *fw::FolderItem::FromAbsolutePath(path);
  for (auto _ : state) {
    w.ImportFile(nzb);
    fw_test::RunUntil([&] { return !w.Importing(); }, 600000);
    if (w.List->ListCount() != kFiles) state.SkipWithError("not every file was imported");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kFiles) * kSegments);
  state.SetBytesProcessed(state.iterations() * nzb.Length());
  for (fw::Window* win : fw::Window::OpenWindows()) win->Close();
  fw_test::RunUntilIdle();
  app.reset();
  Code::MakerHost = app_test::LocalMakerHost();
}
BENCHMARK(BM_NzbImport)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
