#pragma once
// The downloader of one stored RAR-set job (a new window per job): the job's files and progress, kept
// in its RARDownloaders and RARDownloaderFiles rows so the job survives restarts; the file loop with its
// part files, the assembly of each complete file, and the hand-off of the set to PAR2 repair. The NNTP
// session is the shared news::DownloadSession; this window is its host: the loop says which article
// comes next and stores what arrives.
#include <cstdint>
#include <deque>
#include <functional>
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
#include "news/PartList.h"
#include "news/PartTally.h"
#include "news/PostFile.h"
#include "news/PostFileLookup.h"
#include "rarset_download/orxConcat.h"

namespace news {
class Assembler;
}  // namespace news

namespace fw {
class Database;
class ListBox;
class ProgressBar;
class RectangleControl;
class StaticText;
class TCPSocket;
class Timer;
}  // namespace fw

class orxDownloader final : public fw::Window, private news::DownloadHost {
 public:
  static constexpr const char* kReady = "Ready to download. Click the Start link at the upper-right.";
  static constexpr const char* kParPrompt = "Select a PAR file in the list and click here to assign it.";
  static constexpr const char* kRarPrompt = "Select a RAR file in the list and click here to assign it.";

  orxDownloader();
  ~orxDownloader() override;

  // Session and file loop.
  std::string State;
  std::vector<PartEntry> Article;  // the current file's part entries
  int32_t PartNo = 0;
  std::string TheFilename;
  std::string ArticleBody;
  int32_t ArticleIndex = -1;
  std::string PartFileName;
  int32_t TotalParts = 0;
  std::optional<fw::FolderItem> DebugFile;
  int64_t TheBytes = 0;
  int64_t Throughput = 0;
  int64_t StartTick = 0;
  int64_t Peak = 0;
  double mb = 0;
  int32_t FilesDone = 0;
  fw::Date LastResponse;
  int32_t TheServerID = 0;
  std::string TheServerName;
  std::string TheServerURL;
  std::string TheServerUsername;
  std::string TheServerPassword;
  int32_t TheGroupID = 0;
  std::string TheGroupName;
  std::string TheGroupGroupname;
  fw::OwnedThread<orxConcat> myConcat;
  bool ThreadFlag = false;
  double TotalDecodeBytes = 0;
  bool Decoding = false;
  bool Assembling = false;
  int32_t ID = 0;
  double CurrentBytes = 0;
  int64_t OverallStartTick = 0;
  std::optional<fw::FolderItem> fTemp;
  std::string Encoding;
  int32_t TheFilesID = 0;
  std::vector<int32_t> Files;  // RARDownloaderFiles IDs in list order, taken at log-on
  std::optional<fw::FolderItem> fDownloads;
  std::optional<fw::FolderItem> fParts;
  int32_t FilesIndex = -1;
  int32_t RARDownloaderFilesID = 0;
  bool FirstStartDone = false;
  int64_t ExpectedParts = 0;
  int64_t PartsDone = 0;
  bool Reconecting = false;
  double BytesLeft = 0;
  double SessionBytes = 0;  // 64-bit wide: a run of a set easily passes 2 GiB
  int64_t SessionStartTick = 0;
  std::string ArticleNo;
  int32_t LargestPartNo = 0;
  int32_t TotalErrors = 0;
  bool FileComplete = false;
  bool FileCreated = false;
  int32_t TheServerPort = 0;
  std::string RealFilename;
  std::unique_ptr<fw::Database> db;
  std::string ParFile;
  std::string RarFile;

  // Controls.
  fw::StaticText* StaticText1;
  fw::StaticText* stServerName;
  fw::StaticText* stStart;
  fw::StaticText* StaticText3;
  fw::ProgressBar* Bar1;
  fw::StaticText* stDelete;
  fw::StaticText* stHelp;
  fw::StaticText* stBar2a;
  fw::ProgressBar* Bar2;
  fw::StaticText* stFilesDone;
  fw::StaticText* stMB;
  fw::StaticText* stThroughput;
  fw::StaticText* stPeak;
  fw::StaticText* stTime;
  fw::StaticText* stStatus;
  fw::ListBox* List = nullptr;
  fw::StaticText* StaticText2;
  fw::StaticText* stPAR;
  fw::StaticText* StaticText4;
  fw::StaticText* stRAR;
  std::unique_ptr<fw::TCPSocket> News;
  std::unique_ptr<fw::Timer> TheTimer;

