#include "browser_download/fnkDownloader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "app/CodeDatabase.h"
#include "app/CodeGlobals.h"
#include "app/CodeWindowMethods.h"
#include "browser/Fennick.h"
#include "browser/FennickHandOffs.h"
#include "browser_download/fnkConcat.h"
#include "framework/Clock.h"
#include "framework/Database.h"
#include "framework/Desktop.h"
#include "framework/MessageBox.h"
#include "framework/ProgressBar.h"
#include "framework/RecordSet.h"
#include "framework/StaticText.h"
#include "framework/TCPSocket.h"
#include "framework/Text.h"
#include "framework/Timer.h"
#include "framework/Worker.h"
#include "news/Assembly.h"
#include "news/DebugLog.h"
#include "news/PartFile.h"
#include "setup/ServerConnectionError.h"
#include "setup/ServerNNTPError.h"

namespace {

using Event = news::ArticleSession::Event;

constexpr const char* kHelpPath = "/fennick/help_downloader.html?Source=Drovana";
constexpr const char* kAllDone = "All done!";
constexpr const char* kNoFileCreated = "No file created. Old posts may have expired from the server.";
constexpr const char* kBadArticleNumber = "Skipping an entry whose article number is not a number: ";

std::string TwoDigits(int64_t v) {
  std::string s = std::to_string(v);
  return s.size() == 1 ? "0" + s : s;
}

std::string HoursMinutesSeconds(int64_t t) {
  return TwoDigits(t / 3600) + ":" + TwoDigits((t % 3600) / 60) + ":" + TwoDigits(t % 60);
}

// The assembly thread hands this much part text to one worker run.
constexpr size_t kAssemblyBatchBytes = 8 << 20;

// "7-384-912": part number, bytes, article number.
struct Entry {
  int64_t part = 0;
  int64_t bytes = 0;
  std::string article;
};
Entry SplitEntry(const std::string& e) {
  Entry out;
  const size_t a = e.find('-');
  const size_t b = a == std::string::npos ? std::string::npos : e.find('-', a + 1);
  out.part = static_cast<int64_t>(fw::Val(e.substr(0, a)));
  if (a != std::string::npos)
    out.bytes = static_cast<int64_t>(fw::Val(e.substr(a + 1, b == std::string::npos ? b : b - a - 1)));
  if (b != std::string::npos) out.article = e.substr(b + 1);
  return out;
}

}  // namespace

fnkDownloader::fnkDownloader() : fw::Window("fnkDownloader") {
  SetTitle("Downloader");
  SetWidth(376);
  SetHeight(95);
  SetMinSize(376, 95);
  SetMaxSize(2000, 95);
  SetResizable(true);

  auto text = [this](const char* name, int left, int top, int width, const std::string& caption) {
    auto* t = new fw::StaticText(this, name, left, top, width, 17, caption);
    t->SetTextSize(10);
    return t;
  };
  const int lr = fw::LockLeft | fw::LockTop | fw::LockRight;
  const int right = fw::LockTop | fw::LockRight;
  StaticText1 = text("StaticText1", 3, 1, 72, "Filename");
  stFilename = text("stFilename", 78, 1, 240, "");
  stFilename->SetMultiline(true);
  stFilename->SetLocks(lr);
  stHelp = text("stHelp", 322, 1, 50, "Help");
  stHelp->SetTextColor(0x0000FF);
  stHelp->SetLocks(right);
  StaticText3 = text("StaticText3", 3, 20, 72, "Downloading");
  Bar1 = new fw::ProgressBar(this, "Bar1", 78, 21, 240, 14);
  Bar1->SetLocks(lr);
  stBar1 = text("stBar1", 322, 20, 50, "100%");
  stBar1->SetLocks(right);
  stBar2a = text("stBar2a", 3, 39, 72, "Part #1");
  Bar2 = new fw::ProgressBar(this, "Bar2", 78, 40, 240, 14);
  Bar2->SetLocks(lr);
  stBar2 = text("stBar2", 322, 39, 50, "100%");
  stBar2->SetLocks(right);
  stFilesDone = text("stFilesDone", 3, 58, 78, "Files Done: 0");
  stMB = text("stMB", 84, 58, 62, "mb: 0.0");
  stMB->SetHelpTag("Megabytes Downloaded");
  stThroughput = text("stThroughput", 148, 58, 100, "Speed (Kbps):");
  stPeak = text("stPeak", 250, 58, 70, "Peak:");
  stTime = text("stTime", 322, 58, 52, "00:00:00");
  stTime->SetHelpTag("Time Downloading");
  stTime->SetLocks(right);
  stStatus = text("stStatus", 3, 77, 370, "Starting...");
  stStatus->SetLocks(lr);

  News = std::make_unique<fw::TCPSocket>(this);
  News->DataAvailable = [this] { News_DataAvailable(); };
  TheTimer = std::make_unique<fw::Timer>(this, 1000, fw::Timer::ModeOff);
  TheTimer->Action = [this] { TheTimer_Action(); };
  handBack_ = std::make_unique<fw::Timer>(this, 0, fw::Timer::ModeOff);
  handBack_->Action = [this] {
    ThreadFlag = false;
    ResumeWalk();
  };
  stHelp->MouseDown = [this](int x, int y) { return stHelp_MouseDown(x, y); };
  stHelp->MouseUp = [this](int x, int y) { stHelp_MouseUp(x, y); };
  session_ = std::make_unique<news::ArticleSession>(*News);
}

