#include "framework/ProgressBar.h"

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
  Show();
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

void ProgressBar::Show() {
  // Qt repaints a progress bar at once on every visible change. A bar moved hundreds of times a second
  // (a fast download) would spend its time painting, so the repaint waits for the event loop instead.
  const bool updates = bar_->updatesEnabled();
  bar_->setUpdatesEnabled(false);
  if (maximum_ <= std::numeric_limits<int>::max()) {
    bar_->setRange(0, static_cast<int>(maximum_));
    bar_->setValue(static_cast<int>(value_));
  } else {
    bar_->setRange(0, kScale);
    bar_->setValue(static_cast<int>(static_cast<double>(value_) / static_cast<double>(maximum_) * kScale));
  }
  bar_->setUpdatesEnabled(updates);
  if (updates) bar_->update();
}

}  // namespace fw
