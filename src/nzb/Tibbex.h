#pragma once
// The NZB tool (one shared instance): imports an NZB file into NZBFiles, keeps the imported files in its
// hidden working list, lets the user choose the news server, and shows the overall progress.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/Date.h"
#include "framework/FolderItem.h"
#include "framework/HTTPSocket.h"
#include "framework/Thread.h"
#include "framework/Window.h"
#include "news/DownloadSession.h"
#include "news/PartTally.h"
#include "news/PostFile.h"
#include "news/PostFileLookup.h"
#include "nzb/NZBParts.h"
#include "nzb/tbxConcat.h"

class tbxParse;
namespace news {
class Assembler;
}  // namespace news

namespace fw {
class Database;
class GroupBox;
class ListBox;
class PopupMenu;
class ProgressBar;
class PushButton;
class RectangleControl;
class StaticText;
class TabPanel;
class TCPSocket;
class Timer;
}  // namespace fw

class Tibbex final : public fw::Window, private news::DownloadHost {
 public:
  static constexpr const char* kBusy = "Please wait until Tibbex is done with what it is doing.";
  static constexpr const char* kNoServer = "You must add a news server before you can download anything.";
  // The status after an import that failed: the previous list stays, and nothing is at work.
  static constexpr const char* kImportFailed = "Import failed: the list is as it was.";

  Tibbex();
  ~Tibbex() override;

  // Session and window state.
  std::string State;
  bool FirstStartDone = false;
  bool DoneLoading = false;
  bool FirstRun = false;
  std::unique_ptr<fw::Database> db;

  // The chosen news server (LoadServer).
  int32_t TheServerID = 0;
  std::string TheServerName;
  std::string TheServerURL;
  int32_t TheServerPort = 0;
  std::string TheServerUsername;
  std::string TheServerPassword;

  // Import and file list.
  std::optional<fw::FolderItem> fNZB;
  std::vector<int32_t> Files;
  int32_t FilesIndex = -1;
  int64_t ExpectedParts = 0;
  int64_t PartsDone = 0;
  double BytesLeft = 0;

  // The file whose parts are all present (LoadFiles) or being fetched.
  int32_t DownloaderFilesID = 0;
  std::string TheFilename;
  int64_t TotalParts = 0;
  int64_t LargestPartNo = 0;
  std::string PartFileName;

  std::optional<fw::FolderItem> fParts;
  std::optional<fw::FolderItem> fDownloads;

  // The download run: the session (the shared news::DownloadSession does the NNTP work, this window is
  // its host), the file loop and the assembly of each complete file.
  std::vector<std::string> Groups;  // the current file's newsgroups, in NZB order
  int32_t iGroups = 0;
  std::vector<NZBParts::Segment> Article;  // the current file's segments, in NZB order
  int32_t ArticleIndex = -1;
  int64_t PartNo = 0;
  std::string MessageID;
  std::string ArticleBody;
  int64_t StartTick = 0;
  int64_t SessionStartTick = 0;
  int64_t OverallStartTick = 0;
  double SessionBytes = 0;
  double CurrentBytes = 0;
  int64_t Throughput = 0;
  int64_t Peak = 0;
  double mb = 0;
  int32_t TotalErrors = 0;
  fw::Date LastResponse;
  bool ThreadFlag = false;
  bool Assembling = false;
  bool Decoding = false;
  bool FileCreated = false;
  std::string Encoding;
  std::string RealFilename;
  std::string ParFilename;
  std::string RarFilename;
  // Beyond the original, for the end of a run (all reset by Start): files made, files whose decode
  // failed (their parts stay), files passed over as done before, and part files that could not be
  // written.
  int32_t FilesCreated = 0;
  int32_t FilesFailed = 0;
  int32_t FilesAlreadyDone = 0;
  int32_t PartsUnwritten = 0;
  int64_t ArticlesSaved = 0;  // articles this run fetched and saved as part files
  std::optional<fw::FolderItem> DebugFile;
  fw::OwnedThread<tbxConcat> Concat;

