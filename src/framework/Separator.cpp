#include "framework/Separator.h"

#include <QFrame>

namespace fw {

Separator::Separator(Window* window, const std::string& name, int left, int top, int width, int height)
    : Control(window, name, new QFrame, left, top, width, height) {
  auto* line = static_cast<QFrame*>(Widget());
  line->setFrameShape(width >= height ? QFrame::HLine : QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
}

bool Separator::Horizontal() const { return static_cast<QFrame*>(Widget())->frameShape() == QFrame::HLine; }

}  // namespace fw
