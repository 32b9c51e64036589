#include "rarset/Orvex.h"

#include "app/CodeGlobals.h"
#include "app/CodeSetupWindows.h"
#include "app/CodeWindowMethods.h"
#include "app/MenuMain.h"
#include "app/WindowMethodCaller.h"

Orvex::Orvex() : fw::Window("Orvex") {
  SetTitle("Orvex");
  SetMenuBar(&MenuMain::Get());
}

void Orvex::Event_Open() { Code::orxOpen = true; }

void Orvex::Event_Close() { Code::orxOpen = false; }

void Orvex::StartDownload() {
  auto t = std::make_unique<WindowMethodCaller>();
  t->MethodToCall = "Orvex.StartDownload2";
  fw::StartDetached(std::move(t));
}

void Orvex::StartDownload2() {}

void Orvex::RegisterWindowMethods() {
  Code::RegisterShow<Orvex>("Orvex");
  Code::RegisterBusy<Orvex>("Orvex");
  Code::RegisterWindowMethod<void()>("Orvex.StartDownload2",
                                     Code::SharedWindowCallBack(&Orvex::StartDownload2));
}
