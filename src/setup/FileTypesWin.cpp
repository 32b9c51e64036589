#include "setup/FileTypesWin.h"

#include "app/CodeWindowMethods.h"

FileTypesWin::FileTypesWin() : fw::Window("FileTypesWin") { SetTitle("File Types"); }

void FileTypesWin::FinishedNewType(int32_t id) { (void)id; }

void FileTypesWin::RegisterWindowMethods() {
  Code::RegisterWindowMethod<void(int32_t)>("FileTypesWin.FinishedNewType",
                                            Code::ListedRowCallBack(&FileTypesWin::FinishedNewType));
}
