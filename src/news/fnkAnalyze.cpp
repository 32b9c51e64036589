#include "news/fnkAnalyze.h"

#include <malloc.h>

#include <string>
#include <string_view>
#include <utility>

#include "app/CodeDatabase.h"
#include "app/CodeGlobals.h"
#include "framework/Clock.h"
#include "framework/Text.h"
#include "news/HeaderAnalysis.h"
#include "news/HeaderScan.h"
#include "news/Overview.h"

namespace {

constexpr int kRetryMs = 100;
// The token is asked for again sooner: a search starts by queueing its status writer, which holds the
// token for a moment just as the first batch arrives, and a 100 ms wait there cost a small group's scan
// a third of its time. (A writer ahead in the queue wakes the analysis as it gives the token back.)
constexpr int kTokenRetryMs = 5;
// The analysis gives way to the event loop this often, and after every line while the next batch's
// GROUP reply is awaited; it never sleeps between lines.
constexpr int64_t kYieldEveryMs = 1;
constexpr int kCheckpointPages = 4000;

// Rolls an unfinished batch back on every way out, a killed thread included: the connection outlives
// the thread. The part numbers the batch added to the cache go with it.
struct TransactionGuard {
  fw::Database& db;
  PartCache& parts;
  bool committed = false;
  ~TransactionGuard() {
    if (db.InTransaction()) db.Rollback();
    if (!committed) parts.rows.clear();
  }
};

// A growing row's part list is rewritten whole by every batch, in buffers a little larger each time.
// glibc maps every allocation above its threshold afresh and unmaps it on free, and its self-adjusting
// threshold never catches up with a size that keeps growing, so each batch paid page faults for the
// whole list several times over. Large blocks come from the heap and stay there instead.
void KeepLargeBuffers() {
  static bool done = false;
  if (done) return;
  done = true;
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}

std::string Grouped(int64_t n) { return fw::Format(static_cast<double>(n), "###,###,###,###"); }

}  // namespace

fnkAnalyze::fnkAnalyze(HeaderScan& scan, HeaderScan::Batch batch)
    : fw::Thread(scan.Host().ScanWindow()), w(scan), db(scan.AnalysisDB), batch_(std::move(batch)) {}

