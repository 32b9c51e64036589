#include "browser/BrowserWindow.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "app/CodeDatabase.h"
#include "app/CodeGlobals.h"
#include "app/CodeMessageFile.h"
#include "app/CodeWindowMethods.h"
#include "app/MenuMain.h"
#include "browser/BrowserCommands.h"
#include "browser/fnkLoadFiles.h"
#include "framework/Application.h"
#include "framework/BusyArrows.h"
#include "framework/Database.h"
#include "framework/Font.h"
#include "framework/ListBox.h"
#include "framework/MenuBar.h"
#include "framework/MessageBox.h"
#include "framework/PopupMenu.h"
#include "framework/ProgressBar.h"
#include "framework/PushButton.h"
#include "framework/RecordSet.h"
#include "framework/StaticText.h"
#include "framework/Text.h"
#include "framework/Thread.h"
#include "framework/Timer.h"
#include "setup/Groups.h"
#include "setup/Servers.h"
#include "toolkit/CodeModule.h"
#include "toolkit/CodeText.h"
#include "toolkit/CodeWindows.h"

namespace {

// Group IDs of the resets handed to the writers and not yet stored.
std::deque<int64_t>& ResetsWaiting() {
  static std::deque<int64_t> waiting;
  return waiting;
}

constexpr const char* kCantOpenDB = "Can't open Drovana.sdb database file.";
constexpr const char* kAddMoreGroups = "Add More Groups...";
constexpr const char* kSelectGroup = "Please select a group.";
constexpr const char* kNoFiles = "Click the 'Start Search' button to see some files.";
constexpr const char* kDefaultColWidths = "69, 27, 39, 72, 205, 128, 32";

constexpr int kBottom = fw::LockLeft | fw::LockBottom;
constexpr int kBottomRight = fw::LockRight | fw::LockBottom;
constexpr int kBottomStretch = fw::LockLeft | fw::LockRight | fw::LockBottom;

}  // namespace

