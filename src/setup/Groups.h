#pragma once
// The chosen-newsgroups window (one shared instance). Start-up needs only its call-backs for now.
#include <cstdint>

#include "framework/Window.h"

class Groups final : public fw::Window {
 public:
  Groups();

  // The call-back of the new-group insert: lists the new row with id in its hidden column 99.
  void FinishedNewGroup(int32_t id);
  // The call-back of the rows inserted for a drop of group names.
  void FinishedDrop();

  static void RegisterWindowMethods();
};
