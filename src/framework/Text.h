#pragma once
// Text, number and number-format functions in the original framework's vocabulary. Texts are byte
// strings (one character per byte, article data included): positions are 1-based byte positions and
// every comparison that ignores case folds ASCII letters only, so bytes >= 128 always match exactly.
#include <concepts>
#include <cstdint>
#include <string>
#include <vector>

namespace fw {

// Length in bytes.
int64_t Len(const std::string& s);

// Bytes from the 1-based position start (a start below 1 counts as 1) to the end, or at most length
// bytes of them. A start past the end or a length of 0 or less gives "".
std::string Mid(const std::string& s, int64_t start);
std::string Mid(const std::string& s, int64_t start, int64_t length);
// The first / last n bytes (all of s when n is larger, "" when n <= 0).
std::string Left(const std::string& s, int64_t n);
std::string Right(const std::string& s, int64_t n);

// 1-based position of the first occurrence of find in s at or after start, ignoring ASCII case;
// 0 when absent, when find is empty, or when start is past the end. A start below 1 counts as 1.
int64_t InStr(const std::string& s, const std::string& find);
int64_t InStr(int64_t start, const std::string& s, const std::string& find);
// The same with an exact byte comparison.
int64_t InStrB(const std::string& s, const std::string& find);
int64_t InStrB(int64_t start, const std::string& s, const std::string& find);

// Replaces the first / every occurrence of find (ASCII case ignored) by repl, scanning left to right
// without re-reading replaced text. An empty find leaves s unchanged.
std::string Replace(const std::string& s, const std::string& find, const std::string& repl);
std::string ReplaceAll(const std::string& s, const std::string& find, const std::string& repl);

// ASCII case mapping; other bytes are kept.
std::string Uppercase(const std::string& s);
std::string Lowercase(const std::string& s);
// Every letter of UTF-8 text in upper case, accented and other non-ASCII letters too ("é" becomes "É"),
// for comparing what the user types with what is listed. Bytes that are not valid UTF-8 are kept.
std::string UppercaseText(const std::string& s);

// Strip leading and/or trailing ASCII whitespace (space, tab, CR, LF, vertical tab, form feed).
std::string Trim(const std::string& s);
std::string LTrim(const std::string& s);
std::string RTrim(const std::string& s);

// Comparison ignoring ASCII case; bytes compare unsigned. CompareText returns <0, 0 or >0.
bool EqualsText(const std::string& a, const std::string& b);
int CompareText(const std::string& a, const std::string& b);

// Fields separated by sep (ASCII case ignored, as in InStr). Every separator starts a new field, so a
// trailing separator adds an empty field and "" holds one empty field: CountFields("a,b,", ",") == 3,
// CountFields("", ",") == 1. With an empty sep the whole text is the one field. NthField is 1-based and
// gives "" for n < 1 or past the last field.
std::string NthField(const std::string& s, const std::string& sep, int64_t n);
int64_t CountFields(const std::string& s, const std::string& sep);
// The fields as a list, except that "" gives an empty list (callers iterate over it directly).
// An empty sep splits into single bytes.
std::vector<std::string> Split(const std::string& s, const std::string& sep);
std::string Join(const std::vector<std::string>& parts, const std::string& sep);

// The decimal number at the start of s after optional blanks (spaces and tabs): optional sign, digits,
// optional fraction and optional exponent. 0 when s does not start with a number. Never depends on
// the C locale.
double Val(const std::string& s);
// The integer at the start of s after optional blanks (optional sign, then digits; "12.7" gives 12).
// 0 when there is none; saturates at the int64 limits instead of overflowing.
int64_t ValInt64(const std::string& s);

// Number to plain text: integers (and doubles holding whole numbers below 1e21) print every digit
// without a decimal point ("5000000000"); other doubles print with up to 7 significant digits
// ("1.5", "0.6666667") in the exponent form of C's %g where that needs one ("1.234568e+07").
std::string Str(double value);
std::string Str(int64_t value);
// Any other integer type goes through the int64 form, never through double.
template <std::integral T>
std::string Str(T value) {
  return Str(static_cast<int64_t>(value));
}

// Formats value by a pattern:
//   '#'  a digit, left out when it would be a leading zero of the integer part or a trailing zero of
//        the fraction; an integer part of only '#' therefore formats 0 to "" ("##" of 0 -> "")
//   '0'  a digit that is always shown; in the integer part every placeholder right of the leftmost '0'
//        is forced too ("##0" of 0 -> "0", "00000" of 42 -> "00042")
//   ','  in the integer part: group the whole integer part by thousands
//   '.'  the decimal point (the first one; later ones are literal)
//   '%'  multiplies the value by 100 (once) and prints '%' where it stands
// Any other character is copied where it stands. The value is rounded half away from zero to the last
// fraction placeholder, as its shortest decimal form reads (so 2.675 with "0.00" gives "2.68"). The
// integer part is never cut: extra digits go in front ("00000" of 1234567 -> "1234567"). A negative
// value that does not round to zero gets a leading '-'.
std::string Format(double value, const std::string& pattern);

// Replaces every byte >= 128 by '?'.
std::string ConvertToASCII(const std::string& s);

// One byte with that code (0..255); "" for other codes.
std::string Chr(int code);
// The code (0..255) of the first byte; 0 for "".
int Asc(const std::string& s);

}  // namespace fw
