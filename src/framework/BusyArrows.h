#pragma once
// A small spinner showing that work goes on. It turns while it is visible and enabled; a timer drives it
// only then.
#include "framework/Control.h"

namespace fw {

class BusyArrowsWidget;

class BusyArrows final : public Control {
 public:
  BusyArrows(Window* window, const std::string& name, int left, int top, int width, int height);

  bool Spinning() const;

 private:
  BusyArrowsWidget* arrows_;
};

}  // namespace fw
