#pragma once
// The NZB downloader (one shared instance). The launcher needs only to show it for now.
#include "framework/Window.h"

class Tibbex final : public fw::Window {
 public:
  Tibbex();

  // Registers "Tibbex.Show" for the launcher.
  static void RegisterWindowMethods();
};
