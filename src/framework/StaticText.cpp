#include "framework/StaticText.h"

#include <QColor>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QRegularExpression>
#include <algorithm>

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
  void resizeEvent(QResizeEvent* e) override {
    QLabel::resizeEvent(e);
    if (owner) owner->UpdateCutTip();
  }
  void changeEvent(QEvent* e) override {
    QLabel::changeEvent(e);
    if (owner && e->type() == QEvent::FontChange) owner->UpdateCutTip();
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
  UpdateCutTip();
}

StaticText::~StaticText() { label_->owner = nullptr; }

std::string StaticText::Text() const { return label_->text().toStdString(); }

void StaticText::SetText(const std::string& text) {
  const QString shown = Displayed(text);
  if (shown == label_->text()) return;
  label_->setText(shown);
  UpdateCutTip();
  if (Changed) Changed();
}

bool StaticText::Multiline() const { return label_->wordWrap(); }

void StaticText::SetMultiline(bool multiline) {
  label_->setWordWrap(multiline);
  UpdateCutTip();
}

bool StaticText::TextCut() const {
  const QString shown = label_->text();
  if (shown.isEmpty()) return false;
  const QFontMetrics fm(label_->font());
  const QSize have = label_->contentsRect().size();
  if (label_->wordWrap()) {
    // Wrapped at the label's width: the lines must fit its height, and a word longer than the width
    // cannot wrap.
    const QRect need = fm.boundingRect(QRect(0, 0, have.width(), 100000), Qt::TextWordWrap, shown);
    if (need.height() > have.height()) return true;
    static const QRegularExpression space("\\s+");
    for (const QString& word : shown.split(space, Qt::SkipEmptyParts))
      if (fm.horizontalAdvance(word) > have.width()) return true;
    return false;
  }
  const QStringList lines = shown.split('\n');
  for (const QString& line : lines)
    if (fm.horizontalAdvance(line) > have.width()) return true;
  return fm.height() + fm.lineSpacing() * (static_cast<int>(lines.size()) - 1) > have.height();
}

void StaticText::UpdateCutTip() {
  const std::string tip = label_->toolTip().toStdString();
  const bool ours = !cutTip_.empty() && tip == cutTip_;
  if (!tip.empty() && !ours) return;  // the window's help tag stays
  if (TextCut()) {
    cutTip_ = label_->text().toStdString();
    if (tip != cutTip_) label_->setToolTip(label_->text());
  } else if (ours) {
    cutTip_.clear();
    label_->setToolTip(QString());
  }
}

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
