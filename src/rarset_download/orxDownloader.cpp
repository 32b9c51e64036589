// The job window: its controls, the loading of the stored job, the list order, the PAR and RAR labels,
// what closing saves, and the deletion of the job.
#include "rarset_download/orxDownloader.h"

#include <unistd.h>

#include <functional>

#include "app/CodeDatabase.h"
#include "app/CodeGlobals.h"
#include "app/CodeWindowMethods.h"
#include "framework/Database.h"
#include "framework/Desktop.h"
#include "framework/Font.h"
#include "framework/ListBox.h"
#include "framework/MessageBox.h"
#include "framework/ProgressBar.h"
#include "framework/RecordSet.h"
#include "framework/RectangleControl.h"
#include "framework/StaticText.h"
#include "framework/TCPSocket.h"
#include "framework/Text.h"
#include "framework/Timer.h"
#include "news/Assembly.h"
#include "news/DownloadSession.h"
#include "news/PartFile.h"
#include "nzb/TibbexRun.h"
#include "toolkit/CodeActiveFiles.h"

namespace {

// Appended to Code::MakerHost when the Help link is clicked.
constexpr const char* kHelpPath = "/orvex/help_downloader.html?Source=Drovana";
// Text colours as 0xRRGGBB: blue for the three links, red for the PAR and RAR labels.
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kRed = 0xFF0000;
// Lock sets for resizing. kStretch keeps left, top and right, so a control widens with the window.
// kRightEdge keeps it at the right edge at a fixed width. kBottom keeps it on the bottom edge and
// widens it.
constexpr int kStretch = fw::LockLeft | fw::LockTop | fw::LockRight;
constexpr int kRightEdge = fw::LockTop | fw::LockRight;
constexpr int kBottom = fw::LockLeft | fw::LockRight | fw::LockBottom;
// The status line wraps over six lines: the end of a run that met other posts' articles, with the way on,
// posts with errors, files not made and PAR2 not started, takes five. The list and what lies below it
// move down by as much, and the window grows by as much.
constexpr int kStatusHeight = 72;
// The status box was 15 high, so the extra 57 pixels (72 − 15) are added to everything below it:
// the list's top goes from 94 to 151, and the window's height from 303 to 360.
constexpr int kGrow = kStatusHeight - 15;

// A light grey box with a black border behind a text or bar, a few pixels larger than what it holds.
void Box(fw::Window* w, const std::string& name, int left, int top, int width, int height, int locks) {
  // Grows the frame by 2 pixels on each side: a box for a text at left 9, top 7, 86 by 14 is drawn
  // at 7, 5, 90 by 18.
  auto* r = new fw::RectangleControl(w, name, left - 2, top - 2, width + 4, height + 4);
  r->SetFillColor(0xE0E0E0);
  r->SetBorderColor(0x000000);
  r->SetLocks(locks);
}

}  // namespace

