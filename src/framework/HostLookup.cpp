#include "framework/HostLookup.h"

namespace fw {

namespace {
int g_running = 0;
}  // namespace

void LookupStarted() { ++g_running; }

void LookupAnswered() {
  if (g_running > 0) --g_running;
}

bool LookupMayRun() { return g_running > 0; }

}  // namespace fw
