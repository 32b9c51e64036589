/*
 * The Tibbex window is a seven-tab guide whose hidden List holds one row per NZBFiles row, keyed
 * by the file ID in column 99. Event_Open connects its own database, reads the frame and first-run
 * flag from Settings_Tibbex, and builds the server menu; the window closes itself when no server
 * exists. It then runs LoadSettings and LoadFiles. LoadFiles fills the list and two part tallies,
 * counts part files already in the parts folder against each row's articles, and starts assembly
 * of the last file that scan finds complete.
 */
#include "nzb/Tibbex.h"

#include <unistd.h>

#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "app/App.h"
#include "app/CodeDatabase.h"
#include "app/CodeGlobals.h"
#include "app/CodeMessageFile.h"
#include "app/CodeSetupWindows.h"
#include "app/CodeWindowMethods.h"
#include "framework/Database.h"
#include "framework/Desktop.h"
#include "framework/GroupBox.h"
#include "framework/ListBox.h"
#include "framework/MessageBox.h"
#include "framework/OpenDialog.h"
#include "framework/PopupMenu.h"
#include "framework/ProgressBar.h"
#include "framework/PushButton.h"
#include "framework/RecordSet.h"
#include "framework/RectangleControl.h"
#include "framework/StaticText.h"
#include "framework/TCPSocket.h"
#include "framework/TabPanel.h"
#include "framework/Text.h"
#include "framework/Thread.h"
#include "framework/Timer.h"
#include "news/Assembly.h"
#include "news/DownloadSession.h"
#include "news/PartFile.h"
#include "nzb/TibbexRun.h"
#include "nzb/tbxFiles.h"
#include "nzb/tbxParse.h"
#include "toolkit/CodeActiveFiles.h"

namespace {

// The smallest frame, enforced both by SetMinSize and by Event_Open's clamp of stored sizes.
constexpr int kMinWidth = 640;
constexpr int kMinHeight = 340;
// The number of rows or folder items LoadFiles handles between yields, so a long list or a full
// parts folder lets other threads run.
constexpr int64_t kYieldEvery = 256;

// The body texts of the tab pages, in tab order.
constexpr const char* kIntroText =
    "Newsgroups are the fastest way to download files on the Internet: the files come from your news "
    "server at the full speed of your connection, not from somebody else's computer. Tibbex makes it easy. "
    "Each tab above is one step; start with the Step 1 tab.";
constexpr const char* kStep1Text =
    "NZB files come from web sites that index the newsgroups. Search such a site for what you want, use "
    "its button that makes an NZB file, and save the file on your desktop. The button below lists sites "
    "that do this. Then go to the Step 2 tab.";
constexpr const char* kStep2Text =
    "An NZB file lists the IDs of the posts that make up the files you want. Importing it stores that "
    "list in the database for the next steps. Click the button below and choose the NZB file, or drop the "
    "file onto the button.";
constexpr const char* kStep3Text =
    "You can enter as many news servers as you like. The server of your Internet provider may be slow; "
    "the button below presents a fast news service. If your server has a daily or monthly limit, you can "
    "switch to another server here and resume where you stopped.";
constexpr const char* kStep4Text =
    "With the NZB file imported and a news server chosen, click Start. You can stop and start again as "
    "often as you like. Show Files lists the files of the NZB file.";
constexpr const char* kStep5Text =
    "Posts usually come as RAR archives with PAR files. When the NZB file holds PAR files, repair and "
    "extraction start once everything is downloaded. The parts go into the parts folder, are assembled "
    "into the downloads folder and then deleted. Move the new files somewhere else and throw away any "
    "parts left over. The FAQ button explains each kind of file.";
constexpr const char* kMoreText =
    "Quenby is the maker's more powerful NZB downloader: it downloads from several servers at once, takes "
    "many NZB files before you start, and has many more options.";

// The shared title layout: a centred, bold, 18-point line at the same place on every tab page.
fw::StaticText* Heading(fw::Window* w, const std::string& name, const std::string& text) {
  auto* t = new fw::StaticText(w, name, 20, 45, 580, 26, text);
  t->SetTextSize(18);
  t->SetBold(true);
  t->SetAlignment(fw::StaticText::Align::Center);
  return t;
}

// The body text under a page's title; from page to page only its height differs.
fw::StaticText* Description(fw::Window* w, const std::string& name, int height, const std::string& text) {
  auto* t = new fw::StaticText(w, name, 40, 80, 560, height, text);
  t->SetMultiline(true);
  t->SetTextSize(10);
  return t;
}

fw::PushButton* Button(fw::Window* w, const std::string& name, int left, int top, int width,
                       const std::string& caption) {
  auto* b = new fw::PushButton(w, name, left, top, width, 24, caption);
  b->SetTextSize(10);
  return b;
}

// A progress text in a light grey box with a black border.
fw::StaticText* BoxedText(fw::Window* w, fw::RectangleControl*& box, const std::string& boxName,
                          const std::string& name, int left, int top, int width, const std::string& text) {
  // The box is handed back through the reference so the caller can add it to the tab page. The
  // text sits 4 px in from each side and 3 px down inside the 22 px box.
  box = new fw::RectangleControl(w, boxName, left, top, width, 22);
  box->SetFillColor(0xE0E0E0);
  box->SetBorderColor(0x000000);
  auto* t = new fw::StaticText(w, name, left + 4, top + 3, width - 8, 16, text);
  t->SetTextSize(10);
  return t;
}

// For example, "/faq/guide.html" becomes MakerHost + "/faq/guide.html?source=Tibbex".
std::string Page(const std::string& path) { return Code::MakerHost + path + "?source=Tibbex"; }

}  // namespace

