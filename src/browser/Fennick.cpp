#include "browser/Fennick.h"

#include "app/CodeGlobals.h"
#include "app/CodeSetupWindows.h"
#include "app/CodeWindowMethods.h"
#include "app/MenuMain.h"

Fennick::Fennick() : fw::Window("Fennick") {
  SetTitle("Fennick");
  SetMenuBar(&MenuMain::Get());
}

void Fennick::Event_Open() { Code::fnkOpen = true; }

void Fennick::Event_Close() { Code::fnkOpen = false; }

void Fennick::FinishedReset() {}

void Fennick::RegisterWindowMethods() {
  Code::RegisterShow<Fennick>("Fennick");
  Code::RegisterBusy<Fennick>("Fennick");
  Code::RegisterWindowMethod<void()>("Fennick.FinishedReset",
                                     Code::SharedWindowCallBack(&Fennick::FinishedReset));
}
