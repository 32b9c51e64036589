#pragma once
// What a browser window gives the header-scan engine (HeaderScan). The window owns its controls and
// flow; the engine drives the NNTP session, the timers and the analysis and reaches the window only
// through these calls, all made on the GUI thread or from the engine's cooperative analysis thread.
#include <cstdint>
#include <string>

namespace fw {
class ListBox;
class Window;
}  // namespace fw

class HeaderScanHost {
 public:
  virtual ~HeaderScanHost() = default;

  // The window that owns the engine's socket, timers and analysis thread: they stop when it closes.
  virtual fw::Window* ScanWindow() = 0;

  // stStatus. redrawNow: repaint at once (the text is set inside a long handler).
  virtual void SetStatus(const std::string& text, bool redrawNow) = 0;
  virtual std::string Status() = 0;
  // While a session runs: Arrows shown and stStatus moved to left 32; false moves it back to 12.
  virtual void ShowBusyArrows(bool on) = 0;
  // bar (0..100) and its help tag, redrawn at once.
  virtual void SetProgress(int percent, const std::string& helpTag) = 0;
  // pbStart: "Start Search", "Stop Search" or "Wait...", and whether it is enabled.
  virtual void SetStartButton(const std::string& caption, bool enabled) = 0;
  virtual std::string StartButtonCaption() = 0;
  // Busy true and the controls that must wait disabled; the reverse.
  virtual void DisableScreen() = 0;
  virtual void EnableScreen() = 0;
  virtual bool IsBusy() = 0;

  // The tag (Newsgroups ID) of the chosen pmGroups row, or -1 when no group is chosen.
  virtual int64_t ChosenGroupID() = 0;
  // After LoadTheServer: pmGroups rebuilt for the engine's TheServerID.
  virtual void BuildGroupsMenu() = 0;

  // The file list (columns 0-6 and hidden 97-99, the same layout in both browsers). The analysis
  // inserts new rows of the window's own kind at the top and updates rows found by hidden cell 99.
  virtual fw::ListBox* FileList() = 0;

  // Whether this window accepts rows of its kind found by the other browser's analysis.
  virtual bool WantUpdates() { return false; }
  // A search is about to start (Start Search pressed, before anything else): e.g. FirstRunTimer off.
  virtual void SearchStarting() {}
  // A search has ended idle ("All done."): e.g. FirstRunTimer on during a first run.
  virtual void SearchEnded() {}
};
