#pragma once
// A filled rectangle with a one-pixel border, drawn behind the controls over it.
#include <cstdint>

#include "framework/Control.h"

namespace fw {

class RectangleWidget;

class RectangleControl final : public Control {
 public:
  RectangleControl(Window* window, const std::string& name, int left, int top, int width, int height);

  uint32_t FillColor() const { return fill_; }
  void SetFillColor(uint32_t rgb);  // 0xRRGGBB
  uint32_t BorderColor() const { return border_; }
  void SetBorderColor(uint32_t rgb);

 private:
  friend class RectangleWidget;

  RectangleWidget* rect_;
  uint32_t fill_ = 0xFFFFFF;
  uint32_t border_ = 0x000000;
};

}  // namespace fw
