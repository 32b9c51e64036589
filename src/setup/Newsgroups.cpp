#include "setup/Newsgroups.h"

#include "app/CodeGlobals.h"
#include "app/CodeSetupWindows.h"
#include "framework/Application.h"
#include "framework/Clock.h"
#include "framework/Database.h"
#include "framework/Desktop.h"
#include "framework/EditField.h"
#include "framework/ListBox.h"
#include "framework/MessageBox.h"
#include "framework/PopupMenu.h"
#include "framework/PushButton.h"
#include "framework/RecordSet.h"
#include "framework/StaticText.h"
#include "framework/TCPSocket.h"
#include "framework/TabPanel.h"
#include "framework/Thread.h"
#include "setup/GroupDatabase.h"
#include "setup/NewsgroupsReply.h"
#include "setup/ParseGroupList.h"
#include "toolkit/Usenet.h"

namespace {

constexpr const char* kCRLF = "\r\n";
// Names stored or rows walked between two turns of the other threads: often enough to keep the window
// responsive, rarely enough that a list of 300,000 names does not spend its time switching.
constexpr int64_t kYieldEvery = 256;

constexpr const char* kRefusedArgument = "Can't send a command that contains a line break.";
constexpr const char* kNoServer = "Please add a news server first.";
constexpr const char* kListCutShort =
    "Couldn't get list. The reply ended before the whole list arrived; the stored list is unchanged.";
constexpr const char* kNewCutShort =
    "Couldn't get new groups. The reply ended before the whole list arrived; nothing was stored.";

bool IsOneOf(const std::string& s, std::initializer_list<const char*> states) {
  for (const char* t : states)
    if (s == t) return true;
  return false;
}

}  // namespace

