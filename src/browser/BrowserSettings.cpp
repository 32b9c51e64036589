#include "browser/BrowserSettings.h"

#include <vector>

#include "app/CodeDatabase.h"
#include "app/CodeGlobals.h"
#include "browser/BrowserWindow.h"
#include "framework/CheckBox.h"
#include "framework/ColorPicker.h"
#include "framework/Database.h"
#include "framework/Desktop.h"
#include "framework/EditField.h"
#include "framework/MessageBox.h"
#include "framework/PushButton.h"
#include "framework/RecordSet.h"
#include "framework/RectangleControl.h"
#include "framework/SelectFolderDialog.h"
#include "framework/Separator.h"
#include "framework/StaticText.h"
#include "framework/TabPanel.h"
#include "framework/Text.h"
#include "setup/EditMenu.h"

namespace {

const char* const kCantOpenDB = "Can't open Drovana.sdb database file.";
const char* const kPickerPrompt = "Select a Color";
const char* const kSelect = "Select";
const char* const kSampleText = "Sample Text";
constexpr uint32_t kLightGrey = 0xC0C0C0;
constexpr uint32_t kBlue = 0x0000FF;

enum Page { kColorsPage = 0, kDownloadsPage = 1 };

std::string RGBText(uint32_t c) {
  return std::to_string((c >> 16) & 0xFF) + "," + std::to_string((c >> 8) & 0xFF) + "," +
         std::to_string(c & 0xFF);
}

}  // namespace

std::string ColorsText(const FileRows::Colors& colors) {
  return RGBText(colors.unread) + "," + RGBText(colors.read) + "," + RGBText(colors.selected);
}

BrowserSettings::BrowserSettings(BrowserSettingsProfile profile)
    : fw::Window(profile.className), profile_(std::move(profile)) {
  SetTitle(profile_.title);
  SetWidth(532);
  SetHeight(373);
  SetResizable(false);
  TabPanel1 = new fw::TabPanel(this, "TabPanel1", 7, 9, 519, 359);
  TabPanel1->SetTabs({"Colors", "Downloads Folder"});

  auto label = [this](const char* name, int left, int top, int width, int height, const std::string& text) {
    auto* t = new fw::StaticText(this, name, left, top, width, height, text);
    t->SetTextSize(10);
    return t;
  };
  auto button = [this](const char* name, int left, int top, int width, const char* caption) {
    auto* b = new fw::PushButton(this, name, left, top, width, 22, caption);
    b->SetTextSize(10);
    return b;
  };
  auto box = [this](const char* name, int left, int top, uint32_t rgb) {
    auto* r = new fw::RectangleControl(this, name, left, top, 100, 20);
    r->SetFillColor(rgb);
    r->SetBorderColor(rgb);
    return r;
  };
  auto sample = [&label](const char* name, int left, int top, uint32_t rgb) {
    fw::StaticText* s = label(name, left, top, 80, 14, kSampleText);
    s->SetAlignment(fw::StaticText::Align::Center);
    s->SetTextColor(rgb);
    return s;
  };

  StaticText9 = label("StaticText9", 35, 58, 463, 36, profile_.explanation);
  StaticText9->SetMultiline(true);
  stUnread = label("stUnread", 38, 122, 216, 20, "Show un-downloaded files with this color:");
  pbChangeUnRead = button("pbChangeUnRead", 263, 122, 69, "Change");
  Rectangle2 = box("Rectangle2", 342, 123, kLightGrey);
  stUnReadSample = sample("stUnReadSample", 352, 126, FileRows::Colors{}.unread);
  stRead = label("stRead", 38, 156, 216, 20, "Show downloaded files with this color:");
  pbChangeRead = button("pbChangeRead", 263, 156, 69, "Change");
  Rectangle3 = box("Rectangle3", 342, 157, kLightGrey);
  stReadSample = sample("stReadSample", 352, 160, FileRows::Colors{}.read);
  stSelected = label("stSelected", 38, 191, 216, 20, "Show selected files with this color:");
  pbChangeSelected = button("pbChangeSelected", 263, 191, 69, "Change");
  Rectangle1 = box("Rectangle1", 342, 192, kBlue);
  stSelectedSample = sample("stSelectedSample", 352, 195, FileRows::Colors{}.selected);
  for (fw::StaticText* l : {stUnread, stRead, stSelected}) l->SetAlignment(fw::StaticText::Align::Right);

  boxOpen = new fw::CheckBox(this, "boxOpen", 73, 72, 419, 25, profile_.openCaption);
  boxOpen->SetTextSize(10);
  Separator1 = new fw::Separator(this, "Separator1", 20, 134, 487, 4);
  StaticText1 = label("StaticText1", 40, 176, 452, 20, "Current location of Downloads folder: ");
  efLocation = new fw::EditField(this, "efLocation", 40, 196, 457, 46, true);
  efLocation->SetTextSize(10);
  pbChangeLocation = button("pbChangeLocation", 40, 263, 172, "Change Location");
  pbDownloadsManual = button("pbDownloadsManual", 326, 263, 172, "Go to Manual Page");

  // Rectangles first, so the samples are drawn over them.
  for (fw::Control* c : std::initializer_list<fw::Control*>{
           StaticText9, stUnread, pbChangeUnRead, Rectangle2, stUnReadSample, stRead, pbChangeRead,
           Rectangle3, stReadSample, stSelected, pbChangeSelected, Rectangle1, stSelectedSample})
    TabPanel1->AddToPage(kColorsPage, c);
  for (fw::Control* c : std::initializer_list<fw::Control*>{boxOpen, Separator1, StaticText1, efLocation,
                                                            pbChangeLocation, pbDownloadsManual})
    TabPanel1->AddToPage(kDownloadsPage, c);
  TabPanel1->SetValue(kColorsPage);

  boxOpen->Action = [this] { boxOpen_Action(); };
  pbChangeUnRead->Action = [this] { pbChangeUnRead_Action(); };
  pbChangeRead->Action = [this] { pbChangeRead_Action(); };
  pbChangeSelected->Action = [this] { pbChangeSelected_Action(); };
  efLocation->MouseDown = [this](int x, int y) { return efLocation_MouseDown(x, y); };
  pbChangeLocation->Action = [this] { pbChangeLocation_Action(); };
  pbDownloadsManual->Action = [this] { pbDownloadsManual_Action(); };
  cmEdit.Action = [this](const std::string& row) { cmEdit_Action(row); };
  cmEdit_Open();
}

