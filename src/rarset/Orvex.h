#pragma once
// The RAR-set browser (one shared instance): the shared browser window with the RAR-set browser's
// profile, its menu, the rows it takes from the newsgroup browser, and the download jobs it writes.
#include <cstdint>

#include "browser/BrowserWindow.h"

const BrowserProfile& OrvexProfile();

class Orvex final : public BrowserWindow {
 public:
  Orvex();

  // The one window: the open one, or a fresh one built and opened but not shown.
  static Orvex& Get();

  void Event_Open() override;
  void Event_Close() override;
  void Event_Activate() override;
  void list_DoubleClick() override;
  void list_Change() override;

  // The commands (OrvexCommands.cpp): the nine items of the Orvex menu, their enabling and the buttons.
  void BindCommands();
  void Event_EnableMenuItems() override;
  bool _mRARReady_Action();
  bool _mRARDownloaded_Action();
  bool _mRARClear_Action();
  bool _mRARReset_Action();
  bool _mRARPartsFolder_Action();
  bool _mRARAccept_Action();
  bool _mRARDownloadsFolder_Action();
  bool _mRARSettings_Action();
  bool _mRARRefresh_Action();
  void pbSearch1_Action();
  void pbHelp_Action();
  void pbOpen_Action();
  void pbDownload_Action() { StartDownload(); }

  // Asks for a download job of the selected rows: a WindowMethodCaller waits for the write token and
  // calls StartDownload2, then FinishDownload once the token is free. The request keeps the rows, server,
  // group and folders of this moment, so a window closed or reopened meanwhile changes none of them. An
  // empty selection is refused before the token is asked.
  void StartDownload();
  // On the calling WindowMethodCaller, while it holds the token: writes its request's job on its own
  // connection.
  static void StartDownload2();
  // On the same caller, with the token free again: says what went wrong or opens the job's downloader.
  static void FinishDownload();

  // Rows of this browser that the newsgroup browser's analysis found, read on its connection inside its
  // open transaction.
  void AddRowFromFennick(int64_t filesID, fw::Database& fennickDB) {
    scan.AddRowFromPeer(filesID, fennickDB);
  }
  void UpdateRowFromFennick(int64_t filesID, fw::Database& fennickDB) {
    scan.UpdateRowFromPeer(filesID, fennickDB);
  }

  // The newsgroup browser reset groupID: its rows are gone from the database, so they go from the list.
  void ClearListOfGroup(int64_t groupID);
  // The call-back of Reset This Group, made once the reset is stored and the write token is free again.
  void FinishedReset();

  static void RegisterWindowMethods();

 private:
  // The window's requests that still wait go on without it.
  void ForgetJobRequests();
  // A job request waits for the write token: a second one (a double-click in the list, which the
  // disabled Download button does not stop) would write a second job for the same files.
  bool jobRequested_ = false;

  // Empties this list and the newsgroup browser's when it shows the group being reset.
  void EmptyListsOfGroup();
};
