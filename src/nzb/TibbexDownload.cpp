// The NZB window's download: the session on the shared article engine, the one-second tick, the file
// loop with its part files and claims, the assembly of each complete file, and the end of a run with
// its repair hand-off.
#include <unistd.h>

#include <algorithm>

#include "app/CodeDatabase.h"
#include "app/CodeGlobals.h"
#include "app/CodeNZBNames.h"
#include "app/CodeWindowMethods.h"
#include "framework/Application.h"
#include "framework/Clock.h"
#include "framework/Database.h"
#include "framework/Desktop.h"
#include "framework/ListBox.h"
#include "framework/MessageBox.h"
#include "framework/ProgressBar.h"
#include "framework/PushButton.h"
#include "framework/RecordSet.h"
#include "framework/StaticText.h"
#include "framework/TCPSocket.h"
#include "framework/Text.h"
#include "framework/Timer.h"
#include "news/ArticleSession.h"
#include "news/Assembly.h"
#include "news/DebugLog.h"
#include "news/PartFile.h"
#include "nzb/Tibbex.h"
#include "nzb/TibbexRun.h"
#include "setup/ServerConnectionError.h"
#include "toolkit/CodeActiveFiles.h"
#include "toolkit/CodeBody.h"
#include "toolkit/CodeSubject.h"
#include "toolkit/CodeText.h"

namespace {

using Event = news::ArticleSession::Event;

constexpr const char* kPartTemp = "nzb_temp.txt";
constexpr const char* kDecodeTemp = "nzb_temp.";
constexpr const char* kExpired = "423 - post probably expired or removed from server.";
// Refused greetings in a row after which the session stops instead of trying again a minute later.
constexpr int kGreetingTries = 3;

}  // namespace

// ---- Start and Stop ----

void Tibbex::pbStart_Action() {
  if (pbStart->Caption() != "Start") {
    pbStart->SetCaption("Start");
    StopScanning();
    return;
  }
  // An assembly started by the list's loading still works on its file: the run waits for it.
  if (Concat && Concat->IsRunning()) {
    fw::MsgBox(kBusy);
    return;
  }
  if (!CheckFolders()) return;
  // Checked before the caption changes, so the button never says Stop with nothing running.
  if (List->ListCount() == 0) {
    fw::MsgBox("You must import an NZB file first.");
    return;
  }
  LoadServer();
  if (TheServerURL.empty()) {
    fw::MsgBox(kNoServer);
    return;
  }
  Files.clear();
  for (int r = 0; r < List->ListCount(); ++r)
    Files.push_back(static_cast<int32_t>(fw::ValInt64(List->Cell(r, 99))));
  pbStart->SetCaption("Stop");
  SessionStartTick = fw::Ticks();
  SessionBytes = 0;
  TotalErrors = 0;
  if (!FirstStartDone) {
    FirstStartDone = true;
    OverallStartTick = fw::Ticks();
    FilesIndex = -1;
    LogOn();
    return;
  }
  for (int r = 0; r < List->ListCount(); ++r) {
    if (fw::EqualsText(List->Cell(r, 1), "No")) {
      FilesIndex = r - 1;
      LogOn();
      return;
    }
  }
  fw::Beep();
  Stop();
}

void Tibbex::LogOn() {
  DisableScreen();
  SetDeadline();
  TheTimer->SetMode(fw::Timer::ModeMultiple);
  mb = 0;
  stMB->SetText("mb: 0.0");
  stTime->SetText("00:00:00");
  stTime->SetHelpTag("Time left");
  refusedGreetings_ = 0;
  waitingForConcat_ = false;
  if (Code::DebugOn) StartDebugMode();
  const std::string text = "Connecting to " + TheServerURL + "...";
  SetStatus(text);
  WriteDebug("LogOn", text);
  State = "connect";
  session_->Connect({TheServerURL, TheServerPort, TheServerUsername, TheServerPassword});
}

void Tibbex::ClearNewsBuffer() { News->ReadAll(); }

void Tibbex::SetDeadline() {
  session_->Deadline().Stamp();
  LastResponse = session_->Deadline().LastResponse();
}

void Tibbex::ReleasePartClaim() { Code::RemoveFromActiveFiles(PartFileName); }

