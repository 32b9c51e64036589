/*
 * A process-wide registry from a browser's class name to its open peer, held in a function-local
 * static map; Accepting narrows Find to a peer that wants updates and shows the caller's non-zero
 * group.
 */
#include "news/ScanPeer.h"

#include <map>

namespace {
std::map<std::string, ScanPeer*>& Peers() {
  static std::map<std::string, ScanPeer*> peers;
  return peers;
}
}  // namespace

void ScanPeer::Register(const std::string& tool, ScanPeer* peer) { Peers()[tool] = peer; }

void ScanPeer::Unregister(const std::string& tool, ScanPeer* peer) {
  auto it = Peers().find(tool);
  // Comparing the pointer keeps a stale Unregister from dropping a newer peer registered under the
  // same name.
  if (it != Peers().end() && it->second == peer) Peers().erase(it);
}

ScanPeer* ScanPeer::Find(const std::string& tool) {
  auto it = Peers().find(tool);
  return it == Peers().end() ? nullptr : it->second;
}

ScanPeer* ScanPeer::Accepting(const std::string& tool, int64_t groupID) {
  ScanPeer* p = Find(tool);
  if (!p || groupID == 0 || !p->PeerWantUpdates() || p->PeerGroupID() != groupID) return nullptr;
  return p;
}
