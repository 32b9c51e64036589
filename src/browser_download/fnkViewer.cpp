#include "browser_download/fnkViewer.h"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <new>
#include <vector>

#include "app/CodeDatabase.h"
#include "app/CodeGlobals.h"
#include "app/CodeWindowMethods.h"
#include "browser/Fennick.h"
#include "browser/FennickHandOffs.h"
#include "browser_download/fnkDecodePicture.h"
#include "framework/Application.h"
#include "framework/Clock.h"
#include "framework/Database.h"
#include "framework/MessageBox.h"
#include "framework/PictureReader.h"
#include "framework/ProgressBar.h"
#include "framework/RecordSet.h"
#include "framework/StaticText.h"
#include "framework/TCPSocket.h"
#include "framework/Text.h"
#include "framework/Timer.h"
#include "news/Assembly.h"
#include "news/PartFile.h"
#include "news/PartList.h"
#include "news/PostFile.h"
#include "news/SafeOutputName.h"
#include "setup/ReplyClosesErrorWindows.h"
#include "setup/ServerConnectionError.h"
#include "toolkit/CodeBody.h"
#include "toolkit/CodeModule.h"
#include "toolkit/CodeSubject.h"

namespace {

// A picture's temporary files in the downloads folder: kTempPrefix, its Files ID and one of these.
constexpr const char* kTempPrefix = "dvtemppix-";
constexpr const char* kTempEnding = ".txt";
// The status line is narrow: the way on after a renumbered group in the fewest words.
constexpr const char* kRenumberedWayOn = "Reset This Group, then scan.";
const std::string kOtherPost = std::string("Another post's picture: ") + kRenumberedWayOn;
// The server answered 423 or 430: the picture expired or was removed, or its number is another post's now.
const std::string kNoLongerThere = std::string("No longer on the server. Renumbered? ") + kRenumberedWayOn;

std::vector<std::string> TempEndings() {
  std::vector<std::string> endings = {kTempEnding, std::string(kTempEnding) + fnkViewer::kSaving,
                                      std::string(kTempEnding) + fnkViewer::kJoined};
  for (const std::string& out : news::Assembler::OutputNames(std::string(kTempEnding) + fnkViewer::kDecoded))
    endings.push_back(out);
  return endings;
}

}  // namespace

fnkViewer::fnkViewer() : fw::Window("fnkViewer") {
  SetTitle("Viewer");
  SetWidth(306);
  SetHeight(300);
  SetMinSize(64, 64);
  SetResizable(true);

  cPicture = new fw::Canvas(this, "cPicture", 0, 0, 306, 263);
  cPicture->SetLocks(fw::LockLeft | fw::LockTop | fw::LockRight | fw::LockBottom);
  cPicture->Place = [](int w, int h, int cw, int ch) { return SizePicture(w, h, cw, ch); };
  const int bottom = fw::LockLeft | fw::LockRight | fw::LockBottom;
  Bar = new fw::ProgressBar(this, "Bar", 3, 266, 300, 10);
  Bar->SetMaximum(100);
  Bar->SetLocks(bottom);
  stStatus = new fw::StaticText(this, "stStatus", 3, 281, 300, 15, "Status.");
  stStatus->SetTextSize(10);
  stStatus->SetLocks(bottom);

  News = std::make_unique<fw::TCPSocket>(this);
  News->DataAvailable = [this] { News_DataAvailable(); };
  News->Error = [this](int code) {
    News_Error();
    session_->SocketError(code);
  };
  TheTimer = std::make_unique<fw::Timer>(this, 1000, fw::Timer::ModeOff);
  TheTimer->Action = [this] { TheTimer_Action(); };
  lookup_ = std::make_unique<news::PostFileLookup>(this, [this] { LookupAnswered(); });
  session_ = std::make_unique<news::DownloadSession>(this, *News, news::DownloadProfile{},
                                                     static_cast<news::DownloadHost&>(*this));
}

fnkViewer::~fnkViewer() = default;

fnkViewer& fnkViewer::Get() { return fw::Single<fnkViewer>::Instance(); }