  void Event_Open() override;
  void Event_Close() override;
  void Event_Resized() override;

  // The job (orxDownloader.cpp).
  void Init();
  void UpdateBar1();
  void SaveFileOrder();
  void DeleteDownloader();
  bool stDelete_MouseDown(int x, int y);
  void stDelete_MouseUp(int x, int y);
  bool stStart_MouseDown(int x, int y);
  void stStart_MouseUp(int x, int y);
  bool stHelp_MouseDown(int x, int y);
  void stHelp_MouseUp(int x, int y);
  bool stPAR_MouseDown(int x, int y);
  void stPAR_MouseUp(int x, int y);
  bool stRAR_MouseDown(int x, int y);
  void stRAR_MouseUp(int x, int y);

  // The session (orxDownloaderRun.cpp).
  void News_DataAvailable();
  void TheTimer_Action();
  void ClearNewsBuffer();
  void SetDeadline();
  void WriteDebug(const std::string& where, const std::string& what) override;
  void InitGroup();
  void LogOn();
  void GroupSelected();
  void StartDebugMode();
  void UpdateTime();
  void Stop();
  void StopScanning();
  void Reconnect();

  // The file loop, the assembly and the end of a run. The loop walks on when the session asks for the
  // next article; the articles it asked for are handed back with what it knew of them.
  struct Requested {
    int32_t jobFileID = 0;  // the file's RARDownloaderFiles row
    std::string filename;
    int32_t partNo = 0;
    int64_t bytes = 0;
    std::string articleNo;
    std::string partFileName;  // claimed in the active-file list until the article is stored or fails
  };
  void GetNextFile();
  void LoadNextFile();
  void LookForParts();
  void GetNextArticle();
  void GetArticle();
  void GotArticle(const Requested& entry, std::string& body);
  void SaveAndDecodePart(const Requested& entry, std::string& body);
  void StartConcat();
  // Joins and decodes the next queued file on the assembly thread; false when none is queued.
  bool AssembleNext();
  void Assemble(const orxConcat::Job& job);
  void Finish();
  void OpenDownloadsFolder();
  void StartPAR();

  // Whether a run is under way (the Start link reads "Stop").
  bool Running() const;
  news::DownloadSession& Session() { return *session_; }

  // For the end of the run: files whose decode failed (FilesFailed, the damaged ones included), those of
  // them whose damaged parts were deleted to be fetched again (FilesDamaged; the others' parts stay),
  // files whose name no file in the downloads folder can have, files left without all their parts for
  // another reason than a failed article, part files that could not be written, articles the server did
  // not have (423, 430) or refused otherwise, and files that were done or in the downloads folder
  // already. Reset at every Start.
  int32_t FilesCreated = 0;
  int32_t FilesFailed = 0;
  int32_t FilesDamaged = 0;
  int32_t FilesUnusable = 0;
  int32_t FilesIncomplete = 0;
  int32_t PartsUnwritten = 0;
  int64_t ArticlesSaved = 0;  // articles this run fetched and saved as part files
  int32_t ArticlesMissing = 0;
  int32_t ArticlesRefused = 0;
  int32_t ArticlesOtherPosts = 0;  // another post's now: the group's numbers changed (news/PartCheck.h)
  int32_t FilesAlreadyThere = 0;
  // Called once when a run ends (Finish, or a stop); tests wait on it.
  std::function<void()> RunFinished;
  // The status line's text, and every text it shows as it is shown (tests follow a run's texts).
  void ShowStatus(const std::string& text);
  std::function<void(const std::string&)> StatusShown;

