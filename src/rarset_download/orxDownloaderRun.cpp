// A RAR-set job's run: the session on the shared article engine, the one-second tick, the file loop
// with its part files and claims, the assembly of each complete file, and the end of a run with its
// repair hand-off.
#include <unistd.h>

#include <algorithm>

#include "app/CodeDatabase.h"
#include "app/CodeGlobals.h"
#include "app/CodeWindowMethods.h"
#include "framework/Application.h"
#include "framework/Clock.h"
#include "framework/Database.h"
#include "framework/Desktop.h"
#include "framework/ListBox.h"
#include "framework/ProgressBar.h"
#include "framework/RecordSet.h"
#include "framework/StaticText.h"
#include "framework/TCPSocket.h"
#include "framework/Text.h"
#include "framework/Timer.h"
#include "framework/Worker.h"
#include "news/ArticleSession.h"
#include "news/Assembly.h"
#include "news/DebugLog.h"
#include "news/PartFile.h"
#include "news/PartList.h"
#include "nzb/TibbexRun.h"
#include "rarset/Orvex.h"
#include "rarset_download/orxDownloader.h"
#include "setup/ServerConnectionError.h"
#include "setup/ServerNNTPError.h"
#include "toolkit/CodeActiveFiles.h"
#include "toolkit/CodeBody.h"
#include "toolkit/CodeModule.h"
#include "toolkit/CodeSubject.h"
#include "toolkit/CodeText.h"

namespace {

using Event = news::ArticleSession::Event;

constexpr const char* kExpired = "423 - post probably expired or removed from server.";
constexpr uint32_t kBlue = 0x0000FF;

// The assembly thread hands this much part text to one worker run.
constexpr size_t kAssemblyBatchBytes = 8 << 20;

}  // namespace

bool orxDownloader::Running() const { return stStart->Text() == "Stop"; }

void orxDownloader::SetLinkColours(bool running) { stDelete->SetTextColor(running ? 0x000000 : kBlue); }

// ---- Start and Stop ----

bool orxDownloader::stStart_MouseDown(int, int) { return true; }

void orxDownloader::stStart_MouseUp(int, int) {
  if (Running()) {
    stStart->SetText("Start");
    SetLinkColours(false);
    StopScanning();
    return;
  }
  SessionStartTick = fw::Ticks();
  SessionBytes = 0;
  CurrentBytes = 0;
  TotalErrors = 0;
  if (!FirstStartDone) {
    FirstStartDone = true;
    OverallStartTick = fw::Ticks();
    stStart->SetText("Stop");
    LogOn();
    return;
  }
  for (int r = 0; r < List->ListCount(); ++r) {
    if (fw::EqualsText(List->Cell(r, 1), "No")) {
      stStart->SetText("Stop");
      LogOn();
      return;
    }
  }
  fw::Beep();
  Stop();
}

void orxDownloader::LogOn() {
  SaveFileOrder();
  if (List->ListCount() == 0) {
    ShowStatus("Database busy; close this window and try again.");
    return;
  }
  Files.clear();
  for (int r = 0; r < List->ListCount(); ++r)
    Files.push_back(static_cast<int32_t>(fw::ValInt64(List->Cell(r, 99))));
  FilesIndex = -1;
  Reconecting = false;
  loopWaiting_ = pastEnd_ = false;
  SetLinkColours(true);
  SetDeadline();
  TheTimer->SetMode(fw::Timer::ModeMultiple);
  Bar2->SetValue(0);
  mb = 0;
  stMB->SetText("mb: 0.0");
  stTime->SetText("00:00:00");
  if (Code::DebugOn) StartDebugMode();
  const std::string text = "Connecting to " + TheServerURL + "...";
  ShowStatus(text);
  WriteDebug("LogOn", text);
  State = "connect";
  session_->Connect({TheServerURL, TheServerPort, TheServerUsername, TheServerPassword});
}

void orxDownloader::ClearNewsBuffer() { News->ReadAll(); }

void orxDownloader::SetDeadline() {
  session_->Deadline().Stamp();
  LastResponse = session_->Deadline().LastResponse();
}

void orxDownloader::ReleasePartClaim() {
  if (!PartFileName.empty()) Code::RemoveFromActiveFiles(PartFileName);
}

