#include "browser/Fennick.h"

#include "app/CodeWindowMethods.h"

Fennick::Fennick() : fw::Window("Fennick") { SetTitle("Fennick"); }

void Fennick::FinishedReset() {}

void Fennick::RegisterWindowMethods() {
  Code::RegisterWindowMethod<void()>("Fennick.FinishedReset",
                                     Code::SharedWindowCallBack(&Fennick::FinishedReset));
}
