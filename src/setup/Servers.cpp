#include "setup/Servers.h"

#include "app/CodeSetupWindows.h"
#include "app/CodeWindowMethods.h"

Servers::Servers() : fw::Window("Servers") { SetTitle("Servers"); }

void Servers::FinishedMakeNew(int32_t id) { (void)id; }

void Servers::RegisterWindowMethods() {
  Code::RegisterShow<Servers>("Servers");
  Code::RegisterWindowMethod<void(int32_t)>("Servers.FinishedMakeNew",
                                            Code::ListedRowCallBack(&Servers::FinishedMakeNew));
}
