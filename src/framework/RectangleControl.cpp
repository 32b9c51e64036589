#include "framework/RectangleControl.h"

#include <QColor>
#include <QPainter>
#include <QWidget>

namespace fw {

class RectangleWidget final : public QWidget {
 public:
  explicit RectangleWidget(const RectangleControl* owner) : owner_(owner) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgb(owner_->fill_));
    p.setPen(QColor::fromRgb(owner_->border_));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }

 private:
  const RectangleControl* owner_;
};

RectangleControl::RectangleControl(Window* window, const std::string& name, int left, int top, int width,
                                   int height)
    : Control(window, name, new RectangleWidget(this), left, top, width, height),
      rect_(static_cast<RectangleWidget*>(Widget())) {
  rect_->lower();
}

void RectangleControl::SetFillColor(uint32_t rgb) {
  fill_ = rgb & 0xFFFFFF;
  rect_->update();
}

void RectangleControl::SetBorderColor(uint32_t rgb) {
  border_ = rgb & 0xFFFFFF;
  rect_->update();
}

}  // namespace fw