// Builds every control, timer and socket and wires their handlers. Settings and the file list are
// loaded later, in Event_Open.
Tibbex::Tibbex() : fw::Window("Tibbex") {
  SetTitle("Tibbex");
  SetWidth(kMinWidth);
  SetHeight(346);
  SetMinSize(kMinWidth, kMinHeight);
  SetMaxSize(2000, 2000);
  SetResizable(true);

  // The working table of the imported files; never shown.
  List = new fw::ListBox(this, "List", 0, 0, 10, 10, 7);
  List->SetVisible(false);
  // Rows are found by their file's ID several times per file in a run: by an index, not a walk of the list.
  List->SetKeyColumn(99);

  TabPanel1 = new fw::TabPanel(this, "TabPanel1", 10, 10, 620, 326);
  // The page indexes 0 to 6 passed to AddToPage below follow this order.
  TabPanel1->SetTabs({"Introduction", "Step 1", "Step 2", "Step 3", "Step 4", "Step 5", "More"});
  TabPanel1->SetLocks(fw::LockLeft | fw::LockTop | fw::LockRight | fw::LockBottom);

  stIntro = Heading(this, "stIntro", "The Fastest Way to Download Files on the Internet!");
  stIntroDesc = Description(this, "stIntroDesc", 220, kIntroText);
  TabPanel1->AddToPage(0, stIntro);
  TabPanel1->AddToPage(0, stIntroDesc);

  stStep1 = Heading(this, "stStep1", "Step 1 - Acquire an NZB File");
  stStep1Desc = Description(this, "stStep1Desc", 160, kStep1Text);
  pbGoNZBSites = Button(this, "pbGoNZBSites", 220, 260, 200, "Go to NZB Site List");
  for (fw::Control* c : std::initializer_list<fw::Control*>{stStep1, stStep1Desc, pbGoNZBSites})
    TabPanel1->AddToPage(1, c);

  stStep2 = Heading(this, "stStep2", "Step 2 - Import Your NZB File");
  stStep2Desc = Description(this, "stStep2Desc", 140, kStep2Text);
  pbSelect = Button(this, "pbSelect", 240, 235, 160, "Select NZB File");
  pbSelect->SetHelpTag("You can also drop an NZB file here.");
  pbSelect->SetAcceptFileDrop(true);
  barParse = new fw::ProgressBar(this, "barParse", 120, 280, 400, 16);
  barParse->SetMaximum(100);
  for (fw::Control* c : std::initializer_list<fw::Control*>{stStep2, stStep2Desc, pbSelect, barParse})
    TabPanel1->AddToPage(2, c);

  stStep3 = Heading(this, "stStep3", "Step 3 - Select Your News Server");
  stStep3Desc = Description(this, "stStep3Desc", 130, kStep3Text);
  StaticText5 = new fw::StaticText(this, "StaticText5", 110, 228, 110, 20, "News Server:");
  StaticText5->SetTextSize(10);
  StaticText5->SetAlignment(fw::StaticText::Align::Right);
  pmServers = new fw::PopupMenu(this, "pmServers", 228, 226, 220, 22);
  pmServers->SetTextSize(10);
  pbGoNewsService = Button(this, "pbGoNewsService", 180, 280, 280, "Check Out Halvorth News Service!");
  pbGoNewsService->SetLocks(fw::LockLeft | fw::LockRight | fw::LockBottom);
  for (fw::Control* c :
       std::initializer_list<fw::Control*>{stStep3, stStep3Desc, StaticText5, pmServers, pbGoNewsService})
    TabPanel1->AddToPage(3, c);

  stStep4 = Heading(this, "stStep4", "Step 4 - Download");
  stStep4Desc = Description(this, "stStep4Desc", 44, kStep4Text);
  pbShowFiles = Button(this, "pbShowFiles", 40, 128, 110, "Show Files");
  pbStart = Button(this, "pbStart", 490, 128, 110, "Start");
  pbStart->SetBold(true);
  GroupBox1 = new fw::GroupBox(this, "GroupBox1", 30, 158, 580, 166, "Download Progress");
  GroupBox1->SetTextSize(10);
  rectBar1 = new fw::RectangleControl(this, "rectBar1", 44, 182, 552, 22);
  rectBar1->SetFillColor(0xE0E0E0);
  Bar1 = new fw::ProgressBar(this, "Bar1", 48, 185, 544, 16);
  Bar1->SetMaximum(100);
  stPercent = BoxedText(this, Rectangle8, "Rectangle8", "stPercent", 44, 212, 110, "0.00%");
  stPercent->SetAlignment(fw::StaticText::Align::Center);
  stPercent->SetHelpTag("Percent complete");
  stMB = BoxedText(this, Rectangle4, "Rectangle4", "stMB", 162, 212, 110, "MB: 0.0");
  stMB->SetAlignment(fw::StaticText::Align::Center);
  stMB->SetHelpTag("Megabytes Downloaded");
  stThroughput = BoxedText(this, Rectangle2, "Rectangle2", "stThroughput", 280, 212, 160, "Speed (Kbps):");
  stPeak = BoxedText(this, Rectangle7, "Rectangle7", "stPeak", 448, 212, 148, "Peak:");
  stTime = BoxedText(this, Rectangle1, "Rectangle1", "stTime", 44, 242, 110, "00:00:00");
  stTime->SetAlignment(fw::StaticText::Align::Center);
  stTime->SetHelpTag("Time left");
  stStatus = BoxedText(this, Rectangle3, "Rectangle3", "stStatus", 162, 242, 434, "Starting...");
  for (fw::Control* c : std::initializer_list<fw::Control*>{
           stStep4, stStep4Desc, pbShowFiles, pbStart, GroupBox1, rectBar1, Bar1, Rectangle8, stPercent,
           Rectangle4, stMB, Rectangle2, stThroughput, Rectangle7, stPeak, Rectangle1, stTime, Rectangle3,
           stStatus})
    TabPanel1->AddToPage(4, c);

  stStep5 = Heading(this, "stStep5", "Step 5 - Decompress and Burn");
  stStep5Desc = Description(this, "stStep5Desc", 170, kStep5Text);
  pbParts = Button(this, "pbParts", 40, 270, 170, "Open Parts Folder");
  pbDownloads = Button(this, "pbDownloads", 235, 270, 170, "Open Downloads Folder");
  pbFAQ = Button(this, "pbFAQ", 430, 270, 170, "Go to FAQ Page");
  for (fw::Control* c :
       std::initializer_list<fw::Control*>{stStep5, stStep5Desc, pbParts, pbDownloads, pbFAQ})
    TabPanel1->AddToPage(5, c);

  StaticText1 = Heading(this, "StaticText1", "Graduate to Quenby");
  StaticText2 = Description(this, "StaticText2", 150, kMoreText);
  pbQuenby = Button(this, "pbQuenby", 230, 260, 180, "Go to Quenby Page");
  for (fw::Control* c : std::initializer_list<fw::Control*>{StaticText1, StaticText2, pbQuenby})
    TabPanel1->AddToPage(6, c);
  TabPanel1->SetValue(0);

  // Both timers are created switched off; their actions run only after some other method turns
  // them on.
  TheTimer = std::make_unique<fw::Timer>(this, 1000, fw::Timer::ModeOff);
  TheTimer->Action = [this] { TheTimer_Action(); };
  handBack_ = std::make_unique<fw::Timer>(this, 0, fw::Timer::ModeOff);
  handBack_->Action = [this] { ResumeLoop(); };
  lookup_ = std::make_unique<news::PostFileLookup>(this, [this] { LookupAnswered(); });
  News = std::make_unique<fw::TCPSocket>(this);
  MakeSession();
  FetchUpdate = std::make_unique<fw::HTTPSocket>(this);
  FetchUpdate->PageReceived = [this](const std::string& u, int s, const fw::HTTPSocket::Headers& h,
                                     const std::string& b) { FetchUpdate_PageReceived(u, s, h, b); };

  pbGoNZBSites->Action = [this] { pbGoNZBSites_Action(); };
  pbSelect->Action = [this] { pbSelect_Action(); };
  pbSelect->DropObject = [this](const std::vector<std::string>& paths) { pbSelect_DropObject(paths); };
  pmServers->Change = [this] { pmServers_Change(); };
  pbGoNewsService->Action = [this] { pbGoNewsService_Action(); };
  pbShowFiles->Action = [this] { pbShowFiles_Action(); };
  pbStart->Action = [this] { pbStart_Action(); };
  pbParts->Action = [this] { pbParts_Action(); };
  pbDownloads->Action = [this] { pbDownloads_Action(); };
  pbFAQ->Action = [this] { pbFAQ_Action(); };
  pbQuenby->Action = [this] { pbQuenby_Action(); };
  // An NZB file dropped anywhere on the window is taken like one dropped on the Select button.
  SetAcceptFileDrops(true);
}