BrowserSettings::~BrowserSettings() = default;

void BrowserSettings::Event_Open() {
  db = std::make_unique<fw::Database>();
  db->SetDatabaseFile(Code::GlobalDBPath());
  if (!db->Connect()) fw::MsgBox(kCantOpenDB);
  DoneLoading = false;
  bool openDownloads = false;
  if (const BrowserWindow* b = profile_.openBrowser()) {
    colors_ = b->Colors;
    openDownloads = b->OpenDownloads;
    downloads_ = b->fDownloads;
  } else {
    openDownloads = ReadStoredRow();
  }
  stUnReadSample->SetTextColor(colors_.unread);
  stReadSample->SetTextColor(colors_.read);
  stSelectedSample->SetTextColor(colors_.selected);
  if (openDownloads) boxOpen->SetValue(true);
  efLocation->SetText(downloads_ ? downloads_->AbsolutePath() : std::string());
  DoneLoading = true;
}

bool BrowserSettings::ReadStoredRow() {
  const BrowserProfile& b = *profile_.browser;
  std::string path;
  bool openDownloads = true;
  if (db->IsConnected()) {
    if (auto rs = db->Select(std::string("Select * from ") + b.settingsTable); rs && !rs->Eof()) {
      colors_ = FileRows::ParseColors(rs->Field("Future1").StringValue());
      openDownloads = !fw::EqualsText(rs->Field(b.openDownloadsColumn).StringValue(), "n");
      path = rs->Field(b.downloadsPathColumn).StringValue();
    }
  }
  downloads_ = path.empty() ? fw::FolderItem::ApplicationFolder().Child(b.downloadsFolder)
                            : fw::FolderItem::FromAbsolutePath(path);
  return openDownloads;
}

void BrowserSettings::Store(const std::string& assignment, const std::string& value) {
  Code::SaveToDB({{std::string("Update ") + profile_.browser->settingsTable + " " + assignment, {value}}},
                 Code::kNoCallBack);
}

void BrowserSettings::boxOpen_Action() {
  if (!DoneLoading) return;
  if (BrowserWindow* b = profile_.openBrowser()) b->OpenDownloads = boxOpen->Value();
  Store(std::string("set ") + profile_.browser->openDownloadsColumn + "=?", boxOpen->Value() ? "y" : "n");
}

FileRows::Colors BrowserSettings::Colors() const {
  if (const BrowserWindow* b = profile_.openBrowser()) return b->Colors;
  return colors_;
}

void BrowserSettings::ChangeColor(fw::StaticText* label, uint32_t FileRows::Colors::*color,
                                  fw::StaticText* sample) {
  // The labels stay black, so the picker always starts on black.
  uint32_t chosen = label->TextColor();
  if (!fw::SelectColor(chosen, kPickerPrompt)) return;
  colors_.*color = chosen;
  if (BrowserWindow* b = profile_.openBrowser()) b->Colors.*color = chosen;
  sample->SetTextColor(chosen);
  SaveColors();
}

void BrowserSettings::pbChangeUnRead_Action() {
  ChangeColor(stUnread, &FileRows::Colors::unread, stUnReadSample);
}

void BrowserSettings::pbChangeRead_Action() { ChangeColor(stRead, &FileRows::Colors::read, stReadSample); }

void BrowserSettings::pbChangeSelected_Action() {
  ChangeColor(stSelected, &FileRows::Colors::selected, stSelectedSample);
}

void BrowserSettings::SaveColors() {
  // All nine numbers, whichever colour changed.
  Store("Set Future1=?", ColorsText(Colors()));
}

bool BrowserSettings::efLocation_MouseDown(int, int) {
  return EditMenuMouseDown(*efLocation, cmEdit, ActiveControl);
}

void BrowserSettings::pbChangeLocation_Action() {
  const BrowserWindow* b = profile_.openBrowser();
  const std::optional<fw::FolderItem> current = b ? b->fDownloads : downloads_;
  fw::SelectFolderDialog dialog;
  if (current && current->IsFolder()) dialog.InitialDirectory = current;
  dialog.ActionButtonCaption = kSelect;
  const std::optional<fw::FolderItem> chosen = dialog.ShowModal();
  if (!chosen) return;
  // The path goes to the row as it is, apostrophes and all.
  Store(std::string("set ") + profile_.browser->downloadsPathColumn + "=?", chosen->AbsolutePath());
  downloads_ = chosen;
  if (BrowserWindow* open = profile_.openBrowser()) open->fDownloads = chosen;
  efLocation->SetText(chosen->AbsolutePath());
}

void BrowserSettings::pbDownloadsManual_Action() {
  fw::Desktop::ShowURL(Code::MakerHost + profile_.helpPath);
}

void BrowserSettings::cmEdit_Open() { FillEditMenu(cmEdit); }

void BrowserSettings::cmEdit_Action(const std::string& rowText) { DoEditMenuAction(ActiveControl, rowText); }
