// Downloading an imported NZB with the NZB window on one connection.
//
// Without arguments (or with Google Benchmark's own flags): 4 yEnc files of 6 parts of 384 KiB from the
// in-process fake news server, fetched by message-id, saved as part files, assembled and decoded. Timed
// from Start to the end of the run; bytes are the articles as received.
//
// Against a real server:
//   NzbDownload_bench --host H --port P --nzb FILE --out DIR [--user U --password W] [--app DIR [--reimport]]
// makes a fresh application folder with that server, imports FILE, and runs one download with DIR as
// the downloads folder. With --app that application folder is used and kept: a second run goes on from
// what the first one stored (parts, rows, kept files) and imports FILE only into an empty list; its
// stored server becomes the one given. With --reimport as well, FILE is imported again into the list the
// last run left, as the window's import does: the list starts afresh over the parts and downloads there.
// Its last output line is
// {"files": N, "articles": N, "bytes": N, "seconds": S, "mb_per_s": R} for the download alone (from
// Start to the end of the run): files made, articles saved, bytes of the articles as received.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchSuite.h"
#include "ServerBench.h"
#include "app/AppTestSupport.h"
#include "framework/Desktop.h"
#include "framework/FolderItem.h"
#include "framework/ListBox.h"
#include "framework/RecordSet.h"
#include "framework/StaticText.h"
#include "framework/Thread.h"
#include "nzb/NzbPosts.h"
#include "nzb/Tibbex.h"
#include "support/FakeNewsServer.h"
#include "support/Files.h"
#include "support/TestApp.h"

namespace {

// The suite as the NZB window runs in it: no update check, and no file manager started at the end.
class NzbSuite : public bench_support::Suite {
 public:
  explicit NzbSuite(const std::string& app = "")
      : bench_support::Suite(app),
        launcher_(fw::Desktop::SetLauncher([](const std::string&) { return true; })) {
    Code::tbxUpdateFetched = true;
  }
  ~NzbSuite() {
    fw::Desktop::SetLauncher(launcher_);
    Code::tbxUpdateFetched = false;
  }

 private:
  fw::Desktop::Launcher launcher_;
};

void BM_NzbDownloadYencFromFakeServer(benchmark::State& state) {
  const NzbSuite suite;
  const auto& folder = suite.Folder();

  fw_test::FakeNewsServer server;
  server.AddGroup(nzb_test::kGroup, 100, 1, 100);
  std::vector<fw_test::NzbFile> entries;
  int64_t bytes = 0;
  for (int f = 0; f < 4; ++f) {
    const std::string content = fw_test::RandomBytes(6 * 384 * 1024, static_cast<uint32_t>(f + 1));
    const nzb_test::NzbPost p =
        nzb_test::MakePost("file" + std::to_string(f) + ".avi", content, nzb_test::Enc::Yenc, 6);
    for (const std::string& a : p.articles) {
      server.AddArticle(0, a);
      bytes += static_cast<int64_t>(a.size());
    }
    entries.push_back(nzb_test::NzbEntry(p));
  }
  fw_test::WriteFileBytes(folder.File("bench.nzb"), fw_test::WriteNzb(entries));
  suite.StoreServer("127.0.0.1", server.Port(), "", "");
  for (auto _ : state) {
    std::filesystem::remove_all(folder.File("Tibbex Downloads"));
    Tibbex& w = fw::Single<Tibbex>::Get();
    fw_test::RunUntilIdle();
    w.ImportFile(*fw::FolderItem::FromAbsolutePath(folder.File("bench.nzb")));
    fw_test::RunUntil([&] { return !w.Importing(); });
    fw_test::RunUntilIdle();
    bool done = false;
    w.RunFinished = [&done] { done = true; };
    const auto start = std::chrono::steady_clock::now();
    w.pbStart_Action();
    fw_test::RunUntil([&] { return done; }, 600000);
    const auto end = std::chrono::steady_clock::now();
    if (w.stStatus->Text() != "All done!") state.SkipWithError(w.stStatus->Text().c_str());
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    w.RunFinished = nullptr;
    w.Close();
    fw_test::RunUntilIdle();
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_NzbDownloadYencFromFakeServer)->UseManualTime()->Unit(benchmark::kMillisecond);

using bench_support::Arg;

int ServerMode(const bench_support::Args& args) {
  const std::string host = Arg(args, "--host");
  const int64_t port = std::atoll(Arg(args, "--port", "119").c_str());
  const std::string nzb = std::filesystem::absolute(Arg(args, "--nzb")).string();
  const std::string out = std::filesystem::absolute(Arg(args, "--out", "Downloads")).string();
  if (!std::filesystem::is_regular_file(nzb)) {
    std::cerr << "no NZB file: " << nzb << "\n";
    return 2;
  }
  std::filesystem::create_directories(out);
  const bool reimport = args.count("--reimport") > 0;
  if (reimport && Arg(args, "--app").empty()) {
    std::cerr << "--reimport imports into the list a kept application folder holds: give --app DIR\n";
    return 2;
  }

  // A fresh application folder, as a first start leaves it, or the kept one; its downloads folder is DIR.
  const NzbSuite suite(Arg(args, "--app"));
  const auto& folder = suite.Folder();
  const std::filesystem::path link = folder.File("Tibbex Downloads");
  if (std::filesystem::is_symlink(link)) std::filesystem::remove(link);  // the link only, never DIR
  if (!std::filesystem::exists(link)) std::filesystem::create_directory_symlink(out, link);
  suite.StoreServer(host, port, Arg(args, "--user"), Arg(args, "--password"));

  Tibbex& w = fw::Single<Tibbex>::Get();
  fw_test::RunUntilIdle();
  // A kept folder's list goes on as the last run left it, unless FILE is to be imported again: the import
  // starts it afresh.
  if (w.List->ListCount() == 0 || reimport) {
    w.ImportFile(*fw::FolderItem::FromAbsolutePath(nzb));
    fw_test::RunUntil([&] { return !w.Importing(); }, 3600 * 1000);
    fw_test::RunUntilIdle();
  }
  std::cerr << "imported " << w.List->ListCount() << " files: " << w.stStatus->Text() << "\n";
  // Start would only say so in a box, and the run would never end.
  if (w.List->ListCount() == 0) return 1;
  bool done = false;
  w.RunFinished = [&done] { done = true; };
  const auto start = std::chrono::steady_clock::now();
  w.pbStart_Action();
  fw_test::RunUntil([&] { return done; }, 24 * 3600 * 1000);
  const auto end = std::chrono::steady_clock::now();
  w.RunFinished = nullptr;
  fw_test::RunUntil([] { return fw::LiveThreadCount() == 0; }, 60000);
  std::cerr << "download: " << w.stStatus->Text() << "\n";

  int64_t files = 0;
  for (int r = 0; r < w.List->ListCount(); ++r)
    if (w.List->Cell(r, 1) == "Yes") ++files;
  // This run's, not the parts earlier runs saved.
  const int64_t articles = w.ArticlesSaved;
  const int64_t bytes = static_cast<int64_t>(w.SessionBytes);
  const int64_t listed = w.List->ListCount();
  const double seconds = std::chrono::duration<double>(end - start).count();
  w.Close();
  fw_test::RunUntilIdle();
  if (!suite.Kept()) std::filesystem::remove(link);  // the link only, never DIR

  bench_support::PrintDownloadLine(files, articles, bytes, seconds);
  return files == listed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return bench_support::Main(argc, argv, ServerMode, {"--reimport"}); }
