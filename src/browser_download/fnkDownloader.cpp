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
#include "framework/Thread.h"
#include "framework/Timer.h"
#include "framework/Worker.h"
#include "news/Assembly.h"
#include "news/AssemblyOutcome.h"
#include "news/DebugLog.h"
#include "news/PartCheck.h"
#include "news/PartFile.h"
#include "news/PostFile.h"
#include "news/SafeOutputName.h"
#include "setup/ReplyClosesErrorWindows.h"
#include "setup/ServerConnectionError.h"

namespace {

constexpr const char* kHelpPath = "/fennick/help_downloader.html?Source=Drovana";
constexpr const char* kBadArticleNumber = "Skipping an entry whose article number is not a number: ";
// What the user makes again when an article fetched by number is another post's.
constexpr const char* kDownloadAgain = "download the files again";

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
  // Wide enough for the speed and its peak in eight digits (a local server's figures) beside the time.
  constexpr int kWidth = 420;
  constexpr int grow = kWidth - 376;
  // Room for the end of a run in three lines: its words on articles that were other posts' are long.
  constexpr int kHeight = 124;
  SetWidth(kWidth);
  SetHeight(kHeight);
  SetMinSize(kWidth, kHeight);
  SetMaxSize(2000, kHeight);
  SetResizable(true);

