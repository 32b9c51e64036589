#include "setup/Groups.h"

#include <set>

#include "app/CodeDatabase.h"
#include "app/CodeGlobals.h"
#include "app/CodeSetupWindows.h"
#include "app/CodeWindowMethods.h"
#include "framework/Database.h"
#include "framework/DatabaseRecord.h"
#include "framework/Desktop.h"
#include "framework/EditField.h"
#include "framework/Font.h"
#include "framework/ListBox.h"
#include "framework/MessageBox.h"
#include "framework/PopupMenu.h"
#include "framework/PushButton.h"
#include "framework/RecordSet.h"
#include "framework/StaticText.h"
#include "framework/Text.h"
#include "framework/Thread.h"
#include "setup/NameList.h"
#include "toolkit/CodeModule.h"
#include "toolkit/CodeText.h"

namespace {

constexpr const char* kCantOpenDB = "Can't open Drovana.sdb database file.";
constexpr const char* kFirstRunHint =
    "If you know the newsgroup that you want to use, you can click the 'Make New Group' button and type it "
    "in. Otherwise, click the Select button.";
constexpr const char* kFirstRunDone =
    "Now that you have added a newsgroup, it will appear on the Groups pop-up menu at the top of Fennick. "
    "So, you can now go to Fennick and start searching.";
constexpr const char* kNameBlank = "The name cannot be blank.";
constexpr const char* kGroupnameBlank = "Please enter an group name.";
constexpr const char* kNoGroupsToDelete = "There are no newsgroups to delete.";
constexpr const char* kClickGroupFirst = "Please click on a newsgroup first.";
constexpr const char* kAlreadyPresent = " already present.";
constexpr const char* kNewGroupName = "New Newsgroup";
constexpr const char* kHelpPage = "/dvna/help_group_setup.html?source=Drovana";
// The statement writer calls this back after the commit, so a saved group is seen by the first-run test.
constexpr const char* kFinishedSave = "Groups.FinishedSave";

// A writer's call-back followed by the browsers' reload: each stored change of the window is in every open
// browser's group popup at once.
Code::CallBack ThenReloadBrowsers(Code::CallBack done) {
  return [done = std::move(done)] {
    done();
    Code::BrowsersReloadGroups();
  };
}

// While the first run lasts, ends it when a stored group has a real group name (of any server).
void EndFirstRunIfGroupStored(fw::Database& db) {
  if (!Code::FirstRun) return;
  auto rs =
      db.Select("Select * From Newsgroups where Groupname<>?", {std::string(Groups::kPlaceholderGroupname)});
  if (!rs || rs->Eof()) return;
  rs.reset();
  // Cleared before the box so that a second check running meanwhile cannot show it again.
  Code::FirstRun = false;
  fw::MsgBox(kFirstRunDone);
}

}  // namespace