Newsgroups::Newsgroups() : fw::Window("Newsgroups") {
  SetTitle("Newsgroups");
  SetWidth(495);
  SetHeight(415);
  SetMinSize(495, 300);
  SetResizable(true);

  stServers = new fw::StaticText(this, "stServers", 18, 11, 36, 20, "Server:");
  stServers->SetTextSize(10);
  stServers->SetAlignment(fw::StaticText::Align::Right);
  pmServers = new fw::PopupMenu(this, "pmServers", 59, 12, 124, 20);
  pmServers->SetTextSize(10);
  pbHelp = new fw::PushButton(this, "pbHelp", 406, 6, 69, 22, "Help");
  pbHelp->SetTextSize(10);
  pbHelp->SetBold(true);
  pbHelp->SetLocks(fw::LockTop | fw::LockRight);

  TabPanel1 = new fw::TabPanel(this, "TabPanel1", 18, 37, 457, 349);
  TabPanel1->SetTabs({"Newsgroups", "New Newsgroups"});
  TabPanel1->SetLocks(fw::LockLeft | fw::LockTop | fw::LockRight | fw::LockBottom);

  StaticText2 = new fw::StaticText(this, "StaticText2", 30, 80, 68, 28, "Show Groups Containing:");
  StaticText2->SetMultiline(true);
  StaticText2->SetTextSize(10);
  efSearch = new fw::EditField(this, "efSearch", 105, 82, 282, 22);
  efSearch->SetTextSize(10);
  pbSearch = new fw::PushButton(this, "pbSearch", 399, 82, 56, 22, "Search");
  pbSearch->SetTextSize(10);
  pbSearch->SetDefault(true);
  GroupList = new fw::ListBox(this, "GroupList", 35, 116, 429, 230, 2, true);
  GroupList->SetHeadings("Newsgroups\tTraffic");
  GroupList->SetColumnWidths("329,80");
  GroupList->SetColumnAlignment(0, fw::ListBox::AlignLeft);
  GroupList->SetColumnAlignment(1, fw::ListBox::AlignRight);
  GroupList->SetLocks(fw::LockLeft | fw::LockTop | fw::LockRight | fw::LockBottom);
  pbDownloadAll = new fw::PushButton(this, "pbDownloadAll", 35, 354, 94, 22, "Download List");
  pbDownloadAll->SetTextSize(10);
  pbDownloadAll->SetLocks(fw::LockLeft | fw::LockBottom);
  pbTraffic = new fw::PushButton(this, "pbTraffic", 370, 354, 94, 22, "Check Traffic");
  pbTraffic->SetTextSize(10);
  pbTraffic->SetLocks(fw::LockRight | fw::LockBottom);
  pbTraffic->SetHelpTag("Will count the number of posts in the selected group(s)");
  for (fw::Control* c : std::initializer_list<fw::Control*>{StaticText2, efSearch, pbSearch, GroupList,
                                                            pbDownloadAll, pbTraffic})
    TabPanel1->AddToPage(0, c);

  NewGroupList = new fw::ListBox(this, "NewGroupList", 35, 83, 425, 260, 1, true);
  NewGroupList->SetHeadings("Newsgroups");
  NewGroupList->SetLocks(fw::LockLeft | fw::LockTop | fw::LockRight | fw::LockBottom);
  pbCheckForNew = new fw::PushButton(this, "pbCheckForNew", 163, 353, 168, 22, "Check for New Newsgroups");
  pbCheckForNew->SetTextSize(10);
  pbCheckForNew->SetLocks(fw::LockLeft | fw::LockBottom);
  TabPanel1->AddToPage(1, NewGroupList);
  TabPanel1->AddToPage(1, pbCheckForNew);

  stStatus = new fw::StaticText(this, "stStatus", 6, 395, 483, 16, "Ready.");
  stStatus->SetTextSize(10);
  stStatus->SetLocks(fw::LockLeft | fw::LockBottom);

  News = std::make_unique<fw::TCPSocket>(this);
  News->DataAvailable = [this] { News_DataAvailable(); };
  News->Error = [this](int code) { News_Error(code); };

  pmServers->Change = [this] { pmServers_Change(); };
  pbHelp->Action = [this] { pbHelp_Action(); };
  pbSearch->Action = [this] { pbSearch_Action(); };
  pbDownloadAll->Action = [this] { pbDownloadAll_Action(); };
  pbTraffic->Action = [this] { pbTraffic_Action(); };
  pbCheckForNew->Action = [this] { pbCheckForNew_Action(); };
  GroupList->DragRow = [this](int row, std::string& text) { return GroupList_DragRow(row, text); };
  NewGroupList->DragRow = [this](int row, std::string& text) { return NewGroupList_DragRow(row, text); };
  cmEdit.Attach(*efSearch);
}

Newsgroups::~Newsgroups() = default;

void Newsgroups::RegisterWindowMethods() {
  Code::RegisterShow<Newsgroups>("Newsgroups");
  Code::RegisterBusy<Newsgroups>("Newsgroups");
}

void Newsgroups::Event_Open() {
  db = std::make_unique<fw::Database>();
  db->SetDatabaseFile(Code::GlobalDBPath());
  // Without the suite database there is nothing to list: the window stays open and empty.
  if (Code::GlobalDBPath().empty() || !db->Connect()) fw::MsgBox("Can't open Drovana.sdb database file.");
  DoneLoading = false;
  if (db->IsConnected()) BuildServersMenu();
  efSearch->SetFocus();
  DoneLoading = true;
  if (Code::FirstRun)
    fw::MsgBox(
        "Click the Download List button to see the list of groups available on your server. Then click the "
        "Help button for some tips on selecting groups.");
}

void Newsgroups::SetStatus(const std::string& text) {
  stStatus->SetText(text);
  stStatus->Refresh();
}

// ---- server and group file ----