void orxDownloader::StopScanning() {
  loopWaiting_ = pastEnd_ = false;  // queued files are still assembled, but the loop does not go on
  ClearNewsBuffer();
  SetDeadline();
  ShowStatus("Signing off...");
  State = "sent quit";
  session_->Stop();
  ReleasePartClaim();
  WriteDebug("StopScanning", "Sending command: Quit");
  if (News->IsConnected()) {
    News->Write("Quit\r\n");
  } else {
    Stop();
  }
}

void orxDownloader::Stop() { EndSession("Done."); }

// Ends the session here: no more commands, the connection closed, the links back.
void orxDownloader::EndSession(const std::string& status) {
  TheTimer->SetMode(fw::Timer::ModeOff);
  SaveProgress();
  loopWaiting_ = pastEnd_ = false;
  ReleasePartClaim();
  session_->Stop();
  News->Close();
  stStart->SetText("Start");
  SetLinkColours(false);
  State = "logged off";
  ShowStatus(status);
  if (RunFinished) RunFinished();
}

// ---- Debug log ----

void orxDownloader::StartDebugMode() {
  DebugFile = news::StartDebugLog("Orvex-Debug" + std::to_string(ID) + ".txt");
  WriteDebug("StartDebugMode", Code::orxDebugName);
}

void orxDownloader::WriteDebug(const std::string& where, const std::string& what) {
  news::WriteDebugLine(DebugFile, "orxDownloader." + where + ": " + what);
}

// ---- Replies ----

void orxDownloader::News_DataAvailable() {
  ServerConnectionError::CloseIfOpen();
  ServerNNTPError::CloseIfOpen();
  if (fw::EqualsText(State, "sent quit")) {
    Stop();
    return;
  }
  if (State.empty() || fw::EqualsText(State, "logged off")) return;
  const std::string where = "News.DataAvailable " + State;
  switch (session_->DataAvailable()) {
    case Event::None:
      return;
    case Event::SentUser:
      SetDeadline();
      State = "sent username";
      ShowStatus("Sending username...");
      WriteDebug(where, "Sending command to server: AUTHINFO USER " + TheServerUsername);
      return;
    case Event::SentPassword:
      SetDeadline();
      State = "sent password";
      ShowStatus("Sending password...");
      WriteDebug(where, "Sending command to server: AUTHINFO PASS ");  // never the password itself
      return;
    case Event::LoggedOn:
      SetDeadline();
      ShowStatus("Logged on.");
      WriteDebug(where, "Logged on.");
      InitGroup();
      return;
    case Event::LogOnRefused: {
      const std::string reply = session_->TakeReply();
      const std::string line(news::StatusLine(reply));
      if (fw::EqualsText(State, "sent username"))
        WriteDebug(where, "Error when sending username. Response from news server: " + reply);
      else if (fw::EqualsText(State, "sent password"))
        WriteDebug(where, "Error when sending password. Response from news server: " + reply);
      else
        WriteDebug(where, "Error: " + reply);
      // The same greeting, name or password would be refused again: stop rather than retry every minute.
      EndSession(line);
      ServerConnectionError::Report(line);
      return;
    }
    case Event::GroupSelected:
      SetDeadline();
      ShowStatus("Group selected");
      WriteDebug(where, "Group selected");
      GroupSelected();
      return;
    case Event::GroupRefused: {
      // The watchdog connects again a minute later and asks for the group anew.
      const std::string reply = session_->TakeReply();
      ShowStatus(std::string(news::StatusLine(reply)));
      WriteDebug(where, "Error: " + reply);
      return;
    }
    case Event::ArticleArriving:
      SetDeadline();
      State = "receiving article";
      return;
    case Event::ArticleComplete:
      SetDeadline();
      State = "got article";
      ShowStatus("Article received.");
      session_->TakeArticle(ArticleBody);
      SessionBytes += static_cast<double>(ArticleBody.size());
      CurrentBytes = SessionBytes;
      GotArticle();
      return;
    case Event::ArticleMissing:
    case Event::ArticleRefused: {
      // Any answer but an article counts against the post, so a one-line refusal cannot stall the run.
      const std::string code = std::to_string(session_->LastCode());
      session_->TakeReply();
      SetDeadline();
      ShowStatus("Error receiving article: " + code);
      WriteDebug("News.DataAvailable sent article", "Error receiving article: " + code);
      RecordError(code);
      ++PartsDone;
      UpdateBar1();
      GetNextArticle();
      return;
    }
  }
}