fnkDownloader::~fnkDownloader() = default;

void fnkDownloader::RegisterWindowMethods() {
  Code::RegisterWindowMethod<StartDownloaderMethod>(
      kStartDownloaderMethod, std::function<StartDownloaderMethod>([](const fnkDownloaderStart& s) {
        auto* w = fw::OpenWindow<fnkDownloader>();
        w->ID = s.ID;
        w->TheServerID = static_cast<int32_t>(s.TheServerID);
        w->TheServerName = s.TheServerName;
        w->TheServerURL = s.TheServerURL;
        w->TheServerUsername = s.TheServerUsername;
        w->TheServerPassword = s.TheServerPassword;
        w->TheServerPort = s.TheServerPort;
        w->TheGroupID = static_cast<int32_t>(s.TheGroupID);
        w->TheGroupName = s.TheGroupName;
        w->TheGroupGroupname = s.TheGroupGroupname;
        w->TheExt = s.TheExt;
        w->ExpectedBytes = s.ExpectedBytes;
        w->fParts = s.fParts;
        w->fDownloads = s.fDownloads;
        w->Init(s.ids);
        w->Show();
        w->LogOn();
      }));
}

// ---- Window events ----

void fnkDownloader::Event_Open() {
  db = std::make_unique<fw::Database>();
  db->SetDatabaseFile(Code::GlobalDBPath());
  if (Code::GlobalDBPath().empty() || !db->Connect()) {
    fw::MsgBox("Can't open Drovana.sdb database file.");
    return;
  }
  auto rs = db->Select("Select * from Settings_Fennick");
  if (rs && !rs->Eof()) {
    SetTop(static_cast<int>(rs->Field("DownloaderTop").IntegerValue()));
    SetLeft(static_cast<int>(rs->Field("DownloaderLeft").IntegerValue()));
  }
}

void fnkDownloader::Event_Close() {
  if (Top() >= 1)
    Code::SaveToDB({Code::SqlStatement("Update Settings_Fennick Set DownloaderTop=?, DownloaderLeft=?",
                                       {fw::SqlValue(int64_t{Top()}), fw::SqlValue(int64_t{Left()})})},
                   Code::kNoCallBack);
}

bool fnkDownloader::stHelp_MouseDown(int, int) { return true; }

void fnkDownloader::stHelp_MouseUp(int, int) { fw::Desktop::ShowURL(Code::MakerHost + kHelpPath); }

// ---- Session ----

void fnkDownloader::ClearNewsBuffer() { News->ReadAll(); }

void fnkDownloader::SetDeadline() {
  session_->Deadline().Stamp();
  LastResponse = session_->Deadline().LastResponse();
}