BrowserWindow::BrowserWindow(const BrowserProfile& profile)
    : fw::Window(profile.toolName),
      scan(*profile.scan, *this),
      db(scan.db),
      TheServerID(scan.TheServerID),
      TheServerName(scan.TheServerName),
      TheServerURL(scan.TheServerURL),
      TheServerUsername(scan.TheServerUsername),
      TheServerPassword(scan.TheServerPassword),
      TheServerPort(scan.TheServerPort),
      TheGroupID(scan.TheGroupID),
      TheGroupName(scan.TheGroupName),
      TheGroupGroupname(scan.TheGroupGroupname),
      BlobTop(scan.BlobTop),
      BlobBottom(scan.BlobBottom),
      Analyzing(scan.Analyzing),
      profile_(profile) {
  SetTitle(profile.toolName);
  SetWidth(640);
  SetHeight(350);
  SetCentered();
  SetResizable(true);
  SetMinSize(640, 250);
  SetMaxSize(32000, 32000);
  SetMenuBar(&MenuMain::Get());

  pmServers = new fw::PopupMenu(this, "pmServers", 43, 4, 124, 20);
  pmGroups = new fw::PopupMenu(this, "pmGroups", 212, 4, 124, 20);
  list = new fw::ListBox(this, "list", 0, 29, 637, 243, FileRows::kColumnCount, true);
  list->SetLocks(fw::LockLeft | fw::LockTop | fw::LockRight | fw::LockBottom);
  list->HasHeading(true);
  // Rows are found by their Files ID: by the analysis, the row exchange and the downloaders' hand-backs.
  list->SetKeyColumn(FileRows::kID);
  pbStart = new fw::PushButton(this, "pbStart", 12, 282, 90, 25, "Start Search");
  pbClearFiles = new fw::PushButton(this, "pbClearFiles", 111, 282, 80, 25, "Clear Files");
  pbSearch = new fw::PushButton(this, profile.findButton, 203, 282, 52, 25, "Find");
  pbSearch->SetHelpTag("Find something in the list above.");
  pbHelp = new fw::PushButton(this, "pbHelp", 267, 282, 55, 25, "Help");
  pbOpen = new fw::PushButton(this, "pbOpen", 376, 282, 155, 25, "Open Downloads Folder");
  pbDownload = new fw::PushButton(this, "pbDownload", 540, 282, 90, 25, "Download");
  for (fw::Control* c : {static_cast<fw::Control*>(pbStart), static_cast<fw::Control*>(pbClearFiles),
                         static_cast<fw::Control*>(pbSearch), static_cast<fw::Control*>(pbHelp)})
    c->SetLocks(kBottom);
  pbOpen->SetLocks(kBottomRight);
  pbDownload->SetLocks(kBottomRight);
  FirstRunTimer = std::make_unique<fw::Timer>(this, 1000, fw::Timer::ModeOff);
  stStatus = new fw::StaticText(this, "stStatus", 32, 331, 598, 16, "Ready.");
  stStatus->SetLocks(kBottomStretch);
  stServer = new fw::StaticText(this, "stServer", 3, 5, 36, 20, "Server:");
  stServer->SetAlignment(fw::StaticText::Align::Right);
  // Reaches a little further left than laid out (still clear of pmServers) so "Group:" fits.
  stGroup = new fw::StaticText(this, "stGroup", 170, 5, 38, 20, "Group:");
  stGroup->SetAlignment(fw::StaticText::Align::Right);
  bar = new fw::ProgressBar(this, "bar", 12, 315, 618, 12);
  bar->SetLocks(kBottomStretch);
  bar->SetMaximum(100);
  Arrows = new fw::BusyArrows(this, "Arrows", 12, 331, 16, 16);
  Arrows->SetLocks(kBottom);
  FetchUpdate = std::make_unique<fw::HTTPSocket>(this);

  // The layout was measured for a 10-point font: the captions and the stored column widths fit it.
  for (fw::PopupMenu* p : {pmServers, pmGroups}) p->SetTextSize(10);
  for (fw::PushButton* b : {pbStart, pbClearFiles, pbSearch, pbHelp, pbOpen, pbDownload}) b->SetTextSize(10);
  for (fw::StaticText* t : {stStatus, stServer, stGroup}) t->SetTextSize(10);
  fw::Font::Apply(list->Widget(), 10, false);

  pmServers->Change = [this] { pmServers_Change(); };
  pmGroups->Change = [this] { pmGroups_Change(); };
  list->KeyDown = [this](char key) { return list_KeyDown(key); };
  // No CompareRows: the list's own comparison of the cell texts is the order wanted.
  list->CellTextColor = [this](int row, int column) -> std::optional<uint32_t> {
    return list_CellTextPaint(row, column);
  };
  list->DoubleClick = [this] { list_DoubleClick(); };
  list->Change = [this] { list_Change(); };
  pbStart->Action = [this] { pbStart_Action(); };
  pbClearFiles->Action = [this] { pbClearFiles_Action(); };
  FirstRunTimer->Action = [this] { FirstRunTimer_Action(); };
  FetchUpdate->PageReceived = [this](const std::string& url, int status,
                                     const fw::HTTPSocket::Headers& headers, const std::string& content) {
    FetchUpdate_PageReceived(url, status, headers, content);
  };
}

BrowserWindow::~BrowserWindow() = default;

std::string BrowserWindow::SettingsUpdate(const std::string& assignments) const {
  return std::string("Update ") + profile_.settingsTable + " Set " + assignments;
}

void BrowserWindow::SetStatus(const std::string& text, bool redrawNow) {
  stStatus->SetText(text);
  if (redrawNow) stStatus->Refresh();
}

std::string BrowserWindow::Status() { return stStatus->Text(); }

void BrowserWindow::ShowBusyArrows(bool on) {
  // The status line and the arrows share the bottom left corner.
  stStatus->SetLeft(on ? 32 : 12);
  Arrows->SetVisible(on);
  Arrows->SetEnabled(on);
}

void BrowserWindow::SetProgress(int percent, const std::string& helpTag) {
  bar->SetValue(percent);
  bar->SetHelpTag(helpTag);
  bar->Refresh();
}