  // Controls.
  fw::ListBox* List;
  fw::TabPanel* TabPanel1;
  fw::StaticText* stIntro;
  fw::StaticText* stIntroDesc;
  fw::StaticText* stStep1;
  fw::StaticText* stStep1Desc;
  fw::PushButton* pbGoNZBSites;
  fw::StaticText* stStep2;
  fw::StaticText* stStep2Desc;
  fw::PushButton* pbSelect;
  fw::ProgressBar* barParse;
  fw::StaticText* stStep3;
  fw::StaticText* stStep3Desc;
  fw::StaticText* StaticText5;
  fw::PopupMenu* pmServers;
  fw::PushButton* pbGoNewsService;
  fw::StaticText* stStep4;
  fw::StaticText* stStep4Desc;
  fw::PushButton* pbShowFiles;
  fw::PushButton* pbStart;
  fw::GroupBox* GroupBox1;
  fw::RectangleControl* rectBar1;
  fw::RectangleControl* Rectangle8;
  fw::RectangleControl* Rectangle4;
  fw::RectangleControl* Rectangle2;
  fw::RectangleControl* Rectangle7;
  fw::RectangleControl* Rectangle1;
  fw::RectangleControl* Rectangle3;
  fw::ProgressBar* Bar1;
  fw::StaticText* stPercent;
  fw::StaticText* stMB;
  fw::StaticText* stThroughput;
  fw::StaticText* stPeak;
  fw::StaticText* stTime;
  fw::StaticText* stStatus;
  fw::StaticText* stStep5;
  fw::StaticText* stStep5Desc;
  fw::PushButton* pbParts;
  fw::PushButton* pbDownloads;
  fw::PushButton* pbFAQ;
  fw::StaticText* StaticText1;
  fw::StaticText* StaticText2;
  fw::PushButton* pbQuenby;
  std::unique_ptr<fw::Timer> TheTimer;
  std::unique_ptr<fw::HTTPSocket> FetchUpdate;
  std::unique_ptr<fw::TCPSocket> News;

  // The running import, if any.
  fw::OwnedThread<tbxParse> Parser;

  void Event_Open() override;
  void Event_Close() override;
  void Event_Resized() override;
  void Event_DropFiles(const std::vector<std::string>& paths) override;

  // Import.
  void pbSelect_Action();
  void pbSelect_DropObject(const std::vector<std::string>& paths);
  void InitNZBFile();
  // Imports the file unless an import or a download is under way (then the user is told); for the
  // suite's OpenDocument and for drops.
  void ImportFile(const fw::FolderItem& item);
  bool Importing() const;

  // Server choice, file list, progress.
  void BuildServersMenu();
  void pmServers_Change();
  void LoadServer();
  void LoadFiles();
  // The bar and its percentage at the parts share, or at p.
  void UpdateBar1();
  void ShowBar1(double p);
  // Claims the file's name and queues its assembly, starting the thread when it is idle; false (nothing
  // queued) when another downloader holds the name.
  bool StartConcat(const std::string& fileName, int32_t filesID);

  // Download session.
  void pbStart_Action();
  void LogOn();
  void News_DataAvailable();
  void InitGroup();
  void ClearNewsBuffer();
  void SetDeadline();
  void StopScanning();
  void Stop();
  void StartDebugMode();
  void WriteDebug(const std::string& where, const std::string& what) override;
  void TheTimer_Action();
  void UpdateTime();
  void Reconnect();

  // File loop and part files. The loop moves on when the session has room for another request.
  // What the loop knows of an article it asked for; the session hands it back by its tag.
  struct Requested {
    int32_t filesID = 0;
    std::string filename;
    int64_t partNo = 0;
    std::string messageID;
    std::string partFileName;  // claimed in Code::ActiveFiles until the article is stored or given up
  };
  void GetNextFile();
  void GetNextArticle();
  void GetArticle();
  void GotArticle(const Requested& entry, std::string& body);
  void SaveAndDecodePart(const Requested& entry, std::string& body);
  // A refused article of the file whose row has that ID.
  void RecordError(int32_t filesID, const std::string& code);

  // Assembly (on the tbxConcat thread) and the end of a run.
  std::optional<tbxConcat::Job> NextAssembly();
  // What the suite's record says of the job's file, looked up here rather than when it was queued: the
  // lookup may read a kept file again, which a window's thread never waits for.
  void LookUpRecorded(tbxConcat::Job& job);
  void Assemble(const tbxConcat::Job& job);
  void Finish();
  void OpenDownloadsFolder();
  void StartPar();

  // The shared session this window hosts.
  news::DownloadSession& Session() { return *session_; }
  // Called once when a run ends (Finish, or a stop on a refusal); tests wait on it.
  std::function<void()> RunFinished;
  // Shows what a piece of the window's work ended in (the list's loading, an import, a run): the status the
  // assembly's progress gives way to.
  void SettleStatus(const std::string& text);

