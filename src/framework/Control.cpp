/*
 * Wraps one widget per control: the constructor parents it to the window's content area, shows it
 * and registers the control with the window, and the destructor deletes the widget. Positions are
 * read and written in content coordinates by adding the parent origin on reads and subtracting it
 * on writes. ApplyLocks moves or stretches the widget by how much the content size changed.
 */
#include "framework/Control.h"

#include <QWidget>

#include "framework/Window.h"
#include "framework/Window_p.h"

namespace fw {

Control::Control(Window* window, const std::string& name, QWidget* widget, int left, int top, int width,
                 int height)
    : window_(window), name_(name), widget_(widget) {
  // Parenting comes before setGeometry, so the given position is taken relative to the content
  // area.
  widget_->setParent(window_->Content());
  widget_->setObjectName(QString::fromStdString(name));
  widget_->setGeometry(left, top, width, height);
  widget_->show();
  window_->AddControl(this);
}

Control::~Control() { delete widget_; }

// With a parent origin of (10, 20) and the widget at x 5, Left returns 15; SetLeft(15) moves the
// widget back to x 5.
int Control::Left() const { return widget_->x() + originLeft_; }
int Control::Top() const { return widget_->y() + originTop_; }
int Control::Width() const { return widget_->width(); }
int Control::Height() const { return widget_->height(); }
void Control::SetLeft(int left) { widget_->move(left - originLeft_, widget_->y()); }
void Control::SetTop(int top) { widget_->move(widget_->x(), top - originTop_); }
void Control::SetWidth(int width) { widget_->resize(width, widget_->height()); }
void Control::SetHeight(int height) { widget_->resize(widget_->width(), height); }
void Control::SetBounds(int left, int top, int width, int height) {
  widget_->setGeometry(left - originLeft_, top - originTop_, width, height);
}

void Control::SetParentOrigin(int left, int top) {
  originLeft_ = left;
  originTop_ = top;
}

void Control::SetLocks(int locks) { locks_ = locks; }

bool Control::Enabled() const { return widget_->isEnabled(); }
void Control::SetEnabled(bool enabled) { widget_->setEnabled(enabled); }
bool Control::Visible() const { return !widget_->isHidden(); }
void Control::SetVisible(bool visible) { widget_->setVisible(visible); }
std::string Control::HelpTag() const { return widget_->toolTip().toStdString(); }
void Control::SetHelpTag(const std::string& tip) { widget_->setToolTip(QString::fromStdString(tip)); }
void Control::SetFocus() { widget_->setFocus(Qt::OtherFocusReason); }
void Control::Refresh() {
  // A top-level WindowWidget gets to repaint through RepaintNow; any other top-level widget
  // repaints directly.
  if (auto* w = dynamic_cast<WindowWidget*>(widget_->window()))
    w->RepaintNow(widget_);
  else
    widget_->repaint();
}

void Control::ApplyLocks(int oldW, int oldH, int newW, int newH) {
  const int dx = newW - oldW;
  const int dy = newH - oldH;
  // With LockLeft|LockRight, a width of 100 and content growing from 300 to 340, the width becomes
  // 140; shrinking clamps it at 0.
  QRect r = widget_->geometry();
  // Locked on both sides the control stretches; locked on the far side only it moves along.
  if ((locks_ & LockRight) && (locks_ & LockLeft))
    r.setWidth(std::max(0, r.width() + dx));
  else if (locks_ & LockRight)
    r.moveLeft(r.left() + dx);
  if ((locks_ & LockBottom) && (locks_ & LockTop))
    r.setHeight(std::max(0, r.height() + dy));
  else if (locks_ & LockBottom)
    r.moveTop(r.top() + dy);
  widget_->setGeometry(r);
}

}  // namespace fw
