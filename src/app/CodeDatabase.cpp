#include "app/CodeDatabase.h"

#include <memory>
#include <set>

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

namespace {
// The places of the writers waiting in the queue; the lowest is first.
std::set<uint64_t>& Queue() {
  static std::set<uint64_t> queue;
  return queue;
}
uint64_t nextTicket = 0;
}  // namespace

WriteTurn::WriteTurn() : ticket_(nextTicket++) { Queue().insert(ticket_); }

WriteTurn::~WriteTurn() {
  if (queued_) Queue().erase(ticket_);
}

void WriteTurn::Wait() {
  while (!(queued_ && *Queue().begin() == ticket_ && LockDB())) {
    fw::Thread::SleepCurrent(kRetryMs);
    fw::Thread::YieldCurrent();
  }
  Queue().erase(ticket_);
  queued_ = false;
}

void WaitForToken() {
  WriteTurn turn;
  turn.Wait();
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
