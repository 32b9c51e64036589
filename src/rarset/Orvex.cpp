#include "rarset/Orvex.h"

#include "app/CodeWindowMethods.h"
#include "app/WindowMethodCaller.h"

Orvex::Orvex() : fw::Window("Orvex") { SetTitle("Orvex"); }

void Orvex::StartDownload() {
  auto* t = new WindowMethodCaller();
  t->MethodToCall = "Orvex.StartDownload2";
  t->Start();
}

void Orvex::StartDownload2() {}

void Orvex::RegisterWindowMethods() {
  Code::RegisterWindowMethod<void()>("Orvex.StartDownload2",
                                     Code::SharedWindowCallBack(&Orvex::StartDownload2));
}
