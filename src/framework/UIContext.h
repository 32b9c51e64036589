#pragma once
// Every nested event loop the layer opens (message boxes, dialogs, popup menus, DoEvents) runs inside a
// UIContextScope. While one is open on a cooperative thread's stack, that thread must not switch out, and
// handlers running in the nested loop are GUI code, not thread code.
namespace fw {

class UIContextScope {
 public:
  UIContextScope();
  ~UIContextScope();
  UIContextScope(const UIContextScope&) = delete;
  UIContextScope& operator=(const UIContextScope&) = delete;
};

// Whether the code now running sits inside a nested loop of the current stack.
bool InUIContext();

}  // namespace fw
