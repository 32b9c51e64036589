#pragma once
// Text helpers of `Code`: positions count from 1, and searches ignore ASCII letter case. Article texts
// are single-byte strings, so a character is a byte here.
#include <cstdint>
#include <string>
#include <string_view>

namespace Code {

inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }
bool EqualsNoCase(std::string_view a, std::string_view b);
void LowerAsciiInPlace(std::string& s);

// Position of the last occurrence of find in text, 0 when there is none (also for an empty find).
int64_t InstrRev(std::string_view text, std::string_view find);

// The text without any of | [ ] " ' and without leading blanks.
std::string CleanSQLString(std::string_view text);
// The first of | [ ] " ' (in that order) that occurs in the text, or "".
std::string BadSQLChar(std::string_view text);
// Blanks before the text until it is 6 characters long.
std::string PadNumberForSorting(std::string_view text);

}  // namespace Code
