#include "app/CodeDatabase.h"

#include <map>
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

namespace {
// The places of the writers waiting in the queue, the lowest first, each with its thread while it sleeps
// between tries.
std::map<uint64_t, fw::Thread*>& Queue() {
  static std::map<uint64_t, fw::Thread*> queue;
  return queue;
}
uint64_t nextTicket = 0;

// A free token goes to the first place at once rather than at its next try: with writers polling every
// 100 ms, a token given back and taken again at once by a busy taker would otherwise hardly ever be seen
// free by the writer whose turn it is.
void WakeFirst() {
  if (!DBFree || Queue().empty()) return;
  if (fw::Thread* t = Queue().begin()->second) t->Resume();
}
}  // namespace

void FreeToken() {
  DBFree = true;
  WakeFirst();
}

WriteTurn::WriteTurn() : ticket_(nextTicket++) { Queue().emplace(ticket_, nullptr); }

WriteTurn::~WriteTurn() {
  if (!queued_) return;
  Leave();
  // The place behind may be first now.
  WakeFirst();
}

void WriteTurn::Leave() {
  Queue().erase(ticket_);
  queued_ = false;
}

bool WriteTurn::TryTake() {
  if (!queued_ || Queue().begin()->first != ticket_ || !LockDB()) return false;
  Leave();
  return true;
}

bool WriteTurn::Wait(int retryMs, const std::function<bool()>& giveUp) {
  while (!TryTake()) {
    if (giveUp && giveUp()) {
      Leave();
      WakeFirst();
      return false;
    }
    Queue()[ticket_] = fw::Thread::Current();
    fw::Thread::SleepCurrent(retryMs);
    Queue()[ticket_] = nullptr;
    fw::Thread::YieldCurrent();
  }
  return true;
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

void SaveToDB(std::vector<SqlStatement> sql, std::function<void()> returnTo) {
  auto t = std::make_unique<SaveData>();
  t->sql = std::move(sql);
  t->ReturnTo = kNoCallBack;
  t->Done = std::move(returnTo);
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
