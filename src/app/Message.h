#pragma once
// One message from the maker with the address its Go! button opens. A new window for every message.
#include <string>

#include "framework/ContextualMenu.h"
#include "framework/Window.h"

namespace fw {
class EditField;
class PushButton;
}  // namespace fw

class Message final : public fw::Window {
 public:
  Message();

  std::string URL;
  fw::EditField* ActiveControl = nullptr;

  fw::EditField* efMessage;
  fw::PushButton* pbGo;
  fw::ContextualMenu cmEdit;

  bool efMessage_MouseDown(int x, int y);
  void pbGo_Action();
  void cmEdit_Open();
  void cmEdit_Action(const std::string& item);
};
