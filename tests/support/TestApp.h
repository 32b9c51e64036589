#pragma once
// Test support: the application object for tests, a temporary application folder, a way to run the
// event loop until the cooperative threads are idle, and a recorder that answers message boxes.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/MessageBox.h"

namespace fw {
class Application;
class ManualClock;
}  // namespace fw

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

// Installs a manual clock while it lives (the system clock comes back at destruction), so timers, sleeps,
// Ticks and Now move only when the test says: a 60-second watchdog runs in milliseconds.
class ManualTime {
 public:
  ManualTime();
  ~ManualTime();
  ManualTime(const ManualTime&) = delete;
  ManualTime& operator=(const ManualTime&) = delete;

  // Moves time on by ms, firing every timer and waking every sleep that falls due on the way, then runs
  // the event loop until no cooperative thread is ready to run.
  void Advance(int64_t ms);
  fw::ManualClock& Clock() { return *clock_; }

 private:
  std::shared_ptr<fw::ManualClock> clock_;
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
