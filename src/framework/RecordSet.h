#pragma once
// The rows of one query, read one at a time. The statement stays open while the set is iterated; under
// WAL it holds a read snapshot and never blocks writers on other connections, but close it (or let it go)
// promptly so the write-ahead log can be checkpointed.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/DatabaseRecord.h"

struct sqlite3_stmt;

namespace fw {

namespace detail {
struct Connection;
}

class RecordSet final {
 public:
  // One column of the current row. It reads the row when asked, so use it before the next MoveNext.
  // An unknown column reads as NULL.
  class FieldValue final {
   public:
    std::string StringValue() const;  // NULL -> ""
    // The same text without a copy: valid until MoveNext, or until the column is read as a number.
    std::string_view TextView() const;
    int64_t IntegerValue() const;  // NULL -> 0
    double DoubleValue() const;    // NULL -> 0
    bool BooleanValue() const;     // 'True' in any case, or non-zero -> true; NULL -> false
    bool IsNull() const;

   private:
    friend class RecordSet;
    FieldValue(const RecordSet* set, int column) : set_(set), column_(column) {}
    bool Readable() const;

    const RecordSet* set_;
    int column_;  // 0-based; -1 when the name was not found
  };

  ~RecordSet();
  RecordSet(const RecordSet&) = delete;
  RecordSet& operator=(const RecordSet&) = delete;

  // True once the last row has been passed (at once for an empty result). Not named EOF: <cstdio>
  // defines that as a macro.
  bool Eof() const { return eof_; }
  void MoveNext();

  // Rows in the whole result, for progress. The first call costs a second run of the query
  // (SELECT COUNT(*) over it, same parameters, same connection); the answer is cached. It sees the same
  // snapshot as the iteration while rows remain, outside a transaction. -1 if it cannot be counted
  // (a statement that writes is never run twice).
  int64_t RecordCount();

  // Case-insensitive lookup by column name or alias.
  FieldValue Field(std::string_view name) const;
  bool HasField(std::string_view name) const;
  // 1-based, as IdxField.
  FieldValue IdxField(int index) const;
  int ColumnCount() const { return static_cast<int>(names_.size()); }
  // 1-based; "" out of range.
  std::string ColumnName(int index) const;

  // Whether stepping failed (the set then reports Eof); MoveNext past the end is not an error.
  bool Error() const { return !errorMessage_.empty(); }
  const std::string& ErrorMessage() const { return errorMessage_; }

  // Finalizes the statement; the set then reads as empty.
  void Close();

 private:
  friend class Database;
  RecordSet(std::shared_ptr<detail::Connection> connection, sqlite3_stmt* stmt, std::vector<SqlValue> params);
  // Steps to the first row; false if that failed.
  bool Start();
  void Advance();
  int FindColumn(std::string_view name) const;

  std::shared_ptr<detail::Connection> connection_;
  sqlite3_stmt* stmt_;
  std::vector<SqlValue> params_;
  std::vector<std::string> names_;
  std::vector<std::string> lowerNames_;
  bool eof_ = true;
  int64_t count_ = -2;  // -2: not counted yet
  std::string errorMessage_;
};

}  // namespace fw
