#pragma once
// The browsers' settings window: the three text colours of the file list, whether the downloads folder
// opens when a download finishes, and the downloads folder. Every change applies at once to the open
// browser and is handed to a writer as one update of the tool's settings row; there is no OK, no Cancel
// and nothing stored at closing. Each browser has its own class on this one, with a profile of its
// names, texts and columns.
//
// A browser the user closed is never opened again from here: the window then shows and changes the
// stored row alone, which the browser reads at its next opening.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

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

// The open browser's settings in memory, which this window reads and changes.
struct BrowserSettingsRefs {
  uint32_t* UnReadColor;
  uint32_t* ReadColor;
  uint32_t* SelectedColor;
  bool* OpenDownloads;
  std::optional<fw::FolderItem>* fDownloads;
};

struct BrowserSettingsProfile {
  const char* className;         // "fnkSettings"
  const char* title;             // "Fennick Settings"
  const char* explanation;       // the text on the Colors tab
  const char* openCaption;       // the open-downloads check box
  const char* settingsTable;     // "Settings_Fennick"
  const char* pathColumn;        // the column of the downloads folder's path
  const char* defaultDownloads;  // the folder beside the application used while that column is empty
  const char* helpPath;          // the manual page on the maker's host
  // The open browser's settings; none while it is closed. It never opens the browser.
  std::function<std::optional<BrowserSettingsRefs>()> openBrowser;
};

// The list colours as stored: nine numbers 0-255 joined by ",", red, green and blue of the unread, the
// read and the selected colour. Anything other than nine numbers (the empty column included) gives the
// defaults: black, RGB(0, 255, 0) and white.
struct ListColors {
  static constexpr uint32_t kDefaultUnRead = 0x000000;
  static constexpr uint32_t kDefaultRead = 0x00FF00;
  static constexpr uint32_t kDefaultSelected = 0xFFFFFF;
  uint32_t UnRead = kDefaultUnRead;
  uint32_t Read = kDefaultRead;
  uint32_t Selected = kDefaultSelected;

  static ListColors Parse(const std::string& text);
  std::string Text() const;
};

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
  void ChangeColor(fw::StaticText* label, uint32_t ListColors::*color,
                   uint32_t* BrowserSettingsRefs::*property, fw::StaticText* sample);
  // The colours now: the open browser's, otherwise the window's copy.
  ListColors Colors() const;
  // With the browser closed: the stored colours and folder; returns the stored open-downloads option.
  bool ReadStoredRow();
  void Store(const std::string& assignment, const std::string& value);

  BrowserSettingsProfile profile_;
  // What the window shows; with the browser closed, also what it stores.
  ListColors colors_;
  std::optional<fw::FolderItem> downloads_;
};
