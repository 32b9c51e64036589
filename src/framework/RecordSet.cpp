#include "framework/RecordSet.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>

#include "framework/Database.h"

namespace fw {

namespace {

unsigned char LowerAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return LowerAscii(static_cast<unsigned char>(x)) == LowerAscii(static_cast<unsigned char>(y));
  });
}

}  // namespace

RecordSet::RecordSet(std::shared_ptr<detail::Connection> connection, sqlite3_stmt* stmt,
                     std::vector<SqlValue> params)
    : connection_(std::move(connection)), stmt_(stmt), params_(std::move(params)) {
  const int columns = sqlite3_column_count(stmt_);
  names_.reserve(columns);
  for (int i = 0; i < columns; ++i) {
    const char* name = sqlite3_column_name(stmt_, i);
    names_.emplace_back(name ? name : "");
  }
}

RecordSet::~RecordSet() { Close(); }

bool RecordSet::Start() {
  Advance();
  return errorMessage_.empty();
}

void RecordSet::MoveNext() {
  if (!eof_) Advance();
}

void RecordSet::Advance() {
  if (!stmt_) {
    eof_ = true;
    return;
  }
  const int rc = detail::Step(*connection_, stmt_);
  if (rc == SQLITE_ROW) {
    eof_ = false;
    return;
  }
  eof_ = true;
  if (rc != SQLITE_DONE) errorMessage_ = sqlite3_errmsg(sqlite3_db_handle(stmt_));
  // Ends the read snapshot now rather than when the set is destroyed, so the log can be checkpointed.
  sqlite3_reset(stmt_);
}

int64_t RecordSet::RecordCount() {
  if (count_ != -2) return count_;
  if (!stmt_ || !sqlite3_stmt_readonly(stmt_)) return -1;
  count_ = -1;

  std::string sql = sqlite3_sql(stmt_);
  while (!sql.empty() && (sql.back() == ';' || std::isspace(static_cast<unsigned char>(sql.back())))) {
    sql.pop_back();
  }
  // The newlines keep a trailing "-- comment" from swallowing the closing parenthesis.
  const std::string counting = "SELECT COUNT(*) FROM (\n" + sql + "\n)";
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  if (detail::PrepareStatement(*connection_, counting, &raw, &tail) == SQLITE_OK && raw) {
    detail::StatementPtr stmt(raw);
    if (detail::BindParameters(raw, params_) == SQLITE_OK && detail::Step(*connection_, raw) == SQLITE_ROW) {
      count_ = sqlite3_column_int64(raw, 0);
    }
    return count_;
  }
  // Not every read-only statement can be a subquery (PRAGMA): run a copy and count its rows.
  if (detail::PrepareStatement(*connection_, sql, &raw, &tail) == SQLITE_OK && raw) {
    detail::StatementPtr stmt(raw);
    if (detail::BindParameters(raw, params_) == SQLITE_OK) {
      int64_t rows = 0;
      int rc;
      while ((rc = detail::Step(*connection_, raw)) == SQLITE_ROW) ++rows;
      if (rc == SQLITE_DONE) count_ = rows;
    }
  }
  return count_;
}

int RecordSet::FindColumn(std::string_view name) const {
  for (size_t i = 0; i < names_.size(); ++i) {
    if (EqualsIgnoringCase(names_[i], name)) return static_cast<int>(i);
  }
  return -1;
}

RecordSet::FieldValue RecordSet::Field(std::string_view name) const {
  return FieldValue(this, FindColumn(name));
}

bool RecordSet::HasField(std::string_view name) const { return FindColumn(name) >= 0; }

RecordSet::FieldValue RecordSet::IdxField(int index) const {
  return FieldValue(this, index >= 1 && index <= ColumnCount() ? index - 1 : -1);
}

std::string RecordSet::ColumnName(int index) const {
  return index >= 1 && index <= ColumnCount() ? names_[index - 1] : std::string();
}

void RecordSet::Close() {
  if (stmt_) sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  eof_ = true;
  // Lets the handle close now if its Database has already closed.
  connection_.reset();
}

bool RecordSet::FieldValue::Readable() const { return set_->stmt_ && !set_->eof_ && column_ >= 0; }

std::string RecordSet::FieldValue::StringValue() const { return std::string(TextView()); }

std::string_view RecordSet::FieldValue::TextView() const {
  if (!Readable()) return {};
  const unsigned char* text = sqlite3_column_text(set_->stmt_, column_);
  if (!text) return {};
  return {reinterpret_cast<const char*>(text),
          static_cast<size_t>(sqlite3_column_bytes(set_->stmt_, column_))};
}

int64_t RecordSet::FieldValue::IntegerValue() const {
  return Readable() ? sqlite3_column_int64(set_->stmt_, column_) : 0;
}

double RecordSet::FieldValue::DoubleValue() const {
  return Readable() ? sqlite3_column_double(set_->stmt_, column_) : 0.0;
}

bool RecordSet::FieldValue::BooleanValue() const {
  if (!Readable()) return false;
  switch (sqlite3_column_type(set_->stmt_, column_)) {
    case SQLITE_INTEGER:
      return sqlite3_column_int64(set_->stmt_, column_) != 0;
    case SQLITE_FLOAT:
      return sqlite3_column_double(set_->stmt_, column_) != 0.0;
    case SQLITE_TEXT: {
      const std::string text = StringValue();
      return EqualsIgnoringCase(text, "true") || text == "1";
    }
    default:
      return false;
  }
}

bool RecordSet::FieldValue::IsNull() const {
  return !Readable() || sqlite3_column_type(set_->stmt_, column_) == SQLITE_NULL;
}

}  // namespace fw
