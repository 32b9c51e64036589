#pragma once
// The browsers' find window: a text and two buttons that move the browser's selection to the next row
// whose subject holds the text, below or above the selected row, without wrapping. It keeps its text and
// frame in its tool's one-row settings table. Each browser has its own class on this one, with a
// profile of its names and texts.
#include <functional>
#include <memory>
#include <string>

#include "browser/FileRows.h"
#include "framework/Window.h"

namespace fw {
class Database;
class EditField;
class ListBox;
class PushButton;
class StaticText;
}  // namespace fw

struct BrowserSearchProfile {
  const char* className;      // "fnkSearch"
  const char* title;          // "Find in Fennick List"
  const char* settingsTable;  // "Settings_fnkSearch"
  const char* cantOpenDB;     // the box shown when the window's connection fails
  const char* browserClosed;  // the status when the browser is not open
  // The open browser's file list; null while the browser is closed. It never opens the browser.
  std::function<fw::ListBox*()> openList;
};

class BrowserSearch : public fw::Window {
 public:
  // The column searched: the subject.
  static constexpr int kSubjectColumn = FileRows::kSubject;

  explicit BrowserSearch(BrowserSearchProfile profile);
  ~BrowserSearch() override;

  void pbSearchDown_Action();
  void pbSearchUp_Action();
  void Event_Open() override;
  void Event_Close() override;

  fw::EditField* efText;
  fw::PushButton* pbSearchDown;
  fw::PushButton* pbSearchUp;
  fw::StaticText* stStatus;
  std::unique_ptr<fw::Database> db;

 private:
  void Search(int step);

  BrowserSearchProfile profile_;
};
