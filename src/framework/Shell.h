#pragma once
// Runs a program with an argument list (never through a shell, so arguments reach it untouched) and
// reports its end with the Finished event. Standard output goes to a file when one is set (the repair
// windows read it while the program runs) or is kept in memory; standard error is always kept.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/Owned.h"

namespace fw {

class Window;

class Shell final : public Owned {
 public:
  // owner: a window that kills the running program when it closes; may be null.
  explicit Shell(Window* owner = nullptr);
  // Kills a program still running.
  ~Shell() override;
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;
  Shell(Shell&&) = delete;
  Shell& operator=(Shell&&) = delete;

  // Standard output of later Executes goes to this file, truncated first; "" keeps it in memory.
  void SetStandardOutputFile(const std::string& path) { outputFile_ = path; }
  // Folder later Executes run in; "" keeps the current folder.
  void SetWorkingFolder(const std::string& path) { workingFolder_ = path; }

  // Starts program (a path, or a name looked up on PATH) asynchronously. Returns false when a program
  // is still running. A program that cannot start ends with StartFailed() and Finished, like any other.
  bool Execute(const std::string& program, const std::vector<std::string>& args);

  bool IsRunning() const;
  // The exit status; -1 while running, when the program could not start, or when it was killed.
  int ExitCode() const { return exitCode_; }
  bool StartFailed() const { return startFailed_; }
  // Why the program could not start or ended abnormally; "" otherwise.
  const std::string& ErrorText() const { return errorText_; }
  const std::string& StandardError() const { return stdErr_; }
  // Standard output when no output file is set.
  const std::string& StandardOutput() const { return stdOut_; }

  // Ends a running program (SIGKILL); Finished follows from the event loop.
  void Kill();
  void Close() { Kill(); }
  // Kills a running program and waits (without running the event loop) until it is gone, so that it
  // writes nothing more. Returns whether no program runs any more.
  bool KillAndWait();

  // Waits until the program ends: a cooperative thread suspends (other threads and the UI go on), code
  // on the GUI stack runs the event loop. timeoutMs < 0 waits without limit. Returns whether it ended.
  bool WaitForFinish(int timeoutMs = -1);

  // Raised once per Execute, from the event loop, when the program has ended or failed to start.
  std::function<void()> Finished;

  // The program's path: the application's folder first, then PATH. "" when not found. A name holding
  // "/" is taken as a path and returned if it is executable.
  static std::string FindProgram(const std::string& name);

  void OwnerClosing() override;

 private:
  struct Impl;

  std::string outputFile_;
  std::string workingFolder_;
  int exitCode_ = -1;
  bool startFailed_ = false;
  std::string errorText_;
  std::string stdErr_;
  std::string stdOut_;
  Window* owner_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace fw
