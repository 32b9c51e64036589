#pragma once
// A captioned frame drawn behind the controls it groups; they stay on the window, not inside it.
#include <string>

#include "framework/Control.h"

class QGroupBox;

namespace fw {

class GroupBox final : public Control {
 public:
  GroupBox(Window* window, const std::string& name, int left, int top, int width, int height,
           const std::string& caption = "");

  std::string Caption() const;
  void SetCaption(const std::string& caption);
  void SetTextSize(int size);
  void SetBold(bool bold);

 private:
  QGroupBox* box_;
  int textSize_ = 0;
  bool bold_ = false;
};

}  // namespace fw
