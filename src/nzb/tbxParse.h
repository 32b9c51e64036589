#pragma once
// The NZB import: reads the NZB file named by the window's fNZB and replaces the NZBFiles rows with one
// row per file element, holding the write token while it writes. The old rows go only in the same
// transaction that writes the new ones, so a file that cannot be read through leaves the previous import
// as it was.
#include <memory>
#include <string>

#include "framework/Thread.h"

class Tibbex;
namespace fw {
class Database;
}

class tbxParse final : public fw::Thread {
 public:
  explicit tbxParse(Tibbex* window);
  ~tbxParse() override;

  Tibbex* w;
  std::unique_ptr<fw::Database> db;

 protected:
  void Run() override;

 private:
  // Ends a failed import once nothing is written and the token is free: the message, then the window's
  // controls and its previous list come back, and its status says the import failed.
  void BailOut(const std::string& message, const std::string& subject = std::string());
  // After each line: the progress bar, and a turn for the other threads now and then.
  void AfterLine(int64_t position, int64_t length);

  int percent_ = -1;
  int64_t lastYieldMs_ = 0;
};
