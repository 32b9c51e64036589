#include "setup/Groups.h"

#include "app/CodeSetupWindows.h"
#include "app/CodeWindowMethods.h"

Groups::Groups() : fw::Window("Groups") { SetTitle("Groups"); }

void Groups::FinishedNewGroup(int32_t id) { (void)id; }

void Groups::FinishedDrop() {}

void Groups::RegisterWindowMethods() {
  Code::RegisterShow<Groups>("Groups");
  Code::RegisterWindowMethod<void(int32_t)>("Groups.FinishedNewGroup",
                                            Code::ListedRowCallBack(&Groups::FinishedNewGroup));
  Code::RegisterWindowMethod<void()>("Groups.FinishedDrop",
                                     Code::SharedWindowCallBack(&Groups::FinishedDrop));
}
