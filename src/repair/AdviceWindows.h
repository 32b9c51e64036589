#pragma once
// The advice that follows the programs' runs: after every extraction (unless turned off), and when a
// program has failed to start again and again. They only inform; a job goes on while they are open.
#include <string>

#include "framework/Database.h"
#include "framework/Window.h"

namespace fw {
class CheckBox;
class PushButton;
class StaticText;
}  // namespace fw

class AfterRAR final : public fw::Window {
 public:
  AfterRAR();

  fw::Database db;
  fw::StaticText* StaticText1;
  fw::PushButton* pbGo;
  fw::CheckBox* boxShow;

  void pbGo_Action();
  void Event_Open() override;
  void Event_Close() override;
};

// "RAR Options" and "PAR Options": one text and a button to the instructions.
class StartFailureAdvice : public fw::Window {
 public:
  fw::StaticText* StaticText1;
  fw::PushButton* pbGo;

  void pbGo_Action();

 protected:
  StartFailureAdvice(const std::string& className, const std::string& title, const std::string& text,
                     const std::string& page, int textLeft, int textTop, int buttonLeft, int buttonTop);

 private:
  std::string page_;
};

class RarFailed final : public StartFailureAdvice {
 public:
  RarFailed();
};

class ParFailed final : public StartFailureAdvice {
 public:
  ParFailed();
};
