#include "framework/Database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

#include "framework/DatabaseLocks.h"
#include "framework/RecordSet.h"
#include "framework/Thread.h"
#include "framework/Worker.h"

namespace fw {

static_assert(Database::kOK == SQLITE_OK && Database::kErrorGeneric == SQLITE_ERROR &&
              Database::kErrorBusy == SQLITE_BUSY && Database::kErrorCantOpen == SQLITE_CANTOPEN &&
              Database::kErrorConstraint == SQLITE_CONSTRAINT && Database::kErrorMisuse == SQLITE_MISUSE &&
              Database::kErrorRange == SQLITE_RANGE && Database::kErrorNotADatabase == SQLITE_NOTADB);

namespace detail {

// Checkpoints one file's write-ahead log when asked, on a std::thread with a connection of its own, so the
// connection that asks goes on at once. Requests made while a checkpoint runs are served by one more.
class Checkpointer final {
 public:
  explicit Checkpointer(std::string path) : path_(std::move(path)), thread_([this] { Run(); }) {}
  ~Checkpointer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      // A checkpoint under way ends early; what it copied stays copied.
      if (db_) sqlite3_interrupt(db_);
    }
    changed_.notify_all();
    thread_.join();
  }
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;

  void Request() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++requested_;
    }
    changed_.notify_all();
  }

  // Returns once a checkpoint asked for by then has ended; a cooperative thread waits suspended, so the
  // event loop and the other threads go on meanwhile.
  void Wait() {
    uint64_t wanted = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      wanted = requested_;
      if (served_ >= wanted) return;
    }
    bool givenUp = false;  // the waiting thread was killed
    RunInWorker(
        [&] {
          std::unique_lock<std::mutex> lock(mutex_);
          changed_.wait(lock, [&] { return served_ >= wanted || stop_ || givenUp; });
        },
        [&] {
          {
            std::lock_guard<std::mutex> lock(mutex_);
            givenUp = true;
          }
          changed_.notify_all();
        });
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return served_ < requested_ || stop_; });
      if (stop_) break;
      const uint64_t serving = requested_;
      if (!db_) db_ = Open(path_);
      if (sqlite3* db = db_) {
        lock.unlock();
        // Passive: it never waits for the writer or the readers, and copies what none of them still needs.
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        lock.lock();
      }
      // Served also when the file could not be opened: it is tried again at the next request.
      served_ = serving;
      changed_.notify_all();
    }
    sqlite3* db = std::exchange(db_, nullptr);
    lock.unlock();
    sqlite3_close_v2(db);
  }

  static sqlite3* Open(const std::string& path) {
    sqlite3* db = nullptr;
    // A read first: a connection checkpoints only once it knows the file is in WAL mode, and it learns
    // that by reading it.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) !=
            SQLITE_OK ||
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
      sqlite3_close_v2(db);
      return nullptr;
    }
    return db;
  }

  const std::string path_;
  std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t requested_ = 0;
  uint64_t served_ = 0;  // the requests made before the last checkpoint that ended began
  bool stop_ = false;
  sqlite3* db_ = nullptr;  // the thread's own; set and cleared under mutex_
  std::thread thread_;     // last: it starts running as it is made
};

