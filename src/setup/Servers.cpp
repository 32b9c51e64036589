#include "setup/Servers.h"

#include <cstdlib>
#include <vector>

#include "app/CodeDatabase.h"
#include "app/CodeGlobals.h"
#include "app/CodeSetupWindows.h"
#include "app/CodeWindowMethods.h"
#include "framework/DatabaseRecord.h"
#include "framework/Desktop.h"
#include "framework/EditField.h"
#include "framework/ListBox.h"
#include "framework/MessageBox.h"
#include "framework/PushButton.h"
#include "framework/RecordSet.h"
#include "framework/Separator.h"
#include "framework/StaticText.h"
#include "framework/Text.h"
#include "framework/Thread.h"
#include "setup/EditMenu.h"
#include "setup/NameList.h"
#include "toolkit/CodeModule.h"
#include "toolkit/CodeText.h"

namespace {

constexpr int kTopRight = fw::LockTop | fw::LockRight;
constexpr int kBottomWide = fw::LockLeft | fw::LockRight | fw::LockBottom;

fw::StaticText* Label(fw::Window* w, const char* name, int l, int t, int wd, int h, const char* text,
                      fw::StaticText::Align align) {
  auto* s = new fw::StaticText(w, name, l, t, wd, h, text);
  s->SetTextSize(10);
  s->SetAlignment(align);
  return s;
}

fw::PushButton* Button(fw::Window* w, const char* name, int l, int t, int wd, int h, const char* caption) {
  auto* b = new fw::PushButton(w, name, l, t, wd, h, caption);
  b->SetTextSize(10);
  return b;
}

fw::EditField* Field(fw::Window* w, const char* name, int l, int t, int wd, int h) {
  auto* f = new fw::EditField(w, name, l, t, wd, h);
  f->SetTextSize(10);
  f->SetLocks(kTopRight);
  return f;
}

}  // namespace

Servers::Servers() : fw::Window("Servers"), FirstRunTimer(this, 1000, fw::Timer::ModeOff) {
  SetTitle("Setup News Servers");
  SetWidth(554);
  SetHeight(305);
  SetMinSize(554, 270);
  CreateControls();
}

