#pragma once
// An archive's comment, shown in a field of its own; a new window for every comment. Nothing is stored.
#include "framework/ContextualMenu.h"
#include "framework/Window.h"

namespace fw {
class EditField;
}

class RarNotes final : public fw::Window {
 public:
  RarNotes();

  fw::EditField* ActiveControl = nullptr;
  fw::EditField* efComment;
  fw::ContextualMenu cmEdit;

  bool efComment_MouseDown(int x, int y);
  void cmEdit_Open();
  void cmEdit_Action(const std::string& item);
};
