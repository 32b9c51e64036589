// Header scan speed through the real newsgroup browser window, offscreen.
//
//   Scan_bench                      a generated group on the in-process fake news server: first one
//                                   file of 30,000 parts, then 200,000 overview lines of 31-part files
//   Scan_bench --host H --port P --group G [--user U --password W]
//                                   one full scan of a real server's group until the pause
//              [--post N [--parts P]]  first posts N small files of P parts (31) to the group
//
// Each run starts from a fresh application folder, stores the server and the group, presses Start
// Search and waits for the pause. The last line is {"headers": N, "rows": N, "seconds": S,
// "headers_per_s": R}.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/App.h"
#include "browser/Fennick.h"
#include "framework/Database.h"
#include "framework/PopupMenu.h"
#include "framework/RecordSet.h"
#include "framework/Thread.h"
#include "support/Encoders.h"
#include "support/FakeNewsServer.h"
#include "support/NntpPoster.h"
#include "support/TestApp.h"

namespace {

struct Target {
  std::string host = "127.0.0.1";
  int port = 0;
  std::string group = "alt.binaries.bench";
  std::string user, password;
  int64_t postFiles = 0;
  int64_t postParts = 31;
};

struct Result {
  int64_t headers = 0;
  int64_t rows = 0;
  double seconds = 0;
};

int64_t Scalar(fw::Database& db, const std::string& sql) {
  auto rs = db.Select(sql);
  return rs && !rs->Eof() ? rs->IdxField(1).IntegerValue() : 0;
}

Result Scan(const Target& t) {
  fw_test::TempFolder folder(true);
  static int argc = 1;
  static char name[] = "drovana";
  static char* argv[] = {name, nullptr};
  auto app = std::make_unique<App>(argc, argv);
  app->Event_Open();
  fw::Database db;
  db.SetDatabaseFile(folder.File("Drovana.sdb"));
  if (!db.Connect()) return {};
  db.Execute("Insert Into Servers (Name, URL, Username, Password, Port) VALUES (?, ?, ?, ?, ?)",
             {fw::SqlValue(std::string("Bench")), fw::SqlValue(t.host), fw::SqlValue(t.user),
              fw::SqlValue(t.password), fw::SqlValue(int64_t{t.port})});
  const int64_t serverID = db.LastRowID();
  db.Execute(
      "Insert Into Newsgroups (Name, Groupname, ServersID, BlobTop, BlobBottom) VALUES (?, ?, ?, 0, 0)",
      {fw::SqlValue(t.group), fw::SqlValue(t.group), fw::SqlValue(serverID)});
  const int64_t groupID = db.LastRowID();

  Fennick& w = Fennick::Get();
  w.LoadTheServer(serverID);
  for (int i = 0; i < w.pmGroups->ListCount(); ++i)
    if (w.pmGroups->RowTag(i) == groupID) w.pmGroups->SetListIndex(i);
  fw_test::RunUntilIdle();
  const auto start = std::chrono::steady_clock::now();
  w.pbStart_Action();
  fw::ProcessEventsUntil([&] { return w.scan.Paused || !w.scan.Searching(); }, 3600 * 1000);
  Result r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const bool paused = w.scan.Paused;
  r.headers = w.scan.HeadersProcessed;
  w.Close();
  fw_test::RunUntilIdle();
  r.rows = Scalar(db, "Select count(*) from Files");
  if (!paused) std::fprintf(stderr, "the scan ended before its pause: %s\n", w.Status().c_str());
  db.Close();
  app.reset();
  return r;
}

void Print(const char* label, const Result& r) {
  const double rate = r.seconds > 0 ? static_cast<double>(r.headers) / r.seconds : 0;
  if (label)
    std::printf("%s: %lld headers, %lld rows, %.2f s, %.0f headers/s\n", label,
                static_cast<long long>(r.headers), static_cast<long long>(r.rows), r.seconds, rate);
  else
    std::printf("{\"headers\": %lld, \"rows\": %lld, \"seconds\": %.3f, \"headers_per_s\": %.0f}\n",
                static_cast<long long>(r.headers), static_cast<long long>(r.rows), r.seconds, rate);
  std::fflush(stdout);
}

// A generated group of `count` articles in files of `parts` parts, on the fake server.
Result ScanGenerated(int64_t count, int64_t parts) {
  fw_test::FakeNewsServer server;
  Target t;
  t.port = server.Port();
  server.AddGroup(t.group, count, 1, count);
  server.SetOverviewRange(1, count, [parts](uint64_t i) {
    const uint64_t file = i / parts;
    return std::to_string(i + 1) + "\tBench post - file" + std::to_string(file) + ".jpg (" +
           std::to_string(i % parts + 1) + "/" + std::to_string(parts) + ")\tposter <p@x.example>\t" +
           "Sun, 04 Jan 2026 10:11:12 +0000\t<" + std::to_string(i + 1) + "@x.example>\t\t400000\t3000";
  });
  return Scan(t);
}

// Small articles, so the server's overview and not its spool is what a scan measures.
bool Post(const Target& t) {
  fw_test::NntpPoster poster(static_cast<uint16_t>(t.port), t.host);
  if (!poster.Connect() || (!t.user.empty() && !poster.Authenticate(t.user, t.password))) {
    std::fprintf(stderr, "cannot post: %s\n", poster.LastReply().c_str());
    return false;
  }
  const std::string run = std::to_string(::getpid());
  for (int64_t f = 0; f < t.postFiles; ++f) {
    for (int64_t p = 1; p <= t.postParts; ++p) {
      fw_test::ArticleHeaders h;
      h.newsgroups = t.group;
      h.subject = "Bench post " + run + " - \"run" + run + "-file" + std::to_string(f) + ".jpg\" yEnc (" +
                  std::to_string(p) + "/" + std::to_string(t.postParts) + ")";
      if (!poster.Post(fw_test::BuildArticle(h, "=ybegin part=" + std::to_string(p) +
                                                    " line=128 size=1 name=x\r\n"
                                                    "a\r\n=yend size=1\r\n"))) {
        std::fprintf(stderr, "post refused: %s\n", poster.LastReply().c_str());
        return false;
      }
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  fw_test::EnsureApp();
  Target t;
  bool real = false;
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--host")
      t.host = argv[++i], real = true;
    else if (a == "--port")
      t.port = std::atoi(argv[++i]);
    else if (a == "--group")
      t.group = argv[++i];
    else if (a == "--user")
      t.user = argv[++i];
    else if (a == "--password")
      t.password = argv[++i];
    else if (a == "--post")
      t.postFiles = std::atoll(argv[++i]);
    else if (a == "--parts")
      t.postParts = std::max<int64_t>(1, std::atoll(argv[++i]));
  }
  if (real) {
    if (t.port == 0) t.port = 119;
    if (t.postFiles > 0 && !Post(t)) return 1;
    Print(nullptr, Scan(t));
    return 0;
  }
  Print("one file of 30,000 parts", ScanGenerated(30000, 30000));
  Print("2,000 files of 31 parts", ScanGenerated(62000, 31));
  Print(nullptr, ScanGenerated(200000, 31));
  return 0;
}
