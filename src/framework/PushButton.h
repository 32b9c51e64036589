#pragma once
// A push button. As the window's default button Return pushes it, as its cancel button Escape does,
// both only while it is visible and enabled. It can also take files dropped on it.
#include <functional>
#include <string>
#include <vector>

#include "framework/Control.h"

class QShortcut;

namespace fw {

class PushButtonWidget;

class PushButton final : public Control {
 public:
  PushButton(Window* window, const std::string& name, int left, int top, int width, int height,
             const std::string& caption = "");
  ~PushButton() override;

  std::string Caption() const;
  void SetCaption(const std::string& caption);

  // Pushes it as a click does: Action runs unless the button is disabled.
  void Push();

  bool Default() const { return defaultKey_ != nullptr; }
  void SetDefault(bool isDefault);
  bool Cancel() const { return cancelKey_ != nullptr; }
  void SetCancel(bool isCancel);

  // Drawn in the highlight colours, as a button that asks to be clicked next; it stays visible and
  // enabled, so it takes a click whether highlighted or not.
  bool Highlighted() const { return highlighted_; }
  void SetHighlighted(bool highlighted);

  bool Bold() const { return bold_; }
  void SetBold(bool bold);
  void SetTextSize(int size);

  // Files dropped on the button arrive in DropObject as local paths, whatever their type.
  void SetAcceptFileDrop(bool accept);
  bool AcceptFileDrop() const;

  std::function<void()> Action;
  std::function<void(const std::vector<std::string>& paths)> DropObject;

 private:
  friend class PushButtonWidget;
  void HandleDrop(const std::vector<std::string>& paths);

  PushButtonWidget* button_;
  QShortcut* defaultKey_ = nullptr;
  QShortcut* cancelKey_ = nullptr;
  bool bold_ = false;
  bool highlighted_ = false;
  int textSize_ = 0;
};

}  // namespace fw