struct Connection {
  explicit Connection(sqlite3* handle) : db(handle) {}
  ~Connection() {
    cache.clear();
    checkpointer.reset();
    sqlite3_close_v2(db);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // A kill cannot unwind through SQLite's C frames, so the busy handler parks it here and the statement
  // fails; the caller rethrows it once SQLite has returned.
  void RethrowKill() {
    if (killed) {
      killed = false;
      throw Killed{};
    }
  }

  sqlite3* db;
  // Set by CheckpointInBackground.
  std::unique_ptr<Checkpointer> checkpointer;
  int checkpointPages = 0;
  bool catchUp = false;  // the next transaction waits for a checkpoint first
  int64_t busyThreadMs = 30000;
  int64_t busyGuiMs = 2000;
  std::chrono::steady_clock::time_point busySince;
  bool killed = false;

  // Statements Execute ran lately, by their text, most recent first: running the same statement again
  // (a writer's list, rows of one table) binds and steps it without preparing it again.
  static constexpr size_t kCacheSize = 16;
  std::vector<std::pair<std::string, StatementPtr>> cache;

  // Takes a statement out of the cache while it runs, so nothing else can use it meanwhile.
  StatementPtr TakeCached(std::string_view sql) {
    for (auto it = cache.begin(); it != cache.end(); ++it) {
      if (it->first == sql) {
        StatementPtr stmt = std::move(it->second);
        cache.erase(it);
        return stmt;
      }
    }
    return nullptr;
  }

  void PutBack(std::string_view sql, StatementPtr stmt) {
    sqlite3_reset(stmt.get());
    sqlite3_clear_bindings(stmt.get());
    cache.emplace(cache.begin(), std::string(sql), std::move(stmt));
    if (cache.size() > kCacheSize) cache.pop_back();
  }
};

int BindParameters(sqlite3_stmt* stmt, const std::vector<SqlValue>& params) {
  if (sqlite3_bind_parameter_count(stmt) != static_cast<int>(params.size())) return SQLITE_RANGE;
  int index = 0;
  for (const SqlValue& value : params) {
    ++index;
    int rc = std::visit(
        [&](const auto& v) -> int {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::nullptr_t>) {
            return sqlite3_bind_null(stmt, index);
          } else if constexpr (std::is_same_v<T, int64_t>) {
            return sqlite3_bind_int64(stmt, index, v);
          } else if constexpr (std::is_same_v<T, double>) {
            return sqlite3_bind_double(stmt, index, v);
          } else {
            return sqlite3_bind_text64(stmt, index, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
          }
        },
        value);
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

int Step(Connection& connection, sqlite3_stmt* stmt) {
  int rc = sqlite3_step(stmt);
  connection.RethrowKill();
  return rc;
}

int PrepareStatement(Connection& connection, std::string_view sql, sqlite3_stmt** stmt, const char** tail) {
  *stmt = nullptr;
  if (sql.size() >= static_cast<size_t>(INT_MAX)) return SQLITE_TOOBIG;
  int rc = sqlite3_prepare_v2(connection.db, sql.data(), static_cast<int>(sql.size()), stmt, tail);
  if (connection.killed) {
    sqlite3_finalize(*stmt);
    *stmt = nullptr;
    connection.RethrowKill();
  }
  return rc;
}

void StatementFinalizer::operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }

}  // namespace detail

namespace {

using detail::Connection;

// Called by SQLite while another connection holds the lock it needs; non-zero means "try again".
int BusyHandler(void* data, int attempts) noexcept {
  auto* connection = static_cast<Connection*>(data);
  const auto now = std::chrono::steady_clock::now();
  if (attempts == 0) connection->busySince = now;
  const int64_t waitedMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(now - connection->busySince).count();

  // On a cooperative thread the holder is most likely another fiber on this OS thread: let it run.
  if (Thread::CanSwitch()) {
    if (waitedMs >= connection->busyThreadMs) return 0;
    try {
      if (Thread::YieldCurrent()) return 1;
    } catch (const Killed&) {
      connection->killed = true;
      return 0;
    }
  }
  // On the GUI stack only another process or a worker can release the lock; wait briefly, then fail.
  if (waitedMs >= connection->busyGuiMs) return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(std::min(1 + attempts, 10)));
  return 1;
}

// Called by SQLite after every commit with the pages the log holds, in place of its own checkpoint (the
// connection holds no lock by then).
int AfterCommit(void* data, sqlite3*, const char*, int pages) noexcept {
  auto* connection = static_cast<Connection*>(data);
  if (pages < connection->checkpointPages) return SQLITE_OK;
  connection->checkpointer->Request();
  // A checkpoint can only copy what was committed when it began, and the log starts over only at a write
  // that began after one had copied it all: writes that follow each other closely never let that happen.
  connection->catchUp = pages >= Database::kCheckpointCatchUp * connection->checkpointPages;
  return SQLITE_OK;
}

bool IsIdentifier(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

bool OnlySeparators(const char* p, const char* end) {
  for (; p < end; ++p) {
    if (*p != ';' && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' && *p != '\f' && *p != '\v') {
      return false;
    }
  }
  return true;
}

const std::vector<SqlValue> kNoParams;

}  // namespace

Database::Database() = default;

Database::~Database() { Close(); }

bool Database::CreateDatabaseFile() {
  Close();
  ClearError();
  if (path_.empty()) {
    SetError(kErrorCantOpen, "No database file was set.");
    return false;
  }
  // O_EXCL: never take over an existing file or a planted symlink.
  int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    SetError(kErrorCantOpen, "Cannot create " + path_ + ": " + std::strerror(errno));
    return false;
  }
  ::fchmod(fd, 0600);  // whatever the umask says
  ::close(fd);
  if (!Open(SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW)) {
    ::unlink(path_.c_str());
    return false;
  }
  return true;
}