  // Registers "orxDownloader.OpenJob", through which the RAR-set browser and start-up open each job.
  static void RegisterWindowMethods();
  // The key of a post of the job's server and newsgroup, by its part list's article numbers and sizes
  // (news/PostFile.h, news::NumberedArticle): another post at those numbers after a renumbered group has
  // another.
  static std::string PostKey(int64_t serverID, int64_t groupID, std::string_view parts);
  // The part file of a file's part, named after its article (news/PartFile.h): the server, the newsgroup
  // and the article's number and size, which a later row that took the Files ID, or another post at the
  // number after a renumbered group, does not share.
  static std::string PartFileOf(int64_t serverID, int64_t groupID, int64_t filesID, const std::string& name,
                                const PartEntry& e);
  // The records the build before kept under a key of article numbers alone take their post's PostKey, where
  // the jobs' rows tell it: one post of those numbers. In the transaction open on db; false when a write
  // failed.
  static bool RekeyRecords(fw::Database& db);
  // What the build before the suite's records of posts' files made or kept in the jobs' downloads folders,
  // as the jobs' rows know it (the start-up after an upgrade records it once).
  static std::vector<news::EarlierFile> EarlierFiles(fw::Database& db);

 private:
  friend class orxConcat;
  // The session's calls.
  void SetStatus(const std::string& text) override { ShowStatus(text); }
  void StateChanged(const std::string& state) override { State = state; }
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

  // What the loop knows of a file it has loaded in this run, by RARDownloaderFiles ID: the assembly is
  // queued from here also when the file's last part arrives after the loop has moved on.
  struct LoadedFile {
    int32_t jobFileID = 0;
    int32_t filesID = 0;
    std::string name;
    int32_t totalParts = 0;
    int64_t subjectParts = 0;  // the parts its subject counts; more than totalParts when not all were posted
    bool complete = false;
    std::set<int64_t> numbers;      // its part numbers
    std::set<int64_t> present;      // those whose part file is on disk
    std::set<int64_t> missing;      // those the server said it does not have, in this run
    std::set<int64_t> fetched;      // those stored in this run
    std::string postKey;            // its post's key (news/PostFile.h)
    news::PostFile recorded;        // what the suite's record says of the post's file
    bool confirmsExisting = false;  // a file of its name is there: made, it is taken only if it is that one
    bool queued = false;
    // Each part's part file, named after its article (one of them, for a part posted again).
    std::map<int64_t, std::string> partFiles;
    // An earlier build's part files of its articles on disk: with no record of what the scan read, the yEnc
    // headers they hold tell the post.
    std::set<std::string> earlierPartFiles;
    news::NumberedPartCheck check;  // whether an article that comes is its part
  };
  // The file's row in List, found by its ID (a row may show the name of the file kept for it), -1 when
  // none.
  int FindRow(int32_t jobFileID) const;
  // The row of the file: the name it has in the downloads folder, the mark of its Done column and its
  // note (see news::AssemblyOutcomeHost::ShowRow); the labels follow a file of another name.
  void ShowFileRow(int32_t jobFileID, const std::string& placed, const std::string& mark,
                   const std::string& note);
  // The row's note, in the Notes column widened to show it whole.
  void ShowNote(int row, const std::string& note);
  // A file WhenPresent passes over (see news::PassOver); partsGone: what was left of its parts went.
  void PassOver(const LoadedFile& f, bool partsGone);
  // A made file: the browser shows its post read, and the statements that store it downloaded and its row
  // done.
  std::vector<Code::SqlStatement> MarkMade(int64_t filesID, int64_t jobFileID);
  static bool AllPartsPresent(const LoadedFile& f);
  // The key the build before gave a post: its article numbers alone.
  static std::string EarlierPostKey(int64_t serverID, int64_t groupID, std::string_view parts);
  // Deletes the part files in the parts folder that no job's row can use any more
  // (news::RemoveUnusableParts), and what the scan read of rows no job has any more.
  void RemoveUnusableParts();
  // What the scan read of the post of the job's row with these Parts: kept with the row, or, for a row an
  // earlier build made, its Files row while that still lists the row's articles (then kept from now on).
  // Not known when neither tells.
  news::ScannedPost ScannedPostOf(int32_t jobFileID, int64_t filesID, const std::string& parts);
  // What the user does about an article that is another post's.
  static std::string RenumberedAdvice();
  // Every part came or the server has none of it, and some came: what came is kept for repair.
  static bool AllPartsAnswered(const LoadedFile& f);
  void RecordErrorFor(int32_t jobFileID, const std::string& code);
  // Queues the file for the assembly thread when all its parts are on disk and it may be combined.
  void LookForPartsOf(LoadedFile& f);
  void StartConcatOf(LoadedFile& f);
  void ReleasePartClaims();
  void EndSession(const std::string& status);
  void MaybeFinish();
  std::string RunOutcome() const;
  void HandBack();
  void SaveProgress();
  void Decode(news::Assembler& assembler, const orxConcat::Job& job);
  void SetLinkColours(bool running);
  // After a hand-back: goes on with a waiting loop once the queue has room, or ends a run that has
  // passed its last file once every queued file is done.
  void ResumeLoop();
  // A lookup that reads a kept file again has its answer: the loop goes on with the file it was at.
  void LookupAnswered();
  bool AssemblyIdle() const { return !assemblyRunning_ && assemblyQueue_.empty(); }
  // What the assembly shows in stBar2a, Bar2 and the status line: kept, and shown while the loop waits
  // for it (otherwise they show the article in flight).
  void ShowAssembly(const std::string& stage, const std::string& status, int64_t maximum, int64_t value);
  void WaitForAssembly();
  void PastLastFile();
  void ReleaseFileClaim(const std::string& name);
  // At close: every assembly claim, also of files queued but not yet started.
  void ReleaseFileClaims();