std::string fnkDownloader::Label() const { return "News.DataAvailable " + State; }

void fnkDownloader::WriteDebug(const std::string& where, const std::string& what) {
  news::WriteDebugLine(DebugFile, "fnkDownloader." + where + ": " + what);
}

void fnkDownloader::StartDebugMode() {
  DebugFile = news::StartDebugLog("Fennick-Debug" + std::to_string(ID) + ".txt");
  WriteDebug("StartDebugMode", Code::fnkDebugName);
}

void fnkDownloader::LogOn() {
  SetDeadline();
  TheTimer->SetMode(fw::Timer::ModeMultiple);
  Bar1->SetValue(0);
  Bar1->SetMaximum(static_cast<int64_t>(Article.size()));
  stBar1->SetText("0%");
  Bar2->SetValue(0);
  stBar2->SetText("0%");
  mb = 0;
  stMB->SetText("mb: 0.0");
  stTime->SetText("00:00:00");
  if (Code::DebugOn) StartDebugMode();
  State = "connect";
  session_->Connect({TheServerURL, TheServerPort, TheServerUsername, TheServerPassword});
  SetDeadline();
}

void fnkDownloader::InitGroup() {
  ClearNewsBuffer();
  SetDeadline();
  State = "sent group";
  stStatus->SetText("Selecting group: " + TheGroupGroupname);
  WriteDebug("InitGroup", "Sending Command: GROUP " + TheGroupGroupname);
  if (!session_->SelectGroup(TheGroupGroupname)) StopRun("Can't send a command that contains a line break.");
}

void fnkDownloader::StopRun(const std::string& reply) {
  // A refusal that repeating would not change: say why and stop, rather than sending the same
  // credentials or command again every minute.
  session_->Stop();
  Stopped = true;
  stStatus->SetText(std::string(news::StatusLine(reply)));
  TheTimer->SetMode(fw::Timer::ModeOff);
  if (RunFinished) RunFinished();
}

void fnkDownloader::News_DataAvailable() {
  ServerNNTPError::CloseIfOpen();
  ServerConnectionError::CloseIfOpen();
  const std::string where = Label();
  switch (session_->DataAvailable()) {
    case Event::None:
      return;
    case Event::SentUser:
      SetDeadline();
      State = "sent username";
      stStatus->SetText("Sending username...");
      WriteDebug(where, "Sending command to server: AUTHINFO USER " + TheServerUsername);
      return;
    case Event::SentPassword:
      SetDeadline();
      State = "sent password";
      stStatus->SetText("Sending password...");
      WriteDebug(where, "Sending command to server: AUTHINFO PASS ");
      return;
    case Event::LoggedOn:
      stStatus->SetText("Logged on.");
      WriteDebug(where, "Logged on.");
      InitGroup();
      return;
    case Event::LogOnRefused: {
      const std::string reply = session_->TakeReply();
      if (State == "connect")
        WriteDebug(where, "Error: " + reply);
      else if (State == "sent username")
        WriteDebug("News.DataAvailable connect",
                   "Error when sending username. Response from news server: " + reply);
      else
        WriteDebug("News.DataAvailable sent username",
                   "Error when sending password. Response from news server: " + reply);
      StopRun(reply);
      ServerConnectionError::Report(reply);
      return;
    }
    case Event::GroupSelected:
      stStatus->SetText("Group selected");
      WriteDebug(where, "Group selected");
      GroupSelected();
      return;
    case Event::GroupRefused: {
      const std::string reply = session_->TakeReply();
      WriteDebug(where, reply);
      StopRun(reply);
      return;
    }
    case Event::ArticleArriving:
      SetDeadline();
      State = "receiving article";
      return;
    case Event::ArticleComplete:
      SetDeadline();
      State = "got article";
      stStatus->SetText("Article received.");
      session_->TakeArticle(ArticleBody);
      TotalBytes += static_cast<int64_t>(ArticleBody.size());
      CurrentBytes = TotalBytes;
      GotArticle();
      return;
    case Event::ArticleMissing:
    case Event::ArticleRefused: {
      const std::string code = std::to_string(session_->LastCode());
      session_->TakeReply();
      ++ArticlesMissing;
      stStatus->SetText("Error receiving article: " + code);
      WriteDebug("News.DataAvailable sent article", "Error receiving article: " + code);
      UpdateBar1();
      GetNext();
      return;
    }
  }
}

