#include "framework/BusyArrows.h"

#include <QBasicTimer>
#include <QEvent>
#include <QPainter>
#include <QTimerEvent>
#include <QWidget>
#include <algorithm>

namespace fw {

class BusyArrowsWidget final : public QWidget {
 public:
  bool Spinning() const { return timer_.isActive(); }

 protected:
  void showEvent(QShowEvent*) override { UpdateTimer(); }
  void hideEvent(QHideEvent*) override { UpdateTimer(); }
  void changeEvent(QEvent* e) override {
    if (e->type() == QEvent::EnabledChange) UpdateTimer();
    QWidget::changeEvent(e);
  }
  void timerEvent(QTimerEvent* e) override {
    if (e->timerId() != timer_.timerId()) return QWidget::timerEvent(e);
    step_ = (step_ + 1) % kSpokes;
    update();
  }
  void paintEvent(QPaintEvent*) override {
    if (!isEnabled()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    p.translate(width() / 2.0, height() / 2.0);
    QPen pen(palette().color(QPalette::WindowText));
    pen.setWidthF(std::max(1.5, side / 10));
    pen.setCapStyle(Qt::RoundCap);
    // The spoke at step_ is darkest; the ones behind it fade out, which reads as turning.
    for (int i = 0; i < kSpokes; ++i) {
      QColor c = pen.color();
      c.setAlphaF(0.15 + 0.85 * ((i - step_ + kSpokes) % kSpokes) / (kSpokes - 1.0));
      pen.setColor(c);
      p.setPen(pen);
      p.save();
      p.rotate(360.0 * i / kSpokes);
      p.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.42));
      p.restore();
    }
  }

 private:
  static constexpr int kSpokes = 8;
  static constexpr int kIntervalMs = 100;

  void UpdateTimer() {
    if (isVisible() && isEnabled()) {
      if (!timer_.isActive()) timer_.start(kIntervalMs, this);
    } else {
      timer_.stop();
    }
  }

  QBasicTimer timer_;
  int step_ = 0;
};

BusyArrows::BusyArrows(Window* window, const std::string& name, int left, int top, int width, int height)
    : Control(window, name, new BusyArrowsWidget, left, top, width, height),
      arrows_(static_cast<BusyArrowsWidget*>(Widget())) {}

bool BusyArrows::Spinning() const { return arrows_->Spinning(); }

}  // namespace fw