  // Files queued beyond the one being assembled before the loop waits for room.
  static constexpr size_t kMaxQueued = 2;

  std::unique_ptr<news::DownloadSession> session_;
  std::unique_ptr<fw::Timer> handBack_;
  // The loop stands still while a file's lookup reads a kept file again, and loads that file once more
  // with the answer; the status line says what is read meanwhile, and what it said before once done.
  std::unique_ptr<news::PostFileLookup> lookup_;
  std::pair<std::string, std::string> statusBeforeLookup_;  // before, and while reading
  std::deque<orxConcat::Job> assemblyQueue_;
  bool assemblyRunning_ = false;
  // The loop stands still until a hand-back: the queue is full, or it has passed its last file while
  // files are still being assembled.
  bool loopWaiting_ = false;
  bool pastEnd_ = false;
  // File names this window has claimed for assembly (queued or under way): each is released once.
  std::set<std::string> fileClaims_;
  struct AssemblyView {
    std::string stage = "Idle";
    std::string status;
    int64_t maximum = 100;
    int64_t value = 0;
  } assemblyView_;
  std::map<int32_t, LoadedFile> loaded_;
  // Files of this run that were made, failed or found in the downloads folder: every other file the run
  // loaded is left incomplete.
  std::set<int32_t> ended_;
  // The loop holds a loaded file whose entries it is walking.
  bool fileLoaded_ = false;
  // Entries asked for and not yet answered, by tag; the loop's next request.
  std::map<int64_t, Requested> requested_;
  int64_t nextTag_ = 0;
  std::optional<news::ArticleRequest> nextRequest_;
  bool finished_ = false;
  // Saved since the last SaveProgress: bytes, and parts per RARDownloaderFiles row.
  double savedBytes_ = 0;
  std::map<int32_t, int64_t> savedParts_;
  // Per RARDownloaderFiles row, from its stored count: the parts saved (its "Parts Done" column) and the
  // parts saved or given up (PartsDone, the bar), each part counted once.
  news::PartTally partsSaved_;
  news::PartTally partsHandled_;
};
