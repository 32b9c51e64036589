#pragma once
// The old-database notice's own menu bar: File > Exit and nothing else.
#include "framework/MenuBar.h"

class ConvertDBMenu final {
 public:
  static fw::MenuBar& Get();
  ConvertDBMenu() = delete;
};
