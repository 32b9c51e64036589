#include "nzb/Tibbex.h"

#include "app/CodeSetupWindows.h"

Tibbex::Tibbex() : fw::Window("Tibbex") { SetTitle("Tibbex"); }

void Tibbex::RegisterWindowMethods() { Code::RegisterShow<Tibbex>("Tibbex"); }
