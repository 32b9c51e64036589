// Header scan speed through the real newsgroup browser window, offscreen.
//
//   Scan_bench                      a generated group on the in-process fake news server: first one
//                                   file of 30,000 parts, then 200,000 overview lines of 31-part files
//   Scan_bench --host H --port P --group G [--user U --password W]
//                                   one full scan of a real server's group until the pause
//              [--post N [--parts P]]  first posts N small files of P parts (31) to the group
//              [--app DIR]         uses (and keeps) that application folder instead of a fresh one: a
//                                  second run goes on from the scanned range the first one stored
//              [--stop-after-batches N]  presses Stop once N batches are stored, then waits for the
//                                  session to end
//   Scan_bench --generate N [--generate-parts P]   only a generated group of N articles in files of P parts
//              [--raw]             also times a raw client (GROUP + XOVER in batches of 300, nothing
//                                  stored) on the same group, before the scan
//
// Without --app each run starts from a fresh application folder. A run stores the server and the group
// (once), presses Start Search and waits for the pause (or the end after a stop). The last line is
// {"headers": N, "rows": N, "complete_rows": N, "seconds": S, "headers_per_s": R}; with --raw it
// adds "raw_headers_per_s" and "ratio".
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/App.h"
#include "browser/Fennick.h"
#include "framework/Database.h"
#include "framework/FolderItem.h"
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
  std::string app;
  int64_t stopAfterBatches = 0;
  bool raw = false;
};

struct Result {
  int64_t headers = 0;
  int64_t rows = 0;
  int64_t completeRows = 0;
  double seconds = 0;
  double rawRate = 0;
};

int64_t Scalar(fw::Database& db, const std::string& sql, const std::vector<fw::SqlValue>& values = {}) {
  auto rs = db.Select(sql, values);
  return rs && !rs->Eof() ? rs->IdxField(1).IntegerValue() : 0;
}

Result Scan(const Target& t) {
  std::optional<fw_test::TempFolder> fresh;
  std::string folder = t.app;
  if (folder.empty()) {
    fresh.emplace(true);
    folder = fresh->Path();
  } else {
    std::filesystem::create_directories(folder);
    fw::FolderItem::SetApplicationFolder(folder);
  }
  static int argc = 1;
  static char name[] = "drovana";
  static char* argv[] = {name, nullptr};
  auto app = std::make_unique<App>(argc, argv);
  app->Event_Open();
  fw::Database db;
  db.SetDatabaseFile(folder + "/Drovana.sdb");
  if (!db.Connect()) return {};
  // A kept folder has the server and the group from the last run, with the range it stored.
  int64_t serverID = Scalar(db, "Select ID from Servers where URL=? and Port=?",
                            {fw::SqlValue(t.host), fw::SqlValue(int64_t{t.port})});
  if (serverID == 0) {
    db.Execute("Insert Into Servers (Name, URL, Username, Password, Port) VALUES (?, ?, ?, ?, ?)",
               {fw::SqlValue(std::string("Bench")), fw::SqlValue(t.host), fw::SqlValue(t.user),
                fw::SqlValue(t.password), fw::SqlValue(int64_t{t.port})});
    serverID = db.LastRowID();
  }
  int64_t groupID = Scalar(db, "Select ID from Newsgroups where Groupname=? and ServersID=?",
                           {fw::SqlValue(t.group), fw::SqlValue(serverID)});
  if (groupID == 0) {
    db.Execute(
        "Insert Into Newsgroups (Name, Groupname, ServersID, BlobTop, BlobBottom) VALUES (?, ?, ?, 0, 0)",
        {fw::SqlValue(t.group), fw::SqlValue(t.group), fw::SqlValue(serverID)});
    groupID = db.LastRowID();
  }

  Fennick& w = Fennick::Get();
  w.LoadTheServer(serverID);
  for (int i = 0; i < w.pmGroups->ListCount(); ++i)
    if (w.pmGroups->RowTag(i) == groupID) w.pmGroups->SetListIndex(i);
  fw_test::RunUntilIdle();
  const auto start = std::chrono::steady_clock::now();
  w.pbStart_Action();
  if (t.stopAfterBatches > 0) {
    fw::ProcessEventsUntil(
        [&] { return w.scan.Paused || !w.scan.Searching() || w.scan.BatchesStored >= t.stopAfterBatches; },
        3600 * 1000);
    if (w.scan.Searching() && !w.scan.Paused) w.pbStart_Action();
    fw::ProcessEventsUntil([&] { return !w.scan.Searching(); }, 3600 * 1000);
  } else {
    fw::ProcessEventsUntil([&] { return w.scan.Paused || !w.scan.Searching(); }, 3600 * 1000);
  }
  Result r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const bool paused = w.scan.Paused;
  r.headers = w.scan.HeadersProcessed;
  w.Close();
  fw_test::RunUntilIdle();
  r.rows = Scalar(db, "Select count(*) from Files where NewsgroupsID=?", {fw::SqlValue(groupID)});
  r.completeRows = Scalar(db, "Select count(*) from Files where NewsgroupsID=? and PartsFound>=TotalParts",
                          {fw::SqlValue(groupID)});
  if (!paused && t.stopAfterBatches == 0)
    std::fprintf(stderr, "the scan ended before its pause: %s\n", w.Status().c_str());
  db.Close();
  app.reset();
  return r;
}

