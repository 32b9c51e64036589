#include "framework/ProgressBar.h"

#include <QMetaObject>
#include <QProgressBar>
#include <algorithm>
#include <limits>

namespace fw {

namespace {

// QProgressBar counts in int; larger amounts are shown on this scale instead.
constexpr int kScale = 1'000'000;

}  // namespace

ProgressBar::ProgressBar(Window* window, const std::string& name, int left, int top, int width, int height)
    : Control(window, name, new QProgressBar, left, top, width, height),
      bar_(static_cast<QProgressBar*>(Widget())) {
  bar_->setTextVisible(false);
  Push();
}

void ProgressBar::SetMaximum(int64_t maximum) {
  maximum_ = std::max<int64_t>(maximum, 0);
  value_ = std::clamp<int64_t>(value_, 0, maximum_);
  Show();
}

void ProgressBar::SetValue(int64_t value) {
  value_ = std::clamp<int64_t>(value, 0, maximum_);
  Show();
}

// A bar moved hundreds of times a second (a fast download) would spend its time painting if Qt saw each
// move: Qt is told once per turn of the event loop, so only what changed since the last turn is painted.
void ProgressBar::Show() {
  if (pushQueued_) return;
  pushQueued_ = true;
  QMetaObject::invokeMethod(
      bar_, [this] { Push(); }, Qt::QueuedConnection);
}

void ProgressBar::Refresh() {
  Push();
  Control::Refresh();
}

void ProgressBar::Push() {
  pushQueued_ = false;
  if (maximum_ <= std::numeric_limits<int>::max()) {
    bar_->setRange(0, static_cast<int>(maximum_));
    bar_->setValue(static_cast<int>(value_));
    return;
  }
  bar_->setRange(0, kScale);
  bar_->setValue(static_cast<int>(static_cast<double>(value_) / static_cast<double>(maximum_) * kScale));
}

}  // namespace fw