void fnkViewer::RegisterWindowMethods() {
  Code::RegisterWindowMethod<ShowPictureMethod>(
      kShowPictureMethod, std::function<ShowPictureMethod>([](const fnkViewerPicture& p) {
        // A viewer that opens has no picture under way: temporary files found now were left by an ended run.
        if (!fw::Single<fnkViewer>::Peek() && p.fDownloads)
          news::RemoveLeftovers(p.fDownloads->AbsolutePath(), kTempPrefix, TempEndings());
        fnkViewer& w = Get();
        // The browser comes back to the front for the keyboard once a picture shows: the viewer stays
        // above it.
        w.KeepAbove(fw::Single<Fennick>::Peek());
        w.Show();
        w.TheServerID = p.TheServerID;
        w.TheServerName = p.TheServerName;
        w.TheServerURL = p.TheServerURL;
        w.TheServerUsername = p.TheServerUsername;
        w.TheServerPassword = p.TheServerPassword;
        w.TheServerPort = p.TheServerPort;
        w.TheGroupID = p.TheGroupID;
        w.TheGroupName = p.TheGroupName;
        w.TheGroupGroupname = p.TheGroupGroupname;
        w.TheExt = p.TheExt;
        w.fDownloads = p.fDownloads;
        w.Init(p.filesID);
        w.LogOn();
      }));
  Code::RegisterWindowMethod<LeaveRowMethod>(kLeaveRowMethod,
                                             std::function<LeaveRowMethod>([](const std::string& status) {
                                               if (fnkViewer* w = fw::Single<fnkViewer>::Peek())
                                                 w->LeaveRow(status);
                                             }));
}

// ---- The window ----

void fnkViewer::Event_Open() {
  db = std::make_unique<fw::Database>();
  db->SetDatabaseFile(Code::GlobalDBPath());
  const bool connected = !Code::GlobalDBPath().empty() && db->Connect();
  if (!connected) fw::MsgBox("Can't open Drovana.sdb database file.");
  Code::fnkViewerOpen = true;
  if (!connected) return;
  auto rs = db->Select("Select * from Settings_Fennick");
  if (rs && !rs->Eof()) {
    SetTop(static_cast<int>(rs->Field("ViewerTop").IntegerValue()));
    SetLeft(static_cast<int>(rs->Field("ViewerLeft").IntegerValue()));
    SetHeight(static_cast<int>(rs->Field("ViewerHeight").IntegerValue()));
    SetWidth(static_cast<int>(rs->Field("ViewerWidth").IntegerValue()));
  }
}

void fnkViewer::Event_Close() {
  if (Top() >= 1)
    Code::SaveToDB({Code::SqlStatement(
                       "Update Settings_Fennick Set ViewerTop=?, ViewerLeft=?, ViewerHeight=?, ViewerWidth=?",
                       {fw::SqlValue(int64_t{Top()}), fw::SqlValue(int64_t{Left()}),
                        fw::SqlValue(int64_t{Height()}), fw::SqlValue(int64_t{Width()})})},
                   Code::kNoCallBack);
  Code::fnkViewerOpen = false;
}

void fnkViewer::Event_Resized() {
  if (cPicture) cPicture->Refresh();
}

void fnkViewer::LoadFile(const std::string& path) { LoadFile(path, TheExt, TheFilename); }

void fnkViewer::LoadFile(const std::string& path, const std::string& extension, const std::string& name) {
  if (path.empty()) return;
  try {
    cPicture->SetPicture(fw::Picture());
    const std::string ext = fw::Lowercase(extension);
    fw::Picture picture;
    if (ext == "jpg" || ext == "jpeg" || ext == "jpe")
      picture = fw::ReadPicture(path, fw::PictureFormat::Jpeg);
    else if (ext == "gif")
      picture = fw::ReadPicture(path, fw::PictureFormat::Gif);
    // A file whose name does not tell what it holds is read by its content.
    if (picture.IsNull()) picture = fw::ReadPicture(path, fw::PictureFormat::Any);
    TheImage = picture;
    cPicture->SetVisible(true);
    cPicture->SetPicture(TheImage);
    stStatus->SetText("Filename: " + name);
  } catch (const std::bad_alloc&) {
    ErrorType = "Out of Bounds";
    stStatus->SetText("Load file " + ErrorType + " error while loading picture.");
  } catch (const std::exception&) {
    stStatus->SetText("Load file " + ErrorType + " error while loading picture.");
  }
}

void fnkViewer::ClearPicture() {
  TheImage = fw::Picture();
  cPicture->SetPicture(TheImage);
}