void Newsgroups::BuildServersMenu() {
  int64_t defaultServer = 0;
  if (auto rs = db->Select("Select * from Settings"); rs && !rs->Eof())
    defaultServer = rs->Field("ServersID").IntegerValue();
  if (auto rs = db->Select("Select * from Servers Order by Name")) {
    for (; !rs->Eof(); rs->MoveNext()) {
      pmServers->AddRow(rs->Field("Name").StringValue(), static_cast<int>(rs->Field("ID").IntegerValue()));
      pmServers->SetListIndex(pmServers->ListCount() - 1);
      fw::Thread::YieldCurrent();
    }
  }
  if (pmServers->ListCount() == 0) return;
  int row = 0;
  for (int i = 0; i < pmServers->ListCount(); ++i) {
    if (pmServers->RowTag(i) == defaultServer) {
      row = i;
      break;
    }
  }
  pmServers->SetListIndex(row);
  LoadTheServer(pmServers->RowTag(row));
}

void Newsgroups::pmServers_Change() {
  if (!DoneLoading || pmServers->ListIndex() < 0) return;
  LoadTheServer(pmServers->RowTag(pmServers->ListIndex()));
  ShowServerTotal();
}

void Newsgroups::LoadTheServer(int64_t id) {
  if (auto rs = db->Select("Select * from Servers where ID = ?", {fw::SqlValue(id)}); rs && !rs->Eof()) {
    TheServerName = rs->Field("Name").StringValue();
    TheServerURL = rs->Field("URL").StringValue();
    TheServerUsername = rs->Field("Username").StringValue();
    TheServerPassword = rs->Field("Password").StringValue();
    TheServerPort = static_cast<int32_t>(rs->Field("Port").IntegerValue());
    if (TheServerPort <= 0) TheServerPort = 119;
  }
  Filename = GroupDatabase::FileNameFor(TheServerName);
  GroupList->DeleteAllRows();
  NewGroupList->DeleteAllRows();
  GroupList->Refresh();
  NewGroupList->Refresh();
  if (ndb) ndb->Close();
  if (OpenDatabase()) {
    ShowServerTotal();
    if (auto d = GroupDatabase::ReadLastDate(*ndb)) LastDate = *d;
  }
}

bool Newsgroups::OpenDatabase() {
  std::optional<fw::FolderItem> folder = GroupDatabase::NewsgroupsFolder();
  if (!folder) {
    fw::MsgBox("Can't find Newsgroups folder.");
    return false;
  }
  std::optional<fw::FolderItem> file = folder->Child(Filename);
  ndb = std::make_unique<fw::Database>();
  if (!file) {
    fw::MsgBox("Couldn't create Newsgroups database.");
    return false;
  }
  ndb->SetDatabaseFile(file->AbsolutePath());
  if (file->Exists()) {
    if (ndb->Connect()) return true;
    fw::MsgBox("Can't open newsgroups database file.");
    return false;
  }
  if (ndb->CreateDatabaseFile()) {
    GroupDatabase::CreateSchema(*ndb);
    return true;
  }
  fw::MsgBox("Couldn't create Newsgroups database.");
  return false;
}

void Newsgroups::ShowServerTotal() {
  SetStatus(NewsgroupsReply::ServerTotalText(ndb ? GroupDatabase::CountGroups(*ndb) : 0));
}

void Newsgroups::DisableScreen() {
  Busy = true;
  for (fw::Control* c :
       std::initializer_list<fw::Control*>{pbSearch, pbDownloadAll, pbTraffic, pbCheckForNew, pmServers})
    c->SetEnabled(false);
}

void Newsgroups::EnableScreen() {
  for (fw::Control* c :
       std::initializer_list<fw::Control*>{pbSearch, pbDownloadAll, pbTraffic, pbCheckForNew, pmServers})
    c->SetEnabled(true);
  Busy = false;
}

// ---- search, drag, help ----