void BrowserWindow::SetStartButton(const std::string& caption, bool enabled) {
  pbStart->SetCaption(caption);
  pbStart->SetEnabled(enabled);
}

std::string BrowserWindow::StartButtonCaption() { return pbStart->Caption(); }

int64_t BrowserWindow::ChosenGroupID() {
  const int row = pmGroups->ListIndex();
  if (row < 0 || fw::EqualsText(pmGroups->List(row), kAddMoreGroups)) return -1;
  return pmGroups->RowTag(row);
}

void BrowserWindow::SearchStarting() {
  FirstRunTimer->SetMode(fw::Timer::ModeOff);
  // The blink may have left either button highlighted; stopped, it would stay so for the whole search.
  pbStart->SetHighlighted(false);
  pbDownload->SetHighlighted(false);
}

void BrowserWindow::SearchEnded() {
  if (FirstRun) FirstRunTimer->SetMode(fw::Timer::ModeMultiple);
}

// --- opening, closing, activating ---

void BrowserWindow::Event_Open() {
  Arrows->SetVisible(false);
  Arrows->SetEnabled(false);
  stStatus->SetLeft(12);
  // Without its connection the window still opens, with no server to choose.
  if (!scan.Open()) fw::MsgBox(kCantOpenDB);
  if (Code::ServersOpen) {
    if (Servers* s = fw::Single<Servers>::Peek()) s->Close();
  }
  if (Code::GroupsOpen) {
    if (Groups* g = fw::Single<Groups>::Peek()) g->Close();
  }
  *profile_.openFlag = true;
  DoneLoading = false;
  FirstRunTimer->SetMode(fw::Timer::ModeOff);
  stServer->SetTop(stServer->Top() - 2);
  stGroup->SetTop(stServer->Top());
  bar->SetTop(bar->Top() + 1);
  ReadSettings();
  BuildServersMenu();
  LoadTheServer(TheServerID);
  BuildGroupsMenu();
  if (FirstRun) {
    for (int i = 0; i < pmGroups->ListCount(); ++i) {
      if (fw::EqualsText(pmGroups->List(i), profile_.exampleGroup)) {
        pmGroups->SetListIndex(i);
        break;
      }
    }
  } else {
    stStatus->SetText(kSelectGroup);
  }
  pbStart->SetFocus();
  if (FirstRun && list->ListCount() == 0) FirstRunTimer->SetMode(fw::Timer::ModeMultiple);
  if (!*profile_.updateFetched) {
    *profile_.updateFetched = true;
    const fw::Application* app = fw::Application::Instance();
    FetchUpdate->Get(Code::MakerHost + profile_.messagePath + (app ? app->LongVersion() : std::string()));
  }
  DoneLoading = true;
}