Tibbex::~Tibbex() = default;

void Tibbex::RegisterWindowMethods() {
  Code::RegisterShow<Tibbex>("Tibbex");
  // An NZB file opened with the application takes the same ImportFile path as a dropped file, so
  // the busy check applies to it too.
  Code::RegisterWindowMethod<void(const fw::FolderItem&)>(
      "Tibbex.OpenDocumentEvent", std::function<void(const fw::FolderItem&)>([](const fw::FolderItem& item) {
        Tibbex& w = fw::Single<Tibbex>::Get();
        // The window closes itself in its opening when the suite has no news server yet.
        if (w.IsClosed()) return;
        w.Show();
        w.ImportFile(item);
      }));
  Code::RegisterWindowMethod<void(fw::Database&, bool&)>(
      "Tibbex.RecordEarlierFiles", std::function<void(fw::Database&, bool&)>([](fw::Database& db, bool& ok) {
        // Once ok is false, the && skips RecordEarlierFiles, so an earlier failure is never
        // overwritten.
        ok = ok && news::RecordEarlierFiles(db, EarlierFiles(db));
      }));
}

void Tibbex::SetStatus(const std::string& text) {
  stStatus->SetText(text);
  // The status is repainted right after the text changes instead of waiting for the next redraw.
  stStatus->Refresh();
}

