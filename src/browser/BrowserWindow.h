#pragma once
// The window both browsers share: a server and a newsgroup popup at the top, the file list, the buttons
// and the status line and progress bar below, the settings row of the tool, its folders, its first-run
// hints and its message file. The header scan runs in its engine `scan`, to which the window lends its
// controls. What differs between the tools comes from their BrowserProfile and from the few handlers
// each overrides.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/CodeDatabase.h"
#include "browser/BrowserProfile.h"
#include "browser/FileRows.h"
#include "framework/FolderItem.h"
#include "framework/HTTPSocket.h"
#include "framework/Thread.h"
#include "framework/Window.h"
#include "news/HeaderScan.h"
#include "news/HeaderScanHost.h"

namespace fw {
class BusyArrows;
class ListBox;
class PopupMenu;
class ProgressBar;
class PushButton;
class StaticText;
class Timer;
}  // namespace fw
class fnkLoadFiles;

class BrowserWindow : public fw::Window, public HeaderScanHost {
 public:
  explicit BrowserWindow(const BrowserProfile& profile);
  ~BrowserWindow() override;

  const BrowserProfile& Profile() const { return profile_; }

  // The session, its timers and socket, and the window's own connection to the suite database.
  HeaderScan scan;
  fw::Database& db;

  // The chosen server and newsgroup, as the scan keeps them.
  int64_t& TheServerID;
  std::string& TheServerName;
  std::string& TheServerURL;
  std::string& TheServerUsername;
  std::string& TheServerPassword;
  int& TheServerPort;
  int64_t& TheGroupID;
  std::string& TheGroupName;
  std::string& TheGroupGroupname;
  int64_t& BlobTop;
  int64_t& BlobBottom;
  // An analysis of the scan runs.
  bool& Analyzing;

  // While false the popups' and the list's change events do nothing.
  bool DoneLoading = false;
  bool Busy = false;
  bool FirstRun = false;
  bool FirstFileDownloaded = false;
  bool LoadingFiles = false;
  bool ClearingFiles = false;
  // Lower-case extension of the row last chosen in the list.
  std::string Ext;

  std::optional<fw::FolderItem> fParts;
  std::optional<fw::FolderItem> fDownloads;
  bool OpenDownloads = true;
  FileRows::Colors Colors;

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
  void BuildGroupsMenu() override;
  // The popup built again from the stored groups (the Groups window changed them), the chosen group kept
  // without its change handling running. A browser whose chosen group is gone, and that is not busy with
  // it, forgets it as when another server is chosen.
  void ReloadGroupsMenu();
  void LoadTheServer(int64_t id) { scan.LoadTheServer(id); }
  // False (after saying so) when the group's row cannot be read; the group fields then stay as they were.
  bool LoadTheGroup(int64_t id) { return scan.LoadTheGroup(id); }
  void DisableScreen() override;
  void EnableScreen() override;
  void DoFileTotals();
  // Shows the row of that Files ID as downloaded; the caller writes the database.
  void MarkAsRead(int64_t filesID);
  // The row of a Files ID another window has stored as downloaded: shown at once while this window has the
  // keyboard, for no activation is coming then; else taken at the window's next activation.
  void HandBackDownloaded(int64_t filesID);
  // Starts the list loader, unless one is filling the list already.
  void CallLoadFiles();
  void pbStart_Action();
  void StartDebugMode() { scan.StartDebugMode(); }
  void WriteDebug(const std::string& source, const std::string& text) { scan.WriteDebug(source, text); }

  // The commands both browsers' menus share. Enabling: the busy-guarded items off while busy, the
  // group-guarded ones while no group is chosen; the accept item on while checked, else only while idle
  // with the other browser open on the same chosen group.
  void EnableToolItems(std::span<const char* const> busyGuarded, std::span<const char* const> groupGuarded,
                       const char* acceptItem);
  // Accept Updates From the other browser: checks or unchecks the item and stands the window aside.
  void ToggleAccept(const char* acceptItem, const std::string& acceptingText);
  // Clear All Files in This Group, after the busy refusal and the confirmation.
  void ClearGroup(const std::string& busyMessage);
  // Reset This Group, after the refusals and the confirmation: hands the reset to a writer that calls
  // finishedCallBack once it is stored. Until then the window stays busy and Start stays off: a search
  // started from the range still stored would store it again over the reset and lose the headers in it.
  // The wait belongs to the group, not the window: a browser closed and opened again, or the other
  // browser, does not search that group either until the reset is stored. The call-back, a method
  // registered as void(int64_t), gets the group the reset was for.
  void StartReset(const char* finishedCallBack);
  // The reset is stored: the window is free again (the caller reads the group first).
  void EndReset();
  // A reset of this group waits for the writers.
  static bool ResetWaits(int64_t groupID);
  // The other browser, only while its window is open (it registers exactly then).
  ScanPeer* OtherBrowser() const;

  // The window takes rows of its kind that the other browser's analysis finds.
  bool WantUpdates() override { return wantUpdates_; }
  void SetWantUpdates(bool want) { wantUpdates_ = want; }

  // What the scan asks of the window.
  fw::Window* ScanWindow() override { return this; }
  void SetStatus(const std::string& text, bool redrawNow = true) override;
  std::string Status() override;
  void ShowBusyArrows(bool on) override;
  void SetProgress(int percent, const std::string& helpTag) override;
  void SetStartButton(const std::string& caption, bool enabled) override;
  std::string StartButtonCaption() override;
  bool IsBusy() override { return Busy; }
  int64_t ChosenGroupID() override;
  fw::ListBox* FileList() override { return list; }
  void SearchStarting() override;
  void SearchEnded() override;

 protected:
  // The statement handed to the writers; the settings table comes from the profile.
  std::string SettingsUpdate(const std::string& assignments) const;

 private:
  void ReadSettings();
  // The group popup from the stored groups of the server, none chosen; letOthersRun yields after each row.
  void FillGroupsMenu(bool letOthersRun);

  const BrowserProfile& profile_;
  bool wantUpdates_ = false;
  bool resetting_ = false;
  fw::OwnedThread<fnkLoadFiles> loader_;
};