void Servers::CreateControls() {
  using Align = fw::StaticText::Align;
  ServersList = new fw::ListBox(this, "ServersList", 5, 5, 156, 190, 1);
  ServersList->SetLocks(fw::LockLeft | fw::LockTop | fw::LockRight | fw::LockBottom);
  Label1 = Label(this, "Label1", 211, 17, 39, 16, "Name:", Align::Right);
  efName = Field(this, "efName", 255, 13, 266, 20);
  Label2 = Label(this, "Label2", 166, 43, 84, 16, "Server URL:", Align::Right);
  efURL = Field(this, "efURL", 255, 40, 267, 20);
  Label8 = Label(this, "Label8", 166, 71, 84, 15, "User name:", Align::Right);
  efUserName = Field(this, "efUserName", 255, 67, 98, 20);
  Label9 = Label(this, "Label9", 358, 71, 62, 16, "Password:", Align::Right);
  efPassword = Field(this, "efPassword", 424, 67, 98, 20);
  // Masked, so the password is never on screen and never goes to the clipboard.
  efPassword->SetPassword(true);
  StaticText2 = Label(this, "StaticText2", 166, 98, 84, 15, "Port:", Align::Right);
  efPort = Field(this, "efPort", 255, 94, 98, 20);
  for (fw::StaticText* l : {Label1, Label2, Label8, Label9, StaticText2}) l->SetLocks(kTopRight);

  pbDelete = Button(this, "pbDelete", 257, 140, 108, 22, "Delete Server");
  pbDelete->SetHelpTag("Delete the selected server.");
  pbMakeNewServer = Button(this, "pbMakeNewServer", 402, 140, 125, 22, "Make New Server");
  pbHelp = Button(this, "pbHelp", 257, 168, 108, 22, "Help");
  pbHelp->SetBold(true);
  pbCancel = Button(this, "pbCancel", 399, 168, 55, 22, "Cancel");
  pbCancel->SetCancel(true);
  pbCancel->SetEnabled(false);
  pbSaveChanges = Button(this, "pbSaveChanges", 470, 168, 55, 22, "Save");
  pbSaveChanges->SetEnabled(false);
  for (fw::PushButton* b : {pbDelete, pbMakeNewServer, pbHelp, pbCancel, pbSaveChanges})
    b->SetLocks(kTopRight);

  Separator2 = new fw::Separator(this, "Separator2", 5, 202, 544, 9);
  StaticText1 = Label(this, "StaticText1", 6, 214, 542, 27, "Halvorth News Service", Align::Center);
  StaticText1->SetTextSize(18);
  StaticText1->SetBold(true);
  StaticText3 = Label(this, "StaticText3", 5, 245, 538, 19,
                      "Tired of your ISP's puny news server? Fed up with AOL or MSN? Check out Halvorth News "
                      "Service:",
                      Align::Center);
  pbGoNewsService =
      Button(this, "pbGoNewsService", 139, 267, 276, 28, "Go to Halvorth News Service Web Page");
  pbGoNewsService->SetTextSize(12);
  Separator2->SetLocks(kBottomWide);
  StaticText1->SetLocks(kBottomWide);
  StaticText3->SetLocks(kBottomWide);
  pbGoNewsService->SetLocks(kBottomWide);

  ServersList->Change = [this] { ServersList_Change(); };
  ServersList->KeyDown = [this](char key) { return ServersList_KeyDown(key); };
  efName->MouseDown = [this](int x, int y) { return efName_MouseDown(x, y); };
  efURL->MouseDown = [this](int x, int y) { return efURL_MouseDown(x, y); };
  efUserName->MouseDown = [this](int x, int y) { return efUserName_MouseDown(x, y); };
  efPassword->MouseDown = [this](int x, int y) { return efPassword_MouseDown(x, y); };
  efPort->MouseDown = [this](int x, int y) { return efPort_MouseDown(x, y); };
  efName->TextChange = [this] { efName_TextChange(); };
  efURL->TextChange = [this] { efURL_TextChange(); };
  efUserName->TextChange = [this] { efUserName_TextChange(); };
  efPassword->TextChange = [this] { efPassword_TextChange(); };
  efPort->TextChange = [this] { efPort_TextChange(); };
  pbDelete->Action = [this] { pbDelete_Action(); };
  pbMakeNewServer->Action = [this] { pbMakeNewServer_Action(); };
  pbHelp->Action = [this] { pbHelp_Action(); };
  pbCancel->Action = [this] { pbCancel_Action(); };
  pbSaveChanges->Action = [this] { pbSaveChanges_Action(); };
  pbGoNewsService->Action = [this] { pbGoNewsService_Action(); };
  FirstRunTimer.Action = [this] { FirstRunTimer_Action(); };
  cmEdit.Action = [this](const std::string& row) { cmEdit_Action(row); };
  cmEdit_Open();
}

void Servers::Event_Open() {
  db.SetDatabaseFile(Code::GlobalDBPath());
  if (!db.Connect()) return;  // nothing is reported; the window stays as laid out
  Code::ServersOpen = true;
  ServersList->SetHeading(0, "Servers");
  ServersList->SetHasHeading(true);
  ServersList->SetColumnAlignment(0, fw::ListBox::AlignLeft);
  ServersList->SetColumnWidths("135");
  SetFieldsEnabled(false);
  pbSaveChanges->SetEnabled(false);
  LoadServers();
  FirstRunTimer.SetMode(Code::FirstRun && ServersList->ListCount() == 0 ? fw::Timer::ModeMultiple
                                                                        : fw::Timer::ModeOff);
}

void Servers::Event_Close() {
  FirstRunTimer.SetMode(fw::Timer::ModeOff);
  Code::ServersOpen = false;
}

void Servers::LoadServers() {
  auto rs = db.Select("Select * from Servers Order by Name");
  if (!rs) return;
  AddNamesWithIDs(*ServersList, *rs);
}

bool Servers::SelectedID(int64_t& id) const {
  const int row = ServersList->ListIndex();
  if (row < 0) return false;
  id = std::strtoll(ServersList->Cell(row, 99).c_str(), nullptr, 10);
  return true;
}

void Servers::SetFieldsEnabled(bool enabled) {
  for (fw::EditField* f : {efName, efURL, efUserName, efPassword, efPort}) f->SetEnabled(enabled);
}