void Tibbex::StopScanning() {
  waitingForConcat_ = false;  // an assembly under way finishes, but the loop does not go on
  ClearNewsBuffer();
  SetDeadline();
  SetStatus("Signing off...");
  State = "sent quit";
  session_->Stop();
  ReleasePartClaim();
  WriteDebug("StopScanning", "Sending command: Quit");
  News->Write("Quit\r\n");
  EnableScreen();
}

void Tibbex::Stop() { EndSession("Done."); }

// Ends the session here: no more commands, the connection closed, the controls back.
void Tibbex::EndSession(const std::string& status) {
  TheTimer->SetMode(fw::Timer::ModeOff);
  SaveProgress();
  waitingForConcat_ = false;
  ReleasePartClaim();
  session_->Stop();
  News->Close();
  pbStart->SetCaption("Start");
  pbStart->SetEnabled(true);
  EnableScreen();
  State = "logged off";
  SetStatus(status);
  if (RunFinished) RunFinished();
}

// ---- Debug log ----

void Tibbex::StartDebugMode() {
  DebugFile = news::StartDebugLog("Tibbex_Debug.txt");
  WriteDebug("StartDebugMode", Code::tbxDebugName);
}

void Tibbex::WriteDebug(const std::string& where, const std::string& what) {
  news::WriteDebugLine(DebugFile, where + ": " + what);
}

// ---- Replies ----

void Tibbex::News_DataAvailable() {
  // The reply to Quit ends the session; after it, nothing the server sends is acted on.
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
      SetStatus("Sending username...");
      WriteDebug(where, "Sending command to server: AUTHINFO USER " + TheServerUsername);
      return;
    case Event::SentPassword:
      SetDeadline();
      State = "sent password";
      SetStatus("Sending password...");
      WriteDebug(where, "Sending command to server: AUTHINFO PASS ");
      return;
    case Event::LoggedOn:
      SetDeadline();
      refusedGreetings_ = 0;
      SetStatus("Logged on.");
      WriteDebug(where, "Logged on.");
      GetNextFile();
      return;
    case Event::LogOnRefused: {
      const std::string reply = session_->TakeReply();
      const std::string line(news::StatusLine(reply));
      if (fw::EqualsText(State, "connect")) {
        SetStatus(line);
        WriteDebug(where, "Error: " + reply);
        // A busy server may take us a minute later; one that keeps refusing stops the run.
        if (++refusedGreetings_ >= kGreetingTries) EndSession(line);
        return;
      }
      if (fw::EqualsText(State, "sent username"))
        WriteDebug("News.DataAvailable connect",
                   "Error when sending username. Response from news server: " + reply);
      else
        WriteDebug("News.DataAvailable sent username",
                   "Error when sending password. Response from news server: " + reply);
      // The same name and password would be refused again: stop rather than retry every minute.
      EndSession(line);
      ServerConnectionError::Report(line);
      return;
    }
    case Event::GroupSelected:
      SetStatus("Group selected");
      WriteDebug(where, "Group selected");
      GroupSelected();
      return;
    case Event::GroupRefused: {
      const std::string reply = session_->TakeReply();
      if (reply.empty() || reply[0] != '4') {
        // Only a 4xx reply refuses the group; articles are asked for by message-id anyway.
        SetStatus("Group selected");
        WriteDebug(where, "Group selected");
        GroupSelected();
        return;
      }
      SetStatus(std::string(news::StatusLine(reply)));
      WriteDebug(where, reply);
      ++iGroups;
      InitGroup();
      return;
    }
    case Event::ArticleArriving:
      SetDeadline();
      State = "receiving article";
      return;
    case Event::ArticleComplete:
      SetDeadline();
      State = "got article";
      SetStatus("Article received.");
      ArticleBody = session_->TakeArticle();
      SessionBytes += static_cast<double>(ArticleBody.size());
      CurrentBytes = SessionBytes;
      GotArticle();
      return;
    case Event::ArticleMissing:
      missing_.insert(PartNo);
      [[fallthrough]];
    case Event::ArticleRefused: {
      // Any answer but an article counts against the post, so a one-line refusal cannot stall the run.
      const std::string code = std::to_string(session_->LastCode());
      session_->TakeReply();
      SetStatus("Error receiving article: " + code);
      WriteDebug("News.DataAvailable sent article", "Error receiving article: " + code);
      RecordError(code);
      if (counted_.insert({DownloaderFilesID, PartNo}).second) ++PartsDone;
      UpdateBar1();
      GetNextArticle();
      return;
    }
  }
}

