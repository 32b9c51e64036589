#include "repair/RarNotes.h"

#include "framework/Control.h"
#include "framework/EditField.h"
#include "setup/EditMenu.h"

RarNotes::RarNotes() : fw::Window("RarNotes") {
  SetTitle("Rar Archive Comments");
  SetFrame(80, 80, 317, 362);
  efComment = new fw::EditField(this, "efComment", 16, 15, 329, 287, true);
  efComment->SetTextSize(10);
  efComment->SetLocks(fw::LockLeft | fw::LockTop | fw::LockRight | fw::LockBottom);
  efComment->MouseDown = [this](int x, int y) { return efComment_MouseDown(x, y); };
  cmEdit_Open();
  cmEdit.Action = [this](const std::string& item) { cmEdit_Action(item); };
}

bool RarNotes::efComment_MouseDown(int x, int y) {
  (void)x;
  (void)y;
  return EditMenuMouseDown(*efComment, cmEdit, ActiveControl);
}

void RarNotes::cmEdit_Open() { FillEditMenu(cmEdit); }

void RarNotes::cmEdit_Action(const std::string& item) { DoEditMenuAction(ActiveControl, item); }