void BrowserWindow::ReadSettings() {
  std::unique_ptr<fw::RecordSet> rs;
  if (db.IsConnected()) rs = db.Select(std::string("Select * from ") + profile_.settingsTable);
  // A missing row reads as the row of a new database.
  const bool have = rs && !rs->Eof();
  auto integer = [&](const char* name, int64_t fallback) {
    return have && !rs->Field(name).IsNull() ? rs->Field(name).IntegerValue() : fallback;
  };
  auto text = [&](const char* name, const char* fallback) {
    return have && !rs->Field(name).IsNull() ? rs->Field(name).StringValue() : std::string(fallback);
  };
  SetFrame(static_cast<int>(integer("ReaderTop", 80)), static_cast<int>(integer("ReaderLeft", 7)),
           static_cast<int>(integer("ReaderHeight", 250)), static_cast<int>(integer("ReaderWidth", 640)));

  list->SetHeadings(FileRows::kHeadings);
  list->SetColumnWidths(text("ReaderColWidths", kDefaultColWidths));
  using A = fw::ListBox::Alignment;
  const A alignments[FileRows::kColumnCount] = {
      fw::ListBox::AlignLeft, fw::ListBox::AlignRight, fw::ListBox::AlignRight, fw::ListBox::AlignCenter,
      fw::ListBox::AlignLeft, fw::ListBox::AlignLeft,  fw::ListBox::AlignCenter};
  for (int c = 0; c < FileRows::kColumnCount; ++c) list->SetColumnAlignment(c, alignments[c]);
  const int64_t sortColumn = integer("SortColumn", 2);
  if (sortColumn >= 0 && sortColumn < FileRows::kColumnCount) {
    list->SetSortedColumn(static_cast<int>(sortColumn));
    list->SetColumnSortDirection(integer("SortDirection", 1) < 0 ? -1 : 1);
  }

  // A missing row reads as a new database's "y"; an empty column is no "y".
  const std::string openDownloads = text(profile_.openDownloadsColumn, have ? "" : "y");
  OpenDownloads = profile_.openDownloadsOnlyOnYes ? fw::EqualsText(openDownloads, "y")
                                                  : !fw::EqualsText(openDownloads, "n");
  const fw::FolderItem app = fw::FolderItem::ApplicationFolder();
  fParts = app.Child(profile_.partsFolder);
  if (fParts) fParts->CreateAsFolder(fw::MadeFor::Suite);
  const std::string downloadsPath = text(profile_.downloadsPathColumn, "");
  fDownloads = downloadsPath.empty() ? std::nullopt : fw::FolderItem::FromAbsolutePath(downloadsPath);
  if (!fDownloads) fDownloads = app.Child(profile_.downloadsFolder);
  if (fDownloads) fDownloads->CreateAsFolder(fw::MadeFor::User);

  FirstRun = have && rs->Field("FirstRun").BooleanValue();
  if (FirstRun) Code::SaveToDB({SettingsUpdate("FirstRun='False'")}, Code::kNoCallBack);
  Colors = FileRows::ParseColors(text("Future1", ""));
  TheServerID = integer("ServersID", 0);
}

void BrowserWindow::Event_Close() {
  SaveSettings();
  scan.Close();
  *profile_.openFlag = false;
}

void BrowserWindow::Event_Activate() {
  if (Code::ReaderUpdateFilesID != 0) {
    const int64_t id = Code::ReaderUpdateFilesID;
    // Cleared first: marking walks the list and may let another window's activation run meanwhile.
    Code::ReaderUpdateFilesID = 0;
    MarkAsRead(id);
  }
}

void BrowserWindow::SaveSettings() {
  std::vector<Code::SqlStatement> sql;
  if (Top() > 0) {
    sql.emplace_back(
        SettingsUpdate("ReaderTop=?, ReaderLeft=?, ReaderHeight=?, ReaderWidth=?"),
        std::vector<fw::SqlValue>{int64_t{Top()}, int64_t{Left()}, int64_t{Height()}, int64_t{Width()}});
  }
  const int sortColumn = list->SortedColumn();
  sql.emplace_back(
      SettingsUpdate("ReaderColWidths=?, SortColumn=?, SortDirection=?, ServersID=?"),
      std::vector<fw::SqlValue>{list->ColumnWidths(), int64_t{sortColumn},
                                int64_t{sortColumn >= 0 ? list->ColumnSortDirection() : 1}, TheServerID});
  Code::SaveToDB(std::move(sql), Code::kNoCallBack);
}

// --- the popups ---

void BrowserWindow::BuildServersMenu() {
  while (pmServers->ListCount() > 0) {
    pmServers->RemoveRow(0);
    fw::Thread::YieldCurrent();
  }
  if (db.IsConnected()) {
    if (auto rs = db.Select("Select * from Servers Order by Name")) {
      for (; !rs->Eof(); rs->MoveNext()) {
        pmServers->AddRow(rs->Field("Name").StringValue(), static_cast<int>(rs->Field("ID").IntegerValue()));
        pmServers->SetListIndex(pmServers->ListCount() - 1);
        fw::Thread::YieldCurrent();
      }
    }
  }
  if (pmServers->ListCount() == 0) {
    DoneLoading = true;
    return;
  }
  for (int i = 0; i < pmServers->ListCount(); ++i) {
    if (pmServers->RowTag(i) == TheServerID) {
      pmServers->SetListIndex(i);
      return;
    }
  }
  pmServers->SetListIndex(0);
  LoadTheServer(pmServers->RowTag(0));
}

