#pragma once
// A sunken line: horizontal when wider than tall, vertical otherwise.
#include "framework/Control.h"

namespace fw {

class Separator final : public Control {
 public:
  Separator(Window* window, const std::string& name, int left, int top, int width, int height);

  bool Horizontal() const;
};

}  // namespace fw
