#pragma once
// The windows were laid out for "Geneva" at 9 to 24 points; here the system's sans-serif font stands in
// for it at the same sizes, so texts keep roughly the room the layouts gave them.
class QWidget;

namespace fw {

class Font final {
 public:
  Font() = delete;

  static constexpr int kDefaultSize = 12;

  // Sets the sans-serif font of the given pixel size (as the 72 dpi layouts measured it) (0 keeps the default
  // size) and weight on w.
  static void Apply(QWidget* w, int size, bool bold);
};

}  // namespace fw