void BrowserWindow::BuildGroupsMenu() { FillGroupsMenu(true); }

void BrowserWindow::FillGroupsMenu(bool letOthersRun) {
  DoneLoading = false;
  pmGroups->DeleteAllRows();
  if (db.IsConnected()) {
    if (auto rs = db.Select("Select * from Newsgroups where ServersID=? Order by Name", {TheServerID})) {
      for (; !rs->Eof(); rs->MoveNext()) {
        pmGroups->AddRow(rs->Field("Name").StringValue(), static_cast<int>(rs->Field("ID").IntegerValue()));
        pmGroups->SetListIndex(pmGroups->ListCount() - 1);
        if (letOthersRun) fw::Thread::YieldCurrent();
      }
    }
  }
  pmGroups->AddRow(kAddMoreGroups);
  pmGroups->SetListIndex(-1);
  DoneLoading = true;
}

void BrowserWindow::ReloadGroupsMenu() {
  const int64_t chosen = ChosenGroupID();
  const bool doneLoading = DoneLoading;
  // Built without switching: a writer's thread calls this, and while it waited the user could close the
  // window (which waits only for its own threads) or a second change reload the popup halfway.
  FillGroupsMenu(false);
  DoneLoading = false;
  bool kept = false;
  for (int i = 0; chosen > 0 && !kept && i < pmGroups->ListCount(); ++i) {
    if (pmGroups->RowTag(i) == chosen) {
      pmGroups->SetListIndex(i);
      kept = true;
    }
  }
  DoneLoading = doneLoading;
  if (chosen <= 0 || kept || Busy) return;
  // The chosen group was deleted: nothing may act on it any more.
  list->DeleteAllRows();
  TheGroupID = 0;
  TheGroupName.clear();
  TheGroupGroupname.clear();
  stStatus->SetText(kSelectGroup);
}

void BrowserWindow::pmServers_Change() {
  if (!DoneLoading) return;
  list->DeleteAllRows();
  // No group of the new server is chosen yet: nothing may act on the group of the old one.
  TheGroupID = 0;
  TheGroupName.clear();
  TheGroupGroupname.clear();
  const int row = pmServers->ListIndex();
  if (row >= 0) LoadTheServer(pmServers->RowTag(row));
}

void BrowserWindow::pmGroups_Change() {
  if (!DoneLoading) return;
  const int row = pmGroups->ListIndex();
  if (row < 0) return;
  if (fw::EqualsText(pmGroups->List(row), kAddMoreGroups)) {
    list->DeleteAllRows();
    TheGroupID = 0;
    pmGroups->SetListIndex(-1);
    Code::OpenSetupGroups();
    return;
  }
  if (LoadTheGroup(pmGroups->RowTag(row))) CallLoadFiles();
  pbStart->SetFocus();
}

// --- the busy switch and the first-run hints ---

void BrowserWindow::DisableScreen() {
  Busy = true;
  for (fw::Control* c : {static_cast<fw::Control*>(pmServers), static_cast<fw::Control*>(pmGroups),
                         static_cast<fw::Control*>(list), static_cast<fw::Control*>(pbClearFiles),
                         static_cast<fw::Control*>(pbDownload)})
    c->SetEnabled(false);
  bar->SetHelpTag("");
}

void BrowserWindow::EnableScreen() {
  // A search keeps the window busy until it ends, accepting the other browser's rows until the user
  // ends it, and a reset until it is stored, whatever task (a reload) finished in between.
  if (scan.Searching() || wantUpdates_ || resetting_) return;
  for (fw::Control* c : {static_cast<fw::Control*>(pmServers), static_cast<fw::Control*>(pmGroups),
                         static_cast<fw::Control*>(list), static_cast<fw::Control*>(pbClearFiles),
                         static_cast<fw::Control*>(pbDownload)})
    c->SetEnabled(true);
  Busy = false;
}