void orxDownloader::InitGroup() {
  ClearNewsBuffer();
  SetDeadline();
  State = "sent group";
  ShowStatus("Selecting group: " + TheGroupGroupname);
  WriteDebug("InitGroup", "Sending Command: GROUP " + TheGroupGroupname);
  // A stored name that could change the command is never sent.
  if (!session_->SelectGroup(TheGroupGroupname)) EndSession("Selecting group: " + TheGroupGroupname);
}

void orxDownloader::GroupSelected() { GetNextFile(); }

// ---- The tick ----

void orxDownloader::TheTimer_Action() {
  UpdateTime();
  SaveProgress();
  if (ThreadFlag) {
    ThreadFlag = false;
    ResumeLoop();
    return;
  }
  // While the loop waits for the assembly no command is outstanding, so silence means nothing.
  if (loopWaiting_) {
    if (Decoding && TotalDecodeBytes > 0 && fTemp)
      Bar2->SetValue(std::min<int64_t>(
          100, static_cast<int64_t>(static_cast<double>(fTemp->Length()) / TotalDecodeBytes * 100)));
    return;
  }
  if (State.empty() || fw::EqualsText(State, "logged off")) return;
  news::Watchdog& dog = session_->Deadline();
  if (dog.WarnDue()) {
    if (fw::EqualsText(State, "sent quit")) {
      Stop();
      return;
    }
    const std::string warn = "No response since " + LastResponse.LongTime() + ". Will try to reconnect in " +
                             std::to_string(60 - dog.SecondsSilent()) + " seconds...";
    ShowStatus(warn);
    WriteDebug("TheTimer", warn);
  }
  if (dog.ReconnectDue()) {
    WriteDebug("TheTimer", "Calling Reconnect");
    Reconnect();
    return;
  }
  if (!fw::EqualsText(State, "receiving article")) return;
  const int64_t b = static_cast<int64_t>(session_->Buffered());
  if (const auto kbps = tbxRun::Kbps(b, fw::Ticks() - StartTick)) {
    Throughput = *kbps;
    stThroughput->SetText("Speed (Kbps): " + std::to_string(Throughput));
    if (Peak < Throughput) {
      Peak = Throughput;
      stPeak->SetText("Peak: " + std::to_string(Peak));
    }
  }
  if (TheBytes > 0) Bar2->SetValue(std::min<int64_t>(100, b * 100 / TheBytes));
  CurrentBytes = SessionBytes + static_cast<double>(b);
  ShowStatus("Receiving post: " + fw::Format(static_cast<double>(b) / 1024, "#,###") +
             "kb - Part: " + std::to_string(PartNo) + " - " + TheFilename);
}

void orxDownloader::UpdateTime() {
  const auto left = tbxRun::TimeLeft(fw::Ticks() - SessionStartTick, CurrentBytes, BytesLeft);
  if (left) stTime->SetText(*left);
}

void orxDownloader::Reconnect() {
  Reconecting = true;
  ReleasePartClaim();
  News->Close();
  ClearNewsBuffer();
  SetDeadline();
  const std::string text = "Trying to reconnect to " + TheServerName + "...";
  ShowStatus(text);
  WriteDebug("Reconnect", text);
  State = "connect";
  session_->Connect({TheServerURL, TheServerPort, TheServerUsername, TheServerPassword});
}

// ---- The file loop ----

int orxDownloader::FindRow(const std::string& name) const {
  for (int r = 0; r < List->ListCount(); ++r)
    if (fw::EqualsText(List->Cell(r, 0), name)) return r;
  return -1;
}

std::string orxDownloader::PartName(int64_t part) const {
  return news::PartFileName(TheFilesID, TheFilename, part);
}

bool orxDownloader::AllPartsPresent() const {
  return !numbers_.empty() &&
         std::includes(present_.begin(), present_.end(), numbers_.begin(), numbers_.end());
}

void orxDownloader::GetNextFile() {
  ReleasePartClaim();
  // A reconnect repeats the current file; its saved parts are skipped.
  if (Reconecting) {
    if (FilesIndex == -1) FilesIndex = 0;
    Reconecting = false;
  } else {
    ++FilesIndex;
  }
  if (FilesIndex >= static_cast<int32_t>(Files.size())) {
    PastLastFile();
    return;
  }
  LoadNextFile();
}

