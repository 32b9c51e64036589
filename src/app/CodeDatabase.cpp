#include "app/CodeDatabase.h"

#include <memory>

#include "app/CodeGlobals.h"
#include "app/InsertRecord.h"
#include "app/SaveData.h"
#include "framework/CriticalSection.h"
#include "framework/Database.h"
#include "framework/Thread.h"

namespace Code {

bool DBFree = false;

namespace {
constexpr int kRetryMs = 100;
}

bool LockDB() {
  // No critical section before App::Init: the token is not free before then anyway.
  if (!DBLock) return false;
  DBLock->Enter();
  bool taken = false;
  if (DBFree) {
    DBFree = false;
    taken = true;
  }
  DBLock->Leave();
  return taken;
}

void WaitForToken() {
  while (!LockDB()) {
    fw::Thread::SleepCurrent(kRetryMs);
    fw::Thread::YieldCurrent();
  }
}

void ConnectWithRetry(fw::Database& db) {
  db.SetDatabaseFile(GlobalDBPath());
  while (!db.Connect()) {
    fw::Thread::SleepCurrent(kRetryMs);
    fw::Thread::YieldCurrent();
  }
}

bool Execute(fw::Database& db, const SqlStatement& statement) {
  return statement.run ? statement.run(db) : db.Execute(statement.sql, statement.params);
}

void SaveToDB(std::vector<SqlStatement> sql, const std::string& ReturnTo) {
  // Fire and forget: the scheduler deletes the thread when its run ends.
  auto t = std::make_unique<SaveData>();
  t->sql = std::move(sql);
  t->ReturnTo = ReturnTo;
  fw::StartDetached(std::move(t));
}

void AddRecToDB(const std::string& table, std::vector<fw::DatabaseRecord> recs, const std::string& ReturnTo) {
  auto t = std::make_unique<InsertRecord>();
  t->pTable = table;
  t->pRec = std::move(recs);
  t->ReturnTo = ReturnTo;
  fw::StartDetached(std::move(t));
}

}  // namespace Code
