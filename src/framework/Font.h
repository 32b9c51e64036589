#pragma once
// The windows were laid out for "Geneva" at 9 to 24 points on 72 dpi screens; here one named sans-serif
// face stands in for it at the same sizes in pixels, so texts keep the room the layouts gave them and
// measure the same on every machine and at every screen resolution.
class QFont;
class QWidget;

namespace fw {

class Window;

class Font final {
 public:
  Font() = delete;

  // Installed by the set-up script (fonts-dejavu-core); where it is missing, fontconfig's sans-serif
  // face stands in.
  static constexpr const char* kFamily = "DejaVu Sans";
  static constexpr int kDefaultSize = 12;

  // The face at the given pixel size (0 for the default size) and weight.
  static QFont Make(int size, bool bold);
  // Sets that font on w.
  static void Apply(QWidget* w, int size, bool bold);
  // Gives every control of the window that shows text the size, as each control's SetTextSize would.
  static void SetWindowTextSize(Window& window, int size);
};

}  // namespace fw