Groups::Groups() : fw::Window("Groups") {
  SetTitle("Groups");
  SetFrame(80, 80, 296, 452);
  SetMinSize(452, 296);
  SetResizable(true);

  stServers = new fw::StaticText(this, "stServers", 10, 12, 50, 20, "Server:");
  pmServers = new fw::PopupMenu(this, "pmServers", 64, 10, 196, 22);
  List = new fw::ListBox(this, "List", 10, 42, 165, 244, 1);
  List->SetLocks(fw::LockLeft | fw::LockTop | fw::LockRight | fw::LockBottom);

  const int right = fw::LockTop | fw::LockRight;
  Label1 = new fw::StaticText(this, "Label1", 187, 42, 120, 18, "Name:");
  efName = new fw::EditField(this, "efName", 187, 60, 255, 22);
  Label8 = new fw::StaticText(this, "Label8", 187, 90, 120, 18, "Group Name:");
  efGroupname = new fw::EditField(this, "efGroupname", 187, 108, 255, 22);
  pbDelete = new fw::PushButton(this, "pbDelete", 187, 146, 124, 24, "Delete Group");
  pbNewGroup = new fw::PushButton(this, "pbNewGroup", 318, 146, 124, 24, "Make New Group");
  pbSelect = new fw::PushButton(this, "pbSelect", 187, 190, 60, 24, "Select");
  pbSelect->SetHelpTag("Select from a list of newsgroups.");
  pbHelp = new fw::PushButton(this, "pbHelp", 252, 190, 60, 24, "Help");
  pbCancel = new fw::PushButton(this, "pbCancel", 317, 190, 60, 24, "Cancel");
  pbCancel->SetCancel(true);
  pbSaveChanges = new fw::PushButton(this, "pbSaveChanges", 382, 190, 60, 24, "Save");
  for (fw::Control* c :
       std::initializer_list<fw::Control*>{Label1, efName, Label8, efGroupname, pbDelete, pbNewGroup,
                                           pbSelect, pbHelp, pbCancel, pbSaveChanges})
    c->SetLocks(right);
  pbCancel->SetEnabled(false);
  pbSaveChanges->SetEnabled(false);
  // The same size as the other setup windows and the browser: the captions fit the layout at it.
  fw::Font::SetWindowTextSize(*this, 10);

  pmServers->Change = [this] { pmServers_Change(); };
  List->Change = [this] { List_Change(); };
  List->KeyDown = [this](char key) { return List_KeyDown(key); };
  List->DropObject = [this](const std::vector<std::string>& texts) { List_DropObject(texts); };
  efName->TextChange = [this] { efName_TextChange(); };
  efGroupname->TextChange = [this] { efGroupname_TextChange(); };
  cmEdit.Attach(*efName);
  cmEdit.Attach(*efGroupname);
  pbDelete->Action = [this] { pbDelete_Action(); };
  pbNewGroup->Action = [this] { pbNewGroup_Action(); };
  pbSelect->Action = [this] { pbSelect_Action(); };
  pbHelp->Action = [this] { pbHelp_Action(); };
  pbCancel->Action = [this] { pbCancel_Action(); };
  pbSaveChanges->Action = [this] { pbSaveChanges_Action(); };
  List_Open();
}

Groups::~Groups() = default;

// --- opening and closing ---

void Groups::Event_Open() {
  db = std::make_unique<fw::Database>();
  db->SetDatabaseFile(Code::GlobalDBPath());
  if (!db->Connect()) fw::MsgBox(kCantOpenDB);
  Code::GroupsOpen = true;
  DoneLoading = false;
  List->SetHeading(0, "Newsgroups");
  List->HasHeading(true);
  List->SetColumnAlignment(0, fw::ListBox::AlignLeft);
  List->SetColumnWidths("135");
  efName->SetEnabled(false);
  efGroupname->SetEnabled(false);
  pbSaveChanges->SetEnabled(false);
  BuildServersMenu();
  LoadGroups();
  SetNewGroupEnabled(true);
  DoneLoading = true;
  if (Code::FirstRun) fw::MsgBox(kFirstRunHint);
}

void Groups::Event_Close() { Code::GroupsOpen = false; }

void Groups::List_Open() { List->AcceptTextDrop(true); }

// --- loading ---

void Groups::BuildServersMenu() {
  int64_t remembered = 0;
  if (auto rs = db->Select("Select * from Settings"); rs && !rs->Eof())
    remembered = rs->Field("ServersID").IntegerValue();
  if (auto rs = db->Select("Select * from Servers Order by Name")) {
    for (; !rs->Eof(); rs->MoveNext()) {
      pmServers->AddRow(rs->Field("Name").StringValue(), static_cast<int>(rs->Field("ID").IntegerValue()));
      pmServers->SetListIndex(pmServers->ListCount() - 1);
      fw::Thread::YieldCurrent();
    }
  }
  for (int i = 0; i < pmServers->ListCount(); ++i) {
    if (pmServers->RowTag(i) == remembered) {
      pmServers->SetListIndex(i);
      return;
    }
  }
  if (pmServers->ListCount() > 0) pmServers->SetListIndex(0);
}

int64_t Groups::ChosenServerID() const {
  const int i = pmServers->ListIndex();
  return i < 0 ? 0 : pmServers->RowTag(i);
}

void Groups::LoadGroups() {
  List->DeleteAllRows();
  if (pmServers->ListIndex() < 0) return;
  auto rs = db->Select("Select * from Newsgroups where ServersID=? Order by Name", {ChosenServerID()});
  if (!rs) return;
  AddNamesWithIDs(*List, *rs);
}

