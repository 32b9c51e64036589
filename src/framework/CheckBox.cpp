#include "framework/CheckBox.h"

#include <QCheckBox>

#include "framework/EventGuard.h"
#include "framework/Font.h"

namespace fw {

CheckBox::CheckBox(Window* window, const std::string& name, int left, int top, int width, int height,
                   const std::string& caption)
    : Control(window, name, new QCheckBox, left, top, width, height),
      box_(static_cast<QCheckBox*>(Widget())),
      events_(new QObject(box_)) {
  box_->setFocusPolicy(Qt::NoFocus);
  SetCaption(caption);
  // toggled, not clicked: it also reports changes made by code.
  QObject::connect(box_, &QCheckBox::toggled, events_, [this] {
    if (Action) GuardEvent("CheckBox.Action", Action);
  });
}

CheckBox::~CheckBox() { delete events_; }

std::string CheckBox::Caption() const { return box_->text().replace("&&", "&").toStdString(); }

void CheckBox::SetCaption(const std::string& caption) {
  box_->setText(QString::fromStdString(caption).replace('&', "&&"));
}

bool CheckBox::Value() const { return box_->isChecked(); }

void CheckBox::SetValue(bool value) { box_->setChecked(value); }

void CheckBox::SetTextSize(int size) {
  textSize_ = size;
  Font::Apply(box_, textSize_, bold_);
}

void CheckBox::SetBold(bool bold) {
  bold_ = bold;
  Font::Apply(box_, textSize_, bold_);
}

}  // namespace fw
