#include "news/HeaderScan.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "app/CodeDatabase.h"
#include "app/CodeGlobals.h"
#include "framework/Application.h"
#include "framework/Clock.h"
#include "framework/ListBox.h"
#include "framework/MessageBox.h"
#include "framework/RecordSet.h"
#include "framework/Text.h"
#include "framework/TextOutputStream.h"
#include "news/BatchPlan.h"
#include "news/DownloadSession.h"
#include "news/FilesDeletion.h"
#include "news/HeaderAnalysis.h"
#include "news/fnkAnalyze.h"
#include "setup/GroupReset.h"
#include "setup/ReplyClosesErrorWindows.h"
#include "setup/ServerConnectionError.h"
#include "setup/ServerNNTPError.h"
#include "toolkit/CodeText.h"
#include "toolkit/CodeWindows.h"
#include "toolkit/Usenet.h"

namespace {

// States of the conversation.
const char* const kConnect = "connect";
const char* const kSentUsername = "sent username";
const char* const kSentPassword = "sent password";
const char* const kSentGroup = "sent group";
const char* const kSentXover = "sent xover";
const char* const kSentQuit = "sent quit";

const char* const kStartSearch = "Start Search";
const char* const kStopSearch = "Stop Search";
const char* const kWait = "Wait...";
const char* const kAllDone = "All done.";

constexpr int64_t kSilenceWarnSeconds = 30;
// The most an overview reply may hold before it counts as broken: generous next to a batch's few hundred
// lines of well under a kilobyte each.
constexpr int64_t kOverviewLinesPerArticle = 4;
constexpr int64_t kOverviewSpareLines = 100;
constexpr int64_t kOverviewBytesPerArticle = 64 * 1024;
constexpr int64_t kOverviewMinBytes = 4 * 1024 * 1024;
constexpr int64_t kSilenceReconnectSeconds = 60;

std::string Plain(int64_t n) { return std::to_string(n); }
std::string Grouped(int64_t n) { return fw::Format(static_cast<double>(n), "###,###,###,###"); }
std::string Count(int64_t n) { return fw::Format(static_cast<double>(n), "###,###,##0"); }

std::string WithoutLineEnd(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

}  // namespace

HeaderScan::HeaderScan(const ScanProfile& profile, HeaderScanHost& host)
    : News(host.ScanWindow()),
      tScan(host.ScanWindow(), 1000, fw::Timer::ModeOff),
      tPause(host.ScanWindow(), 1000, fw::Timer::ModeOff),
      profile_(profile),
      host_(host),
      reconnects_(host.ScanWindow(), [this] {
        if (!searching_) return;
        if (StopNow)
          StopRightNow();
        else
          Reconnect();
      }) {
  News.Connected = [this] { tcpConnected_ = true; };
  News.DataAvailable = [this] { News_DataAvailable(); };
  News.Error = [this](int code) { News_Error(code); };
  tScan.Action = [this] { tScan_Action(); };
  tPause.Action = [this] { tPause_Action(); };
}

HeaderScan::~HeaderScan() { Close(); }

bool HeaderScan::Open() {
  db.SetDatabaseFile(Code::GlobalDBPath());
  const bool ok = db.Connect();
  FirstScan = true;
  PauseSeconds = 60;
  BatchSize = 300;
  tScan.SetMode(fw::Timer::ModeOff);
  tPause.SetMode(fw::Timer::ModeOff);
  tScan.SetPeriod(1000);
  tPause.SetPeriod(1000);
  if (Code::DebugOn) StartDebugMode();
  ScanPeer::Register(profile_.tool, this);
  return ok;
}

void HeaderScan::Close() {
  ScanPeer::Unregister(profile_.tool, this);
  if (analysis_) {
    // Unwinds at once (it is switched out while the GUI runs this); its token guard frees the token
    // and its connection rolls the open batch back.
    if (analysis_->IsRunning()) analysis_->Kill();
    analysis_.reset();
  }
  deferred_ = Deferred::None;
  reconnects_.Cancel();
  tScan.SetMode(fw::Timer::ModeOff);
  tPause.SetMode(fw::Timer::ModeOff);
  News.Close();
  AnalysisDB.Close();
  searching_ = false;
  Analyzing = Paused = false;
}

// ---- Starting and stopping -------------------------------------------------------------------------

void HeaderScan::pbStart_Action() {
  const int64_t chosen = host_.ChosenGroupID();
  if (chosen < 0) {
    fw::MsgBox("Please select a group first.");
    return;
  }
  if (host_.StartButtonCaption() == kStopSearch) {
    // Carried out at the next GROUP reply, pause tick, analysis wait, or watchdog tick.
    StopNow = true;
    host_.SetStartButton(kWait, false);
    return;
  }
  // A group whose row is gone is not scanned under the old properties.
  if (!LoadTheGroup(TheGroupID)) return;
  if (ScanPeer* p = ScanPeer::Find(profile_.peerTool)) {
    if (!p->PeerWantUpdates() && p->PeerGroupID() == TheGroupID && p->PeerBusy()) {
      fw::MsgBox(profile_.peerBusy);
      return;
    }
  }
  if (TheServerURL.empty()) {
    fw::MsgBox("Please enter a news server.");
    return;
  }
  host_.SearchStarting();
  if (fw::ListBox* list = host_.FileList(); list && list->ListCount() > 0) {
    selectingFirstRow_ = true;
    list->SetListIndex(0);
    selectingFirstRow_ = false;
  }
  TotalFilesFound = 0;
  rarsFound = 0;
  UpdateFileStatus();
  StopNow = false;
  host_.SetStartButton(kStopSearch, true);
  host_.DisableScreen();
  searching_ = true;
  StartScanning();
}

void HeaderScan::StartScanning() {
  // Rows may have been reset, cleared or expired since the last search, their IDs given to new rows.
  Parts.rows.clear();
  reconnects_.Reset();
  News.ReadAll();
  Connect();
}

void HeaderScan::Connect() {
  host_.DisableScreen();
  WriteDebug("Connect", "Connecting to " + TheServerURL + "...");
  host_.SetStatus("Connecting to " + TheServerName + "...", false);
  host_.ShowBusyArrows(true);
  News.SetAddress(TheServerURL);
  News.SetPort(TheServerPort);
  State = kConnect;
  reconnects_.Cancel();
  tcpConnected_ = false;
  tScan.SetMode(fw::Timer::ModeMultiple);
  SetDeadline();
  News.Connect();
}

void HeaderScan::Reconnect() {
  News.Close();
  News.ReadAll();
  deferred_ = Deferred::None;
  LoadTheGroup(host_.ChosenGroupID());
  SetDeadline();
  host_.SetStatus("Trying to reconnect to " + TheServerURL + "...", false);
  News.SetAddress(TheServerURL);
  News.SetPort(TheServerPort);
  State = kConnect;
  reconnects_.Cancel();
  tcpConnected_ = false;
  News.Connect();
}

void HeaderScan::StopRightNow() {
  // The batch being analysed is stored first; the stop follows at its end.
  if (Analyzing) {
    deferred_ = Deferred::Stop;
    return;
  }
  deferred_ = Deferred::None;
  host_.SetStartButton(kStartSearch, true);
  Disconnect();
}

void HeaderScan::Disconnect() {
  host_.ShowBusyArrows(false);
  // A socket the server already dropped gets no Quit that could only wait for the watchdog.
  if (Connected && News.IsConnected()) {
    Ignore102Error = true;
    State = kSentQuit;
    SetDeadline();
    Send("Quit");
  } else {
    CleanUp();
  }
}

void HeaderScan::CleanUp() {
  deferred_ = Deferred::None;
  reconnects_.Cancel();
  // Every way to the end of a session comes here, the watchdog's among them: the window is left ready
  // for the next search.
  host_.SetStartButton(kStartSearch, true);
  host_.ShowBusyArrows(false);
  tScan.SetMode(fw::Timer::ModeOff);
  Analyzing = false;
  Paused = false;
  News.ReadAll();
  News.Close();
  Connected = false;
  host_.SetStatus(kAllDone, false);
  searching_ = false;
  host_.EnableScreen();
  host_.SearchEnded();
  if (!xoverRefusal_.empty()) {
    ServerNNTPError::Report(profile_.errorTitle,
                            "Error occurred when trying to read the headers of " + TheGroupName,
                            news::VisibleText(xoverRefusal_, true));
    xoverRefusal_.clear();
  }
}

void HeaderScan::StopIfAsked() {
  if (StopNow) StopRightNow();
}

void HeaderScan::AnalysisFailed(const std::string& message) {
  WriteDebug("Analyze", message);
  StopRightNow();
  fw::MsgBox("The headers of this batch could not be stored, so the search has stopped. " + message);
}

// ---- The conversation ------------------------------------------------------------------------------

bool HeaderScan::Refused(const std::string& reply) {
  return !reply.empty() && (reply[0] == '4' || reply[0] == '5');
}

bool HeaderScan::ReplyLineComplete() const { return News.Lookahead().find('\n') != std::string::npos; }

void HeaderScan::Send(const std::string& command, const std::string& next) {
  // A value with a line break would smuggle a second command in.
  const std::string breaks("\r\n\0", 3);
  if (command.find_first_of(breaks) != std::string::npos || next.find_first_of(breaks) != std::string::npos) {
    WriteDebug("Send", "Refused to send a command holding a line break.");
    reconnects_.Refused("a command holding a line break was not sent.");
    return;
  }
  std::string bytes = command + "\r\n";
  if (!next.empty()) bytes += next + "\r\n";
  News.Write(bytes);
  // Out at once: an analysis may hold the event loop for a while.
  News.Flush();
}

void HeaderScan::ConnectionError(const std::string& reply) {
  Ignore102Error = true;
  reconnects_.Refused(news::VisibleText(reply));
  ServerConnectionError::Report(news::VisibleText(reply, true));
  StopIfAsked();
}

// A close is noticed at once. While a reply is awaited the search goes on from the stored range on a new
// connection (the batch in flight is asked again), by the shared back-off while that repeats; a close
// during an analysis waits for its batch to be stored. After a refusal the close is expected and the
// retry waits its minute; after Quit it ends the session.
void HeaderScan::ConnectionClosed() {
  if (!searching_ || Paused) return;
  News.Close();
  Connected = false;
  if (State == kSentQuit) {
    CleanUp();
    return;
  }
  if (reconnects_.RefusedNow() || reconnects_.Waiting()) return;
  if (Analyzing) {
    if (deferred_ == Deferred::None) deferred_ = Deferred::Reconnect;
    return;
  }
  if (StopNow) {
    StopRightNow();
    return;
  }
  if (State == kConnect && tcpConnected_ && !News.Lookahead().empty())
    WriteDebug("News.Error", news::GreetingError(News.Lookahead()));
  if (State == kConnect && tcpConnected_ && reconnects_.GreetingBroken()) {
    const std::string why = reconnects_.BrokenGreetingsText();
    WriteDebug("News.Error", why);
    StopRightNow();
    ServerConnectionError::Report(why);
    return;
  }
  WriteDebug("News.Error", "Connection closed; reconnecting.");
  reconnects_.Lost();
}

void HeaderScan::News_DataAvailable() {
  Ignore102Error = false;
  const ReplyClosesErrorWindows closing;
  if (State == kSentXover) {
    // A reply that comes whole during an analysis is taken when that analysis ends; one that outgrows
    // any batch meanwhile is ended at once.
    if (!Analyzing) {
      XoverData();
    } else {
      ScanOverviewReply(News.Unread(), xoverScanned, xoverReply);
      if (OverviewOverflows()) OverviewTooLong();
    }
    return;
  }
  if (State == kSentQuit) {
    Connected = false;
    CleanUp();
    return;
  }
  if (State != kConnect && State != kSentUsername && State != kSentPassword && State != kSentGroup) return;
  // A one-line reply is judged whole: one split across packets would read as another reply.
  if (!ReplyLineComplete()) return;
  std::string reply = News.ReadAll();
  reply.erase(0, reply.find_first_not_of("\r\n"));

  if (State == kConnect) {
    if (reply.rfind("20", 0) != 0) {
      WriteDebug("News.DataAvailable", news::GreetingError(reply));
      Connected = false;
      ConnectionError(reply);
      return;
    }
    WriteDebug("News.DataAvailable", "Connected");
    Connected = true;
    reconnects_.GreetingAccepted();
    if (!TheServerUsername.empty()) {
      State = kSentUsername;
      host_.SetStatus("Sending username...", false);
      SetDeadline();
      Send("AUTHINFO USER " + TheServerUsername);
    } else {
      State = kSentGroup;
      host_.SetStatus("Selecting group: " + TheGroupName, false);
      SetDeadline();
      Send("GROUP " + TheGroupGroupname);
    }
  } else if (State == kSentUsername) {
    if (Refused(reply)) return ConnectionError(reply);
    State = kSentPassword;
    SetDeadline();
    host_.SetStatus("Sending password...", false);
    Send("AUTHINFO PASS " + TheServerPassword);
  } else if (State == kSentPassword) {
    if (Refused(reply)) return ConnectionError(reply);
    State = kSentGroup;
    host_.SetStatus("Selecting group: " + TheGroupName, true);
    SetDeadline();
    Send("GROUP " + TheGroupGroupname);
  } else if (Refused(reply)) {
    WriteDebug("News.DataAvailable", "Can't select group: " + TheGroupName);
    std::string lower = reply;
    for (char& c : lower) c = Code::LowerAscii(c);
    if (reply.rfind("502", 0) == 0 || lower.find("auth") != std::string::npos) return ConnectionError(reply);
    Ignore102Error = true;
    reconnects_.Refused(news::VisibleText(reply));
    ServerNNTPError::Report(profile_.errorTitle, "Error occurred when trying to select " + TheGroupName,
                            news::VisibleText(reply, true));
    StopIfAsked();
  } else {
    GroupSelected(reply);
  }
}

void HeaderScan::GroupSelected(const std::string& reply) {
  WriteDebug("GroupSelected", "Response: " + WithoutLineEnd(reply));
  Usenet::ParseNewsgroup(reply, FirstArticle, LastArticle, TotalArticles);
  WriteDebug("GroupSelected",
             "FirstArticle=" + Grouped(FirstArticle) + " - LastArticle=" + Grouped(LastArticle));
  if (reply.rfind("211", 0) != 0) {
    host_.SetStatus("Can't select " + TheGroupName, false);
    reconnects_.Refused(news::VisibleText(reply));
    StopIfAsked();
    return;
  }
  if (LastArticle < BlobBottom) GroupReset::Report(TheGroupGroupname);
  if (FirstScan) {
    FirstScan = false;
    ExpireOldFiles();
  }
  DoXover();
}

void HeaderScan::DoXover() {
  xoverCount1 = xoverCount2 = 0;
  const int percent = static_cast<int>(CalcPercent());
  host_.SetProgress(percent, "The file search is " + std::to_string(percent) + "% complete.");
  if (StopNow) {
    StopRightNow();
    return;
  }
  const BatchPlan plan = NextBatch(BlobTop, BlobBottom, FirstArticle, LastArticle, BatchSize);
  if (plan.kind == BatchPlan::Kind::AllScanned) {
    // The pause begins once the last batch is stored.
    if (Analyzing) {
      deferred_ = Deferred::DoXover;
      return;
    }
    News.ReadAll();
    News.Close();
    Paused = true;
    PauseTime = fw::Milliseconds() + PauseSeconds * 1000;
    tPause.SetMode(fw::Timer::ModeMultiple);
    return;
  }
  ShowFound();
  switch (plan.kind) {
    case BatchPlan::Kind::Fresh:
      WriteDebug("DoXover", "Starting fresh.");
      break;
    case BatchPlan::Kind::End:
      WriteDebug("DoXover", "Adding to end of blob.");
      break;
    default:
      WriteDebug("DoXover", "Adding to beginning of blob.");
      break;
  }
  BlobTop = plan.blobTop;
  BlobBottom = plan.blobBottom;
  const std::string command = "XOVER " + Plain(plan.first) + "-" + Plain(plan.last);
  // A reply is a status line, at most one line per article asked for and the "." line; a server that
  // goes on past many times that would grow memory without end while the watchdog sees it alive.
  const int64_t articles = std::max<int64_t>(1, plan.last - plan.first + 1);
  xoverMaxLines_ = static_cast<size_t>(articles * kOverviewLinesPerArticle + kOverviewSpareLines);
  xoverMaxBytes_ = static_cast<size_t>(std::max(articles * kOverviewBytesPerArticle, kOverviewMinBytes));
  WriteDebug("DoXover", command);
  SetDeadline();
  State = kSentXover;
  xoverScanned = 0;
  xoverReply = {};
  // The next batch's GROUP goes out behind it, in the same write, so the server answers it as soon as the
  // overviews are written and the next XOVER can follow while this batch is analysed.
  Send(command, "GROUP " + TheGroupGroupname);
}

void HeaderScan::ShowFound() {
  std::string status = "Searching for files. Found: " + Count(TotalFilesFound);
  if (rarsFound > 0)
    status += profile_.otherFoundBefore + Count(rarsFound) + profile_.otherFoundAfter;
  else
    status += ".";
  host_.SetStatus(status, false);
}

void HeaderScan::XoverData() {
  ScanOverviewReply(News.Unread(), xoverScanned, xoverReply);
  if (OverviewOverflows()) {
    OverviewTooLong();
    return;
  }
  if (!xoverReply.complete) {
    xoverCount2 = static_cast<int64_t>(xoverReply.lines);
    if (xoverCount2 != xoverCount1) {
      xoverCount1 = xoverCount2;
      SetDeadline();
    }
    return;
  }
  Ignore102Error = true;
  reconnects_.Succeeded();
  // Exactly this reply: the GROUP reply sent behind it may follow in the same bytes. Its status line
  // goes apart, so the analysis is handed overview lines only.
  const size_t statusBytes = News.Unread().find('\n') + 1;
  std::string status = WithoutLineEnd(std::string(News.Take(statusBytes)));
  std::string overviews(News.Take(xoverScanned - statusBytes));
  State = kSentGroup;
  host_.SetStatus("Selecting group: " + TheGroupName, false);
  if (!xoverReply.refused) {
    StartAnalyze({std::move(overviews), false, BlobTop, BlobBottom});
  } else {
    WriteDebug("DoXover", "XOVER refused: " + status);
    // "No articles" in the range: an empty batch, so the scan moves past it.
    if (status.rfind("420", 0) != 0 && status.rfind("423", 0) != 0) {
      // Shown once the session has ended: the reply to Quit would close it at once.
      xoverRefusal_ = status;
      StopRightNow();
      return;
    }
    StartAnalyze({std::string(), true, BlobTop, BlobBottom});
  }
  // A GROUP reply already here raises no further data event.
  if (ReplyLineComplete()) News_DataAvailable();
}

bool HeaderScan::OverviewOverflows() const {
  return !xoverReply.complete && (xoverReply.lines > xoverMaxLines_ || News.Unread().size() > xoverMaxBytes_);
}

void HeaderScan::OverviewTooLong() {
  const std::string text = "The reply to XOVER went on past " + Count(static_cast<int64_t>(xoverMaxLines_)) +
                           " lines or " + Count(static_cast<int64_t>(xoverMaxBytes_)) +
                           " bytes without its end.";
  WriteDebug("DoXover", text);
  // Nothing of it is kept: the batch is asked for again by the next search.
  Ignore102Error = true;
  News.ReadAll();
  News.Close();
  Connected = false;
  xoverScanned = 0;
  xoverReply = {};
  State = kSentQuit;
  xoverRefusal_ = text;
  StopRightNow();
}

void HeaderScan::StartAnalyze(Batch batch) {
  // Set before the thread first runs, so no tick in between starts a second analysis.
  Analyzing = true;
  analysis_ = std::make_shared<fnkAnalyze>(*this, std::move(batch));
  analysis_->Start();
}

void HeaderScan::AnalysisEnded() {
  // The next batch was asked for before this one's files were counted.
  if (!StopNow) ShowFound();
  const Deferred d = std::exchange(deferred_, Deferred::None);
  if (d == Deferred::Stop)
    StopRightNow();
  else if (d == Deferred::DoXover)
    DoXover();
  else if (d == Deferred::Reconnect)
    ConnectionClosed();
  else if (State == kSentXover)
    XoverData();  // the next reply may have come whole meanwhile
}

bool HeaderScan::AwaitingGroup() const { return State == kSentGroup; }

void HeaderScan::SetDeadline() {
  LastResponse = fw::Milliseconds();
  LastResponseDate = fw::Now();
}

double HeaderScan::CalcPercent() const {
  return ScannedPercent(BlobTop, BlobBottom, FirstArticle, LastArticle);
}

// ---- Timers ----------------------------------------------------------------------------------------

void HeaderScan::tScan_Action() {
  if (Analyzing || Paused) return;
  // A stop asked for while nothing more can come (log-on or group refused, not connected) ends now.
  if (StopNow && State != kSentQuit && (reconnects_.RefusedNow() || !Connected)) {
    StopRightNow();
    return;
  }
  // Waiting to connect again after a close is not silence.
  if (reconnects_.Waiting()) return;
  const int64_t silence = (fw::Milliseconds() - LastResponse) / 1000;
  if (silence > kSilenceWarnSeconds) {
    if (State == kSentQuit) {
      News.Close();
      // The window must not stay busy for good when Quit gets no answer.
      CleanUp();
      return;
    }
    host_.SetStatus("No response since " + LastResponseDate.LongTime() + ". Will try to reconnect in " +
                        std::to_string(std::max<int64_t>(0, kSilenceReconnectSeconds - silence)) +
                        " seconds...",
                    false);
  }
  // A refusal is tried again a minute after it came; anything else after a minute of silence.
  if (reconnects_.RefusedNow() ? reconnects_.RetryDue()
                               : fw::Milliseconds() - LastResponse > kSilenceReconnectSeconds * 1000) {
    // A refusal, or bytes that never became a greeting, came from the server: that is no silence.
    if (reconnects_.RefusedNow())
      WriteDebug("tScan.Action", reconnects_.RetryText());
    else if (State == kConnect && !News.Lookahead().empty())
      WriteDebug("tScan.Action", news::GreetingError(News.Lookahead()) + " Reconnecting.");
    else
      WriteDebug("tScan.Action", "No response from server; reconnecting.");
    News.Close();
    Connected = false;
    if (StopNow)
      CleanUp();
    else
      Reconnect();
    return;
  }
  if (State == kSentXover) XoverData();
}

void HeaderScan::tPause_Action() {
  if (StopNow) {
    tPause.SetMode(fw::Timer::ModeOff);
    host_.ShowBusyArrows(false);
    host_.SetStartButton(kStartSearch, true);
    tScan.SetMode(fw::Timer::ModeOff);
    Analyzing = Paused = false;
    host_.SetStatus(kAllDone, false);
    searching_ = false;
    host_.EnableScreen();
    host_.SearchEnded();
    return;
  }
  const int64_t now = fw::Milliseconds();
  if (PauseTime < now) {
    tPause.SetMode(fw::Timer::ModeOff);
    Paused = false;
    Connect();
    return;
  }
  host_.SetStatus("Pausing. Will search for new files in:  " +
                      fw::Format(static_cast<double>((PauseTime - now) / 1000), "###,##0"),
                  false);
}

void HeaderScan::News_Error(int code) {
  // An expected close (after a refusal, Quit, or the last overviews) is not reported.
  if (code != fw::TCPSocket::kConnectionLost || !Ignore102Error) {
    const std::string message = Usenet::SocketErrorMessage(code, News.Port());
    const std::string text = "Error: " + std::to_string(code) + " - " + message;
    host_.SetStatus(text, false);
    if (code == fw::TCPSocket::kConnectionLost || code == fw::TCPSocket::kHostNotFound)
      ServerConnectionError::Report(text);
    fw::Beep();
    // A running search keeps the window busy: it goes on on a new connection.
    if (!searching_) host_.EnableScreen();
  }
  ConnectionClosed();
}

// ---- Files, groups and servers ---------------------------------------------------------------------

void HeaderScan::ExpireOldFiles() {
  host_.SetStatus("Looking for expired files in " + TheGroupName, true);
  WriteDebug("ExpireOldFiles", "Looking for files with the lowest ArticleNo < " + Plain(FirstArticle));
  int64_t rows = 0;
  if (auto rs = db.Select("Select count(*) from Files where NewsgroupsID=? and LowestArticleNo<?",
                          {fw::SqlValue(TheGroupID), fw::SqlValue(FirstArticle)});
      rs && !rs->Eof())
    rows = rs->IdxField(1).IntegerValue();
  if (rows == 0) {
    WriteDebug(profile_.expiryNoneSource, "No expired files found.");
    return;
  }
  if (!profile_.deletingExpired.empty()) host_.SetStatus(profile_.deletingExpired, true);
  WriteDebug(profile_.tool + ".ExpireOldFiles", "Launching thread to delete this many files: " + Plain(rows));
  // A group's expired rows may be most of it: deleted in steps, so the window goes on meanwhile.
  Code::SaveToDB({FilesDeletion::Statement(TheGroupID, "LowestArticleNo<?", {fw::SqlValue(FirstArticle)})},
                 Code::kNoCallBack);
}

void HeaderScan::UpdateFileStatus() {
  Code::SaveToDB({profile_.NewToReadySql()}, Code::kNoCallBack);
  fw::ListBox* list = host_.FileList();
  if (!list) return;
  for (int i = 0; i < list->ListCount(); ++i)
    if (list->Cell(i, 6) == "New") list->SetCell(i, 6, "Ready");
}

bool HeaderScan::LoadTheServer(int64_t id) {
  auto rs = db.Select("Select * from Servers where ID = ?", {fw::SqlValue(id)});
  if (!rs || rs->Eof()) return false;
  TheServerID = rs->Field("ID").IntegerValue();
  TheServerName = rs->Field("Name").StringValue();
  TheServerURL = rs->Field("URL").StringValue();
  TheServerUsername = rs->Field("Username").StringValue();
  TheServerPassword = rs->Field("Password").StringValue();
  TheServerPort = static_cast<int>(rs->Field("Port").IntegerValue());
  rs.reset();
  host_.BuildGroupsMenu();
  host_.SetStatus("Please select a group.", false);
  return true;
}

bool HeaderScan::LoadTheGroup(int64_t id) {
  auto rs = db.Select("Select * from Newsgroups where ID = ?", {fw::SqlValue(id)});
  if (!rs || rs->Eof()) {
    fw::MsgBox(profile_.cantLoadGroup);
    return false;
  }
  TheGroupID = rs->Field("ID").IntegerValue();
  TheGroupName = rs->Field("Name").StringValue();
  TheGroupGroupname = rs->Field("Groupname").StringValue();
  BlobTop = rs->Field("BlobTop").IntegerValue();
  BlobBottom = rs->Field("BlobBottom").IntegerValue();
  return true;
}

// ---- The file list ---------------------------------------------------------------------------------

void HeaderScan::InsertListRow(const std::string& typeName, const std::string& percent, int64_t bytes,
                               const std::string& date, const std::string& subject, const std::string& poster,
                               const std::string& status, int64_t totalParts, const std::string& ext,
                               int64_t id) {
  fw::ListBox* list = host_.FileList();
  if (!list) return;
  list->InsertRow(0, typeName);
  list->SetCell(0, 1, percent);
  list->SetCell(0, 2, SizeCell(bytes));
  list->SetCell(0, 3, date);
  list->SetCell(0, 4, subject);
  list->SetCell(0, 5, poster);
  list->SetCell(0, 6, status);
  list->SetCell(0, 97, std::to_string(totalParts));
  list->SetCell(0, 98, ext);
  list->SetCell(0, 99, std::to_string(id));
}

bool HeaderScan::UpdateListRow(int64_t id, const std::string& percent, int64_t bytes,
                               const std::string& status) {
  fw::ListBox* list = host_.FileList();
  if (!list) return false;
  // The window's list answers from its index of the ID cells: a batch updates hundreds of rows of a list
  // that may hold hundreds of thousands.
  const int i = list->FindRow(99, std::to_string(id));
  if (i < 0) return false;
  list->SetCell(i, 1, percent);
  list->SetCell(i, 2, SizeCell(bytes));
  list->SetCell(i, 6, status);
  return true;
}

void HeaderScan::AddRowFromPeer(int64_t filesID, fw::Database& conn) {
  auto rs = conn.Select("Select * from Files where ID=?", {fw::SqlValue(filesID)});
  if (!rs || rs->Eof()) return;
  const std::string ext = rs->Field("Ext").StringValue();
  std::string type = "???";
  if (auto t = conn.Select("Select Name from FileTypes where Ext=?", {fw::SqlValue(ext)}); t && !t->Eof())
    type = t->Field("Name").StringValue();
  const int64_t total = rs->Field("TotalParts").IntegerValue();
  InsertListRow(type, PercentCell(rs->Field("PartsFound").IntegerValue(), total),
                rs->Field("TotalBytes").IntegerValue(), rs->Field("TheDate").StringValue(),
                rs->Field("Subject").StringValue(), rs->Field("Poster").StringValue(),
                rs->Field("Status").StringValue(), total, ext, filesID);
}

void HeaderScan::UpdateRowFromPeer(int64_t filesID, fw::Database& conn) {
  auto rs = conn.Select("Select * from Files where ID=?", {fw::SqlValue(filesID)});
  if (!rs || rs->Eof()) return;
  UpdateListRow(filesID,
                PercentCell(rs->Field("PartsFound").IntegerValue(), rs->Field("TotalParts").IntegerValue()),
                rs->Field("TotalBytes").IntegerValue(), rs->Field("Status").StringValue());
}

// ---- Debug log -------------------------------------------------------------------------------------

void HeaderScan::StartDebugMode() {
  DebugFile = fw::FolderItem::ApplicationFolder().Child(profile_.debugFileName);
  if (!DebugFile) return;
  if (auto s = fw::TextOutputStream::Create(*DebugFile, fw::MadeFor::Suite)) s->Close();
  WriteDebug("StartDebugMode", profile_.rarSetKind ? Code::orxDebugName : Code::fnkDebugName);
}

void HeaderScan::WriteDebug(const std::string& place, const std::string& text) {
  if (!Code::DebugOn || !DebugFile) return;
  const fw::Date now = fw::Now();
  char time[16];
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", now.Hour(), now.Minute(), now.Second());
  auto s = fw::TextOutputStream::Append(*DebugFile, fw::MadeFor::Suite);
  if (!s) return;
  // Server replies and posts' texts are shown with visible stand-ins for control characters.
  s->Write(std::string(time) + " - " + profile_.tool + "." + place + ": " + news::VisibleText(text) + "\r\n");
  s->Close();
}
