// Downloading with the Fennick downloader on one connection.
//
// Without arguments (or with Google Benchmark's own flags) it downloads a set of generated yEnc files
// from the in-process fake news server.
//
// Against a real server:
//   Download_bench --host H --port P --group G [--user U --password W] --out DIR
//                  [--post N --file-size BYTES --part-size BYTES]
// makes a fresh application folder, stores the server and the group, (with --post: first posts N
// generated yEnc files of the given sizes to the group), scans the group with the browser's header scan,
// then downloads every complete file the browser lists with ONE downloader into DIR. Its last output
// line is {"files": N, "articles": N, "bytes": N, "seconds": S, "mb_per_s": R} for the download alone.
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
#include "browser_download/DownloaderTestSupport.h"
#include "framework/StaticText.h"
#include "framework/Thread.h"
#include "news/ScanTestSupport.h"
#include "support/FakeNewsServer.h"
#include "support/NntpPoster.h"
#include "support/TestApp.h"

namespace {

using bench_support::Suite;

struct Result {
  int64_t files = 0;
  int64_t articles = 0;
  int64_t bytes = 0;
  double seconds = 0;
};

// One downloader over all the IDs, timed from LogOn to the end of the run.
Result Download(const download_test::ServerSettings& s, const std::vector<int64_t>& ids, int64_t expected,
                const std::string& out) {
  const auto start = std::chrono::steady_clock::now();
  fnkDownloader* w = download_test::StartDownload(s, ids, expected, out);
  bool done = false;
  w->RunFinished = [&done] { done = true; };
  fw_test::RunUntil([&] { return done; }, 24 * 3600 * 1000);
  const auto end = std::chrono::steady_clock::now();
  fw_test::RunUntil([] { return fw::LiveThreadCount() == 0; }, 60000);
  Result r;
  r.files = w->FilesCreated;
  r.articles = w->ArticlesSaved;
  r.bytes = w->BytesSaved;
  r.seconds = std::chrono::duration<double>(end - start).count();
  if (w->Stopped || w->FilesFailed > 0) std::cerr << "download: " << w->stStatus->Text() << "\n";
  w->RunFinished = nullptr;
  w->Close();
  return r;
}

std::vector<std::string> YencArticles(const std::string& name, const std::string& data, size_t partBytes,
                                      const std::string& group) {
  std::vector<std::string> out;
  const std::vector<std::string> bodies = fw_test::YEncMultipart(name, data, partBytes);
  for (size_t i = 0; i < bodies.size(); ++i) {
    fw_test::ArticleHeaders h;
    h.newsgroups = group;
    h.subject = "\"" + name + "\" yEnc (" + std::to_string(i + 1) + "/" + std::to_string(bodies.size()) + ")";
    h.messageId =
        "<" + name + "." + std::to_string(i + 1) + "." + std::to_string(::getpid()) + "@drovana.test>";
    out.push_back(fw_test::BuildArticle(h, bodies[i]));
  }
  return out;
}

void BM_DownloadYencFromFakeServer(benchmark::State& state) {
  Suite suite;
  fw_test::FakeNewsServer server;
  server.AddGroup("alt.binaries.test", 100, 1, 100);
  auto db = suite.Open();
  std::vector<int64_t> ids;
  int64_t number = 1;
  int64_t total = 0;
  for (int f = 0; f < 4; ++f) {
    download_test::Post p;
    p.filename = "file" + std::to_string(f) + ".avi";
    p.ext = "avi";
    p.content = fw_test::RandomBytes(6 * 384 * 1024, static_cast<uint32_t>(f + 1));
    p.articles = YencArticles(p.filename, p.content, 384 * 1024, "alt.binaries.test");
    for (const std::string& a : p.articles) {
      p.numbers.push_back(number);
      server.AddArticle(number++, a);
      total += static_cast<int64_t>(a.size());
    }
    ids.push_back(download_test::InsertFilesRow(*db, p, 1));
  }
  download_test::ServerSettings s;
  s.port = server.Port();
  const std::string out = suite.Folder().File("Fennick Downloads");
  for (auto _ : state) {
    std::filesystem::remove_all(out);
    const Result r = Download(s, ids, total, out);
    if (r.files != 4) state.SkipWithError("not every file was made");
    state.SetIterationTime(r.seconds);
  }
  state.SetBytesProcessed(state.iterations() * total);
}
BENCHMARK(BM_DownloadYencFromFakeServer)->UseManualTime()->Unit(benchmark::kMillisecond);

using bench_support::Arg;

int ServerMode(const bench_support::Args& args) {
  download_test::ServerSettings s;
  s.host = Arg(args, "--host");
  s.port = std::atoi(Arg(args, "--port", "119").c_str());
  s.group = Arg(args, "--group");
  s.user = Arg(args, "--user");
  s.password = Arg(args, "--password");
  const std::string out = std::filesystem::absolute(Arg(args, "--out", "Downloads")).string();
  std::filesystem::create_directories(out);

  const int post = std::atoi(Arg(args, "--post", "0").c_str());
  if (post > 0) {
    const size_t fileSize = std::strtoull(Arg(args, "--file-size", "8388608").c_str(), nullptr, 10);
    const size_t partSize = std::strtoull(Arg(args, "--part-size", "524288").c_str(), nullptr, 10);
    fw_test::NntpPoster poster(static_cast<uint16_t>(s.port), s.host);
    if (!poster.Connect() || (!s.user.empty() && !poster.Authenticate(s.user, s.password))) {
      std::cerr << "cannot post: " << poster.LastReply() << "\n";
      return 1;
    }
    for (int f = 0; f < post; ++f) {
      const std::string name = "bench" + std::to_string(::getpid()) + "-" + std::to_string(f) + ".avi";
      for (const std::string& a : YencArticles(
               name, fw_test::RandomBytes(fileSize, static_cast<uint32_t>(f + 7)), partSize, s.group))
        if (!poster.Post(a)) {
          std::cerr << "post refused: " << poster.LastReply() << "\n";
          return 1;
        }
    }
  }

  Suite suite;
  int64_t serverID = 0, groupID = 0;
  {
    auto db = suite.Open();
    db->Execute("Insert Into Servers (Name, URL, Username, Password, Port) VALUES (?, ?, ?, ?, ?)",
                {fw::SqlValue(std::string("Bench")), fw::SqlValue(s.host), fw::SqlValue(s.user),
                 fw::SqlValue(s.password), fw::SqlValue(int64_t{s.port})});
    serverID = db->LastRowID();
    db->Execute(
        "Insert Into Newsgroups (Name, Groupname, ServersID, BlobTop, BlobBottom) VALUES (?, ?, ?, 0, 0)",
        {fw::SqlValue(s.group), fw::SqlValue(s.group), fw::SqlValue(serverID)});
    groupID = db->LastRowID();
  }
  // The browser's header scan, to its pause after the whole group.
  auto* scan = fw::OpenWindow<scan_test::ScanHostWindow>();
  scan->scan.LoadTheServer(serverID);
  scan->chosen = groupID;
  scan->scan.TheGroupID = groupID;
  scan->scan.pbStart_Action();
  if (!fw_test::RunUntil([&] { return scan->scan.Paused || !scan->scan.Searching(); }, 3600 * 1000)) {
    std::cerr << "scan did not finish: " << scan->status << "\n";
    return 1;
  }
  scan->Close();
  fw_test::RunUntil([] { return fw::LiveThreadCount() == 0; }, 60000);

  // Every complete file the browser lists: its kind, a known type, above 10000 bytes.
  std::vector<int64_t> ids;
  int64_t expected = 0;
  {
    auto db = suite.Open();
    auto rs = db->Select(
        "Select Files.ID, Files.TotalBytes from Files, FileTypes where Files.Ext=FileTypes.Ext and "
        "Files.NewsgroupsID=? and Files.PartsFound=Files.TotalParts and Files.TotalBytes>10000 and "
        "Files.Ext<>'rar' and Files.Ext<>'par' and Files.Ext<>'par2' Order by Files.ID",
        {fw::SqlValue(groupID)});
    for (; rs && !rs->Eof(); rs->MoveNext()) {
      ids.push_back(rs->IdxField(1).IntegerValue());
      expected += rs->IdxField(2).IntegerValue();
    }
  }
  std::cerr << "scan found " << ids.size() << " complete files\n";
  const Result r = Download(s, ids, expected, out);
  bench_support::PrintDownloadLine(r.files, r.articles, r.bytes, r.seconds);
  return r.files == static_cast<int64_t>(ids.size()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return bench_support::Main(argc, argv, ServerMode); }
