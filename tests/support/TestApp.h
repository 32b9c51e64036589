#pragma once
// Test support: the application object for tests, a temporary application folder, a way to run the
// event loop until the cooperative threads are idle, and a recorder that answers message boxes.
#include <functional>
#include <string>
#include <vector>

#include "framework/MessageBox.h"

namespace fw {
class Application;
}

namespace fw_test {

// Creates the application (offscreen Qt, private runtime folder) once per test program.
fw::Application& EnsureApp();

// Runs the event loop until no cooperative thread is alive (and until done(), if given) or the
// timeout passes; returns whether it got there.
bool RunUntilIdle(int timeoutMs = 10000);
bool RunUntil(const std::function<bool()>& done, int timeoutMs = 10000);

// A fresh temporary folder removed again at destruction; optionally made the application's folder.
class TempFolder {
 public:
  explicit TempFolder(bool makeApplicationFolder = false);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Answers every message box while it lives and records what was shown.
class MessageBoxRecorder {
 public:
  explicit MessageBoxRecorder(fw::MsgButton answer = fw::MsgButton::OK);
  ~MessageBoxRecorder();
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

  void SetAnswer(fw::MsgButton b) { answer_ = b; }
  // Called for each box before it is answered (for example to let other threads run meanwhile).
  void OnShow(std::function<void(const fw::MessageBoxRequest&)> f) { onShow_ = std::move(f); }
  const std::vector<fw::MessageBoxRequest>& Shown() const { return shown_; }
  std::vector<std::string> Texts() const;
  void Clear() { shown_.clear(); }

 private:
  fw::MsgButton answer_;
  std::function<void(const fw::MessageBoxRequest&)> onShow_;
  std::vector<fw::MessageBoxRequest> shown_;
};

}  // namespace fw_test
