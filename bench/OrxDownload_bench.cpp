// Downloading a RAR set with a RAR-set job window on one connection.
//
// Without arguments (or with Google Benchmark's own flags) it downloads a generated set of yEnc RAR
// volumes from the in-process fake news server.
//
// Against a real server:
//   OrxDownload_bench --host H --port P --group G [--user U --password W] --out DIR
//                     [--post N --file-size BYTES --part-size BYTES | --name STEM] [--app DIR]
// makes a fresh application folder, stores the server and the group, (with --post: first posts N
// generated yEnc volumes "bench<pid>.partNN.rar" of the given sizes to the group), scans the group with
// the RAR-set browser's header scan, makes one job of every complete volume of this run, as the browser's
// download command does, and runs it into DIR. --name takes the volumes "STEM.partNN.rar" an earlier
// --post run left on the server instead. With --app that application folder is used and kept: a second
// run goes on from what the first one stored (the scanned range, the job and its rows, parts and kept
// files) instead of making a new job of the same volumes. Its last output line is
// {"files": N, "articles": N, "bytes": N, "seconds": S, "mb_per_s": R} for the download alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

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
#include "app/App.h"
#include "app/AppTestSupport.h"
#include "app/CodeWindowMethods.h"
#include "framework/Database.h"
#include "framework/FolderItem.h"
#include "framework/ListBox.h"
#include "framework/RecordSet.h"
#include "framework/StaticText.h"
#include "framework/Thread.h"
#include "framework/Window.h"
#include "news/HeaderScan.h"
#include "news/HeaderScanHost.h"
#include "rarset_download/orxDownloader.h"
#include "support/Encoders.h"
#include "support/FakeNewsServer.h"
#include "support/NntpPoster.h"
#include "support/TestApp.h"

namespace {

using bench_support::Suite;

// The RAR-set browser's header scan, hosted by a bare window.
class OrvexScanWindow final : public fw::Window, public HeaderScanHost {
 public:
  OrvexScanWindow()
      : fw::Window("OrvexScan"),
        list(new fw::ListBox(this, "list", 0, 0, 600, 300, 7, true)),
        scan(ScanProfile::Orvex(), *this) {}
  void Event_Open() override { scan.Open(); }
  void Event_Close() override { scan.Close(); }
  fw::Window* ScanWindow() override { return this; }
  void SetStatus(const std::string& text, bool) override { status = text; }
  std::string Status() override { return status; }
  void ShowBusyArrows(bool) override {}
  void SetProgress(int, const std::string&) override {}
  void SetStartButton(const std::string& c, bool) override { caption = c; }
  std::string StartButtonCaption() override { return caption; }
  void DisableScreen() override { busy = true; }
  void EnableScreen() override { busy = false; }
  bool IsBusy() override { return busy; }
  int64_t ChosenGroupID() override { return chosen; }
  void BuildGroupsMenu() override {}
  fw::ListBox* FileList() override { return list; }
  bool WantUpdates() override { return false; }
  void SearchEnded() override {}

