#include "setup/FileTypesWin.h"

#include "app/CodeSetupWindows.h"
#include "app/CodeWindowMethods.h"

FileTypesWin::FileTypesWin() : fw::Window("FileTypesWin") { SetTitle("File Types"); }

void FileTypesWin::FinishedNewType(int32_t id) { (void)id; }

void FileTypesWin::RegisterWindowMethods() {
  Code::RegisterShow<FileTypesWin>("FileTypesWin");
  Code::RegisterWindowMethod<void(int32_t)>("FileTypesWin.FinishedNewType",
                                            Code::ListedRowCallBack(&FileTypesWin::FinishedNewType));
}