void Groups::LoadRecord() {
  TextLoading = true;
  bool loaded = false;
  if (const int row = List->ListIndex(); row >= 0) {
    auto rs = db->Select("Select * from Newsgroups where ID=?", {fw::ValInt64(List->Cell(row, 99))});
    // A row whose group is gone (its server was deleted meanwhile) shows as nothing selected.
    if (rs && !rs->Eof()) {
      efName->SetText(rs->Field("Name").StringValue());
      efGroupname->SetText(rs->Field("Groupname").StringValue());
      loaded = true;
    }
  }
  if (!loaded) {
    efName->SetText("");
    efGroupname->SetText("");
  }
  efName->SetEnabled(loaded);
  efGroupname->SetEnabled(loaded);
  pbSaveChanges->SetEnabled(false);
  pbCancel->SetEnabled(false);
  SetNewGroupEnabled(true);
  TextLoading = false;
}

// --- events ---

void Groups::pmServers_Change() {
  if (!DoneLoading) return;
  LoadGroups();
  // The list lost its selection, if it had one; fields left enabled by a drop are blanked too.
  LoadRecord();
}

void Groups::List_Change() {
  if (DoneLoading) LoadRecord();
}

bool Groups::List_KeyDown(char key) {
  if (key == 127) pbDelete_Action();
  return false;
}

void Groups::efName_TextChange() {
  if (!TextLoading) EditedState();
}

void Groups::efGroupname_TextChange() {
  if (!TextLoading) EditedState();
}

void Groups::EditedState() {
  pbSaveChanges->SetEnabled(true);
  pbCancel->SetEnabled(true);
  pbNewGroup->SetEnabled(false);
}

void Groups::SetNewGroupEnabled(bool enabled) {
  // Without a server a new group would belong to none.
  pbNewGroup->SetEnabled(enabled && ChosenServerID() != 0);
}

// --- buttons ---

void Groups::pbSaveChanges_Action() {
  const int row = List->ListIndex();
  // Fields enabled again after a drop may be edited with no row selected: there is nothing to update.
  if (row < 0) return;
  const std::string name = efName->Text();
  const std::string groupname = efGroupname->Text();
  if (name.empty()) {
    fw::MsgBox(kNameBlank);
    efName->SetFocus();
    return;
  }
  if (const std::string c = Code::BadSQLChar(name); !c.empty()) {
    fw::MsgBox("Sorry, the name can not contain a " + c + ". Please remove it.");
    efName->SetFocus();
    return;
  }
  if (groupname.empty()) {
    fw::MsgBox(kGroupnameBlank);
    efGroupname->SetFocus();
    return;
  }
  Code::SaveToDB({Code::SqlStatement("Update Newsgroups Set Name=?, Groupname=? Where ID=?",
                                     {name, groupname, fw::ValInt64(List->Cell(row, 99))})},
                 kFinishedSave);
  List->SetCell(row, 0, name);
  pbSaveChanges->SetEnabled(false);
  pbCancel->SetEnabled(false);
  SetNewGroupEnabled(true);
  CheckForFirstGroup();
}

void Groups::pbCancel_Action() { LoadRecord(); }

void Groups::pbNewGroup_Action() {
  const int64_t server = ChosenServerID();
  if (server == 0) return;
  fw::DatabaseRecord rec;
  rec.Column("Name", kNewGroupName);
  rec.Column("Groupname", kPlaceholderGroupname);
  rec.IntegerColumn("ServersID", server);
  pbNewGroup->SetEnabled(false);
  Code::AddRecToDB("Newsgroups", {rec}, "Groups.FinishedNewGroup");
}

void Groups::FinishedNewGroup(int32_t id) {
  List->AddRow(kNewGroupName);
  const int row = List->LastIndex();
  List->SetCell(row, 99, fw::Str(id));
  List->SetListIndex(row);
  pbSaveChanges->SetEnabled(false);
  SetNewGroupEnabled(true);
}

void Groups::pbDelete_Action() {
  const int n = List->ListCount();
  if (n == 0) {
    fw::MsgBox(kNoGroupsToDelete);
    return;
  }
  const int i = List->ListIndex();
  if (i < 0) {
    fw::MsgBox(kClickGroupFirst);
    return;
  }
  if (fw::MsgBoxOKCancel("Delete " + List->Cell(i, 0) + "?", "Drovana") != fw::MsgButton::OK) return;
  const int64_t id = fw::ValInt64(List->Cell(i, 99));
  const int next = i == 0 ? 0 : (i == n - 1 ? n - 2 : i);
  Code::SaveToDB({Code::SqlStatement("Delete from Files where NewsgroupsID=?", {id}),
                  Code::SqlStatement("Delete from Newsgroups where ID=?", {id})},
                 [] { Code::BrowsersReloadGroups(); });
  List->RemoveRow(i);
  if (List->ListCount() > 0) {
    List->SetListIndex(next);
  } else {
    TextLoading = true;
    efName->SetText("");
    efGroupname->SetText("");
    TextLoading = false;
    pbSaveChanges->SetEnabled(false);
  }
}

