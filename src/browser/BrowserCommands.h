#pragma once
// The newsgroup browser's commands as far as they need no window: which menu items are enabled, the
// statements each command hands to the writers, the walk over the selected rows of the file list, and
// what a Download collects and says. The window (FennickCommands.cpp) holds the controls and the flow.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/CodeDatabase.h"
#include "framework/MadeFor.h"

namespace fw {
class FolderItem;
class ListBox;
}  // namespace fw

namespace BrowserCommands {

inline constexpr const char* kStatusReady = "Ready";

inline constexpr const char* kAskClear = "Clear all files in this group?";
inline constexpr const char* kAskReset = "Reset this group? All files will be cleared.";
inline constexpr const char* kConfirmTitle = "Drovana";
inline constexpr const char* kClearing = "Clearing Files...";
inline constexpr const char* kResetting = "Resetting group...";
inline constexpr const char* kAccepting = "Accepting updates from Orvex.";
inline constexpr const char* kReady = "Ready.";
inline constexpr const char* kNotComplete = "Files that are not 100% complete cannot be downloaded.";
inline constexpr const char* kSelectFirst = "Please click on a file to select it first.";
inline constexpr const char* kHelpPath = "/fennick/help_select_files.html?Source=Drovana";
inline constexpr const char* kFinishedReset = "Fennick.FinishedReset";

// The menu items that the window disables while it is busy (Accept Updates has its own rule).
inline constexpr const char* kBusyGuardedItems[] = {"mFNKClear", "mFNKDownloaded", "mFNKReady", "mFNKReset",
                                                    "mFNKSettings"};
// The items that act on the chosen group, off while none is chosen.
inline constexpr const char* kGroupGuardedItems[] = {"mFNKClear", "mFNKReset"};

// Accept Updates From Orvex: always enabled once checked; unchecked, only while this window is idle and
// the RAR-set browser is open on the same chosen newsgroup. otherGroupID is that browser's newsgroup,
// none while it is closed (it is read only when it is open).
bool AcceptUpdatesEnabled(bool checked, bool busy, std::optional<int64_t> otherGroupID, int64_t theGroupID);

// Change File Status to Ready / Downloaded: writes status into every selected row whose Status cell
// differs from it (ignoring case) and returns one update per changed row, in list order. The row
// count is read again before every row, and the walk yields after each one.
std::vector<Code::SqlStatement> ChangeSelectedStatus(fw::ListBox& list, const std::string& status);
// The update of one row; the ID is the row's ID cell.
Code::SqlStatement StatusStatement(const std::string& status, const std::string& idCell);

// Clear All Files in This Group: the browser's own rows of the group (the RAR-set rows for the RAR-set
// browser, all others for the newsgroup browser); the other browser's rows and the scanned range stay.
Code::SqlStatement ClearGroupStatement(int64_t theGroupID, bool rarSet = false);
// Reset This Group: the group as never scanned, and every row of it, of both tools.
std::vector<Code::SqlStatement> ResetGroupStatements(int64_t theGroupID);
// Picture Viewer On.
Code::SqlStatement ViewerOnStatement(bool on);

// What Download collects from the selected rows. Bytes are 64-bit: a selection of 2 GiB or more must
// not wrap into a negative estimate.
struct DownloadSelection {
  std::vector<std::string> ids;  // ID cells of the complete rows, top to bottom
  int64_t ExpectedBytes = 0;
  int incomplete = 0;

  // One selected row: complete when its percent cell reads exactly "100".
  void Add(const std::string& percentCell, const std::string& mbCell, const std::string& idCell);
  // The messages Download shows, in order.
  std::vector<std::string> Messages() const;
  // Whether a downloader starts.
  bool Starts() const { return !ids.empty(); }
};
// Walks the list as Download does (count read again before each row, a yield after each).
DownloadSelection CollectDownload(fw::ListBox& list);

// Open Parts Folder / Open Downloads Folder: creates the folder when it is missing (the parts folder the
// suite's, the downloads folder the user's), then hands it to the file manager as a folder. Anything at
// that path that is not a real folder is never opened, so nothing there can be run.
bool OpenFolder(const fw::FolderItem& folder, fw::MadeFor whose);

// The Help button's page on the maker's host.
std::string HelpURL(const char* path = kHelpPath);

}  // namespace BrowserCommands
