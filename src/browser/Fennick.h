#pragma once
// The newsgroup browser (one shared instance). Start-up needs only its call-back for now.
#include "framework/Window.h"

class Fennick final : public fw::Window {
 public:
  Fennick();

  bool Busy = false;

  void Event_Open() override;
  void Event_Close() override;

  // The call-back of Reset This Group, made once the write token is free again.
  void FinishedReset();

  static void RegisterWindowMethods();
};
