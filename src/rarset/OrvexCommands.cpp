// The RAR-set browser's commands: the nine items of the Orvex menu that the window handles and their
// enabling, the Find, Help, Open Downloads Folder and Download buttons, and the download job.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/CodeDatabase.h"
#include "app/CodeWindowMethods.h"
#include "app/WindowMethodCaller.h"
#include "browser/BrowserCommands.h"
#include "browser/Fennick.h"
#include "browser/FileRows.h"
#include "framework/Desktop.h"
#include "framework/ListBox.h"
#include "framework/MessageBox.h"
#include "framework/PushButton.h"
#include "framework/StaticText.h"
#include "framework/Text.h"
#include "framework/Thread.h"
#include "framework/Timer.h"
#include "rarset/Orvex.h"
#include "rarset/RarSetJob.h"
#include "rarset/orxSearch.h"
#include "rarset/orxSettings.h"
#include "toolkit/CodeModule.h"
#include "toolkit/CodeWindows.h"

using namespace BrowserCommands;

namespace {

constexpr const char* kAcceptingFromFennick = "Accepting updates from Fennick.";
constexpr const char* kHelpSelectFiles = "/orvex/help_select_files.html?Source=Drovana";
constexpr const char* kCreating = "Creating downloader...";
constexpr const char* kSelectSome = "Please select some files first.";
constexpr const char* kFilesGone = "The selected files are no longer in this group. Please reload the list.";
constexpr const char* kCantWriteJob = "Can't write the download to Drovana.sdb. Please try again.";
constexpr const char* kOpenJob = "orxDownloader.OpenJob";
using OpenJobMethod = void(int32_t, const fw::FolderItem&, const fw::FolderItem&);

constexpr const char* kRarBusyGuardedItems[] = {"mRARAccept", "mRARClear", "mRARDownloaded",
                                                "mRARReady",  "mRARReset", "mRARSettings"};
constexpr const char* kRarGroupGuardedItems[] = {"mRARClear", "mRARReset"};

// The writer's call-back once a reset is stored.
constexpr const char* kOrvexFinishedReset = "Orvex.FinishedReset";

// The newsgroup browser, only while it is open, so asking never opens it.
Fennick* OpenFennick() { return Code::fnkOpen ? fw::Single<Fennick>::Peek() : nullptr; }

}  // namespace

void Orvex::BindCommands() {
  const std::pair<const char*, bool (Orvex::*)()> handlers[] = {
      {"mRARReady", &Orvex::_mRARReady_Action},
      {"mRARDownloaded", &Orvex::_mRARDownloaded_Action},
      {"mRARClear", &Orvex::_mRARClear_Action},
      {"mRARReset", &Orvex::_mRARReset_Action},
      {"mRARPartsFolder", &Orvex::_mRARPartsFolder_Action},
      {"mRARAccept", &Orvex::_mRARAccept_Action},
      {"mRARDownloadsFolder", &Orvex::_mRARDownloadsFolder_Action},
      {"mRARSettings", &Orvex::_mRARSettings_Action},
      {"mRARRefresh", &Orvex::_mRARRefresh_Action},
  };
  for (const auto& [item, handler] : handlers)
    AddMenuHandler(item, [this, h = handler] { return (this->*h)(); });
  pbSearch->Action = [this] { pbSearch1_Action(); };
  pbHelp->Action = [this] { pbHelp_Action(); };
  pbOpen->Action = [this] { pbOpen_Action(); };
  pbDownload->Action = [this] { pbDownload_Action(); };
}

void Orvex::Event_EnableMenuItems() {
  EnableToolItems(kRarBusyGuardedItems, kRarGroupGuardedItems, "mRARAccept");
}

bool Orvex::_mRARReady_Action() {
  Code::SaveToDB(ChangeSelectedStatus(*list, kStatusReady), Code::kNoCallBack);
  return true;
}

bool Orvex::_mRARDownloaded_Action() {
  Code::SaveToDB(ChangeSelectedStatus(*list, FileRows::kDownloaded), Code::kNoCallBack);
  return true;
}

bool Orvex::_mRARClear_Action() {
  ClearGroup(Code::kOrvexBusyMessage);
  return true;
}

bool Orvex::_mRARReset_Action() {
  if (Busy) {
    fw::MsgBox(Code::kOrvexBusyMessage);
    return true;
  }
  Fennick* fennick = OpenFennick();
  if (fennick && fennick->TheGroupID == TheGroupID && fennick->Busy) {
    fw::MsgBox(Code::kFennickBusyMessage);
    return true;
  }
  if (fw::MsgBoxOKCancel(kAskReset, kConfirmTitle) != fw::MsgButton::OK) return true;
  StartReset(kOrvexFinishedReset);
  EmptyListsOfGroup();
  return true;
}

void Orvex::FinishedReset() {
  EndReset();
  // A reload meanwhile may have listed rows the reset has now deleted.
  EmptyListsOfGroup();
  // The range is read only now that the reset is stored: the next search starts afresh.
  LoadTheGroup(TheGroupID);
  DoFileTotals();
  EnableScreen();
}