void orxDownloader::PastLastFile() {
  // The run is told only once every queued file has its outcome.
  if (!AssemblyIdle()) {
    pastEnd_ = true;
    WaitForAssembly();
    return;
  }
  Finish();
}

void orxDownloader::LoadNextFile() {
  // A loop rather than a recursion: a job may pass over many finished files in a row.
  for (; FilesIndex < static_cast<int32_t>(Files.size()); ++FilesIndex) {
    auto rs = db->Select("Select * From RARDownloaderFiles where ID=?",
                         {int64_t{Files[static_cast<size_t>(FilesIndex)]}});
    if (!rs || rs->Eof()) continue;
    const std::string name = rs->Field("Filename").StringValue();
    const int row = FindRow(name);
    auto note = [&](const std::string& text, const std::string& log) {
      if (row >= 0) {
        List->SetListIndex(row);
        List->SetCell(row, 5, text);
      }
      WriteDebug("LoadNextFile", log + name);
    };
    if (fw::EqualsText(rs->Field("Done").StringValue(), "Yes")) {
      note("File already done.", "File already done: ");
      continue;
    }
    const auto inDownloads = fDownloads ? fDownloads->Child(name) : std::nullopt;
    if (!inDownloads || inDownloads->Exists()) {
      note("File present in Downloads folder.", "File present in Downloads folder: ");
      continue;
    }
    RARDownloaderFilesID = static_cast<int32_t>(rs->Field("ID").IntegerValue());
    TheFilesID = static_cast<int32_t>(rs->Field("FilesID").IntegerValue());
    TheFilename = name;
    TotalParts = static_cast<int32_t>(rs->Field("TotalParts").IntegerValue());
    FileComplete = fw::EqualsText(rs->Field("Complete").StringValue(), "y");
    Article = ParsePartList(rs->Field("Parts").StringValue());
    rs.reset();
    ArticleIndex = -1;
    numbers_.clear();
    present_.clear();
    for (const PartEntry& e : Article) {
      numbers_.insert(e.part);
      LargestPartNo = static_cast<int32_t>(std::max<int64_t>(LargestPartNo, e.part));
    }
    WriteDebug("LoadNextFile", std::to_string(Article.size()) + " article numbers in Article array.");
    // Whether each part is on disk is looked up once per file; saving a part adds it.
    for (int64_t n : numbers_)
      if (::access((fParts->AbsolutePath() + "/" + PartName(n)).c_str(), F_OK) == 0) present_.insert(n);
    if (row >= 0) List->SetListIndex(row);
    LookForParts();
    return;
  }
  PastLastFile();
}

void orxDownloader::LookForParts() {
  // Counted over the file's own part list, so a part numbered 0 or a leftover part of an earlier post
  // of the same name neither blocks nor joins the file.
  if (!AllPartsPresent() || static_cast<int64_t>(present_.size()) < TotalParts) {
    WriteDebug("LookForParts", "Did not find all the parts for: " + TheFilename);
    GetNextArticle();
    return;
  }
  if (FileComplete || Code::CombineIncompleteFiles) {
    StartConcat();
    return;
  }
  WriteDebug("LookForParts",
             "Found all the parts for: " + TheFilename + ". Parts left in parts folder and not combined.");
  GetNextArticle();  // every entry finds its part file, so the loop goes on to the next file
}

void orxDownloader::GetNextArticle() {
  ReleasePartClaim();
  PartFileName.clear();
  ++ArticleIndex;
  GetArticle();
}

