#include "framework/ColorPicker.h"

#include <QApplication>
#include <QColorDialog>

#include "framework/UIContext.h"

namespace fw {

namespace {
ColorPickerResponder& Responder() {
  static ColorPickerResponder r;
  return r;
}
}  // namespace

bool SelectColor(uint32_t& color, const std::string& prompt) {
  std::optional<uint32_t> chosen;
  if (Responder()) {
    chosen = Responder()({color, prompt});
  } else {
    UIContextScope ui;
    const QColor c = QColorDialog::getColor(QColor::fromRgb(color & 0xFFFFFFu), QApplication::activeWindow(),
                                            QString::fromStdString(prompt));
    if (c.isValid()) chosen = static_cast<uint32_t>(c.rgb()) & 0xFFFFFFu;
  }
  if (!chosen) return false;
  color = *chosen & 0xFFFFFFu;
  return true;
}

void SetColorPickerResponder(ColorPickerResponder responder) { Responder() = std::move(responder); }

}  // namespace fw