void fnkDownloader::GroupSelected() {
  OverallStartTick = fw::Ticks();
  ArticleIndex = -1;
  walkWaiting_ = false;
  presentFor_ = -1;
  GetNext();
}

void fnkDownloader::GotArticle() {
  WriteDebug("GotArticle", "Got " + ArticleNo);
  State = "article done";
  UpdateBar1();
  SaveAndDecodePart();
}

void fnkDownloader::TheTimer_Action() {
  UpdateTime();
  if (ThreadFlag) {
    ThreadFlag = false;
    ResumeWalk();
    return;
  }
  // The assembly runs beside the walk. A walk that waits for it asks nothing of the server, so the
  // watchdog stays quiet, and the bar shows the decode.
  if (walkWaiting_) {
    if (Decoding) {
      Bar2->SetMaximum(100);
      double p = 0;
      if (TotalDecodeBytes > 0 && fTemp) p = static_cast<double>(fTemp->Length()) / TotalDecodeBytes * 100;
      if (p > 100) p = 100;
      Bar2->SetValue(static_cast<int64_t>(p));
      stBar2->SetText(fw::Format(p, "##0") + "%");
    }
    return;
  }
  if (Stopped || State.empty()) return;
  news::Watchdog& dog = session_->Deadline();
  if (dog.WarnDue()) {
    const std::string warn = "No response since " + LastResponse.LongTime() + ". Will try to reconnect in " +
                             std::to_string(60 - dog.SecondsSilent()) + " seconds...";
    stStatus->SetText(warn);
    WriteDebug("TheTimer", warn);
  }
  if (dog.ReconnectDue()) {
    WriteDebug("TheTimer", "Calling Reconnect");
    Reconnect();
    return;
  }
  if (State == "receiving article") {
    const int64_t L = static_cast<int64_t>(session_->Buffered());
    const int64_t elapsed = fw::Ticks() - StartTick;
    if (elapsed > 0) {
      Throughput =
          static_cast<int64_t>(static_cast<double>(L) * 8 / (static_cast<double>(elapsed) / 60) / 1024);
      stThroughput->SetText("Speed (Kbps): " + std::to_string(Throughput));
      if (Peak < Throughput) {
        Peak = Throughput;
        stPeak->SetText("Peak: " + std::to_string(Peak));
      }
    }
    if (TheBytes > 0) {
      int64_t p = static_cast<int64_t>(static_cast<double>(L) / static_cast<double>(TheBytes) * 100);
      if (p > 100) p = 100;
      Bar2->SetValue(p);
      stBar2->SetText(std::to_string(p) + "%");
    }
    CurrentBytes = TotalBytes + L;
    stStatus->SetText("Receiving post number " + ArticleNo + ": " +
                      fw::Format(static_cast<double>(L) / 1024, "#,###") + "kb");
  }
}

void fnkDownloader::Reconnect() {
  News->Close();
  ClearNewsBuffer();
  SetDeadline();
  const std::string text = "Trying to reconnect to " + TheServerName + "...";
  stStatus->SetText(text);
  WriteDebug("Reconnect", text);
  State = "connect";
  presentFor_ = -1;
  session_->Connect({TheServerURL, TheServerPort, TheServerUsername, TheServerPassword});
}

void fnkDownloader::UpdateTime() {
  const int64_t e = (fw::Ticks() - OverallStartTick) / 60;
  if (e <= 0 || CurrentBytes <= 0) return;
  const int64_t r = CurrentBytes / e;
  if (r <= 0) return;
  const int64_t t = (ExpectedBytes - CurrentBytes) / r;
  if (t < 0) return;
  stTime->SetText(HoursMinutesSeconds(t));
}

