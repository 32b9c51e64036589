#pragma once
// What differs between the two browsers that share the header scan: their names, texts, which Files
// rows are their own, and which other browser receives the rest. Everything else is the engine's.
#include <string>
#include <string_view>

struct ScanProfile {
  // The window class: the debug lines' " - <Tool>." and the peer registry's key.
  std::string tool;
  // The other browser, which receives the rows that are not this one's own kind.
  std::string peerTool;
  std::string debugFileName;
  // True when a Files row of this extension belongs to this browser.
  bool rarSetKind = false;
  // Title of the NNTP-error window after a refused GROUP.
  std::string errorTitle;
  std::string cantLoadGroup;
  std::string peerBusy;
  // "Searching for files. Found: n" + otherFoundBefore + m + otherFoundAfter.
  std::string otherFoundBefore;
  std::string otherFoundAfter;
  // The analysis thread's name in the debug log.
  std::string analyzeSource;
  // The expiry's debug source for "No expired files found.", and its status while the rows go (empty:
  // the status stays).
  std::string expiryNoneSource;
  std::string deletingExpired;

  // Whether ext (any letter case) is rar, par or par2.
  static bool IsRarSetExt(std::string_view ext);
  bool IsOwnExt(std::string_view ext) const { return IsRarSetExt(ext) == rarSetKind; }
  // The start-of-search statement that turns this browser's "New" rows into "Ready" in every group.
  std::string NewToReadySql() const;

  static const ScanProfile& Fennick();
  static const ScanProfile& Orvex();
};
