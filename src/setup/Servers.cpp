#include "setup/Servers.h"

#include "app/CodeWindowMethods.h"

Servers::Servers() : fw::Window("Servers") { SetTitle("Servers"); }

void Servers::FinishedMakeNew(int32_t id) { (void)id; }

void Servers::RegisterWindowMethods() {
  Code::RegisterWindowMethod<void(int32_t)>("Servers.FinishedMakeNew",
                                            Code::ListedRowCallBack(&Servers::FinishedMakeNew));
}
