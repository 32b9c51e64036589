#pragma once
// A label. Its text is plain (never markup), in one line unless made multi-line. A handler that answers
// true from MouseDown owns the click: the release comes to MouseUp even outside the label, which is how
// the windows make texts behave as links. A text that needs more room than the label has (cut off on
// screen) is shown whole in the label's tooltip, unless the window gave the label a help tag of its own.
#include <cstdint>
#include <functional>
#include <string>

#include "framework/Control.h"

namespace fw {

class StaticTextWidget;

class StaticText final : public Control {
 public:
  enum class Align { Left, Center, Right };

  StaticText(Window* window, const std::string& name, int left, int top, int width, int height,
             const std::string& text = "");
  ~StaticText() override;

  std::string Text() const;
  void SetText(const std::string& text);

  bool Multiline() const;
  void SetMultiline(bool multiline);
  int TextSize() const { return textSize_; }
  void SetTextSize(int size);
  bool Bold() const { return bold_; }
  void SetBold(bool bold);
  uint32_t TextColor() const { return textColor_; }
  void SetTextColor(uint32_t rgb);  // 0xRRGGBB
  Align Alignment() const { return align_; }
  void SetAlignment(Align align);

  // Whether the text needs more room than the label has, as it is drawn in the label's font.
  bool TextCut() const;

  // Whether the press that reached MouseDown was a right click or a Control-click.
  bool IsContextualClick() const { return contextual_; }

  // Coordinates are local to the label.
  std::function<bool(int x, int y)> MouseDown;
  std::function<void(int x, int y)> MouseUp;
  // After SetText changed the text (tests watch the label through this).
  std::function<void()> Changed;

 private:
  friend class StaticTextWidget;
  bool HandleMouseDown(int x, int y, bool contextual);
  void HandleMouseUp(int x, int y);
  // The tooltip follows the text, the size and the font: the whole text while it is cut, none when it
  // fits.
  void UpdateCutTip();

  StaticTextWidget* label_;
  int textSize_ = 0;
  bool bold_ = false;
  uint32_t textColor_ = 0x000000;
  Align align_ = Align::Left;
  bool contextual_ = false;
  // The tooltip this label set for its cut text; a different one is the window's help tag.
  std::string cutTip_;
};

}  // namespace fw
