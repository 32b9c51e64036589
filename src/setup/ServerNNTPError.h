#pragma once
// The NNTP-error window: the server refused to select a newsgroup for a reason other than
// authorisation. One shared instance, filled by Code::OpenErrorWindow; its open flag is
// Code::ServerNNTPErrorOpen.
#include <string>

#include "framework/ContextualMenu.h"
#include "framework/Window.h"

namespace fw {
class EditField;
class StaticText;
}  // namespace fw

class ServerNNTPError final : public fw::Window {
 public:
  ServerNNTPError();

  bool stError_MouseDown(int x, int y);
  void cmEdit_Open();
  void cmEdit_Action(const std::string& rowText);
  void Event_Close() override;
  void Event_Open() override;

  // Code::OpenErrorWindow: title, description and reply, in that order, then to the front.
  static void Report(const std::string& title, const std::string& description, const std::string& errorText);
  // Closes the window only when it is open, never creating one.
  static void CloseIfOpen();
  // A reply arrives (ReplyClosesErrorWindows): an open window closes once the reply is judged, unless
  // the reply reports to it again.
  static void ReplyArriving();
  static void ReplyJudged();

  // Plugs Code::OpenErrorWindow into this window.
  static void RegisterWindowMethods();

  fw::EditField* ActiveControl = nullptr;
  fw::EditField* stError;
  fw::StaticText* stDesc;
  fw::ContextualMenu cmEdit;

 private:
  static inline bool closeAfterReply_ = false;
};
