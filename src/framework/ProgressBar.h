#pragma once
// A progress bar over 64-bit amounts (byte counts). Value stays within 0..Maximum; a Maximum of 0 shows
// an indeterminate bar. Setting Value does not repaint by itself: the bar shows its last Maximum and
// Value when the event loop next runs (however often they changed meanwhile), or at Refresh while a
// handler runs.
#include <cstdint>

#include "framework/Control.h"

class QProgressBar;

namespace fw {

class ProgressBar final : public Control {
 public:
  ProgressBar(Window* window, const std::string& name, int left, int top, int width, int height);

  int64_t Maximum() const { return maximum_; }
  void SetMaximum(int64_t maximum);  // negative counts as 0
  int64_t Value() const { return value_; }
  void SetValue(int64_t value);
  // Shows the current Maximum and Value at once.
  void Refresh();

 private:
  void Show();
  void Push();

  QProgressBar* bar_;
  int64_t maximum_ = 100;
  int64_t value_ = 0;
  bool pushQueued_ = false;
};

}  // namespace fw
