#pragma once
// Base of all controls: a named widget at a fixed position on a window, kept at its distances to the
// window's edges by its locks when the window resizes.
#include <string>

class QWidget;

namespace fw {

class Window;

enum LockFlags { LockLeft = 1, LockTop = 2, LockRight = 4, LockBottom = 8 };

class Control {
 public:
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  const std::string& Name() const { return name_; }
  Window* ParentWindow() const { return window_; }

  // Position in the window's content coordinates.
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void SetLeft(int left);
  void SetTop(int top);
  void SetWidth(int width);
  void SetHeight(int height);
  void SetBounds(int left, int top, int width, int height);

  // Lock flags (LockLeft | LockTop ...); default is left and top.
  void SetLocks(int locks);
  int Locks() const { return locks_; }

  bool Enabled() const;
  void SetEnabled(bool enabled);
  bool Visible() const;
  void SetVisible(bool visible);
  std::string HelpTag() const;
  void SetHelpTag(const std::string& tip);
  void SetFocus();
  // Repaints now, also while a long handler keeps the event loop from running.
  void Refresh();

  QWidget* Widget() const { return widget_; }

  // Where the widget's parent sits in the window's content area, for a control placed on a tab page,
  // so that positions stay in window coordinates.
  void SetParentOrigin(int left, int top);

  // The window calls this after it resized, with the content size it had when the locks were taken.
  void ApplyLocks(int oldContentWidth, int oldContentHeight, int newContentWidth, int newContentHeight);

 protected:
  // The control takes ownership of widget and places it on window's content area.
  Control(Window* window, const std::string& name, QWidget* widget, int left, int top, int width, int height);

 private:
  Window* window_;
  std::string name_;
  QWidget* widget_;
  int locks_ = LockLeft | LockTop;
  int originLeft_ = 0;
  int originTop_ = 0;
};

}  // namespace fw
