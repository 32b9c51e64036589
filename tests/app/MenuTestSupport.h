#pragma once
// Stand-ins for the tools' windows, which live in libraries above the suite's shell: each records that
// it was shown, and the browsers answer their Busy from a flag without ever being created.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/CodeWindowMethods.h"
#include "framework/Desktop.h"

namespace app_test {

class FakeTools {
 public:
  FakeTools() {
    for (const char* w : {"Servers", "Groups", "FileTypesWin", "Fennick", "Orvex", "Tibbex", "Par", "Rar"}) {
      const std::string name = w;
      Code::RegisterWindowMethod<void()>(name + ".Show",
                                         std::function<void()>([this, name] { shown.push_back(name); }));
    }
    for (const char* w : {"Fennick", "Orvex"}) {
      const std::string name = w;
      Code::RegisterWindowMethod<bool()>(name + ".Busy", std::function<bool()>([this, name] {
                                           asked.push_back(name);
                                           return busy[name];
                                         }));
    }
  }
  ~FakeTools() {
    for (const char* w : {"Servers", "Groups", "FileTypesWin", "Fennick", "Orvex", "Tibbex", "Par", "Rar"})
      Code::UnregisterWindowMethod(std::string(w) + ".Show");
    Code::UnregisterWindowMethod("Fennick.Busy");
    Code::UnregisterWindowMethod("Orvex.Busy");
  }
  FakeTools(const FakeTools&) = delete;
  FakeTools& operator=(const FakeTools&) = delete;

  std::vector<std::string> shown;
  std::vector<std::string> asked;
  std::map<std::string, bool> busy;
};

// Records what would have been handed to the desktop while it lives.
class OpenedURLs {
 public:
  OpenedURLs() {
    fw::Desktop::SetLauncher([this](const std::string& u) {
      urls.push_back(u);
      return true;
    });
  }
  ~OpenedURLs() { fw::Desktop::SetLauncher({}); }
  OpenedURLs(const OpenedURLs&) = delete;
  OpenedURLs& operator=(const OpenedURLs&) = delete;
  std::vector<std::string> urls;
};

}  // namespace app_test
