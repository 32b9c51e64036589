#pragma once
// A row to insert: named column values, all of them bound as parameters by Database::InsertRecord.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace fw {

// One value bound to a "?" placeholder.
using SqlValue = std::variant<std::nullptr_t, int64_t, double, std::string>;

class DatabaseRecord final {
 public:
  // Setting a column twice keeps the last value.
  void Column(std::string_view name, std::string_view text);
  void IntegerColumn(std::string_view name, int64_t value);
  void DoubleColumn(std::string_view name, double value);
  // Stored as the text 'True' or 'False', as the suite's tables expect.
  void BooleanColumn(std::string_view name, bool value);
  void NullColumn(std::string_view name);

  size_t Count() const { return columns_.size(); }
  // 0-based, in the order the columns were first set.
  const std::string& Name(size_t i) const { return columns_[i].first; }
  const SqlValue& Value(size_t i) const { return columns_[i].second; }

 private:
  void Set(std::string_view name, SqlValue value);

  std::vector<std::pair<std::string, SqlValue>> columns_;
};

}  // namespace fw
