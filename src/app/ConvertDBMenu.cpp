#include "app/ConvertDBMenu.h"

fw::MenuBar& ConvertDBMenu::Get() {
  static fw::MenuBar* bar = [] {
    auto* b = new fw::MenuBar();
    b->AddMenu("FileMenu", "&File");
    b->AddItem("FileMenu", "mConvertExit", "Exit");
    b->SetQuitItem("mConvertExit");
    return b;
  }();
  return *bar;
}