fw::Canvas::Placement fnkViewer::SizePicture(int W, int H, int CW, int CH) {
  fw::Canvas::Placement at;
  if (W <= 0 || H <= 0) return at;
  const double r = static_cast<double>(W) / H;
  auto tall = [&] {
    at.height = CH - 10;
    at.width = static_cast<int>(at.height * r);
    at.left = static_cast<int>((CW - at.width) / 2.0);
    at.top = 5;
  };
  auto wide = [&] {
    at.width = CW - 10;
    at.height = static_cast<int>(at.width / r);
    at.left = 5;
    at.top = static_cast<int>((CH - at.height) / 2.0);
  };
  if (H < CH && W < CW) {
    at = {static_cast<int>((CW - W) / 2.0), static_cast<int>((CH - H) / 2.0), W, H};
  } else if (H >= CH && W <= CW) {
    tall();
  } else if (H <= CH && W >= CW) {
    wide();
  } else {
    wide();
    if (CH < at.height) tall();
  }
  return at;
}

// ---- The session ----

void fnkViewer::Init(int64_t filesID) {
  TheFilesID = filesID;
  if (!db || !db->IsConnected()) return;
  auto rs = db->Select("Select * from Files where ID=?", {fw::SqlValue(filesID)});
  if (!rs || rs->Eof()) return;  // deleted meanwhile: the last picture's values stay
  TheFilename = Code::CleanFilename(rs->Field("Filename").StringValue());
  TheBytes = rs->Field("TotalBytes").IntegerValue();
  const std::string parts = rs->Field("Parts").StringValue();
  const size_t dash = parts.rfind('-');
  ArticleID = dash == std::string::npos ? parts : parts.substr(dash + 1);
  ThePost = news::ScannedPostOfRow(*db, filesID, *rs);
  const std::vector<PartEntry> entries = ParsePartList(parts);
  ThePartNo = entries.empty() ? 0 : entries.back().part;
  ThePostKey = news::NumberedPostKey(TheServerID, TheGroupID, parts);
}

void fnkViewer::LeaveRow(const std::string& status) {
  // No row is the viewer's now: a picture still on its way is saved and recorded as its post's, never shown.
  // One the server refused is not asked for again until its row is selected again.
  TheFilesID = 0;
  lookup_->Stop();
  ClearPicture();
  retry_.reset();
  waiting_.clear();
  Bar->SetValue(0);
  stStatus->SetText(status);
  TimerOffWhenIdle();
}

void fnkViewer::Connect() {
  session_->Start({TheServerName, TheServerURL, TheServerPort, TheServerUsername, TheServerPassword});
  SetDeadline();
}

void fnkViewer::LogOn() {
  // A new selection: what the canvas shows is the row before's. A picture the server refused, and pictures
  // not yet asked for, are asked for only until the user picks another.
  ClearPicture();
  retry_.reset();
  waiting_.clear();
  SetDeadline();
  Bar->SetValue(0);
  if (!fDownloads) {
    fw::MsgBox("Can't find downloads folder.");
    return;
  }
  if (!fDownloads->Exists()) fDownloads->CreateAsFolder(fw::MadeFor::User);
  if (const std::optional<news::PostFile> recorded = LookUp(news::SafeFileName(TheFilename)))
    ShowOrRequest(*recorded);
}

void fnkViewer::ShowOrRequest(const news::PostFile& recorded) {
  if (recorded.state == news::PostFileState::Made || recorded.state == news::PostFileState::Changed) {
    LoadFile(fDownloads->AbsolutePath() + "/" + recorded.name, TheExt, recorded.name);
    Fennick::Get().Show();
    TimerOffWhenIdle();
    return;
  }
  TheTimer->SetMode(fw::Timer::ModeMultiple);
  stStatus->SetText("Requesting post number: " + ArticleID);
  const Picture picture{TheFilesID, TheFilename, TheExt,    ArticleID, TheBytes,
                        fDownloads, ThePost,     ThePartNo, ThePostKey};
  if (TheServerID != CurrentServerID) {
    // Pictures asked of the previous server are given up with its connection.
    Connected = false;
    CurrentServerID = TheServerID;
    CurrentGroupID = TheGroupID;
    requested_.clear();
    waiting_ = {picture};
    Connect();
    return;
  }
  // Asked for already and on its way (selected, left and selected again): shown when it comes.
  if (std::any_of(requested_.begin(), requested_.end(),
                  [this](const auto& asked) { return asked.second.filesID == TheFilesID; }))
    return;
  waiting_.push_back(picture);
  if (!session_->Running()) {
    // A session stopped by a refusal starts again with this group.
    CurrentGroupID = TheGroupID;
    Connect();
  } else if (!session_->LoggedOnNow()) {
    // Still logging on: the group of the log-on is selected, then this picture is asked for.
    CurrentGroupID = TheGroupID;
  } else if (TheGroupID != CurrentGroupID) {
    CurrentGroupID = TheGroupID;
    InitGroup();
  } else {
    GetArticle();
  }
}