// Builds every control in code, then wires the socket, the two timers, the file lookup and the
// NNTP session to this window's handlers.
orxDownloader::orxDownloader() : fw::Window("orxDownloader") {
  SetTitle("RAR Downloader");
  SetWidth(376);
  SetHeight(303 + kGrow);
  // The first size is also the minimum, so the controls at fixed places never overlap; the window
  // can only grow, up to 2000 by 2000.
  SetMinSize(376, 303 + kGrow);
  SetMaxSize(2000, 2000);
  SetResizable(true);

  // The boxes first, so the texts and bars they frame lie over them.
  Box(this, "Rectangle14", 9, 7, 86, 14, fw::LockLeft | fw::LockTop);
  Box(this, "Rectangle13", 105, 7, 212, 14, kStretch);
  Box(this, "Rectangle11", 6, 24, 89, 14, fw::LockLeft | fw::LockTop);
  Box(this, "Rectangle10", 102, 25, 216, 10, kStretch);
  Box(this, "Rectangle5", 7, 41, 88, 14, fw::LockLeft | fw::LockTop);
  Box(this, "Rectangle9", 102, 42, 216, 10, kStretch);
  Box(this, "Rectangle8", 7, 57, 92, 15, fw::LockLeft | fw::LockTop);
  Box(this, "Rectangle4", 102, 57, 55, 15, fw::LockLeft | fw::LockTop);
  Box(this, "Rectangle2", 159, 57, 100, 15, fw::LockLeft | fw::LockTop);
  Box(this, "Rectangle7", 261, 57, 62, 15, fw::LockLeft | fw::LockTop);
  Box(this, "Rectangle1", 325, 57, 46, 15, kRightEdge);
  // Frames the status line at kStatusHeight, so its box grows with kGrow.
  Box(this, "Rectangle3", 10, 74, 356, kStatusHeight, kStretch);
  // Frames the column of three links at the right: Start, Delete and Help, at tops 8, 24 and 40.
  Box(this, "Rectangle15", 324, 6, 46, 48, kRightEdge);

  // Makes a text at size 10, left-aligned unless centred; the caption is only its first text.
  auto text = [this](const char* name, int left, int top, int width, int height, const std::string& caption,
                     bool centred = false, int size = 10) {
    auto* t = new fw::StaticText(this, name, left, top, width, height, caption);
    t->SetTextSize(size);
    if (centred) t->SetAlignment(fw::StaticText::Align::Center);
    return t;
  };
  // A link is a centred blue size-9 text, 43 wide at left 325 inside Rectangle15, kept at the
  // right edge; its help tag tells what a click does.
  auto link = [&](const char* name, int top, const std::string& caption, const std::string& tag) {
    auto* t = text(name, 325, top, 43, 14, caption, true, 9);
    t->SetTextColor(kBlue);
    t->SetHelpTag(tag);
    t->SetLocks(kRightEdge);
    return t;
  };
  StaticText1 = text("StaticText1", 9, 7, 86, 14, "Server - Group", true);
  stServerName = text("stServerName", 105, 7, 212, 14, "stServerName");
  stServerName->SetLocks(kStretch);
  stStart = link("stStart", 8, "Start", "Start or stop downloading.");
  StaticText3 = text("StaticText3", 6, 24, 89, 14, "Overall Progress", true);
  Bar1 = new fw::ProgressBar(this, "Bar1", 102, 25, 216, 10);
  // Bar1 shows the job's percentage of parts done (UpdateBar1), so its maximum stays 100.
  Bar1->SetMaximum(100);
  Bar1->SetLocks(kStretch);
  stDelete = link("stDelete", 24, "Delete", "Delete this Downloader.");
  stHelp = link("stHelp", 40, "Help", "Go to the Downloader help page.");
  stBar2a = text("stBar2a", 7, 41, 88, 14, "Idle", true);
  Bar2 = new fw::ProgressBar(this, "Bar2", 102, 42, 216, 10);
  Bar2->SetMaximum(100);
  Bar2->SetLocks(kStretch);
  stFilesDone = text("stFilesDone", 7, 57, 92, 15, "Files Done: 0", true);
  stMB = text("stMB", 102, 57, 55, 15, "mb: 0.0");
  stMB->SetHelpTag("Megabytes Downloaded");
  stThroughput = text("stThroughput", 159, 57, 100, 15, "Speed (Kbps):");
  stPeak = text("stPeak", 261, 57, 62, 15, "Peak:");
  stTime = text("stTime", 325, 57, 46, 15, "00:00:00");
  stTime->SetHelpTag("Time Downloading");
  stTime->SetLocks(kRightEdge);
  stStatus = text("stStatus", 10, 74, 356, kStatusHeight, "Starting...");
  stStatus->SetMultiline(true);
  stStatus->SetLocks(kStretch);

  // Six visible columns: Filename, Done?, Total Parts, Parts Done, Errors and Notes. Column 99
  // holds each row's RARDownloaderFiles ID as text; Init sets it and SaveFileOrder reads it back.
  List = new fw::ListBox(this, "List", 4, 94 + kGrow, 368, 103, 6);
  // Rows are found by their job row's ID several times per volume in a run: by an index, not a walk.
  List->SetKeyColumn(99);
  // At the window's text size, where the headings fit the columns a new job gives them.
  fw::Font::Apply(List->Widget(), 10, false);
  // Locked on all four sides, the list takes whatever height the window gains.
  List->SetLocks(fw::LockLeft | fw::LockTop | fw::LockRight | fw::LockBottom);

  // The texts below the list lock to the bottom edge, so they move down as the list grows.
  StaticText2 = text("StaticText2", 4, 204 + kGrow, 367, 20,
                     "When all files are downloaded, begin PAR with this file:", true);
  StaticText2->SetLocks(kBottom);
  stPAR = text("stPAR", 4, 229 + kGrow, 367, 20, kParPrompt, true);
  StaticText4 = text("StaticText4", 4, 254 + kGrow, 367, 20,
                     "If the PARing completes OK, start RAR with this file:", true);
  StaticText4->SetLocks(kBottom);
  stRAR = text("stRAR", 4, 279 + kGrow, 367, 20, kRarPrompt, true);
  // Each help tag is taken from the prompt now, and keeps the prompt after Init or a click puts a
  // filename in the label.
  for (fw::StaticText* label : {stPAR, stRAR}) {
    label->SetTextColor(kRed);
    label->SetHelpTag(label->Text());
    label->SetLocks(kBottom);
  }

  // Incoming NNTP data goes to News_DataAvailable.
  News = std::make_unique<fw::TCPSocket>(this);
  News->DataAvailable = [this] { News_DataAvailable(); };
  // A one-second tick, created switched off.
  TheTimer = std::make_unique<fw::Timer>(this, 1000, fw::Timer::ModeOff);
  TheTimer->Action = [this] { TheTimer_Action(); };
  // Takes the assembly's hand-back at once rather than at the next tick.
  handBack_ = std::make_unique<fw::Timer>(this, 0, fw::Timer::ModeOff);
  handBack_->Action = [this] { ResumeLoop(); };
  // A lookup's answer resumes the loop through LookupAnswered.
  lookup_ = std::make_unique<news::PostFileLookup>(this, [this] { LookupAnswered(); });
  // The handler reads session_, which is made further down, only when an error is reported.
  News->Error = [this](int code) { session_->SocketError(code); };
  news::DownloadProfile profile;
  profile.quitCommand = "Quit";
  // This window is the session's host: the session asks NextArticle for each request and reports
  // back through the overrides the header declares.
  session_ = std::make_unique<news::DownloadSession>(this, *News, std::move(profile),
                                                     static_cast<news::DownloadHost&>(*this));

  // Each link acts in its MouseUp handler; its MouseDown handler only returns true.
  stStart->MouseDown = [this](int x, int y) { return stStart_MouseDown(x, y); };
  stStart->MouseUp = [this](int x, int y) { stStart_MouseUp(x, y); };
  stDelete->MouseDown = [this](int x, int y) { return stDelete_MouseDown(x, y); };
  stDelete->MouseUp = [this](int x, int y) { stDelete_MouseUp(x, y); };
  stHelp->MouseDown = [this](int x, int y) { return stHelp_MouseDown(x, y); };
  stHelp->MouseUp = [this](int x, int y) { stHelp_MouseUp(x, y); };
  stPAR->MouseDown = [this](int x, int y) { return stPAR_MouseDown(x, y); };
  stPAR->MouseUp = [this](int x, int y) { stPAR_MouseUp(x, y); };
  stRAR->MouseDown = [this](int x, int y) { return stRAR_MouseDown(x, y); };
  stRAR->MouseUp = [this](int x, int y) { stRAR_MouseUp(x, y); };
}

