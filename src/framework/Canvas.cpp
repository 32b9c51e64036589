#include "framework/Canvas.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>

namespace fw {

class CanvasWidget final : public QWidget {
 public:
  Canvas* owner = nullptr;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (!owner) return;
    const Canvas::Placement at = owner->PicturePlacement();
    if (at.width > 0 && at.height > 0) {
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawImage(QRect(at.left, at.top, at.width, at.height), owner->picture_.Image());
    }
    if (owner->Paint) owner->Paint(p);
  }
  void mousePressEvent(QMouseEvent* e) override {
    const QPoint at = e->position().toPoint();
    if (owner && owner->MouseDown && owner->MouseDown(at.x(), at.y())) {
      e->accept();
      return;
    }
    QWidget::mousePressEvent(e);
  }
};

Canvas::Canvas(Window* window, const std::string& name, int left, int top, int width, int height)
    : Control(window, name, new CanvasWidget, left, top, width, height),
      canvas_(static_cast<CanvasWidget*>(Widget())) {
  canvas_->owner = this;
}

Canvas::~Canvas() { canvas_->owner = nullptr; }

void Canvas::SetPicture(const fw::Picture& picture) {
  picture_ = picture;
  canvas_->update();
  if (Changed) Changed();
}

Canvas::Placement Canvas::PicturePlacement() const {
  Placement at;
  if (picture_.IsNull() || canvas_->width() <= 0 || canvas_->height() <= 0) return at;
  if (Place) return Place(picture_.Width(), picture_.Height(), canvas_->width(), canvas_->height());
  const double scale = std::min({1.0, static_cast<double>(canvas_->width()) / picture_.Width(),
                                 static_cast<double>(canvas_->height()) / picture_.Height()});
  at.width = std::max(1, static_cast<int>(picture_.Width() * scale + 0.5));
  at.height = std::max(1, static_cast<int>(picture_.Height() * scale + 0.5));
  at.left = (canvas_->width() - at.width) / 2;
  at.top = (canvas_->height() - at.height) / 2;
  return at;
}

}  // namespace fw