void Groups::pbSelect_Action() { Code::ShowSharedWindow("Newsgroups"); }

void Groups::pbHelp_Action() { fw::Desktop::ShowURL(Code::MakerHost + kHelpPage); }

// --- drops ---

void Groups::SetDropping(bool dropping) {
  for (fw::Control* c : std::initializer_list<fw::Control*>{efGroupname, efName, List, pbDelete, pmServers})
    c->SetEnabled(!dropping);
  if (dropping) {
    pbNewGroup->SetEnabled(false);
  } else {
    SetNewGroupEnabled(true);
  }
}

void Groups::List_DropObject(const std::vector<std::string>& texts) {
  const int64_t server = ChosenServerID();
  // With no server chosen the names would belong to none.
  if (server == 0) return;
  LastGroupAdded.clear();
  DoneLoading = false;
  SetDropping(true);

  std::vector<fw::DatabaseRecord> recs;
  std::set<std::string> added;  // a name twice in one drop is stored once
  for (const std::string& text : texts) {
    if (text.empty()) continue;
    // The presence test looks for the text as it will be stored.
    const std::string t = fw::ConvertToASCII(text);
    bool present = added.count(t) > 0;
    if (!present) {
      auto rs = db->Select("Select Groupname from Newsgroups where Groupname=? and ServersID=?", {t, server});
      present = rs && !rs->Eof();
    }
    if (present) {
      fw::MsgBox(text + kAlreadyPresent);
    } else {
      added.insert(t);
      List->AddRow(t);
      List->SetListIndex(List->LastIndex());
      LastGroupAdded = t;
      fw::DatabaseRecord rec;
      rec.Column("Name", t);
      rec.Column("Groupname", t);
      rec.IntegerColumn("ServersID", server);
      recs.push_back(std::move(rec));
    }
    fw::Thread::YieldCurrent();
  }
  if (recs.empty()) {
    // The record writer calls back only for a row it inserted: with nothing to insert the drop ends here.
    CheckForFirstGroup();
    FinishedDrop();
    return;
  }
  Code::AddRecToDB("Newsgroups", std::move(recs), "Groups.FinishedDrop");
  CheckForFirstGroup();
}

void Groups::FinishedDrop() {
  SetDropping(false);
  DoneLoading = true;
  LoadGroups();
  if (!LastGroupAdded.empty()) {
    for (int i = 0; i < List->ListCount(); ++i) {
      if (fw::EqualsText(List->Cell(i, 0), LastGroupAdded)) {
        LastGroupAdded.clear();
        List->SetListIndex(i);
        break;
      }
    }
  }
  // The dropped rows are committed now.
  CheckForFirstGroup();
}

void Groups::CheckForFirstGroup() {
  if (db) EndFirstRunIfGroupStored(*db);
}

void Groups::RegisterWindowMethods() {
  Code::RegisterShow<Groups>("Groups");
  Code::RegisterWindowMethod<void(int32_t)>(
      "Groups.FinishedNewGroup",
      Code::IDCallBack([listed = Code::ListedRowCallBack(&Groups::FinishedNewGroup)](int32_t id) {
        listed(id);
        Code::BrowsersReloadGroups();
      }));
  Code::RegisterWindowMethod<void()>("Groups.FinishedDrop",
                                     ThenReloadBrowsers(Code::SharedWindowCallBack(&Groups::FinishedDrop)));
  // After a save is committed; a window closed meanwhile is not brought back for it.
  Code::RegisterWindowMethod<void()>(kFinishedSave, ThenReloadBrowsers([] {
                                       if (Groups* w = fw::Single<Groups>::Peek()) {
                                         w->CheckForFirstGroup();
                                         return;
                                       }
                                       if (!Code::FirstRun) return;
                                       fw::Database own;
                                       own.SetDatabaseFile(Code::GlobalDBPath());
                                       if (own.Connect()) EndFirstRunIfGroupStored(own);
                                     }));
}