orxDownloader::~orxDownloader() = default;

// Registers three methods by name for other modules: one opens a job's window, and two are
// database passes over the jobs' rows.
void orxDownloader::RegisterWindowMethods() {
  std::function<void(int32_t, const fw::FolderItem&, const fw::FolderItem&)> open =
      [](int32_t id, const fw::FolderItem& parts, const fw::FolderItem& downloads) {
        // Init reads ID, fParts and db, so ID and the folders are set before it. When Init finds
        // the job row, it replaces fDownloads with the folder that row names.
        auto* w = new orxDownloader();
        w->RunOpen(false);
        w->ID = id;
        w->fParts = parts;
        w->fDownloads = downloads;
        w->Init();
        w->Show();
      };
  Code::RegisterWindowMethod("orxDownloader.OpenJob", open);
  // ok carries the result of earlier passes: once ok is false, && skips the work, so after one
  // failure no later pass writes.
  Code::RegisterWindowMethod<void(fw::Database&, bool&)>(
      "orxDownloader.RecordEarlierFiles",
      std::function<void(fw::Database&, bool&)>(
          [](fw::Database& db, bool& ok) { ok = ok && news::RecordEarlierFiles(db, EarlierFiles(db)); }));
  Code::RegisterWindowMethod<void(fw::Database&, bool&)>(
      "orxDownloader.RekeyRecords", std::function<void(fw::Database&, bool&)>(
                                        [](fw::Database& db, bool& ok) { ok = ok && RekeyRecords(db); }));
}

