#include "app/CodeGlobals.h"

#include "framework/Worker.h"

namespace Code {

std::string MakerHost = kMakerHost;
std::string NewsPage;
std::string ServerErrorPage;
std::optional<fw::FolderItem> AppDataFolder;
std::string MessageFileURL;
std::string fnkDebugName;
std::string orxDebugName;
std::string tbxDebugName;
std::optional<fw::FolderItem> fGlobalDB;
bool DebugOn = false;
bool FirstRun = false;
bool ViewerOn = false;
std::string CRLF;

std::unique_ptr<fw::CriticalSection> CheckingFile;
std::unique_ptr<fw::CriticalSection> RemovingFile;
std::unique_ptr<fw::CriticalSection> csInActiveFiles;
std::unique_ptr<fw::CriticalSection> DBLock;
std::unique_ptr<fw::CriticalSection> csPar;
std::unique_ptr<fw::CriticalSection> csRar;

// Long decoding in the toolkit runs on worker threads while the calling cooperative thread waits
// suspended. Installed with the globals, which every user of the application layer links.
const bool kWorkerHookInstalled = [] {
  Hooks().RunOffThread = [](const std::function<void()>& work, const std::function<void()>& stop) {
    fw::RunInWorker(work, stop);
  };
  return true;
}();

std::string GlobalDBPath() { return fGlobalDB ? fGlobalDB->AbsolutePath() : std::string(); }

}  // namespace Code
