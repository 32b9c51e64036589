#pragma once
// The newsgroup browser (one shared instance): the shared browser window with the picture hand-off of
// its list, the rows it takes from the RAR-set browser and the end of a group reset.
#include <cstdint>

#include "browser/BrowserWindow.h"
#include "browser/FennickHandOffs.h"

class Fennick final : public BrowserWindow {
 public:
  Fennick();

  // The one window: the open one, or a fresh one built and opened but not shown (callers that want it
  // on screen call Show).
  static Fennick& Get();

  void list_DoubleClick() override;
  void list_Change() override;

  // The commands (FennickCommands.cpp): the menu items this window handles and their enabling, the
  // four buttons, and the hand-offs to a new downloader and to the picture viewer.
  void BindCommands();
  void Event_EnableMenuItems() override;
  bool _mFNKSettings_Action();
  bool _mViewer_Action();
  bool _mFNKReady_Action();
  bool _mFNKDownloaded_Action();
  bool _mFNKClear_Action();
  bool _mFNKReset_Action();
  bool _mFNKPartsFolder_Action();
  bool _mFNKDownloads_Action();
  bool _mFNKRefresh_Action();
  bool _mFNKAccept_Action();
  void pbSearch_Action();
  void pbHelp_Action();
  void pbOpen_Action();
  void pbDownload_Action();
  void StartDownload();
  void DoPicture();
  void EndFirstRunHint();
  fnkServerAndGroup ServerAndGroup() const;

  // Rows of this browser that the RAR-set browser's analysis found, read on its connection inside its
  // open transaction.
  void AddRowFromOrvex(int64_t filesID, fw::Database& orvexDB) { scan.AddRowFromPeer(filesID, orvexDB); }
  void UpdateRowFromOrvex(int64_t filesID, fw::Database& orvexDB) {
    scan.UpdateRowFromPeer(filesID, orvexDB);
  }

  // The call-back of Reset This Group, made once the write token is free again.
  void FinishedReset();

  static void RegisterWindowMethods();
};
