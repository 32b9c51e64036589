#pragma once
// The news-server editor (one shared instance). Start-up needs only its call-back for now.
#include <cstdint>

#include "framework/Window.h"

class Servers final : public fw::Window {
 public:
  Servers();

  // The call-back of the new-server insert: lists the new row with id in its hidden column 99.
  void FinishedMakeNew(int32_t id);

  // Registers "Servers.FinishedMakeNew" for the writer threads.
  static void RegisterWindowMethods();
};
