#pragma once
// A check box. Action fires whenever Value changes, by a click or by code (the windows guard it while
// they load).
#include <functional>
#include <string>

#include "framework/Control.h"

class QCheckBox;
class QObject;

namespace fw {

class CheckBox final : public Control {
 public:
  CheckBox(Window* window, const std::string& name, int left, int top, int width, int height,
           const std::string& caption = "");
  ~CheckBox() override;

  std::string Caption() const;
  void SetCaption(const std::string& caption);
  bool Value() const;
  void SetValue(bool value);
  void SetTextSize(int size);
  void SetBold(bool bold);

  std::function<void()> Action;

 private:
  QCheckBox* box_;
  QObject* events_;  // context of the signal connections, gone with the control
  int textSize_ = 0;
  bool bold_ = false;
};

}  // namespace fw
