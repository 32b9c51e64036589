/*
 * Builds the fixed-size connection-error window: a heading, an explanation, an editable error
 * field with an edit menu, and a link line that opens a support page on release. Report fills and
 * shows the single shared instance, and Event_Open and Event_Close keep
 * Code::ServerConnectionErrorOpen in step with whether it is open. ReplyArriving must come before
 * a reply's handling and ReplyJudged after it; between them, a Report keeps the window open,
 * otherwise ReplyJudged closes a window that was open when the reply began.
 */
#include "setup/ServerConnectionError.h"

#include "app/CodeGlobals.h"
#include "framework/Desktop.h"
#include "framework/EditField.h"
#include "framework/StaticText.h"
#include "setup/EditMenu.h"
#include "toolkit/CodeModule.h"

namespace {

// The link shows the host without its scheme.
std::string LinkText() {
  std::string host = Code::MakerHost;
  const auto scheme = host.find("://");
  if (scheme != std::string::npos) host.erase(0, scheme + 3);
  return host + "/support/11004.html";
}

}  // namespace

ServerConnectionError::ServerConnectionError() : fw::Window("ServerConnectionError") {
  SetTitle("Connect Error");
  SetWidth(308);
  SetHeight(405);
  SetResizable(false);
  using Align = fw::StaticText::Align;
  StaticText1 = new fw::StaticText(this, "StaticText1", 7, 14, 294, 65, "Unable to Connect to News Server");
  StaticText1->SetMultiline(true);
  StaticText1->SetTextSize(24);
  StaticText1->SetBold(true);
  StaticText1->SetAlignment(Align::Center);
  StaticText2 = new fw::StaticText(this, "StaticText2", 7, 367, 294, 25, LinkText());
  StaticText2->SetTextSize(10);
  StaticText2->SetTextColor(0x0000FF);
  StaticText2->SetAlignment(Align::Center);
  // Ends where the link below begins instead of reaching 3 pixels into it.
  StaticText3 = new fw::StaticText(this, "StaticText3", 7, 345, 294, 22, "Please see this web page:");
  StaticText3->SetTextSize(10);
  StaticText3->SetAlignment(Align::Center);
  StaticText4 = new fw::StaticText(
      this, "StaticText4", 20, 85, 268, 95,
      "It looks like there is something wrong with the username and/or password you have entered for the "
      "news server. If that may be the case, go onto the Setup menu and then to Servers to fix it. If you "
      "don't think that is the problem, click the link below for further information.");
  StaticText4->SetMultiline(true);
  StaticText4->SetTextSize(10);
  efErrorText = new fw::EditField(this, "efErrorText", 20, 211, 268, 123, true);
  efErrorText->SetTextSize(10);
  StaticText5 = new fw::StaticText(this, "StaticText5", 20, 190, 268, 18, "Error message:");
  StaticText5->SetTextSize(10);

  StaticText2->MouseDown = [this](int x, int y) { return StaticText2_MouseDown(x, y); };
  StaticText2->MouseUp = [this](int x, int y) { StaticText2_MouseUp(x, y); };
  efErrorText->MouseDown = [this](int x, int y) { return efErrorText_MouseDown(x, y); };
  cmEdit.Action = [this](const std::string& row) { cmEdit_Action(row); };
  cmEdit_Open();
}

// Accepts every press; the page opens on release in StaticText2_MouseUp.
bool ServerConnectionError::StaticText2_MouseDown(int, int) { return true; }

// Opens the page held in Code::ServerErrorPage.
void ServerConnectionError::StaticText2_MouseUp(int, int) { fw::Desktop::ShowURL(Code::ServerErrorPage); }

bool ServerConnectionError::efErrorText_MouseDown(int, int) {
  // The shared edit-menu helper judges the press, and its answer is returned as this handler's
  // own.
  return EditMenuMouseDown(*efErrorText, cmEdit, ActiveControl);
}

void ServerConnectionError::cmEdit_Open() { FillEditMenu(cmEdit); }

void ServerConnectionError::cmEdit_Action(const std::string& rowText) {
  // The chosen row acts on whichever control is active.
  DoEditMenuAction(ActiveControl, rowText);
}

void ServerConnectionError::Event_Open() { Code::ServerConnectionErrorOpen = true; }

void ServerConnectionError::Event_Close() { Code::ServerConnectionErrorOpen = false; }

void ServerConnectionError::Report(const std::string& message) {
  // Cleared so the ReplyJudged ending the current reply leaves the window open: open window, reply
  // arrives (flag true), Report (false), ReplyJudged keeps it with the new text.
  closeAfterReply_ = false;
  // Get creates the shared window when none is open, unlike Peek.
  ServerConnectionError& w = fw::Single<ServerConnectionError>::Get();
  w.efErrorText->SetText(message);
  w.Show();
}

void ServerConnectionError::CloseIfOpen() {
  // The flag is checked first, so a closed window is never looked up.
  if (Code::ServerConnectionErrorOpen) {
    if (ServerConnectionError* w = fw::Single<ServerConnectionError>::Peek()) w->Close();
  }
}

// Only a window open when the reply starts is a candidate for closing.
void ServerConnectionError::ReplyArriving() { closeAfterReply_ = Code::ServerConnectionErrorOpen; }

void ServerConnectionError::ReplyJudged() {
  if (closeAfterReply_) CloseIfOpen();
  // Reset so a later ReplyJudged without its ReplyArriving closes nothing.
  closeAfterReply_ = false;
}
