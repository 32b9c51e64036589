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
#include "framework/Worker.h"
#include "news/Assembly.h"
#include "news/AssemblyOutcome.h"
#include "news/DebugLog.h"
#include "news/DownloadSession.h"
#include "news/PartFile.h"
#include "news/PostFile.h"
#include "news/SafeOutputName.h"
#include "nzb/Tibbex.h"
#include "nzb/TibbexRun.h"
#include "setup/ServerConnectionError.h"
#include "toolkit/CodeActiveFiles.h"
#include "toolkit/CodeBody.h"
#include "toolkit/CodeSubject.h"
#include "toolkit/CodeText.h"

namespace {

// Bytes of part files read and decoded per turn of the assembly's worker.
constexpr size_t kAssemblyBatchBytes = 8 << 20;
constexpr const char* kExpired = "423 - post probably expired or removed from server.";

// Whether a row other than `id` is named `name`.
bool NameHeldByAnotherRow(fw::Database& db, const std::string& name, int64_t id) {
  auto rs = db.Select("Select ID from NZBFiles where Filename=? and ID<>? Limit 1", {name, id});
  return rs && !rs->Eof();
}

news::DownloadProfile TibbexProfile() {
  news::DownloadProfile p;
  p.quitCommand = "Quit";
  return p;
}

}  // namespace

std::string Tibbex::PostKey(std::string_view parts) {
  std::vector<std::string> ids;
  for (NZBParts::Segment& s : NZBParts::Read(parts)) ids.push_back(std::move(s.messageID));
  return news::PostKey("message-ids", std::move(ids));
}

std::vector<news::EarlierFile> Tibbex::EarlierFiles(fw::Database& db) {
  const fw::FolderItem appFolder = fw::FolderItem::ApplicationFolder();
  const auto parts = appFolder.Child("Tibbex Parts");
  const auto downloads = appFolder.Child("Tibbex Downloads");
  std::vector<news::EarlierFile> out;
  if (!parts || !downloads) return out;
  auto rs =
      db.Select("Select Filename, Done, Parts from NZBFiles where Done in ('Yes', 'Damaged', 'Incomplete')");
  for (; rs && !rs->Eof(); rs->MoveNext()) {
    news::EarlierFile f;
    const std::string name = rs->Field("Filename").StringValue();
    const std::string stored = rs->Field("Parts").StringValue();
    f.key = PostKey(stored);
    f.downloads = downloads->AbsolutePath();
    f.made = rs->Field("Done").StringValue() == "Yes";
    // A kept file is under the name its bodies gave, which its part files still tell.
    for (const NZBParts::Segment& s : NZBParts::Read(stored)) {
      news::AdoptEarlierPartFile(parts->AbsolutePath(), name, s.number, s.messageID);
      const auto text =
          news::ReadPartFile(parts->AbsolutePath() + "/" + tbxRun::PartFileName(name, s.number, s.messageID));
      if (!text) continue;
      f.partsThere = true;
      const std::string body =
          Code::CleanSQLString(Code::CleanFilename(Code::ExtractFilenameFromBody(*text)));
      if (!body.empty() && !fw::EqualsText(body, name))
        f.names = {news::SafeFileName(body), news::SafeFileName(Code::FixNZBFilename(db, body))};
      break;
    }
    f.names.push_back(name);
    out.push_back(std::move(f));
  }
  return out;
}

void Tibbex::MakeSession() {
  News->DataAvailable = [this] { News_DataAvailable(); };
  News->Error = [this](int code) { session_->SocketError(code); };
  session_ = std::make_unique<news::DownloadSession>(this, *News, TibbexProfile(),
                                                     static_cast<news::DownloadHost&>(*this));
  signedOff_ = std::make_unique<fw::Timer>(this, 0, fw::Timer::ModeOff);
  signedOff_->Action = [this] { Stop(); };
}

// ---- Start and Stop ----

