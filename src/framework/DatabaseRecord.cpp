/*
 * Builds an insert row as an ordered list of name and value pairs. Each typed setter turns its
 * argument into an SqlValue and passes it to Set. Set replaces the value of a column already
 * present, matched without regard to ASCII case, or otherwise appends a new column.
 */
#include "framework/DatabaseRecord.h"

#include <algorithm>

namespace fw {

namespace {
// SQL column names ignore ASCII case; "Name" and "name" are one column.
bool SameColumn(std::string_view a, std::string_view b) {
  // Only A to Z are folded, by adding 32 to reach the lower-case letter; every other byte must
  // match exactly.
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [&](char x, char y) { return lower(x) == lower(y); });
}
}  // namespace

void DatabaseRecord::Column(std::string_view name, std::string_view text) { Set(name, std::string(text)); }

void DatabaseRecord::IntegerColumn(std::string_view name, int64_t value) { Set(name, value); }

void DatabaseRecord::DoubleColumn(std::string_view name, double value) { Set(name, value); }

void DatabaseRecord::BooleanColumn(std::string_view name, bool value) {
  Set(name, std::string(value ? "True" : "False"));
}

void DatabaseRecord::NullColumn(std::string_view name) { Set(name, nullptr); }

void DatabaseRecord::Set(std::string_view name, SqlValue value) {
  for (auto& column : columns_) {
    if (SameColumn(column.first, name)) {
      column.second = std::move(value);
      return;
    }
  }
  columns_.emplace_back(std::string(name), std::move(value));
}

}  // namespace fw
