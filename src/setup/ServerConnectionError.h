#pragma once
// "Connect Error": logging on failed, the server was not found or the connection was lost. One shared
// instance; its open flag is Code::ServerConnectionErrorOpen.
#include <string>

#include "framework/ContextualMenu.h"
#include "framework/Window.h"

namespace fw {
class EditField;
class StaticText;
}  // namespace fw

class ServerConnectionError final : public fw::Window {
 public:
  ServerConnectionError();

  bool StaticText2_MouseDown(int x, int y);
  void StaticText2_MouseUp(int x, int y);
  bool efErrorText_MouseDown(int x, int y);
  void cmEdit_Open();
  void cmEdit_Action(const std::string& rowText);
  void Event_Close() override;
  void Event_Open() override;

  // What an opener does: the shared window (opened when needed) with message, brought to the front.
  static void Report(const std::string& message);
  // Closes the window only when it is open, never creating one.
  static void CloseIfOpen();
  // A reply arrives (ReplyClosesErrorWindows): an open window closes once the reply is judged, unless
  // the reply reports to it again.
  static void ReplyArriving();
  static void ReplyJudged();

  fw::EditField* ActiveControl = nullptr;
  fw::StaticText* StaticText1;
  fw::StaticText* StaticText2;
  fw::StaticText* StaticText3;
  fw::StaticText* StaticText4;
  fw::EditField* efErrorText;
  fw::StaticText* StaticText5;
  fw::ContextualMenu cmEdit;

 private:
  static inline bool closeAfterReply_ = false;
};