void Tibbex::pbStart_Action() {
  if (pbStart->Caption() != "Start") {
    pbStart->SetCaption("Start");
    StopScanning();
    return;
  }
  // Assemblies of an earlier run or of the list's loading still work on their files: the run waits.
  if (!AssemblyIdle() || (Concat && Concat->IsRunning())) {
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
  // What the end of the run reports is this run's alone.
  FileCreated = false;
  FilesCreated = FilesFailed = FilesAlreadyDone = PartsUnwritten = 0;
  ArticlesSaved = 0;
  if (!FirstStartDone) {
    FirstStartDone = true;
    OverallStartTick = fw::Ticks();
    FilesIndex = -1;
    LogOn();
    return;
  }
  for (int r = 0; r < List->ListCount(); ++r) {
    // A file kept for repair is fetched again like one never made.
    if (!fw::EqualsText(List->Cell(r, 1), "Yes")) {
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
  // A sign-off still to be told ("Done.") belongs to the run before.
  signedOff_->SetMode(fw::Timer::ModeOff);
  running_ = true;
  settledStatus_.clear();
  walkWaiting_ = false;
  lookup_->Stop();
  fileLoaded_ = false;
  groupPending_ = false;
  pastEnd_ = false;
  files_.clear();
  failed_.clear();
  unusable_.clear();
  present_.clear();
  ReleaseRequested();
  if (Code::DebugOn) StartDebugMode();
  const std::string text = "Connecting to " + TheServerURL + "...";
  SetStatus(text);
  WriteDebug("LogOn", text);
  session_->Start({TheServerName, TheServerURL, TheServerPort, TheServerUsername, TheServerPassword});
  LastResponse = session_->Deadline().LastResponse();
}

void Tibbex::ClearNewsBuffer() { News->ReadAll(); }

void Tibbex::SetDeadline() {
  session_->Deadline().Stamp();
  LastResponse = session_->Deadline().LastResponse();
}

void Tibbex::ReleaseRequested() {
  for (const auto& [tag, entry] : requested_) Code::RemoveFromActiveFiles(entry.partFileName);
  requested_.clear();
  nextRequest_.reset();
}

void Tibbex::StopScanning() {
  running_ = false;
  walkWaiting_ = false;  // queued assemblies finish, but the loop does not go on
  lookup_->Stop();
  SetStatus("Signing off...");
  ReleaseRequested();
  // Quit goes out before the connection closes; the run ends once this action has returned.
  session_->SignOff();
  State = "sent quit";
  EnableScreen();
  signedOff_->SetMode(fw::Timer::ModeSingle);
}

void Tibbex::Stop() { EndSession("Done."); }

// Ends the session here: no more commands, Quit sent when a connection is open, the controls back.
void Tibbex::EndSession(const std::string& status) {
  TheTimer->SetMode(fw::Timer::ModeOff);
  signedOff_->SetMode(fw::Timer::ModeOff);
  SaveProgress();
  running_ = false;
  walkWaiting_ = false;
  lookup_->Stop();
  ReleaseRequested();
  session_->SignOff();
  pbStart->SetCaption("Start");
  pbStart->SetEnabled(true);
  EnableScreen();
  State = "logged off";
  SettleStatus(status);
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

// ---- What the session asks of the window ----

void Tibbex::News_DataAvailable() { session_->DataAvailable(); }

void Tibbex::StateChanged(const std::string& state) { State = state; }

void Tibbex::GroupSelected(const std::string&, bool again) {
  // After a reconnect the session asks the articles in flight again and the walk goes on where it was.
  if (!again) groupPending_ = false;
}

void Tibbex::GroupRefused(const std::string&) {
  groupPending_ = false;
  ++iGroups;
  InitGroup();
  // No newsgroup left: the file's articles are asked for by message-id all the same.
  if (!groupPending_) session_->Wake();
}

// A refused greeting only shows in the status line; a refused user name or password opens the window,
// and the session tries again in a minute.
void Tibbex::LogOnRefused(const std::string& reply) {
  ServerConnectionError::Report(news::VisibleText(reply, true));
}

void Tibbex::SessionStopped(news::SessionStop why, const std::string& reply) {
  const std::string line = news::VisibleText(news::StatusLine(reply));
  EndSession(line);
  // The same name and password would be refused again: stopped, and the user told.
  if (why == news::SessionStop::Credentials) ServerConnectionError::Report(line);
}

std::optional<news::ArticleRequest> Tibbex::NextArticle() {
  nextRequest_.reset();
  // The nested calls of the loop, unrolled: a run may pass over thousands of files and entries.
  while (!nextRequest_ && running_ && !walkWaiting_ && !groupPending_ && !pastEnd_ && !lookup_->Running()) {
    if (fileLoaded_)
      GetNextArticle();
    else if (lookup_->Answered())
      LoadNextFile();  // the file whose lookup ran beside the loop
    else
      GetNextFile();
  }
  return std::exchange(nextRequest_, std::nullopt);
}

void Tibbex::ArticleStarted(const news::ArticleRequest& request) {
  const auto it = requested_.find(request.tag);
  if (it == requested_.end()) return;
  StartTick = fw::Ticks();
  ArticleBody.clear();
  SetStatus("Requesting post: " + it->second.messageID);
}

void Tibbex::ArticleArrived(const news::ArticleRequest& request, std::string& article) {
  const auto it = requested_.find(request.tag);
  if (it == requested_.end()) return;
  const Requested entry = std::move(it->second);
  requested_.erase(it);
  SetStatus("Article received.");
  SessionBytes += static_cast<double>(article.size());
  CurrentBytes = SessionBytes;
  GotArticle(entry, article);
}

void Tibbex::ArticleFailed(const news::ArticleRequest& request, news::ArticleOutcome outcome, int code) {
  const auto it = requested_.find(request.tag);
  if (it == requested_.end()) return;
  const Requested entry = std::move(it->second);
  requested_.erase(it);
  Code::RemoveFromActiveFiles(entry.partFileName);
  // Any answer but an article counts against the post, so the run goes on with the next.
  RecordError(entry.filesID,
              outcome == news::ArticleOutcome::Corrupt ? "reply without its end" : std::to_string(code));
  partsHandled_.Count(entry.filesID, entry.partNo);
  PartsDone = partsHandled_.Done();
  UpdateBar1();
  if (outcome != news::ArticleOutcome::Missing) return;
  if (const auto f = files_.find(entry.filesID); f != files_.end()) f->second.missing.insert(entry.partNo);
  if (AssembleWhatCame(entry.filesID, entry.filename)) QueueHasRoom();
}

void Tibbex::Idle() {
  // What came meanwhile has been told: the loop waits only for the kept file being read.
  if (lookup_->Running()) SetStatus(statusBeforeLookup_.second);
  MaybeFinish();
}

void Tibbex::Receiving(const news::ArticleRequest& request, int64_t bytes) {
  const auto it = requested_.find(request.tag);
  if (it == requested_.end()) return;
  CurrentBytes = SessionBytes + static_cast<double>(bytes);
  SetStatus("Receiving post: " + news::ReceivedKb(bytes) + " - Part: " + std::to_string(it->second.partNo) +
            " - " + it->second.filename);
}

void Tibbex::Speed(int64_t kbps, int64_t peak) {
  Throughput = kbps;
  stThroughput->SetText("Speed (Kbps): " + std::to_string(Throughput));
  stThroughput->Refresh();
  if (Peak < peak) {
    Peak = peak;
    stPeak->SetText("Peak: " + std::to_string(Peak));
    stPeak->Refresh();
  }
}

void Tibbex::InitGroup() {
  // A name that could change the command is passed over like a refused one.
  while (iGroups < static_cast<int32_t>(Groups.size()) &&
         !news::IsGroupName(Groups[static_cast<size_t>(iGroups)]))
    ++iGroups;
  if (iGroups >= static_cast<int32_t>(Groups.size())) {
    const std::string text =
        "Couldn't select group for file: " + TheFilename + ". Will try  to retrieve posts anyway.";
    SetStatus(text);
    WriteDebug("InitGroup", text);
    groupPending_ = false;
    return;
  }
  // The session sends it after the articles in flight and says so when its answer is next.
  groupPending_ = session_->SelectGroup(Groups[static_cast<size_t>(iGroups)]);
}

// ---- The tick ----

void Tibbex::TheTimer_Action() {
  UpdateTime();
  SaveProgress();
  if (ThreadFlag) {
    ThreadFlag = false;
    ResumeLoop();
  }
  if (!running_) return;
  // The watchdog watches only what is asked: a loop that waits for the assembly asks nothing.
  session_->Tick();
  LastResponse = session_->Deadline().LastResponse();
}

void Tibbex::UpdateTime() {
  const auto left = tbxRun::TimeLeft(fw::Ticks() - SessionStartTick, CurrentBytes, BytesLeft);
  if (!left) return;
  stTime->SetText(*left);
  stTime->Refresh();
}

void Tibbex::Reconnect() { session_->Reconnect(); }

// ---- The file loop ----

int Tibbex::FindRow(int32_t filesID) const { return List->FindRow(99, std::to_string(filesID)); }

std::string Tibbex::PartName(const NZBParts::Segment& s) const {
  return tbxRun::PartFileName(TheFilename, s.number, s.messageID);
}

void Tibbex::ShowFileRow(int32_t filesID, const std::string& placed, const std::string& mark,
                         const std::string& note) {
  // Found again: the user may have sorted the list while the file was recorded.
  const int row = FindRow(filesID);
  if (row < 0) return;
  if (mark == "Yes") List->SetListIndex(row);
  if (!placed.empty()) List->SetCell(row, 0, placed);
  if (!mark.empty()) List->SetCell(row, 1, mark);
  List->SetCell(row, 5, note);
  if (news::IsKeptMark(List->Cell(row, 1))) keptRows_[List->Cell(row, 0)].insert(filesID);
}

void Tibbex::PassOver(int32_t filesID, const std::string& name, const news::PostFile& recorded,
                      bool partsGone) {
  struct Host final : news::PassOverHost {
    Tibbex& w;
    int32_t id;
    const std::string& name;
    Host(Tibbex& window, int32_t filesID, const std::string& listName)
        : w(window), id(filesID), name(listName) {}
    void Log(const std::string& text) override { w.WriteDebug("LoadNextFile", text); }
    void ShowRow(const std::string& placed, const std::string& mark, const std::string& note) override {
      if (const int row = w.FindRow(id); row >= 0) w.List->SetListIndex(row);
      w.ShowFileRow(id, placed, mark, note);
    }
    void StoreMade(const std::string& placed) override { w.StoreRowMade(id, name, placed); }
    void CountThere() override { w.present_.insert(id); }
  } host(*this, filesID, name);
  news::PassOver(recorded, name, partsGone, host);
}

void Tibbex::StoreRowMade(int32_t filesID, const std::string& name, const std::string& placed) {
  // The name as well as the ID: a new import may have numbered other files the same meanwhile.
  std::vector<Code::SqlStatement> sql = {Code::SqlStatement(
      "Update NZBFiles Set Done='Yes' where ID=? and Filename=?", {int64_t{filesID}, name})};
  if (!placed.empty())
    sql.emplace_back("Update NZBFiles Set Filename=? where ID=? and Filename=?",
                     std::vector<fw::SqlValue>{placed, int64_t{filesID}, name});
  Code::SaveToDB(std::move(sql), Code::kNoCallBack);
}

bool Tibbex::RemoveLeftoverParts(const std::string& where, int32_t filesID, const std::string& name,
                                 const news::PostFile& recorded,
                                 const std::vector<NZBParts::Segment>& parts) {
  const std::string why = news::LeftoverPartsGo(recorded);
  if (why.empty() || Code::InActiveFiles(name) || NameHeldByAnotherRow(*db, name, filesID)) return false;
  WriteDebug(where, why);
  const std::string folder = fParts->AbsolutePath() + "/";
  for (const NZBParts::Segment& s : parts)
    if (news::AdoptEarlierPartFile(folder, name, s.number, s.messageID))
      ::unlink((folder + tbxRun::PartFileName(name, s.number, s.messageID)).c_str());
  if (const auto f = files_.find(filesID); f != files_.end()) f->second.present.clear();
  return true;
}

news::PartFilesOfPost Tibbex::PartFilesOf(const std::string& name,
                                          std::vector<NZBParts::Segment> parts) const {
  return [folder = fParts ? fParts->AbsolutePath() : std::string(), name, parts = std::move(parts)] {
    std::vector<std::filesystem::path> out;
    if (folder.empty()) return out;
    for (const NZBParts::Segment& s : parts)
      if (news::AdoptEarlierPartFile(folder, name, s.number, s.messageID))
        out.emplace_back(folder + "/" + tbxRun::PartFileName(name, s.number, s.messageID));
    return out;
  };
}

void Tibbex::RowsMadeInPlace(int32_t filesID, const std::string& placed) {
  // Only rows that show the very file kept, found by its name: the list may be long, and a run that makes
  // many kept files whole would read it through for each.
  const auto indexed = keptRows_.find(placed);
  if (indexed == keptRows_.end()) return;
  auto showsKept = [&](int row) {
    return row >= 0 && List->CellText(row, 0) == placed && news::IsKeptMark(List->Cell(row, 1));
  };
  // Their rows and IDs, in the list's order.
  std::vector<std::pair<int, int32_t>> kept;
  for (const int32_t id : indexed->second)
    if (const int row = FindRow(id); showsKept(row)) kept.emplace_back(row, id);
  std::sort(kept.begin(), kept.end());
  for (const auto& [row, id] : kept) {
    if (id == filesID) continue;
    auto rs = db->Select("Select Filename, Parts from NZBFiles where ID=?", {int64_t{id}});
    if (!rs || rs->Eof()) continue;
    const std::string name = rs->Field("Filename").StringValue();
    const std::string parts = rs->Field("Parts").StringValue();
    rs.reset();
    // Done only where its own post's record now knows that very file as made.
    const std::vector<NZBParts::Segment> segments = NZBParts::Read(parts);
    const news::PostFile recorded = news::FindPostFile(*db, PostKey(parts), fDownloads->AbsolutePath(), name,
                                                       PartFilesOf(name, segments));
    if (recorded.state != news::PostFileState::Made || recorded.name != placed) continue;
    const bool partsGone = RemoveLeftoverParts("Decode", id, name, recorded, segments);
    WriteDebug("Decode", placed + " was made whole in place of the file kept for it: its row is done.");
    ShowFileRow(id, placed, "Yes", "File saved OK.");
    StoreRowMade(id, name, partsGone && placed != name ? placed : std::string());
  }
  // The rows done, or shown otherwise since, leave the index.
  if (const auto left = keptRows_.find(placed); left != keptRows_.end()) {
    std::erase_if(left->second, [&](int32_t id) { return !showsKept(FindRow(id)); });
    if (left->second.empty()) keptRows_.erase(left);
  }
}

bool Tibbex::AnotherRowsFile(const std::string& key, const std::string& name, int32_t filesID) const {
  const auto it = rowsFiles_.find({key, name});
  return it != rowsFiles_.end() && !it->second.count(filesID);
}

bool Tibbex::AllPartsPresent(int32_t filesID) const {
  const auto it = files_.find(filesID);
  if (it == files_.end()) return false;
  const FileParts& f = it->second;
  return std::includes(f.present.begin(), f.present.end(), f.numbers.begin(), f.numbers.end());
}

void Tibbex::GetNextFile() {
  fileLoaded_ = false;
  ++FilesIndex;
  if (FilesIndex >= static_cast<int32_t>(Files.size())) {
    // The run ends once the articles in flight are answered and the queued files are decoded.
    pastEnd_ = true;
    return;
  }
  LoadNextFile();
}

void Tibbex::LoadNextFile() {
  std::optional<news::PostFileLookup::Answer> answer = lookup_->Take();
  auto rs =
      db->Select("Select * From NZBFiles where ID=?", {int64_t{Files[static_cast<size_t>(FilesIndex)]}});
  if (!rs || rs->Eof()) return;  // replaced by a new import meanwhile
  const std::string groups = rs->Field("Groups").StringValue();
  Groups = groups.empty() ? std::vector<std::string>{} : fw::Split(groups, ",");
  iGroups = 0;
  const std::string name = rs->Field("Filename").StringValue();
  const auto id = static_cast<int32_t>(rs->Field("ID").IntegerValue());
  auto passOver = [&](const std::string& note, const std::string& log) {
    const int row = FindRow(id);
    if (row < 0) return;
    List->SetListIndex(row);
    List->SetCell(row, 5, note);
    WriteDebug("LoadNextFile", log + name);
  };
  if (fw::EqualsText(rs->Field("Done").StringValue(), "Yes")) {
    passOver("File already done.", "File already done: ");
    if (const int row = FindRow(id); row >= 0) List->SetCell(row, 1, "Yes");
    ++FilesAlreadyDone;
    // A run that ended between recording the file and deleting its parts left them behind, named as the
    // row still is then (its new name is stored once they are gone). A row renamed to a name another
    // row holds has none of its own left: the part files of that name are the other row's.
    if (!Code::InActiveFiles(name) && !NameHeldByAnotherRow(*db, name, id)) {
      const std::string folder = fParts->AbsolutePath() + "/";
      for (const NZBParts::Segment& s : NZBParts::Read(rs->Field("Parts").StringValue()))
        if (news::AdoptEarlierPartFile(folder, name, s.number, s.messageID))
          ::unlink((folder + tbxRun::PartFileName(name, s.number, s.messageID)).c_str());
    }
    return;
  }
  // The list's Done column is the row's alone (an import starts the rows afresh): the suite's record of
  // the post tells its file in the downloads folder, whatever name the list shows; without one, a file of
  // the list's name there is passed over. A name no file can have is a failure.
  const auto there = fDownloads->Child(name);
  if (!there) {
    passOver(news::kUnusableName, std::string(news::kUnusableName) + " ");
    unusable_.insert(id);
    ++FilesFailed;
    return;
  }
  const std::string storedParts = rs->Field("Parts").StringValue();
  std::vector<NZBParts::Segment> parts = NZBParts::Read(storedParts);
  const int64_t totalParts = rs->Field("TotalParts").IntegerValue();
  rs.reset();
  const std::string key = PostKey(storedParts);
  const std::string downloads = fDownloads->AbsolutePath();
  // Copies: the lookup may run on a thread of its own.
  auto lookup = [this, key, downloads, name, id, partFiles = PartFilesOf(name, parts)] {
    return news::FindPostFile(*db, key, downloads, name, partFiles,
                              [&](const std::string& file) { return AnotherRowsFile(key, file, id); });
  };
  news::PostFile recorded;
  if (answer && answer->For(id, key)) {
    recorded = std::move(answer->found);
  } else if (!fw::Thread::CanSwitch() && news::LookupReads(*db, key, downloads)) {
    // Reading a kept file again takes seconds: the loop waits for it while the window stays live.
    statusBeforeLookup_ = {stStatus->Text(), news::CheckingText(name)};
    SetStatus(statusBeforeLookup_.second);
    lookup_->Start(id, key, std::move(lookup));
    return;
  } else {
    recorded = lookup();
  }
  const bool partsGone = RemoveLeftoverParts("LoadNextFile", id, name, recorded, parts);
  const auto [it, fresh] = files_.try_emplace(id);
  FileParts& f = it->second;
  f.recorded = recorded;
  for (const NZBParts::Segment& s : parts) {
    f.numbers.insert(s.number);
    f.messageIDs.try_emplace(s.number, s.messageID);
  }
  // Whether each part is on disk is looked up once per file and run; saving a part adds it. Only the
  // part file of the very article counts: another post of the name has other articles.
  // A part posted again has an article of its own: its part file is whichever of its articles came.
  if (fresh) {
    for (const NZBParts::Segment& s : parts)
      if (!f.present.count(s.number) &&
          news::AdoptEarlierPartFile(fParts->AbsolutePath(), name, s.number, s.messageID)) {
        f.present.insert(s.number);
        f.messageIDs[s.number] = s.messageID;
      }
  }
  if (news::WhenPresent(recorded, there->Exists(), AllPartsPresent(id), !f.present.empty()) ==
      news::PresentFile::PassOver) {
    PassOver(id, name, recorded, partsGone);
    return;
  }
  DownloaderFilesID = id;
  ArticleIndex = -1;
  Article = std::move(parts);
  TotalParts = totalParts;
  TheFilename = name;
  for (const NZBParts::Segment& s : Article) LargestPartNo = std::max(LargestPartNo, s.number);
  WriteDebug("LoadNextFile", std::to_string(Article.size()) + " article numbers in Article array.");
  if (AllPartsPresent(DownloaderFilesID)) {
    // Another downloader assembling it leaves it to that one.
    if (StartConcat(TheFilename, DownloaderFilesID)) QueueHasRoom();
    return;
  }
  const int row = FindRow(DownloaderFilesID);
  if (row >= 0) List->SetListIndex(row);
  fileLoaded_ = true;
  InitGroup();
}

void Tibbex::GetNextArticle() {
  ++ArticleIndex;
  if (ArticleIndex >= static_cast<int32_t>(Article.size())) {
    fileLoaded_ = false;
    return;
  }
  GetArticle();
}

bool Tibbex::AssembleWhatCame(int32_t filesID, const std::string& fileName) {
  // What the server does not have will not come: the parts that did are joined, with holes, for repair.
  const auto it = files_.find(filesID);
  if (it == files_.end()) return false;
  const FileParts& f = it->second;
  if (f.missing.empty() || f.present.empty()) return false;
  for (int64_t n : f.numbers)
    if (!f.present.count(n) && !f.missing.count(n)) return false;
  return StartConcat(fileName, filesID);
}

void Tibbex::GetArticle() {
  if (ArticleIndex < 0) ArticleIndex = 0;
  const NZBParts::Segment& s = Article[static_cast<size_t>(ArticleIndex)];
  const FileParts& f = files_[DownloaderFilesID];
  const std::string n = PartName(s);
  if (f.present.count(s.number)) {
    SetStatus("Skipping post " + s.messageID + ". File exists in Parts folder.");
    return;
  }
  // The part is not on disk, so a file of the name there is left as it is.
  if (const auto there = fDownloads->Child(TheFilename);
      !there || news::WhenPresent(f.recorded, there->Exists(), false, !f.present.empty()) ==
                    news::PresentFile::PassOver)
    return;
  if (Code::InActiveFiles(n) || Code::InActiveFiles(TheFilename)) return;
  // Another of the part's articles asked for already is as good as this one.
  for (const auto& [tag, asked] : requested_)
    if (asked.filesID == DownloaderFilesID && asked.partNo == s.number) return;
  // A message-id that could change the command is never sent: the post counts as failed.
  if (!news::IsMessageID("<" + s.messageID + ">")) {
    WriteDebug("GetArticle", "Message-id not usable: " + s.messageID);
    RecordError(DownloaderFilesID, "message-id not usable");
    return;
  }
  if (!Code::AddToActiveFiles(n)) return;
  PartNo = s.number;
  MessageID = s.messageID;
  PartFileName = n;
  const int64_t tag = ++nextTag_;
  requested_[tag] = {DownloaderFilesID, TheFilename, s.number, s.messageID, n};
  WriteDebug("GetArticle", "Sending Command: ARTICLE <" + MessageID + ">");
  nextRequest_ = news::ArticleRequest{"<" + MessageID + ">", fw::ValInt64(s.bytes), tag};
}

void Tibbex::GotArticle(const Requested& entry, std::string& body) {
  WriteDebug("GotArticle", "Got " + entry.messageID);
  SaveAndDecodePart(entry, body);
}

void Tibbex::SaveAndDecodePart(const Requested& entry, std::string& body) {
  const std::string& name = entry.partFileName;
  WriteDebug("SaveAndDecodePart", "Saving: " + name);
  SetStatus("Saving " + name + "...");
  if (!fParts->Exists()) fParts->CreateAsFolder(fw::MadeFor::Suite);
  if (fw::InStr(1, body.substr(0, 5000), "=ybegin") > 0)
    WriteDebug("SaveAndDecodePart", "Detected yEnc file: " + name);
  // Every article loses the server's doubled leading dots, whatever its encoding, so the bytes decode
  // as they were posted. The session has the next article in flight meanwhile.
  const bool saved = news::WritePartFile(fParts->AbsolutePath(), tbxRun::kPartTemp, name, body);
  Code::RemoveFromActiveFiles(name);
  if (!saved) {
    const std::string text = "Could not save " + name + ".";
    SetStatus(text);
    WriteDebug("SaveAndDecodePart", text);
    ++PartsUnwritten;
    return;
  }
  if (const auto f = files_.find(entry.filesID); f != files_.end()) {
    f->second.present.insert(entry.partNo);
    f->second.messageIDs[entry.partNo] = entry.messageID;
    f->second.fetched.insert(entry.partNo);
  }
  ++ArticlesSaved;
  const double n = static_cast<double>(body.size());
  // Stored with the next tick's batch: a writer per part would hold up the connection's reads.
  savedBytes_ += n;
  ++savedParts_[entry.filesID];
  BytesLeft -= n;
  mb += n / 1024 / 1024;
  stMB->SetText("mb: " + fw::Format(mb, mb < 1000 ? "##0.0" : "####0"));
  stMB->Refresh();
  if (const int row = FindRow(entry.filesID); row >= 0) {
    List->SetListIndex(row);
    // A part fetched again (a kept file's) counts once.
    partsSaved_.Count(entry.filesID, entry.partNo);
    List->SetCell(row, 3, std::to_string(partsSaved_.Done(entry.filesID)));
    partsHandled_.Count(entry.filesID, entry.partNo);
    PartsDone = partsHandled_.Done();
    UpdateBar1();
  }
  if (!AllPartsPresent(entry.filesID)) {
    WriteDebug("SaveAndDecodePart", "Did not find all the parts for: " + entry.filename);
    if (AssembleWhatCame(entry.filesID, entry.filename)) QueueHasRoom();
    return;
  }
  if (StartConcat(entry.filename, entry.filesID)) QueueHasRoom();
}

void Tibbex::RecordError(int32_t filesID, const std::string& code) {
  ++TotalErrors;
  const int row = FindRow(filesID);
  if (row < 0) return;
  List->SetListIndex(row);
  List->SetCell(row, 4, std::to_string(fw::ValInt64(List->Cell(row, 4)) + 1));
  List->SetCell(row, 5, "Last error: " + (code == "423" ? std::string(kExpired) : code));
}

bool Tibbex::StartConcat(const std::string& fileName, int32_t filesID) {
  std::vector<int64_t> lacking;
  if (const auto f = files_.find(filesID); f != files_.end())
    for (int64_t n : f->second.missing)
      if (!f->second.present.count(n)) lacking.push_back(n);
  WriteDebug("StartConcat", news::AssemblyStartText(fileName, lacking));
  if (!Code::AddToActiveFiles(fileName)) {
    WriteDebug("StartConcat",
               "Another Downloader is assembling and decoding " + fileName + ". Going to next file.");
    return false;
  }
  tbxConcat::Job job;
  job.fileName = fileName;
  job.filesID = filesID;
  std::vector<NZBParts::Segment> segments;
  if (auto rs = db->Select("Select Parts from NZBFiles where ID=?", {int64_t{filesID}}); rs && !rs->Eof()) {
    const std::string parts = rs->Field("Parts").StringValue();
    segments = NZBParts::Read(parts);
    for (const NZBParts::Segment& s : segments) {
      job.parts.push_back(s.number);
      job.messageIDs.try_emplace(s.number, s.messageID);
    }
    // The articles whose part files are on disk, where a part was posted more than once.
    if (const auto f = files_.find(filesID); f != files_.end())
      for (const auto& [n, messageID] : f->second.messageIDs) job.messageIDs[n] = messageID;
    job.postKey = PostKey(parts);
  }
  job.partFilesOfPost = PartFilesOf(fileName, std::move(segments));
  std::sort(job.parts.begin(), job.parts.end());
  job.parts.erase(std::unique(job.parts.begin(), job.parts.end()), job.parts.end());
  job.lacking = std::move(lacking);
  if (const auto f = files_.find(filesID); f != files_.end())
    job.refetched.assign(f->second.fetched.begin(), f->second.fetched.end());
  assemblyQueue_.push_back(std::move(job));
  if (!assemblyRunning_) {
    assemblyRunning_ = true;
    ThreadFlag = false;
    Concat.Start(this);
  }
  return true;
}

bool Tibbex::QueueHasRoom() {
  if (assemblyQueue_.size() <= kMaxQueued) return true;
  walkWaiting_ = true;
  return false;
}

std::optional<tbxConcat::Job> Tibbex::NextAssembly() {
  if (assemblyQueue_.empty()) {
    assemblyRunning_ = false;
    return std::nullopt;
  }
  tbxConcat::Job job = std::move(assemblyQueue_.front());
  assemblyQueue_.pop_front();
  return job;
}

void Tibbex::ResumeLoop() {
  if (!running_) return;
  if (pastEnd_) {
    MaybeFinish();
    return;
  }
  if (!walkWaiting_ || assemblyQueue_.size() > kMaxQueued) return;
  walkWaiting_ = false;
  WriteDebug("TheTimer", "Thread done. Calling LoadNextFile...");
  session_->Wake();
}

void Tibbex::LookupAnswered() {
  if (!running_) return;
  if (stStatus->Text() == statusBeforeLookup_.second) SetStatus(statusBeforeLookup_.first);
  session_->Wake();
}

void Tibbex::MaybeFinish() {
  if (running_ && pastEnd_ && AssemblyIdle() && !session_->Busy()) Finish();
}

void Tibbex::DropQueuedAssemblies() {
  // Their claims were taken when they were queued; the running one releases its own.
  for (const tbxConcat::Job& job : assemblyQueue_) Code::RemoveFromActiveFiles(job.fileName);
  assemblyQueue_.clear();
}

bool Tibbex::Fetching() const { return running_ && !walkWaiting_ && !pastEnd_; }

void Tibbex::ShowAssembly(const std::string& text) {
  if (!Fetching()) SetStatus(text);
}

void Tibbex::ShowAssemblyProgress(const std::string& text) {
  assemblyProgress_ = text;
  ShowAssembly(text);
}

void Tibbex::AssemblyEnded() {
  // A run says what its files came to at its end; between a Stop and the run's end there is nothing yet.
  if (!running_ && !settledStatus_.empty() && !assemblyProgress_.empty() &&
      stStatus->Text() == assemblyProgress_)
    SetStatus(settledStatus_);
  assemblyProgress_.clear();
}

void Tibbex::SettleStatus(const std::string& text) {
  settledStatus_ = text;
  SetStatus(text);
}

void Tibbex::SaveProgress() {
  if (savedParts_.empty()) return;
  // Added in the database, so batches can neither miss nor undo one another.
  std::vector<Code::SqlStatement> sql = {Code::SqlStatement(
      "Update Settings_Tibbex Set CompletedBytes=CompletedBytes+?", {fw::SqlValue(savedBytes_)})};
  for (const auto& [id, parts] : savedParts_)
    sql.emplace_back("Update NZBFiles Set PartsDone=min(TotalParts, PartsDone+?) where ID=?",
                     std::vector<fw::SqlValue>{int64_t{parts}, int64_t{id}});
  savedBytes_ = 0;
  savedParts_.clear();
  Code::SaveToDB(std::move(sql), Code::kNoCallBack);
}

void Tibbex::HandBack() { handBack_->SetMode(fw::Timer::ModeSingle); }

// ---- Assembly and decoding (on the tbxConcat thread) ----

void Tibbex::LookUpRecorded(tbxConcat::Job& job) {
  // Every part is on disk here (or the server lacks the rest), also when the list's loading found them:
  // the post's file is known by the suite's record then too, so a file kept for repair is replaced.
  if (!fDownloads) return;
  const std::string downloads = fDownloads->AbsolutePath();
  if (news::LookupReads(*db, job.postKey, downloads)) ShowAssemblyProgress(news::CheckingText(job.fileName));
  const news::PostFile recorded =
      news::FindPostFile(*db, job.postKey, downloads, job.fileName, job.partFilesOfPost);
  const auto there = fDownloads->Child(job.fileName);
  job.confirmsExisting =
      there && news::WhenPresent(recorded, there->Exists(), true, true) == news::PresentFile::Confirm;
  if (recorded.state == news::PostFileState::Kept) {
    job.keptName = recorded.name;
    job.keptFound = recorded.found;
  }
}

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
  // An assembly the list's loading starts comes before any Start has made the folder.
  if (!fDownloads->Exists()) fDownloads->CreateAsFolder(fw::MadeFor::User);
  news::Assembler assembler(fParts->AbsolutePath(), fDownloads->AbsolutePath(),
                            news::AssembledTextName(name, job.postKey), tbxRun::kDecodeTemp);
  if (job.confirmsExisting)
    assembler.ConfirmsExisting();
  else
    assembler.KeepForRepair();  // the set's PAR2 files can mend it
  assembler.NamesLater();
  assembler.Lacks(job.lacking);
  ShowAssemblyProgress("Assembling: " + name);
  const std::string folder = fParts->AbsolutePath();
  // The bodies' name is looked for only while no file of the imported name is in the downloads folder.
  const auto inDownloads = fDownloads->Child(name);
  bool searchName = inDownloads && !inDownloads->Exists();
  bool encodingKnown = false;
  bool ok = true;
  try {
    for (size_t next = 0; next < job.parts.size() && ok;) {
      // Reading and decoding run on a worker, a few megabytes at a time, so the loop's connection keeps
      // being served meanwhile; what the window records of each part is written here afterwards.
      struct Seen {
        int64_t number;
        std::string encoding;  // while none was known before this part
        std::string bodyName;  // while none was found before this part
      };
      std::vector<Seen> seen;
      fw::RunInWorker([&] {
        for (size_t bytes = 0; next < job.parts.size() && ok && bytes < kAssemblyBatchBytes; ++next) {
          const int64_t n = job.parts[next];
          const auto text = news::ReadPartFile(folder + "/" + job.PartFileName(n));
          if (!text) continue;  // the decode's checks tell whether the file is whole
          if (!assembler.AddPart(*text, n)) {
            ok = false;
            break;
          }
          bytes += text->size();
          if (encodingKnown && !searchName) continue;
          Seen part{n, "", ""};
          if (!encodingKnown) {
            part.encoding = assembler.Encoding();
            encodingKnown = !part.encoding.empty();
          }
          if (searchName) {
            part.bodyName = Code::CleanSQLString(Code::CleanFilename(Code::ExtractFilenameFromBody(*text)));
            searchName = part.bodyName.empty();
          }
          seen.push_back(std::move(part));
        }
      });
      for (const Seen& part : seen) {
        if (Encoding.empty()) {
          Encoding = part.encoding;
          WriteDebug("Assemble", "Encoding for part " + std::to_string(part.number) + " is: " + Encoding);
        }
        if (part.bodyName.empty()) continue;
        RealFilename = part.bodyName;
        if (fw::EqualsText(RealFilename, name)) continue;  // the imported name: nothing changes
        // A post listed twice: its second row's name is the bodies' one made unique by the import, and its
        // file keeps that name, which a new number would not.
        if (Code::IsNZBDupeOf(name, RealFilename)) {
          RealFilename = name;
          continue;
        }
        WriteDebug("Tibbex.Assemble",
                   "Found filename in part " + std::to_string(part.number) + ": " + RealFilename);
        std::string fixed = Code::FixNZBFilename(RealFilename);
        // Another row holds the name. A copy of a post listed more than once takes its row's copy number
        // rather than a new one: a new import of the list numbers its rows as before, and each row finds
        // its own copy's file by it.
        if (const std::string_view copy = Code::NZBDupeSuffix(name);
            !copy.empty() && Code::IsNZBDupeOf(fixed, RealFilename))
          fixed = RealFilename + std::string(copy);
        if (fixed != RealFilename) {
          RealFilename = fixed;
          WriteDebug("Tibbex.Assemble", "Filename cleaned: " + RealFilename);
        }
      }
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
    failed_.insert(job.filesID);
    ++FilesFailed;
    const std::string text = "Could not read the parts of " + name + ". They stay in the parts folder.";
    ShowAssembly(text);
    WriteDebug("Assemble", text);
  }
}

void Tibbex::Decode(news::Assembler& assembler, const tbxConcat::Job& job) {
  const std::string& name = job.fileName;
  Decoding = true;
  ShowAssemblyProgress("Decoding: " + name);
  if (!Encoding.empty()) WriteDebug("Decode", "Decoding " + Encoding + " file: " + name);
  // The name the bodies give, unless it is only the imported name in other letter case.
  const std::string wanted =
      !RealFilename.empty() && !fw::EqualsText(RealFilename, name) ? RealFilename : name;
  news::AssemblyResult result;
  // Only a kept file under the name the file is made under can be the one it replaces.
  assembler.ReplacesKept(job.keptName,
                         news::KeptFileNames(*db, fDownloads->AbsolutePath(), news::SafeFileName(wanted)),
                         job.refetched, job.keptFound);
  fw::RunInWorker([&] { result = assembler.Finish(wanted, {}); }, [&] { assembler.RequestStop(); });
  // The output keeps its temporary name until it is recorded and named, however this ends.
  struct WorkFiles {
    news::Assembler& a;
    ~WorkFiles() { a.RemoveWorkFiles(); }
  } workFiles{assembler};
  Decoding = false;
  const int row = FindRow(job.filesID);
  if (job.confirmsExisting && result.outcome != news::ArticleOutcome::Finished) {
    // Another file holds the name: it stays as it is, as when its parts were not all there.
    Code::RemoveFromActiveFiles(name);
    present_.insert(job.filesID);
    if (row >= 0) List->SetCell(row, 5, news::kPresentNote);
    WriteDebug("LoadNextFile", std::string(news::kPresentLog) + name);
    return;
  }

  struct Host final : news::AssemblyOutcomeHost {
    Tibbex& w;
    const tbxConcat::Job& job;
    const std::string& wanted;
    Host(Tibbex& window, const tbxConcat::Job& j, const std::string& want)
        : w(window), job(j), wanted(want) {}
    void RemoveParts(const std::vector<int64_t>& parts) override {
      const std::string folder = w.fParts->AbsolutePath();
      fw::RunInWorker([&] {
        for (int64_t n : parts) ::unlink((folder + "/" + job.PartFileName(n)).c_str());
      });
    }
    void ReleaseFile() override { Code::RemoveFromActiveFiles(job.fileName); }
    void Tell(const std::string& text) override {
      w.ShowAssembly(text);
      w.WriteDebug("Decode", text);
    }
    void Log(const std::string& text) override { w.WriteDebug("Decode", text); }
    void ShowRow(const std::string& placed, const std::string& mark, const std::string& note) override {
      w.ShowFileRow(job.filesID, placed, mark, note);
    }
    void StoreKept(const std::string& mark, std::vector<Code::SqlStatement> forget) override {
      std::vector<Code::SqlStatement> sql = {
          Code::SqlStatement("Update NZBFiles Set Done=? where ID=? and Filename=?",
                             {mark, int64_t{job.filesID}, job.fileName})};
      sql.insert(sql.end(), forget.begin(), forget.end());
      news::WriteAndWait(std::move(sql));
    }
    bool StoreMade(std::vector<Code::SqlStatement> forget) override {
      w.List->Refresh();
      // The name as well as the ID: a new import may have numbered other files the same meanwhile.
      const std::vector<fw::SqlValue> row = {int64_t{job.filesID}, job.fileName};
      std::vector<Code::SqlStatement> sql = {
          Code::SqlStatement("Update NZBFiles Set Done='Yes' where ID=? and Filename=?", row)};
      sql.insert(sql.end(), forget.begin(), forget.end());
      return news::WriteAndConfirm(
          std::move(sql), *w.db,
          Code::SqlStatement("Select ID from NZBFiles where ID=? and Filename=? and Done='Yes'", row));
    }
    void StoreName(const std::string& placed) override {
      if (placed == wanted)
        w.WriteDebug("Tibbex.Decode", "Renamed: " + job.fileName + " to filename found in body: " + placed);
      else
        w.WriteDebug("Tibbex.Decode",
                     "Saved as " + placed + ": a different file holds the name " + wanted + ".");
      // Stored before the next file is named: a copy of the post listed again finds the name held.
      news::WriteAndWait({Code::SqlStatement("Update NZBFiles Set Filename=? where ID=? and Filename=?",
                                             {placed, int64_t{job.filesID}, job.fileName})});
    }
    void Count(news::FileEnd end) override {
      // A file not made counts as failed or, when it is kept or lacks parts, as incomplete (by its row).
      if (end == news::FileEnd::Made || end == news::FileEnd::Kept) w.FileCreated = true;
      if (end == news::FileEnd::Made) ++w.FilesCreated;
      if (end == news::FileEnd::Failed) {
        w.failed_.insert(job.filesID);
        ++w.FilesFailed;
      }
    }
  } host(*this, job, wanted);
  // The file is this row's before its record is written, so that another copy's row loaded meanwhile is
  // not passed over for it; and again once named, where another file took the name meanwhile.
  const auto ownFile = [&] {
    if (result.outcome == news::ArticleOutcome::Finished || result.keptForRepair)
      rowsFiles_[{job.postKey, result.output.filename().string()}].insert(job.filesID);
  };
  ownFile();
  const news::FileEnd end = news::TakeOutcome(result, assembler, name, job.parts, job.postKey, *db, host);
  ownFile();
  if (end == news::FileEnd::Made && result.replacesKept)
    RowsMadeInPlace(job.filesID, result.output.filename().string());
}

// ---- The end of a run ----

void Tibbex::Finish() {
  // The total time is taken before anything that may open a window.
  stTime->SetText(tbxRun::HoursMinutesSeconds(std::max<int64_t>(0, (fw::Ticks() - OverallStartTick) / 60)));
  stTime->SetHelpTag("Total download time.");
  // Files the run could not finish are told apart from a clean run, each kind by itself.
  tbxRun::RunCounts counts;
  counts.errors = TotalErrors;
  counts.unwritten = PartsUnwritten;
  counts.created = FilesCreated;
  counts.alreadyDone = FilesAlreadyDone;
  counts.files = List->ListCount();
  // Files passed over for the one in the downloads folder leave the run nothing to do: the bar ends full.
  int notDone = 0;
  for (int r = 0; r < List->ListCount(); ++r) {
    // A file its record knows as made is passed over and its row done.
    const auto id = static_cast<int32_t>(fw::ValInt64(List->Cell(r, 99)));
    if (present_.count(id)) {
      ++counts.alreadyThere;
      continue;
    }
    if (fw::EqualsText(List->Cell(r, 1), "Yes")) continue;
    ++notDone;
    if (unusable_.count(id))
      ++counts.unusable;
    else if (failed_.count(id))
      ++counts.failed;
    else
      ++counts.incomplete;
  }
  const std::string outcome = tbxRun::Outcome(counts);
  WriteDebug("Finish", fw::EqualsText(outcome.substr(0, 9), "All done!") ? "All done." : outcome);
  // The run is over: Quit reaches the server before the close, so nothing it sends later is taken for a
  // reply.
  EndSession(outcome);
  if (notDone == 0) {
    ShowBar1(100);
  } else {
    UpdateBar1();
  }
  std::vector<std::string> names;
  for (int r = 0; r < List->ListCount(); ++r) names.push_back(List->Cell(r, 0));
  const tbxRun::RepairSet set = tbxRun::ChooseRepairSet(names);
  ParFilename = set.par;
  RarFilename = set.rar;
  if (!ParFilename.empty()) StartPar();
  // Last: a folder no file manager opens is told in a box that waits for the user.
  if (FileCreated) OpenDownloadsFolder();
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