std::optional<news::PostFile> fnkViewer::LookUp(const std::string& listName) {
  lookup_->Stop();
  if (listName.empty() || !db || !db->IsConnected() || !fDownloads) return news::PostFile{};
  // A picture is one article, saved whole: there are no part files to ask.
  auto find = [this, key = ThePostKey, downloads = fDownloads->AbsolutePath(), listName] {
    return news::FindPostFile(*db, key, downloads, listName,
                              [] { return std::vector<std::filesystem::path>(); });
  };
  if (!news::LookupReads(*db, ThePostKey, fDownloads->AbsolutePath())) return find();
  // Its file is read again (its time or place changed): the window stays live meanwhile.
  stStatus->SetText(news::CheckingText(TheFilename));
  lookup_->Start(TheFilesID, ThePostKey, std::move(find));
  return std::nullopt;
}

void fnkViewer::LookupAnswered() {
  const std::optional<news::PostFileLookup::Answer> answer = lookup_->Take();
  // A row left behind meanwhile asks for nothing.
  if (answer && answer->For(TheFilesID, ThePostKey)) ShowOrRequest(answer->found);
}

void fnkViewer::SetDeadline() {
  session_->Deadline().Stamp();
  LastResponse = session_->Deadline().LastResponse();
}

void fnkViewer::ClearNewsBuffer() { News->ReadAll(); }

void fnkViewer::StopSession(const std::string& status) {
  // A refusal that asking again would not change: say why and stop rather than repeat it every minute.
  session_->Stop();
  Connected = false;
  waiting_.clear();
  requested_.clear();
  retry_.reset();
  TheTimer->SetMode(fw::Timer::ModeOff);
  stStatus->SetText(status);
}

void fnkViewer::TimerOffWhenIdle() {
  if (waiting_.empty() && !retry_ && !session_->Busy()) TheTimer->SetMode(fw::Timer::ModeOff);
}

void fnkViewer::InitGroup() {
  if (!session_->SelectGroup(TheGroupGroupname))
    StopSession("Can't send a command that contains a line break.");
}

void fnkViewer::GroupSelected() { GetArticle(); }

void fnkViewer::GetArticle() { session_->Wake(); }

void fnkViewer::News_Error() { fw::Beep(); }

void fnkViewer::News_DataAvailable() {
  const ReplyClosesErrorWindows reply;
  session_->DataAvailable();
}

void fnkViewer::TheTimer_Action() {
  session_->Tick();
  LastResponse = session_->Deadline().LastResponse();
  if (retry_) RetryWhenDue();
}

void fnkViewer::RetryWhenDue() {
  // Nothing else is asked meanwhile: the warning after half a minute without a word from the server,
  // then a new connection that logs on, selects the group and asks for the picture again.
  if (session_->Busy()) return;
  news::Watchdog& watchdog = session_->Deadline();
  if (watchdog.ReconnectDue()) {
    waiting_.push_front(std::move(*retry_));
    retry_.reset();
    session_->Reconnect();
    return;
  }
  if (watchdog.WarnDue()) stStatus->SetText(news::NoResponseWarning(watchdog));
}

// ---- What the session asks of the window ----

void fnkViewer::SetStatus(const std::string& text) { stStatus->SetText(text); }

bool fnkViewer::ForSelected(const news::ArticleRequest& request) const {
  const auto it = requested_.find(request.tag);
  return it != requested_.end() && IsSelected(it->second.filesID);
}

void fnkViewer::ArticleStatus(const news::ArticleRequest& request, const std::string& text) {
  if (ForSelected(request)) stStatus->SetText(text);
}

void fnkViewer::LoggedOn(bool again) {
  Connected = true;
  if (!again) InitGroup();
}

void fnkViewer::GreetingRefused(const std::string& reply) {
  ServerConnectionError::Report(news::VisibleText(reply, true));
}

void fnkViewer::GroupSelected(const std::string&, bool) {}

void fnkViewer::GroupRefused(const std::string&) {
  // The reply is the status line; the session selects the group again on a new connection a minute
  // later, and the picture is asked for then.
}

void fnkViewer::SessionStopped(news::SessionStop why, const std::string& reply) {
  StopSession(news::VisibleText(reply, true));
  if (why == news::SessionStop::Credentials) ServerConnectionError::Report(news::VisibleText(reply, true));
}

