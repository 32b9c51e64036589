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

}  // namespace

bool orxDownloader::Running() const { return stStart->Text() == "Stop"; }

void orxDownloader::SetLinkColours(bool running) { stDelete->SetTextColor(running ? 0x000000 : kBlue); }

// ---- Start and Stop ----

bool orxDownloader::stStart_MouseDown(int, int) { return true; }

void orxDownloader::stStart_MouseUp(int, int) {
  if (Running()) {
    stStart->SetText("Start");
    StopScanning();
    return;
  }
  // The file being assembled is read live by no one, but a new run must not start a second assembly.
  if (myConcat && myConcat->IsRunning()) {
    fw::Beep();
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
    stStatus->SetText("Database busy; close this window and try again.");
    return;
  }
  Files.clear();
  for (int r = 0; r < List->ListCount(); ++r)
    Files.push_back(static_cast<int32_t>(fw::ValInt64(List->Cell(r, 99))));
  FilesIndex = -1;
  Reconecting = false;
  waitingForConcat_ = false;
  SetLinkColours(true);
  SetDeadline();
  TheTimer->SetMode(fw::Timer::ModeMultiple);
  mb = 0;
  stMB->SetText("mb: 0.0");
  stTime->SetText("00:00:00");
  if (Code::DebugOn) StartDebugMode();
  const std::string text = "Connecting to " + TheServerURL + "...";
  stStatus->SetText(text);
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
  waitingForConcat_ = false;  // an assembly under way finishes, but the loop does not go on
  ClearNewsBuffer();
  SetDeadline();
  stStatus->SetText("Signing off...");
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
  waitingForConcat_ = false;
  ReleasePartClaim();
  session_->Stop();
  News->Close();
  stStart->SetText("Start");
  SetLinkColours(false);
  State = "logged off";
  stStatus->SetText(status);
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
      stStatus->SetText("Sending username...");
      WriteDebug(where, "Sending command to server: AUTHINFO USER " + TheServerUsername);
      return;
    case Event::SentPassword:
      SetDeadline();
      State = "sent password";
      stStatus->SetText("Sending password...");
      WriteDebug(where, "Sending command to server: AUTHINFO PASS ");  // never the password itself
      return;
    case Event::LoggedOn:
      SetDeadline();
      stStatus->SetText("Logged on.");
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
      stStatus->SetText("Group selected");
      WriteDebug(where, "Group selected");
      GroupSelected();
      return;
    case Event::GroupRefused: {
      // The watchdog connects again a minute later and asks for the group anew.
      const std::string reply = session_->TakeReply();
      stStatus->SetText(std::string(news::StatusLine(reply)));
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
      stStatus->SetText("Article received.");
      session_->TakeArticle(ArticleBody);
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
      SetDeadline();
      stStatus->SetText("Error receiving article: " + code);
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
  stStatus->SetText("Selecting group: " + TheGroupName);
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
    stBar2a->SetText("Idle");
    if (!waitingForConcat_) return;
    waitingForConcat_ = false;
    SetDeadline();
    WriteDebug("TheTimer", "Thread done. Calling LoadNextFile...");
    GetNextFile();
    return;
  }
  if (Assembling) return;
  if (Decoding) {
    if (TotalDecodeBytes > 0 && fTemp)
      Bar2->SetValue(static_cast<int64_t>(static_cast<double>(fTemp->Length()) / TotalDecodeBytes * 100));
    return;
  }
  if (waitingForConcat_ || State.empty() || fw::EqualsText(State, "logged off")) return;
  news::Watchdog& dog = session_->Deadline();
  if (dog.WarnDue()) {
    if (fw::EqualsText(State, "sent quit")) {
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
    if (Peak < Throughput) {
      Peak = Throughput;
      stPeak->SetText("Peak: " + std::to_string(Peak));
    }
  }
  if (TheBytes > 0) Bar2->SetValue(std::min<int64_t>(100, b * 100 / TheBytes));
  CurrentBytes = SessionBytes + static_cast<double>(b);
  stStatus->SetText("Receiving post: " + fw::Format(static_cast<double>(b) / 1024, "#,###") +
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
  stStatus->SetText(text);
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
    Finish();
    return;
  }
  LoadNextFile();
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
    missing_.clear();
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
  Finish();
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
  GetNextFile();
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
      stStatus->SetText("Skipping post " + std::to_string(PartNo) + ". File exists in Parts folder.");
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
    stStatus->SetText("Requesting post number: " + ArticleNo);
    WriteDebug("GetArticle", "Sending Command: ARTICLE " + ArticleNo);
    session_->RequestArticle(ArticleNo);
    return;
  }
  if (!AssembleWhatCame()) GetNextFile();
}