// ---- opening, closing, settings, folders ----

void Tibbex::Event_Open() {
  db = std::make_unique<fw::Database>();
  db->SetDatabaseFile(Code::GlobalDBPath());
  // An empty path is tested first, so Connect is not tried without a path.
  if (Code::GlobalDBPath().empty() || !db->Connect()) {
    fw::MsgBox("Tibbex.Open can't open Drovana.sdb database file.");
    // Everything that follows reads the database.
    Close();
    return;
  }
  // These zeros stay when there is no settings row; the clamps below then give a frame at top 70,
  // left 10, with the minimum height and width.
  int64_t top = 0, left = 0, height = 0, width = 0;
  if (auto rs = db->Select("Select * from Settings_Tibbex"); rs && !rs->Eof()) {
    top = rs->Field("Top").IntegerValue();
    left = rs->Field("Left").IntegerValue();
    height = rs->Field("Height").IntegerValue();
    width = rs->Field("Width").IntegerValue();
    FirstRun = rs->Field("FirstRun").BooleanValue();
  }
  // Arguments go as top, left, height, width. A top below 1 becomes 70, a negative left becomes
  // 10, and the height and width are raised to their minimums. For example, stored values of 0, 0,
  // 200, 500 give 70, 0, 340, 640.
  SetFrame(static_cast<int>(top < 1 ? 70 : top), static_cast<int>(left < 0 ? 10 : left),
           static_cast<int>(height < kMinHeight ? kMinHeight : height),
           static_cast<int>(width < kMinWidth ? kMinWidth : width));
  // The stored flag is cleared at once, but the member keeps the value just read for this session.
  // As a result, FetchUpdate_PageReceived still holds back the maker's message on a first run.
  if (FirstRun) Code::SaveToDB({"Update Settings_Tibbex Set FirstRun='False'"}, Code::kNoCallBack);

  // The flag is a global, so the update text is requested once per process, however often the
  // window opens.
  if (!Code::tbxUpdateFetched) {
    Code::tbxUpdateFetched = true;
    const App* app = App::Instance();
    FetchUpdate->Get(Code::MakerHost + "/tibbexosx/update.txt?source=TibbexOSX-v" +
                     (app ? app->LongVersion() : std::string()));
  }

  const fw::FolderItem appFolder = fw::FolderItem::ApplicationFolder();
  fParts = appFolder.Child("Tibbex Parts");
  fDownloads = appFolder.Child("Tibbex Downloads");
  // What an ended run left of the window's temporary files, by their very names: a download whose name
  // merely starts alike is the user's.
  if (fParts) ::unlink((fParts->AbsolutePath() + "/" + tbxRun::kPartTemp).c_str());
  if (fDownloads) news::Assembler::RemoveLeftOutput(fDownloads->AbsolutePath(), tbxRun::kDecodeTemp);

  // While this is false, pmServers_Change and SaveSize write nothing, so selecting menu rows
  // during loading is not saved back.
  DoneLoading = false;
  barParse->SetVisible(false);
  BuildServersMenu();
  // BuildServersMenu has closed the window when no server exists, so nothing more is loaded into
  // it.
  if (IsClosed()) return;
  LoadSettings();
  LoadFiles();
  SettleStatus("Ready.");
  DoneLoading = true;
}