// Connects this window's own database and sets up the list's heading; Init returns early when the
// connection failed.
void orxDownloader::Event_Open() {
  db = std::make_unique<fw::Database>();
  db->SetDatabaseFile(Code::GlobalDBPath());
  // With an empty path, Connect is not tried: the message appears and db stays unconnected.
  if (Code::GlobalDBPath().empty() || !db->Connect()) fw::MsgBox("Can't open Drovana.sdb database file.");
  // Shown, so the user can widen a column by its edge to read a long volume name or note.
  List->SetHasHeading(true);
  List->SetHeadings("Filename\tDone?\tTotal Parts\tParts Done\tErrors\tNotes\t");
  List->SetColumnAlignment(0, fw::ListBox::AlignLeft);
  // Columns 1 to 4 hold marks and counts and are centred; columns 0 and 5 hold names and notes and
  // stay left-aligned.
  for (int c = 1; c <= 4; ++c) List->SetColumnAlignment(c, fw::ListBox::AlignCenter);
  List->SetColumnAlignment(5, fw::ListBox::AlignLeft);
}

// Loads the stored job into the window. The RARDownloaders row gives the frame, column widths and
// bytes left. Then come the downloads folder and the PAR and RAR labels. Each RARDownloaderFiles
// row, in TheOrder, adds one list row and feeds the part tallies. Last come the server and group
// names.
void orxDownloader::Init() {
  stServerName->SetText("");
  // Without a database the server line stays empty and the status keeps its first text.
  if (!db || !db->IsConnected()) return;
  const fw::SqlValue id(int64_t{ID});
  auto job = db->Select("Select * from RARDownloaders where ID=?", {id});
  // A job row that is gone, or a failed select, leaves an empty list that is ready to start.
  if (!job || job->Eof()) {
    ShowStatus(kReady);
    return;
  }
  // SetFrame takes top, left, height and width, in the order the columns are read here.
  SetFrame(static_cast<int>(job->Field("Top").IntegerValue()),
           static_cast<int>(job->Field("Left").IntegerValue()),
           static_cast<int>(job->Field("Height").IntegerValue()),
           static_cast<int>(job->Field("Width").IntegerValue()));
  List->SetColumnWidths(job->Field("ColWidths").StringValue());
  // Both values are read as doubles. A job expecting 5000000 bytes with 1200000 completed has
  // 3800000 left.
  BytesLeft = job->Field("ExpectedBytes").DoubleValue() - job->Field("CompletedBytes").DoubleValue();
  TheServerID = static_cast<int32_t>(job->Field("ServersID").IntegerValue());
  TheGroupID = static_cast<int32_t>(job->Field("NewsgroupsID").IntegerValue());
  const std::string path = job->Field("DownloadsPath").StringValue();
  fDownloads = fw::FolderItem::FromAbsolutePath(path);
  // A missing folder is created. The message shows when the path could not be resolved or the
  // creation failed.
  if (fDownloads && !fDownloads->Exists()) fDownloads->CreateAsFolder(fw::MadeFor::User);
  if (!fDownloads || !fDownloads->Exists()) fw::MsgBox("Can't find downloads folder: " + path);
  // What an ended run of this job left of its temporary files; other jobs' names carry their own IDs.
  if (fParts) ::unlink((fParts->AbsolutePath() + "/" + news::RunPartTemp(ID)).c_str());
  if (fDownloads) news::Assembler::RemoveLeftOutput(fDownloads->AbsolutePath(), news::RunOutputTemp(ID));
  ParFile = job->Field("ParFilename").StringValue();
  RarFile = job->Field("RARFilename").StringValue();
  // An assigned name stored with the job replaces the prompt. An empty one keeps the prompt until
  // a candidate row below fills the label.
  if (!ParFile.empty()) stPAR->SetText(ParFile);
  if (!RarFile.empty()) stRAR->SetText(RarFile);
  // The job row's record set is released before the file rows are selected.
  job.reset();

  auto rs =
      db->Select("Select * from RARDownloaderFiles where RARDownloadersID=? Order By TheOrder ASC", {id});
  // Each file row feeds the labels, the list and the tallies.
  for (; rs && !rs->Eof(); rs->MoveNext()) {
    const std::string name = rs->Field("Filename").StringValue();
    // The last candidate in list order is the default; an assigned file always wins.
    const tbxRun::RepairSet candidate = tbxRun::ChooseRepairSet({name});
    // Each candidate row overwrites the label, so with PAR candidates in rows 1 and 3, row 3's
    // name is shown. Only the label changes: ParFile stays empty until the user assigns one.
    if (ParFile.empty() && !candidate.par.empty()) stPAR->SetText(name);
    if (RarFile.empty() && !candidate.rar.empty()) stRAR->SetText(name);
    List->AddRow(std::vector<std::string>{
        name, rs->Field("Done").StringValue(), rs->Field("TotalParts").StringValue(),
        rs->Field("PartsDone").StringValue(), rs->Field("ServerErrors").StringValue(), ""});
    // This hidden key lets FindRow and SaveFileOrder find the row by its ID.
    List->SetCell(List->LastIndex(), 99, rs->Field("ID").StringValue());
    const int64_t id = rs->Field("ID").IntegerValue();
    const int64_t total = rs->Field("TotalParts").IntegerValue();
    // ExpectedParts sums TotalParts over the rows, and both tallies start from the stored
    // PartsDone. For example, rows of 10 parts with 4 done and 20 parts with 5 done give 30
    // expected, 9 done, and Bar1 at 30.
    ExpectedParts += total;
    partsSaved_.SetFile(id, total, rs->Field("PartsDone").IntegerValue());
    partsHandled_.SetFile(id, total, rs->Field("PartsDone").IntegerValue());
    PartsDone = partsHandled_.Done();
    UpdateBar1();
  }
  rs.reset();
  // Once filled, the list shows from its first row.
  List->SetScrollPosition(0);
  List->Refresh();

  // A server or group row that is gone leaves its names empty, and the server line then shows them
  // blank around " - ".
  if (auto s = db->Select("Select * from Servers where ID=?", {fw::SqlValue(int64_t{TheServerID})});
      s && !s->Eof()) {
    TheServerName = s->Field("Name").StringValue();
    TheServerURL = s->Field("URL").StringValue();
    TheServerUsername = s->Field("Username").StringValue();
    TheServerPassword = s->Field("Password").StringValue();
    TheServerPort = static_cast<int32_t>(s->Field("Port").IntegerValue());
  }
  if (auto g = db->Select("Select * from Newsgroups where ID=?", {fw::SqlValue(int64_t{TheGroupID})});
      g && !g->Eof()) {
    TheGroupName = g->Field("Name").StringValue();
    TheGroupGroupname = g->Field("Groupname").StringValue();
  }
  stServerName->SetText(TheServerName + " - " + TheGroupName);
  SetTitle("RAR Downloader " + std::to_string(ID));
  ShowStatus(kReady);
}