// The blink changes a button's look only, so a click lands on it in either phase.
void BrowserWindow::FirstRunTimer_Action() {
  if (list->ListCount() == 0) {
    pbStart->SetHighlighted(!pbStart->Highlighted());
    pbDownload->SetHighlighted(false);
    return;
  }
  pbStart->SetHighlighted(false);
  pbDownload->SetHighlighted(!FirstFileDownloaded && pbDownload->Enabled() && !pbDownload->Highlighted());
}

// --- the message file ---

void BrowserWindow::FetchUpdate_PageReceived(const std::string&, int status, const fw::HTTPSocket::Headers&,
                                             const std::string& content) {
  // An error page ("404 Not Found") would read as a message numbered by its status.
  if (status != 200) return;
  const Code::MessageFile m = Code::ParseMessageFile(content);
  if (!db.IsConnected()) return;
  auto rs = db.Select(std::string("Select * from ") + profile_.settingsTable);
  if (!rs || rs->Eof()) return;
  if (rs->Field("LastMessageID").IntegerValue() >= m.id) return;
  rs.reset();
  Code::SaveToDB({Code::SqlStatement(SettingsUpdate("LastMessageID=?"), {int64_t{m.id}})}, Code::kNoCallBack);
  if (!FirstRun) Code::ShowMessage(m.url, m.text);
}

// --- the file list ---

bool BrowserWindow::list_KeyDown(char key) {
  if (key == 127) pbClearFiles->Push();
  return false;
}

uint32_t BrowserWindow::list_CellTextPaint(int row, int) const {
  return FileRows::RowColor(list->Selected(row), list->Cell(row, FileRows::kPercent),
                            list->Cell(row, FileRows::kStatus), Colors);
}

void BrowserWindow::list_DoubleClick() {}

void BrowserWindow::list_Change() {
  if (!DoneLoading || LoadingFiles || ClearingFiles || Analyzing) return;
  const int row = list->ListIndex();
  if (list->ListCount() == 0 || row < 0) return;
  Ext = fw::Lowercase(list->Cell(row, FileRows::kExt));
  SetStatus("This file has " + list->Cell(row, FileRows::kTotalParts) + " parts.");
}

void BrowserWindow::pbClearFiles_Action() {
  DisableScreen();
  ClearingFiles = true;
  SetStatus("Clearing files...");
  bar->SetValue(0);
  // One pass and one removal: the statements follow the list's order, and a list of hundreds of
  // thousands of rows is not shifted once per removed row.
  std::vector<Code::SqlStatement> sql;
  sql.reserve(list->SelectedCount());
  list->RemoveRowsIf([&](int row) {
    if (!list->Selected(row)) return false;
    sql.emplace_back("Delete from Files where ID=?",
                     std::vector<fw::SqlValue>{fw::ValInt64(list->Cell(row, FileRows::kID))});
    return true;
  });
  WriteDebug(std::string(profile_.toolName) + ".pbClearFiles",
             "Launching thread to delete this many files: " + std::to_string(sql.size()));
  Code::SaveToDB(std::move(sql), Code::kNoCallBack);
  ClearingFiles = false;
  bar->SetValue(0);
  stStatus->SetText("Ready");
  DoFileTotals();
  EnableScreen();
}

void BrowserWindow::DoFileTotals() {
  if (list->ListCount() == 0) {
    pbClearFiles->SetEnabled(false);
    pbDownload->SetEnabled(false);
    stStatus->SetText(kNoFiles);
    return;
  }
  stStatus->SetText("Ready. " + fw::Format(list->ListCount(), "###,###,##0") + " files listed.");
  list->SetFocus();
}

void BrowserWindow::MarkAsRead(int64_t filesID) {
  const int row = FileRows::FindRowByID(*list, filesID);
  if (row >= 0 && row < list->ListCount()) list->SetCell(row, FileRows::kStatus, FileRows::kDownloaded);
}

void BrowserWindow::HandBackDownloaded(int64_t filesID) {
  if (IsActive()) {
    MarkAsRead(filesID);
    return;
  }
  Code::ReaderUpdateFilesID = filesID;
}