void orxDownloader::GetArticle() {
  if (ArticleIndex < 0) ArticleIndex = 0;
  for (; ArticleIndex < static_cast<int32_t>(Article.size()); ++ArticleIndex) {
    const PartEntry& e = Article[static_cast<size_t>(ArticleIndex)];
    PartNo = static_cast<int32_t>(e.part);
    TheBytes = e.bytes;
    ArticleNo = e.article;
    const std::string n = PartName(PartNo);
    if (present_.count(PartNo)) {
      ShowStatus("Skipping post " + ArticleNo + ". File exists in Parts folder.");
      continue;
    }
    const auto done = fDownloads->Child(TheFilename);
    if (!done || done->Exists()) continue;
    if (Code::InActiveFiles(n) || Code::InActiveFiles(TheFilename)) continue;
    // An article number that could change the command is never sent: the post counts as failed.
    if (!news::IsArticleNumber(ArticleNo)) {
      RecordError("article number not usable");
      continue;
    }
    if (!Code::AddToActiveFiles(n)) continue;
    PartFileName = n;
    ClearNewsBuffer();
    ArticleBody.clear();
    StartTick = fw::Ticks();
    SetDeadline();
    State = "sent article";
    stBar2a->SetText("Downloading");
    Bar2->SetMaximum(100);
    Bar2->SetValue(0);
    ShowStatus("Requesting post number: " + ArticleNo);
    WriteDebug("GetArticle", "Sending Command: ARTICLE " + ArticleNo);
    session_->RequestArticle(ArticleNo);
    return;
  }
  WriteDebug("GetArticle", "Found all parts for " + TheFilename + ". Going to next file.");
  GetNextFile();
}

void orxDownloader::GotArticle() {
  WriteDebug("GotArticle", "Got " + ArticleNo);
  State = "article done";
  SaveAndDecodePart();
}

void orxDownloader::SaveAndDecodePart() {
  WriteDebug("SaveAndDecodePart", "Saving: " + PartFileName);
  ShowStatus("Saving " + PartFileName + "...");
  if (!fParts->Exists()) fParts->CreateAsFolder();
  if (ArticleBody.find("=ybegin") < 5000)
    WriteDebug("SaveAndDecodePart", "Detected yEnc file: " + PartFileName);
  // Every article loses the server's doubled leading dots, whatever its encoding.
  const bool saved = news::WritePartFile(fParts->AbsolutePath(), "dvtemppart" + std::to_string(ID) + ".txt",
                                         PartFileName, ArticleBody);
  ReleasePartClaim();
  Bar2->SetValue(100);
  if (!saved) {
    const std::string text = "Could not save " + PartFileName + ".";
    ShowStatus(text);
    WriteDebug("SaveAndDecodePart", text);
    ArticleBody.clear();
    GetNextArticle();
    return;
  }
  present_.insert(PartNo);
  const double n = static_cast<double>(ArticleBody.size());
  // Stored with the next tick's batch: a writer per part would hold up the connection's reads.
  savedBytes_ += n;
  ++savedParts_[RARDownloaderFilesID];
  BytesLeft -= n;
  mb += n / 1024 / 1024;
  stMB->SetText("mb: " + fw::Format(mb, "##0.0"));
  ArticleBody.clear();
  if (const int row = FindRow(TheFilename); row >= 0) {
    List->SetListIndex(row);
    List->SetCell(row, 3, std::to_string(fw::ValInt64(List->Cell(row, 3)) + 1));
  }
  ++PartsDone;
  UpdateBar1();
  LookForParts();
}

void orxDownloader::RecordError(const std::string& code) {
  ++TotalErrors;
  const int row = FindRow(TheFilename);
  if (row < 0) return;
  List->SetListIndex(row);
  List->SetCell(row, 4, std::to_string(fw::ValInt64(List->Cell(row, 4)) + 1));
  List->SetCell(row, 5, "Last error: " + (code == "423" ? std::string(kExpired) : code));
}

void orxDownloader::StartConcat() {
  WriteDebug("StartConcat", "Found all the parts for: " + TheFilename);
  // One window per file name: another one assembling it makes this one skip the file's entries.
  if (fileClaims_.count(TheFilename) || !Code::AddToActiveFiles(TheFilename)) {
    WriteDebug("StartConcat",
               "Another Downloader is assembling and decoding " + TheFilename + ". Going to next file.");
    GetNextArticle();
    return;
  }
  fileClaims_.insert(TheFilename);
  orxConcat::Job job;
  job.fileName = TheFilename;
  job.filesID = TheFilesID;
  job.jobFileID = RARDownloaderFilesID;
  job.parts.assign(numbers_.begin(), numbers_.end());
  job.totalParts = TotalParts;
  assemblyQueue_.push_back(std::move(job));
  if (!assemblyRunning_) {
    assemblyRunning_ = true;
    ThreadFlag = false;
    assemblyView_ = {"Assembling", "Assembling: " + TheFilename, std::max(1, TotalParts), 0};
    myConcat.Start(this);
  }
  // The next file is fetched while this one is joined and decoded, unless enough are waiting already.
  if (assemblyQueue_.size() > kMaxQueued) {
    WaitForAssembly();
    return;
  }
  GetNextFile();
}

