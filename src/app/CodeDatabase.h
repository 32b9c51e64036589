#pragma once
// The write token and the hand-off of writes to background writer threads. Every write to the suite
// database after start-up holds the token; readers never take it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/DatabaseRecord.h"

namespace fw {
class Database;
}

namespace Code {

// True while nobody holds the write token. False until App::Init frees it.
extern bool DBFree;

// Tries to take the token without waiting; true when the caller now holds it. Not re-entrant. The holder
// gives it back with FreeToken, exactly once, on every path. It takes no place in the writers' queue: only
// a taker that cannot wait in a cooperative thread (compacting, on the GUI thread) uses it.
bool LockDB();

// Gives the token back and wakes the writer whose turn is next, so it writes at once instead of at its
// next try.
void FreeToken();

// The writers' queue, for every writer: the writer threads, the scans' analysis, the picture decoder and
// the NZB import. A writer takes its place when its write is asked for and takes the token only when
// every writer asked before it has had its turn, so writes land in the order they were asked for.
class WriteTurn final {
 public:
  WriteTurn();
  ~WriteTurn();  // leaves the queue, also when its thread is killed while it waits
  WriteTurn(const WriteTurn&) = delete;
  WriteTurn& operator=(const WriteTurn&) = delete;

  // Takes the token when this place is first and the token is free, and leaves the queue; false, without
  // waiting, otherwise.
  bool TryTake();
  // Waits until this place is first and the token is free, takes the token and leaves the queue: try,
  // sleep retryMs (or until the token is given back) and let the others run, try again, without limit.
  // False, without the token and out of the queue, when giveUp says so between tries. Cooperative thread
  // only.
  bool Wait(int retryMs = 100, const std::function<bool()>& giveUp = {});

 private:
  void Leave();

  uint64_t ticket_;
  bool queued_ = true;
};

// Takes a place at the end of the queue and waits for the token with it.
void WaitForToken();

// Waits for the token and gives it back when it goes out of scope, also when its thread is killed or
// fails, so the token never stays taken; Release gives it back earlier.
class TokenHold final {
 public:
  TokenHold() { WaitForToken(); }
  // Waits with a place taken earlier, when the write was asked for.
  explicit TokenHold(WriteTurn& turn) { turn.Wait(); }
  // Waits as WriteTurn::Wait does; Held() is false when giveUp ended the wait without the token.
  TokenHold(WriteTurn& turn, int retryMs, const std::function<bool()>& giveUp)
      : held_(turn.Wait(retryMs, giveUp)) {}
  ~TokenHold() { Release(); }
  TokenHold(const TokenHold&) = delete;
  TokenHold& operator=(const TokenHold&) = delete;
  void Release() {
    if (held_) FreeToken();
    held_ = false;
  }
  bool Held() const { return held_; }

 private:
  bool held_ = true;
};

// Connects db to the suite database, retrying every 100 ms without limit (cooperative thread only).
void ConnectWithRetry(fw::Database& db);

// One statement for a writer, with its values bound as parameters.
struct SqlStatement {
  SqlStatement(std::string text) : sql(std::move(text)) {}  // NOLINT: plain texts are statements too
  SqlStatement(const char* text) : sql(text) {}             // NOLINT
  SqlStatement(std::string text, std::vector<fw::SqlValue> values)
      : sql(std::move(text)), params(std::move(values)) {}
  std::string sql;
  std::vector<fw::SqlValue> params;
  // Set for work the writer runs in its stead, in steps that let the windows go on (a delete of a big
  // group's rows, which commits what the writer's transaction holds and each step, and opens a new
  // transaction at its end); sql then says what it does. True when it succeeded.
  std::function<bool(fw::Database&)> run;
};

// Runs one statement for a writer on its connection: true when it succeeded.
bool Execute(fw::Database& db, const SqlStatement& statement);

// The call-back name that means "no call-back".
inline constexpr const char* kNoCallBack = "none";

// Hands the statements to a new SaveData thread, which takes its place in the writers' queue at once, and
// returns at once. After the commit, with the token free again, the thread calls ReturnTo
// ("Class.Method") back unless it is "none".
void SaveToDB(std::vector<SqlStatement> sql, const std::string& ReturnTo);
// The same with a call-back that carries what it is about (the thread calls it instead of a name), called
// also when the write failed, so a caller that waits for it never waits for good.
void SaveToDB(std::vector<SqlStatement> sql, std::function<void()> returnTo);

// Hands the records for one table to a new InsertRecord thread and returns at once. The call-back gets
// the ID of the last row inserted, while the token is still held.
void AddRecToDB(const std::string& table, std::vector<fw::DatabaseRecord> recs, const std::string& ReturnTo);

}  // namespace Code
