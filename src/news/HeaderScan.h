#pragma once
// The header scan of a browser window: the NNTP session that walks a newsgroup's overviews batch by
// batch (log-on, GROUP before every batch, XOVER), the scan and pause timers with the 30/60 second
// watchdog, stopping, expiry, the debug log, and the analysis thread of each batch. Both browsers run
// one per window, told apart by their ScanProfile; the window implements HeaderScanHost.
//
// Wiring: construct it as a member of the window (after the controls it reports to), call Open from
// Event_Open and Close from Event_Close, route pbStart_Action here, and call LoadTheServer and
// LoadTheGroup when the popups change. It owns the socket News, the timers tScan and tPause, its own
// database connection and the running analysis thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "framework/Database.h"
#include "framework/Date.h"
#include "framework/FolderItem.h"
#include "framework/TCPSocket.h"
#include "framework/Timer.h"
#include "news/HeaderAnalysis.h"
#include "news/HeaderScanHost.h"
#include "news/Overview.h"
#include "news/ReconnectPolicy.h"
#include "news/ScanPeer.h"
#include "news/ScanProfile.h"

class fnkAnalyze;

class HeaderScan final : public ScanPeer {
 public:
  HeaderScan(const ScanProfile& profile, HeaderScanHost& host);
  ~HeaderScan() override;
  HeaderScan(const HeaderScan&) = delete;
  HeaderScan& operator=(const HeaderScan&) = delete;

  // Event_Open: connects db, resets the session, starts the debug log in debug mode, registers as peer.
  // False when the suite database cannot be opened.
  bool Open();
  // Event_Close: ends the analysis thread, the timers and the connection; unregisters.
  void Close();

  // Event handlers.
  void pbStart_Action();
  void News_DataAvailable();
  void News_Error(int code);
  void tScan_Action();
  void tPause_Action();

  // Methods.
  void StartScanning();
  void Connect();
  void Reconnect();
  void GroupSelected(const std::string& reply);
  void DoXover();
  // A complete overview reply with the scanned range it completes: what one analysis stores.
  struct Batch {
    std::string reply;     // the overview lines and the "." line; the status line is not part of it
    bool refused = false;  // refused as "no articles there": an empty batch that still moves the range
    int64_t blobTop = 0;
    int64_t blobBottom = 0;
  };
  void StartAnalyze(Batch batch);
  // The analysis thread's last step, its batch stored: the stop or pause that waited, or the next reply.
  void AnalysisEnded();
  // A GROUP reply is awaited: the analysis gives way at once so the next XOVER goes out without delay.
  bool AwaitingGroup() const;
  void SetDeadline();
  double CalcPercent() const;
  void ExpireOldFiles();
  void UpdateFileStatus();
  void StopRightNow();
  void Disconnect();
  void CleanUp();
  // False (after its message box) when the row cannot be read.
  bool LoadTheServer(int64_t id);
  bool LoadTheGroup(int64_t id);
  void StartDebugMode();
  void WriteDebug(const std::string& place, const std::string& text);

  // A search runs (from Start Search until "All done."), the pause included.
  bool Searching() const { return searching_; }
  // Waiting out the back-off before the next connect.
  bool BackingOff() const { return reconnects_.Waiting(); }
  // Start Search is selecting the list's first row: a selection the user did not make.
  bool SelectingFirstRow() const { return selectingFirstRow_; }
  // The analysis ended in a failure: rolled back; the search stops with the message.
  void AnalysisFailed(const std::string& message);

  // ScanPeer: this window as the other browser sees it.
  int64_t PeerGroupID() override { return TheGroupID; }
  bool PeerBusy() override { return host_.IsBusy(); }
  bool PeerWantUpdates() override { return host_.WantUpdates(); }
  void AddRowFromPeer(int64_t filesID, fw::Database& db) override;
  void UpdateRowFromPeer(int64_t filesID, fw::Database& db) override;

