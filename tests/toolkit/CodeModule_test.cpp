/*
 * Tests the Code module's claim list of active file names, its SQL text helpers, the check that
 * keeps the Setup Groups window from opening while an open browser is busy, and the error-window
 * hook. Every test runs on the ModuleTest fixture, which resets the hooks, the lists, the open
 * flags and the length limit before and after each test. Hooks a test sets therefore never reach
 * the next one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToolkitTestSupport.h"
#include "toolkit/CodeActiveFiles.h"
#include "toolkit/CodeText.h"
#include "toolkit/CodeWindows.h"

namespace {

class CodeModuleTest : public toolkit_test::ModuleTest {};

// AddToActiveFiles returns false for a name that is already held and does not add it twice.
// Removing a name that is not held changes nothing. The list keeps insertion order, so "a.rar"
// claimed again after its release comes after "b.rar".
TEST_F(CodeModuleTest, ActiveFileListClaimsEachNameOnce) {
  EXPECT_FALSE(Code::InActiveFiles("a.rar"));
  EXPECT_TRUE(Code::AddToActiveFiles("a.rar"));
  EXPECT_TRUE(Code::AddToActiveFiles("b.rar"));
  EXPECT_FALSE(Code::AddToActiveFiles("a.rar")) << "already claimed";
  EXPECT_EQ(Code::ActiveFiles, (std::vector<std::string>{"a.rar", "b.rar"}));
  EXPECT_TRUE(Code::InActiveFiles("a.rar"));
  EXPECT_FALSE(Code::InActiveFiles("A.RAR")) << "names are compared exactly";

  Code::RemoveFromActiveFiles("a.rar");
  EXPECT_FALSE(Code::InActiveFiles("a.rar"));
  EXPECT_TRUE(Code::AddToActiveFiles("a.rar")) << "claimable again after release";
  Code::RemoveFromActiveFiles("never.rar");
  EXPECT_EQ(Code::ActiveFiles, (std::vector<std::string>{"b.rar", "a.rar"}));
}

TEST_F(CodeModuleTest, SQLTextHelpers) {
  std::string big(20000, 'x');
  big[3] = '|';
  // Traced: the 20000 bytes lose only the one '|', which leaves 19999 'x'. No length cap applies
  // at this size.
  EXPECT_EQ(Code::CleanSQLString(big), std::string(19999, 'x'));
  EXPECT_EQ(Code::CleanSQLString("   '"), "");
  EXPECT_EQ(Code::CleanSQLString(" |[a]\"b' c "), "ab c ");
  EXPECT_EQ(Code::CleanSQLString(" \"\" x"), "x") << "blanks that lead after the cut go too";

  EXPECT_EQ(Code::BadSQLChar("plain name"), "");
  EXPECT_EQ(Code::BadSQLChar("it's|x"), "|") << "set order, not text order";
  EXPECT_EQ(Code::BadSQLChar("a]b[c"), "[");
  EXPECT_EQ(Code::BadSQLChar("say \"hi\""), "\"");

  // Pads to a width of six with leading blanks. Longer text comes back as it is, and empty text
  // gives six blanks.
  EXPECT_EQ(Code::PadNumberForSorting("12"), "    12");
  EXPECT_EQ(Code::PadNumberForSorting("123456"), "123456");
  EXPECT_EQ(Code::PadNumberForSorting("1234567"), "1234567");
  EXPECT_EQ(Code::PadNumberForSorting(""), "      ");
}

TEST_F(CodeModuleTest, OpenSetupGroupsRefusesWhileAnOpenBrowserIsBusy) {
  std::vector<std::string> shown;
  int fennickAsked = 0, orvexAsked = 0;
  bool fennickBusy = true, orvexBusy = true;
  Code::Hooks().ShowMessage = [&](const std::string& t) { shown.push_back(t); };
  Code::Hooks().ShowGroups = [&] { shown.push_back("Groups"); };
  Code::Hooks().FennickBusy = [&] {
    ++fennickAsked;
    return fennickBusy;
  };
  Code::Hooks().OrvexBusy = [&] {
    ++orvexAsked;
    return orvexBusy;
  };

  // Closed browsers are never asked, so asking cannot create them.
  Code::OpenSetupGroups();
  EXPECT_EQ(fennickAsked + orvexAsked, 0);

  // Four calls and what each shows: closed browsers give "Groups"; both open and busy give only
  // Fennick's message; Fennick free but Orvex busy gives Orvex's message; both free gives "Groups"
  // again.
  Code::fnkOpen = Code::orxOpen = true;
  Code::OpenSetupGroups();  // both busy: only Fennick's message
  fennickBusy = false;
  Code::OpenSetupGroups();
  orvexBusy = false;
  Code::OpenSetupGroups();
  EXPECT_EQ(shown,
            (std::vector<std::string>{"Groups", "Please wait until Fennick is done with what it is doing.",
                                      "Please wait until Orvex is done with what it is doing.", "Groups"}));
}

TEST_F(CodeModuleTest, OpenErrorWindowHandsItsTextsToTheWindow) {
  std::string got;
  // The hook gets title, description and error text in that order. Joining them with '|' makes any
  // swap show in the comparison.
  Code::Hooks().OpenErrorWindow = [&](const std::string& t, const std::string& d, const std::string& e) {
    got = t + "|" + d + "|" + e;
  };
  Code::OpenErrorWindow("News Server Error", "The server said:", "480 authentication required");
  EXPECT_EQ(got, "News Server Error|The server said:|480 authentication required");
}

}  // namespace
