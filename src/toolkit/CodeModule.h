#pragma once
// The module state of `Code` that the toolkit owns, and the hooks through which toolkit code reaches
// windows and the database without depending on them. Everything starts false, 0 or empty.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Code {

// Set by start-up (its definition lives with start-up's globals); CleanFilename reads it.
extern int32_t MaxFileLength;

extern std::string FirstRunPath;
// Only the active-file functions touch it (CodeActiveFiles.h), under their lock.
extern std::vector<std::string> ActiveFiles;
extern bool ParJobRunning;
extern bool RarJobRunning;
extern int32_t UnknownNZBFileNo;
extern bool fnkOpen;
extern bool orxOpen;
extern bool fnkViewerOpen;
extern bool ServersOpen;
extern bool GroupsOpen;
extern bool ServerConnectionErrorOpen;
extern bool ServerNNTPErrorOpen;
// A Files row ID; 0 = none.
extern int64_t ReaderUpdateFilesID;
extern bool CombineIncompleteFiles;
extern int32_t DownloaderNo;
extern bool fnkUpdateFetched;
extern bool orxUpdateFetched;
extern bool tbxUpdateFetched;
extern bool GotMessage;

// What the application layer plugs in. An unset hook does nothing (or reports "not busy").
struct ToolkitHooks {
  // Reads the FileTypes rows and hands them to SetTypes; called by the parser when NeedToLoadTypes is set.
  std::function<void()> LoadTypes;
  // A modal message box with OK.
  std::function<void(const std::string& text)> ShowMessage;
  // Fills and shows the one NNTP-error window.
  std::function<void(const std::string& title, const std::string& description, const std::string& errorText)>
      OpenErrorWindow;
  // Read only while fnkOpen / orxOpen is set, so no closed browser window is created by asking.
  std::function<bool()> FennickBusy;
  std::function<bool()> OrvexBusy;
  // Shows the one Groups window, opening it when needed.
  std::function<void()> ShowGroups;
  // 1..12; the month ParseUsenetDate gives for a month text it does not know.
  std::function<int()> CurrentMonth;
  // Runs work on a worker thread and returns when it has finished, the calling cooperative thread
  // waiting suspended meanwhile; calls stop first when it gives up waiting. Unset: work runs on the
  // caller's thread.
  std::function<void(const std::function<void()>& work, const std::function<void()>& stop)> RunOffThread;
};

// One instance for the whole program (a function-local static, so it is ready before any static
// initializer of the application layer sets it).
ToolkitHooks& Hooks();

}  // namespace Code