// StatusShown, when set, sees every text in the order it is shown.
void orxDownloader::ShowStatus(const std::string& text) {
  stStatus->SetText(text);
  if (StatusShown) StatusShown(text);
}

// An integer percent, rounded down: 1 of 3 parts gives 33. With no expected parts the bar stays at
// 0 instead of dividing by zero.
void orxDownloader::UpdateBar1() { Bar1->SetValue(ExpectedParts > 0 ? PartsDone * 100 / ExpectedParts : 0); }

// Stores each row's position as TheOrder in one batch, finding each row by the ID in column 99.
// Init reads the rows back by TheOrder, so the list order survives reopening.
void orxDownloader::SaveFileOrder() {
  std::vector<Code::SqlStatement> sql;
  for (int r = 0; r < List->ListCount(); ++r)
    sql.emplace_back("Update RARDownloaderFiles Set TheOrder=? where ID=?",
                     std::vector<fw::SqlValue>{int64_t{r}, fw::ValInt64(List->Cell(r, 99))});
  Code::SaveToDB(std::move(sql), Code::kNoCallBack);
}

// Saves progress before releasing the part claims. Then it saves the file order and, when Top() is
// positive, the frame, column widths and the assigned PAR and RAR names.
void orxDownloader::Event_Close() {
  SaveProgress();
  ReleasePartClaims();
  // Queued files are never assembled now: nobody may be kept from them until a restart.
  ReleaseFileClaims();
  SaveFileOrder();
  // With Top() at 0 or less, the stored frame and names are left as they were.
  if (Top() > 0)
    Code::SaveToDB(
        {Code::SqlStatement("Update RARDownloaders Set Top=?, Left=?, Height=?, Width=?, ColWidths=?, "
                            "ParFilename=?, RarFilename=? Where ID=?",
                            {int64_t{Top()}, int64_t{Left()}, int64_t{Height()}, int64_t{Width()},
                             List->ColumnWidths(), ParFile, RarFile, int64_t{ID}})},
        Code::kNoCallBack);
}

