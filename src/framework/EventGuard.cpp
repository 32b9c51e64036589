#include "framework/EventGuard.h"

#include <cstdio>
#include <exception>
#include <string>

#include "framework/MessageBox.h"
#include "framework/Thread.h"

namespace fw {

void ReportEventException(const char* event) noexcept {
  std::string what = "unknown error";
  try {
    throw;
  } catch (const std::exception& e) {
    what = e.what();
  } catch (const Killed&) {
    what = "thread killed";
  } catch (...) {
  }
  std::fprintf(stderr, "Drovana: exception in %s: %s\n", event, what.c_str());
  // One box at a time: a handler that fails again inside the box's own loop is only logged.
  static bool showing = false;
  if (showing) return;
  showing = true;
  try {
    MsgBox(kEventErrorText + what);
  } catch (...) {
  }
  showing = false;
}

}  // namespace fw
