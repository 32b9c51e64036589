#include "app/WindowMethodCaller.h"

#include <exception>

#include "app/CodeDatabase.h"
#include "app/CodeWindowMethods.h"
#include "framework/Database.h"

WindowMethodCaller::WindowMethodCaller() = default;
WindowMethodCaller::~WindowMethodCaller() = default;

void WindowMethodCaller::Run() {
  bool holding = false;
  try {
    // The connection only proves the file can be reached before the method writes on its own.
    db = std::make_unique<fw::Database>();
    Code::ConnectWithRetry(*db);
    Code::WaitForToken();
    holding = true;
    CallMethod();
    holding = false;
    Code::DBFree = true;
  } catch (const fw::Killed&) {
    if (holding) Code::DBFree = true;
    throw;
  } catch (const std::exception&) {
    if (holding) Code::DBFree = true;
  }
}

void WindowMethodCaller::CallMethod() { Code::CallWindowMethod<void()>(MethodToCall); }
