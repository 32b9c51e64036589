#include "toolkit/Usenet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToolkitTestSupport.h"

namespace {

TEST(EndOfResponseTest, ALineHoldingOnlyADotEndsAReply) {
  struct Case {
    std::string text;
    bool want;
  } cases[] = {
      {"\r\n.\r\n", true},   {"12\n.\n", true},  {".\r\n", true},  // a reply with no data lines
      {"\r\n..\r\n", false},                                       // a dot-stuffed data line
      {"abcx.", false},                                            // the dot is the last character
      {"abc.x", false},      {"ab.\r\n", false},                   // the dot does not start a line
      {"\r\n.x\n", false},   {"", false},        {"\r\n\r\n", false},
      {"a\r\n.\r", false},  // half a line end: the line feed is still to come
  };
  for (const Case& c : cases)
    EXPECT_EQ(Usenet::EndOfResponse(c.text), c.want) << testing::PrintToString(c.text);
}

TEST(EndOfResponseTest, SplitReplyEndsOnlyWithItsLastChunk) {
  // The callers pass the last five characters of what is buffered so far.
  const std::string reply = "224 Overview follows\r\n1\tsubject.jpg (1/2)\tposter\r\n2\tother\r\n.\r\n";
  auto last5 = [](const std::string& s) { return s.size() > 5 ? s.substr(s.size() - 5) : s; };
  for (size_t cut = 1; cut < reply.size(); ++cut)
    EXPECT_FALSE(Usenet::EndOfResponse(last5(reply.substr(0, cut)))) << "after " << cut << " bytes";
  EXPECT_TRUE(Usenet::EndOfResponse(last5(reply)));
  // A data line that begins with a stuffed dot, split anywhere, never ends the reply either.
  const std::string stuffed = "222 body\r\n..hidden\r\n..\r\n.\r\n";
  for (size_t cut = 1; cut < stuffed.size(); ++cut)
    EXPECT_FALSE(Usenet::EndOfResponse(last5(stuffed.substr(0, cut)))) << "after " << cut << " bytes";
  EXPECT_TRUE(Usenet::EndOfResponse(last5(stuffed)));
}

TEST(ParseNewsgroupTest, GroupReplyFields) {
  struct Case {
    std::string reply;
    int64_t count, first, last;
  } cases[] = {
      {"211 3000 1000 3999 alt.binaries.test", 3000, 1000, 3999},
      {"211 3000 1000 3999 alt.binaries.test\r\n", 3000, 1000, 3999},
      {"211 9000000000 4000000000 12999999999 a.b.big", 9000000000, 4000000000, 12999999999},
      {"211 x 5 y g", 0, 5, 0},    // a field that is not a number gives 0
      {"211 10 1 10", 10, 1, 10},  // no group name
      {"211 10 1 10\r\n", 10, 1, 10},
      {"411", 0, 0, 0},
      {"", 0, 0, 0},
  };
  for (const Case& c : cases) {
    int64_t first = -1, last = -1, count = -1;
    Usenet::ParseNewsgroup(c.reply, first, last, count);
    EXPECT_EQ(count, c.count) << c.reply;
    EXPECT_EQ(first, c.first) << c.reply;
    EXPECT_EQ(last, c.last) << c.reply;
  }
}

TEST(ParseUsenetDateTest, DateFormsGiveTheSameFields) {
  struct Case {
    std::string text;
    int year, month, day, hour, minute, second;
  } cases[] = {
      {"Tue, 05 Mar 2024 07:08:09 +0100", 2024, 3, 5, 7, 8, 9},
      {"05 Mar 2024 07:08:09 +0100", 2024, 3, 5, 7, 8, 9},
      {"Tue, 5 Mar 2024 07:08:09 GMT", 2024, 3, 5, 7, 8, 9},
      {"5 Mar 2024 07:08:09", 2024, 3, 5, 7, 8, 9},
      {"Sun, 31 dec 2023 23:59:58 -0500", 2023, 12, 31, 23, 59, 58},
      {"01 Jan 2025 00:00:00", 2025, 1, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Usenet::DateFields d;
    Usenet::ParseUsenetDate(c.text, d, 6);
    EXPECT_EQ(d.year, c.year) << c.text;
    EXPECT_EQ(d.month, c.month) << c.text;
    EXPECT_EQ(d.day, c.day) << c.text;
    EXPECT_EQ(d.hour, c.hour) << c.text;
    EXPECT_EQ(d.minute, c.minute) << c.text;
    EXPECT_EQ(d.second, c.second) << c.text;
  }
}

class ParseUsenetDateHookTest : public toolkit_test::ModuleTest {};

TEST_F(ParseUsenetDateHookTest, UnknownMonthGivesTheCurrentMonth) {
  Usenet::DateFields d;
  Usenet::ParseUsenetDate("05 Xyz 2024 07:08:09", d, 6);
  EXPECT_EQ(d.month, 6);
  EXPECT_EQ(d.day, 5);
  EXPECT_EQ(d.year, 2024);

  Code::Hooks().CurrentMonth = [] { return 11; };
  Usenet::ParseUsenetDate("Mon, 5 Foo 2024 07:08:09", d);
  EXPECT_EQ(d.month, 11);
  Usenet::ParseUsenetDate("Mon, 5 Feb 2024 07:08:09", d);
  EXPECT_EQ(d.month, 2);

  // Short or empty text reads as zeros, never past its end.
  Usenet::ParseUsenetDate("", d, 4);
  EXPECT_EQ(d.year, 0);
  EXPECT_EQ(d.month, 4);
}

}  // namespace
