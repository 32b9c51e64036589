#pragma once
// The wait notice shown while the suite database is compacted (one instance).
#include "framework/Window.h"

class Compacting final : public fw::Window {
 public:
  Compacting();
};