  auto text = [this](const char* name, int left, int top, int width, const std::string& caption) {
    auto* t = new fw::StaticText(this, name, left, top, width, 17, caption);
    t->SetTextSize(10);
    return t;
  };
  const int lr = fw::LockLeft | fw::LockTop | fw::LockRight;
  const int right = fw::LockTop | fw::LockRight;
  StaticText1 = text("StaticText1", 3, 1, 72, "Filename");
  stFilename = text("stFilename", 78, 1, 240 + grow, "");
  stFilename->SetMultiline(true);
  stFilename->SetLocks(lr);
  stHelp = text("stHelp", 322 + grow, 1, 50, "Help");
  stHelp->SetTextColor(0x0000FF);
  stHelp->SetLocks(right);
  StaticText3 = text("StaticText3", 3, 20, 72, "Downloading");
  Bar1 = new fw::ProgressBar(this, "Bar1", 78, 21, 240 + grow, 14);
  Bar1->SetLocks(lr);
  stBar1 = text("stBar1", 322 + grow, 20, 50, "100%");
  stBar1->SetLocks(right);
  stBar2a = text("stBar2a", 3, 39, 72, "Part #1");
  Bar2 = new fw::ProgressBar(this, "Bar2", 78, 40, 240 + grow, 14);
  Bar2->SetLocks(lr);
  stBar2 = text("stBar2", 322 + grow, 39, 50, "100%");
  stBar2->SetLocks(right);
  stFilesDone = text("stFilesDone", 3, 58, 78, "Files Done: 0");
  stMB = text("stMB", 84, 58, 64, "mb: 0.0");
  stMB->SetHelpTag("Megabytes Downloaded");
  stThroughput = text("stThroughput", 152, 58, 124, "Speed (Kbps):");
  stPeak = text("stPeak", 280, 58, 84, "Peak:");
  stTime = text("stTime", 322 + grow, 58, 52, "00:00:00");
  stTime->SetHelpTag("Time Downloading");
  stTime->SetLocks(right);
  stStatus = text("stStatus", 3, 77, 370 + grow, "Starting...");
  stStatus->SetHeight(kHeight - 79);
  stStatus->SetMultiline(true);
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
  News->Error = [this](int code) { session_->SocketError(code); };
  lookup_ = std::make_unique<news::PostFileLookup>(this, [this] { LookupAnswered(); });
  session_ = std::make_unique<news::DownloadSession>(this, *News, news::DownloadProfile{},
                                                     static_cast<news::DownloadHost&>(*this));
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
        // What an ended run of the same number left of its temporary files (the number is in the names).
        if (s.fParts) ::unlink((s.fParts->AbsolutePath() + "/" + news::RunPartTemp(s.ID)).c_str());
        if (s.fDownloads && !s.TheExt.empty())
          news::Assembler::RemoveLeftOutput(s.fDownloads->AbsolutePath(),
                                            news::RunOutputTemp(s.ID, s.TheExt));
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

void fnkDownloader::WriteDebug(const std::string& where, const std::string& what) {
  news::WriteDebugLine(DebugFile, "fnkDownloader." + where + ": " + what);
}

void fnkDownloader::StartDebugMode() {
  DebugFile = news::StartDebugLog("Fennick-Debug" + std::to_string(ID) + ".txt");
  WriteDebug("StartDebugMode", Code::fnkDebugName);
}

void fnkDownloader::LogOn() {
  TheTimer->SetMode(fw::Timer::ModeMultiple);
  Bar1->SetValue(0);
  Bar1->SetMaximum(static_cast<int64_t>(Article.size()));
  stBar1->SetText("0%");
  Bar2->SetValue(0);
  stBar2->SetText("0%");
  mb = 0;
  stMB->SetText("mb: 0.0");
  stTime->SetText("00:00:00");
  FilesCreated = 0;
  if (Code::DebugOn) StartDebugMode();
  RemoveUnusableParts();
  session_->Start({TheServerName, TheServerURL, TheServerPort, TheServerUsername, TheServerPassword});
  LastResponse = session_->Deadline().LastResponse();
}

void fnkDownloader::InitGroup() {
  if (!session_->SelectGroup(TheGroupGroupname)) StopRun("Can't send a command that contains a line break.");
}

void fnkDownloader::StopRun(const std::string& reply) {
  // A refusal that repeating would not change: say why and stop, rather than sending the same
  // credentials or command again every minute.
  session_->Stop();
  lookup_->Stop();
  Stopped = true;
  stStatus->SetText(news::VisibleText(reply, true));
  TheTimer->SetMode(fw::Timer::ModeOff);
  if (RunFinished) RunFinished();
}

void fnkDownloader::News_DataAvailable() {
  const ReplyClosesErrorWindows reply;
  session_->DataAvailable();
}

// ---- What the session asks of the window ----

void fnkDownloader::SetStatus(const std::string& text) { stStatus->SetText(text); }

void fnkDownloader::StateChanged(const std::string& state) { State = state; }

void fnkDownloader::LoggedOn(bool again) {
  if (!again) InitGroup();
}

void fnkDownloader::GreetingRefused(const std::string& reply) {
  ServerConnectionError::Report(news::VisibleText(reply, true));
}

void fnkDownloader::GroupSelected(const std::string&, bool again) {
  // After a reconnect the session asks the entries in flight again and the walk goes on where it was.
  if (!again) GroupSelected();
}

void fnkDownloader::GroupRefused(const std::string& reply) { StopRun(reply); }

void fnkDownloader::SessionStopped(news::SessionStop why, const std::string& reply) {
  StopRun(reply);
  if (why == news::SessionStop::Credentials) ServerConnectionError::Report(news::VisibleText(reply, true));
}

std::optional<news::ArticleRequest> fnkDownloader::NextArticle() {
  if (walkWaiting_ || pastEnd_ || finishedOnce_ || Stopped || lookup_->Running()) return std::nullopt;
  nextRequest_.reset();
  GetNext();
  return std::exchange(nextRequest_, std::nullopt);
}

void fnkDownloader::ArticleStarted(const news::ArticleRequest& request) {
  const auto it = requested_.find(request.tag);
  if (it == requested_.end()) return;
  const Requested& e = it->second;
  TheBytes = e.bytes;
  StartTick = fw::Ticks();
  stFilename->SetText(e.filename);
  stStatus->SetText("Requesting post number: " + e.articleNo);
  // While a file is joined or decoded the second bar is the assembly's.
  if (Assembling || Decoding) return;
  stBar2a->SetText("Part #" + std::to_string(e.partNo));
  Bar2->SetMaximum(100);
  Bar2->SetValue(0);
  stBar2->SetText("0%");
}

void fnkDownloader::ArticleArrived(const news::ArticleRequest& request, std::string& article) {
  const auto it = requested_.find(request.tag);
  if (it == requested_.end()) return;
  const Requested entry = std::move(it->second);
  requested_.erase(it);
  stStatus->SetText("Article received.");
  TotalBytes += static_cast<int64_t>(article.size());
  CurrentBytes = TotalBytes;
  GotArticle(entry, article);
}

void fnkDownloader::ArticleFailed(const news::ArticleRequest& request, news::ArticleOutcome outcome, int) {
  requested_.erase(request.tag);
  if (outcome == news::ArticleOutcome::Missing)
    ++ArticlesMissing;
  else
    ++ArticlesRefused;
  UpdateBar1();
}

void fnkDownloader::Idle() {
  // What came meanwhile has been told: the walk waits only for the kept file being read.
  if (lookup_->Running()) stStatus->SetText(statusBeforeLookup_.second);
  MaybeFinish();
}

void fnkDownloader::LookupAnswered() {
  if (finishedOnce_ || Stopped) return;
  if (stStatus->Text() == statusBeforeLookup_.second) stStatus->SetText(statusBeforeLookup_.first);
  session_->Wake();
}

void fnkDownloader::Receiving(const news::ArticleRequest& request, int64_t L) {
  CurrentBytes = TotalBytes + L;
  if (Assembling || Decoding) return;
  const auto it = requested_.find(request.tag);
  const int64_t expected = it == requested_.end() ? 0 : it->second.bytes;
  if (expected > 0) {
    int64_t p = static_cast<int64_t>(static_cast<double>(L) / static_cast<double>(expected) * 100);
    if (p > 100) p = 100;
    Bar2->SetValue(p);
    stBar2->SetText(std::to_string(p) + "%");
  }
  stStatus->SetText("Receiving post number " + request.article + ": " + news::ReceivedKb(L));
}

void fnkDownloader::Speed(int64_t kbps, int64_t peak) {
  Throughput = kbps;
  stThroughput->SetText("Speed (Kbps): " + std::to_string(Throughput));
  if (Peak < peak) {
    Peak = peak;
    stPeak->SetText("Peak: " + std::to_string(Peak));
  }
}

void fnkDownloader::GroupSelected() {
  OverallStartTick = fw::Ticks();
  timing_ = true;
  ArticleIndex = -1;
  walkWaiting_ = false;
  pastEnd_ = false;
}

void fnkDownloader::GotArticle(const Requested& entry, std::string& body) {
  WriteDebug("GotArticle", "Got " + entry.articleNo);
  State = "article done";
  UpdateBar1();
  std::vector<std::filesystem::path> partFiles;
  for (const auto& [part, name] : partFiles_[entry.filesID])
    if (part != entry.partNo) partFiles.emplace_back(fParts->AbsolutePath() + "/" + name);
  for (const auto& [part, name] : earlierPartFiles_[entry.filesID])
    if (part != entry.partNo) partFiles.emplace_back(fParts->AbsolutePath() + "/" + name);
  if (checks_[entry.filesID].Check(body, entry.partNo, partFiles) == news::ArticleOutcome::OtherPost) {
    // Not the file's part: it is neither stored nor joined.
    body.clear();
    ++ArticlesOtherPosts;
    const std::string text =
        "Not saved: " + news::OtherPostNote(entry.articleNo, news::RenumberedAdvice(kDownloadAgain)) + ".";
    stStatus->SetText(text);
    WriteDebug("GotArticle", text);
    return;
  }
  SaveAndDecodePart(entry, body);
}

void fnkDownloader::TheTimer_Action() {
  UpdateTime();
  if (ThreadFlag) {
    ThreadFlag = false;
    ResumeWalk();
  }
  if (Decoding) {
    Bar2->SetMaximum(100);
    double p = 0;
    if (TotalDecodeBytes > 0 && fTemp) p = static_cast<double>(fTemp->Length()) / TotalDecodeBytes * 100;
    if (p > 100) p = 100;
    // The bar and its text show the same rounded figure, so 100% is a full bar.
    const int64_t shown = std::lround(p);
    Bar2->SetValue(shown);
    stBar2->SetText(std::to_string(shown) + "%");
  }
  if (Stopped || finishedOnce_ || State.empty()) return;
  // The watchdog watches only requests in flight: a walk that waits for the assembly asks nothing.
  session_->Tick();
  LastResponse = session_->Deadline().LastResponse();
}

void fnkDownloader::Reconnect() { session_->Reconnect(); }

void fnkDownloader::UpdateTime() {
  // The time of the run so far, counting up from the group's selection.
  if (!timing_ || finishedOnce_) return;
  const int64_t e = (fw::Ticks() - OverallStartTick) / 60;
  if (e <= 0) return;
  stTime->SetText(HoursMinutesSeconds(e));
}

void fnkDownloader::UpdateBar1() {
  // The entries the walk is done with: the walk runs ahead of the articles still in flight, and past the
  // last entry once it has asked for everything.
  const auto total = static_cast<int64_t>(Article.size());
  const int64_t walked = std::min<int64_t>(ArticleIndex + 1, total);
  const int64_t done = std::clamp<int64_t>(walked - static_cast<int64_t>(requested_.size()), 0, total);
  Bar1->SetValue(done);
  if (total == 0) return;
  stBar1->SetText(std::to_string(std::lround(static_cast<double>(done) / static_cast<double>(total) * 100)) +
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
    posts_[n] = news::ScannedPostOfRow(*db, n, *rs);
    checks_[n].Post(posts_[n]);
    // As the picture viewer keys a post it saves, so either's file is the row's for the other.
    postKeys_[n] = news::NumberedPostKey(TheServerID, TheGroupID, rs->Field("Parts").StringValue());
    for (const std::string& entry : fw::Split(rs->Field("Parts").StringValue(), ",")) {
      if (entry.empty()) continue;
      Article.push_back(entry);
      FilesID.push_back(n);
      const Entry e = SplitEntry(entry);
      articles_[n][e.part].emplace_back(e.article, e.bytes);
    }
  }
}

void fnkDownloader::GetNext() {
  // A loop, not a recursion: a walk may skip thousands of entries in a row.
  for (;;) {
    if (ArticleIndex < static_cast<int32_t>(Article.size())) ++ArticleIndex;
    if (ArticleIndex >= static_cast<int32_t>(Article.size())) {
      // The run ends once the articles in flight are answered and the queued files are decoded.
      pastEnd_ = true;
      UpdateBar1();
      return;
    }
    if (!GetArticle()) return;
  }
}

std::string fnkDownloader::PartFileOf(int64_t filesID, const std::string& name, int64_t part,
                                      const std::string& article, int64_t bytes) const {
  return news::PartFileName(filesID, name, part,
                            news::ArticleNumberTag(TheServerID, TheGroupID, article, bytes));
}

std::string fnkDownloader::PartName(int64_t part) const {
  return PartFileOf(currentFilesID_, TheFilename, part, ArticleNo, TheBytes);
}

void fnkDownloader::RemoveUnusableParts() {
  if (!fParts || !db) return;
  news::RemoveUnusableParts(
      fParts->AbsolutePath(), [this](const std::set<int64_t>& ids) -> std::optional<news::UsableParts> {
        // Rows of other groups, which other runs fetched through their groups' servers, keep theirs too.
        news::UsableParts usable;
        for (const int64_t id : ids) {
          auto rs = db->Select(
              "Select f.Filename, f.Parts, f.NewsgroupsID, f.Subject, f.Poster, g.ServersID from Files f "
              "left join Newsgroups g on g.ID=f.NewsgroupsID where f.ID=?",
              {fw::SqlValue(id)});
          if (!rs) return std::nullopt;
          if (rs->Eof()) continue;
          const std::string name = rs->Field("Filename").StringValue();
          const news::ScannedPost post = news::ScannedPostOfRow(*db, id, *rs);
          std::vector<std::pair<int64_t, int64_t>> places = {{TheServerID, TheGroupID}};
          if (!rs->Field("ServersID").IsNull())
            places.emplace_back(rs->Field("ServersID").IntegerValue(),
                                rs->Field("NewsgroupsID").IntegerValue());
          for (const std::string& entry : fw::Split(rs->Field("Parts").StringValue(), ",")) {
            const Entry e = SplitEntry(entry);
            std::string now;
            for (const auto& [server, group] : places) {
              now = news::PartFileName(id, name, e.part,
                                       news::ArticleNumberTag(server, group, e.article, e.bytes));
              usable.names.insert(now);
              // The joined text is named after the first part's part file.
              if (e.part == 1) usable.names.insert(news::AssembledTextName(id, name, now));
              // An earlier build's part file of the article is the row's once its head shows the post.
              usable.earlier.emplace(
                  news::PartFileName(id, name, e.part,
                                     news::EarlierArticleNumberTag(server, group, e.article)),
                  news::UsableParts::Earlier{now, post, e.part});
            }
            // An untagged one, of no server, takes the name of the row's own group.
            usable.earlier.emplace(news::PartFileName(id, name, e.part, ""),
                                   news::UsableParts::Earlier{now, post, e.part});
          }
        }
        return usable;
      });
}

std::set<int64_t>& fnkDownloader::PresentParts(int64_t filesID, const std::string& name, int32_t totalParts) {
  auto [it, fresh] = present_.try_emplace(filesID);
  if (fresh) {
    const std::string folder = fParts->AbsolutePath() + "/";
    // Only the part file of one of the part's own articles counts (a part posted again has two): a row
    // that took an old row's ID has other articles, and another post's article may have had the same number
    // and size.
    const auto articles = articles_.find(filesID);
    const news::ScannedPost& post = posts_[filesID];
    for (int64_t i = 1; i <= totalParts && articles != articles_.end(); ++i) {
      const auto posted = articles->second.find(i);
      if (posted == articles->second.end()) continue;
      for (const auto& [article, bytes] : posted->second)
        for (const std::string& earlier :
             news::EarlierPartFileNames(filesID, name, i, TheServerID, TheGroupID, article))
          if (::access((folder + earlier).c_str(), F_OK) == 0) earlierPartFiles_[filesID].emplace(i, earlier);
      for (const auto& [article, bytes] : posted->second) {
        const std::string partFile = PartFileOf(filesID, name, i, article, bytes);
        if (::access((folder + partFile).c_str(), F_OK) != 0 ||
            news::PartFileOfPost(folder + partFile, post, i) == news::HeadVerdict::Other)
          continue;
        it->second.insert(i);
        partFiles_[filesID][i] = partFile;
        break;
      }
    }
  }
  return it->second;
}

const news::PostFile* fnkDownloader::Recorded(int64_t filesID) {
  if (const auto it = recorded_.find(filesID); it != recorded_.end()) return &it->second;
  if (!db || !fDownloads || !fParts) return &recorded_[filesID];
  const std::string folder = fParts->AbsolutePath() + "/";
  std::vector<std::filesystem::path> partFiles;
  for (const auto& [n, partFile] : partFiles_[filesID]) partFiles.emplace_back(folder + partFile);
  const std::string key = postKeys_[filesID];
  const std::string downloads = fDownloads->AbsolutePath();
  // Copies: the lookup may run on a thread of its own.
  auto lookup = [this, key, downloads, name = news::SafeFileName(TheFilename), partFiles] {
    return news::FindPostFile(*db, key, downloads, name, [&partFiles] { return partFiles; });
  };
  if (std::optional<news::PostFileLookup::Answer> answer = lookup_->Take();
      answer && answer->For(filesID, key))
    return &(recorded_[filesID] = std::move(answer->found));
  if (!fw::Thread::CanSwitch() && news::LookupReads(*db, key, downloads)) {
    // Reading a kept file again takes seconds: the walk waits for it while the window stays live.
    statusBeforeLookup_ = {stStatus->Text(), news::CheckingText(TheFilename)};
    stStatus->SetText(statusBeforeLookup_.second);
    lookup_->Start(filesID, key, std::move(lookup));
    return nullptr;
  }
  return &(recorded_[filesID] = lookup());
}

bool fnkDownloader::PassedOver(int64_t filesID, const news::PostFile& recorded) {
  // The post's record tells its file, whatever name the row shows: a file of that name may be another
  // poster's of the same name, or the user's, and the post's own may stand beside it under another.
  const bool partsThere = !PresentParts(filesID, TheFilename, TotalParts).empty();
  const auto named = fDownloads->Child(TheFilename);
  const bool there = named && named->Exists();
  if (news::WhenPresent(recorded, there, false, partsThere) != news::PresentFile::PassOver) return false;
  // With no record (a build before them wrote it), a file of the row's name is its post's when the row says
  // it was downloaded and none of its own part files is left (a run may end after storing the row and
  // before deleting them).
  if (recorded.state == news::PostFileState::None && currentStatus_ != "Downloaded") return false;
  bool partsGone = false;
  if (const std::string why = news::LeftoverPartsGo(recorded); !why.empty()) {
    WriteDebug("GetArticle", why);
    const std::string folder = fParts->AbsolutePath() + "/";
    for (const auto& [n, partFile] : partFiles_[filesID]) ::unlink((folder + partFile).c_str());
    partFiles_[filesID].clear();
    present_[filesID].clear();
    partsGone = true;
  }
  struct Host final : news::PassOverHost {
    fnkDownloader& w;
    int64_t filesID;
    Host(fnkDownloader& window, int64_t id) : w(window), filesID(id) {}
    void Log(const std::string& text) override { w.WriteDebug("GetArticle", text); }
    void ShowRow(const std::string&, const std::string&, const std::string&) override {}
    void StoreMade(const std::string&) override {
      // The row keeps its name: its part files are named after it.
      if (w.currentStatus_ != "Downloaded")
        Code::SaveToDB({Code::SqlStatement("Update Files Set Status='Downloaded' where ID=?", {filesID})},
                       Code::kNoCallBack);
    }
    void CountThere() override { w.alreadyThere_.insert(filesID); }
  } host(*this, filesID);
  news::PassOver(recorded, TheFilename, partsGone, host);
  const bool made = recorded.state != news::PostFileState::None && !recorded.name.empty();
  if (const auto file = made ? fDownloads->Child(recorded.name) : named) TotalBytes += file->Length();
  CurrentBytes = TotalBytes;
  return true;
}

bool fnkDownloader::AllPartsPresent(int64_t filesID, const std::string& name, int32_t totalParts) {
  const std::set<int64_t>& present = PresentParts(filesID, name, totalParts);
  if (totalParts <= 0) return false;
  for (int64_t i = 1; i <= totalParts; ++i)
    if (!present.count(i)) return false;
  return true;
}

void fnkDownloader::SkipEntry(const std::string& where, const std::string& status, const std::string& log) {
  stStatus->SetText(status);
  WriteDebug(where, log);
  UpdateBar1();
}

bool fnkDownloader::GetArticle() {
  if (fParts && !fParts->Exists()) fParts->CreateAsFolder(fw::MadeFor::Suite);
  if (fDownloads && !fDownloads->Exists()) fDownloads->CreateAsFolder(fw::MadeFor::User);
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

  if (finished_.count(filesID)) {
    // Made in this run: its later entries are skipped as the finished file's.
    SkipEntry("GetArticle", "Skipping post " + ArticleNo + ". File exists in Download folder.",
              "Skipping post " + ArticleNo + ". File already present in Download folder: " + TheFilename);
    return true;
  }
  if (FilePending(filesID)) {
    // Its later entries are told as the finished file's: the walk waits for the file and comes back to
    // this entry.
    walkWaiting_ = true;
    waitingFor_ = filesID;
    --ArticleIndex;
    return false;
  }
  if (queued_.count(filesID) || failed_.count(filesID)) {
    UpdateBar1();
    return true;
  }
  bool passedOver = alreadyThere_.count(filesID) > 0;
  if (!passedOver) {
    // The post's part files on disk first: the lookup asks which of them are left.
    PresentParts(filesID, TheFilename, TotalParts);
    const news::PostFile* recorded = Recorded(filesID);
    if (!recorded) {
      // Its kept file is read beside the loop: the walk comes back to this entry with the answer.
      --ArticleIndex;
      return false;
    }
    passedOver = PassedOver(filesID, *recorded);
  }
  if (passedOver) {
    SkipEntry("GetArticle", "Skipping post " + ArticleNo + ". File exists in Download folder.",
              "Skipping post " + ArticleNo + ". File already present in Download folder: " + TheFilename);
    return true;
  }
  if (AllPartsPresent(filesID, TheFilename, TotalParts)) {
    WriteDebug("GetArticle", "Found all the parts for: " + TheFilename);
    return StartAssembly({filesID, TheFilename, TotalParts});
  }
  if (present_[filesID].count(PartNo)) {
    const auto part = fParts->Child(n);
    TotalBytes += part ? part->Length() : 0;
    CurrentBytes = TotalBytes;
    SkipEntry("GetArticle", "Skipping post " + ArticleNo + ". File exists in Parts folder.",
              "Skipping post " + ArticleNo + ". File already present in Parts folder: " + n);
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
  requested_[ArticleIndex] = {filesID, TheFilename, TotalParts, PartNo, TheBytes, ArticleNo, n};
  WriteDebug("GetArticle", "Sending Command: ARTICLE " + ArticleNo);
  nextRequest_ = news::ArticleRequest{ArticleNo, TheBytes, ArticleIndex};
  return false;
}

void fnkDownloader::SaveAndDecodePart(const Requested& entry, std::string& body) {
  const std::string& name = entry.partFileName;
  WriteDebug("SaveAndDecodePart", "Saving: " + name);
  stStatus->SetText("Saving " + name + "...");
  if (!fParts->Exists()) fParts->CreateAsFolder(fw::MadeFor::Suite);
  if (body.find("=ybegin", 0) < 5000) WriteDebug("SaveAndDecodePart", "Detected yEnc file: " + name);
  // The session has the next article in flight already, so the line stays busy while this is stored.
  const int64_t received = static_cast<int64_t>(body.size());
  if (!news::WritePartFile(fParts->AbsolutePath(), news::RunPartTemp(ID), name, body)) {
    ++PartsUnwritten;
    stStatus->SetText("Could not save " + name + ".");
    WriteDebug("SaveAndDecodePart", "Could not save " + name + ".");
    return;
  }
  ++ArticlesSaved;
  BytesSaved += received;
  mb += static_cast<double>(received) / 1024 / 1024;
  stMB->SetText("mb: " + fw::Format(mb, "##0.0"));
  PresentParts(entry.filesID, entry.filename, entry.totalParts).insert(entry.partNo);
  partFiles_[entry.filesID][entry.partNo] = name;
  if (!Assembling && !Decoding) {
    // The maximum may still be a finished assembly's part count.
    Bar2->SetMaximum(100);
    Bar2->SetValue(100);
    stBar2->SetText("100%");
  }
  if (!AllPartsPresent(entry.filesID, entry.filename, entry.totalParts)) {
    WriteDebug("SaveAndDecodePart", "Did not find all the parts for: " + entry.filename);
    return;
  }
  if (queued_.count(entry.filesID) || finished_.count(entry.filesID) || failed_.count(entry.filesID)) return;
  WriteDebug("SaveAndDecodePart", "Found all the parts for: " + entry.filename);
  StartAssembly({entry.filesID, entry.filename, entry.totalParts});
}

bool fnkDownloader::StartAssembly(const AssemblyJob& job) {
  queued_.insert(job.filesID);
  assemblyQueue_.push_back(job);
  assemblyQueue_.back().partFiles = partFiles_[job.filesID];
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
  if (finishedOnce_ || Stopped) return;
  if (pastEnd_) {
    MaybeFinish();
    return;
  }
  if (!walkWaiting_ || assemblyQueue_.size() > kMaxQueued || FilePending(waitingFor_)) return;
  walkWaiting_ = false;
  waitingFor_ = 0;
  WriteDebug("TheTimer", "Thread done. Calling GetNext...");
  session_->Wake();
}

bool fnkDownloader::FilePending(int64_t filesID) const {
  return queued_.count(filesID) && !finished_.count(filesID) && !failed_.count(filesID);
}

void fnkDownloader::MaybeFinish() {
  if (pastEnd_ && AssemblyIdle() && !session_->Busy()) Finish();
}

void fnkDownloader::ShowAssembly(const std::string& stage, const std::string& status) {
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
                            news::AssembledTextName(job.filesID, job.name, job.PartFileName(1)),
                            news::RunOutputTemp(ID, TheExt));
  bool ok = true;
  int32_t encodingPart = 0;  // the part that told the encoding
  const std::string folder = fParts->AbsolutePath();
  ShowAssembly("Assembling", "Assembling: " + job.name);
  // One step per part, shown as the worker joins it.
  const auto showJoined = [this, parts = job.parts](int64_t joined) {
    if (!Assembling) return;
    Bar2->SetMaximum(parts);
    Bar2->SetValue(joined);
    stBar2->SetText(fw::Format(static_cast<double>(joined) / parts, "##%"));
  };
  showJoined(0);
  try {
    fw::WorkerProgress progress(showJoined);
    for (int32_t next = 1; next <= job.parts && ok;) {
      // Reading and decoding run on a worker, a few megabytes at a time, so the walk's socket keeps
      // being served meanwhile and starting the worker costs little beside the work.
      const int32_t first = next;
      fw::RunInWorker([&] {
        for (size_t bytes = 0; next <= job.parts && ok && bytes < kAssemblyBatchBytes; ++next) {
          const auto text = news::ReadPartFile(folder + "/" + job.PartFileName(next));
          ok = text && assembler.AddPart(*text);
          if (ok && encodingPart == 0 && !assembler.Encoding().empty()) encodingPart = next;
          if (ok) progress.Report(next);
          bytes += text ? text->size() : 0;
        }
      });
      TotalDecodeBytes = static_cast<double>(assembler.JoinedBytes());
      ShowAssembly("Assembling", "Assembling: " + job.name);
      showJoined(ok ? next - 1 : next - 2);
      for (int32_t i = first; i < next; ++i) {
        WriteDebug("Assemble", "Working on: " + job.PartFileName(i));
        if (!Encoding.empty() || (!ok && i == next - 1)) continue;
        if (i == encodingPart) Encoding = assembler.Encoding();
        WriteDebug("Assemble", "Encoding for part " + std::to_string(i) + " is: " + Encoding);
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
  // The output keeps its temporary name until it is recorded as the row's post's and named, however this
  // ends: a window closed meanwhile leaves its parts for a later run and no file its records do not know.
  struct WorkFiles {
    news::Assembler& a;
    ~WorkFiles() { a.RemoveWorkFiles(); }
  } workFiles{assembler};
  assembler.NamesLater();
  fw::RunInWorker([&] { result = assembler.Finish(name, {}); }, [&] { assembler.RequestStop(); });
  Decoding = false;
  // Every file assembled counts as done; only a file that decoded whole counts as created.
  ++FilesDone;
  stFilesDone->SetText("Files Done: " + std::to_string(FilesDone));

  struct Host final : news::AssemblyOutcomeHost {
    fnkDownloader& w;
    const AssemblyJob& job;
    Host(fnkDownloader& window, const AssemblyJob& j) : w(window), job(j) {}
    void RemoveParts(const std::vector<int64_t>& parts) override {
      const std::string folder = w.fParts->AbsolutePath();
      fw::RunInWorker([&] {
        for (int64_t n : parts) ::unlink((folder + "/" + job.PartFileName(n)).c_str());
      });
    }
    void ReleaseFile() override {}
    void Tell(const std::string& text) override {
      w.stStatus->SetText(text);
      w.WriteDebug("Decode", text);
    }
    void Log(const std::string& text) override {
      w.WriteDebug(text == "Deleting part files..." ? "Assemble" : "Decode", text);
    }
    void ShowRow(const std::string& placed, const std::string& mark, const std::string&) override {
      // Saved beside another file of the row's name: the row's name would lead the user to that one.
      if (placed.empty() || placed == job.name) return;
      const std::string text = "Saved as " + placed;
      w.stFilename->SetText(text);
      if (mark == "Yes") Tell(text);
    }
    void StoreKept(const std::string&, std::vector<Code::SqlStatement>) override {}
    bool StoreMade(std::vector<Code::SqlStatement> forget) override {
      std::vector<Code::SqlStatement> sql = {
          Code::SqlStatement("Update Files Set Status='Downloaded' where ID=?", {job.filesID})};
      sql.insert(sql.end(), forget.begin(), forget.end());
      const bool stored = news::WriteAndConfirm(
          std::move(sql), *w.db,
          Code::SqlStatement("Select ID from Files where ID=? and Status='Downloaded'", {job.filesID}));
      if (Code::fnkOpen)
        Code::CallWindowMethod<void(int32_t)>("Fennick.MarkAsRead", static_cast<int32_t>(job.filesID));
      return stored;
    }
    // The row keeps its name: its part files, and what the browser lists, go by it.
    void StoreName(const std::string&) override {}
    void Count(news::FileEnd end) override {
      if (end == news::FileEnd::Made) {
        w.finished_.insert(job.filesID);
        ++w.FilesCreated;
        return;
      }
      w.failed_.insert(job.filesID);
      ++w.FilesFailed;
    }
  } host(*this, job);
  std::vector<int64_t> parts;
  for (int64_t i = 1; i <= job.parts; ++i) parts.push_back(i);
  // Damaged parts are deleted to be fetched again: the end of the run does not say they stay.
  if (news::TakeOutcome(result, assembler, name, parts, postKeys_[job.filesID], *db, host) ==
          news::FileEnd::Failed &&
      !result.fetchAgain.empty())
    ++FilesDamaged;
}

void fnkDownloader::Finish() {
  if (finishedOnce_) return;
  finishedOnce_ = true;
  // The run's time is taken before anything that may open a box.
  const int64_t e = (fw::Ticks() - OverallStartTick) / 60;
  stTime->SetText(HoursMinutesSeconds(e < 0 || !timing_ ? 0 : e));
  WriteDebug("Finish", "All done.");
  std::set<int64_t> files(FilesID.begin(), FilesID.end());
  FilesIncomplete = 0;
  for (int64_t id : files)
    if (!finished_.count(id) && !failed_.count(id) && !alreadyThere_.count(id)) ++FilesIncomplete;
  FilesAlreadyThere = static_cast<int32_t>(alreadyThere_.size());
  stStatus->SetText(news::EndOfRunText({.created = FilesCreated,
                                        .failed = FilesFailed - FilesDamaged,
                                        .incomplete = FilesIncomplete,
                                        .alreadyThere = FilesAlreadyThere,
                                        .articlesMissing = ArticlesMissing,
                                        .partsUnwritten = PartsUnwritten,
                                        .damaged = FilesDamaged,
                                        .articlesFailed = ArticlesRefused,
                                        .articlesOtherPosts = ArticlesOtherPosts},
                                       {.renumbered = news::RenumberedAdvice(kDownloadAgain)}));
  // Full, whatever the last assembly left as the maximum.
  Bar2->SetMaximum(100);
  Bar2->SetValue(100);
  stBar2->SetText("100%");
  TheTimer->SetMode(fw::Timer::ModeOff);
  if (RunFinished) RunFinished();
  if (FilesCreated > 0) {
    // Asked of the browser, which opens again (in front) when the user had closed it.
    const bool browserOpen = fw::Single<Fennick>::IsOpen();
    Fennick& browser = Fennick::Get();
    if (!browserOpen) browser.Show();
    // Last: a folder no file manager opens is told in a box that waits for the user.
    if (browser.OpenDownloads && fDownloads && fDownloads->Exists())
      fw::Desktop::OpenFolder(fDownloads->AbsolutePath());
  }
}
