#pragma once
// The launcher window, the suite's home window.
#include <string>
#include <vector>

#include "framework/Window.h"

class Main final : public fw::Window {
 public:
  Main();

  void Event_DropFiles(const std::vector<std::string>& paths) override;
};