void Tibbex::LoadSettings() {
  // When the saved ID is not in the menu, the selection BuildServersMenu left (the first row)
  // stays.
  auto selectServer = [this](int64_t id) {
    for (int i = 0; i < pmServers->ListCount(); ++i) {
      if (pmServers->RowTag(i) == id) {
        pmServers->SetListIndex(i);
        return;
      }
    }
  };
  if (auto rs = db->Select("Select * from Settings_Tibbex"); rs && !rs->Eof()) {
    selectServer(rs->Field("ServersID").IntegerValue());
    // The bytes still to fetch: the expected total minus the completed total, both read as
    // doubles.
    BytesLeft = rs->Field("ExpectedBytes").DoubleValue() - rs->Field("CompletedBytes").DoubleValue();
    SetStatus("Click start to resume downloading.");
  } else {
    // Without a Settings_Tibbex row, the server chosen in the suite's general Settings is the
    // default.
    if (auto s = db->Select("Select * From Settings"); s && !s->Eof())
      selectServer(s->Field("ServersID").IntegerValue());
    SetStatus("Click the Select NZB File button to import an NZB file.");
  }
  Bar1->SetValue(0);
  FilesIndex = -1;
  // Must come after the server selection above, since LoadServer reads whichever row is selected.
  LoadServer();
}

void Tibbex::SaveSettings() {
  // With no selection nothing is saved. A row's tag is the server's ID.
  if (pmServers->ListIndex() < 0) return;
  Code::SaveToDB(
      {{"Update Settings_Tibbex Set ServersID=?", {int64_t{pmServers->RowTag(pmServers->ListIndex())}}}},
      Code::kNoCallBack);
}

void Tibbex::SaveSize() {
  // Skipped while loading and when the top is below 1. Event_Open would replace such a top with 70
  // anyway.
  if (!DoneLoading || Top() < 1) return;
  Code::SaveToDB(
      {"Update Settings_Tibbex Set Top=" + std::to_string(Top()) + ", Left=" + std::to_string(Left()) +
       ", Height=" + std::to_string(Height()) + ", Width=" + std::to_string(Width())},
      Code::kNoCallBack);
}

// Forms both folder items again and creates any folder that is missing. The result is false, with
// a message, only when a child item cannot be formed. The parts folder is made for the suite and
// the downloads folder for the user.
bool Tibbex::CheckFolders() {
  const fw::FolderItem appFolder = fw::FolderItem::ApplicationFolder();
  fParts = appFolder.Child("Tibbex Parts");
  if (!fParts) {
    fw::MsgBox("Can't find or create NZBParts folder inside your Drovana folder.");
    return false;
  }
  if (!fParts->Exists()) fParts->CreateAsFolder(fw::MadeFor::Suite);
  fDownloads = appFolder.Child("Tibbex Downloads");
  if (!fDownloads) {
    fw::MsgBox("Can't find or create NZBDownloads folder inside your Drovana folder.");
    return false;
  }
  if (!fDownloads->Exists()) fDownloads->CreateAsFolder(fw::MadeFor::User);
  return true;
}

void Tibbex::DisableScreen() {
  pmServers->SetEnabled(false);
  pbSelect->SetEnabled(false);
}

void Tibbex::EnableScreen() {
  pmServers->SetEnabled(true);
  pbSelect->SetEnabled(true);
}

void Tibbex::Event_Close() {
  // Progress is saved before the queued assemblies are dropped and the session is stopped.
  SaveProgress();
  DropQueuedAssemblies();
  running_ = false;
  session_->Stop();
  ReleaseRequested();
  PartFileName.clear();
  SaveSize();
}

void Tibbex::Event_Resized() { SaveSize(); }

// ---- import ----

bool Tibbex::Importing() const { return Parser && Parser->IsRunning(); }

