#include "toolkit/CodeWindows.h"

#include "toolkit/CodeModule.h"

namespace Code {

void OpenErrorWindow(const std::string& title, const std::string& description, const std::string& errorText) {
  if (Hooks().OpenErrorWindow) Hooks().OpenErrorWindow(title, description, errorText);
}

void OpenSetupGroups() {
  ToolkitHooks& h = Hooks();
  // Busy is asked only of an open browser, so asking never creates a closed one.
  if (fnkOpen && h.FennickBusy && h.FennickBusy()) {
    if (h.ShowMessage) h.ShowMessage(kFennickBusyMessage);
    return;
  }
  if (orxOpen && h.OrvexBusy && h.OrvexBusy()) {
    if (h.ShowMessage) h.ShowMessage(kOrvexBusyMessage);
    return;
  }
  if (h.ShowGroups) h.ShowGroups();
}

}  // namespace Code
