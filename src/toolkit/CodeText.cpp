/*
 * The ASCII case-insensitive comparisons, the 1-based reverse search and the SQL-text cleaners
 * declared in CodeText.h. Only A to Z are folded, and every other byte compares exactly.
 */
#include "toolkit/CodeText.h"

namespace Code {

namespace {
constexpr std::string_view kBadSQLChars = "|[]\"'";
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

void LowerAsciiInPlace(std::string& s) {
  for (char& c : s) c = LowerAscii(c);
}

int64_t InstrRev(std::string_view text, std::string_view find) {
  if (find.empty() || find.size() > text.size()) return 0;
  // The search starts where find last fits: in "a- b- c", "- " is found at index 4 and 5 is
  // returned.
  for (size_t i = text.size() - find.size() + 1; i-- > 0;)
    if (EqualsNoCase(text.substr(i, find.size()), find)) return static_cast<int64_t>(i) + 1;
  return 0;
}

std::string CleanSQLString(std::string_view text) {
  // Cutting one of the characters never forms another, so one pass equals the repeated passes.
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (kBadSQLChars.find(c) == std::string_view::npos && !(out.empty() && c == ' ')) out.push_back(c);
  return out;
}

std::string BadSQLChar(std::string_view text) {
  // The order of kBadSQLChars decides which character is reported when several occur.
  for (char c : kBadSQLChars)
    if (text.find(c) != std::string_view::npos) return std::string(1, c);
  return {};
}

std::string PadNumberForSorting(std::string_view text) {
  std::string out;
  // Texts of 6 or more characters come back unchanged, never cut.
  if (text.size() < 6) out.assign(6 - text.size(), ' ');
  out.append(text);
  return out;
}

}  // namespace Code