void Tibbex::pbSelect_Action() {
  // When the dialog yields no item, no import starts.
  fNZB = fw::GetOpenFolderItem();
  if (fNZB) InitNZBFile();
}

void Tibbex::pbSelect_DropObject(const std::vector<std::string>& paths) {
  // Only the first of several dropped paths is imported.
  if (paths.empty()) return;
  if (auto item = fw::FolderItem::FromAbsolutePath(paths.front())) ImportFile(*item);
}

void Tibbex::Event_DropFiles(const std::vector<std::string>& paths) { pbSelect_DropObject(paths); }

void Tibbex::ImportFile(const fw::FolderItem& item) {
  // The Select button is off while an import or a download runs.
  if (!pbSelect->Enabled() || Importing()) {
    fw::MsgBox(kBusy);
    return;
  }
  // fNZB changes only after the busy check passes, so a refused file leaves the running import's
  // file in place.
  fNZB = item;
  InitNZBFile();
}

void Tibbex::InitNZBFile() {
  // The old rows go before parsing, so the list holds only the new file's rows.
  List->DeleteAllRows();
  Parser.Start(this);
}

// ---- servers, file list, progress ----

void Tibbex::BuildServersMenu() {
  // Each row's tag is the server ID. The loop selects each row as it is added, and the first row
  // is chosen at the end.
  if (auto rs = db->Select("Select * from Servers Order by Name")) {
    for (; !rs->Eof(); rs->MoveNext()) {
      pmServers->AddRow(rs->Field("Name").StringValue(), static_cast<int>(rs->Field("ID").IntegerValue()));
      pmServers->SetListIndex(pmServers->ListCount() - 1);
      fw::Thread::YieldCurrent();
    }
  }
  if (pmServers->ListCount() > 0) {
    pmServers->SetListIndex(0);
    return;
  }
  // With no server at all, the user is told, the window closes, and the shared Servers window
  // opens so one can be entered.
  fw::MsgBox(kNoServer);
  Close();
  Code::ShowSharedWindow("Servers");
}

void Tibbex::pmServers_Change() {
  // Selections made while loading are not saved back.
  if (DoneLoading) SaveSettings();
}

void Tibbex::LoadServer() {
  // All server fields are cleared first, so a missing Servers row leaves them empty with port 0
  // instead of keeping the previous server's values.
  TheServerID = pmServers->ListIndex() < 0 ? 0 : pmServers->RowTag(pmServers->ListIndex());
  TheServerName.clear();
  TheServerURL.clear();
  TheServerUsername.clear();
  TheServerPassword.clear();
  TheServerPort = 0;
  if (auto rs = db->Select("Select * from Servers where ID=?", {int64_t{TheServerID}}); rs && !rs->Eof()) {
    TheServerName = rs->Field("Name").StringValue();
    TheServerURL = rs->Field("URL").StringValue();
    TheServerUsername = rs->Field("Username").StringValue();
    TheServerPassword = rs->Field("Password").StringValue();
    TheServerPort = static_cast<int32_t>(rs->Field("Port").IntegerValue());
  }
}

