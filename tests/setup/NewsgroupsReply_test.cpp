// The newsgroup-list conversation's pure helpers: reply judging, the group-list walk, the date stamp,
// the traffic column and the status texts.
#include "setup/NewsgroupsReply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace NewsgroupsReply;

// The result of draining a GroupListReader: each name, then the reader's end and status flags.
struct Walk {
  std::vector<std::string> names;
  bool sawEnd;
  bool statusOK;
};

// Next fills a string_view, which is copied into an owned string at each step before the loop asks
// for the next one.
Walk WalkOf(const std::string& reply) {
  GroupListReader r(reply);
  Walk w;
  std::string_view n;
  while (r.Next(n)) w.names.emplace_back(n);
  w.sawEnd = r.SawEnd();
  w.statusOK = r.StatusOK();
  return w;
}

TEST(NewsgroupsReply, GroupListWalk) {
  struct Case {
    const char* what;
    std::string reply;
    std::vector<std::string> names;
    bool sawEnd;
    bool statusOK;
  };
  // The name is the text before the first blank, or the whole line. Reading stops at the first "."
  // line, and an unfinished last line is dropped. 215 and 231 count as good statuses; an empty or
  // 502 reply does not.
  const Case cases[] = {
      {"two groups, flags dropped",
       "215 list\r\nalt.a 10 1 y\r\nalt.b 5 1 m\r\n.\r\n",
       {"alt.a", "alt.b"},
       true,
       true},
      {"empty list", "231 new\r\n.\r\n", {}, true, true},
      {"a line without blank is the whole name", "215 x\r\nalt.c\r\n.\r\n", {"alt.c"}, true, true},
      {"the walk stops at the first dot line",
       "215 x\r\nalt.a 1 1 y\r\n.\r\nalt.z 1 1 y\r\n",
       {"alt.a"},
       true,
       true},
      {"cut short: no dot, unfinished last line left out",
       "215 x\r\nalt.a 1 1 y\r\nalt.b 1",
       {"alt.a"},
       false,
       true},
      {"nothing at all", "", {}, false, false},
      {"refused", "502 no\r\n", {}, false, false},
      {"duplicates are kept", "231 x\r\nalt.a\r\nalt.a\r\n.\r\n", {"alt.a", "alt.a"}, true, true},
      {"a quote in a name is just a character",
       "215 x\r\nalt.o'neil 1 1 y\r\n.\r\n",
       {"alt.o'neil"},
       true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Walk w = WalkOf(c.reply);
    EXPECT_EQ(w.names, c.names);
    EXPECT_EQ(w.sawEnd, c.sawEnd);
    EXPECT_EQ(w.statusOK, c.statusOK);
  }
}

TEST(NewsgroupsReply, EndOfListNeedsTheWholeTerminator) {
  struct Case {
    std::string text;
    bool ended;
  };
  // Only CRLF, ".", CRLF ends the list. A missing final LF, a bare LF before the dot, or a dot
  // that closes a name all keep waiting.
  const Case cases[] = {
      {"215 x\r\nalt.a 1 1 y\r\n.\r\n", true},
      {"231 x\r\n.\r\n", true},
      {"215 x\r\nalt.a 1 1 y\r\n.\r", false},  // the line feed is still to come
      {"215 x\r\nalt.a 1 1 y\r\n.", false},
      {"215 x\r\nalt.a 1 1 y\n.\r\n", false},  // a bare LF before the dot is not a line end
      {"215 x\r\nalt.a.\r\n", false},          // a name ending in a dot is not the end
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ListReplyEnded(c.text), c.ended) << c.text;
}

TEST(NewsgroupsReply, ReplyJudgingAndProgress) {
  EXPECT_FALSE(HasFirstLine("211 12 1 1"));  // a GROUP reply split across segments waits
  EXPECT_TRUE(HasFirstLine("211 12 1 12 alt.a\r\n"));
  // The code is the reply's first three characters; "38" shows that shorter text is returned
  // whole.
  EXPECT_EQ(ReplyCode("381 more\r\n"), "381");
  EXPECT_EQ(ReplyCode("38"), "38");
  // status line plus 1,500 whole lines, with or without part of the next
  std::string text = "215 list\r\n";
  for (int i = 0; i < 1500; ++i) text += "alt.g" + std::to_string(i) + " 1 1 y\r\n";
  // Counts complete lines after the status line: 1500, with or without a partial line after them.
  // "215 li" has no finished status line, so it gives 0.
  EXPECT_EQ(ListProgressCount(text), 1500);
  EXPECT_EQ(ListProgressCount(text + "alt.par"), 1500);
  EXPECT_EQ(ListProgressCount("215 li"), 0);
  EXPECT_EQ(DownloadProgressText(1500), "1,500 newsgroups downloaded so far...");
}

TEST(NewsgroupsReply, DateStampIsUtcYYMMDDHHMMSS) {
  // 2009-03-05 14:07:09 UTC
  EXPECT_EQ(FormatLastDate(1236262029), "090305 140709");
  // 2026-12-31 23:59:59 UTC: two-digit year, every field padded
  EXPECT_EQ(FormatLastDate(1798761599), "261231 235959");
  // Time 0 gives the same two-digit-year layout.
  EXPECT_EQ(FormatLastDate(0), "700101 000000");
}

TEST(NewsgroupsReply, TrafficColumnIsPaddedTo12) {
  // Left-padded with spaces to width 12: four digits get eight spaces.
  EXPECT_EQ(PadTraffic(1234), std::string(8, ' ') + "1234");
  EXPECT_EQ(PadTraffic(0), std::string(11, ' ') + "0");
  EXPECT_EQ(PadTraffic(123456789012345), "123456789012345");  // longer texts stay whole
}

TEST(NewsgroupsReply, CommandArgumentsCarryNoLineBreakOrNul) {
  EXPECT_TRUE(CommandArgumentOK("alt.binaries.test"));
  EXPECT_TRUE(CommandArgumentOK(""));
  EXPECT_FALSE(CommandArgumentOK("alt.a\r\nQUIT"));
  EXPECT_FALSE(CommandArgumentOK("alt.a\nQUIT"));
  EXPECT_FALSE(CommandArgumentOK("alt.a\rx"));
  // Built with an explicit length of 9, so the embedded NUL stays in the string.
  EXPECT_FALSE(CommandArgumentOK(std::string("pass\0word", 9)));
}

TEST(NewsgroupsReply, StatusTexts) {
  EXPECT_EQ(ServerTotalText(0),
            "Use the Download List button to retrieve the list of newsgroups from this news server.");
  EXPECT_EQ(ServerTotalText(999), "999 newsgroups. Use the search button to see some.");
  EXPECT_EQ(ServerTotalText(1234567), "1,234,567 newsgroups. Use the search button to see some.");
  EXPECT_EQ(AllSavedText(2), "All done. 2 newsgroups saved. Use Search to see some groups.");
  EXPECT_EQ(AllSavedText(300000), "All done. 300,000 newsgroups saved. Use Search to see some groups.");
  EXPECT_EQ(NewSavedText(3), "All done. 3 new newsgroups found and saved.");
  EXPECT_EQ(SavedProgressText(12345), "12,345 newsgroups saved so far...");
  EXPECT_EQ(SearchProgressText(1234), "Searching: 1234 found so far.");
  EXPECT_EQ(SearchDoneText(0), "0 found. Drag-and-drop desired newsgroups to the appropriate window.");
  EXPECT_EQ(ErrorText("215 list\r\nalt.a"), "Error: 215 list\r\nalt.a");
  // A 1 MiB reply is cut, so the error text stays under 400 characters.
  EXPECT_LT(ErrorText(std::string(1 << 20, 'x')).size(), 400u);
  // Nothing buffered: the socket's code and message.
  EXPECT_EQ(ErrorText("", 102), "Error: 102 - Connection lost.");
  EXPECT_EQ(ErrorText("", 103), "Error: 103 - Can't find server. Check the URL spelling.");
  // For code 107 the port number is included in the message.
  EXPECT_EQ(ErrorText("", 107, 70000), "Error: 107 - Can't access port 70000.");
  // Buffered reply text takes precedence over the socket code.
  EXPECT_EQ(ErrorText("400 busy", 102), "Error: 400 busy");
  // The text is wrapped in % on both sides; the underscore is left unchanged.
  EXPECT_EQ(SearchPattern("a_b"), "%a_b%");
}

}  // namespace
