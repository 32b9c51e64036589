#pragma once
// Inserts records into one table under the write token on a connection of its own, then calls its
// window back by name with the new row's ID while it still holds the token.
#include <memory>
#include <string>
#include <vector>

#include "app/CodeDatabase.h"
#include "framework/DatabaseRecord.h"
#include "framework/Thread.h"

namespace fw {
class Database;
}

class InsertRecord final : public fw::Thread {
 public:
  InsertRecord();
  ~InsertRecord() override;

  std::unique_ptr<fw::Database> db;
  std::vector<fw::DatabaseRecord> pRec;
  std::string pTable;
  std::string ReturnTo;

 protected:
  void Run() override;

 private:
  // Taken when the thread is made, that is when the write is asked for.
  Code::WriteTurn turn_;
  void DoReturnCall(int64_t id);
};
