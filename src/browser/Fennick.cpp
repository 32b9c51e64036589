#include "browser/Fennick.h"

#include <string>

#include "app/CodeGlobals.h"
#include "app/CodeSetupWindows.h"
#include "app/CodeWindowMethods.h"
#include "framework/ListBox.h"
#include "framework/StaticText.h"
#include "framework/Text.h"
#include "news/ScanProfile.h"
#include "toolkit/CodeModule.h"

namespace {

constexpr const char* kLargePicture = "To download large pictures, you must click the Download button.";

}  // namespace

const BrowserProfile& FennickProfile() {
  static const BrowserProfile profile{
      .scan = &ScanProfile::Fennick(),
      .toolName = "Fennick",
      .settingsTable = "Settings_Fennick",
      .downloadsPathColumn = "DownloadsPath",
      .openDownloadsColumn = "Future2",
      .partsFolder = "Fennick Parts",
      .downloadsFolder = "Fennick Downloads",
      .messagePath = "/fennickosx/update.txt?source=FennickOSX-v",
      .listFilter = "Files.Ext<>'rar' and Files.Ext<>'par' and Files.Ext<>'par2' and TotalBytes>10000",
      .loaderPercentShowsZero = false,
      .selectFirstRowAfterLoad = true,
      .findButton = "pbSearch",
      .exampleGroup = "alt.binaries.pictures",
      .openFlag = &Code::fnkOpen,
      .updateFetched = &Code::fnkUpdateFetched,
  };
  return profile;
}

Fennick::Fennick() : BrowserWindow(FennickProfile()) { BindCommands(); }

Fennick& Fennick::Get() { return fw::Single<Fennick>::Instance(); }

void Fennick::list_DoubleClick() { StartDownload(); }

void Fennick::list_Change() {
  // The viewer's row is no longer the one selected: a picture of it that comes later is not shown under
  // this one, nor under none.
  const auto leaveViewerRow = [](const std::string& status) {
    if (Code::fnkViewerOpen) Code::CallWindowMethod<LeaveRowMethod>(kLeaveRowMethod, status);
  };
  // A load, a clear or an analysis changes the selection too (rows deleted, the first row of a new list
  // selected): the viewer is told, and nothing is fetched for a row the user did not pick.
  if (!DoneLoading || LoadingFiles || ClearingFiles || Analyzing) {
    leaveViewerRow("");
    return;
  }
  const int row = list->ListIndex();
  if (list->ListCount() == 0 || row < 0) {
    leaveViewerRow("");
    return;
  }
  Ext = fw::Lowercase(list->Cell(row, FileRows::kExt));
  if (Ext != "jpg" && Ext != "jpeg" && Ext != "gif") {
    SetStatus("This file has " + list->Cell(row, FileRows::kTotalParts) + " parts.");
    leaveViewerRow("");
    return;
  }
  // An empty or unreadable part count counts as one part.
  if (fw::Val(list->Cell(row, FileRows::kTotalParts)) > 1) {
    SetStatus(kLargePicture);
    leaveViewerRow(kLargePicture);
    return;
  }
  SetStatus("This file has 1 part.");
  // Only a picture the user picked is fetched, not the row a search selects as it starts.
  if (!scan.SelectingFirstRow() && Code::ViewerOn)
    DoPicture();
  else
    leaveViewerRow("");
}

void Fennick::FinishedReset() {
  EndReset();
  list->DeleteAllRows();
  if (Code::orxOpen) Code::CallWindowMethod<void(int64_t)>("Orvex.ClearListOfGroup", TheGroupID);
  LoadTheGroup(TheGroupID);
  stStatus->SetText("Ready");
  DoFileTotals();
  EnableScreen();
}

void Fennick::RegisterWindowMethods() {
  Code::RegisterWindowMethod<void()>("Fennick.Show", std::function<void()>([] { Fennick::Get().Show(); }));
  Code::RegisterBusy<Fennick>("Fennick");
  Code::RegisterReloadGroups<Fennick>("Fennick");
  // Only an open window has a list to empty; a window opened later loads the reset group afresh.
  Code::RegisterWindowMethod<void(int64_t)>("Fennick.FinishedReset",
                                            std::function<void(int64_t)>([](int64_t group) {
                                              Fennick* w = fw::Single<Fennick>::Peek();
                                              if (w && w->TheGroupID == group) w->FinishedReset();
                                            }));
  // A downloader tells the open browser of each file it made; a closed one reads the status on loading.
  Code::RegisterWindowMethod<void(int32_t)>("Fennick.MarkAsRead",
                                            std::function<void(int32_t)>([](int32_t id) {
                                              if (Fennick* w = fw::Single<Fennick>::Peek()) w->MarkAsRead(id);
                                            }));
}
