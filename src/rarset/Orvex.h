#pragma once
// The RAR-set browser (one shared instance). Until its own window is built it offers the newsgroup
// browser's analysis what that needs of it: its group, whether it takes rows, and the two row calls.
#include <cstdint>
#include <vector>

#include "framework/Window.h"
#include "news/ScanPeer.h"

class Orvex final : public fw::Window, public ScanPeer {
 public:
  Orvex();

  bool Busy = false;
  int64_t TheGroupID = 0;
  bool WantUpdates = false;
  // Files IDs handed over by the newsgroup browser's analysis, added and updated.
  std::vector<int64_t> AddedFromFennick;
  std::vector<int64_t> UpdatedFromFennick;

  void Event_Open() override;
  void Event_Close() override;

  // Waits for the write token on a WindowMethodCaller, which then calls StartDownload2.
  void StartDownload();
  // Writes the download job on the window's own connection while the caller holds the token.
  void StartDownload2();

  // ScanPeer.
  int64_t PeerGroupID() override { return TheGroupID; }
  bool PeerBusy() override { return Busy; }
  bool PeerWantUpdates() override { return WantUpdates; }
  void AddRowFromPeer(int64_t filesID, fw::Database& db) override;
  void UpdateRowFromPeer(int64_t filesID, fw::Database& db) override;

  static void RegisterWindowMethods();
};
