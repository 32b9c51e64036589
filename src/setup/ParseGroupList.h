#pragma once
// Stores a full newsgroup list that arrived in several parts, so the window stays responsive.
#include "framework/Thread.h"

class ParseGroupList final : public fw::Thread {
 public:
  // owner: the window whose close ends the thread (and rolls its transaction back).
  explicit ParseGroupList(fw::Window* owner = nullptr) : fw::Thread(owner) {}

 protected:
  void Run() override;
};