void Orvex::EmptyListsOfGroup() {
  list->DeleteAllRows();
  // The box may have let the newsgroup browser close or change group: asked each time.
  Fennick* fennick = OpenFennick();
  if (fennick && fennick->TheGroupID == TheGroupID) fennick->list->DeleteAllRows();
}

bool Orvex::_mRARPartsFolder_Action() {
  if (fParts) OpenFolder(*fParts, fw::MadeFor::Suite);
  return true;
}

bool Orvex::_mRARDownloadsFolder_Action() {
  if (fDownloads) OpenFolder(*fDownloads, fw::MadeFor::User);
  return true;
}

bool Orvex::_mRARAccept_Action() {
  ToggleAccept("mRARAccept", kAcceptingFromFennick);
  return true;
}

bool Orvex::_mRARSettings_Action() {
  fw::Single<orxSettings>::Get().Show();
  return true;
}

bool Orvex::_mRARRefresh_Action() {
  CallLoadFiles();
  return true;
}

void Orvex::pbSearch1_Action() { fw::Single<orxSearch>::Get().Show(); }

void Orvex::pbHelp_Action() { fw::Desktop::ShowURL(HelpURL(kHelpSelectFiles)); }

void Orvex::pbOpen_Action() { _mRARDownloadsFolder_Action(); }

// --- the download job ---

namespace {

// A request as it was made, kept by the caller thread that waits with it for the token.
struct JobRequest {
  RarSetJob::Request request;
  std::optional<fw::FolderItem> parts, downloads;
  // The window that asked; cleared when it closes.
  Orvex* window = nullptr;
  // What StartDownload2 leaves for FinishDownload: a message, or the job to open.
  std::string message;
  int64_t jobID = 0;
};

std::map<const fw::Thread*, JobRequest>& JobRequests() {
  static std::map<const fw::Thread*, JobRequest> requests;
  return requests;
}

}  // namespace

void Orvex::StartDownload() {
  if (jobRequested_) return;
  if (FirstRun) {
    FirstFileDownloaded = true;
    FirstRunTimer->SetMode(fw::Timer::ModeOff);
    pbDownload->SetHighlighted(false);
  }
  // No box may wait for the user while the token is held: every writer would wait with it.
  if (list->SelectedCount() == 0) {
    fw::MsgBox(kSelectSome);
    return;
  }
  JobRequest r;
  r.request.serverID = TheServerID;
  r.request.groupID = TheGroupID;
  r.request.downloadsPath = fDownloads ? fDownloads->AbsolutePath() : std::string();
  for (int row = 0; row < list->ListCount(); ++row)
    if (list->Selected(row)) r.request.filesIDs.push_back(fw::ValInt64(list->Cell(row, FileRows::kID)));
  r.parts = fParts;
  r.downloads = fDownloads;
  r.window = this;
  auto caller = std::make_unique<WindowMethodCaller>();
  pbDownload->SetEnabled(false);
  SetStatus(kCreating);
  caller->MethodToCall = "Orvex.StartDownload2";
  caller->ReturnTo = "Orvex.FinishDownload";
  JobRequests()[caller.get()] = std::move(r);
  jobRequested_ = true;
  fw::StartDetached(std::move(caller));
}

void Orvex::ForgetJobRequests() {
  for (auto& [caller, r] : JobRequests())
    if (r.window == this) r.window = nullptr;
}

void Orvex::StartDownload2() {
  auto* caller = dynamic_cast<WindowMethodCaller*>(fw::Thread::Current());
  const auto it = JobRequests().find(caller);
  if (!caller || !caller->db || it == JobRequests().end()) return;
  JobRequest& r = it->second;
  const RarSetJob::Result job = RarSetJob::Write(*caller->db, r.request);
  if (r.window)
    r.window->WriteDebug("StartDownload2", "Job " + std::to_string(job.jobID) + ": " +
                                               std::to_string(job.files) + " files, " +
                                               std::to_string(job.missing) + " gone.");
  if (job.jobID == 0)
    r.message = job.missing > 0 && job.files == 0 ? kFilesGone : kCantWriteJob;
  else
    r.jobID = job.jobID;
}

void Orvex::FinishDownload() {
  const auto it = JobRequests().find(fw::Thread::Current());
  if (it == JobRequests().end()) return;
  JobRequest& r = it->second;
  // The job is written: the window's next request may be asked for.
  if (r.window) r.window->jobRequested_ = false;
  if (!r.message.empty()) {
    fw::MsgBox(r.message);
  } else if (r.jobID != 0 && r.parts && r.downloads) {
    // The downloader's opening may show boxes of its own: the token is free by now.
    Code::CallWindowMethod<OpenJobMethod>(kOpenJob, static_cast<int32_t>(r.jobID), *r.parts, *r.downloads);
  }
  // The box or the downloader's opening may have closed the window: its close cleared r.window.
  if (r.window) r.window->pbDownload->SetEnabled(true);
  JobRequests().erase(it);
}
