#include "framework/GroupBox.h"

#include <QGroupBox>

#include "framework/Font.h"

namespace fw {

GroupBox::GroupBox(Window* window, const std::string& name, int left, int top, int width, int height,
                   const std::string& caption)
    : Control(window, name, new QGroupBox, left, top, width, height),
      box_(static_cast<QGroupBox*>(Widget())) {
  // Windows may create the box after the controls inside it; it must not cover them.
  box_->lower();
  SetCaption(caption);
}

std::string GroupBox::Caption() const { return box_->title().replace("&&", "&").toStdString(); }

void GroupBox::SetCaption(const std::string& caption) {
  box_->setTitle(QString::fromStdString(caption).replace('&', "&&"));
}

void GroupBox::SetTextSize(int size) {
  textSize_ = size;
  Font::Apply(box_, textSize_, bold_);
}

void GroupBox::SetBold(bool bold) {
  bold_ = bold;
  Font::Apply(box_, textSize_, bold_);
}

}  // namespace fw
