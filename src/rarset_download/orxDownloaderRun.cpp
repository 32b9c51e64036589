// A RAR-set job's run: the session on the shared article engine, the one-second tick, the file loop
// with its part files and claims, the assembly of each complete file, and the end of a run with its
// repair hand-off.
#include <unistd.h>

#include <algorithm>
#include <filesystem>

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
#include "news/Assembly.h"
#include "news/AssemblyOutcome.h"
#include "news/DebugLog.h"
#include "news/DownloadSession.h"
#include "news/PartCheck.h"
#include "news/PartFile.h"
#include "news/PartList.h"
#include "news/PostFile.h"
#include "news/SafeOutputName.h"
#include "nzb/TibbexRun.h"
#include "rarset/Orvex.h"
#include "rarset_download/orxDownloader.h"
#include "setup/ReplyClosesErrorWindows.h"
#include "setup/ServerConnectionError.h"
#include "setup/ServerNNTPError.h"
#include "toolkit/CodeActiveFiles.h"
#include "toolkit/CodeBody.h"
#include "toolkit/CodeModule.h"
#include "toolkit/CodeSubject.h"
#include "toolkit/CodeText.h"

namespace {

constexpr const char* kExpired = "423 - post probably expired or removed from server.";
constexpr uint32_t kBlue = 0x0000FF;

// The assembly thread hands this much part text to one worker run.
constexpr size_t kAssemblyBatchBytes = 8 << 20;

}  // namespace

std::string orxDownloader::PostKey(int64_t serverID, int64_t groupID, std::string_view parts) {
  return news::NumberedPostKey(serverID, groupID, parts);
}

std::string orxDownloader::EarlierPostKey(int64_t serverID, int64_t groupID, std::string_view parts) {
  std::vector<std::string> articles;
  for (PartEntry& e : ParsePartList(parts)) articles.push_back(std::move(e.article));
  return news::PostKey("server " + std::to_string(serverID) + " newsgroup " + std::to_string(groupID),
                       std::move(articles));
}

bool orxDownloader::RekeyRecords(fw::Database& db) {
  // Each earlier key with the keys the jobs' rows give it now: a key two posts share (a group renumbered
  // and scanned again) says nothing of which one its records were written for, so they stay as they are.
  std::map<std::string, std::set<std::string>> keys;
  auto rs = db.Select(
      "Select f.Parts, j.ServersID, j.NewsgroupsID from RARDownloaderFiles f join RARDownloaders j on "
      "j.ID=f.RARDownloadersID");
  for (; rs && !rs->Eof(); rs->MoveNext()) {
    const int64_t server = rs->Field("ServersID").IntegerValue();
    const int64_t group = rs->Field("NewsgroupsID").IntegerValue();
    const std::string parts = rs->Field("Parts").StringValue();
    keys[EarlierPostKey(server, group, parts)].insert(PostKey(server, group, parts));
  }
  rs.reset();
  for (const auto& [earlier, now] : keys)
    if (now.size() == 1 &&
        !db.Execute("Update PostFiles Set PostKey=? where PostKey=?", {*now.begin(), earlier}))
      return false;
  return true;
}

std::string orxDownloader::PartFileOf(int64_t serverID, int64_t groupID, int64_t filesID,
                                      const std::string& name, const PartEntry& e) {
  return news::PartFileName(filesID, name, e.part,
                            news::ArticleNumberTag(serverID, groupID, e.article, e.bytes));
}

void orxDownloader::RemoveUnusableParts() {
  if (!fParts || !db) return;
  Code::SaveToDB(
      {Code::SqlStatement(
          "Delete from ScannedPosts where RARDownloaderFilesID not in (Select ID from RARDownloaderFiles)")},
      Code::kNoCallBack);
  news::RemoveUnusableParts(
      fParts->AbsolutePath(), [this](const std::set<int64_t>& ids) -> std::optional<news::UsableParts> {
        // Every job's rows, of whatever run: a part file is another job's while its row is there. The oldest
        // first: an earlier build's part file was fetched for a row that was there then.
        struct Row {
          int32_t id;
          int64_t filesID;
          int64_t server;
          int64_t group;
          std::string name;
          std::string parts;
        };
        std::vector<Row> rows;
        auto rs = db->Select(
            "Select f.ID, f.FilesID, f.Filename, f.Parts, j.ServersID, j.NewsgroupsID from "
            "RARDownloaderFiles f join RARDownloaders j on j.ID=f.RARDownloadersID Order by f.ID");
        if (!rs) return std::nullopt;
        for (; !rs->Eof(); rs->MoveNext()) {
          const int64_t filesID = rs->Field("FilesID").IntegerValue();
          if (ids.count(filesID))
            rows.push_back({static_cast<int32_t>(rs->Field("ID").IntegerValue()), filesID,
                            rs->Field("ServersID").IntegerValue(), rs->Field("NewsgroupsID").IntegerValue(),
                            rs->Field("Filename").StringValue(), rs->Field("Parts").StringValue()});
        }
        if (rs->Error()) return std::nullopt;
        rs.reset();
        news::UsableParts usable;
        for (const Row& r : rows) {
          // An earlier build's part file of the row's article is the row's once its head shows the post.
          const news::ScannedPost post = ScannedPostOf(r.id, r.filesID, r.parts);
          for (const PartEntry& e : ParsePartList(r.parts)) {
            const std::string now = PartFileOf(r.server, r.group, r.filesID, r.name, e);
            usable.names.insert(now);
            for (const std::string& tag :
                 {news::EarlierArticleNumberTag(r.server, r.group, e.article), std::string()})
              usable.earlier.emplace(news::PartFileName(r.filesID, r.name, e.part, tag),
                                     news::UsableParts::Earlier{now, post, e.part});
          }
          usable.names.insert(
              news::AssembledTextName(r.filesID, r.name, PostKey(r.server, r.group, r.parts)));
        }
        return usable;
      });
}