void orxDownloader::WaitForAssembly() {
  loopWaiting_ = true;
  stBar2a->SetText(assemblyView_.stage);
  Bar2->SetMaximum(assemblyView_.maximum);
  Bar2->SetValue(assemblyView_.value);
  ShowStatus(assemblyView_.status);
}

void orxDownloader::ShowAssembly(const std::string& stage, const std::string& status, int64_t maximum,
                                 int64_t value) {
  assemblyView_ = {stage, status, std::max<int64_t>(1, maximum), std::min(value, maximum)};
  if (loopWaiting_) WaitForAssembly();
}

void orxDownloader::ResumeLoop() {
  if (!loopWaiting_) return;
  if (pastEnd_ ? !AssemblyIdle() : assemblyQueue_.size() > kMaxQueued) return;
  loopWaiting_ = false;
  SetDeadline();
  if (pastEnd_) {
    pastEnd_ = false;
    Finish();
    return;
  }
  WriteDebug("TheTimer", "Thread done. Calling LoadNextFile...");
  GetNextFile();
}

void orxDownloader::ReleaseFileClaim(const std::string& name) {
  if (fileClaims_.erase(name)) Code::RemoveFromActiveFiles(name);
}

void orxDownloader::ReleaseFileClaims() {
  for (const std::string& name : fileClaims_) Code::RemoveFromActiveFiles(name);
  fileClaims_.clear();
  assemblyQueue_.clear();
}

void orxDownloader::SaveProgress() {
  if (savedParts_.empty()) return;
  // Added in the database, so batches can neither miss nor undo one another.
  std::vector<Code::SqlStatement> sql = {
      Code::SqlStatement("Update RARDownloaders Set CompletedBytes=ifnull(CompletedBytes,0)+? where ID=?",
                         {fw::SqlValue(savedBytes_), int64_t{ID}})};
  for (const auto& [id, parts] : savedParts_)
    sql.emplace_back("Update RARDownloaderFiles Set PartsDone=PartsDone+? where ID=?",
                     std::vector<fw::SqlValue>{int64_t{parts}, int64_t{id}});
  savedBytes_ = 0;
  savedParts_.clear();
  Code::SaveToDB(std::move(sql), Code::kNoCallBack);
}

void orxDownloader::HandBack() { handBack_->SetMode(fw::Timer::ModeSingle); }

// ---- Assembly and decoding (on the orxConcat thread) ----

bool orxDownloader::AssembleNext() {
  if (assemblyQueue_.empty()) {
    assemblyRunning_ = false;
    return false;
  }
  const orxConcat::Job job = std::move(assemblyQueue_.front());
  assemblyQueue_.pop_front();
  try {
    Assemble(job);
  } catch (const std::exception& e) {
    // The loop must hear back whatever went wrong, or it would wait for ever.
    Assembling = Decoding = false;
    ReleaseFileClaim(job.fileName);
    const std::string text = "Could not assemble " + job.fileName + ": " + e.what();
    ShowStatus(text);
    WriteDebug("Assemble", text);
  }
  return true;
}