void Servers::LoadRecord() {
  TextLoading = true;
  int64_t id = 0;
  if (!SelectedID(id)) {
    for (fw::EditField* f : {efName, efURL, efUserName, efPassword, efPort}) f->SetText("");
    SetFieldsEnabled(false);
  } else {
    auto rs = db.Select("Select * from Servers where ID=?", {fw::SqlValue(id)});
    const bool found = rs && !rs->Eof();
    // A row the writers have not committed yet (or no longer hold) reads as empty fields.
    efName->SetText(found ? rs->Field("Name").StringValue() : "");
    efURL->SetText(found ? rs->Field("URL").StringValue() : "");
    efUserName->SetText(found ? rs->Field("Username").StringValue() : "");
    efPassword->SetText(found ? rs->Field("Password").StringValue() : "");
    efPort->SetText(found ? rs->Field("Port").StringValue() : "");
    SetFieldsEnabled(true);
  }
  pbSaveChanges->SetEnabled(false);
  pbCancel->SetEnabled(false);
  pbMakeNewServer->SetEnabled(true);
  TextLoading = false;
}

void Servers::ServersList_Change() {
  if (muteChange_) return;
  LoadRecord();
}

bool Servers::ServersList_KeyDown(char key) {
  if (key == 127) pbDelete->Push();
  return false;
}

void Servers::FieldEdited() {
  if (TextLoading) return;
  pbSaveChanges->SetEnabled(true);
  pbCancel->SetEnabled(true);
  pbMakeNewServer->SetEnabled(false);
}

void Servers::efName_TextChange() { FieldEdited(); }
void Servers::efURL_TextChange() { FieldEdited(); }
void Servers::efUserName_TextChange() { FieldEdited(); }
void Servers::efPassword_TextChange() { FieldEdited(); }
void Servers::efPort_TextChange() { FieldEdited(); }

bool Servers::efName_MouseDown(int, int) { return EditMenuMouseDown(*efName, cmEdit, ActiveControl); }
bool Servers::efURL_MouseDown(int, int) { return EditMenuMouseDown(*efURL, cmEdit, ActiveControl); }
bool Servers::efUserName_MouseDown(int, int) { return EditMenuMouseDown(*efUserName, cmEdit, ActiveControl); }
bool Servers::efPassword_MouseDown(int, int) { return EditMenuMouseDown(*efPassword, cmEdit, ActiveControl); }
bool Servers::efPort_MouseDown(int, int) { return EditMenuMouseDown(*efPort, cmEdit, ActiveControl); }

void Servers::cmEdit_Open() { FillEditMenu(cmEdit); }
void Servers::cmEdit_Action(const std::string& rowText) { DoEditMenuAction(ActiveControl, rowText); }

void Servers::pbSaveChanges_Action() {
  const std::string name = efName->Text();
  if (name.empty()) {
    fw::MsgBox(kNoNameMessage);
    efName->SetFocus();
    return;
  }
  const std::string bad = Code::BadSQLChar(name);
  if (!bad.empty()) {
    fw::MsgBox("Sorry, the name can not contain a " + bad + ". Please remove it.");
    efName->SetFocus();
    return;
  }
  const std::string url = efURL->Text();
  if (url.empty() || Code::EqualsNoCase(url, kExampleURL)) {
    fw::MsgBox(kNoURLMessage);
    efURL->SetFocus();
    return;
  }
  int64_t id = 0;
  if (!SelectedID(id)) {
    // After the last server was deleted the fields stay open with no row behind them.
    fw::MsgBox(kNoSelectionMessage);
    return;
  }
  // The first-run hand-over waits for the commit, so the next window reads the server as saved.
  const bool firstRun = FirstRunTimer.GetMode() != fw::Timer::ModeOff;
  // Every value bound: the texts are stored as typed, and no quote in them can change the statement.
  Code::SaveToDB(
      {Code::SqlStatement("Update Servers Set Name=?, URL=?, Username=?, Password=?, Port=? Where ID=?",
                          {name, url, efUserName->Text(), efPassword->Text(), efPort->Text(), id})},
      firstRun ? "Servers.FinishedFirstRunSave" : Code::kNoCallBack);
  ServersList->SetCell(ServersList->ListIndex(), 0, name);
  pbSaveChanges->SetEnabled(false);
  pbCancel->SetEnabled(false);
  if (firstRun) {
    FirstRunTimer.SetMode(fw::Timer::ModeOff);
    Close();
  }
}

void Servers::FinishedFirstRunSave() {
  Code::ShowSharedWindow(Code::EqualsNoCase(Code::FirstRunPath, "Tibbex") ? "Tibbex" : "Groups");
}