void fnkDownloader::UpdateBar1() {
  Bar1->SetValue(ArticleIndex + 1);
  if (Article.empty()) return;
  stBar1->SetText(std::to_string(std::lround(static_cast<double>(ArticleIndex + 1) /
                                             static_cast<double>(Article.size()) * 100)) +
                  "%");
}

// ---- The walk and the part files ----

void fnkDownloader::Init(const std::vector<std::string>& ids) {
  stFilename->SetText("");
  if (!db || !db->IsConnected()) return;
  for (const std::string& id : ids) {
    const int64_t n = static_cast<int64_t>(fw::Val(id));
    auto rs = db->Select("Select * from Files where ID=?", {fw::SqlValue(n)});
    if (!rs || rs->Eof()) continue;  // deleted meanwhile: nothing to fetch
    for (const std::string& entry : fw::Split(rs->Field("Parts").StringValue(), ",")) {
      if (entry.empty()) continue;
      Article.push_back(entry);
      FilesID.push_back(n);
    }
  }
}

void fnkDownloader::GetNext() {
  // A loop, not a recursion: a walk may skip thousands of entries in a row.
  for (;;) {
    if (ArticleIndex < static_cast<int32_t>(Article.size())) ++ArticleIndex;
    if (ArticleIndex >= static_cast<int32_t>(Article.size())) {
      // Files still being decoded end the run with their hand-back.
      if (AssemblyIdle())
        Finish();
      else
        walkWaiting_ = true;
      return;
    }
    if (!GetArticle()) return;
  }
}

std::string fnkDownloader::PartName(int64_t part) const {
  return news::PartFileName(currentFilesID_, TheFilename, part);
}

bool fnkDownloader::PartPresent(int64_t part) const {
  return ::access((fParts->AbsolutePath() + "/" + PartName(part)).c_str(), F_OK) == 0;
}

bool fnkDownloader::AllPartsPresent() {
  if (presentFor_ != currentFilesID_) {
    presentFor_ = currentFilesID_;
    present_.clear();
    for (int64_t i = 1; i <= TotalParts; ++i)
      if (PartPresent(i)) present_.insert(i);
  }
  return static_cast<int64_t>(present_.size()) >= TotalParts && TotalParts > 0;
}

void fnkDownloader::SkipEntry(const std::string& where, const std::string& status, const std::string& log) {
  stStatus->SetText(status);
  WriteDebug(where, log);
  UpdateBar1();
}

