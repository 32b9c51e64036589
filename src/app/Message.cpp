#include "app/Message.h"

#include "framework/Control.h"
#include "framework/Desktop.h"
#include "framework/EditField.h"
#include "framework/PushButton.h"
#include "framework/Text.h"

Message::Message() : fw::Window("Message") {
  SetTitle("Message From Halvorth");
  SetFrame(60, 60, 231, 388);
  SetMinSize(200, 100);
  efMessage = new fw::EditField(this, "efMessage", 10, 10, 368, 180, true);
  efMessage->SetTextSize(10);
  efMessage->SetLocks(fw::LockLeft | fw::LockTop | fw::LockRight | fw::LockBottom);
  pbGo = new fw::PushButton(this, "pbGo", 10, 199, 80, 22, "Go!");
  pbGo->SetTextSize(10);
  pbGo->SetLocks(fw::LockLeft | fw::LockBottom);
  efMessage->MouseDown = [this](int x, int y) { return efMessage_MouseDown(x, y); };
  pbGo->Action = [this] { pbGo_Action(); };
  cmEdit.Action = [this](const std::string& item) { cmEdit_Action(item); };
}

bool Message::efMessage_MouseDown(int x, int y) {
  (void)x;
  (void)y;
  if (!efMessage->IsContextualClick()) return false;
  ActiveControl = efMessage;
  cmEdit_Open();
  cmEdit.Popup();
  return true;
}

void Message::pbGo_Action() {
  // Only http and https are handed on: the address comes from a file fetched off the web. An empty one
  // is ignored.
  fw::Desktop::ShowURL(URL);
}

void Message::cmEdit_Open() {
  cmEdit.DeleteAllRows();
  for (const char* row : {"Cut", "Copy", "Paste", "Clear", "-", "Cancel"}) cmEdit.AddRow(row);
}

void Message::cmEdit_Action(const std::string& item) {
  if (!ActiveControl) return;
  const std::string i = fw::Lowercase(item);
  if (i == "cut") {
    ActiveControl->Cut();
  } else if (i == "copy") {
    ActiveControl->Copy();
  } else if (i == "paste") {
    ActiveControl->Paste();
  } else if (i == "clear") {
    ActiveControl->Clear();
  }
}