void orxDownloader::Assemble(const orxConcat::Job& job) {
  const std::string& name = job.fileName;
  struct Flags {
    orxDownloader* w;
    ~Flags() { w->Assembling = w->Decoding = false; }
  } flags{this};
  Encoding.clear();
  RealFilename.clear();
  TotalDecodeBytes = 0;
  Assembling = true;
  WriteDebug("Assemble", "Beginning to assemble: " + name);
  news::Assembler assembler(fParts->AbsolutePath(), fDownloads->AbsolutePath(),
                            news::AssembledTextName(job.filesID, name), "dvtemp" + std::to_string(ID));
  ShowAssembly("Assembling", "Assembling: " + name, job.totalParts, 0);
  const std::string tag = "RARDownloader" + std::to_string(ID) + ".Assemble";
  const std::string cleanTag = "Decoder" + std::to_string(ID) + ".Assemble";
  // What a worker run saw of each part it joined, for the logs and the name.
  struct Seen {
    int64_t part = 0;
    bool read = false;
    std::string encoding;  // the encoding known once this part was joined
    std::string bodyName;  // the name its body announces, while none was found yet
  };
  const std::string folder = fParts->AbsolutePath();
  bool ok = true;
  bool searching = true;  // the worker's own: no body has named the file yet
  try {
    for (size_t next = 0; next < job.parts.size() && ok;) {
      // Reading and joining run on a worker a few megabytes at a time, so the loop's socket keeps
      // being served meanwhile.
      std::vector<Seen> seen;
      fw::RunInWorker([&] {
        for (size_t bytes = 0; next < job.parts.size() && ok && bytes < kAssemblyBatchBytes; ++next) {
          Seen s{job.parts[next], false, {}, {}};
          const auto text = news::ReadPartFile(folder + "/" + news::PartFileName(job.filesID, name, s.part));
          ok = text && assembler.AddPart(*text);
          s.read = ok;
          if (ok) {
            s.encoding = assembler.Encoding();
            if (searching) {
              s.bodyName = Code::ExtractRawFilenameFromBody(*text);
              searching = s.bodyName.empty() || Code::CleanFilename(s.bodyName).empty();
            }
            bytes += text->size();
          }
          seen.push_back(std::move(s));
        }
      });
      for (const Seen& s : seen) {
        if (!s.read) break;
        const std::string n = std::to_string(s.part);
        if (Encoding.empty()) {
          Encoding = s.encoding;
          WriteDebug("Assemble", "Encoding for part " + n + " is: " + Encoding);
        }
        if (RealFilename.empty() && !s.bodyName.empty()) {
          // The subject's name in other letter case is the body's own spelling, taken as it stands.
          if (fw::EqualsText(s.bodyName, name)) {
            RealFilename = s.bodyName;
          } else {
            WriteDebug(tag, "Found filename in body of part " + n + ": " + s.bodyName);
            RealFilename = Code::CleanFilename(s.bodyName);
            if (!fw::EqualsText(RealFilename, s.bodyName))
              WriteDebug(cleanTag, "Filename from body cleaned: " + RealFilename);
          }
        }
        ShowAssembly("Assembling", "Assembling: " + name, job.totalParts, s.part);
      }
      TotalDecodeBytes = static_cast<double>(assembler.JoinedBytes());
    }
    Assembling = false;
    if (RealFilename.empty()) RealFilename = name;
    if (ok) Decode(assembler, job);
  } catch (const fw::Killed&) {
    // The window closed: the parts stay for a later run, the half-made output goes.
    assembler.RemoveWorkFiles();
    ReleaseFileClaim(name);
    throw;
  }
  if (!ok) {
    assembler.RemoveWorkFiles();
    ReleaseFileClaim(name);
    const std::string text = "Could not read the parts of " + name + ". They stay in the parts folder.";
    ShowStatus(text);
    WriteDebug("Assemble", text);
    if (const int row = FindRow(name); row >= 0) List->SetCell(row, 5, text);
  }
}