news::ScannedPost orxDownloader::ScannedPostOf(int32_t jobFileID, int64_t filesID, const std::string& parts) {
  auto rs = db->Select(
      "Select Subject, Poster, Name, WholeName from ScannedPosts where RARDownloaderFilesID=? and Parts=? "
      "Order by ID desc",
      {int64_t{jobFileID}, parts});
  if (rs && !rs->Eof())
    return {rs->Field("Subject").StringValue(), rs->Field("Poster").StringValue(),
            rs->Field("Name").StringValue(), rs->Field("WholeName").StringValue()};
  // A later scan only adds to a row's list; after Reset This Group its ID may be another post's row.
  rs = db->Select("Select Subject, Poster, Parts from Files where ID=?", {filesID});
  if (!rs || rs->Eof()) return {};
  const std::string listed = rs->Field("Parts").StringValue();
  if (parts.empty() || (listed != parts && !listed.starts_with(parts + ","))) return {};
  const news::ScannedPost post = news::ScannedPostOfRow(*db, filesID, *rs);
  if (post.Known())
    Code::SaveToDB(
        {Code::SqlStatement(
            "Insert Into ScannedPosts (RARDownloaderFilesID, Parts, Subject, Poster, "
            "Name, WholeName) Select ?, ?, ?, ?, ?, ? where not exists (Select 1 from ScannedPosts "
            "where RARDownloaderFilesID=? and Parts=?)",
            {int64_t{jobFileID}, parts, post.subject, post.poster, post.name, post.wholeName,
             int64_t{jobFileID}, parts})},
        Code::kNoCallBack);
  return post;
}

std::vector<news::EarlierFile> orxDownloader::EarlierFiles(fw::Database& db) {
  std::vector<news::EarlierFile> out;
  const auto parts = fw::FolderItem::ApplicationFolder().Child("Orvex Parts");
  if (!parts) return out;
  auto rs = db.Select(
      "Select f.FilesID, f.Filename, f.Done, f.Parts, j.ServersID, j.NewsgroupsID, j.DownloadsPath "
      "from RARDownloaderFiles f join RARDownloaders j on j.ID=f.RARDownloadersID "
      "where f.Done in ('Yes', 'Damaged', 'Incomplete')");
  for (; rs && !rs->Eof(); rs->MoveNext()) {
    news::EarlierFile f;
    const int64_t filesID = rs->Field("FilesID").IntegerValue();
    const std::string name = rs->Field("Filename").StringValue();
    const std::string stored = rs->Field("Parts").StringValue();
    f.key = PostKey(rs->Field("ServersID").IntegerValue(), rs->Field("NewsgroupsID").IntegerValue(), stored);
    f.downloads = rs->Field("DownloadsPath").StringValue();
    f.made = rs->Field("Done").StringValue() == "Yes";
    // A kept file is under the name its bodies gave, which its part files still tell.
    for (const PartEntry& e : ParsePartList(stored)) {
      const auto text =
          news::ReadPartFile(parts->AbsolutePath() + "/" +
                             PartFileOf(rs->Field("ServersID").IntegerValue(),
                                        rs->Field("NewsgroupsID").IntegerValue(), filesID, name, e));
      if (!text) continue;
      f.partsThere = true;
      const std::string body = Code::ExtractRawFilenameFromBody(*text);
      if (!body.empty() && !fw::EqualsText(body, name))
        f.names.push_back(news::SafeFileName(Code::CleanFilename(body)));
      break;
    }
    f.names.push_back(name);
    out.push_back(std::move(f));
  }
  return out;
}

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
  // Each run tells its own outcome.
  FileCreated = false;
  FilesCreated = FilesFailed = FilesDamaged = FilesUnusable = FilesIncomplete = PartsUnwritten = 0;
  ArticlesSaved = 0;
  ArticlesMissing = ArticlesRefused = ArticlesOtherPosts = FilesAlreadyThere = 0;
  if (!FirstStartDone) {
    FirstStartDone = true;
    OverallStartTick = fw::Ticks();
    stStart->SetText("Stop");
    LogOn();
    return;
  }
  for (int r = 0; r < List->ListCount(); ++r) {
    // A file kept for repair is fetched again like one never made.
    if (!fw::EqualsText(List->Cell(r, 1), "Yes")) {
      stStart->SetText("Stop");
      LogOn();
      return;
    }
  }
  fw::Beep();
  Stop();
}

void orxDownloader::LogOn() {
  RemoveUnusableParts();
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
  fileLoaded_ = loopWaiting_ = pastEnd_ = finished_ = false;
  lookup_->Stop();
  loaded_.clear();
  ended_.clear();
  requested_.clear();
  nextRequest_.reset();
  SetLinkColours(true);
  TheTimer->SetMode(fw::Timer::ModeMultiple);
  Bar2->SetValue(0);
  mb = 0;
  stMB->SetText("mb: 0.0");
  stTime->SetText("00:00:00");
  if (Code::DebugOn) StartDebugMode();
  const std::string text = "Connecting to " + TheServerURL + "...";
  ShowStatus(text);
  WriteDebug("LogOn", text);
  session_->Start({TheServerName, TheServerURL, TheServerPort, TheServerUsername, TheServerPassword});
  SetDeadline();
}

void orxDownloader::ClearNewsBuffer() { News->ReadAll(); }

void orxDownloader::SetDeadline() {
  session_->Deadline().Stamp();
  LastResponse = session_->Deadline().LastResponse();
}

void orxDownloader::ReleasePartClaims() {
  for (const auto& [tag, entry] : requested_) Code::RemoveFromActiveFiles(entry.partFileName);
  requested_.clear();
  PartFileName.clear();
}

void orxDownloader::StopScanning() {
  // Queued files are still assembled, but the loop does not go on.
  loopWaiting_ = pastEnd_ = false;
  ShowStatus("Signing off...");
  ReleasePartClaims();
  session_->SignOff();
  Stop();
}

void orxDownloader::Stop() { EndSession("Done."); }