void BrowserWindow::CallLoadFiles() {
  // One loader at a time: two filling the same list would mix their rows.
  if (LoadingFiles || (loader_ && loader_->IsRunning())) return;
  // The thread is the window's: it ends when the window closes.
  loader_.Start(this);
}

// --- the commands both menus share ---

ScanPeer* BrowserWindow::OtherBrowser() const { return ScanPeer::Find(profile_.scan->peerTool); }

void BrowserWindow::EnableToolItems(std::span<const char* const> busyGuarded,
                                    std::span<const char* const> groupGuarded, const char* acceptItem) {
  fw::MenuBar* bar = GetMenuBar();
  if (!bar) return;
  if (Busy) {
    for (const char* name : busyGuarded)
      if (auto* item = bar->Item(name)) item->SetEnabled(false);
  }
  // Clearing or resetting "no group" would only say the group cannot be loaded, or delete nothing after
  // asking.
  if (TheGroupID == 0) {
    for (const char* name : groupGuarded)
      if (auto* item = bar->Item(name)) item->SetEnabled(false);
  }
  if (auto* accept = bar->Item(acceptItem)) {
    ScanPeer* other = OtherBrowser();
    accept->SetEnabled(BrowserCommands::AcceptUpdatesEnabled(
        accept->Checked(), Busy, other ? std::optional<int64_t>(other->PeerGroupID()) : std::nullopt,
        TheGroupID));
  }
}

void BrowserWindow::ToggleAccept(const char* acceptItem, const std::string& acceptingText) {
  auto* accept = GetMenuBar() ? GetMenuBar()->Item(acceptItem) : nullptr;
  if (!accept) return;
  const bool on = !accept->Checked();
  accept->SetChecked(on);
  SetWantUpdates(on);
  if (on) {
    DisableScreen();
  } else {
    EnableScreen();
  }
  pbStart->SetEnabled(!on);
  stStatus->SetText(on ? acceptingText : std::string(BrowserCommands::kReady));
}

void BrowserWindow::pbStart_Action() {
  // A window opened while its group's reset waits (or the other browser's) reads the range the reset is
  // about to replace: no search starts from it.
  if (!scan.Searching() && ResetWaits(TheGroupID)) {
    stStatus->SetText(BrowserCommands::kResetting);
    return;
  }
  scan.pbStart_Action();
}

void BrowserWindow::StartReset(const char* finishedCallBack) {
  stStatus->SetText(BrowserCommands::kResetting);
  stStatus->Refresh();
  DisableScreen();
  resetting_ = true;
  const int64_t group = TheGroupID;
  ResetsWaiting().push_back(group);
  pbStart->SetEnabled(false);
  // The call-back names its group, so each reset ends its own group's wait, whichever comes back first
  // and whether its store went through or not.
  auto statements = BrowserCommands::ResetGroupStatements(group);
  Code::SaveToDB(std::move(statements), [group, method = std::string(finishedCallBack)] {
    auto& waiting = ResetsWaiting();
    if (const auto it = std::find(waiting.begin(), waiting.end(), group); it != waiting.end())
      waiting.erase(it);
    Code::CallWindowMethod<void(int64_t)>(method, group);
  });
}

void BrowserWindow::EndReset() {
  resetting_ = false;
  pbStart->SetEnabled(true);
}

bool BrowserWindow::ResetWaits(int64_t groupID) {
  const auto& waiting = ResetsWaiting();
  return std::find(waiting.begin(), waiting.end(), groupID) != waiting.end();
}

void BrowserWindow::ClearGroup(const std::string& busyMessage) {
  if (Busy) {
    fw::MsgBox(busyMessage);
    return;
  }
  if (fw::MsgBoxOKCancel(BrowserCommands::kAskClear, BrowserCommands::kConfirmTitle) != fw::MsgButton::OK)
    return;
  DisableScreen();
  stStatus->SetText(BrowserCommands::kClearing);
  stStatus->Refresh();
  Code::SaveToDB({BrowserCommands::ClearGroupStatement(TheGroupID, profile_.scan->rarSetKind)},
                 Code::kNoCallBack);
  list->DeleteAllRows();
  DoFileTotals();
  EnableScreen();
}