bool orxDownloader::AssembleWhatCame() {
  // What the server does not have will not come: the parts that did are joined, with holes, for repair,
  // as the found parts of an incomplete post are.
  if (missing_.empty() || present_.empty() || !Code::CombineIncompleteFiles) return false;
  for (int64_t n : numbers_)
    if (!present_.count(n) && !missing_.count(n)) return false;
  StartConcat();
  return true;
}

void orxDownloader::GotArticle() {
  WriteDebug("GotArticle", "Got " + ArticleNo);
  State = "article done";
  SaveAndDecodePart();
}

void orxDownloader::SaveAndDecodePart() {
  WriteDebug("SaveAndDecodePart", "Saving: " + PartFileName);
  stStatus->SetText("Saving " + PartFileName + "...");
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
    stStatus->SetText(text);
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
  WriteDebug("StartConcat", "Found all parts for " + TheFilename);
  // One assembly at a time per window, and one window per file name.
  if ((myConcat && myConcat->IsRunning()) || !Code::AddToActiveFiles(TheFilename)) {
    WriteDebug("StartConcat",
               "Another Downloader is assembling and decoding " + TheFilename + ". Going to next file.");
    GetNextFile();
    return;
  }
  orxConcat::Job job;
  job.fileName = TheFilename;
  job.filesID = TheFilesID;
  job.jobFileID = RARDownloaderFilesID;
  job.parts.assign(numbers_.begin(), numbers_.end());
  ThreadFlag = false;
  waitingForConcat_ = true;
  myConcat.Start(this, std::move(job));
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
  assembler.KeepForRepair();  // the set's PAR2 files can mend it
  stBar2a->SetText("Assembling");
  stStatus->SetText("Assembling: " + name);
  bool ok = true;
  try {
    for (int64_t n : job.parts) {
      const auto text =
          news::ReadPartFile(fParts->AbsolutePath() + "/" + news::PartFileName(job.filesID, name, n));
      if (!text && missing_.count(n)) continue;  // the server has none: a hole for repair
      if (!text || !assembler.AddPart(*text, n)) {
        ok = false;
        break;
      }
      if (Encoding.empty()) {
        Encoding = assembler.Encoding();
        WriteDebug("Assemble", "Encoding for part " + std::to_string(n) + " is: " + Encoding);
      }
      if (RealFilename.empty()) {
        const std::string found = Code::ExtractFilenameFromBody(*text);
        if (!found.empty()) {
          RealFilename = Code::CleanFilename(found);
          WriteDebug("Assemble", "Found filename in body of part " + std::to_string(n) + ": " + found);
        }
      }
      TotalDecodeBytes = static_cast<double>(assembler.JoinedBytes());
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
    stStatus->SetText(text);
    WriteDebug("Assemble", text);
    if (const int row = FindRow(name); row >= 0) List->SetCell(row, 5, text);
  }
}

void orxDownloader::Decode(news::Assembler& assembler, const orxConcat::Job& job) {
  const std::string& name = job.fileName;
  Decoding = true;
  stBar2a->SetText("Decoding");
  Bar2->SetValue(0);
  stStatus->SetText("Decoding: " + name);
  fTemp = fw::FolderItem::FromAbsolutePath(assembler.TempOutput().string());
  if (!Encoding.empty()) WriteDebug("Decode", "Decoding " + Encoding + " file: " + name);
  // The name the bodies give, unless it is only the job's name in other letter case.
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
      ::unlink((fParts->AbsolutePath() + "/" + news::PartFileName(job.filesID, name, n)).c_str());
    if (result.keptForRepair) {
      FileCreated = true;
      const std::string placed = result.output.filename().string();
      stStatus->SetText(placed + ": " + news::KeptNote(result));
      WriteDebug("Decode", placed + ": " + news::KeptNote(result));
      if (row >= 0) {
        List->SetCell(row, 1, news::KeptMark(result));
        List->SetCell(row, 5, news::KeptNote(result));
        if (placed != name) {
          List->SetCell(row, 0, placed);
          if (stPAR->Text() == name) stPAR->SetText(placed);
          if (stRAR->Text() == name) stRAR->SetText(placed);
        }
      }
      return;
    }
    const std::string text = "Decoding failed: " + name + " (" + result.problem + "). " +
                             (result.fetchAgain.empty() ? "Its parts stay in the parts folder."
                                                        : "Its damaged parts will be fetched again.");
    stStatus->SetText(text);
    WriteDebug("Decode", text);
    if (row >= 0) List->SetCell(row, 5, "Decoding failed: " + result.problem + ".");
    return;
  }
  WriteDebug("Decode", name + " created. Encoding was " + result.encoding +
                           ". Bytes = " + fw::Format(static_cast<double>(result.bytes), "###,###,###,###"));
  FileCreated = true;
  ++FilesDone;
  stFilesDone->SetText("Files Done: " + std::to_string(FilesDone));
  Bar2->SetValue(100);
  WriteDebug("Decode", "Deleting part files...");
  for (int64_t n : job.parts) {
    ::unlink((fParts->AbsolutePath() + "/" + news::PartFileName(job.filesID, name, n)).c_str());
    fw::Thread::YieldCurrent();
  }
  if (row >= 0) {
    List->SetListIndex(row);
    List->SetCell(row, 1, "Yes");
    List->SetCell(row, 5, "File saved OK.");
    // The labels follow a file that the body renamed.
    const std::string placed = result.output.filename().string();
    if (placed != name) {
      List->SetCell(row, 0, placed);
      if (stPAR->Text() == name) stPAR->SetText(placed);
      if (stRAR->Text() == name) stRAR->SetText(placed);
    }
  }
  if (Code::orxOpen && Orvex::Get().TheServerID == TheServerID && Orvex::Get().TheGroupID == TheGroupID)
    Orvex::Get().MarkAsRead(job.filesID);
  Code::RemoveFromActiveFiles(name);
  std::vector<Code::SqlStatement> sql = {
      Code::SqlStatement("Update Files Set Status='Downloaded' where ID=?", {int64_t{job.filesID}}),
      Code::SqlStatement("Update RARDownloaderFiles Set Done='Yes' where ID=?", {int64_t{job.jobFileID}})};
  const std::string placed = result.output.filename().string();
  if (placed != name)
    sql.emplace_back("Update RARDownloaderFiles Set Filename=? where ID=?",
                     std::vector<fw::SqlValue>{placed, int64_t{job.jobFileID}});
  Code::SaveToDB(std::move(sql), Code::kNoCallBack);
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
  if (!par || !par->Exists()) return;
  const auto rar = fw::EqualsText(stRAR->Text().substr(0, 12), "Select a RAR")
                       ? std::nullopt
                       : fDownloads->Child(stRAR->Text());
  if (rar)
    Code::CallWindowMethod<void(const fw::FolderItem&, const fw::FolderItem&)>("Par.HandOff", *par, *rar);
  else
    Code::CallWindowMethod<void(const fw::FolderItem&)>("Par.HandOffWithoutVolume", *par);
}
