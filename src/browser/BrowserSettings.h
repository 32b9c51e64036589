#pragma once
// The browsers' settings window: the three text colours of the file list, whether the downloads folder
// opens when a download finishes, and the downloads folder. Every change applies at once to the open
// browser and is handed to a writer as one update of the tool's settings row; there is no OK, no Cancel
// and nothing stored at closing. Each browser has its own class on this one, with a profile of its
// names, texts and columns.
//
// A browser the user closed is never opened again from here: the window then shows and changes the
// stored row alone, which the browser reads at its next opening.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "browser/BrowserProfile.h"
#include "browser/FileRows.h"
#include "framework/ContextualMenu.h"
#include "framework/FolderItem.h"
#include "framework/Window.h"

namespace fw {
class CheckBox;
class Database;
class EditField;
class PushButton;
class RectangleControl;
class Separator;
class StaticText;
class TabPanel;
}  // namespace fw
class BrowserWindow;

struct BrowserSettingsProfile {
  const char* className;    // "fnkSettings"
  const char* title;        // "Fennick Settings"
  const char* explanation;  // the text on the Colors tab
  const char* openCaption;  // the open-downloads check box
  const char* helpPath;     // the manual page on the maker's host
  // The browser's own profile: its settings table, their columns and its default downloads folder.
  const BrowserProfile* browser;
  // The open browser; null while it is closed. It never opens the browser.
  std::function<BrowserWindow*()> openBrowser;
};

// The list colours as stored: nine numbers joined by ",", red, green and blue of the unread, the read
// and the selected colour.
std::string ColorsText(const FileRows::Colors& colors);

class BrowserSettings : public fw::Window {
 public:
  explicit BrowserSettings(BrowserSettingsProfile profile);
  ~BrowserSettings() override;

  void boxOpen_Action();
  void pbChangeUnRead_Action();
  void pbChangeRead_Action();
  void pbChangeSelected_Action();
  bool efLocation_MouseDown(int x, int y);
  void pbChangeLocation_Action();
  void pbDownloadsManual_Action();
  void cmEdit_Open();
  void cmEdit_Action(const std::string& rowText);
  void Event_Open() override;
  void SaveColors();

  bool DoneLoading = false;
  fw::EditField* ActiveControl = nullptr;
  std::unique_ptr<fw::Database> db;

  fw::TabPanel* TabPanel1;
  fw::StaticText* StaticText9;
  fw::StaticText* stUnread;
  fw::PushButton* pbChangeUnRead;
  fw::RectangleControl* Rectangle2;
  fw::StaticText* stUnReadSample;
  fw::StaticText* stRead;
  fw::PushButton* pbChangeRead;
  fw::RectangleControl* Rectangle3;
  fw::StaticText* stReadSample;
  fw::StaticText* stSelected;
  fw::PushButton* pbChangeSelected;
  fw::RectangleControl* Rectangle1;
  fw::StaticText* stSelectedSample;
  fw::CheckBox* boxOpen;
  fw::Separator* Separator1;
  fw::StaticText* StaticText1;
  fw::EditField* efLocation;
  fw::PushButton* pbChangeLocation;
  fw::PushButton* pbDownloadsManual;
  fw::ContextualMenu cmEdit;

 private:
  // One colour row: the browser's property (or, with the browser closed, the window's copy).
  void ChangeColor(fw::StaticText* label, uint32_t FileRows::Colors::*color, fw::StaticText* sample);
  // The colours now: the open browser's, otherwise the window's copy.
  FileRows::Colors Colors() const;
  // With the browser closed: the stored colours and folder; returns the stored open-downloads option.
  bool ReadStoredRow();
  void Store(const std::string& assignment, const std::string& value);

  BrowserSettingsProfile profile_;
  // What the window shows; with the browser closed, also what it stores.
  FileRows::Colors colors_;
  std::optional<fw::FolderItem> downloads_;
};