void orxDownloader::Decode(news::Assembler& assembler, const orxConcat::Job& job) {
  const std::string& name = job.fileName;
  Decoding = true;
  ShowAssembly("Decoding", "Decoding: " + RealFilename, 100, 0);
  fTemp = fw::FolderItem::FromAbsolutePath(assembler.TempOutput().string());
  if (!Encoding.empty()) WriteDebug("Decode", "Decoding " + Encoding + " file: " + RealFilename);
  news::AssemblyResult result;
  try {
    fw::RunInWorker([&] { result = assembler.Finish(RealFilename, {}); }, [&] { assembler.RequestStop(); });
  } catch (const fw::Killed&) {
    assembler.RemoveWorkFiles();
    throw;
  }
  assembler.RemoveWorkFiles();
  Decoding = false;
  const int row = FindRow(name);
  if (result.outcome != news::ArticleOutcome::Finished) {
    // Nothing is marked done and the parts stay: they are the only copy.
    ReleaseFileClaim(name);
    const std::string text =
        "Decoding failed: " + name + " (" + result.problem + "). Its parts stay in the parts folder.";
    ShowStatus(text);
    WriteDebug("Decode", text);
    if (row >= 0) List->SetCell(row, 5, "Decoding failed: " + result.problem + ".");
    return;
  }
  WriteDebug("Decode", RealFilename + " created. Encoding was " + result.encoding +
                           ". Bytes = " + fw::Format(static_cast<double>(result.bytes), "###,###,###,###"));
  FileCreated = true;
  const std::string placed = result.output.filename().string();
  if (row >= 0) {
    List->SetListIndex(row);
    List->SetCell(row, 1, "Yes");
    List->SetCell(row, 5, "File saved OK.");
    // The labels follow a file that the body renamed.
    if (placed != name) {
      List->SetCell(row, 0, placed);
      if (stPAR->Text() == name) stPAR->SetText(placed);
      if (stRAR->Text() == name) stRAR->SetText(placed);
      if (ParFile == name) ParFile = placed;
      if (RarFile == name) RarFile = placed;
    }
  }
  if (Code::orxOpen && Orvex::Get().TheServerID == TheServerID && Orvex::Get().TheGroupID == TheGroupID)
    Orvex::Get().MarkAsRead(job.filesID);
  ReleaseFileClaim(name);
  std::vector<Code::SqlStatement> sql = {
      Code::SqlStatement("Update Files Set Status='Downloaded' where ID=?", {int64_t{job.filesID}}),
      Code::SqlStatement("Update RARDownloaderFiles Set Done='Yes' where ID=?", {int64_t{job.jobFileID}})};
  if (placed != name)
    sql.emplace_back("Update RARDownloaderFiles Set Filename=? where ID=?",
                     std::vector<fw::SqlValue>{placed, int64_t{job.jobFileID}});
  Code::SaveToDB(std::move(sql), Code::kNoCallBack);
  ++FilesDone;
  stFilesDone->SetText("Files Done: " + std::to_string(FilesDone));
  ShowAssembly("Decoding", "Decoding: " + RealFilename, 100, 100);
  // Last, so that a window closed meanwhile leaves the file recorded as done, never a made file whose
  // row still asks for it.
  WriteDebug("Decode", "Deleting part files...");
  const std::string parts = fParts->AbsolutePath();
  fw::RunInWorker([&] {
    for (int64_t n : job.parts) ::unlink((parts + "/" + news::PartFileName(job.filesID, name, n)).c_str());
  });
}

// ---- The end of a run ----

void orxDownloader::Finish() {
  std::string outcome = "All done!";
  if (TotalErrors == 0) {
    WriteDebug("Finish", "All done.");
  } else {
    outcome = "All done, but with errors on " + fw::Format(static_cast<double>(TotalErrors), "###,###,##0") +
              " posts.";
    WriteDebug("Finish", outcome);
  }
  // The run is over: sign off and close, so nothing the server sends later is taken for a reply.
  if (News->IsConnected()) News->Write("Quit\r\n");
  stBar2a->SetText("Idle");
  Bar2->SetValue(100);
  EndSession(outcome);
  if (FileCreated) OpenDownloadsFolder();
  stTime->SetText(tbxRun::HoursMinutesSeconds(std::max<int64_t>(0, (fw::Ticks() - OverallStartTick) / 60)));
  if (!fw::EqualsText(stPAR->Text().substr(0, 12), "Select a PAR")) StartPAR();
}

void orxDownloader::OpenDownloadsFolder() {
  if (!db || !db->IsConnected()) return;
  auto rs = db->Select("Select Future2 from Settings_Orvex");
  if (rs && !rs->Eof() && fw::EqualsText(rs->Field("Future2").StringValue(), "y") && fDownloads)
    fw::Desktop::OpenFolder(fDownloads->AbsolutePath());
}

void orxDownloader::StartPAR() {
  const auto par = fDownloads ? fDownloads->Child(stPAR->Text()) : std::nullopt;
  if (!par || !par->Exists()) {
    // Repair would only report a missing file: say so here, beside the run's outcome.
    const std::string text =
        stStatus->Text() + " " + stPAR->Text() + " is not in the downloads folder: PAR2 was not started.";
    ShowStatus(text);
    WriteDebug("StartPAR", text);
    return;
  }
  const auto rar = fw::EqualsText(stRAR->Text().substr(0, 12), "Select a RAR")
                       ? std::nullopt
                       : fDownloads->Child(stRAR->Text());
  if (rar)
    Code::CallWindowMethod<void(const fw::FolderItem&, const fw::FolderItem&)>("Par.HandOff", *par, *rar);
  else
    Code::CallWindowMethod<void(const fw::FolderItem&)>("Par.HandOffWithoutVolume", *par);
}
