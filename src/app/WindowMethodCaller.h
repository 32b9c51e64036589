#pragma once
// Waits for the write token and calls a window method by name while holding it; the method writes on
// this thread's connection (db), which it finds through fw::Thread::Current(). Then, with the token free,
// it may call a second method back.
#include <memory>
#include <string>

#include "app/CodeDatabase.h"
#include "framework/Thread.h"

namespace fw {
class Database;
}

class WindowMethodCaller final : public fw::Thread {
 public:
  WindowMethodCaller();
  ~WindowMethodCaller() override;

  std::string MethodToCall;
  // Called once the token is free again, unless "none": whatever may wait for the user goes there.
  std::string ReturnTo = "none";
  // Connected before the token is waited for; the method's writes go through it.
  std::unique_ptr<fw::Database> db;

 protected:
  void Run() override;

 private:
  // Taken when the thread is made, that is when the write is asked for.
  Code::WriteTurn turn_;
  void CallMethod();
};