// Ends the session here: no more commands, the links back.
void orxDownloader::EndSession(const std::string& status) {
  TheTimer->SetMode(fw::Timer::ModeOff);
  SaveProgress();
  loopWaiting_ = pastEnd_ = fileLoaded_ = false;
  lookup_->Stop();
  ReleasePartClaims();
  session_->SignOff();  // QUIT reaches the server before the close; nothing if already signed off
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

// ---- What the session asks of the window ----

void orxDownloader::News_DataAvailable() {
  const ReplyClosesErrorWindows reply;
  session_->DataAvailable();
  LastResponse = session_->Deadline().LastResponse();
}

void orxDownloader::LoggedOn(bool again) {
  // After a reconnect the session selects the group and asks the articles in flight again by itself.
  if (!again) InitGroup();
}

void orxDownloader::GreetingRefused(const std::string& reply) {
  // Tried again by the session in about a minute.
  ServerConnectionError::Report(news::VisibleText(reply, true));
}

void orxDownloader::InitGroup() {
  // A stored name that could change the command is never sent.
  if (!session_->SelectGroup(TheGroupGroupname))
    EndSession("Selecting group: " + news::VisibleText(TheGroupGroupname) +
               " - the name cannot be sent to the server.");
}

void orxDownloader::GroupSelected(const std::string&, bool again) {
  if (!again) GroupSelected();
}

// A refused group is asked for again after the watchdog's minute; its reply stays in the status.
void orxDownloader::GroupRefused(const std::string&) {}

void orxDownloader::GroupSelected() {
  // The session asks for the loop's first article as soon as this returns.
  FilesIndex = -1;
  fileLoaded_ = false;
}

void orxDownloader::SessionStopped(news::SessionStop why, const std::string& reply) {
  // Refused credentials or a server that never greets: repeating would not change them.
  const std::string text = news::VisibleText(reply, true);
  EndSession(text);
  if (why == news::SessionStop::Credentials) ServerConnectionError::Report(text);
}

std::optional<news::ArticleRequest> orxDownloader::NextArticle() {
  if (loopWaiting_ || pastEnd_ || finished_ || !Running() || lookup_->Running()) return std::nullopt;
  nextRequest_.reset();
  // The loop walks until it has an article to ask for, waits for the assembly or a file's lookup, or
  // passes its last file.
  while (!nextRequest_ && !loopWaiting_ && !pastEnd_ && !lookup_->Running()) {
    if (fileLoaded_)
      GetNextArticle();
    else if (lookup_->Answered())
      LoadNextFile();  // the file whose lookup ran beside the loop
    else
      GetNextFile();
  }
  return std::exchange(nextRequest_, std::nullopt);
}

void orxDownloader::ArticleStarted(const news::ArticleRequest& request) {
  const auto it = requested_.find(request.tag);
  if (it == requested_.end()) return;
  const Requested& e = it->second;
  PartNo = e.partNo;
  TheBytes = e.bytes;
  StartTick = fw::Ticks();
  stBar2a->SetText("Downloading");
  Bar2->SetMaximum(100);
  Bar2->SetValue(0);
  ShowStatus("Requesting post number: " + e.articleNo);
}

void orxDownloader::Receiving(const news::ArticleRequest& request, int64_t bytes) {
  const auto it = requested_.find(request.tag);
  if (it == requested_.end()) return;
  const Requested& e = it->second;
  CurrentBytes = SessionBytes + static_cast<double>(bytes);
  if (e.bytes > 0) Bar2->SetValue(std::min<int64_t>(100, bytes * 100 / e.bytes));
  ShowStatus("Receiving post: " + news::ReceivedKb(bytes) + " - Part: " + std::to_string(e.partNo) + " - " +
             e.filename);
}

void orxDownloader::Speed(int64_t kbps, int64_t peak) {
  Throughput = kbps;
  stThroughput->SetText("Speed (Kbps): " + std::to_string(Throughput));
  if (Peak < peak) {
    Peak = peak;
    stPeak->SetText("Peak: " + std::to_string(Peak));
  }
}

void orxDownloader::ArticleArrived(const news::ArticleRequest& request, std::string& article) {
  const auto it = requested_.find(request.tag);
  if (it == requested_.end()) return;
  const Requested entry = std::move(it->second);
  requested_.erase(it);
  ShowStatus("Article received.");
  SessionBytes += static_cast<double>(article.size());
  CurrentBytes = SessionBytes;
  GotArticle(entry, article);
}

void orxDownloader::ArticleFailed(const news::ArticleRequest& request, news::ArticleOutcome outcome,
                                  int code) {
  const auto it = requested_.find(request.tag);
  if (it == requested_.end()) return;
  const Requested entry = std::move(it->second);
  requested_.erase(it);
  Code::RemoveFromActiveFiles(entry.partFileName);
  if (outcome == news::ArticleOutcome::Missing)
    ++ArticlesMissing;
  else
    ++ArticlesRefused;
  const auto f = loaded_.find(entry.jobFileID);
  if (f != loaded_.end() && outcome == news::ArticleOutcome::Missing) f->second.missing.insert(entry.partNo);
  // The session has shown "Error receiving article: " and the code, or why the reply was given up.
  RecordErrorFor(entry.jobFileID, outcome == news::ArticleOutcome::Corrupt ? "article without its end"
                                  : code > 0                               ? std::to_string(code)
                                                                           : "article number not usable");
  partsHandled_.Count(entry.jobFileID, entry.partNo);
  PartsDone = partsHandled_.Done();
  UpdateBar1();
  if (f != loaded_.end()) LookForPartsOf(f->second);
}

void orxDownloader::Idle() {
  // What came meanwhile has been told: the loop waits only for the kept file being read.
  if (lookup_->Running()) ShowStatus(statusBeforeLookup_.second);
  MaybeFinish();
}

// ---- The tick ----

void orxDownloader::TheTimer_Action() {
  UpdateTime();
  SaveProgress();
  if (ThreadFlag) {
    ThreadFlag = false;
    ResumeLoop();
  }
  if (loopWaiting_ && Decoding && TotalDecodeBytes > 0 && fTemp)
    Bar2->SetValue(std::min<int64_t>(
        100, static_cast<int64_t>(static_cast<double>(fTemp->Length()) / TotalDecodeBytes * 100)));
  if (!Running()) return;
  // The watchdog watches only requests in flight: a loop that waits for the assembly asks nothing.
  session_->Tick();
  LastResponse = session_->Deadline().LastResponse();
}

void orxDownloader::UpdateTime() {
  // The time spent downloading, counting up from the window's first Start, as the end of a run shows it.
  if (!Running()) return;
  const int64_t e = (fw::Ticks() - OverallStartTick) / 60;
  if (e > 0) stTime->SetText(tbxRun::HoursMinutesSeconds(e));
}

void orxDownloader::Reconnect() { session_->Reconnect(); }

// ---- The file loop ----

int orxDownloader::FindRow(int32_t jobFileID) const { return List->FindRow(99, std::to_string(jobFileID)); }

bool orxDownloader::AllPartsAnswered(const LoadedFile& f) {
  if (f.missing.empty() || f.present.empty()) return false;
  for (int64_t n : f.numbers)
    if (!f.present.count(n) && !f.missing.count(n)) return false;
  return true;
}

bool orxDownloader::AllPartsPresent(const LoadedFile& f) {
  return !f.numbers.empty() &&
         std::includes(f.present.begin(), f.present.end(), f.numbers.begin(), f.numbers.end()) &&
         static_cast<int64_t>(f.present.size()) >= f.totalParts;
}

void orxDownloader::GetNextFile() {
  fileLoaded_ = false;
  ++FilesIndex;
  if (FilesIndex >= static_cast<int32_t>(Files.size())) {
    PastLastFile();
    return;
  }
  LoadNextFile();
}

void orxDownloader::PastLastFile() {
  // The run is told once the articles in flight are answered and every queued file has its outcome.
  pastEnd_ = true;
  if (!AssemblyIdle()) WaitForAssembly();
}

void orxDownloader::MaybeFinish() {
  if (pastEnd_ && !finished_ && AssemblyIdle() && !session_->Busy()) Finish();
}

void orxDownloader::LoadNextFile() {
  std::optional<news::PostFileLookup::Answer> answer = lookup_->Take();
  auto rs = db->Select("Select * From RARDownloaderFiles where ID=?",
                       {int64_t{Files[static_cast<size_t>(FilesIndex)]}});
  if (!rs || rs->Eof()) return;  // deleted meanwhile: nothing to fetch
  const std::string name = rs->Field("Filename").StringValue();
  const int row = FindRow(static_cast<int32_t>(rs->Field("ID").IntegerValue()));
  auto note = [&](const std::string& text, const std::string& log) {
    if (row >= 0) {
      List->SetListIndex(row);
      ShowNote(row, text);
    }
    WriteDebug("LoadNextFile", log + name);
    ++FilesAlreadyThere;
  };
  if (fw::EqualsText(rs->Field("Done").StringValue(), "Yes")) {
    note("File already done.", "File already done: ");
    // A run that ended between recording the file and deleting its parts left them behind.
    const auto filesID = rs->Field("FilesID").IntegerValue();
    if (!Code::InActiveFiles(name))
      for (const PartEntry& e : ParsePartList(rs->Field("Parts").StringValue()))
        ::unlink(
            (fParts->AbsolutePath() + "/" + PartFileOf(TheServerID, TheGroupID, filesID, name, e)).c_str());
    return;
  }
  const auto inDownloads = fDownloads ? fDownloads->Child(name) : std::nullopt;
  if (!inDownloads) {
    // Nothing could be made under the name: fetching its articles would only cost time.
    if (row >= 0) ShowNote(row, news::kUnusableName);
    WriteDebug("LoadNextFile", std::string(news::kUnusableName) + " " + name);
    ++FilesUnusable;
    return;
  }
  // The suite's record of the post tells its file, whatever the row says or names it: a job made again
  // from the same volumes starts its rows afresh, the bodies may name the file otherwise than the subject,
  // and repair changes the file.
  LoadedFile f;
  f.postKey = PostKey(TheServerID, TheGroupID, rs->Field("Parts").StringValue());
  f.jobFileID = static_cast<int32_t>(rs->Field("ID").IntegerValue());
  f.filesID = static_cast<int32_t>(rs->Field("FilesID").IntegerValue());
  f.name = name;
  // A part posted again has an article of its own: its part file is whichever of its articles came.
  const std::vector<PartEntry> entries = ParsePartList(rs->Field("Parts").StringValue());
  std::vector<std::pair<int64_t, std::string>> entryFiles;
  for (const PartEntry& e : entries)
    entryFiles.emplace_back(e.part, PartFileOf(TheServerID, TheGroupID, f.filesID, name, e));
  const std::string downloads = fDownloads->AbsolutePath();
  // Copies: the lookup may run on a thread of its own.
  auto lookup = [this, key = f.postKey, downloads, name, partsFolder = fParts->AbsolutePath(), entryFiles] {
    return news::FindPostFile(*db, key, downloads, name, [&] {
      std::vector<std::filesystem::path> onDisk;
      for (const auto& [n, partFile] : entryFiles)
        if (::access((partsFolder + "/" + partFile).c_str(), F_OK) == 0)
          onDisk.emplace_back(partsFolder + "/" + partFile);
      return onDisk;
    });
  };
  if (answer && answer->For(f.jobFileID, f.postKey)) {
    f.recorded = std::move(answer->found);
  } else if (!fw::Thread::CanSwitch() && news::LookupReads(*db, f.postKey, downloads)) {
    // Reading a kept file again takes seconds: the loop waits for it while the window stays live.
    statusBeforeLookup_ = {stStatus->Text(), news::CheckingText(name)};
    ShowStatus(statusBeforeLookup_.second);
    lookup_->Start(f.jobFileID, f.postKey, std::move(lookup));
    return;
  } else {
    f.recorded = lookup();
  }
  f.totalParts = static_cast<int32_t>(rs->Field("TotalParts").IntegerValue());
  f.complete = fw::EqualsText(rs->Field("Complete").StringValue(), "y");
  // An article fetched by its number, or a part file of it, is the row's only when its head is the post's.
  const news::ScannedPost post = ScannedPostOf(f.jobFileID, f.filesID, rs->Field("Parts").StringValue());
  f.check.Post(post);
  // Without a part of its own on disk, what comes for a kept file must agree with it.
  if (f.recorded.state == news::PostFileState::Kept)
    f.check.KeptFile(fDownloads->AbsolutePath() + "/" + f.recorded.name, f.complete ? f.totalParts : 0);
  // The job counts only the parts posted; the subject's count is the post's own.
  f.subjectParts = f.totalParts;
  if (!f.complete)
    if (auto posted = db->Select("Select TotalParts from Files where ID=?", {int64_t{f.filesID}});
        posted && !posted->Eof())
      f.subjectParts = std::max(f.subjectParts, posted->Field("TotalParts").IntegerValue());
  RARDownloaderFilesID = f.jobFileID;
  TheFilesID = f.filesID;
  TheFilename = name;
  TotalParts = f.totalParts;
  FileComplete = f.complete;
  Article = entries;
  rs.reset();
  ArticleIndex = -1;
  const std::string partsFolder = fParts->AbsolutePath();
  for (const PartEntry& e : entries)
    for (const std::string& earlier :
         news::EarlierPartFileNames(f.filesID, name, e.part, TheServerID, TheGroupID, e.article))
      if (::access((partsFolder + "/" + earlier).c_str(), F_OK) == 0) f.earlierPartFiles.insert(earlier);
  for (const auto& [n, partFile] : entryFiles) {
    f.numbers.insert(n);
    f.partFiles.try_emplace(n, partFile);
    LargestPartNo = static_cast<int32_t>(std::max<int64_t>(LargestPartNo, n));
  }
  WriteDebug("LoadNextFile", std::to_string(Article.size()) + " article numbers in Article array.");
  bool partsGone = false;
  if (const std::string why = news::LeftoverPartsGo(f.recorded); !why.empty() && !Code::InActiveFiles(name)) {
    WriteDebug("LoadNextFile", why);
    for (const auto& [n, partFile] : entryFiles) ::unlink((fParts->AbsolutePath() + "/" + partFile).c_str());
    partsGone = true;
  }
  // Whether each part is on disk is looked up once per file; saving a part adds it. Only the part file of
  // the very article counts: a row that took an old row's ID has other articles, and another post's article
  // may have had the same number and size.
  for (const auto& [n, partFile] : entryFiles)
    if (!f.present.count(n) && ::access((fParts->AbsolutePath() + "/" + partFile).c_str(), F_OK) == 0 &&
        news::PartFileOfPost(fParts->AbsolutePath() + "/" + partFile, post, n) != news::HeadVerdict::Other) {
      f.present.insert(n);
      f.partFiles[n] = partFile;
    }
  switch (news::WhenPresent(f.recorded, inDownloads->Exists(),
                            AllPartsPresent(f) && (f.complete || Code::CombineIncompleteFiles),
                            !f.present.empty())) {
    case news::PresentFile::PassOver:
      PassOver(f, partsGone);
      return;
    case news::PresentFile::Confirm:
      f.confirmsExisting = true;
      break;
    case news::PresentFile::Fetch:
      break;
  }
  loaded_[f.jobFileID] = std::move(f);
  fileLoaded_ = true;
  if (row >= 0) List->SetListIndex(row);
  LookForParts();
}

void orxDownloader::ShowNote(int row, const std::string& note) {
  List->SetCell(row, 5, note);
  // A note is longer than the column a new job gives it: the column widens so it reads whole.
  List->FitColumnToCell(row, 5);
}

void orxDownloader::ShowFileRow(int32_t jobFileID, const std::string& placed, const std::string& mark,
                                const std::string& note) {
  // Found again: the user may have sorted the list while the file was recorded.
  const int row = FindRow(jobFileID);
  if (row < 0) return;
  if (mark == "Yes") List->SetListIndex(row);
  if (!mark.empty()) List->SetCell(row, 1, mark);
  ShowNote(row, note);
  // The labels follow a file that the body renamed.
  const std::string shown = List->Cell(row, 0);
  if (placed.empty() || placed == shown) return;
  List->SetCell(row, 0, placed);
  if (stPAR->Text() == shown) stPAR->SetText(placed);
  if (stRAR->Text() == shown) stRAR->SetText(placed);
  if (ParFile == shown) ParFile = placed;
  if (RarFile == shown) RarFile = placed;
}

std::vector<Code::SqlStatement> orxDownloader::MarkMade(int64_t filesID, int64_t jobFileID) {
  if (Code::orxOpen && Orvex::Get().TheServerID == TheServerID && Orvex::Get().TheGroupID == TheGroupID)
    Orvex::Get().MarkAsRead(filesID);
  return {Code::SqlStatement("Update Files Set Status='Downloaded' where ID=?", {filesID}),
          Code::SqlStatement("Update RARDownloaderFiles Set Done='Yes' where ID=?", {jobFileID})};
}

void orxDownloader::PassOver(const LoadedFile& f, bool partsGone) {
  struct Host final : news::PassOverHost {
    orxDownloader& w;
    const LoadedFile& f;
    Host(orxDownloader& window, const LoadedFile& file) : w(window), f(file) {}
    void Log(const std::string& text) override { w.WriteDebug("LoadNextFile", text); }
    void ShowRow(const std::string& placed, const std::string& mark, const std::string& note) override {
      if (const int row = w.FindRow(f.jobFileID); row >= 0) w.List->SetListIndex(row);
      w.ShowFileRow(f.jobFileID, placed, mark, note);
    }
    void StoreMade(const std::string& placed) override {
      std::vector<Code::SqlStatement> sql = w.MarkMade(f.filesID, f.jobFileID);
      if (!placed.empty())
        sql.emplace_back("Update RARDownloaderFiles Set Filename=? where ID=?",
                         std::vector<fw::SqlValue>{placed, int64_t{f.jobFileID}});
      Code::SaveToDB(std::move(sql), Code::kNoCallBack);
    }
    void CountThere() override { ++w.FilesAlreadyThere; }
  } host(*this, f);
  news::PassOver(f.recorded, f.name, partsGone, host);
}

void orxDownloader::LookForParts() {
  const auto it = loaded_.find(RARDownloaderFilesID);
  if (it == loaded_.end()) return;
  if (!AllPartsPresent(it->second)) {
    WriteDebug("LookForParts", "Did not find all the parts for: " + TheFilename);
    return;
  }
  LookForPartsOf(it->second);
}

// Counted over the file's own part list, so a part numbered 0 or a leftover part of an earlier post of
// the same name neither blocks nor joins the file.
void orxDownloader::LookForPartsOf(LoadedFile& f) {
  if (f.queued) return;
  // What the server does not have will not come: the parts that did are joined, with holes, for repair,
  // as the found parts of an incomplete post are.
  if (!AllPartsPresent(f)) {
    if (AllPartsAnswered(f) && Code::CombineIncompleteFiles) StartConcatOf(f);
    return;
  }
  if (f.complete || Code::CombineIncompleteFiles) {
    StartConcatOf(f);
    return;
  }
  // Every remaining entry finds its part file, so the loop goes on to the next file.
  WriteDebug("LookForParts",
             "Found all the parts for: " + f.name + ". Parts left in parts folder and not combined.");
}

void orxDownloader::GetNextArticle() {
  ++ArticleIndex;
  GetArticle();
}

void orxDownloader::GetArticle() {
  if (ArticleIndex < 0) ArticleIndex = 0;
  LoadedFile& f = loaded_[RARDownloaderFilesID];
  for (; ArticleIndex < static_cast<int32_t>(Article.size()); ++ArticleIndex) {
    const PartEntry& e = Article[static_cast<size_t>(ArticleIndex)];
    PartNo = static_cast<int32_t>(e.part);
    TheBytes = e.bytes;
    ArticleNo = e.article;
    const std::string n = PartFileOf(TheServerID, TheGroupID, f.filesID, TheFilename, e);
    // A part this window asks for already (one more request is kept in flight, maybe for another of the
    // part's articles) is as good as there.
    const bool asked = std::any_of(requested_.begin(), requested_.end(), [&](const auto& r) {
      return r.second.jobFileID == f.jobFileID && r.second.partNo == PartNo;
    });
    if (f.present.count(PartNo) || asked) {
      ShowStatus("Skipping post " + ArticleNo + ". File exists in Parts folder.");
      continue;
    }
    const auto done = fDownloads->Child(TheFilename);
    // The part is not on disk, so a file of the name there is left as it is.
    if (!done || news::WhenPresent(f.recorded, done->Exists(), false, !f.present.empty()) ==
                     news::PresentFile::PassOver)
      continue;
    if (Code::InActiveFiles(n) || Code::InActiveFiles(TheFilename)) continue;
    if (!Code::AddToActiveFiles(n)) continue;
    PartFileName = n;
    const int64_t tag = ++nextTag_;
    requested_[tag] = {f.jobFileID, TheFilename, PartNo, TheBytes, ArticleNo, n};
    StartTick = fw::Ticks();
    WriteDebug("GetArticle", "Sending Command: ARTICLE " + ArticleNo);
    nextRequest_ = news::ArticleRequest{ArticleNo, TheBytes, tag};
    return;
  }
  WriteDebug("GetArticle", "Found all parts for " + TheFilename + ". Going to next file.");
  fileLoaded_ = false;
}

void orxDownloader::GotArticle(const Requested& entry, std::string& body) {
  WriteDebug("GotArticle", "Got " + entry.articleNo);
  if (const auto f = loaded_.find(entry.jobFileID); f != loaded_.end()) {
    std::vector<std::filesystem::path> partFiles;
    for (int64_t n : f->second.present)
      partFiles.emplace_back(fParts->AbsolutePath() + "/" + f->second.partFiles[n]);
    for (const std::string& earlier : f->second.earlierPartFiles)
      partFiles.emplace_back(fParts->AbsolutePath() + "/" + earlier);
    if (f->second.check.Check(body, entry.partNo, partFiles) == news::ArticleOutcome::OtherPost) {
      // Not the file's part: nothing is stored or joined, and what was kept stays as it is.
      body.clear();
      Code::RemoveFromActiveFiles(entry.partFileName);
      ++ArticlesOtherPosts;
      const std::string note = news::OtherPostNote(entry.articleNo, RenumberedAdvice());
      ShowStatus("Not saved: " + note + ".");
      WriteDebug("GotArticle", "Not saved: " + note + ".");
      RecordErrorFor(entry.jobFileID, note);
      partsHandled_.Count(entry.jobFileID, entry.partNo);
      PartsDone = partsHandled_.Done();
      UpdateBar1();
      return;
    }
  }
  SaveAndDecodePart(entry, body);
}

std::string orxDownloader::RenumberedAdvice() { return news::RenumberedAdvice("make the job again"); }

void orxDownloader::SaveAndDecodePart(const Requested& entry, std::string& body) {
  const std::string& name = entry.partFileName;
  WriteDebug("SaveAndDecodePart", "Saving: " + name);
  ShowStatus("Saving " + name + "...");
  if (!fParts->Exists()) fParts->CreateAsFolder(fw::MadeFor::Suite);
  if (body.find("=ybegin") < 5000) WriteDebug("SaveAndDecodePart", "Detected yEnc file: " + name);
  // Every article loses the server's doubled leading dots, whatever its encoding.
  const bool saved = news::WritePartFile(fParts->AbsolutePath(), news::RunPartTemp(ID), name, body);
  Code::RemoveFromActiveFiles(name);
  Bar2->SetValue(100);
  const auto it = loaded_.find(entry.jobFileID);
  if (!saved) {
    ++PartsUnwritten;
    const std::string text = "Could not save " + name + ".";
    ShowStatus(text);
    WriteDebug("SaveAndDecodePart", text);
    body.clear();
    return;
  }
  ++ArticlesSaved;
  const double n = static_cast<double>(body.size());
  // Stored with the next tick's batch: a writer per part would hold up the connection's reads.
  savedBytes_ += n;
  ++savedParts_[entry.jobFileID];
  BytesLeft -= n;
  mb += n / 1024 / 1024;
  stMB->SetText("mb: " + fw::Format(mb, "##0.0"));
  body.clear();
  // A part fetched again (a kept file's) counts once, over what the row had stored.
  partsSaved_.Count(entry.jobFileID, entry.partNo);
  partsHandled_.Count(entry.jobFileID, entry.partNo);
  if (const int row = FindRow(entry.jobFileID); row >= 0) {
    List->SetListIndex(row);
    List->SetCell(row, 3, std::to_string(partsSaved_.Done(entry.jobFileID)));
  }
  PartsDone = partsHandled_.Done();
  UpdateBar1();
  if (it == loaded_.end()) return;
  it->second.present.insert(entry.partNo);
  it->second.partFiles[entry.partNo] = name;
  it->second.fetched.insert(entry.partNo);
  if (!AllPartsPresent(it->second))
    WriteDebug("LookForParts", "Did not find all the parts for: " + entry.filename);
  LookForPartsOf(it->second);
}

void orxDownloader::RecordErrorFor(int32_t jobFileID, const std::string& code) {
  ++TotalErrors;
  const int row = FindRow(jobFileID);
  if (row < 0) return;
  List->SetListIndex(row);
  List->SetCell(row, 4, std::to_string(fw::ValInt64(List->Cell(row, 4)) + 1));
  ShowNote(row, "Last error: " + (code == "423" ? std::string(kExpired) : code));
}

void orxDownloader::StartConcat() {
  if (const auto it = loaded_.find(RARDownloaderFilesID); it != loaded_.end()) StartConcatOf(it->second);
}

void orxDownloader::StartConcatOf(LoadedFile& f) {
  std::vector<int64_t> holes;
  for (int64_t n : f.numbers)
    if (!f.present.count(n) && f.missing.count(n)) holes.push_back(n);
  // The log names the parts the subject counts that never came, posted or not (the first few of them).
  std::vector<int64_t> lacking = holes;
  for (int64_t n = 1; n <= f.subjectParts && lacking.size() <= holes.size() + 10; ++n)
    if (!f.numbers.count(n)) lacking.push_back(n);
  std::sort(lacking.begin(), lacking.end());
  WriteDebug("StartConcat", news::AssemblyStartText(f.name, lacking));
  // One window per file name: another one assembling it makes this one skip the file's entries.
  if (fileClaims_.count(f.name) || !Code::AddToActiveFiles(f.name)) {
    WriteDebug("StartConcat",
               "Another Downloader is assembling and decoding " + f.name + ". Going to next file.");
    return;
  }
  fileClaims_.insert(f.name);
  f.queued = true;
  orxConcat::Job job;
  job.fileName = f.name;
  job.filesID = f.filesID;
  job.jobFileID = f.jobFileID;
  job.parts.assign(f.numbers.begin(), f.numbers.end());
  job.partFiles = f.partFiles;
  job.holes = std::move(holes);
  job.postIncomplete = !f.complete;
  job.confirmsExisting = f.confirmsExisting;
  job.postKey = f.postKey;
  if (f.recorded.state == news::PostFileState::Kept) {
    job.keptName = f.recorded.name;
    job.keptFound = f.recorded.found;
  }
  job.refetched.assign(f.fetched.begin(), f.fetched.end());
  job.totalParts = f.totalParts;
  if (!assemblyRunning_)
    assemblyView_ = {"Assembling", "Assembling: " + f.name, std::max(1, f.totalParts), 0};
  assemblyQueue_.push_back(std::move(job));
  if (!assemblyRunning_) {
    assemblyRunning_ = true;
    ThreadFlag = false;
    myConcat.Start(this);
  }
  // The file being walked is done with: the loop goes on to the next file.
  if (f.jobFileID == RARDownloaderFilesID) fileLoaded_ = false;
  // The next files are fetched while this one is joined and decoded, unless enough wait already; past
  // the last file the run waits for it.
  if (assemblyQueue_.size() > kMaxQueued || pastEnd_) WaitForAssembly();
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
  if (!Running()) return;
  if (pastEnd_) {
    MaybeFinish();
    return;
  }
  if (!loopWaiting_ || assemblyQueue_.size() > kMaxQueued) return;
  loopWaiting_ = false;
  WriteDebug("TheTimer", "Thread done. Calling LoadNextFile...");
  session_->Wake();
}

void orxDownloader::LookupAnswered() {
  if (!Running()) return;
  if (stStatus->Text() == statusBeforeLookup_.second) ShowStatus(statusBeforeLookup_.first);
  session_->Wake();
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
    sql.emplace_back("Update RARDownloaderFiles Set PartsDone=min(TotalParts, PartsDone+?) where ID=?",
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
    ++FilesFailed;
    ended_.insert(job.jobFileID);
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
                            news::AssembledTextName(job.filesID, name, job.postKey), news::RunOutputTemp(ID));
  if (job.confirmsExisting)
    assembler.ConfirmsExisting();
  else
    assembler.KeepForRepair();  // the set's PAR2 files can mend it
  assembler.NamesLater();
  assembler.Lacks(job.holes, job.postIncomplete);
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
          const auto text = news::ReadPartFile(folder + "/" + job.PartFileName(s.part));
          // The server has none of a hole's part: it stays zeros for repair.
          if (!text && std::binary_search(job.holes.begin(), job.holes.end(), s.part)) continue;
          ok = text && assembler.AddPart(*text, s.part);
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
    ++FilesFailed;
    ended_.insert(job.jobFileID);
    assembler.RemoveWorkFiles();
    ReleaseFileClaim(name);
    const std::string text = "Could not read the parts of " + name + ". They stay in the parts folder.";
    ShowStatus(text);
    WriteDebug("Assemble", text);
    if (const int row = FindRow(job.jobFileID); row >= 0) ShowNote(row, text);
  }
}