bool Database::Connect() {
  Close();
  ClearError();
  if (path_.empty()) {
    SetError(kErrorCantOpen, "No database file was set.");
    return false;
  }
  // No-follow: a symlink planted where the database should be is refused, not opened.
  return Open(SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW);
}

bool Database::Open(int flags) {
  // Before the first file is opened: the locks must not depend on what else the process opens and closes.
  KeepDatabaseLocks();
  // Without SQLITE_OPEN_CREATE a missing file fails here instead of being created.
  sqlite3* handle = nullptr;
  int rc = sqlite3_open_v2(path_.c_str(), &handle, flags, nullptr);
  auto connection = std::make_shared<Connection>(handle);
  if (rc != SQLITE_OK) {
    SetError(rc, handle ? sqlite3_errmsg(handle) : "Out of memory.");
    return false;
  }
  connection->busyThreadMs = busyThreadMs_;
  connection->busyGuiMs = busyGuiMs_;
  sqlite3_busy_handler(handle, BusyHandler, connection.get());
  connection_ = connection;

  try {
    // SQLite reads the file lazily: make it read the header now, so a file that is not a database fails
    // to connect rather than at some later statement.
    if (!Execute("SELECT count(*) FROM sqlite_master")) {
      connection_.reset();
      return false;
    }
    auto mode = Select("PRAGMA journal_mode");
    bool isWal = mode && !mode->Eof() && mode->IdxField(1).StringValue() == "wal";
    mode.reset();
    // Best effort: another connection in a transaction may keep us from switching this time.
    if (!isWal) Execute("PRAGMA journal_mode=WAL");
  } catch (const Killed&) {
    connection_.reset();
    throw;
  }
  ClearError();
  return true;
}

void Database::Close() { connection_.reset(); }

bool Database::Execute(std::string_view sql) { return Execute(sql, kNoParams); }

bool Database::Execute(std::string_view sql, const std::vector<SqlValue>& params) {
  ClearError();
  const std::shared_ptr<Connection> connection = connection_;
  if (!connection) {
    SetError(kErrorMisuse, "Not connected to a database.");
    return false;
  }
  detail::StatementPtr stmt = connection->TakeCached(sql);
  if (stmt) {
    if (!Bind(*connection, stmt.get(), params)) {
      connection->PutBack(sql, std::move(stmt));
      return false;
    }
  } else {
    stmt = Prepare(*connection, sql, params);
    if (!stmt) return !error_;  // nothing but whitespace or comments: nothing to do
  }
  const bool ok = Run(*connection, stmt.get());
  connection->PutBack(sql, std::move(stmt));
  return ok;
}

bool Database::ExecuteScript(std::string_view sql) {
  ClearError();
  const std::shared_ptr<Connection> connection = connection_;
  if (!connection) {
    SetError(kErrorMisuse, "Not connected to a database.");
    return false;
  }
  while (!sql.empty()) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    int rc = detail::PrepareStatement(*connection, sql, &raw, &tail);
    detail::StatementPtr stmt(raw);
    if (rc != SQLITE_OK) {
      SetErrorFrom(*connection);
      return false;
    }
    if (stmt && !Run(*connection, stmt.get())) return false;
    const size_t used = tail ? static_cast<size_t>(tail - sql.data()) : sql.size();
    if (used == 0) break;  // only whitespace or comments were left
    sql.remove_prefix(std::min(used, sql.size()));
  }
  return true;
}

std::unique_ptr<RecordSet> Database::Select(std::string_view sql) { return Select(sql, kNoParams); }

std::unique_ptr<RecordSet> Database::Select(std::string_view sql, const std::vector<SqlValue>& params) {
  ClearError();
  const std::shared_ptr<Connection> connection = connection_;
  if (!connection) {
    SetError(kErrorMisuse, "Not connected to a database.");
    return nullptr;
  }
  detail::StatementPtr stmt = Prepare(*connection, sql, params);
  if (!stmt) {
    if (!error_) SetError(kErrorMisuse, "There is no statement to select with.");
    return nullptr;
  }
  std::unique_ptr<RecordSet> set(new RecordSet(connection, stmt.release(), params));
  if (!set->Start()) {
    SetErrorFrom(*connection);
    return nullptr;
  }
  return set;
}