bool fnkDownloader::GetArticle() {
  if (fParts && !fParts->Exists()) fParts->CreateAsFolder();
  if (fDownloads && !fDownloads->Exists()) fDownloads->CreateAsFolder();
  const int64_t filesID = FilesID[static_cast<size_t>(ArticleIndex)];
  auto rs =
      db ? db->Select("Select TotalParts, Filename, Status from Files where ID=?", {fw::SqlValue(filesID)})
         : nullptr;
  if (!rs || rs->Eof() || !fParts || !fDownloads) return true;  // the row was deleted during the run
  TotalParts = static_cast<int32_t>(rs->Field("TotalParts").IntegerValue());
  TheFilename = rs->Field("Filename").StringValue();
  currentStatus_ = rs->Field("Status").StringValue();
  currentFilesID_ = filesID;
  const Entry entry = SplitEntry(Article[static_cast<size_t>(ArticleIndex)]);
  PartNo = static_cast<int32_t>(entry.part);
  TheBytes = entry.bytes;
  ArticleNo = entry.article;
  const std::string n = PartName(PartNo);

  if (queued_.count(filesID) || finished_.count(filesID) || failed_.count(filesID)) {
    UpdateBar1();
    return true;
  }
  if (AllPartsPresent()) {
    WriteDebug("GetArticle", "Found all the parts for: " + TheFilename);
    return StartAssembly();
  }
  if (present_.count(PartNo)) {
    const auto part = fParts->Child(n);
    TotalBytes += part ? part->Length() : 0;
    CurrentBytes = TotalBytes;
    SkipEntry("GetArticle", "Skipping post " + ArticleNo + ". File exists in Parts folder.",
              "Skipping post " + ArticleNo + ". File already present in Parts folder: " + n);
    return true;
  }
  // A file of this name in the downloads folder is this post's only when its row says it was
  // downloaded; another post of the same name is fetched and gets a free name.
  const auto done = fDownloads->Child(TheFilename);
  if (done && done->Exists() && currentStatus_ == "Downloaded") {
    if (lastCountedFile_ != filesID) TotalBytes += done->Length();
    lastCountedFile_ = filesID;
    CurrentBytes = TotalBytes;
    SkipEntry("GetArticle", "Skipping post " + ArticleNo + ". File exists in Download folder.",
              "Skipping post " + ArticleNo + ". File already present in Download folder: " + TheFilename);
    return true;
  }
  // Parts beyond the file's count are never joined: fetching them would only cost time.
  if (PartNo < 1 || PartNo > TotalParts) {
    UpdateBar1();
    return true;
  }
  if (!news::IsArticleNumber(ArticleNo)) {
    SkipEntry("GetArticle", kBadArticleNumber + ArticleNo, kBadArticleNumber + ArticleNo);
    return true;
  }
  PartFileName = n;
  stFilename->SetText(TheFilename);
  stBar2a->SetText("Part #" + std::to_string(PartNo));
  ClearNewsBuffer();
  ArticleBody.clear();
  Bar2->SetMaximum(100);
  Bar2->SetValue(0);
  stBar2->SetText("0%");
  StartTick = fw::Ticks();
  SetDeadline();
  State = "sent article";
  stStatus->SetText("Requesting post number: " + ArticleNo);
  WriteDebug("GetArticle", "Sending Command: ARTICLE " + ArticleNo);
  session_->RequestArticle(ArticleNo);
  return false;
}

void fnkDownloader::SaveAndDecodePart() {
  WriteDebug("SaveAndDecodePart", "Saving: " + PartFileName);
  stStatus->SetText("Saving " + PartFileName + "...");
  if (!fParts->Exists()) fParts->CreateAsFolder();
  if (ArticleBody.find("=ybegin", 0) < 5000)
    WriteDebug("SaveAndDecodePart", "Detected yEnc file: " + PartFileName);
  // The walk goes on first, so the server already sends the next article while this one is stored.
  // The part counts as present meanwhile: nothing can read it before this handler has written it, as
  // the assembly thread runs only once the event loop has the hand again.
  const std::string name = PartFileName;
  const int64_t filesID = currentFilesID_;
  std::string body;
  body.swap(ArticleBody);
  AllPartsPresent();
  present_.insert(PartNo);
  Bar2->SetValue(100);
  stBar2->SetText("100%");
  bool goOn = true;
  if (!AllPartsPresent()) {
    WriteDebug("SaveAndDecodePart", "Did not find all the parts for: " + TheFilename);
  } else {
    WriteDebug("SaveAndDecodePart", "Found all the parts for: " + TheFilename);
    goOn = StartAssembly();
  }
  const int32_t partNo = PartNo;
  if (goOn) GetNext();

  const int64_t received = static_cast<int64_t>(body.size());
  if (news::WritePartFile(fParts->AbsolutePath(), "dvtemppart" + std::to_string(ID) + ".txt", name, body)) {
    ++ArticlesSaved;
    BytesSaved += received;
    mb += static_cast<double>(received) / 1024 / 1024;
    stMB->SetText("mb: " + fw::Format(mb, "##0.0"));
  } else {
    // Not stored after all: the file is not assembled in this run.
    if (presentFor_ == filesID) present_.erase(partNo);
    if (queued_.erase(filesID))
      std::erase_if(assemblyQueue_, [filesID](const AssemblyJob& j) { return j.filesID == filesID; });
    if (!finishedOnce_) stStatus->SetText("Could not save " + name + ".");
  }
  body.clear();
  ArticleBody.swap(body);  // its room is the socket's next receive buffer
}

