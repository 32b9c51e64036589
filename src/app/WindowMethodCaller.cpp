#include "app/WindowMethodCaller.h"

#include <exception>

#include "app/CodeDatabase.h"
#include "app/CodeWindowMethods.h"
#include "framework/Database.h"
#include "framework/Text.h"

WindowMethodCaller::WindowMethodCaller() = default;
WindowMethodCaller::~WindowMethodCaller() = default;

void WindowMethodCaller::Run() {
  try {
    // The method writes on this connection, connected before the token is waited for.
    db = std::make_unique<fw::Database>();
    Code::ConnectWithRetry(*db);
    {
      Code::TokenHold token(turn_);
      CallMethod();
    }
    if (!fw::EqualsText(ReturnTo, Code::kNoCallBack)) Code::CallWindowMethod<void()>(ReturnTo);
  } catch (const std::exception&) {
    // Ends silently; the token went back with its holder.
  }
}

void WindowMethodCaller::CallMethod() { Code::CallWindowMethod<void()>(MethodToCall); }