  // Settings, screen, folders.
  void LoadSettings();
  void SaveSettings();
  void SaveSize();
  bool CheckFolders();
  void DisableScreen();
  void EnableScreen();

  // Maker's message and web buttons, file list.
  void FetchUpdate_PageReceived(const std::string& url, int status, const fw::HTTPSocket::Headers& headers,
                                const std::string& content);
  void pbGoNZBSites_Action();
  void pbGoNewsService_Action();
  void pbFAQ_Action();
  void pbQuenby_Action();
  void pbParts_Action();
  void pbDownloads_Action();
  void pbShowFiles_Action();

  // Registers "Tibbex.Show" and "Tibbex.OpenDocumentEvent".
  static void RegisterWindowMethods();
  // What the build before the suite's records of posts' files made or kept in the downloads folder, as the
  // rows know it (the start-up after an upgrade records it once).
  static std::vector<news::EarlierFile> EarlierFiles(fw::Database& db);
  // The key of the post an NZBFiles row's Parts list, by their message-ids (news/PostFile.h).
  static std::string PostKey(std::string_view parts);

 private:
  friend class tbxConcat;
  // The session's calls.
  void SetStatus(const std::string& text) override;
  void StateChanged(const std::string& state) override;
  void GroupSelected(const std::string& reply, bool again) override;
  void GroupRefused(const std::string& reply) override;
  void LogOnRefused(const std::string& reply) override;
  std::optional<news::ArticleRequest> NextArticle() override;
  void ArticleStarted(const news::ArticleRequest& request) override;
  void ArticleArrived(const news::ArticleRequest& request, std::string& article) override;
  void ArticleFailed(const news::ArticleRequest& request, news::ArticleOutcome outcome, int code) override;
  void Idle() override;
  void Receiving(const news::ArticleRequest& request, int64_t bytes) override;
  void Speed(int64_t kbps, int64_t peak) override;
  void SessionStopped(news::SessionStop why, const std::string& reply) override;

  // The assembly's status texts show only while the loop is not fetching: otherwise the line belongs
  // to the article in hand.
  void ShowAssembly(const std::string& text);
  // Its progress ("Assembling: ", "Decoding: "), which gives way once the file is done with.
  void ShowAssemblyProgress(const std::string& text);
  // After each file the assembly took up: progress still shown while no run goes on to say more gives way
  // to what the window's last work ended in.
  void AssemblyEnded();
  bool Fetching() const;
  // Passes over a file, queues its assembly, or loads its entries for the walk.
  void LoadNextFile();
  // The file's row in List, found by its ID (a row may show the name of the file kept for it), -1 when
  // none.
  int FindRow(int32_t filesID) const;
  // The row of the file: the name it has in the downloads folder, the mark of its Done column and its
  // note (see news::AssemblyOutcomeHost::ShowRow).
  void ShowFileRow(int32_t filesID, const std::string& placed, const std::string& mark,
                   const std::string& note);
  // A file WhenPresent passes over (see news::PassOver); partsGone: what was left of its parts went.
  void PassOver(int32_t filesID, const std::string& name, const news::PostFile& recorded, bool partsGone);
  // Stores the row done and, unless `placed` is "", under that name; `name` is the row's name now.
  void StoreRowMade(int32_t filesID, const std::string& name, const std::string& placed);
  // Deletes what is left of the parts of the row `name` once its record says they will never be joined
  // (news::LeftoverPartsGo), unless another row or downloader may still use them; true when they went.
  bool RemoveLeftoverParts(const std::string& where, int32_t filesID, const std::string& name,
                           const news::PostFile& recorded, const std::vector<NZBParts::Segment>& parts);
  // The part files of the row `name`'s articles that are on disk (under an earlier build's name, adopted),
  // listed when the post's record asks for them (news::FindPostFile).
  news::PartFilesOfPost PartFilesOf(const std::string& name, std::vector<NZBParts::Segment> parts) const;
  // A file made whole in place of a kept one, by the row filesID: the other rows that kept that very file
  // (the same post listed again) and that their records now know as made are done too.
  void RowsMadeInPlace(int32_t filesID, const std::string& placed);
  // Whether the file `name` of the post `key` is one that rows of the list other than filesID wrote, and
  // not filesID itself.
  bool AnotherRowsFile(const std::string& key, const std::string& name, int32_t filesID) const;
  std::string PartName(const NZBParts::Segment& s) const;
  bool AllPartsPresent(int32_t filesID) const;
  // When every part of the file came or the server has none of it, the parts that came are queued for
  // assembly, to be kept for repair where they can keep their places. True when the assembly was queued.
  bool AssembleWhatCame(int32_t filesID, const std::string& fileName);
  // Releases the claims of the articles asked for and not answered.
  void ReleaseRequested();
  // Ends the run once the walk is past the last file, nothing is asked and every queued file is done.
  void MaybeFinish();
  void EndSession(const std::string& status);
  void HandBack();
  // Whether the loop may go on after queuing an assembly: false when it waits for a hand-back.
  bool QueueHasRoom();
  // After a hand-back: a waiting loop goes on once the queue has room, or ends the run once the last
  // file is decoded.
  void ResumeLoop();
  // A lookup that reads a kept file again has its answer: the loop goes on with the file it was at.
  void LookupAnswered();
  bool AssemblyIdle() const { return !assemblyRunning_ && assemblyQueue_.empty(); }
  void DropQueuedAssemblies();
  // Stores the bytes and parts saved since the last call.
  void SaveProgress();
  void Decode(news::Assembler& assembler, const tbxConcat::Job& job);

