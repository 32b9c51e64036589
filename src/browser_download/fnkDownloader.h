#pragma once
// The newsgroup browser's downloader: one window per download run, with its own connection, timer and
// number. It walks the parts of the chosen Files rows, stores each article as a part file, has a
// fnkConcat thread join and decode every file whose parts are all there, and reports as it goes. The
// NNTP session (news::DownloadSession), part files and checked decoding are the shared article
// engine's (src/news); this window is the session's host: its walk says which article comes next.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "framework/Date.h"
#include "framework/FolderItem.h"
#include "framework/Thread.h"
#include "framework/Window.h"
#include "news/DownloadSession.h"
#include "news/PartCheck.h"
#include "news/PostFile.h"
#include "news/PostFileLookup.h"

namespace fw {
class Database;
class ProgressBar;
class StaticText;
class TCPSocket;
class Timer;
}  // namespace fw
namespace news {
class Assembler;
}
#include "browser_download/fnkConcat.h"

class fnkDownloader final : public fw::Window, private news::DownloadHost {
 public:
  fnkDownloader();
  ~fnkDownloader() override;

  // Events.
  void News_DataAvailable();
  void TheTimer_Action();
  bool stHelp_MouseDown(int x, int y);
  void stHelp_MouseUp(int x, int y);
  void Event_Close() override;
  void Event_Open() override;

  // Methods, in the class's order.
  void ClearNewsBuffer();
  void SetDeadline();
  void WriteDebug(const std::string& where, const std::string& what) override;
  void InitGroup();
  void LogOn();
  void GroupSelected();
  // Handles the entry at ArticleIndex; true when it was skipped and the walk goes straight on.
  bool GetArticle();
  // What the walk knows of an entry whose article was asked for; the session hands it back by tag.
  struct Requested {
    int64_t filesID = 0;
    std::string filename;
    int32_t totalParts = 0;
    int32_t partNo = 0;
    int64_t bytes = 0;
    std::string articleNo;
    std::string partFileName;
  };
  void GotArticle(const Requested& entry, std::string& body);
  void SaveAndDecodePart(const Requested& entry, std::string& body);
  void GetNext();
  void StartDebugMode();
  void UpdateTime();
  void Reconnect();
  void UpdateBar1();
  void Init(const std::vector<std::string>& ids);
  // A file whose parts are all on disk, as the walk found it; the assembly thread works on this copy
  // while the walk goes on with the next files.
  struct AssemblyJob {
    int64_t filesID = 0;
    std::string name;
    int32_t parts = 0;
    std::map<int64_t, std::string> partFiles;  // each part's part file, named after its article
    std::string PartFileName(int64_t n) const {
      const auto it = partFiles.find(n);
      return it == partFiles.end() ? std::string() : it->second;
    }
  };
  // Joins and decodes the next queued file on the assembly thread; false when none is queued.
  bool Assemble();
  void Decode(news::Assembler& assembler, const AssemblyJob& job);
  void Finish();

  // The run's state.
  std::string State;
  std::vector<std::string> Article;
  int32_t PartNo = 0;
  std::string TheFilename;
  std::string ArticleBody;
  int32_t ArticleIndex = 0;
  std::string PartFileName;
  int32_t TotalParts = 0;
  std::optional<fw::FolderItem> DebugFile;
  int64_t TheBytes = 0;
  int64_t Throughput = 0;
  int64_t StartTick = 0;
  int64_t Peak = 0;
  double mb = 0;
  int32_t FilesDone = 0;
  std::string TheExt;
  fw::Date LastResponse;
  int32_t TheServerID = 0;
  std::string TheServerName;
  std::string TheServerURL;
  std::string TheServerUsername;
  std::string TheServerPassword;
  int32_t TheGroupID = 0;
  std::string TheGroupName;
  std::string TheGroupGroupname;
  fw::OwnedThread<fnkConcat> myConcat;
  bool ThreadFlag = false;
  double TotalDecodeBytes = 0;
  bool Decoding = false;
  bool Assembling = false;
  int32_t ID = 0;
  int64_t TotalBytes = 0;
  int64_t CurrentBytes = 0;
  int64_t ExpectedBytes = 0;
  int64_t OverallStartTick = 0;
  std::optional<fw::FolderItem> fTemp;
  std::string Encoding;
  std::vector<int64_t> FilesID;
  std::string ArticleNo;
  std::optional<fw::FolderItem> fParts;
  std::optional<fw::FolderItem> fDownloads;
  int32_t FilesCreated = 0;
  int32_t TheServerPort = 0;
  std::unique_ptr<fw::Database> db;

