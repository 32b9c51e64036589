#pragma once
// The newsgroup browser (one shared instance): the shared browser window with the picture hand-off of
// its list, the rows it takes from the RAR-set browser and the end of a group reset.
#include <cstdint>

#include "browser/BrowserWindow.h"

class Fennick final : public BrowserWindow {
 public:
  Fennick();

  // The one window: the open one, or a fresh one built and opened but not shown (callers that want it
  // on screen call Show).
  static Fennick& Get();

  void list_DoubleClick() override;
  void list_Change() override;

  void StartDownload();
  void DoPicture();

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