bool fnkDownloader::StartAssembly() {
  queued_.insert(currentFilesID_);
  assemblyQueue_.push_back({currentFilesID_, TheFilename, TotalParts});
  if (!assemblyRunning_) {
    assemblyRunning_ = true;
    ThreadFlag = false;
    myConcat.Start(this);
  }
  if (assemblyQueue_.size() <= kMaxQueued) return true;
  walkWaiting_ = true;
  return false;
}

void fnkDownloader::HandBack() { handBack_->SetMode(fw::Timer::ModeSingle); }

void fnkDownloader::ResumeWalk() {
  if (!walkWaiting_ || finishedOnce_) return;
  const bool pastEnd = ArticleIndex + 1 >= static_cast<int32_t>(Article.size());
  if (pastEnd ? !AssemblyIdle() : assemblyQueue_.size() > kMaxQueued) return;
  walkWaiting_ = false;
  WriteDebug("TheTimer", "Thread done. Calling GetNext...");
  GetNext();
}

void fnkDownloader::ShowAssembly(const std::string& stage, const std::string& status) {
  if (!walkWaiting_) return;
  stBar2a->SetText(stage);
  stStatus->SetText(status);
}

// ---- Assembly, decoding and the end of the run ----

bool fnkDownloader::Assemble() {
  if (assemblyQueue_.empty()) {
    assemblyRunning_ = false;
    return false;
  }
  const AssemblyJob job = assemblyQueue_.front();
  assemblyQueue_.pop_front();
  Encoding.clear();
  Assembling = true;
  WriteDebug("Assemble", "Beginning to assemble: " + job.name);
  TotalDecodeBytes = 0;
  news::Assembler assembler(fParts->AbsolutePath(), fDownloads->AbsolutePath(),
                            news::AssembledTextName(job.filesID, job.name),
                            "dvtemp" + std::to_string(ID) + TheExt);
  bool ok = true;
  int32_t encodingPart = 0;  // the part that told the encoding
  const std::string folder = fParts->AbsolutePath();
  try {
    for (int32_t next = 1; next <= job.parts && ok;) {
      // Reading and decoding run on a worker, a few megabytes at a time, so the walk's socket keeps
      // being served meanwhile and starting the worker costs little beside the work.
      const int32_t first = next;
      fw::RunInWorker([&] {
        for (size_t bytes = 0; next <= job.parts && ok && bytes < kAssemblyBatchBytes; ++next) {
          const auto text =
              news::ReadPartFile(folder + "/" + news::PartFileName(job.filesID, job.name, next));
          ok = text && assembler.AddPart(*text);
          if (ok && encodingPart == 0 && !assembler.Encoding().empty()) encodingPart = next;
          bytes += text ? text->size() : 0;
        }
      });
      for (int32_t i = first; i < next; ++i) {
        WriteDebug("Assemble", "Working on: " + news::PartFileName(job.filesID, job.name, i));
        if (!Encoding.empty() || (!ok && i == next - 1)) continue;
        if (i == encodingPart) Encoding = assembler.Encoding();
        WriteDebug("Assemble", "Encoding for part " + std::to_string(i) + " is: " + Encoding);
      }
      TotalDecodeBytes = static_cast<double>(assembler.JoinedBytes());
      ShowAssembly("Assembling", "Assembling: " + job.name);
      if (walkWaiting_) {
        const int32_t done = std::min(next, job.parts);
        Bar2->SetMaximum(job.parts);
        Bar2->SetValue(done);
        stBar2->SetText(fw::Format(static_cast<double>(done) / job.parts, "##%"));
      }
    }
  } catch (const fw::Killed&) {
    // yEnc parts are decoded as they are added, so the half-made output goes too; the parts stay.
    assembler.RemoveWorkFiles();
    throw;
  }
  Assembling = false;
  if (!ok) {
    assembler.RemoveWorkFiles();
    failed_.insert(job.filesID);
    ++FilesFailed;
    const std::string text = "Could not read the parts of " + job.name + ". They stay in the parts folder.";
    stStatus->SetText(text);
    WriteDebug("Assemble", text);
    return true;
  }
  Decode(assembler, job);
  return true;
}