// Puts the list back at its place below the status line after each resize.
void orxDownloader::Event_Resized() {
  if (!List) return;  // sizing the window while it is built
  List->SetTop(96 + kGrow);
  List->SetLeft(4);
}

bool orxDownloader::stDelete_MouseDown(int, int) { return true; }

void orxDownloader::stDelete_MouseUp(int, int) {
  // Black while a run or an assembly is under way: the job cannot be deleted from under them.
  if (stDelete->TextColor() == 0x000000 || (myConcat && myConcat->IsRunning())) return;
  DeleteDownloader();
}

// Asks first; Cancel leaves everything as it was.
void orxDownloader::DeleteDownloader() {
  if (fw::MsgBoxOKCancel("Are you sure that you want to delete this Downloader?", "Drovana") !=
      fw::MsgButton::OK)
    return;
  // ScannedPosts go first, because their subselect needs the job's RARDownloaderFiles IDs, which
  // the next statement deletes. The job row goes last.
  Code::SaveToDB(
      {Code::SqlStatement("Delete from ScannedPosts where RARDownloaderFilesID in (Select ID from "
                          "RARDownloaderFiles where RARDownloadersID=?)",
                          {int64_t{ID}}),
       Code::SqlStatement("Delete from RARDownloaderFiles where RARDownloadersID=?", {int64_t{ID}}),
       Code::SqlStatement("Delete from RARDownloaders where ID=?", {int64_t{ID}})},
      Code::kNoCallBack);
  Close();
}

bool orxDownloader::stHelp_MouseDown(int, int) { return true; }

// Opens the help page on the maker's host.
void orxDownloader::stHelp_MouseUp(int, int) { fw::Desktop::ShowURL(Code::MakerHost + kHelpPath); }

bool orxDownloader::stPAR_MouseDown(int, int) { return true; }

void orxDownloader::stPAR_MouseUp(int, int) {
  // With no selection (-1) the label is left alone. Otherwise the selected row's filename is
  // assigned, and Event_Close stores it with the job.
  const int row = List->ListIndex();
  if (row < 0) return;
  ParFile = List->Cell(row, 0);
  stPAR->SetText(ParFile);
}

bool orxDownloader::stRAR_MouseDown(int, int) { return true; }

void orxDownloader::stRAR_MouseUp(int, int) {
  // Works like the PAR label: the selected row's filename becomes RarFile, and it is stored at
  // close.
  const int row = List->ListIndex();
  if (row < 0) return;
  RarFile = List->Cell(row, 0);
  stRAR->SetText(RarFile);
}
