#include "app/CodeSetupWindows.h"

#include "app/CodeGlobals.h"
#include "app/CodeWindowMethods.h"
#include "framework/MessageBox.h"
#include "toolkit/CodeModule.h"

namespace Code {

namespace {

bool IsBusy(const std::string& className) {
  const auto* busy = FindWindowMethod<bool()>(className + ".Busy");
  return busy && *busy && (*busy)();
}

// The toolkit's OpenSetupGroups asks the browsers and shows the Groups window through these.
const bool kSetupHooksInstalled = [] {
  ToolkitHooks& h = Hooks();
  h.FennickBusy = [] { return IsBusy("Fennick"); };
  h.OrvexBusy = [] { return IsBusy("Orvex"); };
  h.ShowGroups = [] { ShowSharedWindow("Groups"); };
  return true;
}();

}  // namespace

bool BrowsersIdle() {
  if (fnkOpen && IsBusy("Fennick")) {
    fw::MsgBox(kFennickBusyMessage);
    return false;
  }
  if (orxOpen && IsBusy("Orvex")) {
    fw::MsgBox(kOrvexBusyMessage);
    return false;
  }
  return true;
}

void BrowsersReloadGroups() {
  for (const char* browser : {"Fennick", "Orvex"})
    CallWindowMethod<void()>(std::string(browser) + ".ReloadGroups");
}

bool ShowSharedWindow(const std::string& className) {
  (void)kSetupHooksInstalled;
  return CallWindowMethod<void()>(className + ".Show");
}

}  // namespace Code