  // The list row layout shared by both browsers: a new row inserted at the top, or an existing row
  // (found by hidden cell 99 from the top) given its new percent, size and status.
  void InsertListRow(const std::string& typeName, const std::string& percent, int64_t bytes,
                     const std::string& date, const std::string& subject, const std::string& poster,
                     const std::string& status, int64_t totalParts, const std::string& ext, int64_t id);
  bool UpdateListRow(int64_t id, const std::string& percent, int64_t bytes, const std::string& status);

  const ScanProfile& Profile() const { return profile_; }
  HeaderScanHost& Host() { return host_; }

  // Properties (the session's own names).
  std::string State;
  bool Connected = false;
  bool Ignore102Error = false;
  int64_t LastResponse = 0;  // fw::Milliseconds() of the last sign of life
  fw::Date LastResponseDate;
  bool StopNow = false;
  bool Analyzing = false;
  bool Paused = false;
  int64_t PauseTime = 0;  // fw::Milliseconds() when the pause ends
  int64_t PauseSeconds = 60;
  int64_t BatchSize = 300;
  int64_t FirstArticle = 0;
  int64_t LastArticle = 0;
  int64_t TotalArticles = 0;
  int64_t BlobTop = 0;
  int64_t BlobBottom = 0;
  int64_t LastPost = 0;
  int64_t xoverCount1 = 0;
  int64_t xoverCount2 = 0;
  int64_t TotalFilesFound = 0;
  int64_t rarsFound = 0;  // the other browser's kind
  // Overview lines analysed since the window opened (for the benchmark and the debug log).
  int64_t HeadersProcessed = 0;
  // Batches stored (committed with their range) since the window opened.
  int64_t BatchesStored = 0;
  bool FirstScan = true;

  int64_t TheServerID = 0;
  std::string TheServerName, TheServerURL, TheServerUsername, TheServerPassword;
  int TheServerPort = 119;
  int64_t TheGroupID = 0;
  std::string TheGroupName, TheGroupGroupname;

  std::optional<fw::FolderItem> DebugFile;
  fw::Database db;
  // The analysis threads' connection (one thread at a time) and the part numbers of big rows.
  fw::Database AnalysisDB;
  PartCache Parts;
  fw::TCPSocket News;
  fw::Timer tScan;
  fw::Timer tPause;

  // Overview reply progress, scanned on each data event (only the new bytes).
  size_t xoverScanned = 0;
  OverviewReplyState xoverReply;

 private:
  // The command, and the next one behind it in the same write when given.
  void Send(const std::string& command, const std::string& next = {});
  void ConnectionError(const std::string& reply);
  // The socket closed or failed: what that means for the search in its present state.
  void ConnectionClosed();
  // A single-line reply is judged only once its line end has arrived.
  bool ReplyLineComplete() const;
  void XoverData();
  // The overview reply has grown past any batch: the connection is dropped and the search ends with
  // the error window.
  void OverviewTooLong();
  bool OverviewOverflows() const;
  // "Searching for files. Found: ..." with the counts so far.
  void ShowFound();
  void StopIfAsked();
  static bool Refused(const std::string& reply);

  const ScanProfile& profile_;
  HeaderScanHost& host_;
  bool searching_ = false;
  // The socket reached the server: a close before a whole greeting line is a broken greeting.
  bool tcpConnected_ = false;
  bool selectingFirstRow_ = false;
  size_t xoverMaxLines_ = 0;
  size_t xoverMaxBytes_ = 0;
  std::string xoverRefusal_;  // why the overviews could not be read: shown once the session has ended
  std::shared_ptr<fnkAnalyze> analysis_;
  // A stop, a pause or a reconnect decided while an analysis runs waits for it, so its batch is stored
  // first (and a reconnect reads the range back with it).
  enum class Deferred { None, Stop, DoXover, Reconnect };
  Deferred deferred_ = Deferred::None;
  // After a close or a refusal: the back-off, broken greetings and the minute's retry.
  news::ReconnectPolicy reconnects_;
};
