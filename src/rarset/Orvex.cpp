#include "rarset/Orvex.h"

#include <string>

#include "app/CodeSetupWindows.h"
#include "app/CodeWindowMethods.h"
#include "framework/ListBox.h"
#include "framework/MenuBar.h"
#include "news/ScanProfile.h"
#include "toolkit/CodeModule.h"

namespace {

// The group that the tool's first run selects when the user has chosen it.
constexpr const char* kFirstRunGroup = "alt.binaries.multimedia";

}  // namespace

const BrowserProfile& OrvexProfile() {
  static const BrowserProfile profile{
      .scan = &ScanProfile::Orvex(),
      .toolName = "Orvex",
      .settingsTable = "Settings_Orvex",
      .downloadsPathColumn = "Future3",
      .openDownloadsColumn = "Future2",
      .openDownloadsOnlyOnYes = true,
      .partsFolder = "Orvex Parts",
      .downloadsFolder = "Orvex Downloads",
      .messagePath = "/orvexosx/update.txt?source=OrvexOSX-v",
      .listFilter = "(Files.Ext='rar' or Files.Ext='par' or Files.Ext='par2')",
      .loaderPercentShowsZero = false,
      .selectFirstRowAfterLoad = false,
      .findButton = "pbSearch1",
      .exampleGroup = kFirstRunGroup,
      .openFlag = &Code::orxOpen,
      .updateFetched = &Code::orxUpdateFetched,
  };
  return profile;
}

Orvex::Orvex() : BrowserWindow(OrvexProfile()) { BindCommands(); }

Orvex& Orvex::Get() { return fw::Single<Orvex>::Instance(); }

void Orvex::Event_Open() {
  // The RAR-set downloader assembles files of incomplete sets from now until the suite quits.
  Code::CombineIncompleteFiles = true;
  BrowserWindow::Event_Open();
}

void Orvex::Event_Close() {
  // The next window starts without taking the newsgroup browser's rows; the shared menu bar's check mark
  // must not say it does.
  if (fw::MenuBar* bar = GetMenuBar())
    if (auto* accept = bar->Item("mRARAccept")) accept->SetChecked(false);
  ForgetJobRequests();
  BrowserWindow::Event_Close();
}

void Orvex::Event_Activate() {
  // The viewer's pictures are the newsgroup browser's rows: taking the hand-back of a row this list does
  // not hold would keep that browser from ever marking it.
  const int64_t id = Code::ReaderUpdateFilesID;
  if (id != 0 && FileRows::FindRowByID(*list, id) >= 0) BrowserWindow::Event_Activate();
}

void Orvex::list_DoubleClick() { StartDownload(); }

void Orvex::list_Change() {
  if (!DoneLoading || LoadingFiles || ClearingFiles || Analyzing) return;
  const int row = list->ListIndex();
  if (list->ListCount() == 0 || row < 0) return;
  SetStatus("This file has " + list->Cell(row, FileRows::kTotalParts) + " part(s).");
}

void Orvex::ClearListOfGroup(int64_t groupID) {
  if (groupID == TheGroupID) list->DeleteAllRows();
}

void Orvex::RegisterWindowMethods() {
  Code::RegisterWindowMethod<void()>("Orvex.Show", std::function<void()>([] { Orvex::Get().Show(); }));
  Code::RegisterBusy<Orvex>("Orvex");
  Code::RegisterReloadGroups<Orvex>("Orvex");
  // A request carries what it was made with: no window is opened again for it.
  Code::RegisterWindowMethod<void()>("Orvex.StartDownload2", std::function<void()>(&Orvex::StartDownload2));
  Code::RegisterWindowMethod<void()>("Orvex.FinishDownload", std::function<void()>(&Orvex::FinishDownload));
  // Only an open window waits for its reset; a window opened later reads the stored group afresh.
  Code::RegisterWindowMethod<void(int64_t)>("Orvex.FinishedReset",
                                            std::function<void(int64_t)>([](int64_t group) {
                                              Orvex* w = fw::Single<Orvex>::Peek();
                                              if (w && w->TheGroupID == group) w->FinishedReset();
                                            }));
  Code::RegisterWindowMethod<void(int64_t)>("Orvex.ClearListOfGroup",
                                            std::function<void(int64_t)>([](int64_t id) {
                                              if (Orvex* w = fw::Single<Orvex>::Peek())
                                                w->ClearListOfGroup(id);
                                            }));
}