void fnkDownloader::Decode(news::Assembler& assembler, const AssemblyJob& job) {
  const std::string& name = job.name;
  ShowAssembly("Decoding", "Decoding: " + name);
  fTemp = fw::FolderItem::FromAbsolutePath(assembler.TempOutput().string());
  if (fw::EqualsText(Encoding, "yEnc")) WriteDebug("Decode", "Decoding yEnc file: " + name);
  if (fw::EqualsText(Encoding, "UU")) WriteDebug("Decode", "Decoding UU file: " + name);
  Decoding = true;
  news::AssemblyResult result;
  try {
    fw::RunInWorker([&] { result = assembler.Finish(name, {}); }, [&] { assembler.RequestStop(); });
  } catch (const fw::Killed&) {
    assembler.RemoveWorkFiles();  // the window closed: the parts stay for a later run
    throw;
  }
  Decoding = false;
  assembler.RemoveWorkFiles();
  if (result.outcome != news::ArticleOutcome::Finished) {
    failed_.insert(job.filesID);
    ++FilesFailed;
    // Damaged parts go, so that a later download fetches them anew; the others stay.
    const std::string folder = fParts->AbsolutePath();
    fw::RunInWorker([&] {
      for (int64_t n : result.fetchAgain)
        ::unlink((folder + "/" + news::PartFileName(job.filesID, name, n)).c_str());
    });
    const std::string text = "Decoding failed: " + name + " (" + result.problem + "). " +
                             (result.fetchAgain.empty() ? "Its parts stay in the parts folder."
                                                        : "Its damaged parts will be fetched again.");
    stStatus->SetText(text);
    WriteDebug("Decode", text);
    return;
  }
  WriteDebug("Decode", name + " created. Encoding was " + result.encoding +
                           ". Bytes = " + fw::Format(static_cast<double>(result.bytes), "###,###,###,###"));
  finished_.insert(job.filesID);
  ++FilesCreated;
  ++FilesDone;
  stFilesDone->SetText("Files Done: " + std::to_string(FilesDone));
  Code::SaveToDB(
      {Code::SqlStatement("Update Files Set Status='Downloaded' where ID=?", {fw::SqlValue(job.filesID)})},
      Code::kNoCallBack);
  if (Code::fnkOpen)
    Code::CallWindowMethod<void(int32_t)>("Fennick.MarkAsRead", static_cast<int32_t>(job.filesID));
  // Last, so that a window closed meanwhile leaves a file recorded as downloaded, never a made file
  // whose row still asks for it.
  const std::string parts = fParts->AbsolutePath();
  fw::RunInWorker([&] {
    for (int32_t i = 1; i <= job.parts; ++i)
      ::unlink((parts + "/" + news::PartFileName(job.filesID, name, i)).c_str());
  });
}

void fnkDownloader::Finish() {
  if (finishedOnce_) return;
  finishedOnce_ = true;
  WriteDebug("Finish", "All done.");
  std::string done = kAllDone;
  if (FilesFailed > 0)
    done += " " + std::to_string(FilesFailed) + (FilesFailed == 1 ? " file" : " files") +
            " could not be decoded; the good parts stay in the parts folder.";
  stStatus->SetText(done);
  Bar2->SetValue(100);
  stBar2->SetText("100%");
  TheTimer->SetMode(fw::Timer::ModeOff);
  if (FilesCreated > 0) {
    // The setting is read from the database rather than from the browser, which must not be opened
    // again just to ask.
    bool open = true;
    if (db && db->IsConnected()) {
      auto rs = db->Select("Select Future2 from Settings_Fennick");
      if (rs && !rs->Eof()) open = rs->Field("Future2").StringValue() != "n";
    }
    if (open && fDownloads && fDownloads->Exists()) fw::Desktop::OpenFolder(fDownloads->AbsolutePath());
  } else if (FilesFailed == 0) {
    stStatus->SetText(kNoFileCreated);
  }
  const int64_t e = (fw::Ticks() - OverallStartTick) / 60;
  stTime->SetText(HoursMinutesSeconds(e < 0 ? 0 : e));
  if (RunFinished) RunFinished();
}