void fnkAnalyze::Run() {
  // Its place in the writers' queue, taken as the batch is handed over: a write asked for while the
  // batch before was stored goes first, and this batch goes before writes asked for after it.
  Code::WriteTurn turn;
  w.Analyzing = true;
  const bool fresh = !db.IsConnected();
  if (fresh) db.SetDatabaseFile(Code::GlobalDBPath());
  while (!db.IsConnected() && !db.Connect()) {
    if (w.StopNow) {
      w.Analyzing = false;
      w.StopRightNow();
      return;
    }
    w.WriteDebug(w.Profile().analyzeSource, "Can't connect to database. Error: " + db.ErrorMessage());
    w.Host().SetStatus("Waiting to connect to database...", true);
    Sleep(kRetryMs);
  }
  if (fresh) {
    KeepLargeBuffers();
    // A batch and its scanned range commit together, so a power loss can only take the last batches
    // back whole, to be scanned again: no need to wait for the disk at every commit. Fewer, larger
    // checkpoints write a growing row's part list, rewritten by every batch, once instead of many times.
    db.Execute("PRAGMA synchronous=NORMAL");
    // The checkpoint runs beside the scan, not in a commit that the next XOVER waits for.
    db.CheckpointInBackground(kCheckpointPages);
  }
  // Given back on every way out, a killed thread included.
  Code::TokenHold token(turn, kTokenRetryMs, [this] { return w.StopNow; });
  if (!token.Held()) {
    w.Analyzing = false;
    w.StopRightNow();
    return;
  }

  TransactionGuard transaction{db, w.Parts};
  // Kept small: started afresh between batches once it is full.
  if (w.Parts.rows.size() >= 200) w.Parts.rows.clear();
  const std::string& reply = batch_.reply;
  const int64_t startTicks = fw::Ticks();
  HeaderAnalysis a(db, w.Profile(), w.TheGroupID, &w.Parts);
  bool ok = db.Begin();
  std::string failure = ok ? "" : "BEGIN: " + db.ErrorMessage();
  int64_t lastYield = fw::Milliseconds();
  auto giveWay = [&] {
    if (w.AwaitingGroup() || fw::Milliseconds() - lastYield >= kYieldEveryMs) {
      Yield();
      lastYield = fw::Milliseconds();
    }
  };
  if (ok && !batch_.refused) {
    ForEachLine(reply, [&](std::string_view line) {
      if (ok && !a.AddLine(line)) {
        ok = false;
        failure = a.Error();
      }
      giveWay();
    });
  }
  if (ok && !a.Finish(giveWay)) {
    ok = false;
    failure = a.Error();
  }
  if (a.Processed() == 0 || a.LastArticleNo().empty())
    w.WriteDebug("Analyze", "No headers processed.");
  else
    w.WriteDebug("Analyze", std::to_string(a.Processed()) + " headers processed.");
  // The range this batch completes; the window's bounds may already be the next batch's.
  w.WriteDebug("Analyze", "Setting BlobBottom=" + Grouped(batch_.blobBottom));
  w.WriteDebug("Analyze", "Setting BlobTop=" + Grouped(batch_.blobTop));
  if (ok && !db.Execute("Update Newsgroups Set BlobTop=?, BlobBottom=? where ID=?",
                        {fw::SqlValue(batch_.blobTop), fw::SqlValue(batch_.blobBottom),
                         fw::SqlValue(w.TheGroupID)})) {
    ok = false;
    failure = "Update Newsgroups: " + db.ErrorMessage();
  }
  if (ok && !db.Commit()) {
    ok = false;
    failure = "COMMIT: " + db.ErrorMessage();
  }
  if (!ok) {
    // Nothing of the batch stays; the scanned range in the window goes back to the stored one when the
    // search starts again.
    db.Rollback();
    w.Parts.rows.clear();
    token.Release();
    w.Analyzing = false;
    w.AnalysisFailed(failure);
    return;
  }
  w.LastPost = a.Processed() == 0 || a.LastArticleNo().empty() ? batch_.blobTop
                                                               : ArticleNumberValue(a.LastArticleNo());
  transaction.committed = true;
  ++w.BatchesStored;
  w.WriteDebug("Analyze", "Ticks=" + std::to_string(fw::Ticks() - startTicks));

  // The rows, now stored: new rows of the own kind at the top of the list, changed ones updated, and
  // the other browser's kind handed to it when it shows this group and takes them.
  for (const AnalyzedRow& r : a.Rows()) {
    // Asked again for each row: the other window may close while a hand-over runs.
    ScanPeer* peer =
        w.Profile().IsOwnExt(r.ext) ? nullptr : ScanPeer::Accepting(w.Profile().peerTool, w.TheGroupID);
    if (w.Profile().IsOwnExt(r.ext)) {
      if (r.isNew)
        w.InsertListRow(a.TypeName(r.ext), PercentCell(r.partsFound, r.totalParts), r.totalBytes, r.date,
                        r.subject, r.poster, r.status, r.totalParts, r.ext, r.id);
      else
        w.UpdateListRow(r.id, PercentCell(r.partsFound, r.totalParts), r.totalBytes, r.status);
    } else if (peer) {
      if (r.isNew)
        peer->AddRowFromPeer(r.id, db);
      else
        peer->UpdateRowFromPeer(r.id, db);
    }
  }
  w.HeadersProcessed += a.Processed();
  w.TotalFilesFound += a.NewOwn();
  w.rarsFound += a.NewOther();

  token.Release();
  w.SetDeadline();
  w.Analyzing = false;
  w.AnalysisEnded();
}