void Tibbex::LoadFiles() {
  // Counts, kept-row marks and both tallies start from zero, so a reload never adds onto an
  // earlier load.
  PartsDone = 0;
  rowsFiles_.clear();
  keptRows_.clear();
  partsSaved_.Clear();
  partsHandled_.Clear();
  ExpectedParts = 0;
  // Every column but the long part lists, which the list does not show.
  auto rs = db->Select(
      "Select ID, Filename, TotalParts, ServerErrors, Groups, Done from NZBFiles Order by Filename");
  // With no rows, both tallies stay empty and the bar and list selection are left untouched.
  if (!rs || rs->Eof()) return;
  // The rows of each name (ignoring case), by the stem their part files carry and by an earlier build's,
  // so the parts-folder scan needs no walk over the rows; a row's articles are read once, when a part file
  // of its name is seen, since a part file counts only for the row whose article it holds.
  struct ScanRow {
    // The row's index in List.
    int row;
    int64_t id;
    std::string name;
    // each part's articles
    std::optional<std::map<int64_t, std::vector<std::string>>> messageIDs;
    // a part posted twice counts once
    std::set<int64_t> counted;
  };
  std::vector<ScanRow> scanRows;
  std::unordered_map<std::string, std::vector<size_t>> rowsOf;
  std::unordered_map<std::string, std::vector<size_t>> earlierRowsOf;
  int64_t n = 0;
  for (; !rs->Eof(); rs->MoveNext()) {
    const std::string name = rs->Field("Filename").StringValue();
    const std::string total = std::to_string(rs->Field("TotalParts").IntegerValue());
    // Done by its row alone: a file of the same name in the downloads folder may be another post's.
    const std::string done = rs->Field("Done").StringValue();
    // Done is compared ignoring letter case. Any value that is neither "Yes" nor a kept mark shows
    // as "No"; for example, an empty Done shows "No".
    const bool yes = fw::EqualsText(done, "Yes");
    // A file kept for repair shows its mark until it is made.
    const std::string mark = yes ? "Yes" : news::IsKeptMark(done) ? done : "No";
    // Columns: 0 name, 1 mark, 2 total parts, 3 parts done (the full total when Done is "Yes"), 4
    // server errors, 5 empty, 6 groups. The file ID goes in key column 99.
    List->AddRow(std::vector<std::string>{name, mark, total, yes ? total : "0",
                                          std::to_string(rs->Field("ServerErrors").IntegerValue()), "",
                                          rs->Field("Groups").StringValue()});
    const int row = List->LastIndex();
    const int64_t id = rs->Field("ID").IntegerValue();
    List->SetCell(row, 99, std::to_string(id));
    if (news::IsKeptMark(mark)) keptRows_[name].insert(static_cast<int32_t>(id));
    // A row takes part in the folder scan only when its name gives a parsable part-file name.
    // rowsOf is keyed by the lower-cased stem of part 1's name, and earlierRowsOf by the
    // lower-cased file name, so lookups ignore case.
    if (const auto tagged = news::ParsePartFileName(tbxRun::PartFileName(name, 1, ""))) {
      rowsOf[fw::Lowercase(tagged->stem)].push_back(scanRows.size());
      earlierRowsOf[fw::Lowercase(name)].push_back(scanRows.size());
      scanRows.push_back({row, id, name, std::nullopt, {}});
    }
    const int64_t totalParts = rs->Field("TotalParts").IntegerValue();
    ExpectedParts += totalParts;
    // Both tallies start a "Yes" row fully done and every other row at zero; the folder scan then
    // adds the parts it finds.
    partsSaved_.SetFile(id, totalParts, yes ? totalParts : 0);
    partsHandled_.SetFile(id, totalParts, yes ? totalParts : 0);
    if (++n % kYieldEvery == 0) fw::Thread::YieldCurrent();
  }
  rs.reset();

  SetStatus("Scanning parts folder...");
  int lastComplete = -1;
  // Without a parts folder the count is 0 and the scan is skipped. Items are numbered from 1 to
  // Count.
  const int count = fParts ? fParts->Count() : 0;
  for (int i = 1; i <= count; ++i) {
    const std::optional<fw::FolderItem> item = fParts->Item(i);
    const std::string name = item ? item->Name() : std::string();
    const auto part = news::ParsePartFileName(name);
    if (!part) continue;
    // An untagged part name is an earlier build's and is looked up by the file name. A tagged one
    // is looked up by its stem.
    const auto& byStem = part->tag.empty() ? earlierRowsOf : rowsOf;
    const auto found = byStem.find(fw::Lowercase(part->stem));
    if (found == byStem.end()) continue;
    std::optional<int64_t> owner;
    int row = -1;
    for (size_t at : found->second) {
      ScanRow& r = scanRows[at];
      // Rows already marked "Yes" are skipped, since their parts were counted in full above.
      if (fw::EqualsText(List->Cell(r.row, 1), "Yes")) continue;
      // A row's articles are read the first time one of its part files appears and reused after
      // that. A segment number listed twice collects both message-ids.
      if (!r.messageIDs) {
        r.messageIDs.emplace();
        if (auto parts = db->Select("Select Parts from NZBFiles where ID=?", {r.id}); parts && !parts->Eof())
          for (const NZBParts::Segment& s : NZBParts::Read(parts->Field("Parts").StringValue()))
            (*r.messageIDs)[s.number].push_back(s.messageID);
      }
      const auto articles = r.messageIDs->find(part->partNo);
      // Skips to the next row when the row's NZB lacks this part number or the part was already
      // counted for it.
      if (articles == r.messageIDs->end() || r.counted.count(part->partNo)) continue;
      bool own = false;
      // Each article of the part is tried in turn. A tagged name must equal MessageIDTag of one of
      // the message-ids. An untagged name is adopted only when no file of the new name exists yet
      // and AdoptEarlierPartFile takes it.
      for (const std::string& messageID : articles->second) {
        // An earlier build's name is this article's only when its head says so; it then takes the new name.
        if (part->tag.empty())
          own =
              ::access((fParts->AbsolutePath() + "/" + tbxRun::PartFileName(r.name, part->partNo, messageID))
                           .c_str(),
                       F_OK) != 0 &&
              news::AdoptEarlierPartFile(fParts->AbsolutePath(), r.name, part->partNo, messageID);
        else
          own = part->tag == news::MessageIDTag(messageID);
        if (own) break;
      }
      if (!own) continue;
      // A second file for the same part of this row is then not counted again.
      r.counted.insert(part->partNo);
      owner = r.id;
      row = r.row;
      // The first matching row takes the file; later rows of the same name do not see it.
      break;
    }
    if (!owner) continue;
    const int64_t id = *owner;
    partsSaved_.AddEarlier(id);
    partsHandled_.AddEarlier(id);
    const std::string partsDone = std::to_string(partsSaved_.Done(id));
    List->SetCell(row, 3, partsDone);
    // The done count is compared as text with the total column, for example "50" against "50".
    // lastComplete ends as the last row to reach its total in folder order.
    if (partsDone == List->Cell(row, 2)) lastComplete = row;
    if (i % kYieldEvery == 0) fw::Thread::YieldCurrent();
  }
  // Both tallies received the same additions here; the bar follows partsHandled_.
  PartsDone = partsHandled_.Done();
  UpdateBar1();
  List->SetListIndex(0);

  // Only one file is assembled on opening: the last one this scan completed. Its total part count
  // becomes LargestPartNo.
  if (lastComplete >= 0) {
    TheFilename = List->Cell(lastComplete, 0);
    LargestPartNo = fw::ValInt64(List->Cell(lastComplete, 2));
    DownloaderFilesID = static_cast<int32_t>(fw::ValInt64(List->Cell(lastComplete, 99)));
    StartConcat(TheFilename, DownloaderFilesID);
  }
}