std::optional<news::ArticleRequest> fnkViewer::NextArticle() {
  while (!waiting_.empty()) {
    Picture p = std::move(waiting_.front());
    waiting_.pop_front();
    if (!news::IsArticleNumber(p.articleID)) {
      stStatus->SetText("Skipping an entry whose article number is not a number: " + p.articleID);
      continue;
    }
    const int64_t tag = ++nextTag_;
    news::ArticleRequest r{p.articleID, p.bytes, tag};
    requested_[tag] = std::move(p);
    return r;
  }
  TimerOffWhenIdle();
  return std::nullopt;
}

void fnkViewer::ArticleStarted(const news::ArticleRequest& request) {
  if (!ForSelected(request)) return;
  Bar->SetValue(0);
  stStatus->SetText("Requesting post number: " + request.article);
  stStatus->Refresh();
}

void fnkViewer::Receiving(const news::ArticleRequest& request, int64_t L) {
  if (!ForSelected(request)) return;
  if (request.expectedBytes > 0) {
    int64_t p =
        static_cast<int64_t>(static_cast<double>(L) / static_cast<double>(request.expectedBytes) * 100);
    if (p > 100) p = 100;
    Bar->SetValue(p);
  }
  stStatus->SetText("Receiving post number " + request.article + ": " + news::ReceivedKb(L));
}

void fnkViewer::ArticleArrived(const news::ArticleRequest& request, std::string& article) {
  const auto it = requested_.find(request.tag);
  if (it == requested_.end()) return;
  const Picture picture = std::move(it->second);
  requested_.erase(it);
  // A row left behind: its picture is saved and recorded as its own, and not shown.
  if (IsSelected(picture.filesID)) stStatus->SetText("Article received.");
  GotArticle(picture, article);
}

void fnkViewer::ArticleFailed(const news::ArticleRequest& request, news::ArticleOutcome outcome, int) {
  State = "sent article";
  const auto it = requested_.find(request.tag);
  if (it == requested_.end() || !IsSelected(it->second.filesID)) {
    // A row left behind: nothing of it is shown, and it is asked for again when selected again.
    if (it != requested_.end()) requested_.erase(it);
    TimerOffWhenIdle();
    return;
  }
  ClearPicture();
  if (outcome == news::ArticleOutcome::Missing) {
    // The server answered that it has no such article: asking again would get the same answer. The
    // picture is asked for again only when the user selects it again.
    requested_.erase(it);
    stStatus->SetText(kNoLongerThere);
    TimerOffWhenIdle();
  } else {
    // Reported by the session's status text; asked for again a minute later on a new connection (a
    // provider's other server may have it), until the user picks another picture.
    retry_ = std::move(it->second);
    requested_.erase(it);
  }
  // As for a picture that arrives: the answer may come while the user types in another program.
  Fennick::Get().ShowWithinApp();
}

void fnkViewer::GotArticle(const Picture& picture, std::string& body) {
  State = "article done";
  TimerOffWhenIdle();
  // Fetched by its number: after a renumbered group it may be another post's picture.
  if (news::ArticleOfPost(body, picture.post, picture.partNo) == news::HeadVerdict::Other) {
    body.clear();
    if (!IsSelected(picture.filesID)) return;
    ClearPicture();
    stStatus->SetText(kOtherPost);
    return;
  }
  SaveAndDecodeFile(picture, body);
}

std::string fnkViewer::TempName(int64_t filesID) {
  return kTempPrefix + std::to_string(filesID) + kTempEnding;
}

void fnkViewer::SaveAndDecodeFile(const Picture& picture, std::string& body) {
  const bool selected = IsSelected(picture.filesID);
  if (selected) stStatus->SetText("Saving " + picture.filename + "...");
  if (!picture.downloads) return;
  if (!picture.downloads->Exists()) picture.downloads->CreateAsFolder(fw::MadeFor::User);
  Encoding = Code::DetermineEncoding(body);
  if (Encoding.empty()) Encoding = "UU";
  // Each picture has its own temporary file, so a picture saved while the previous one still decodes
  // does not overwrite it.
  const std::string temp = TempName(picture.filesID);
  const std::string folder = picture.downloads->AbsolutePath();
  if (!news::WritePartFile(folder, temp + kSaving, temp, body)) {
    if (!selected) return;
    ClearPicture();
    stStatus->SetText("Could not save " + picture.filename + ".");
    return;
  }
  fw::StartThread<fnkDecodePicture>(
      this, fnkDecodePicture::Picture{picture.filename, picture.ext, Encoding, picture.filesID, folder, temp,
                                      picture.postKey});
}

void fnkViewer::Reconnect() { session_->Reconnect(); }