  fw::ListBox* list;
  HeaderScan scan;
  std::string status, caption = "Start Search";
  bool busy = false;
  int64_t chosen = -1;
};

struct Result {
  int64_t files = 0;
  int64_t articles = 0;
  int64_t bytes = 0;
  double seconds = 0;
};

struct Volume {
  std::string name;
  std::vector<std::string> articles;
  std::vector<int64_t> numbers;
  int64_t bytes = 0;
};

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

// Stores a job of the Files rows as the RAR-set browser's download command does; returns its ID.
int32_t MakeJob(fw::Database& db, const std::vector<int64_t>& filesIDs, const std::string& downloads) {
  db.Execute("BEGIN");
  db.Execute(
      "Insert into RARDownloaders (ServersID, NewsgroupsID, ExpectedBytes, Top, Left, Height, Width, "
      "ColWidths, DownloadsPath) values (1, 1, 0, 100, 100, 303, 376, '135,45,62,63,43,200', ?)",
      {fw::SqlValue(downloads)});
  const int64_t job = db.LastRowID();
  int64_t total = 0;
  for (int64_t id : filesIDs) {
    auto rs = db.Select("Select * from Files where ID=?", {fw::SqlValue(id)});
    if (!rs || rs->Eof()) continue;
    total += rs->Field("TotalBytes").IntegerValue();
    db.Execute(
        "Insert into RARDownloaderFiles (RARDownloadersID, FilesID, PartsDone, Done, ServerErrors, Filename, "
        "Parts, TotalParts, TotalBytes, Complete) values (?, ?, 0, 'No', 0, ?, ?, ?, ?, 'y')",
        {fw::SqlValue(job), fw::SqlValue(id), fw::SqlValue(rs->Field("Filename").StringValue()),
         fw::SqlValue(rs->Field("Parts").StringValue()), fw::SqlValue(rs->Field("TotalParts").IntegerValue()),
         fw::SqlValue(rs->Field("TotalBytes").IntegerValue())});
  }
  db.Execute("Update RARDownloaders set ExpectedBytes=? where ID=?",
             {fw::SqlValue(total), fw::SqlValue(job)});
  db.Execute("COMMIT");
  return static_cast<int32_t>(job);
}

// One job window over every file, timed from Start to the end of the run.
Result Download(const Suite& suite, int32_t job, const std::string& out) {
  // A kept folder's job came back at start-up, as the suite brings its jobs back, with the server stored
  // then: the run's window reads the one this run stored.
  for (fw::Window* win : fw::Window::OpenWindows())
    if (auto* d = dynamic_cast<orxDownloader*>(win); d && d->ID == job) d->Close();
  fw_test::RunUntilIdle();
  Code::CallWindowMethod<void(int32_t, const fw::FolderItem&, const fw::FolderItem&)>(
      "orxDownloader.OpenJob", job, *fw::FolderItem::FromAbsolutePath(suite.Folder().File("Orvex Parts")),
      *fw::FolderItem::FromAbsolutePath(out));
  fw_test::RunUntilIdle();
  orxDownloader* w = nullptr;
  for (fw::Window* win : fw::Window::OpenWindows())
    if (auto* d = dynamic_cast<orxDownloader*>(win); d && d->ID == job && !d->IsClosed()) w = d;
  Result r;
  if (!w) return r;
  bool done = false;
  w->RunFinished = [&done] { done = true; };
  const auto start = std::chrono::steady_clock::now();
  w->stStart_MouseUp(0, 0);
  fw_test::RunUntil([&] { return done; }, 24 * 3600 * 1000);
  const auto end = std::chrono::steady_clock::now();
  fw_test::RunUntil([] { return fw::LiveThreadCount() == 0; }, 60000);
  r.files = w->FilesCreated;
  r.articles = w->ArticlesSaved;  // this run's, not the parts earlier runs saved
  r.bytes = static_cast<int64_t>(w->SessionBytes);
  r.seconds = std::chrono::duration<double>(end - start).count();
  if (w->FilesFailed > 0 || w->TotalErrors > 0) std::cerr << "download: " << w->stStatus->Text() << "\n";
  w->RunFinished = nullptr;
  w->Close();
  return r;
}

// A kept folder has them from its first run: they are brought up to date, never added twice.
void AddServerAndGroup(const Suite& suite, const std::string& host, int port, const std::string& user,
                       const std::string& password, const std::string& group) {
  suite.StoreServer(host, port, user, password);
  auto db = suite.Open();
  db->Execute(
      "Insert or Ignore Into Newsgroups (ID, Name, Groupname, ServersID, BlobTop, BlobBottom) VALUES (1, ?, "
      "?, "
      "1, 0, 0)",
      {fw::SqlValue(group), fw::SqlValue(group)});
  db->Execute("Update Settings_Orvex Set Future2='n'");  // no file manager opened after each run
}

void BM_DownloadRarSetFromFakeServer(benchmark::State& state) {
  Suite suite;
  fw_test::FakeNewsServer server;
  const std::string group = "alt.binaries.test";
  server.AddGroup(group, 100, 1, 100);
  AddServerAndGroup(suite, "127.0.0.1", server.Port(), "", "", group);
  auto db = suite.Open();
  std::vector<int64_t> filesIDs;
  int64_t number = 1;
  int64_t total = 0;
  for (int f = 0; f < 4; ++f) {
    const std::string name = "set.part0" + std::to_string(f + 1) + ".rar";
    const std::string content = fw_test::RandomBytes(6 * 384 * 1024, static_cast<uint32_t>(f + 1));
    std::string parts;
    const std::vector<std::string> articles = YencArticles(name, content, 384 * 1024, group);
    for (size_t i = 0; i < articles.size(); ++i) {
      parts += (i ? "," : "") + std::to_string(i + 1) + "-" + std::to_string(articles[i].size()) + "-" +
               std::to_string(number);
      server.AddArticle(number++, articles[i]);
      total += static_cast<int64_t>(articles[i].size());
    }
    db->Execute(
        "Insert into Files (Filename, TotalParts, PartsFound, TotalBytes, Parts, Status, NewsgroupsID) "
        "values (?, ?, ?, ?, ?, 'New', 1)",
        {fw::SqlValue(name), fw::SqlValue(int64_t(articles.size())), fw::SqlValue(int64_t(articles.size())),
         fw::SqlValue(int64_t(content.size())), fw::SqlValue(parts)});
    filesIDs.push_back(db->LastRowID());
  }
  const std::string out = suite.Folder().File("Orvex Downloads");
  for (auto _ : state) {
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    const Result r = Download(suite, MakeJob(*db, filesIDs, out), out);
    if (r.files != 4) state.SkipWithError("not every file was made");
    state.SetIterationTime(r.seconds);
  }
  state.SetBytesProcessed(state.iterations() * total);
}
BENCHMARK(BM_DownloadRarSetFromFakeServer)->UseManualTime()->Unit(benchmark::kMillisecond);

using bench_support::Arg;

int ServerMode(const bench_support::Args& args) {
  const std::string host = Arg(args, "--host");
  const int port = std::atoi(Arg(args, "--port", "119").c_str());
  const std::string group = Arg(args, "--group");
  const std::string user = Arg(args, "--user");
  const std::string password = Arg(args, "--password");
  const std::string out = std::filesystem::absolute(Arg(args, "--out", "Downloads")).string();
  std::filesystem::create_directories(out);
  // --name: the volumes of an earlier --post run ("bench<pid>"), downloaded again without posting.
  const std::string stem = Arg(args, "--name", "bench" + std::to_string(::getpid()));

  const int post = std::atoi(Arg(args, "--post", "0").c_str());
  if (post > 0) {
    const size_t fileSize = std::strtoull(Arg(args, "--file-size", "8388608").c_str(), nullptr, 10);
    const size_t partSize = std::strtoull(Arg(args, "--part-size", "524288").c_str(), nullptr, 10);
    fw_test::NntpPoster poster(static_cast<uint16_t>(port), host);
    if (!poster.Connect() || (!user.empty() && !poster.Authenticate(user, password))) {
      std::cerr << "cannot post: " << poster.LastReply() << "\n";
      return 1;
    }
    for (int f = 0; f < post; ++f) {
      char volume[32];
      std::snprintf(volume, sizeof volume, ".part%02d.rar", f + 1);
      for (const std::string& a : YencArticles(
               stem + volume, fw_test::RandomBytes(fileSize, static_cast<uint32_t>(f + 7)), partSize, group))
        if (!poster.Post(a)) {
          std::cerr << "post refused: " << poster.LastReply() << "\n";
          return 1;
        }
    }
  }

  Suite suite(Arg(args, "--app"));
  AddServerAndGroup(suite, host, port, user, password, group);
  // The RAR-set browser's header scan, to its pause after the whole group.
  auto* scan = fw::OpenWindow<OrvexScanWindow>();
  scan->scan.LoadTheServer(1);
  scan->chosen = 1;
  scan->scan.TheGroupID = 1;
  scan->scan.pbStart_Action();
  if (!fw_test::RunUntil([&] { return scan->scan.Paused || !scan->scan.Searching(); }, 3600 * 1000)) {
    std::cerr << "scan did not finish: " << scan->status << "\n";
    return 1;
  }
  scan->Close();
  fw_test::RunUntil([] { return fw::LiveThreadCount() == 0; }, 60000);

  // Every complete volume of this run the browser lists.
  std::vector<int64_t> ids;
  auto db = suite.Open();
  {
    auto rs = db->Select(
        "Select ID from Files where NewsgroupsID=1 and PartsFound=TotalParts and Filename like ? Order by "
        "Filename",
        {fw::SqlValue(stem + "%")});
    for (; rs && !rs->Eof(); rs->MoveNext()) ids.push_back(rs->IdxField(1).IntegerValue());
  }
  std::cerr << "scan found " << ids.size() << " complete volumes of " << stem << "\n";
  if (ids.empty()) return 1;
  // A kept folder's job of these volumes goes on where its last run ended.
  int32_t job = 0;
  if (auto rs = db->Select("Select Max(RARDownloadersID) from RARDownloaderFiles where FilesID=?",
                           {fw::SqlValue(ids.front())});
      rs && !rs->Eof())
    job = static_cast<int32_t>(rs->IdxField(1).IntegerValue());
  if (job == 0) job = MakeJob(*db, ids, out);
  const Result r = Download(suite, job, out);
  bench_support::PrintDownloadLine(r.files, r.articles, r.bytes, r.seconds);
  int64_t done = 0;
  if (auto rs = db->Select("Select Count(*) from RARDownloaderFiles where RARDownloadersID=? and Done='Yes'",
                           {fw::SqlValue(int64_t{job})});
      rs && !rs->Eof())
    done = rs->IdxField(1).IntegerValue();
  return done == static_cast<int64_t>(ids.size()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return bench_support::Main(argc, argv, ServerMode); }