void orxDownloader::Decode(news::Assembler& assembler, const orxConcat::Job& job) {
  const std::string& name = job.fileName;
  Decoding = true;
  ShowAssembly("Decoding", "Decoding: " + RealFilename, 100, 0);
  fTemp = fw::FolderItem::FromAbsolutePath(assembler.TempOutput().string());
  if (!Encoding.empty()) WriteDebug("Decode", "Decoding " + Encoding + " file: " + RealFilename);
  news::AssemblyResult result;
  // The output keeps its temporary name until it is recorded and named, however this ends.
  struct WorkFiles {
    news::Assembler& a;
    ~WorkFiles() { a.RemoveWorkFiles(); }
  } workFiles{assembler};
  // Only a kept file under the name the file is made under can be the one it replaces.
  assembler.ReplacesKept(
      job.keptName, news::KeptFileNames(*db, fDownloads->AbsolutePath(), news::SafeFileName(RealFilename)),
      job.refetched, job.keptFound);
  fw::RunInWorker([&] { result = assembler.Finish(RealFilename, {}); }, [&] { assembler.RequestStop(); });
  Decoding = false;
  const int row = FindRow(job.jobFileID);
  if (job.confirmsExisting && result.outcome != news::ArticleOutcome::Finished) {
    // Another file holds the name: it stays the user's, as when its parts were not all there.
    ReleaseFileClaim(name);
    ended_.insert(job.jobFileID);
    ++FilesAlreadyThere;
    if (row >= 0) ShowNote(row, news::kPresentNote);
    WriteDebug("LoadNextFile", std::string(news::kPresentLog) + name);
    return;
  }

  struct Host final : news::AssemblyOutcomeHost {
    orxDownloader& w;
    const orxConcat::Job& job;
    Host(orxDownloader& window, const orxConcat::Job& j) : w(window), job(j) {}
    void RemoveParts(const std::vector<int64_t>& parts) override {
      const std::string folder = w.fParts->AbsolutePath();
      fw::RunInWorker([&] {
        for (int64_t n : parts) ::unlink((folder + "/" + job.PartFileName(n)).c_str());
      });
    }
    void ReleaseFile() override { w.ReleaseFileClaim(job.fileName); }
    void Tell(const std::string& text) override {
      w.ShowStatus(text);
      w.WriteDebug("Decode", text);
    }
    void Log(const std::string& text) override { w.WriteDebug("Decode", text); }
    void ShowRow(const std::string& placed, const std::string& mark, const std::string& note) override {
      w.ShowFileRow(job.jobFileID, placed, mark, note);
    }
    void StoreKept(const std::string& mark, std::vector<Code::SqlStatement> forget) override {
      std::vector<Code::SqlStatement> sql = {Code::SqlStatement(
          "Update RARDownloaderFiles Set Done=? where ID=?", {mark, int64_t{job.jobFileID}})};
      sql.insert(sql.end(), forget.begin(), forget.end());
      news::WriteAndWait(std::move(sql));
    }
    bool StoreMade(std::vector<Code::SqlStatement> forget) override {
      std::vector<Code::SqlStatement> sql = w.MarkMade(job.filesID, job.jobFileID);
      w.ShowAssembly("Decoding", "Decoding: " + w.RealFilename, 100, 100);
      sql.insert(sql.end(), forget.begin(), forget.end());
      return news::WriteAndConfirm(
          std::move(sql), *w.db,
          Code::SqlStatement("Select ID from RARDownloaderFiles where ID=? and Done='Yes'",
                             {int64_t{job.jobFileID}}));
    }
    void StoreName(const std::string& placed) override {
      Code::SaveToDB({Code::SqlStatement("Update RARDownloaderFiles Set Filename=? where ID=?",
                                         {placed, int64_t{job.jobFileID}})},
                     Code::kNoCallBack);
    }
    void Count(news::FileEnd end) override {
      // Kept files and files lacking parts are counted with the run's other incomplete files at its end.
      if (end == news::FileEnd::Made || end == news::FileEnd::Kept) w.FileCreated = true;
      if (end == news::FileEnd::Failed) ++w.FilesFailed;
      if (end == news::FileEnd::Made) {
        ++w.FilesCreated;
        ++w.FilesDone;
        w.stFilesDone->SetText("Files Done: " + std::to_string(w.FilesDone));
      }
      if (end == news::FileEnd::Made || end == news::FileEnd::Failed) w.ended_.insert(job.jobFileID);
    }
  } host(*this, job);
  // Damaged parts are deleted to be fetched again: the end of the run does not say they stay.
  if (news::TakeOutcome(result, assembler, name, job.parts, job.postKey, *db, host) ==
          news::FileEnd::Failed &&
      !result.fetchAgain.empty())
    ++FilesDamaged;
}

