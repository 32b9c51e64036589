#pragma once
// The NZB tool (one shared instance): imports an NZB file into NZBFiles, keeps the imported files in its
// hidden working list, lets the user choose the news server, and shows the overall progress.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/FolderItem.h"
#include "framework/HTTPSocket.h"
#include "framework/Thread.h"
#include "framework/Window.h"

class tbxParse;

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
class Timer;
}  // namespace fw

class Tibbex final : public fw::Window {
 public:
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
  void StartConcat();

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
  void SetStatus(const std::string& text);
};
