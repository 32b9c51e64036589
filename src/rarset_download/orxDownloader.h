#pragma once
// The downloader of one stored RAR-set job (a new window per job): the job's files and progress, kept
// in its RARDownloaders and RARDownloaderFiles rows so the job survives restarts; the session on the
// shared article engine, the file loop with its part files, the assembly of each complete file, and the
// hand-off of the set to PAR2 repair.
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
#include "framework/Thread.h"
#include "framework/Window.h"
#include "news/PartList.h"
#include "rarset_download/orxConcat.h"

namespace news {
class ArticleSession;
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

class orxDownloader final : public fw::Window {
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
  void WriteDebug(const std::string& where, const std::string& what);
  void InitGroup();
  void LogOn();
  void GroupSelected();
  void StartDebugMode();
  void UpdateTime();
  void Stop();
  void StopScanning();
  void Reconnect();

  // The file loop, the assembly and the end of a run.
  void GetNextFile();
  void LoadNextFile();
  void LookForParts();
  void GetNextArticle();
  void GetArticle();
  void GotArticle();
  void SaveAndDecodePart();
  void RecordError(const std::string& code);
  void StartConcat();
  void Assemble(const orxConcat::Job& job);
  void Finish();
  void OpenDownloadsFolder();
  void StartPAR();

  // Whether a run is under way (the Start link reads "Stop").
  bool Running() const;
  news::ArticleSession& Session() { return *session_; }
  // Called once when a run ends (Finish, or a stop); tests wait on it.
  std::function<void()> RunFinished;

  // Registers "orxDownloader.OpenJob", through which the RAR-set browser and start-up open each job.
  static void RegisterWindowMethods();

 private:
  friend class orxConcat;
  int FindRow(const std::string& name) const;
  std::string PartName(int64_t part) const;
  bool AllPartsPresent() const;
  // At the end of a file's entries: when every part came or the server has none of it, the parts that
  // came are assembled for repair. True when the assembly was asked for.
  bool AssembleWhatCame();
  void ReleasePartClaim();
  void EndSession(const std::string& status);
  void HandBack();
  void SaveProgress();
  void Decode(news::Assembler& assembler, const orxConcat::Job& job);
  void SetLinkColours(bool running);

  std::unique_ptr<news::ArticleSession> session_;
  std::unique_ptr<fw::Timer> handBack_;
  bool waitingForConcat_ = false;
  // The current file's part numbers, and those whose part file is on disk.
  std::set<int64_t> numbers_;
  std::set<int64_t> present_;
  // The current file's parts the server said it does not have, in this pass over the file.
  std::set<int64_t> missing_;
  // Saved since the last SaveProgress: bytes, and parts per RARDownloaderFiles row.
  double savedBytes_ = 0;
  std::map<int32_t, int64_t> savedParts_;
};