void Print(const char* label, const Result& r) {
  const double rate = r.seconds > 0 ? static_cast<double>(r.headers) / r.seconds : 0;
  if (label) {
    std::printf("%s: %lld headers, %lld rows (%lld complete), %.2f s, %.0f headers/s", label,
                static_cast<long long>(r.headers), static_cast<long long>(r.rows),
                static_cast<long long>(r.completeRows), r.seconds, rate);
    if (r.rawRate > 0) std::printf(", raw client %.0f headers/s (x%.2f)", r.rawRate, rate / r.rawRate);
    std::printf("\n");
  } else {
    std::printf(
        "{\"headers\": %lld, \"rows\": %lld, \"complete_rows\": %lld, \"seconds\": %.3f, "
        "\"headers_per_s\": %.0f",
        static_cast<long long>(r.headers), static_cast<long long>(r.rows),
        static_cast<long long>(r.completeRows), r.seconds, rate);
    if (r.rawRate > 0)
      std::printf(", \"raw_headers_per_s\": %.0f, \"ratio\": %.3f", r.rawRate, rate / r.rawRate);
    std::printf("}\n");
  }
  std::fflush(stdout);
}

// A raw client on the same server: GROUP, then XOVER of 300 articles, from the newest down, reading each
// reply to its "." line and storing nothing. Headers per second, 0 when it cannot log on.
class RawClient {
 public:
  explicit RawClient(const Target& t) : t_(t) {}
  ~RawClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  double Run() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(t_.port));
    if (::inet_pton(AF_INET, t_.host.c_str(), &a.sin_addr) != 1 ||
        ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
      return 0;
    if (Line().rfind("20", 0) != 0) return 0;
    if (!t_.user.empty()) {
      Send("AUTHINFO USER " + t_.user);
      Line();
      Send("AUTHINFO PASS " + t_.password);
      if (Line().rfind("281", 0) != 0) return 0;
    }
    const auto start = std::chrono::steady_clock::now();
    int64_t first = 0, last = 0, headers = 0;
    Send("GROUP " + t_.group);
    if (std::sscanf(Line().c_str(), "211 %*lld %lld %lld", reinterpret_cast<long long*>(&first),
                    reinterpret_cast<long long*>(&last)) != 2)
      return 0;
    for (int64_t top = last; top >= first; top -= 300) {
      // One write for both, as a client that knows its next command sends them.
      Send("XOVER " + std::to_string(std::max(first, top - 299)) + "-" + std::to_string(top) + "\r\nGROUP " +
           t_.group);
      if (Line().rfind("224", 0) == 0)
        for (std::string l = Line(); l != "."; l = Line()) ++headers;
      Line();
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Send("QUIT");
    return s > 0 ? static_cast<double>(headers) / s : 0;
  }

 private:
  void Send(const std::string& c) {
    const std::string line = c + "\r\n";
    (void)!::write(fd_, line.data(), line.size());
  }
  std::string Line() {
    for (;;) {
      const size_t nl = buf_.find('\n', pos_);
      if (nl != std::string::npos) {
        std::string l = buf_.substr(pos_, nl - pos_);
        pos_ = nl + 1;
        if (!l.empty() && l.back() == '\r') l.pop_back();
        return l;
      }
      buf_.erase(0, pos_);
      pos_ = 0;
      char chunk[65536];
      // Acknowledge at once: a delayed acknowledgement holds the server's last small segment back.
      const int one = 1;
      ::setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
      const ssize_t n = ::read(fd_, chunk, sizeof chunk);
      if (n <= 0) return ".";
      buf_.append(chunk, static_cast<size_t>(n));
    }
  }
  const Target& t_;
  int fd_ = -1;
  std::string buf_;
  size_t pos_ = 0;
};

// A generated group of `count` articles in files of `parts` parts, on the fake server.
Result ScanGenerated(Target t, int64_t count, int64_t parts) {
  fw_test::FakeNewsServer server;
  t.port = server.Port();
  server.AddGroup(t.group, count, 1, count);
  server.SetOverviewRange(1, count, [parts](uint64_t i) {
    const uint64_t file = i / parts;
    return std::to_string(i + 1) + "\tBench post - file" + std::to_string(file) + ".jpg (" +
           std::to_string(i % parts + 1) + "/" + std::to_string(parts) + ")\tposter <p@x.example>\t" +
           "Sun, 04 Jan 2026 10:11:12 +0000\t<" + std::to_string(i + 1) + "@x.example>\t\t400000\t3000";
  });
  const double raw = t.raw ? RawClient(t).Run() : 0;
  Result r = Scan(t);
  r.rawRate = raw;
  return r;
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
  int64_t shapeCount = 0, shapeParts = 31;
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
    else if (a == "--generate")
      shapeCount = std::max<int64_t>(1, std::atoll(argv[++i]));
    else if (a == "--generate-parts")
      shapeParts = std::max<int64_t>(1, std::atoll(argv[++i]));
    else if (a == "--app")
      t.app = argv[++i];
    else if (a == "--stop-after-batches")
      t.stopAfterBatches = std::max<int64_t>(0, std::atoll(argv[++i]));
  }
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--raw") t.raw = true;
  if (real) {
    if (t.port == 0) t.port = 119;
    if (t.postFiles > 0 && !Post(t)) return 1;
    const double raw = t.raw ? RawClient(t).Run() : 0;
    Result r = Scan(t);
    r.rawRate = raw;
    Print(nullptr, r);
    return 0;
  }
  // A kept folder is for one group: the generated runs take fresh ones.
  t.app.clear();
  if (shapeCount > 0) {
    Print(nullptr, ScanGenerated(t, shapeCount, shapeParts));
    return 0;
  }
  Print("one file of 30,000 parts", ScanGenerated(t, 30000, 30000));
  Print("2,000 files of 31 parts", ScanGenerated(t, 62000, 31));
  Print(nullptr, ScanGenerated(t, 200000, 31));
  return 0;
}
