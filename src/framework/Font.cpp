#include "framework/Font.h"

#include <QFont>
#include <QFontDatabase>
#include <QWidget>
#include <algorithm>

namespace fw {

void Font::Apply(QWidget* w, int size, bool bold) {
  QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  f.setStyleHint(QFont::SansSerif);
  // The layouts were measured on 72 dpi screens where a point was a pixel; pixel sizes keep texts inside
  // the controls they were sized for. Below 10 pixels the sans-serif fonts turn unreadable.
  f.setPixelSize(std::max(size > 0 ? size : kDefaultSize, 10));
  f.setBold(bold);
  w->setFont(f);
}

}  // namespace fw
