#pragma once
// The read-only list of the imported files (one shared instance): a copy of the NZB window's working
// list, made again every second while "Refresh Automatically" is checked.
#include <memory>
#include <string>

#include "framework/Window.h"

namespace fw {
class CheckBox;
class Database;
class ListBox;
class Timer;
}  // namespace fw

class tbxFiles final : public fw::Window {
 public:
  tbxFiles();
  ~tbxFiles() override;

  std::unique_ptr<fw::Database> db;
  bool DoneLoading = false;

  fw::ListBox* List;
  fw::CheckBox* boxRefresh;
  std::unique_ptr<fw::Timer> tRefresh;

  void Event_Open() override;
  void Event_Close() override;
  void Event_Resized() override;

  void LoadList();
  void SaveSize();
  void tRefresh_Action();
  void boxRefresh_Action();
  bool List_CompareRows(int row1, int row2, int column, int& result);

  static constexpr const char* kDefaultWidths = "135,45,62,63,43,200,200";
};
