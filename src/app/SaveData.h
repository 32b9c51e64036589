#pragma once
// Writes a list of statements under the write token on a connection of its own, then calls its window
// back by name once the token is free again.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/CodeDatabase.h"
#include "framework/Thread.h"

namespace fw {
class Database;
}

class SaveData final : public fw::Thread {
 public:
  SaveData();
  ~SaveData() override;

  std::vector<Code::SqlStatement> sql;
  std::string ReturnTo;
  // Called as ReturnTo is, when set; also when the write failed.
  std::function<void()> Done;
  std::unique_ptr<fw::Database> db;

 protected:
  void Run() override;

 private:
  // Taken when the thread is made, that is when the write is asked for.
  Code::WriteTurn turn_;
  void DoReturnCall();
};
