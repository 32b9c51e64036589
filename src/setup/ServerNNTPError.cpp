#include "setup/ServerNNTPError.h"

#include "framework/EditField.h"
#include "framework/StaticText.h"
#include "setup/EditMenu.h"
#include "toolkit/CodeModule.h"

ServerNNTPError::ServerNNTPError() : fw::Window("ServerNNTPError") {
  SetTitle("Error");
  SetWidth(307);
  SetHeight(227);
  SetMinSize(64, 64);
  stError = new fw::EditField(this, "stError", 20, 70, 267, 137, true);
  stError->SetTextSize(10);
  stError->SetLocks(fw::LockLeft | fw::LockTop | fw::LockRight | fw::LockBottom);
  stDesc = new fw::StaticText(this, "stDesc", 20, 20, 267, 42, "Error description:");
  stDesc->SetMultiline(true);
  stDesc->SetTextSize(10);
  stDesc->SetLocks(fw::LockLeft | fw::LockTop | fw::LockRight);

  stError->MouseDown = [this](int x, int y) { return stError_MouseDown(x, y); };
  cmEdit.Action = [this](const std::string& row) { cmEdit_Action(row); };
  cmEdit_Open();
}

bool ServerNNTPError::stError_MouseDown(int, int) {
  return EditMenuMouseDown(*stError, cmEdit, ActiveControl);
}

void ServerNNTPError::cmEdit_Open() { FillEditMenu(cmEdit); }

void ServerNNTPError::cmEdit_Action(const std::string& rowText) { DoEditMenuAction(ActiveControl, rowText); }

void ServerNNTPError::Event_Open() { Code::ServerNNTPErrorOpen = true; }

void ServerNNTPError::Event_Close() { Code::ServerNNTPErrorOpen = false; }

void ServerNNTPError::Report(const std::string& title, const std::string& description,
                             const std::string& errorText) {
  closeAfterReply_ = false;
  ServerNNTPError& w = fw::Single<ServerNNTPError>::Get();
  w.SetTitle(title);
  w.stDesc->SetText(description);
  w.stError->SetText(errorText);
  w.Show();
}

void ServerNNTPError::CloseIfOpen() {
  if (Code::ServerNNTPErrorOpen) {
    if (ServerNNTPError* w = fw::Single<ServerNNTPError>::Peek()) w->Close();
  }
}

void ServerNNTPError::RegisterWindowMethods() { Code::Hooks().OpenErrorWindow = &ServerNNTPError::Report; }

void ServerNNTPError::ReplyArriving() { closeAfterReply_ = Code::ServerNNTPErrorOpen; }

void ServerNNTPError::ReplyJudged() {
  if (closeAfterReply_) CloseIfOpen();
  closeAfterReply_ = false;
}
