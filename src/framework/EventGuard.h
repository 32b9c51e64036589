#pragma once
// The boundary between Qt's event loop and the suite's handlers. Qt cannot carry an exception through its
// own frames, so the layer runs every handler it calls from an event inside GuardEvent: an exception
// that escapes a handler is logged and shown in a message box, and the application keeps running.
#include <utility>

namespace fw {

// Logs the exception being handled and tells the user; event names the handler ("PushButton.Action").
void ReportEventException(const char* event) noexcept;

template <class F>
void GuardEvent(const char* event, F&& handler) noexcept {
  try {
    std::forward<F>(handler)();
  } catch (...) {
    ReportEventException(event);
  }
}

// The message shown for an exception with the given description.
inline constexpr const char* kEventErrorText = "An unexpected error occurred and the action was stopped: ";

}  // namespace fw