void Newsgroups::pbSearch_Action() {
  StartTicks = fw::Ticks();
  const std::string typed = efSearch->Text();
  if (typed.empty()) {
    fw::MsgBox("Please enter something to search for first.");
    return;
  }
  GroupList->DeleteAllRows();
  GroupList->Refresh();
  SetStatus("Searching...");
  int64_t found = 0;
  if (ndb) {
    // The typed text is bound as the pattern: quotes in it can't change the statement, and its "%" and
    // "_" keep working as wildcards.
    if (auto rs = GroupDatabase::Search(*ndb, typed)) {
      for (; !rs->Eof(); rs->MoveNext()) {
        GroupList->AddRow(rs->Field("Name").StringValue());
        ++found;
        if (StartTicks + 60 < fw::Ticks()) {
          StartTicks = fw::Ticks();
          GroupList->ScrollToRow(GroupList->ListCount() - 1);
          GroupList->Refresh();
          SetStatus(NewsgroupsReply::SearchProgressText(found));
        }
        if (found % kYieldEvery == 0) fw::Thread::YieldCurrent();
      }
    }
  }
  GroupList->Refresh();
  GroupList->ScrollToRow(0);
  SetStatus(NewsgroupsReply::SearchDoneText(found));
}

bool Newsgroups::GroupList_DragRow(int row, std::string& text) {
  text = GroupList->Cell(row, 0);
  return true;
}

bool Newsgroups::NewGroupList_DragRow(int row, std::string& text) {
  text = NewGroupList->Cell(row, 0);
  return true;
}

void Newsgroups::pbHelp_Action() {
  fw::Desktop::ShowURL(Code::MakerHost + "/dvna/help_newsgroups_list.html?source=Drovana");
}

// ---- the NNTP conversation ----

void Newsgroups::StartOperation(const std::string& operation) {
  if (pmServers->ListIndex() < 0 || TheServerURL.empty()) {
    fw::MsgBox(kNoServer);
    return;
  }
  DisableScreen();
  ReceivedList.clear();
  TrafficRow = -1;
  News->SetAddress(TheServerURL);
  News->SetPort(TheServerPort);
  state = "connect";
  state2 = operation;
  News->Connect();
}

void Newsgroups::pbDownloadAll_Action() { StartOperation("All"); }

void Newsgroups::pbTraffic_Action() { StartOperation("Traffic"); }

void Newsgroups::pbCheckForNew_Action() {
  if (!ndb || GroupDatabase::CountGroups(*ndb) == 0) {
    fw::MsgBox("You must download the full list of newsgroups first.");
    return;
  }
  StartOperation("New");
}

void Newsgroups::ClearNewsBuffer() { News->ReadAll(); }

void Newsgroups::LogOff() {
  state = "sent quit";
  News->Write(std::string("Quit") + kCRLF);
}

bool Newsgroups::SendCommand(const std::string& verb, const std::string& argument,
                             const std::string& nextState) {
  if (!NewsgroupsReply::CommandArgumentOK(argument)) {
    FailOperation(kRefusedArgument);
    return false;
  }
  state = nextState;
  News->Write(verb + argument + kCRLF);
  return true;
}

void Newsgroups::FailOperation(const std::string& text) {
  // A one-line status: the reply's own line end is not shown.
  std::string shown = text;
  while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
  SetStatus(shown);
  LogOff();
  EnableScreen();
}