  void MakeSession();
  std::unique_ptr<news::DownloadSession> session_;
  // Ends a signed-off session with "Done." once the Stop button's action has returned.
  std::unique_ptr<fw::Timer> signedOff_;
  // From LogOn to the end of the run.
  bool running_ = false;
  // What the window's last work ended in ("" while a run goes), and the assembly's progress shown last.
  std::string settledStatus_;
  std::string assemblyProgress_;
  // The walk: the current file's entries are being walked; its GROUP is not yet answered; it has
  // passed the last file.
  bool fileLoaded_ = false;
  bool groupPending_ = false;
  bool pastEnd_ = false;
  std::map<int64_t, Requested> requested_;
  int64_t nextTag_ = 0;
  std::optional<news::ArticleRequest> nextRequest_;
  // Files whose decode failed in this run.
  std::set<int32_t> failed_;
  std::set<int32_t> unusable_;  // files whose name no file in the downloads folder can have
  std::set<int32_t> present_;   // files passed over: another file, or one made before, holds the name
  // Takes the assembly's hand-back at once rather than at the next tick.
  std::unique_ptr<fw::Timer> handBack_;
  // The loop stands still while a file's lookup reads a kept file again, and loads that file once more
  // with the answer; the status line says what is read meanwhile, and what it said before once done.
  std::unique_ptr<news::PostFileLookup> lookup_;
  std::pair<std::string, std::string> statusBeforeLookup_;  // before, and while reading
  // Complete files waiting for the assembly thread while the loop fetches the next; beyond this many
  // the loop waits, so part files do not pile up when decoding is the slower side.
  static constexpr size_t kMaxQueued = 2;
  std::deque<tbxConcat::Job> assemblyQueue_;
  bool assemblyRunning_ = false;
  // The loop stands still until a hand-back (the queue is full, or it has passed the last file while
  // files are still being decoded): no command is pending, so the watchdog rests.
  bool walkWaiting_ = false;
  // Per file of this run: its part numbers, and those whose part file is on disk (looked up once, then
  // kept as parts are stored).
  struct FileParts {
    std::set<int64_t> numbers;
    std::map<int64_t, std::string> messageIDs;  // each part's article
    std::set<int64_t> present;
    std::set<int64_t> missing;  // those the server said it does not have, in this run
    std::set<int64_t> fetched;  // those stored in this run
    news::PostFile recorded;    // what the suite's record says of the post's file
  };
  std::map<int32_t, FileParts> files_;
  // The rows shown kept for repair (their Done a kept mark), by the name their first cell shows: a file
  // made whole in place finds the rows that kept it without reading the list through. Each row is looked
  // up by its ID and asked again, so a row shown otherwise since is passed by.
  std::unordered_map<std::string, std::set<int32_t>> keptRows_;
  // The files the rows of the list made or kept, by their post's key and name: the rows that wrote each. A
  // post listed more than once gives each copy a file of its own, however soon another copy's is made.
  std::map<std::pair<std::string, std::string>, std::set<int32_t>> rowsFiles_;
  // Per NZBFiles row: the parts saved (its "Parts Done" column) and the parts saved or given up
  // (PartsDone, the bar), each part counted once.
  news::PartTally partsSaved_;
  news::PartTally partsHandled_;
  // Saved since the last SaveProgress: bytes, and parts per NZBFiles row.
  double savedBytes_ = 0;
  std::map<int32_t, int64_t> savedParts_;
};
