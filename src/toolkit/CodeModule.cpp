#include "toolkit/CodeModule.h"

namespace Code {

// Start-up's module state defines the real one; this weak stand-in lets the toolkit be linked alone
// (its tests), where the value starts at 0 like every global.
[[gnu::weak]] int32_t MaxFileLength = 0;

std::string FirstRunPath;
std::vector<std::string> ActiveFiles;
bool ParJobRunning = false;
bool RarJobRunning = false;
int32_t UnknownNZBFileNo = 0;
bool fnkOpen = false;
bool orxOpen = false;
bool fnkViewerOpen = false;
bool ServersOpen = false;
bool GroupsOpen = false;
bool ServerConnectionErrorOpen = false;
bool ServerNNTPErrorOpen = false;
int64_t ReaderUpdateFilesID = 0;
bool CombineIncompleteFiles = false;
int32_t DownloaderNo = 0;
bool fnkUpdateFetched = false;
bool orxUpdateFetched = false;
bool tbxUpdateFetched = false;
bool GotMessage = false;

ToolkitHooks& Hooks() {
  static ToolkitHooks hooks;
  return hooks;
}

}  // namespace Code
