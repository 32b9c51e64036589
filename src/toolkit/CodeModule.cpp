/*
 * Defines the Code module state declared in CodeModule.h, each value starting at false, 0 or
 * empty, and the single ToolkitHooks instance.
 */
#include "toolkit/CodeModule.h"

namespace Code {

// Start-up sets it to 240; until then it is 0 like every global.
int32_t MaxFileLength = 0;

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

// A function-local static is built on the first call, so a hook assigned from another file's
// static initializer is never wiped out by a later construction.
ToolkitHooks& Hooks() {
  static ToolkitHooks hooks;
  return hooks;
}

}  // namespace Code
