#pragma once
// The newsgroup browser (one shared instance). The header scan runs in its engine `scan`; the window
// gives it its controls through HeaderScanHost.
#include <cstdint>
#include <string>

#include "framework/Window.h"
#include "news/HeaderScan.h"
#include "news/HeaderScanHost.h"

namespace fw {
class BusyArrows;
class ListBox;
class ProgressBar;
class PushButton;
class StaticText;
}  // namespace fw

class Fennick final : public fw::Window, public HeaderScanHost {
 public:
  Fennick();

  bool Busy = false;
  // The Newsgroups ID of the chosen group row; -1 while none is chosen.
  int64_t ChosenGroup = -1;

  fw::StaticText* stStatus;
  fw::BusyArrows* Arrows;
  fw::ProgressBar* bar;
  fw::PushButton* pbStart;
  fw::ListBox* list;

  HeaderScan scan;

  void Event_Open() override;
  void Event_Close() override;

  void pbStart_Action() { scan.pbStart_Action(); }
  void DisableScreen() override;
  void EnableScreen() override;

  // The call-back of Reset This Group, made once the write token is free again.
  void FinishedReset();

  static void RegisterWindowMethods();

  // HeaderScanHost.
  fw::Window* ScanWindow() override { return this; }
  void SetStatus(const std::string& text, bool redrawNow) override;
  std::string Status() override;
  void ShowBusyArrows(bool on) override;
  void SetProgress(int percent, const std::string& helpTag) override;
  void SetStartButton(const std::string& caption, bool enabled) override;
  std::string StartButtonCaption() override;
  bool IsBusy() override { return Busy; }
  int64_t ChosenGroupID() override { return ChosenGroup; }
  void BuildGroupsMenu() override {}
  fw::ListBox* FileList() override { return list; }
};