// ---- The end of a run ----

void orxDownloader::Finish() {
  finished_ = true;
  // Every file the run took up and did not make, fail or find made counts: kept for repair, lacking
  // parts the server does not have, or never combined.
  FilesIncomplete = 0;
  for (const auto& [id, f] : loaded_)
    if (!ended_.count(id)) ++FilesIncomplete;
  const std::string outcome = RunOutcome();
  WriteDebug("Finish", outcome == "All done!" ? "All done." : outcome);
  stBar2a->SetText("Idle");
  Bar2->SetMaximum(100);
  Bar2->SetValue(100);
  EndSession(outcome);
  stTime->SetText(tbxRun::HoursMinutesSeconds(std::max<int64_t>(0, (fw::Ticks() - OverallStartTick) / 60)));
  if (!fw::EqualsText(stPAR->Text().substr(0, 12), "Select a PAR")) StartPAR();
  // Last: a folder no file manager opens is told in a box that waits for the user.
  if (FileCreated) OpenDownloadsFolder();
}

// "All done!" alone only when every file the run took up was made; errors on posts keep their own
// words, and what else went wrong is counted after them.
std::string orxDownloader::RunOutcome() const {
  news::EndOfRunWords words;
  words.allThere = news::kEveryFileDoneOrThere;
  words.incomplete = "left incomplete";
  words.postsWithErrors = true;
  words.renumbered = RenumberedAdvice();
  return news::EndOfRunText({.created = FilesCreated,
                             .failed = FilesFailed - FilesDamaged,
                             .incomplete = FilesIncomplete,
                             .alreadyThere = FilesAlreadyThere,
                             .articlesMissing = ArticlesMissing,
                             .partsUnwritten = PartsUnwritten,
                             .damaged = FilesDamaged,
                             .articlesFailed = ArticlesRefused,
                             .unusableNames = FilesUnusable,
                             .articlesOtherPosts = ArticlesOtherPosts},
                            words);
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
