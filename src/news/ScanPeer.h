#pragma once
// The other browser as the header analysis sees it: whether to hand it rows of its kind, and the two
// calls that add or update one of its list rows from a Files row. A browser registers itself under its
// class name exactly while its window is open, so nothing here ever opens or re-creates a window.
#include <cstdint>
#include <string>

namespace fw {
class Database;
}

class ScanPeer {
 public:
  virtual ~ScanPeer() = default;
  virtual int64_t PeerGroupID() = 0;
  virtual bool PeerBusy() = 0;
  virtual bool PeerWantUpdates() = 0;
  // Run on the caller's thread with the caller's connection, so the row the caller has just written is
  // what is read.
  virtual void AddRowFromPeer(int64_t filesID, fw::Database& db) = 0;
  virtual void UpdateRowFromPeer(int64_t filesID, fw::Database& db) = 0;

  static void Register(const std::string& tool, ScanPeer* peer);
  static void Unregister(const std::string& tool, ScanPeer* peer);
  // The open browser of that class, or null.
  static ScanPeer* Find(const std::string& tool);
  // The peer that takes rows from a browser showing groupID: open, accepting updates, same non-zero group.
  static ScanPeer* Accepting(const std::string& tool, int64_t groupID);
};
