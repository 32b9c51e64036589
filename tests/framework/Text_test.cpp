#include "framework/Text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using fw::Format;

TEST(TextSlices, MidLeftRight) {
  struct Case {
    std::string got;
    std::string want;
  };
  const std::string s = "Hello";
  const Case cases[] = {
      {fw::Mid(s, 1), "Hello"},   {fw::Mid(s, 2), "ello"},    {fw::Mid(s, 5), "o"},
      {fw::Mid(s, 6), ""},        {fw::Mid(s, 0), "Hello"},   {fw::Mid(s, -3), "Hello"},
      {fw::Mid(s, 2, 3), "ell"},  {fw::Mid(s, 4, 99), "lo"},  {fw::Mid(s, 2, 0), ""},
      {fw::Mid(s, 2, -1), ""},    {fw::Mid(s, 9, 2), ""},     {fw::Mid("", 1, 1), ""},
      {fw::Left(s, 2), "He"},     {fw::Left(s, 0), ""},       {fw::Left(s, -1), ""},
      {fw::Left(s, 50), "Hello"}, {fw::Right(s, 2), "lo"},    {fw::Right(s, 0), ""},
      {fw::Right(s, -2), ""},     {fw::Right(s, 5), "Hello"}, {fw::Right(s, 6), "Hello"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
  EXPECT_EQ(fw::Len(s), 5);
  EXPECT_EQ(fw::Len(""), 0);
}

TEST(TextSlices, BinaryBytesSurvive) {
  const std::string bin("a\0b\xff\x80z", 6);
  EXPECT_EQ(fw::Len(bin), 6);
  EXPECT_EQ(fw::Mid(bin, 2, 3), std::string("\0b\xff", 3));
  EXPECT_EQ(fw::InStrB(bin, std::string("\xff\x80")), 4);
  EXPECT_EQ(fw::InStr(bin, std::string("B\xff")), 3);
}

TEST(TextSearch, InStrIgnoresAsciiCaseOnly) {
  struct Case {
    int64_t start;
    std::string s, find;
    int64_t want;
  };
  const Case cases[] = {
      {1, "Hello World", "world", 7}, {1, "Hello World", "WORLD", 7}, {1, "Hello World", "o", 5},
      {6, "Hello World", "O", 8},     {8, "Hello World", "o", 8},     {9, "Hello World", "o", 0},
      {0, "Hello World", "h", 1},     {-5, "Hello World", "h", 1},    {12, "Hello World", "d", 0},
      {99, "Hello World", "d", 0},    {1, "Hello World", "", 0},      {1, "", "a", 0},
      {1, "abc", "abcd", 0},          {1, "yEnc part=1", "PART=", 6}, {1, "\xc9t\xe9", "\xe9", 3},
      {1, "\xc9t\xe9", "\xc9", 1},    {1, "[1/2]", "/", 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fw::InStr(c.start, c.s, c.find), c.want) << c.start << " '" << c.s << "' '" << c.find << "'";
  }
  EXPECT_EQ(fw::InStr("Hello World", "WOR"), 7);
}

TEST(TextSearch, InStrBIsExact) {
  struct Case {
    int64_t start;
    std::string s, find;
    int64_t want;
  };
  const Case cases[] = {
      {1, "Hello World", "world", 0},
      {1, "Hello World", "World", 7},
      {1, "aXaX", "X", 2},
      {3, "aXaX", "X", 4},
      {5, "aXaX", "X", 0},
      {1, "aXaX", "", 0},
      {0, "aXaX", "a", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fw::InStrB(c.start, c.s, c.find), c.want) << c.start << " '" << c.s << "' '" << c.find << "'";
  }
  EXPECT_EQ(fw::InStrB("Hello World", "World"), 7);
}

TEST(TextReplace, FirstAndAllIgnoringCase) {
  struct Case {
    std::string s, find, repl, first, all;
  };
  const Case cases[] = {
      {"a.b.c", ".", "_", "a_b.c", "a_b_c"},
      {"Foo foo FOO", "foo", "x", "x foo FOO", "x x x"},
      {"aaaa", "aa", "a", "aaa", "aa"},    // no overlap, no re-reading of the result
      {"abc", "b", "bb", "abbc", "abbc"},  // replacement containing find does not loop
      {"abc", "", "x", "abc", "abc"},
      {"abc", "z", "x", "abc", "abc"},
      {"", "a", "x", "", ""},
      {"x-y-", "-", "", "xy-", "xy"},
      {"R\xc9R\xe9", "\xe9", "e", "R\xc9Re", "R\xc9Re"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fw::Replace(c.s, c.find, c.repl), c.first) << c.s;
    EXPECT_EQ(fw::ReplaceAll(c.s, c.find, c.repl), c.all) << c.s;
  }
}

TEST(TextCase, UpperLowerTrimAndCompare) {
  EXPECT_EQ(fw::Uppercase("abc-XyZ \xe9"), "ABC-XYZ \xe9");
  EXPECT_EQ(fw::Lowercase("ABC-XyZ \xc9"), "abc-xyz \xc9");

  // What the user types is compared with every letter folded, not only ASCII ones.
  const std::pair<std::string, std::string> texts[] = {
      {"caf\u00e9 na\u00efve", "CAF\u00c9 NA\u00cfVE"},
      {"\u00e0\u00e7\u00f8\u00fe", "\u00c0\u00c7\u00d8\u00de"},
      {"\u03b1\u03b2\u03b3 \u0436", "\u0391\u0392\u0393 \u0416"},
      {"\u00c9 stays", "\u00c9 STAYS"},
      {"a\xe9"
       "b",
       "A\xe9"
       "B"},                               // a Latin-1 byte is not UTF-8: kept as it is
      {"\xc3", "\xc3"},                    // a cut sequence
      {"\xe0\x80\xafx", "\xe0\x80\xafX"},  // an overlong form
      {"\U0001F600 ok", "\U0001F600 OK"},
      {"", ""},
  };
  for (const auto& [in, out] : texts) EXPECT_EQ(fw::UppercaseText(in), out) << in;

  struct TrimCase {
    std::string s, both, left, right;
  };
  const TrimCase trims[] = {
      {"  a b  ", "a b", "a b  ", "  a b"},
      {"\t\r\n x \v\f", "x", "x \v\f", "\t\r\n x"},
      {"   ", "", "", ""},
      {"", "", "", ""},
      {"x", "x", "x", "x"},
  };
  for (const auto& c : trims) {
    EXPECT_EQ(fw::Trim(c.s), c.both) << c.s;
    EXPECT_EQ(fw::LTrim(c.s), c.left) << c.s;
    EXPECT_EQ(fw::RTrim(c.s), c.right) << c.s;
  }

  struct CompareCase {
    std::string a, b;
    int sign;
  };
  const CompareCase
      compares[] =
          {
              {"abc", "ABC", 0}, {"abc", "abd", -1}, {"abd", "ABC", 1},     {"ab", "abc", -1},
              {"abc", "ab", 1},  {"", "", 0},        {"a\xe9", "a\xc9", 1}, {"z", "\x80", -1},
              {"[", "a", -1},  // '[' sits between 'Z' and 'a': folding to lower case puts it first
          };
  for (const auto& c : compares) {
    const int got = fw::CompareText(c.a, c.b);
    EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
    EXPECT_EQ(fw::EqualsText(c.a, c.b), c.sign == 0) << c.a << " vs " << c.b;
  }
}

TEST(TextFields, NthFieldAndCountFields) {
  struct Case {
    std::string s, sep;
    int64_t count;
    std::vector<std::string> fields;  // fields 1..count
  };
  const Case cases[] = {
      {"a,b,c", ",", 3, {"a", "b", "c"}},
      {"a,b,", ",", 3, {"a", "b", ""}},
      {",a", ",", 2, {"", "a"}},
      {"", ",", 1, {""}},
      {"abc", ",", 1, {"abc"}},
      {"a,,b", ",", 3, {"a", "", "b"}},
      {"1\r\n2\r\n", "\r\n", 3, {"1", "2", ""}},
      {"oneANDtwoandthree", "and", 3, {"one", "two", "three"}},
      {"abc", "", 1, {"abc"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fw::CountFields(c.s, c.sep), c.count) << c.s;
    for (size_t i = 0; i < c.fields.size(); ++i) {
      EXPECT_EQ(fw::NthField(c.s, c.sep, static_cast<int64_t>(i) + 1), c.fields[i])
          << c.s << " field " << i + 1;
    }
    EXPECT_EQ(fw::NthField(c.s, c.sep, c.count + 1), "") << c.s;
    EXPECT_EQ(fw::NthField(c.s, c.sep, 0), "") << c.s;
    EXPECT_EQ(fw::NthField(c.s, c.sep, -1), "") << c.s;
  }
}

TEST(TextFields, SplitAndJoin) {
  struct Case {
    std::string s, sep;
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {"", ",", {}},
      {"a", ",", {"a"}},
      {"a,b,", ",", {"a", "b", ""}},
      {",", ",", {"", ""}},
      {"a--b", "--", {"a", "b"}},
      {"xAy", "a", {"x", "y"}},
      {"ab", "", {"a", "b"}},
      {"", "", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fw::Split(c.s, c.sep), c.parts) << "'" << c.s << "' by '" << c.sep << "'";
    if (!c.sep.empty() && !c.s.empty()) {
      EXPECT_TRUE(fw::EqualsText(fw::Join(c.parts, c.sep), c.s)) << c.s;
    }
  }
  EXPECT_EQ(fw::Join({}, ","), "");
  EXPECT_EQ(fw::Join({"a"}, ","), "a");
  EXPECT_EQ(fw::Join({"a", "", "b"}, ", "), "a, , b");
}

TEST(TextNumbers, ValReadsTheLeadingNumber) {
  struct Case {
    std::string s;
    double want;
  };
  const Case cases[] = {
      {"42", 42},
      {"  -3.5e2xyz", -350},
      {"\t+7", 7},
      {"1.5 MB", 1.5},
      {".5", 0.5},
      {"5.", 5},
      {"1e", 1},
      {"1e+", 1},
      {"2E3", 2000},
      {"1,000", 1},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {".", 0},
      {"e5", 0},
      {"- 5", 0},
      {"x5", 0},
      {"007", 7},
      {"12abc", 12},
      {"3.000.000", 3},
      {"1e-2", 0.01},
      {"5000000000", 5e9},
      {"1e400", std::numeric_limits<double>::infinity()},
      {"-1e400", -std::numeric_limits<double>::infinity()},
      {"1e-400", 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(fw::Val(c.s), c.want) << "'" << c.s << "'";
}

TEST(TextNumbers, ValIgnoresTheCLocale) {
  // Qt applications switch the C locale to the user's, where the decimal mark may be a comma.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr &&
      std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") == nullptr) {
    GTEST_SKIP() << "no locale with a decimal comma is installed";
  }
  EXPECT_DOUBLE_EQ(fw::Val("2.5"), 2.5);
  EXPECT_EQ(fw::Str(2.5), "2.5");
  EXPECT_EQ(Format(1234.5, "#,##0.0"), "1,234.5");
  std::setlocale(LC_NUMERIC, "C");
}

TEST(TextNumbers, ValInt64ForArticleNumbers) {
  struct Case {
    std::string s;
    int64_t want;
  };
  const Case cases[] = {
      {"123456789012", 123456789012},
      {"  -42 rest", -42},
      {"+5", 5},
      {"12.7", 12},
      {"1e3", 1},
      {"", 0},
      {"abc", 0},
      {"-", 0},
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"9223372036854775808", std::numeric_limits<int64_t>::max()},
      {"99999999999999999999999", std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
      {"-99999999999999999999999", std::numeric_limits<int64_t>::min()},
  };
  for (const auto& c : cases) EXPECT_EQ(fw::ValInt64(c.s), c.want) << "'" << c.s << "'";
}

TEST(TextNumbers, StrOfIntegersAndDoubles) {
  struct Case {
    std::string got, want;
  };
  const Case cases[] = {
      {fw::Str(int64_t{0}), "0"},
      {fw::Str(int64_t{-17}), "-17"},
      {fw::Str(std::numeric_limits<int64_t>::max()), "9223372036854775807"},
      {fw::Str(42), "42"},  // plain int must not go through double
      {fw::Str(uint16_t{65535}), "65535"},
      {fw::Str(0.0), "0"},
      {fw::Str(-0.0), "0"},
      {fw::Str(3.0), "3"},
      {fw::Str(-3.0), "-3"},
      {fw::Str(1.5), "1.5"},
      {fw::Str(-0.25), "-0.25"},
      {fw::Str(2.0 / 3.0), "0.6666667"},
      {fw::Str(0.1), "0.1"},
      {fw::Str(5000000000.0), "5000000000"},
      {fw::Str(1e20), "100000000000000000000"},
      {fw::Str(1e21), "1e+21"},
      {fw::Str(12345678.5), "1.234568e+07"},
      {fw::Str(0.00001), "1e-05"},
      {fw::Str(std::nan("")), "NAN"},
      {fw::Str(-std::numeric_limits<double>::infinity()), "-INF"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
}

struct FormatCase {
  double value;
  const char* pattern;
  const char* want;
};

class TextFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(TextFormat, Formats) {
  const auto& c = GetParam();
  EXPECT_EQ(Format(c.value, c.pattern), c.want) << c.value << " with '" << c.pattern << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, TextFormat,
    testing::Values(
        // An integer part of only '#' shows nothing for zero.
        FormatCase{0, "##", ""}, FormatCase{0, "###,###", ""}, FormatCase{0, "#,###", ""},
        FormatCase{0, "############", ""}, FormatCase{0.4, "##", ""}, FormatCase{-0.3, "##", ""},
        FormatCase{0.5, "##", "1"}, FormatCase{1.5, "##", "2"}, FormatCase{2.5, "##", "3"},
        FormatCase{-0.5, "##", "-1"}, FormatCase{7, "##", "7"}, FormatCase{100, "##", "100"},
        FormatCase{99.5, "##", "100"},
        // A '0' forces itself and everything right of it.
        FormatCase{0, "##0", "0"}, FormatCase{5, "##0", "5"}, FormatCase{1234, "##0", "1234"},
        FormatCase{0, "####0", "0"}, FormatCase{123456, "####0", "123456"}, FormatCase{42, "00000", "00042"},
        FormatCase{1234567, "00000", "1234567"}, FormatCase{0, "0000", "0000"}, FormatCase{7, "0000", "0007"},
        FormatCase{12345, "0000", "12345"}, FormatCase{5, "#0#", "05"},
        // Thousands grouping spans the whole integer part.
        FormatCase{1234567, "###,###,##0", "1,234,567"}, FormatCase{0, "###,###,##0", "0"},
        FormatCase{999, "###,###,##0", "999"}, FormatCase{1000, "###,###,##0", "1,000"},
        FormatCase{1234567890123, "###,###,###,###", "1,234,567,890,123"},
        FormatCase{1234567890123456, "###,###", "1,234,567,890,123,456"}, FormatCase{1000, "#,###", "1,000"},
        FormatCase{999999, "#,###", "999,999"}, FormatCase{12, "###,###", "12"},
        FormatCase{123456, "###,###", "123,456"}, FormatCase{0, "###,##0", "0"},
        FormatCase{1234567, "###,##0", "1,234,567"}, FormatCase{-1234567, "###,##0", "-1,234,567"},
        FormatCase{999.5, "#,###", "1,000"},
        // Digit-only patterns print large values exactly.
        FormatCase{5000000000, "############", "5000000000"},
        FormatCase{123456789012345, "###############", "123456789012345"},
        FormatCase{1e21, "#####################", "1000000000000000000000"},
        FormatCase{999999999999999999999.0, "#####################", "1000000000000000000000"},
        FormatCase{9007199254740993.0, "###############", "9007199254740992"},
        FormatCase{4294967296, "###############", "4294967296"},
        // Fractions.
        FormatCase{5, "###0.0", "5.0"}, FormatCase{0.04, "###0.0", "0.0"}, FormatCase{0.05, "###0.0", "0.1"},
        FormatCase{0, "###0.0", "0.0"}, FormatCase{12345.67, "###0.0", "12345.7"},
        FormatCase{99.95, "##0.0", "100.0"}, FormatCase{99.94, "##0.0", "99.9"},
        FormatCase{0.5, "##0.0", "0.5"}, FormatCase{1.25, "##0.0", "1.3"}, FormatCase{-1.25, "##0.0", "-1.3"},
        FormatCase{-0.04, "##0.0", "0.0"}, FormatCase{0, "##0.00", "0.00"},
        FormatCase{3.14159, "##0.00", "3.14"}, FormatCase{2.675, "##0.00", "2.68"},
        FormatCase{1.005, "##0.00", "1.01"}, FormatCase{0.999, "##0.00", "1.00"},
        FormatCase{1234.5, "##0.00", "1234.50"}, FormatCase{-0.004, "##0.00", "0.00"},
        FormatCase{0.001, "##0.00", "0.00"}, FormatCase{1e-300, "##0.00", "0.00"},
        FormatCase{1234567.891, "#,##0.00", "1,234,567.89"}, FormatCase{1.5, "0.0#", "1.5"},
        FormatCase{1.25, "0.0#", "1.25"}, FormatCase{1, "0.##", "1."}, FormatCase{0.5, "#.##", ".5"},
        FormatCase{12.5, ".#", "12.5"},
        // Percentages multiply by 100.
        FormatCase{0.42, "##%", "42%"}, FormatCase{1, "##%", "100%"}, FormatCase{0.005, "##%", "1%"},
        FormatCase{0, "##%", "%"}, FormatCase{0.07, "##%", "7%"}, FormatCase{0.12345, "##0.0%", "12.3%"},
        // Literal text stays where it stands.
        FormatCase{1536, "#,##0 KB", "1,536 KB"}, FormatCase{5, "$##0", "$5"}, FormatCase{-5, "$##0", "-$5"},
        FormatCase{5551234567, "(###) ###-####", "(555) 123-4567"}, FormatCase{3, "part ##0 of", "part 3 of"},
        FormatCase{5, "", ""}));

TEST(TextBytes, ConvertToASCIIChrAsc) {
  EXPECT_EQ(fw::ConvertToASCII("caf\xc3\xa9 ok\x80\xff"), "caf?? ok??");
  EXPECT_EQ(fw::ConvertToASCII(std::string("a\0\x7f", 3)), std::string("a\0\x7f", 3));
  EXPECT_EQ(fw::Chr(65), "A");
  EXPECT_EQ(fw::Chr(0), std::string(1, '\0'));
  EXPECT_EQ(fw::Chr(255), "\xff");
  EXPECT_EQ(fw::Chr(256), "");
  EXPECT_EQ(fw::Chr(-1), "");
  EXPECT_EQ(fw::Asc("A"), 65);
  EXPECT_EQ(fw::Asc("\xe9x"), 0xe9);
  EXPECT_EQ(fw::Asc(""), 0);
}

}  // namespace