void Newsgroups::News_DataAvailable() {
  const std::string& buffered = News->Lookahead();
  if (state == "sent quit") {
    // Whatever the server says now is its goodbye; the text is not read.
    state = "logged off";
    News->Close();
    return;
  }
  if (!IsOneOf(state, {"connect", "sent username", "sent password", "sent list", "getting list", "new groups",
                       "getting new groups", "sent group"}))
    return;
  // A reply is judged only once its first line is whole.
  if (IsOneOf(state,
              {"connect", "sent username", "sent password", "sent list", "new groups", "sent group"}) &&
      !NewsgroupsReply::HasFirstLine(buffered))
    return;
  const std::string code = NewsgroupsReply::ReplyCode(buffered);

  auto startOperation = [this] {
    if (state2 == "All") {
      SendCommand("LIST", "", "sent list");
    } else if (state2 == "New") {
      SendCommand("NEWGROUPS ", LastDate + " GMT", "new groups");
    } else if (state2 == "Traffic") {
      CountFirstGroup();
    }
  };

  if (state == "connect") {
    if (code.rfind("20", 0) == 0) {
      if (!TheServerUsername.empty()) {
        ClearNewsBuffer();
        SetStatus("Sending username...");
        SendCommand("AUTHINFO USER ", TheServerUsername, "sent username");
      } else {
        SetStatus("Logged on...");
        ClearNewsBuffer();
        startOperation();
      }
    } else {
      FailOperation(News->ReadAll());
    }
  } else if (state == "sent username") {
    if (code == "381") {
      ClearNewsBuffer();
      SetStatus("Sending password...");
      SendCommand("AUTHINFO PASS ", TheServerPassword, "sent password");
    } else {
      FailOperation(News->ReadAll());
    }
  } else if (state == "sent password") {
    if (code == "281") {
      ClearNewsBuffer();
      SetStatus("Logged on...");
      startOperation();
    } else {
      FailOperation(News->ReadAll());
    }
  } else if (state == "sent list" || state == "getting list") {
    if (state == "sent list" && code[0] != '2') {
      ClearNewsBuffer();
      FailOperation("Couldn't get list. " + code);
      return;
    }
    if (NewsgroupsReply::ListReplyEnded(buffered)) {
      const bool firstEvent = state == "sent list";
      // The reply is taken out now: the server's goodbye must not land behind it, and the socket may be
      // closed before the parser runs.
      ReceivedList = News->ReadAll();
      LogOff();
      if (firstEvent) {
        ParseAllGroups();
      } else {
        tParse = std::make_shared<ParseGroupList>(this);
        tParse->Start();
      }
      return;
    }
    if (state == "getting list" && StartTicks + 60 < fw::Ticks()) {
      StartTicks = fw::Ticks();
      SetStatus(NewsgroupsReply::DownloadProgressText(NewsgroupsReply::ListProgressCount(buffered)));
    }
    state = "getting list";
  } else if (state == "new groups" || state == "getting new groups") {
    if (state == "new groups" && code[0] != '2') {
      ClearNewsBuffer();
      FailOperation("Couldn't get new groups. " + code);
      return;
    }
    if (NewsgroupsReply::ListReplyEnded(buffered)) {
      ReceivedList = News->ReadAll();
      LogOff();
      ParseNewGroups();
      return;
    }
    if (state == "getting new groups" && StartTicks + 60 < fw::Ticks()) {
      StartTicks = fw::Ticks();
      SetStatus(NewsgroupsReply::DownloadProgressText(NewsgroupsReply::ListProgressCount(buffered)));
    }
    state = "getting new groups";
  } else if (state == "sent group") {
    const std::string reply = News->ReadAll();
    int64_t first = 0, last = 0, count = 0;
    Usenet::ParseNewsgroup(reply, first, last, count);
    // The count belongs to the row it was asked for, wherever the user has clicked meanwhile.
    if (TrafficRow >= 0 && TrafficRow < GroupList->ListCount())
      GroupList->SetCell(TrafficRow, 1, NewsgroupsReply::PadTraffic(count));
    CountNextGroup();
  }
}

void Newsgroups::News_Error(int code) {
  if (state == "sent quit" || state == "logged off") {
    // The server closed after our goodbye (or after refusing): what the status shows stays.
    state = "logged off";
    News->Close();
    return;
  }
  SetStatus(NewsgroupsReply::ErrorText(News->ReadAll(), code, News->Port()));
  News->Close();
  if (Busy) EnableScreen();
}

void Newsgroups::CountFirstGroup() {
  if (GroupList->ListCount() == 0) {
    LogOff();
    fw::Beep();
    EnableScreen();
    return;
  }
  if (GroupList->SelectedCount() == 0) {
    LogOff();
    fw::MsgBox("Please click on at least one newsgroup first.");
    EnableScreen();
    return;
  }
  int first = -1;
  for (int r = 0; r < GroupList->ListCount(); ++r) {
    const bool selected = GroupList->Selected(r);
    GroupList->SetCell(r, 99, selected ? "y" : "n");
    if (selected && first < 0) first = r;
  }
  AskForGroup(first);
}

