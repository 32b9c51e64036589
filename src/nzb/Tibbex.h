#pragma once
// The NZB tool (one shared instance): imports an NZB file into NZBFiles, keeps the imported files in its
// hidden working list, lets the user choose the news server, and shows the overall progress.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "framework/Date.h"
#include "framework/FolderItem.h"
#include "framework/HTTPSocket.h"
#include "framework/Thread.h"
#include "framework/Window.h"
#include "nzb/NZBParts.h"
#include "nzb/tbxConcat.h"

class tbxParse;
namespace news {
class ArticleSession;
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

class Tibbex final : public fw::Window {
 public:
  static constexpr const char* kBusy = "Please wait until Tibbex is done with what it is doing.";
  static constexpr const char* kNoServer = "You must add a news server before you can download anything.";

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
  int32_t TotalParts = 0;
  int32_t LargestPartNo = 0;
  std::string PartFileName;

  std::optional<fw::FolderItem> fParts;
  std::optional<fw::FolderItem> fDownloads;

  // The download run: the session (the shared article engine does the NNTP work), the file loop and
  // the assembly of each complete file.
  std::vector<std::string> Groups;  // the current file's newsgroups, in NZB order
  int32_t iGroups = 0;
  std::vector<NZBParts::Segment> Article;  // the current file's segments, in NZB order
  int32_t ArticleIndex = -1;
  int32_t PartNo = 0;
  std::string MessageID;
  std::string ArticleBody;
  bool Reconecting = false;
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
  void UpdateBar1();
  // Claims the file's name and starts its assembly; false (nothing started) when another downloader
  // holds the name or an assembly is still running.
  bool StartConcat();

  // Download session.
  void pbStart_Action();
  void LogOn();
  void News_DataAvailable();
  void InitGroup();
  void GroupSelected();
  void ClearNewsBuffer();
  void SetDeadline();
  void StopScanning();
  void Stop();
  void StartDebugMode();
  void WriteDebug(const std::string& where, const std::string& what);
  void TheTimer_Action();
  void UpdateTime();
  void Reconnect();

  // File loop and part files.
  void GetNextFile();
  void GetNextArticle();
  void GetArticle();
  void GotArticle();
  void SaveAndDecodePart();
  void RecordError(const std::string& code);

  // Assembly (on the tbxConcat thread) and the end of a run.
  void Assemble(const tbxConcat::Job& job);
  void Finish();
  void OpenDownloadsFolder();
  void StartPar();

  // The engine's view of the session (tests read its step).
  news::ArticleSession& Session() { return *session_; }
  // Called once when a run ends (Finish, or a stop on a refusal); tests wait on it.
  std::function<void()> RunFinished;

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

 private:
  friend class tbxConcat;
  void SetStatus(const std::string& text);
  // Passes over a file or loads it; true when the loop goes straight on with the next file.
  bool LoadNextFile();
  // The row of the file name in List (ignoring case), -1 when none.
  int FindRow(const std::string& name) const;
  std::string PartName(int64_t part) const;
  bool AllPartsPresent() const;
  // At the end of a file's entries: when every part came or the server has none of it, the parts that
  // came are assembled for repair. True when the assembly started.
  bool AssembleWhatCame();
  void ReleasePartClaim();
  void EndSession(const std::string& status);
  void HandBack();
  // Stores the bytes and parts saved since the last call.
  void SaveProgress();
  void Decode(news::Assembler& assembler, const tbxConcat::Job& job);

  std::unique_ptr<news::ArticleSession> session_;
  // Takes the assembly's hand-back at once rather than at the next tick.
  std::unique_ptr<fw::Timer> handBack_;
  // The loop waits for the assembly it started.
  bool waitingForConcat_ = false;
  int refusedGreetings_ = 0;
  // The current file's part numbers, and those whose part file is on disk.
  std::set<int64_t> numbers_;
  std::set<int64_t> present_;
  // The current file's parts the server said it does not have, in this pass over the file.
  std::set<int64_t> missing_;
  // Parts of this list counted in PartsDone by the loop (saved or given up), so none counts twice.
  std::set<std::pair<int32_t, int64_t>> counted_;
  // Saved since the last SaveProgress: bytes, and parts per NZBFiles row.
  double savedBytes_ = 0;
  std::map<int32_t, int64_t> savedParts_;
};
