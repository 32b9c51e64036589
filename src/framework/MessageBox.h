#pragma once
// Modal message boxes. They run a nested event loop (timers, sockets and other threads keep going) and
// can be shown from cooperative threads, which wait for the answer. Tests answer them through a responder.
#include <functional>
#include <string>

namespace fw {

enum class MsgButton { OK = 1, Cancel = 2 };

struct MessageBoxRequest {
  std::string text;
  std::string title;
  bool okCancel = false;  // OK and Cancel with the caution icon; otherwise a plain OK box
};

// A plain box with the text and OK.
void MsgBox(const std::string& text);
// OK and Cancel with the caution icon and a title; returns the button pressed.
MsgButton MsgBoxOKCancel(const std::string& text, const std::string& title);

// Tests install a responder: every box is handed to it instead of being shown.
using MessageBoxResponder = std::function<MsgButton(const MessageBoxRequest&)>;
void SetMessageBoxResponder(MessageBoxResponder responder);

}  // namespace fw
