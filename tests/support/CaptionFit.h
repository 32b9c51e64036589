#pragma once
// Test support: whether each fixed caption of a window fits its control as Qt draws it, in the font the
// control uses (a text wider than its control is cut off on screen), and whether controls overlap.
#include <string>
#include <vector>

namespace fw {
class Window;
}

namespace fw_test {

// A list column whose cells the window writes in its own words (a row's note), not the user's data: each
// cell must show whole too.
struct TextColumn {
  std::string list;  // the list's control name
  int column = 0;
};

// One line per caption that does not fit: window, control, text, and the room it needs and has. Looks at
// labels, push buttons, check boxes, group boxes, popup menu rows, tab captions and list headings,
// hidden or not, and at every cell of the text columns given; empty texts are skipped.
std::vector<std::string> CaptionMisfits(fw::Window& window, const std::vector<TextColumn>& textColumns = {});

// One line per pair of visible controls on the same page whose frames overlap; group boxes, rectangles
// and tab panels are frames drawn behind others and are left out.
std::vector<std::string> OverlappingControls(fw::Window& window);

}  // namespace fw_test
