#pragma once
// The RAR-set browser (one shared instance). Start-up needs only its download hand-off for now.
#include "framework/Window.h"

class Orvex final : public fw::Window {
 public:
  Orvex();

  bool Busy = false;

  void Event_Open() override;
  void Event_Close() override;

  // Waits for the write token on a WindowMethodCaller, which then calls StartDownload2.
  void StartDownload();
  // Writes the download job on the window's own connection while the caller holds the token.
  void StartDownload2();

  static void RegisterWindowMethods();
};
