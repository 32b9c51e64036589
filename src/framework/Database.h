#pragma once
// A connection to one SQLite file. Every window and every cooperative thread opens its own; the suite
// serialises writers with its own write token, and WAL lets readers run while a writer commits.
// Values are always bound as parameters: there is deliberately no escape helper. Execute keeps the
// statements it ran lately prepared (by their text) and only binds, steps and resets them when the same
// text comes again, so a loop of inserts through one statement text costs no preparing per row.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/DatabaseRecord.h"

struct sqlite3_stmt;

namespace fw {

class RecordSet;

namespace detail {
// The open sqlite3 handle and its busy-wait state, shared with the record sets it produced so that a
// record set may outlive Database::Close().
struct Connection;
struct StatementFinalizer {
  void operator()(sqlite3_stmt* stmt) const;
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// These wrap the SQLite calls that may wait in the busy handler: they rethrow fw::Killed when the
// thread was killed while it waited. Both return an SQLite result code.
int PrepareStatement(Connection& connection, std::string_view sql, sqlite3_stmt** stmt, const char** tail);
int Step(Connection& connection, sqlite3_stmt* stmt);
// Binds params positionally; SQLITE_RANGE when their number does not match the placeholders.
int BindParameters(sqlite3_stmt* stmt, const std::vector<SqlValue>& params);
}  // namespace detail

class Database final {
 public:
  // The few SQLite result codes callers act on (ErrorCode() returns the primary code).
  static constexpr int kOK = 0;
  static constexpr int kErrorGeneric = 1;
  static constexpr int kErrorBusy = 5;
  static constexpr int kErrorCantOpen = 14;
  static constexpr int kErrorConstraint = 19;
  static constexpr int kErrorMisuse = 21;
  static constexpr int kErrorRange = 25;
  static constexpr int kErrorNotADatabase = 26;

  Database();
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  void SetDatabaseFile(std::string path) { path_ = std::move(path); }
  const std::string& DatabaseFile() const { return path_; }

  // Creates a new, empty file readable by its owner only (0600) and connects to it. Fails if anything
  // already exists at the path, so an existing database is never replaced.
  bool CreateDatabaseFile();
  // Opens an existing file. Fails, leaving nothing open and creating nothing, when the file is missing or
  // is not an SQLite database. Switches the file to WAL the first time (best effort).
  bool Connect();
  // Record sets still open keep the underlying handle until they close.
  void Close();
  bool IsConnected() const { return connection_ != nullptr; }

  // Exactly one statement; text after it other than whitespace and ";" is refused before anything runs,
  // so a second statement smuggled into the text can never execute. Rows a statement returns are skipped.
  bool Execute(std::string_view sql);
  bool Execute(std::string_view sql, const std::vector<SqlValue>& params);
  // Several ";"-separated statements, for trusted text only (the schema). Stops at the first failure.
  bool ExecuteScript(std::string_view sql);

  // Null when the statement fails to prepare or its first step fails (ErrorMessage says why).
  std::unique_ptr<RecordSet> Select(std::string_view sql);
  std::unique_ptr<RecordSet> Select(std::string_view sql, const std::vector<SqlValue>& params);

  // Inserts one row. Table and column names must be [A-Za-z0-9_]+; columns not set take their DEFAULT.
  bool InsertRecord(std::string_view table, const DatabaseRecord& record);

  // From now on, once a commit leaves `pages` pages or more in the write-ahead log, the log is
  // checkpointed on a thread of this connection's own, with a connection of its own, instead of in the
  // commit: a commit never waits for the database file to be written and synced. Should the log grow to
  // kCheckpointCatchUp times that all the same (writes following each other too closely for a checkpoint
  // to copy everything before the next one begins), the next Begin waits for a checkpoint first, so the
  // log starts over. Closing waits for (and cuts short) a checkpoint under way.
  void CheckpointInBackground(int pages);
  static constexpr int kCheckpointCatchUp = 2;

  bool Begin();
  // Succeeds without doing anything when no transaction is open: callers commit after statements that
  // autocommitted.
  bool Commit();
  // Likewise a no-op success outside a transaction.
  bool Rollback();
  bool InTransaction() const;

  int64_t LastRowID() const;
  // Rows changed by the last INSERT, UPDATE or DELETE on this connection.
  int64_t Changes() const;
  bool Vacuum();

  // About the last call: whether it failed, SQLite's (or our) message and primary result code.
  bool Error() const { return error_; }
  const std::string& ErrorMessage() const { return errorMessage_; }
  int ErrorCode() const { return errorCode_; }

  // How long the busy handler keeps retrying before the statement fails with kErrorBusy: on a
  // cooperative thread it yields between attempts; on the GUI stack it sleeps, and nothing else on this
  // OS thread can release the lock meanwhile, so that wait is short.
  void SetBusyLimits(int64_t threadMs, int64_t guiMs);

 private:
  bool Open(int flags);
  // The connection is passed in, held by the caller, so that a Close() while a thread waits in the busy
  // handler cannot free it under the running statement.
  detail::StatementPtr Prepare(detail::Connection& connection, std::string_view sql,
                               const std::vector<SqlValue>& params);
  bool Bind(detail::Connection& connection, sqlite3_stmt* stmt, const std::vector<SqlValue>& params);
  bool Run(detail::Connection& connection, sqlite3_stmt* stmt);
  void ClearError();
  void SetError(int code, std::string message);
  void SetErrorFrom(detail::Connection& connection);

  std::string path_;
  std::shared_ptr<detail::Connection> connection_;
  int64_t busyThreadMs_ = 30000;
  int64_t busyGuiMs_ = 2000;
  bool error_ = false;
  int errorCode_ = kOK;
  std::string errorMessage_;
};

}  // namespace fw
