#include "framework/Font.h"

#include <QFont>
#include <QWidget>
#include <algorithm>

#include "framework/CheckBox.h"
#include "framework/EditField.h"
#include "framework/GroupBox.h"
#include "framework/ListBox.h"
#include "framework/PopupMenu.h"
#include "framework/PushButton.h"
#include "framework/StaticText.h"
#include "framework/Window.h"

namespace fw {

QFont Font::Make(int size, bool bold) {
  QFont f(QString::fromLatin1(kFamily));
  f.setStyleHint(QFont::SansSerif);
  // Pixel sizes, not points: a point is as many pixels as the screen's resolution says, which would let
  // the texts outgrow their controls on a screen set to more than 96 dpi. Below 10 pixels the face turns
  // unreadable.
  f.setPixelSize(std::max(size > 0 ? size : kDefaultSize, 10));
  f.setBold(bold);
  return f;
}

void Font::Apply(QWidget* w, int size, bool bold) { w->setFont(Make(size, bold)); }

void Font::SetWindowTextSize(Window& window, int size) {
  for (const auto& owned : window.Controls()) {
    Control* c = owned.get();
    if (auto* t = dynamic_cast<StaticText*>(c)) t->SetTextSize(size);
    if (auto* b = dynamic_cast<PushButton*>(c)) b->SetTextSize(size);
    if (auto* b = dynamic_cast<CheckBox*>(c)) b->SetTextSize(size);
    if (auto* g = dynamic_cast<GroupBox*>(c)) g->SetTextSize(size);
    if (auto* p = dynamic_cast<PopupMenu*>(c)) p->SetTextSize(size);
    if (auto* e = dynamic_cast<EditField*>(c)) e->SetTextSize(size);
    // A list keeps no size of its own: its cells and heading take the font directly.
    if (dynamic_cast<ListBox*>(c)) Apply(c->Widget(), size, false);
  }
}

}  // namespace fw
