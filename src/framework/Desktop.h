#pragma once
// Hands addresses and folders to the desktop (browser, file manager). Only http and https addresses are
// ever opened: message files fetched from the web may carry links, and another scheme could start any
// handler the desktop has registered.
#include <functional>
#include <string>

namespace fw {

class Desktop final {
 public:
  // Opens an http or https address in the browser; refuses (false) anything else. When no browser can
  // be started it says so in a message box that shows the address, and returns false.
  static bool ShowURL(const std::string& url);
  // Opens an existing local folder (absolute path) in the file manager; refuses (false) anything else.
  // When no file manager can be started it says so in a message box that shows the folder.
  static bool OpenFolder(const std::string& path);

  // What actually opens an accepted address ("file://..." for folders); returns success. Tests replace
  // it so nothing is launched; an empty function restores the desktop's own. Returns the previous one.
  using Launcher = std::function<bool(const std::string& url)>;
  static Launcher SetLauncher(Launcher launcher);

  Desktop() = delete;
};

}  // namespace fw