  // Beyond the original, for the end of the run: files whose decode failed (of them, those whose damaged
  // parts were deleted to be fetched again), articles the server did not have (423, 430) and those it
  // refused otherwise or sent without an end, part files that could not be written, files that were
  // already in the downloads folder, and whether the run stopped on a refusal.
  int32_t FilesFailed = 0;
  int32_t FilesDamaged = 0;
  int32_t ArticlesMissing = 0;
  int32_t ArticlesRefused = 0;
  int32_t PartsUnwritten = 0;
  int32_t ArticlesOtherPosts = 0;  // another post's now: the group's numbers changed (news/PartCheck.h)
  int32_t FilesAlreadyThere = 0;
  int32_t FilesIncomplete = 0;
  bool Stopped = false;
  // Articles stored and their bytes (as received), for the benchmark's report.
  int64_t ArticlesSaved = 0;
  int64_t BytesSaved = 0;
  // Called once when the run ends (Finish); the benchmark waits on it.
  std::function<void()> RunFinished;

  // Controls.
  fw::StaticText* StaticText1;
  fw::StaticText* stFilename;
  fw::StaticText* stHelp;
  fw::StaticText* StaticText3;
  fw::ProgressBar* Bar1;
  fw::StaticText* stBar1;
  fw::StaticText* stBar2a;
  fw::ProgressBar* Bar2;
  fw::StaticText* stBar2;
  fw::StaticText* stFilesDone;
  fw::StaticText* stMB;
  fw::StaticText* stThroughput;
  fw::StaticText* stPeak;
  fw::StaticText* stTime;
  fw::StaticText* stStatus;
  std::unique_ptr<fw::TCPSocket> News;
  std::unique_ptr<fw::Timer> TheTimer;

  // Registers "fnkDownloader.Start", through which the browser's download command opens a downloader.
  static void RegisterWindowMethods();

  // The shared session this window hosts.
  news::DownloadSession& Session() { return *session_; }

 private:
  friend class fnkConcat;
  // The session's calls.
  void SetStatus(const std::string& text) override;
  void StateChanged(const std::string& state) override;
  void LoggedOn(bool again) override;
  void GreetingRefused(const std::string& reply) override;
  void GroupSelected(const std::string& reply, bool again) override;
  void GroupRefused(const std::string& reply) override;
  std::optional<news::ArticleRequest> NextArticle() override;
  void ArticleStarted(const news::ArticleRequest& request) override;
  void ArticleArrived(const news::ArticleRequest& request, std::string& article) override;
  void ArticleFailed(const news::ArticleRequest& request, news::ArticleOutcome outcome, int code) override;
  void Idle() override;
  void Receiving(const news::ArticleRequest& request, int64_t bytes) override;
  void Speed(int64_t kbps, int64_t peak) override;
  void SessionStopped(news::SessionStop why, const std::string& reply) override;