void Newsgroups::AskForGroup(int row) {
  GroupList->SetListIndex(row);
  TrafficRow = row;
  const std::string name = GroupList->Cell(row, 0);
  SetStatus("Checking traffic for: " + name);
  SendCommand("Group ", name, "sent group");
}

void Newsgroups::CountNextGroup() {
  for (int r = TrafficRow + 1; r < GroupList->ListCount(); ++r) {
    if (GroupList->Cell(r, 99) == "y") {
      AskForGroup(r);
      return;
    }
  }
  LogOff();
  for (int r = 0; r < GroupList->ListCount(); ++r) GroupList->SetSelected(r, GroupList->Cell(r, 99) == "y");
  TrafficRow = -1;
  EnableScreen();
  SetStatus("All done.");
}

// ---- storing fetched lists ----

void Newsgroups::FormatLastDate() {
  LastDate = NewsgroupsReply::FormatLastDate(fw::CurrentClock().EpochMs() / 1000);
}

void Newsgroups::ParseAllGroups() {
  // The reply is the parser's from here on; the window keeps no copy.
  const std::string reply = std::move(ReceivedList);
  ReceivedList.clear();
  if (!ndb) {
    fw::MsgBox("ParseAllGroups can't find newsgroups database.");
    EnableScreen();
    return;
  }
  fw::Database store;
  store.SetDatabaseFile(ndb->DatabaseFile());
  if (!store.Connect()) {
    fw::MsgBox("ParseAllGroups can't connect to newsgroups database.");
    EnableScreen();
    return;
  }
  // The stamp of the moment the parse began; it becomes LastDate only once the list is stored, so a
  // failed store never moves the date the next NEWGROUPS asks from.
  const std::string previous = LastDate;
  FormatLastDate();
  GroupDatabase::StoreOptions options;
  options.replace = true;
  options.lastDate = LastDate;
  LastDate = previous;
  options.afterName = [this](int64_t count) {
    if (StartTicks + 60 < fw::Ticks()) {
      StartTicks = fw::Ticks();
      SetStatus(NewsgroupsReply::SavedProgressText(count));
    }
    if (count % kYieldEvery == 0) fw::Thread::YieldCurrent();
  };
  const GroupDatabase::StoreResult r = GroupDatabase::StoreGroupList(store, reply, options);
  if (r.outcome == GroupDatabase::StoreOutcome::Stored) {
    LastDate = options.lastDate;
    SetStatus(NewsgroupsReply::AllSavedText(r.count));
  } else {
    SetStatus(kListCutShort);
  }
  EnableScreen();
}

void Newsgroups::ParseNewGroups() {
  const std::string reply = std::move(ReceivedList);
  ReceivedList.clear();
  const std::string previous = LastDate;
  FormatLastDate();
  std::vector<std::string> names;
  GroupDatabase::StoreOptions options;
  options.lastDate = LastDate;
  LastDate = previous;
  options.names = &names;
  options.afterName = [this](int64_t count) {
    if (StartTicks + 60 < fw::Ticks()) {
      StartTicks = fw::Ticks();
      SetStatus(NewsgroupsReply::SavedProgressText(count));
    }
  };
  GroupDatabase::StoreResult r;
  if (ndb) r = GroupDatabase::StoreGroupList(*ndb, reply, options);
  if (!ndb || r.outcome != GroupDatabase::StoreOutcome::Stored) {
    SetStatus(kNewCutShort);
    EnableScreen();
    return;
  }
  LastDate = options.lastDate;
  NewGroupList->DeleteAllRows();
  for (const std::string& n : names) NewGroupList->AddRow(n);
  NewGroupList->SetSortedColumn(0);
  NewGroupList->SetColumnSortDirection(0, 1);
  NewGroupList->Sort();
  NewGroupList->Refresh();
  SetStatus(NewsgroupsReply::NewSavedText(r.count));
  EnableScreen();
}
