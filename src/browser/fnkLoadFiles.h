#pragma once
// The list loader: fills a browser window's file list with the Files rows of its newsgroup that the
// tool lists, then sorts it. One thread object per load; the window owns it, so closing the window ends
// the load at its next yield.
#include <memory>

#include "framework/Thread.h"

namespace fw {
class Database;
}
class BrowserWindow;

class fnkLoadFiles final : public fw::Thread {
 public:
  explicit fnkLoadFiles(BrowserWindow* window);
  ~fnkLoadFiles() override;

  BrowserWindow* w;
  std::unique_ptr<fw::Database> db;

 protected:
  void Run() override;

 private:
  void FillList();
  void EndLoad();
};
