#include "browser_download/fnkViewer.h"

#include <unistd.h>

#include <exception>
#include <new>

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
#include "news/PartFile.h"
#include "news/SafeOutputName.h"
#include "setup/ServerConnectionError.h"
#include "setup/ServerNNTPError.h"
#include "toolkit/CodeBody.h"
#include "toolkit/CodeModule.h"
#include "toolkit/CodeSubject.h"

namespace {

using Event = news::ArticleSession::Event;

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
  News->Error = [this](int) { News_Error(); };
  TheTimer = std::make_unique<fw::Timer>(this, 1000, fw::Timer::ModeOff);
  TheTimer->Action = [this] { TheTimer_Action(); };
  session_ = std::make_unique<news::ArticleSession>(*News);
}

fnkViewer::~fnkViewer() = default;

fnkViewer& fnkViewer::Get() { return fw::Single<fnkViewer>::Instance(); }

void fnkViewer::RegisterWindowMethods() {
  Code::RegisterWindowMethod<ShowPictureMethod>(
      kShowPictureMethod, std::function<ShowPictureMethod>([](const fnkViewerPicture& p) {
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
  Code::RegisterWindowMethod<void(const std::string&)>(
      "fnkViewer.SetStatus", std::function<void(const std::string&)>([](const std::string& text) {
        if (fnkViewer* w = fw::Single<fnkViewer>::Peek()) w->stStatus->SetText(text);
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
}

void fnkViewer::Connect() {
  State = "connect";
  session_->Connect({TheServerURL, TheServerPort, TheServerUsername, TheServerPassword});
  SetDeadline();
}

void fnkViewer::LogOn() {
  SetDeadline();
  Bar->SetValue(0);
  News->SetAddress(TheServerURL);
  News->SetPort(TheServerPort);
  if (!fDownloads) {
    fw::MsgBox("Can't find downloads folder.");
    return;
  }
  if (!fDownloads->Exists()) fDownloads->CreateAsFolder();
  const std::string name = news::SafeFileName(TheFilename);
  const auto onDisk = name.empty() ? std::nullopt : fDownloads->Child(name);
  if (onDisk && onDisk->Exists() && !onDisk->IsFolder()) {
    LoadFile(onDisk->AbsolutePath());
    Fennick::Get().Show();
    return;
  }
  if (TheServerID != CurrentServerID) {
    // The engine closes a connection to the previous server before it connects.
    Connected = false;
    CurrentServerID = TheServerID;
    CurrentGroupID = TheGroupID;
    TheTimer->SetMode(fw::Timer::ModeMultiple);
    Connect();
  } else if (!Connected) {
    // A session that never logged on or was stopped by a refusal starts again with this group.
    CurrentGroupID = TheGroupID;
    TheTimer->SetMode(fw::Timer::ModeMultiple);
    Connect();
  } else if (TheGroupID != CurrentGroupID) {
    TheTimer->SetMode(fw::Timer::ModeMultiple);
    CurrentGroupID = TheGroupID;
    InitGroup();
  } else {
    TheTimer->SetMode(fw::Timer::ModeMultiple);
    GetArticle();
  }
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
  TheTimer->SetMode(fw::Timer::ModeOff);
  stStatus->SetText(status);
}

void fnkViewer::InitGroup() {
  ClearNewsBuffer();
  SetDeadline();
  State = "sent group";
  stStatus->SetText("Selecting group: " + TheGroupGroupname);
  if (!session_->SelectGroup(TheGroupGroupname))
    StopSession("Can't send a command that contains a line break.");
}

void fnkViewer::GroupSelected() { GetArticle(); }

void fnkViewer::GetArticle() {
  ClearNewsBuffer();
  ArticleBody.clear();
  SetDeadline();
  State = "sent article";
  stStatus->SetText("Requesting post number: " + ArticleID);
  if (!session_->RequestArticle(ArticleID)) {
    State = "article done";
    TheTimer->SetMode(fw::Timer::ModeOff);
    stStatus->SetText("Skipping an entry whose article number is not a number: " + ArticleID);
  }
}

void fnkViewer::News_Error() { fw::Beep(); }

void fnkViewer::News_DataAvailable() {
  ServerNNTPError::CloseIfOpen();
  ServerConnectionError::CloseIfOpen();
  switch (session_->DataAvailable()) {
    case Event::None:
      return;
    case Event::SentUser:
      SetDeadline();
      State = "sent username";
      stStatus->SetText("Sending username...");
      return;
    case Event::SentPassword:
      SetDeadline();
      State = "sent password";
      stStatus->SetText("Sending password...");
      return;
    case Event::LoggedOn:
      Connected = true;
      stStatus->SetText("Logged on.");
      InitGroup();
      return;
    case Event::LogOnRefused: {
      const std::string reply = session_->TakeReply();
      StopSession(std::string(news::StatusLine(reply)));
      ServerConnectionError::Report(reply);
      return;
    }
    case Event::GroupSelected:
      stStatus->SetText("Group selected");
      GroupSelected();
      return;
    case Event::GroupRefused:
      StopSession(std::string(news::StatusLine(session_->TakeReply())));
      return;
    case Event::ArticleArriving:
      SetDeadline();
      State = "receiving article";
      return;
    case Event::ArticleComplete:
      SetDeadline();
      State = "got article";
      stStatus->SetText("Article received.");
      ArticleBody = session_->TakeArticle();
      GotArticle();
      return;
    case Event::ArticleMissing:
    case Event::ArticleRefused: {
      // The server will not have it a minute later either: report it and wait for the next picture on
      // the same session.
      const std::string code = std::to_string(session_->LastCode());
      session_->TakeReply();
      State = "article done";
      TheTimer->SetMode(fw::Timer::ModeOff);
      stStatus->SetText("Error receiving article: " + code);
      Fennick::Get().Show();
      return;
    }
  }
}

void fnkViewer::TheTimer_Action() {
  news::Watchdog& dog = session_->Deadline();
  if (dog.WarnDue())
    stStatus->SetText("No response since " + LastResponse.LongTime() + ". Will try to reconnect in " +
                      std::to_string(60 - dog.SecondsSilent()) + " seconds...");
  if (dog.ReconnectDue()) {
    Reconnect();
    return;
  }
  if (State == "receiving article") {
    const int64_t L = static_cast<int64_t>(session_->Buffered());
    if (TheBytes > 0) {
      int64_t p = static_cast<int64_t>(static_cast<double>(L) / static_cast<double>(TheBytes) * 100);
      if (p > 100) p = 100;
      Bar->SetValue(p);
    }
    stStatus->SetText("Receiving post number " + ArticleID + ": " +
                      fw::Format(static_cast<double>(L) / 1024, "#,###") + "kb");
  }
}

void fnkViewer::GotArticle() {
  State = "article done";
  TheTimer->SetMode(fw::Timer::ModeOff);
  SaveAndDecodeFile();
}

std::string fnkViewer::TempName() const { return "dvtemppix-" + std::to_string(TheFilesID) + ".txt"; }

void fnkViewer::SaveAndDecodeFile() {
  stStatus->SetText("Saving " + TheFilename + "...");
  if (!fDownloads) return;
  if (!fDownloads->Exists()) fDownloads->CreateAsFolder();
  Encoding = Code::DetermineEncoding(ArticleBody);
  if (Encoding.empty()) Encoding = "UU";
  // Each picture has its own temporary file, so a picture saved while the previous one still decodes
  // does not overwrite it.
  const std::string temp = TempName();
  if (!news::WritePartFile(fDownloads->AbsolutePath(), temp + ".part", temp, ArticleBody)) {
    stStatus->SetText("Could not save " + TheFilename + ".");
    ArticleBody.clear();
    return;
  }
  ArticleBody.clear();
  ArticleBody.shrink_to_fit();
  fw::StartThread<fnkDecodePicture>(this);
}

void fnkViewer::Reconnect() {
  News->Close();
  ClearNewsBuffer();
  SetDeadline();
  stStatus->SetText("Trying to reconnect to " + TheServerName + "...");
  Connect();
}
