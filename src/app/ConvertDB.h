#pragma once
// The old-database notice: the only window when "Drovana.sdb" cannot be used.
#include "framework/Window.h"

class ConvertDB final : public fw::Window {
 public:
  ConvertDB();
};