void Tibbex::UpdateBar1() {
  // Guards the division: with no parts expected, the bar is left as it is.
  if (ExpectedParts <= 0) return;
  // For example, 150 parts done of 600 gives 25.0.
  ShowBar1(static_cast<double>(PartsDone) / static_cast<double>(ExpectedParts) * 100.0);
}

void Tibbex::ShowBar1(double p) {
  // The bar takes the whole percent and the text shows two decimals, so 25.5 gives a bar of 25 and
  // "25.50%".
  Bar1->SetValue(static_cast<int64_t>(p));
  Bar1->Refresh();
  stPercent->SetText(fw::Format(p, "##0.00") + "%");
  stPercent->Refresh();
}

// ---- maker's message, web buttons, file list ----

void Tibbex::FetchUpdate_PageReceived(const std::string& url, int status,
                                      const fw::HTTPSocket::Headers& headers, const std::string& content) {
  (void)url;
  (void)headers;
  // An error page is not a message file.
  if (status != 200 || !db || !db->IsConnected()) return;
  const Code::MessageFile m = Code::ParseMessageFile(content);
  int64_t last = 0;
  if (auto rs = db->Select("Select * from Settings_Tibbex"); rs && !rs->Eof())
    last = rs->Field("LastMessageID").IntegerValue();
  // Only a message whose id is above the stored one is handled; an equal or lower id is ignored,
  // so each message is shown at most once.
  if (last >= m.id) return;
  Code::SaveToDB({"Update Settings_Tibbex Set LastMessageID=" + std::to_string(m.id)}, Code::kNoCallBack);
  // The newer id is stored even on a first run, when the message is not shown, so it does not
  // appear on a later opening either.
  if (!FirstRun) Code::ShowMessage(m.url, m.text);
}

// Page adds the source parameter; the news-service button opens Code::NewsPage as it is.
void Tibbex::pbGoNZBSites_Action() { fw::Desktop::ShowURL(Page("/faq/nzb_sites.html")); }
void Tibbex::pbGoNewsService_Action() { fw::Desktop::ShowURL(Code::NewsPage); }
void Tibbex::pbFAQ_Action() { fw::Desktop::ShowURL(Page("/faq/guide.html")); }
void Tibbex::pbQuenby_Action() { fw::Desktop::ShowURL(Page("/quenby/index.html")); }
void Tibbex::pbParts_Action() {
  // Both folder buttons do nothing when Event_Open or CheckFolders could not form the item.
  if (fParts) fw::Desktop::OpenFolder(fParts->AbsolutePath());
}
void Tibbex::pbDownloads_Action() {
  if (fDownloads) fw::Desktop::OpenFolder(fDownloads->AbsolutePath());
}

void Tibbex::pbShowFiles_Action() { fw::Single<tbxFiles>::Get().Show(); }