  // Files that may wait for the assembly thread while the walk goes on fetching; beyond that the walk
  // waits, so part files do not pile up when decoding is the slower side.
  static constexpr size_t kMaxQueued = 2;
  void HandBack();
  // Queues the file in hand for the assembly thread (starting it when idle). True when the walk may go
  // on at once; false when it waits for the thread's hand-back.
  bool StartAssembly(const AssemblyJob& job);
  // After a hand-back: goes on with a waiting walk once the queue has room, or ends a finished walk
  // once every queued file is done.
  void ResumeWalk();
  // Ends the run once the walk is past its end, nothing is in flight and every queued file is done.
  void MaybeFinish();
  bool AssemblyIdle() const { return !assemblyRunning_ && assemblyQueue_.empty(); }
  // Queued for the assembly thread and not yet made or given up.
  bool FilePending(int64_t filesID) const;
  // The assembly's texts and bars show only while the walk waits for it: otherwise they belong to the
  // article in hand.
  void ShowAssembly(const std::string& stage, const std::string& status);
  void SkipEntry(const std::string& where, const std::string& status, const std::string& log);
  void StopRun(const std::string& reply);
  // The part file of a file's part from the article `article` (news/PartFile.h).
  std::string PartFileOf(int64_t filesID, const std::string& name, int64_t part, const std::string& article,
                         int64_t bytes) const;
  // Deletes the part files in the parts folder that no Files row can use any more
  // (news::RemoveUnusableParts).
  void RemoveUnusableParts();
  // The current entry's.
  std::string PartName(int64_t part) const;
  // The part files of a file on disk, looked up once per file and then kept as parts are stored.
  std::set<int64_t>& PresentParts(int64_t filesID, const std::string& name, int32_t totalParts);
  // What the suite's records say of the file's post in the downloads folder, looked up once per file;
  // nothing while a lookup that reads a kept file again runs beside the loop (the walk comes back to the
  // entry with its answer).
  const news::PostFile* Recorded(int64_t filesID);
  void LookupAnswered();
  // The current entry's file is its post's in the downloads folder already (by its record, looked up): it is
  // passed over, once per file, and what is left of its parts goes where its record knows it as made.
  bool PassedOver(int64_t filesID, const news::PostFile& recorded);
  bool AllPartsPresent(int64_t filesID, const std::string& name, int32_t totalParts);

  std::unique_ptr<news::DownloadSession> session_;
  // The assembly thread hands back after each file and raises ThreadFlag at its end; this timer takes
  // the hand-back at once rather than at the next tick, so a waiting walk does not idle up to a second.
  std::unique_ptr<fw::Timer> handBack_;
  std::deque<AssemblyJob> assemblyQueue_;
  bool assemblyRunning_ = false;
  // The walk stands still until a hand-back (the queue is full, or it has passed its last entry while
  // files are still being decoded): no command is pending, so the watchdog stays quiet.
  bool walkWaiting_ = false;
  // The file whose entry the waiting walk comes back to once it is made (0: none).
  int64_t waitingFor_ = 0;
  std::map<int64_t, std::set<int64_t>> present_;
  // Per Files row: each part's articles (number and bytes), as listed, the part file on disk of each part
  // present, and whether an article that comes is its part.
  std::map<int64_t, std::map<int64_t, std::vector<std::pair<std::string, int64_t>>>> articles_;
  std::map<int64_t, std::map<int64_t, std::string>> partFiles_;
  // Per Files row: an earlier build's part files of its articles on disk, by part, whose yEnc headers tell
  // the post too.
  std::map<int64_t, std::set<std::pair<int64_t, std::string>>> earlierPartFiles_;
  std::map<int64_t, news::NumberedPartCheck> checks_;
  // What the scan read of each file's post, by Files ID.
  std::map<int64_t, news::ScannedPost> posts_;
  // Per Files row: the key of its post (news::NumberedPostKey) and what its records say of its file.
  std::map<int64_t, std::string> postKeys_;
  std::map<int64_t, news::PostFile> recorded_;
  std::unique_ptr<news::PostFileLookup> lookup_;
  std::pair<std::string, std::string> statusBeforeLookup_;  // before, and while reading
  int64_t currentFilesID_ = 0;
  // Entries asked for and not yet answered, by their index in Article; the walk's next request.
  std::map<int64_t, Requested> requested_;
  std::optional<news::ArticleRequest> nextRequest_;
  bool pastEnd_ = false;
  // The group was selected: the run's time counts from OverallStartTick.
  bool timing_ = false;
  std::string currentStatus_;
  // Files queued for assembly, finished or failed in this window: later entries of them are skipped.
  std::set<int64_t> queued_;
  std::set<int64_t> finished_;
  std::set<int64_t> failed_;
  std::set<int64_t> alreadyThere_;
  bool finishedOnce_ = false;
};