void Tibbex::InitGroup() {
  ClearNewsBuffer();
  SetDeadline();
  // A name that could change the command is passed over like a refused one.
  while (iGroups < static_cast<int32_t>(Groups.size()) &&
         !news::IsGroupName(Groups[static_cast<size_t>(iGroups)]))
    ++iGroups;
  if (iGroups >= static_cast<int32_t>(Groups.size())) {
    const std::string text =
        "Couldn't select group for file: " + TheFilename + ". Will try  to retrieve posts anyway.";
    SetStatus(text);
    WriteDebug("InitGroup", text);
    GetNextArticle();
    return;
  }
  const std::string& group = Groups[static_cast<size_t>(iGroups)];
  State = "sent group";
  SetStatus("Selecting group: " + group);
  WriteDebug("InitGroup", "Sending Command: GROUP " + group);
  session_->SelectGroup(group);
}

void Tibbex::GroupSelected() { GetNextArticle(); }

// ---- The tick ----

void Tibbex::TheTimer_Action() {
  UpdateTime();
  SaveProgress();
  if (ThreadFlag) {
    ThreadFlag = false;
    if (!waitingForConcat_) return;  // an assembly the list's loading started: the loop never waited
    waitingForConcat_ = false;
    SetDeadline();
    WriteDebug("TheTimer", "Thread done. Calling LoadNextFile...");
    GetNextFile();
    return;
  }
  if (Assembling || Decoding || waitingForConcat_) return;
  if (State.empty() || fw::EqualsText(State, "logged off")) return;
  news::Watchdog& dog = session_->Deadline();
  if (dog.WarnDue()) {
    if (fw::EqualsText(State, "sent quit")) {
      News->Close();
      Stop();
      return;
    }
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
  if (!fw::EqualsText(State, "receiving article")) return;
  const int64_t b = static_cast<int64_t>(session_->Buffered());
  if (const auto kbps = tbxRun::Kbps(b, fw::Ticks() - StartTick)) {
    Throughput = *kbps;
    stThroughput->SetText("Speed (Kbps): " + std::to_string(Throughput));
    stThroughput->Refresh();
    if (Peak < Throughput) {
      Peak = Throughput;
      stPeak->SetText("Peak: " + std::to_string(Peak));
      stPeak->Refresh();
    }
  }
  CurrentBytes = SessionBytes + static_cast<double>(b);
  SetStatus("Receiving post: " + fw::Format(static_cast<double>(b) / 1024, "#,###") +
            "kb - Part: " + std::to_string(PartNo) + " - " + TheFilename);
}

void Tibbex::UpdateTime() {
  const auto left = tbxRun::TimeLeft(fw::Ticks() - SessionStartTick, CurrentBytes, BytesLeft);
  if (!left) return;
  stTime->SetText(*left);
  stTime->Refresh();
}

void Tibbex::Reconnect() {
  Reconecting = true;
  News->Close();
  ClearNewsBuffer();
  SetDeadline();
  const std::string text = "Trying to reconnect to " + TheServerName + "...";
  stStatus->SetText(text);
  WriteDebug("Reconnect", text);
  State = "connect";
  session_->Connect({TheServerURL, TheServerPort, TheServerUsername, TheServerPassword});
}

// ---- The file loop ----

int Tibbex::FindRow(const std::string& name) const {
  for (int r = 0; r < List->ListCount(); ++r)
    if (fw::EqualsText(List->Cell(r, 0), name)) return r;
  return -1;
}

std::string Tibbex::PartName(int64_t part) const { return tbxRun::PartFileName(TheFilename, part); }

bool Tibbex::AllPartsPresent() const {
  return std::includes(present_.begin(), present_.end(), numbers_.begin(), numbers_.end());
}

void Tibbex::GetNextFile() {
  // A loop rather than a recursion: a run may pass over thousands of files in a row.
  for (;;) {
    ReleasePartClaim();
    if (Reconecting) {
      if (FilesIndex == -1) FilesIndex = 0;
      Reconecting = false;
    } else {
      ++FilesIndex;
    }
    if (FilesIndex >= static_cast<int32_t>(Files.size())) {
      Finish();
      return;
    }
    if (!LoadNextFile()) return;
  }
}

bool Tibbex::LoadNextFile() {
  auto rs =
      db->Select("Select * From NZBFiles where ID=?", {int64_t{Files[static_cast<size_t>(FilesIndex)]}});
  if (!rs || rs->Eof()) return true;  // replaced by a new import meanwhile
  const std::string groups = rs->Field("Groups").StringValue();
  Groups = groups.empty() ? std::vector<std::string>{} : fw::Split(groups, ",");
  iGroups = 0;
  const std::string name = rs->Field("Filename").StringValue();
  auto passOver = [&](const std::string& note, const std::string& log) {
    const int row = FindRow(name);
    if (row < 0) return;
    List->SetListIndex(row);
    List->SetCell(row, 5, note);
    WriteDebug("LoadNextFile", log + name);
  };
  if (fw::EqualsText(rs->Field("Done").StringValue(), "Yes")) {
    passOver("File already done.", "File already done: ");
    if (const int row = FindRow(name); row >= 0) List->SetCell(row, 1, "Yes");
    return true;
  }
  const auto inDownloads = fDownloads->Child(name);
  if (!inDownloads || inDownloads->Exists()) {
    passOver("File present in Downloads folder.", "File present in Downloads folder: ");
    return true;
  }
  DownloaderFilesID = static_cast<int32_t>(rs->Field("ID").IntegerValue());
  ArticleIndex = -1;
  Article = NZBParts::Read(rs->Field("Parts").StringValue());
  numbers_.clear();
  for (const NZBParts::Segment& s : Article) {
    numbers_.insert(s.number);
    LargestPartNo = static_cast<int32_t>(std::max<int64_t>(LargestPartNo, s.number));
  }
  WriteDebug("LoadNextFile", std::to_string(Article.size()) + " article numbers in Article array.");
  TotalParts = static_cast<int32_t>(rs->Field("TotalParts").IntegerValue());
  TheFilename = name;
  rs.reset();
  // Whether each part is on disk is looked up once per file; saving a part adds it.
  present_.clear();
  missing_.clear();
  for (int64_t n : numbers_)
    if (::access((fParts->AbsolutePath() + "/" + PartName(n)).c_str(), F_OK) == 0) present_.insert(n);
  if (AllPartsPresent()) {
    if (StartConcat()) return false;
    return true;  // another downloader assembles it
  }
  const int row = FindRow(TheFilename);
  if (row >= 0) List->SetListIndex(row);
  InitGroup();
  return false;
}

void Tibbex::GetNextArticle() {
  ReleasePartClaim();
  ++ArticleIndex;
  if (ArticleIndex >= static_cast<int32_t>(Article.size())) {
    if (!AssembleWhatCame()) GetNextFile();
    return;
  }
  GetArticle();
}

bool Tibbex::AssembleWhatCame() {
  // What the server does not have will not come: the parts that did are joined, with holes, for repair.
  if (missing_.empty() || present_.empty()) return false;
  for (int64_t n : numbers_)
    if (!present_.count(n) && !missing_.count(n)) return false;
  return StartConcat();
}

void Tibbex::GetArticle() {
  if (ArticleIndex < 0) ArticleIndex = 0;
  bool claimed = false;
  for (; ArticleIndex < static_cast<int32_t>(Article.size()); ++ArticleIndex) {
    const NZBParts::Segment& s = Article[static_cast<size_t>(ArticleIndex)];
    PartNo = static_cast<int32_t>(s.number);
    MessageID = s.messageID;
    const std::string n = PartName(PartNo);
    if (present_.count(PartNo)) {
      SetStatus("Skipping post " + MessageID + ". File exists in Parts folder.");
      continue;
    }
    const auto done = fDownloads->Child(TheFilename);
    if (!done || done->Exists()) continue;
    if (Code::InActiveFiles(n) || Code::InActiveFiles(TheFilename)) continue;
    // A message-id that could change the command is never sent: the post counts as failed.
    if (!news::IsMessageID("<" + MessageID + ">")) {
      WriteDebug("GetArticle", "Message-id not usable: " + MessageID);
      RecordError("message-id not usable");
      continue;
    }
    if (!Code::AddToActiveFiles(n)) continue;
    PartFileName = n;
    claimed = true;
    break;
  }
  if (!claimed) {
    ArticleIndex = std::max<int32_t>(0, static_cast<int32_t>(Article.size()) - 1);
    if (!AssembleWhatCame()) GetNextFile();
    return;
  }
  ClearNewsBuffer();
  ArticleBody.clear();
  StartTick = fw::Ticks();
  SetDeadline();
  State = "sent article";
  SetStatus("Requesting post: " + MessageID);
  WriteDebug("GetArticle", "Sending Command: ARTICLE <" + MessageID + ">");
  session_->RequestArticle("<" + MessageID + ">");
}

void Tibbex::GotArticle() {
  WriteDebug("GotArticle", "Got " + MessageID);
  State = "article done";
  SaveAndDecodePart();
}

void Tibbex::SaveAndDecodePart() {
  WriteDebug("SaveAndDecodePart", "Saving: " + PartFileName);
  SetStatus("Saving " + PartFileName + "...");
  if (!fParts->Exists()) fParts->CreateAsFolder();
  if (fw::InStr(1, ArticleBody.substr(0, 5000), "=ybegin") > 0)
    WriteDebug("SaveAndDecodePart", "Detected yEnc file: " + PartFileName);
  // Every article loses the server's doubled leading dots, whatever its encoding, so the bytes decode
  // as they were posted.
  const bool saved = news::WritePartFile(fParts->AbsolutePath(), kPartTemp, PartFileName, ArticleBody);
  ReleasePartClaim();
  if (!saved) {
    const std::string text = "Could not save " + PartFileName + ".";
    SetStatus(text);
    WriteDebug("SaveAndDecodePart", text);
    ArticleBody.clear();
    GetNextArticle();
    return;
  }
  present_.insert(PartNo);
  const double n = static_cast<double>(ArticleBody.size());
  // Stored with the next tick's batch: a writer per part would hold up the connection's reads.
  savedBytes_ += n;
  ++savedParts_[DownloaderFilesID];
  BytesLeft -= n;
  mb += n / 1024 / 1024;
  stMB->SetText("mb: " + fw::Format(mb, mb < 1000 ? "##0.0" : "####0"));
  stMB->Refresh();
  ArticleBody.clear();
  ArticleBody.shrink_to_fit();
  if (const int row = FindRow(TheFilename); row >= 0) {
    List->SetListIndex(row);
    List->SetCell(row, 3, std::to_string(fw::ValInt64(List->Cell(row, 3)) + 1));
    if (counted_.insert({DownloaderFilesID, PartNo}).second) ++PartsDone;
    UpdateBar1();
  }
  if (!AllPartsPresent()) {
    WriteDebug("SaveAndDecodePart", "Did not find all the parts for: " + TheFilename);
    GetNextArticle();
    return;
  }
  if (!StartConcat()) GetNextFile();
}

void Tibbex::RecordError(const std::string& code) {
  ++TotalErrors;
  const int row = FindRow(TheFilename);
  if (row < 0) return;
  List->SetListIndex(row);
  List->SetCell(row, 4, std::to_string(fw::ValInt64(List->Cell(row, 4)) + 1));
  List->SetCell(row, 5, "Last error: " + (code == "423" ? std::string(kExpired) : code));
}

bool Tibbex::StartConcat() {
  WriteDebug("StartConcat", "Found all the parts for: " + TheFilename);
  // One assembly at a time; the file stays complete on disk for the next run.
  if (Concat && Concat->IsRunning()) return false;
  if (!Code::AddToActiveFiles(TheFilename)) {
    WriteDebug("StartConcat",
               "Another Downloader is assembling and decoding " + TheFilename + ". Going to next file.");
    return false;
  }
  tbxConcat::Job job;
  job.fileName = TheFilename;
  job.filesID = DownloaderFilesID;
  if (auto rs = db->Select("Select Parts from NZBFiles where ID=?", {int64_t{DownloaderFilesID}});
      rs && !rs->Eof()) {
    for (const NZBParts::Segment& s : NZBParts::Read(rs->Field("Parts").StringValue()))
      job.parts.push_back(s.number);
  }
  std::sort(job.parts.begin(), job.parts.end());
  job.parts.erase(std::unique(job.parts.begin(), job.parts.end()), job.parts.end());
  ThreadFlag = false;
  // Only a run's own assembly holds the loop; one the list's loading starts runs beside no session.
  waitingForConcat_ = TheTimer->GetMode() != fw::Timer::ModeOff;
  Concat.Start(this, std::move(job));
  return true;
}

void Tibbex::SaveProgress() {
  if (savedParts_.empty()) return;
  // Added in the database, so batches can neither miss nor undo one another.
  std::vector<Code::SqlStatement> sql = {Code::SqlStatement(
      "Update Settings_Tibbex Set CompletedBytes=CompletedBytes+?", {fw::SqlValue(savedBytes_)})};
  for (const auto& [id, parts] : savedParts_)
    sql.emplace_back("Update NZBFiles Set PartsDone=PartsDone+? where ID=?",
                     std::vector<fw::SqlValue>{int64_t{parts}, int64_t{id}});
  savedBytes_ = 0;
  savedParts_.clear();
  Code::SaveToDB(std::move(sql), Code::kNoCallBack);
}

void Tibbex::HandBack() { handBack_->SetMode(fw::Timer::ModeSingle); }

// ---- Assembly and decoding (on the tbxConcat thread) ----

void Tibbex::Assemble(const tbxConcat::Job& job) {
  const std::string& name = job.fileName;
  // The flags never outlive the work, however it ends.
  struct Flags {
    Tibbex* w;
    ~Flags() { w->Assembling = w->Decoding = false; }
  } flags{this};
  Encoding.clear();
  RealFilename.clear();
  Assembling = true;
  WriteDebug("Assemble", "Beginning to assemble: " + name);
  news::Assembler assembler(fParts->AbsolutePath(), fDownloads->AbsolutePath(), name + ".txt", kDecodeTemp);
  assembler.KeepForRepair();  // the set's PAR2 files can mend it
  SetStatus("Assembling: " + name);
  bool ok = true;
  try {
    for (int64_t n : job.parts) {
      const auto text = news::ReadPartFile(fParts->AbsolutePath() + "/" + tbxRun::PartFileName(name, n));
      if (!text) continue;  // the decode's checks tell whether the file is whole
      if (!assembler.AddPart(*text, n)) {
        ok = false;
        break;
      }
      if (Encoding.empty()) {
        Encoding = assembler.Encoding();
        WriteDebug("Assemble", "Encoding for part " + std::to_string(n) + " is: " + Encoding);
      }
      const auto inDownloads = fDownloads->Child(name);
      if (RealFilename.empty() && inDownloads && !inDownloads->Exists()) {
        RealFilename = Code::CleanSQLString(Code::CleanFilename(Code::ExtractFilenameFromBody(*text)));
        if (!RealFilename.empty() && !fw::EqualsText(RealFilename, name)) {
          WriteDebug("Tibbex.Assemble", "Found filename in part " + std::to_string(n) + ": " + RealFilename);
          const std::string fixed = Code::FixNZBFilename(RealFilename);
          if (fixed != RealFilename) {
            RealFilename = fixed;
            WriteDebug("Tibbex.Assemble", "Filename cleaned: " + RealFilename);
          }
        }
      }
      fw::Thread::YieldCurrent();
    }
    Assembling = false;
    if (ok) Decode(assembler, job);
  } catch (const fw::Killed&) {
    // The window closed: the parts stay for a later run, the half-made output goes.
    assembler.RemoveWorkFiles();
    Code::RemoveFromActiveFiles(name);
    throw;
  }
  if (!ok) {
    assembler.RemoveWorkFiles();
    Code::RemoveFromActiveFiles(name);
    const std::string text = "Could not read the parts of " + name + ". They stay in the parts folder.";
    SetStatus(text);
    WriteDebug("Assemble", text);
  }
}

void Tibbex::Decode(news::Assembler& assembler, const tbxConcat::Job& job) {
  const std::string& name = job.fileName;
  Decoding = true;
  SetStatus("Decoding: " + name);
  if (!Encoding.empty()) WriteDebug("Decode", "Decoding " + Encoding + " file: " + name);
  // The name the bodies give, unless it is only the imported name in other letter case.
  const std::string wanted =
      !RealFilename.empty() && !fw::EqualsText(RealFilename, name) ? RealFilename : name;
  const news::AssemblyResult result = assembler.Finish(wanted, [] { fw::Thread::YieldCurrent(); });
  assembler.RemoveWorkFiles();
  Decoding = false;
  const int row = FindRow(name);
  if (result.outcome != news::ArticleOutcome::Finished) {
    // Nothing is marked done. Damaged parts go, so the next Start fetches them anew; the others stay.
    Code::RemoveFromActiveFiles(name);
    for (int64_t n : result.fetchAgain)
      ::unlink((fParts->AbsolutePath() + "/" + tbxRun::PartFileName(name, n)).c_str());
    if (result.keptForRepair) {
      FileCreated = true;
      const std::string placed = result.output.filename().string();
      SetStatus(placed + ": " + news::KeptNote(result));
      WriteDebug("Decode", placed + ": " + news::KeptNote(result));
      if (row >= 0) {
        List->SetCell(row, 0, placed);
        List->SetCell(row, 1, news::KeptMark(result));
        List->SetCell(row, 5, news::KeptNote(result));
      }
      return;
    }
    const std::string text = "Decoding failed: " + name + " (" + result.problem + "). " +
                             (result.fetchAgain.empty() ? "Its parts stay in the parts folder."
                                                        : "Its damaged parts will be fetched again.");
    SetStatus(text);
    WriteDebug("Decode", text);
    if (row >= 0) List->SetCell(row, 5, "Decoding failed: " + result.problem + ".");
    return;
  }
  WriteDebug("Decode", name + " created. Encoding was " + result.encoding +
                           ". Bytes = " + fw::Format(static_cast<double>(result.bytes), "###,###,###,###"));
  FileCreated = true;
  WriteDebug("Decode", "Deleting part files...");
  for (int64_t n : job.parts) {
    ::unlink((fParts->AbsolutePath() + "/" + tbxRun::PartFileName(name, n)).c_str());
    fw::Thread::YieldCurrent();
  }
  if (row >= 0) {
    List->SetListIndex(row);
    List->SetCell(row, 1, "Yes");
    List->SetCell(row, 5, "File saved OK.");
  }
  Code::RemoveFromActiveFiles(name);
  // The name as well as the ID: a new import may have numbered other files the same meanwhile.
  std::vector<Code::SqlStatement> sql = {Code::SqlStatement(
      "Update NZBFiles Set Done='Yes' where ID=? and Filename=?", {int64_t{job.filesID}, name})};
  const std::string placed = result.output.filename().string();
  if (placed != name) {
    WriteDebug("Tibbex.Decode", "Renamed: " + name + " to filename found in body: " + placed);
    sql.emplace_back("Update NZBFiles Set Filename=? where ID=? and Filename=?",
                     std::vector<fw::SqlValue>{placed, int64_t{job.filesID}, name});
    if (row >= 0) List->SetCell(row, 0, placed);
  }
  List->Refresh();
  Code::SaveToDB(std::move(sql), Code::kNoCallBack);
}

// ---- The end of a run ----

void Tibbex::Finish() {
  // Files the run could not finish are told apart from a clean run.
  int notDone = 0;
  for (int r = 0; r < List->ListCount(); ++r)
    if (!fw::EqualsText(List->Cell(r, 1), "Yes")) ++notDone;
  const std::string outcome = tbxRun::Outcome(TotalErrors, notDone);
  WriteDebug("Finish", TotalErrors == 0 && notDone == 0 ? "All done." : outcome);
  // The run is over: sign off and close, so nothing the server sends later is taken for a reply.
  if (News->IsConnected()) News->Write("QUIT\r\n");
  EndSession(outcome);
  if (FileCreated) OpenDownloadsFolder();
  stTime->SetText(tbxRun::HoursMinutesSeconds(std::max<int64_t>(0, (fw::Ticks() - OverallStartTick) / 60)));
  stTime->SetHelpTag("Total download time.");
  if (notDone == 0) {
    Bar1->SetValue(100);
  } else {
    UpdateBar1();
  }
  std::vector<std::string> names;
  for (int r = 0; r < List->ListCount(); ++r) names.push_back(List->Cell(r, 0));
  const tbxRun::RepairSet set = tbxRun::ChooseRepairSet(names);
  ParFilename = set.par;
  RarFilename = set.rar;
  if (!ParFilename.empty()) StartPar();
}

void Tibbex::OpenDownloadsFolder() {
  if (fDownloads) fw::Desktop::OpenFolder(fDownloads->AbsolutePath());
}

void Tibbex::StartPar() {
  const auto par = fDownloads ? fDownloads->Child(ParFilename) : std::nullopt;
  if (!par || !par->Exists()) return;
  // Without a first volume the repair window finds it in par2's own report; never the folder itself.
  const auto rar = RarFilename.empty() ? std::nullopt : fDownloads->Child(RarFilename);
  if (rar)
    Code::CallWindowMethod<void(const fw::FolderItem&, const fw::FolderItem&)>("Par.HandOff", *par, *rar);
  else
    Code::CallWindowMethod<void(const fw::FolderItem&)>("Par.HandOffWithoutVolume", *par);
}
