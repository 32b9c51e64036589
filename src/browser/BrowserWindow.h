#pragma once
// The window both browsers share: a server and a newsgroup popup at the top, the file list, the buttons
// and the status line and progress bar below, the settings row of the tool, its folders, its first-run
// hints and its message file. What differs between the tools comes from their BrowserProfile and from
// the few handlers each overrides.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "browser/BrowserProfile.h"
#include "browser/FileList.h"
#include "framework/FolderItem.h"
#include "framework/HTTPSocket.h"
#include "framework/Window.h"

namespace fw {
class BusyArrows;
class Database;
class ListBox;
class PopupMenu;
class ProgressBar;
class PushButton;
class StaticText;
class Timer;
}  // namespace fw
class fnkLoadFiles;

class BrowserWindow : public fw::Window {
 public:
  explicit BrowserWindow(const BrowserProfile& profile);
  ~BrowserWindow() override;

  const BrowserProfile& Profile() const { return profile_; }

  // The chosen server and newsgroup.
  int64_t TheServerID = 0;
  std::string TheServerName;
  std::string TheServerURL;
  std::string TheServerUsername;
  std::string TheServerPassword;
  int32_t TheServerPort = 119;
  int64_t TheGroupID = 0;
  std::string TheGroupName;
  std::string TheGroupGroupname;
  int64_t BlobTop = 0;
  int64_t BlobBottom = 0;

  // While false the popups' and the list's change events do nothing.
  bool DoneLoading = false;
  bool Busy = false;
  bool FirstRun = false;
  bool FirstFileDownloaded = false;
  bool LoadingFiles = false;
  bool ClearingFiles = false;
  bool Analyzing = false;
  // The window takes rows of the other browser's analysis.
  bool WantUpdates = false;
  // Lower-case extension of the row last chosen in the list.
  std::string Ext;

  std::optional<fw::FolderItem> fParts;
  std::optional<fw::FolderItem> fDownloads;
  bool OpenDownloads = true;
  FileList::Colors Colors;

  // The window's own connection to the suite database.
  std::unique_ptr<fw::Database> db;

  fw::PopupMenu* pmServers;
  fw::PopupMenu* pmGroups;
  fw::ListBox* list;
  fw::PushButton* pbStart;
  fw::PushButton* pbClearFiles;
  fw::PushButton* pbSearch;
  fw::PushButton* pbHelp;
  fw::PushButton* pbOpen;
  fw::PushButton* pbDownload;
  std::unique_ptr<fw::Timer> FirstRunTimer;
  fw::StaticText* stStatus;
  fw::StaticText* stServer;
  fw::StaticText* stGroup;
  fw::ProgressBar* bar;
  fw::BusyArrows* Arrows;
  std::unique_ptr<fw::HTTPSocket> FetchUpdate;

  void Event_Open() override;
  void Event_Close() override;
  void Event_Activate() override;

  void pmServers_Change();
  void pmGroups_Change();
  bool list_KeyDown(char key);
  // The text colour of every cell of the row.
  uint32_t list_CellTextPaint(int row, int column) const;
  virtual void list_DoubleClick();
  virtual void list_Change();
  void pbClearFiles_Action();
  void FirstRunTimer_Action();
  void FetchUpdate_PageReceived(const std::string& url, int status, const fw::HTTPSocket::Headers& headers,
                                const std::string& content);

  void SaveSettings();
  void BuildServersMenu();
  void BuildGroupsMenu();
  void LoadTheServer(int64_t id);
  // False (after saying so) when the group's row cannot be read; the group fields then stay as they were.
  bool LoadTheGroup(int64_t id);
  void DisableScreen();
  void EnableScreen();
  void DoFileTotals();
  // Shows the row of that Files ID as downloaded; the caller writes the database.
  void MarkAsRead(int64_t filesID);
  // Starts the list loader, unless one is filling the list already.
  void CallLoadFiles();
  // The other browser's analysis hands over a Files row of this tool on its own connection (inside its
  // open transaction): added at the top, or its cells refreshed.
  void AddRowFromOther(int64_t filesID, fw::Database& otherDB);
  void UpdateRowFromOther(int64_t filesID, fw::Database& otherDB);

  // Whether the header scan runs now; while it does, the window stays busy whoever else ends a task.
  virtual bool Searching() const { return false; }
  virtual void StartDebugMode() {}
  virtual void WriteDebug(const std::string& source, const std::string& text) {
    (void)source;
    (void)text;
  }

 protected:
  // The statement handed to the writers; the settings table comes from the profile.
  std::string SettingsUpdate(const std::string& assignments) const;
  void SetStatus(const std::string& text);

 private:
  void ReadSettings();
  void RestartFirstRunHint();

  const BrowserProfile& profile_;
  std::shared_ptr<fnkLoadFiles> loader_;
};
