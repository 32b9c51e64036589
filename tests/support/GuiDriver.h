#pragma once
// Drives windows in tests as a user would: real mouse and key events on the controls' widgets, so
// disabled, hidden and read-only controls refuse them as they would on screen. Controls are found by
// name; any fw::Control works with the generic calls (the list box adds its own API).
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/Control.h"
#include "framework/Window.h"

namespace fw {
class CheckBox;
class EditField;
class PopupMenu;
}  // namespace fw

namespace fw_test {

enum class Key { Return, Enter, Escape, Delete, Backspace, Tab, Space, Up, Down, Left, Right, Home, End };
enum class Button { Left, Right };
enum Modifier { NoModifier = 0, ControlKey = 1, ShiftKey = 2, AltKey = 4 };

// The named control; fails the test (and throws, so the test stops here) when it is missing.
fw::Control* FindControl(fw::Window& window, const std::string& name);

// The named control as a T; fails the test when it is missing or of another type.
template <class T>
T* Find(fw::Window& window, const std::string& name) {
  fw::Control* c = FindControl(window, name);
  T* typed = dynamic_cast<T*>(c);
  if (!typed) {
    ADD_FAILURE() << "control \"" << name << "\" in window " << window.ClassName()
                  << " is not of the expected type";
    throw std::runtime_error("control \"" + name + "\" has another type");
  }
  return typed;
}

// Shows the window if needed and makes it the active one (shortcuts such as Return for the default
// button only work in the active window). Returns whether it became active.
bool Activate(fw::Window& window);

// Counts the window's activation changes, gained or lost, while it lives.
class ActivationChanges {
 public:
  explicit ActivationChanges(fw::Window& window);
  ~ActivationChanges();
  ActivationChanges(const ActivationChanges&) = delete;
  ActivationChanges& operator=(const ActivationChanges&) = delete;
  int Count() const;

 private:
  class Filter;
  std::unique_ptr<Filter> filter_;
};

// A left click in the middle of the control (on a check box, on its box).
void Click(fw::Control* c);
// A click at local coordinates with the given button and modifier keys (Modifier flags).
void ClickAt(fw::Control* c, int x, int y, Button button = Button::Left, int modifiers = NoModifier);
// A left click at a point of the window's content area, landing on whichever widget is on top there.
void ClickInWindow(fw::Window& window, int x, int y);
// A left click in the middle of the control's place in its window, as a user clicks what they see: it
// lands on whichever widget is on top there, so a hidden control never gets it.
void ClickOnPlace(fw::Control* c);
void DoubleClickAt(fw::Control* c, int x, int y);
// Press and release on their own; the release goes to the pressed control wherever it happens, as Qt's
// mouse grab delivers it.
void PressAt(fw::Control* c, int x, int y, Button button = Button::Left, int modifiers = NoModifier);
void ReleaseAt(fw::Control* c, int x, int y, Button button = Button::Left, int modifiers = NoModifier);
// A move to local coordinates with the button held since PressAt, as a drag between the two makes it; it
// goes to the pressed control, as Qt's mouse grab delivers it.
void MoveAt(fw::Control* c, int x, int y, Button button = Button::Left);

// Types text at the end of the field with key events.
void Type(fw::EditField* field, const std::string& text);
// Replaces the field's whole text as a paste over a full selection would (refused when read-only).
void SetText(fw::EditField* field, const std::string& text);
// Chooses a row as the user would from the opened menu; false when the popup is disabled or hidden or
// has no such row.
bool Choose(fw::PopupMenu* popup, int row);
bool Choose(fw::PopupMenu* popup, const std::string& rowText);
// Clicks the check box when its value differs from checked.
void Check(fw::CheckBox* box, bool checked);
// Activates the control's window and presses the key on the control.
void PressKey(fw::Control* c, Key key, int modifiers = NoModifier);
// Drops local files on the control as a drag from the desktop would; returns whether it took them.
bool DropFiles(fw::Control* c, const std::vector<std::string>& paths);

// What the user sees: a label's or button's text, a field's displayed text (masked for passwords), the
// popup's chosen row, a group box's or tab panel's current caption.
std::string Text(fw::Control* c);
bool IsEnabled(fw::Control* c);
// Where the control's top-left corner is in its window's content area, whatever widget it sits on.
struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};
inline void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
Point PositionInWindow(fw::Control* c);
// Delivers pending events (layouts, deferred deletes) without waiting for anything.
void ProcessEvents();
// Visible within its window (the window itself may be hidden).
bool IsVisible(fw::Control* c);

}  // namespace fw_test
