#pragma once
// The newsgroup browser (one shared instance). Start-up needs only its call-back for now.
#include <cstdint>
#include <optional>

#include "framework/FolderItem.h"
#include "framework/Window.h"

namespace fw {
class ListBox;
}

class Fennick final : public fw::Window {
 public:
  Fennick();

  bool Busy = false;

  // What the find and settings windows reach while the window is open.
  fw::ListBox* list = nullptr;
  uint32_t UnReadColor = 0x000000;
  uint32_t ReadColor = 0x00FF00;
  uint32_t SelectedColor = 0xFFFFFF;
  bool OpenDownloads = true;
  std::optional<fw::FolderItem> fDownloads;

  void Event_Open() override;
  void Event_Close() override;

  // The call-back of Reset This Group, made once the write token is free again.
  void FinishedReset();

  static void RegisterWindowMethods();
};
