#pragma once
// The file types window (one shared instance). Start-up needs only its call-back for now.
#include <cstdint>

#include "framework/Window.h"

class FileTypesWin final : public fw::Window {
 public:
  FileTypesWin();

  // The call-back of the new-type insert: lists the new row with id in its hidden column 99.
  void FinishedNewType(int32_t id);

  static void RegisterWindowMethods();
};
