// The newsgroup browser's commands: the ten items of the Fennick menu that the window handles, its
// menu enabling, the Find, Help, Open Downloads Folder and Download buttons, and the hand-offs of files
// to a new downloader and of a picture to the picture viewer.
#include <optional>
#include <utility>

#include "app/CodeDatabase.h"
#include "app/CodeGlobals.h"
#include "app/CodeWindowMethods.h"
#include "browser/BrowserCommands.h"
#include "browser/Fennick.h"
#include "browser/FennickHandOffs.h"
#include "browser/FileRows.h"
#include "browser/fnkSearch.h"
#include "browser/fnkSettings.h"
#include "framework/Desktop.h"
#include "framework/ListBox.h"
#include "framework/MenuBar.h"
#include "framework/MessageBox.h"
#include "framework/PushButton.h"
#include "framework/StaticText.h"
#include "framework/Text.h"
#include "framework/Timer.h"
#include "news/ScanPeer.h"
#include "toolkit/CodeModule.h"
#include "toolkit/CodeWindows.h"

using namespace BrowserCommands;

void Fennick::BindCommands() {
  const std::pair<const char*, bool (Fennick::*)()> handlers[] = {
      {"mFNKSettings", &Fennick::_mFNKSettings_Action},
      {"mViewer", &Fennick::_mViewer_Action},
      {"mFNKReady", &Fennick::_mFNKReady_Action},
      {"mFNKDownloaded", &Fennick::_mFNKDownloaded_Action},
      {"mFNKClear", &Fennick::_mFNKClear_Action},
      {"mFNKReset", &Fennick::_mFNKReset_Action},
      {"mFNKPartsFolder", &Fennick::_mFNKPartsFolder_Action},
      {"mFNKDownloads", &Fennick::_mFNKDownloads_Action},
      {"mFNKRefresh", &Fennick::_mFNKRefresh_Action},
      {"mFNKAccept", &Fennick::_mFNKAccept_Action},
  };
  for (const auto& [item, handler] : handlers)
    AddMenuHandler(item, [this, h = handler] { return (this->*h)(); });
  pbSearch->Action = [this] { pbSearch_Action(); };
  pbHelp->Action = [this] { pbHelp_Action(); };
  pbOpen->Action = [this] { pbOpen_Action(); };
  pbDownload->Action = [this] { pbDownload_Action(); };
}

void Fennick::Event_EnableMenuItems() {
  EnableToolItems(kBusyGuardedItems, kGroupGuardedItems, "mFNKAccept");
}

bool Fennick::_mFNKSettings_Action() {
  fw::Single<fnkSettings>::Get().Show();
  return true;
}

bool Fennick::_mViewer_Action() {
  Code::ViewerOn = !Code::ViewerOn;
  Code::SaveToDB({ViewerOnStatement(Code::ViewerOn)}, Code::kNoCallBack);
  return true;
}

bool Fennick::_mFNKReady_Action() {
  Code::SaveToDB(ChangeSelectedStatus(*list, kStatusReady), Code::kNoCallBack);
  return true;
}

bool Fennick::_mFNKDownloaded_Action() {
  Code::SaveToDB(ChangeSelectedStatus(*list, FileRows::kDownloaded), Code::kNoCallBack);
  return true;
}

bool Fennick::_mFNKClear_Action() {
  ClearGroup(Code::kFennickBusyMessage);
  return true;
}

bool Fennick::_mFNKReset_Action() {
  if (Busy) {
    fw::MsgBox(Code::kFennickBusyMessage);
    return true;
  }
  if (ScanPeer* orvex = OtherBrowser(); orvex && orvex->PeerGroupID() == TheGroupID && orvex->PeerBusy()) {
    fw::MsgBox(Code::kOrvexBusyMessage);
    return true;
  }
  if (fw::MsgBoxOKCancel(kAskReset, kConfirmTitle) != fw::MsgButton::OK) return true;
  StartReset(kFinishedReset);
  return true;
}

bool Fennick::_mFNKPartsFolder_Action() {
  if (fParts) OpenFolder(*fParts, fw::MadeFor::Suite);
  return true;
}

bool Fennick::_mFNKDownloads_Action() {
  if (fDownloads) OpenFolder(*fDownloads, fw::MadeFor::User);
  return true;
}

bool Fennick::_mFNKRefresh_Action() {
  CallLoadFiles();
  return true;
}

bool Fennick::_mFNKAccept_Action() {
  ToggleAccept("mFNKAccept", kAccepting);
  return true;
}

void Fennick::pbSearch_Action() { fw::Single<fnkSearch>::Get().Show(); }

void Fennick::pbHelp_Action() { fw::Desktop::ShowURL(HelpURL()); }

void Fennick::pbOpen_Action() { _mFNKDownloads_Action(); }

void Fennick::pbDownload_Action() { StartDownload(); }

// The first file handed on ends the first run's blinking of Download.
void Fennick::EndFirstRunHint() {
  FirstFileDownloaded = true;
  FirstRunTimer->SetMode(fw::Timer::ModeOff);
  pbDownload->SetHighlighted(false);
}

fnkServerAndGroup Fennick::ServerAndGroup() const {
  fnkServerAndGroup h;
  h.TheServerID = TheServerID;
  h.TheServerName = TheServerName;
  h.TheServerURL = TheServerURL;
  h.TheServerUsername = TheServerUsername;
  h.TheServerPassword = TheServerPassword;
  h.TheServerPort = TheServerPort;
  h.TheGroupID = TheGroupID;
  h.TheGroupName = TheGroupName;
  h.TheGroupGroupname = TheGroupGroupname;
  h.TheExt = Ext;
  h.fDownloads = fDownloads;
  return h;
}

void Fennick::StartDownload() {
  DownloadSelection s = CollectDownload(*list);
  for (const std::string& m : s.Messages()) fw::MsgBox(m);
  if (!s.Starts()) return;
  if (FirstRun) EndFirstRunHint();
  ++Code::DownloaderNo;
  fnkDownloaderStart start{ServerAndGroup()};
  start.ID = Code::DownloaderNo;
  start.ExpectedBytes = s.ExpectedBytes;
  start.fParts = fParts;
  start.ids = std::move(s.ids);
  Code::CallWindowMethod<StartDownloaderMethod>(kStartDownloaderMethod, start);
}

void Fennick::DoPicture() {
  const int row = list->ListIndex();
  if (row < 0) return;
  if (FirstRun) EndFirstRunHint();
  fnkViewerPicture p{ServerAndGroup()};
  p.filesID = fw::ValInt64(list->Cell(row, FileRows::kID));
  Code::CallWindowMethod<ShowPictureMethod>(kShowPictureMethod, p);
}