void Servers::pbCancel_Action() { LoadRecord(); }

void Servers::pbMakeNewServer_Action() {
  fw::DatabaseRecord rec;
  rec.Column("Name", kNewServerName);
  rec.Column("URL", kExampleURL);
  rec.Column("Username", "");
  rec.Column("Password", "");
  rec.IntegerColumn("Port", 119);
  pbMakeNewServer->SetEnabled(false);
  Code::AddRecToDB("Servers", {rec}, "Servers.FinishedMakeNew");
}

void Servers::FinishedMakeNew(int32_t id) {
  ServersList->AddRow(kNewServerName);
  const int row = ServersList->LastIndex();
  ServersList->SetCell(row, 99, std::to_string(id));
  muteChange_ = true;
  ServersList->SetListIndex(row);
  muteChange_ = false;
  LoadRecord();
  pbSaveChanges->SetEnabled(false);
  pbMakeNewServer->SetEnabled(true);
}

void Servers::pbDelete_Action() {
  const int count = ServersList->ListCount();
  if (count == 0) {
    fw::MsgBox(kNoServersMessage);
    return;
  }
  const int row = ServersList->ListIndex();
  int64_t id = 0;
  if (!SelectedID(id)) {
    fw::MsgBox(kNoSelectionMessage);
    return;
  }
  if (fw::MsgBoxOKCancel("Delete " + ServersList->Cell(row, 0) + "?", "Drovana") != fw::MsgButton::OK) return;

  pbDelete->SetEnabled(false);
  pbSaveChanges->SetEnabled(false);
  pbMakeNewServer->SetEnabled(false);
  ServersList->SetEnabled(false);

  int next = row;
  if (row == 0) {
    next = 0;
  } else if (row == count - 1) {
    next = count - 2;
  }

  std::vector<Code::SqlStatement> sql;
  if (auto rs = db.Select("Select ID from Newsgroups where ServersID=?", {fw::SqlValue(id)})) {
    for (; !rs->Eof(); rs->MoveNext()) {
      const int64_t group = rs->Field("ID").IntegerValue();
      sql.emplace_back("Delete from Files where NewsgroupsID=?", std::vector<fw::SqlValue>{group});
      sql.emplace_back("Delete from Newsgroups where ID=?", std::vector<fw::SqlValue>{group});
      fw::Thread::YieldCurrent();
    }
  }
  sql.emplace_back("Delete from Servers where ID=?", std::vector<fw::SqlValue>{id});
  Code::SaveToDB(std::move(sql), Code::kNoCallBack);

  // The record to show next is loaded below, once; the removal itself must not load one.
  muteChange_ = true;
  ServersList->RemoveRow(row);
  if (ServersList->ListCount() > 0) ServersList->SetListIndex(next);
  muteChange_ = false;
  if (ServersList->ListCount() > 0) {
    LoadRecord();
  } else {
    // As typed edits: Cancel ends up enabled, the fields stay open.
    for (fw::EditField* f : {efName, efURL, efUserName, efPassword, efPort}) f->SetText("");
    pbSaveChanges->SetEnabled(false);
  }
  pbDelete->SetEnabled(true);
  pbMakeNewServer->SetEnabled(true);
  ServersList->SetEnabled(true);
}

void Servers::pbHelp_Action() {
  fw::Desktop::ShowURL(Code::MakerHost + "/dvna/help_server_setup.html?Source=Drovana");
}

void Servers::pbGoNewsService_Action() { fw::Desktop::ShowURL(Code::NewsPage); }

void Servers::FirstRunTimer_Action() {
  // The blink changes the button's look only, so a click lands on it in either phase; a button whose
  // guidance ended is left plain.
  pbSaveChanges->SetHighlighted(pbSaveChanges->Enabled() && !pbSaveChanges->Highlighted());
  pbMakeNewServer->SetHighlighted(!efName->Enabled() && !pbMakeNewServer->Highlighted());
}

void Servers::RegisterWindowMethods() {
  Code::RegisterShow<Servers>("Servers");
  // Not a method of the window: the window has closed by the time the save is stored.
  Code::RegisterWindowMethod<void()>("Servers.FinishedFirstRunSave",
                                     std::function<void()>(&Servers::FinishedFirstRunSave));
  Code::RegisterWindowMethod<void(int32_t)>("Servers.FinishedMakeNew",
                                            Code::ListedRowCallBack(&Servers::FinishedMakeNew));
}