bool Database::InsertRecord(std::string_view table, const DatabaseRecord& record) {
  ClearError();
  if (!IsIdentifier(table)) {
    SetError(kErrorGeneric, "Invalid table name: " + std::string(table));
    return false;
  }
  std::string sql = "INSERT INTO \"" + std::string(table) + "\"";
  std::vector<SqlValue> params;
  if (record.Count() == 0) {
    sql += " DEFAULT VALUES";
  } else {
    std::string placeholders;
    sql += " (";
    for (size_t i = 0; i < record.Count(); ++i) {
      if (!IsIdentifier(record.Name(i))) {
        SetError(kErrorGeneric, "Invalid column name: " + record.Name(i));
        return false;
      }
      if (i > 0) {
        sql += ", ";
        placeholders += ", ";
      }
      sql += "\"" + record.Name(i) + "\"";
      placeholders += "?";
      params.push_back(record.Value(i));
    }
    sql += ") VALUES (" + placeholders + ")";
  }
  return Execute(sql, params);
}

bool Database::Begin() {
  // Held while it waits: a Close meanwhile must not take the checkpointer away under the wait.
  if (const std::shared_ptr<Connection> connection = connection_; connection && connection->catchUp) {
    // Before this transaction reads anything, so its first write starts the log over.
    connection->catchUp = false;
    connection->checkpointer->Wait();
  }
  return Execute("BEGIN");
}

bool Database::Commit() {
  if (connection_ && !InTransaction()) {
    ClearError();
    return true;
  }
  return Execute("COMMIT");
}

bool Database::Rollback() {
  if (connection_ && !InTransaction()) {
    ClearError();
    return true;
  }
  return Execute("ROLLBACK");
}

void Database::CheckpointInBackground(int pages) {
  if (!connection_ || pages <= 0) return;
  if (!connection_->checkpointer) connection_->checkpointer = std::make_unique<detail::Checkpointer>(path_);
  connection_->checkpointPages = pages;
  sqlite3_wal_hook(connection_->db, AfterCommit, connection_.get());
}

bool Database::InTransaction() const { return connection_ && sqlite3_get_autocommit(connection_->db) == 0; }

int64_t Database::LastRowID() const { return connection_ ? sqlite3_last_insert_rowid(connection_->db) : 0; }

int64_t Database::Changes() const { return connection_ ? sqlite3_changes64(connection_->db) : 0; }

bool Database::Vacuum() { return Execute("VACUUM"); }

void Database::SetBusyLimits(int64_t threadMs, int64_t guiMs) {
  busyThreadMs_ = threadMs;
  busyGuiMs_ = guiMs;
  if (connection_) {
    connection_->busyThreadMs = threadMs;
    connection_->busyGuiMs = guiMs;
  }
}

detail::StatementPtr Database::Prepare(Connection& connection, std::string_view sql,
                                       const std::vector<SqlValue>& params) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  int rc = detail::PrepareStatement(connection, sql, &raw, &tail);
  detail::StatementPtr stmt(raw);
  if (rc != SQLITE_OK) {
    if (rc == SQLITE_TOOBIG) {
      SetError(rc, "The statement is too long.");
    } else {
      SetErrorFrom(connection);
    }
    return nullptr;
  }
  // Refuse before anything runs: nothing may follow the first statement.
  if (tail && !OnlySeparators(tail, sql.data() + sql.size())) {
    SetError(kErrorGeneric, "Only one statement may be executed at a time.");
    return nullptr;
  }
  if (!stmt || !Bind(connection, stmt.get(), params)) return nullptr;
  return stmt;
}

bool Database::Bind(Connection& connection, sqlite3_stmt* stmt, const std::vector<SqlValue>& params) {
  const int rc = detail::BindParameters(stmt, params);
  if (rc == SQLITE_RANGE) {
    SetError(rc, "The statement takes " + std::to_string(sqlite3_bind_parameter_count(stmt)) +
                     " parameters, " + std::to_string(params.size()) + " were given.");
    return false;
  }
  if (rc != SQLITE_OK) {
    SetErrorFrom(connection);
    return false;
  }
  return true;
}

bool Database::Run(Connection& connection, sqlite3_stmt* stmt) {
  int rc;
  while ((rc = detail::Step(connection, stmt)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) {
    SetErrorFrom(connection);
    return false;
  }
  return true;
}

void Database::ClearError() {
  error_ = false;
  errorCode_ = kOK;
  errorMessage_.clear();
}

void Database::SetError(int code, std::string message) {
  error_ = true;
  errorCode_ = code;
  errorMessage_ = std::move(message);
}

void Database::SetErrorFrom(Connection& connection) {
  SetError(sqlite3_errcode(connection.db), sqlite3_errmsg(connection.db));
}

}  // namespace fw
