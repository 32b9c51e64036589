// The program output splitter: line ends of every kind, and lines read in pieces.
#include "repair/OutputLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(OutputLineSplitter, SplitsOnEveryLineEndAndKeepsUnfinishedLines) {
  struct Case {
    const char* what;
    std::vector<std::string> reads;
    std::vector<std::string> lines;
    std::vector<std::string> afterFinish;
  };
  const Case cases[] = {
      {"LF", {"a\nb\n"}, {"a", "b"}, {}},
      {"bare CR of progress lines",
       {"Loading: 0.3%\rLoaded 8 new packets\n"},
       {"Loading: 0.3%", "Loaded 8 new packets"},
       {}},
      {"CR LF is one end", {"a\r\nb\r\n"}, {"a", "b"}, {}},
      {"CR LF split between reads", {"a\r", "\nb\n"}, {"a", "b"}, {}},
      {"empty lines stay", {"\n\nx\n"}, {"", "", "x"}, {}},
      {"a line read half-written is completed", {"Repair comp", "lete.\n"}, {"Repair complete."}, {}},
      {"unfinished at the end", {"All O", "K"}, {}, {"All OK"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    repair::OutputLineSplitter s;
    std::vector<std::string> lines;
    for (const auto& r : c.reads) s.Feed(r, lines);
    EXPECT_EQ(lines, c.lines);
    std::vector<std::string> rest;
    s.Finish(rest);
    EXPECT_EQ(rest, c.afterFinish);
  }
}

TEST(OutputLines, BeginsWithIgnoresCase) {
  EXPECT_TRUE(repair::BeginsWith("EXTRACTING from x", "Extracting from"));
  EXPECT_FALSE(repair::BeginsWith("Extract", "Extracting"));
  EXPECT_TRUE(repair::BeginsWith("x", ""));
}

TEST(OutputLines, Par2TargetNames) {
  const std::pair<std::string, std::string> cases[] = {
      {"Target: \"a.bin\" - found.", "a.bin"},
      {"Target: \"a \" - b.bin\" - damaged. Found 1 of 2 data blocks.", "a \" - b.bin"},
      {"Target: \"\" - empty.", ""},
      {"Target: \"x - missing.", ""},
      {"Loading \"a.par2\".", ""},
  };
  for (const auto& [line, name] : cases) EXPECT_EQ(repair::Par2TargetName(line), name) << line;
}

}  // namespace
