#include "browser/BrowserSearch.h"

#include "app/CodeDatabase.h"
#include "app/CodeGlobals.h"
#include "framework/Application.h"
#include "framework/Database.h"
#include "framework/EditField.h"
#include "framework/ListBox.h"
#include "framework/MessageBox.h"
#include "framework/PushButton.h"
#include "framework/RecordSet.h"
#include "framework/StaticText.h"
#include "framework/Text.h"
#include "framework/Thread.h"

namespace {

const char* const kDefaultText = "Enter text to fnd here";
const char* const kFoundOnLine = "Found on line ";
const char* const kNotFound = "Not found.";

}  // namespace

BrowserSearch::BrowserSearch(BrowserSearchProfile profile)
    : fw::Window(profile.className), profile_(std::move(profile)) {
  SetTitle(profile_.title);
  SetWidth(322);
  SetHeight(110);
  SetMinSize(64, 64);
  efText = new fw::EditField(this, "efText", 38, 21, 246, 22);
  efText->SetText(kDefaultText);
  efText->SetTextSize(10);
  efText->SetLocks(fw::LockLeft | fw::LockTop | fw::LockRight);
  pbSearchDown = new fw::PushButton(this, "pbSearchDown", 38, 55, 95, 22, "Search Down");
  pbSearchDown->SetTextSize(10);
  pbSearchUp = new fw::PushButton(this, "pbSearchUp", 189, 55, 95, 22, "Search Up");
  pbSearchUp->SetTextSize(10);
  pbSearchUp->SetLocks(fw::LockTop | fw::LockRight);
  stStatus = new fw::StaticText(this, "stStatus", 10, 85, 302, 18, "Ready.");
  stStatus->SetTextSize(10);
  stStatus->SetLocks(fw::LockLeft | fw::LockRight | fw::LockBottom);

  pbSearchDown->Action = [this] { pbSearchDown_Action(); };
  pbSearchUp->Action = [this] { pbSearchUp_Action(); };
}

BrowserSearch::~BrowserSearch() = default;

void BrowserSearch::Event_Open() {
  db = std::make_unique<fw::Database>();
  db->SetDatabaseFile(Code::GlobalDBPath());
  if (!db->Connect()) {
    fw::MsgBox(profile_.cantOpenDB);
    return;
  }
  // Without the row the window keeps its layout's frame and text.
  auto rs = db->Select(std::string("Select * from ") + profile_.settingsTable);
  if (!rs || rs->Eof()) return;
  SetFrame(static_cast<int>(rs->Field("Top").IntegerValue()),
           static_cast<int>(rs->Field("Left").IntegerValue()),
           static_cast<int>(rs->Field("Height").IntegerValue()),
           static_cast<int>(rs->Field("Width").IntegerValue()));
  efText->SetText(rs->Field("SearchText").StringValue());
}

void BrowserSearch::Event_Close() {
  if (Top() < 1) return;
  // No condition: the table's one row (every row, should there be more) takes the values.
  Code::SaveToDB({{std::string("Update ") + profile_.settingsTable +
                       " Set SearchText=?, Top=?, Left=?, Height=?, Width=?",
                   {efText->Text(), int64_t{Top()}, int64_t{Left()}, int64_t{Height()}, int64_t{Width()}}}},
                 Code::kNoCallBack);
}

void BrowserSearch::pbSearchDown_Action() { Search(1); }

void BrowserSearch::pbSearchUp_Action() { Search(-1); }

void BrowserSearch::Search(int step) {
  // Asked anew at every search, so a browser the user closed is never opened again from here.
  fw::ListBox* list = profile_.openList ? profile_.openList() : nullptr;
  if (!list) {
    fw::Beep();
    stStatus->SetText(profile_.browserClosed);
    return;
  }
  const std::string find = fw::UppercaseText(efText->Text());
  // From the row after (or before) the selected one; with none selected down starts at 0 and up at -2.
  for (int row = list->ListIndex() + step; row >= 0 && row <= list->ListCount() - 1; row += step) {
    // An empty text matches nothing.
    if (!find.empty() && fw::InStrB(fw::UppercaseText(list->Cell(row, kSubjectColumn)), find) > 0) {
      list->SetListIndex(row);
      list->SetSelected(row, true);
      list->ScrollToRow(row);
      stStatus->SetText(kFoundOnLine + std::to_string(row));
      return;
    }
    // Other threads may change the list meanwhile, or its window may close.
    if (fw::Thread::YieldCurrent() && !(list = profile_.openList())) break;
  }
  stStatus->SetText(kNotFound);
}
