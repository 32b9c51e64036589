#include "framework/StaticText.h"

#include <QColor>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>

#include "framework/EventGuard.h"
#include "framework/Font.h"

namespace fw {

namespace {

// Texts written for the Mac may break lines with CR.
QString Displayed(const std::string& text) {
  return QString::fromStdString(text).replace("\r\n", "\n").replace('\r', '\n');
}

}  // namespace

class StaticTextWidget final : public QLabel {
 public:
  StaticText* owner = nullptr;

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    const QPoint p = e->position().toPoint();
    const bool contextual = e->button() == Qt::RightButton ||
                            (e->button() == Qt::LeftButton && (e->modifiers() & Qt::ControlModifier));
    tracking_ = owner && owner->HandleMouseDown(p.x(), p.y(), contextual);
    if (tracking_) {
      e->accept();
    } else {
      QLabel::mousePressEvent(e);
    }
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (!tracking_) {
      QLabel::mouseReleaseEvent(e);
      return;
    }
    // Qt keeps the mouse grabbed by the pressed widget, so the release arrives here wherever it happens.
    tracking_ = false;
    e->accept();
    const QPoint p = e->position().toPoint();
    if (owner) owner->HandleMouseUp(p.x(), p.y());
  }

 private:
  bool tracking_ = false;
};

StaticText::StaticText(Window* window, const std::string& name, int left, int top, int width, int height,
                       const std::string& text)
    : Control(window, name, new StaticTextWidget, left, top, width, height),
      label_(static_cast<StaticTextWidget*>(Widget())) {
  label_->owner = this;
  label_->setTextFormat(Qt::PlainText);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label_->setText(Displayed(text));
}

StaticText::~StaticText() { label_->owner = nullptr; }

std::string StaticText::Text() const { return label_->text().toStdString(); }

void StaticText::SetText(const std::string& text) { label_->setText(Displayed(text)); }

bool StaticText::Multiline() const { return label_->wordWrap(); }

void StaticText::SetMultiline(bool multiline) { label_->setWordWrap(multiline); }

void StaticText::SetTextSize(int size) {
  textSize_ = size;
  Font::Apply(label_, textSize_, bold_);
}

void StaticText::SetBold(bool bold) {
  bold_ = bold;
  Font::Apply(label_, textSize_, bold_);
}

void StaticText::SetTextColor(uint32_t rgb) {
  textColor_ = rgb & 0xFFFFFF;
  QPalette pal = label_->palette();
  pal.setColor(QPalette::WindowText, QColor::fromRgb(textColor_));
  label_->setPalette(pal);
}

void StaticText::SetAlignment(Align align) {
  align_ = align;
  Qt::Alignment h = align == Align::Center  ? Qt::AlignHCenter
                    : align == Align::Right ? Qt::AlignRight
                                            : Qt::AlignLeft;
  label_->setAlignment(h | Qt::AlignTop);
}

bool StaticText::HandleMouseDown(int x, int y, bool contextual) {
  contextual_ = contextual;
  return MouseDown && MouseDown(x, y);
}

void StaticText::HandleMouseUp(int x, int y) {
  if (MouseUp) GuardEvent("StaticText.MouseUp", [&] { MouseUp(x, y); });
}

}  // namespace fw
