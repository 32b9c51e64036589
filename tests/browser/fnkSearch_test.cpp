// The find window: searching down and up from the selection, at the ends, case and quotes, the
// browser closed, and the text and frame kept in Settings_fnkSearch.
#include "browser/fnkSearch.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "browser/BrowserCommandsTestSupport.h"
#include "framework/EditField.h"
#include "framework/PushButton.h"
#include "framework/StaticText.h"
#include "support/GuiDriver.h"

namespace {

using browser_test::SubjectRow;

class fnkSearchTest : public browser_test::BrowserTest {
 protected:
  // Rows 0-4; "two" is in rows 1, 2 and 4, in several cases.
  Fennick& Browser() {
    return OpenBrowser({SubjectRow("Alpha one", "10"), SubjectRow("beta TWO", "11"),
                        SubjectRow("Gamma two", "12"), SubjectRow("delta", "13"),
                        SubjectRow("it's two o'clock", "14")});
  }
  fnkSearch& Find(const std::string& text) {
    fnkSearch& f = fw::Single<fnkSearch>::Get();
    f.efText->SetText(text);
    return f;
  }
};

struct SearchCase {
  const char* name;
  int selected;  // -1: none
  bool down;
  const char* text;
  const char* status;
  int selectedAfter;
};

TEST_F(fnkSearchTest, FindsTheNextMatchInEitherDirectionWithoutWrapping) {
  const SearchCase cases[] = {
      {"none selected: down starts at the top", -1, true, "two", "Found on line 1", 1},
      {"none selected: up finds nothing", -1, false, "two", "Not found.", -1},
      {"the selected row itself is skipped", 1, true, "two", "Found on line 2", 2},
      {"up from below", 3, false, "two", "Found on line 2", 2},
      {"last row selected: down ends", 4, true, "two", "Not found.", 4},
      {"first row selected: up ends", 0, false, "alpha", "Not found.", 0},
      {"a match in the first row is line 0", 2, false, "ALPHA", "Found on line 0", 0},
      {"case does not matter", -1, true, "gamma TWO", "Found on line 2", 2},
      {"a quote in the text", 0, true, "it's two", "Found on line 4", 4},
      {"only the subject is searched", -1, true, "poster", "Not found.", -1},
      {"an empty text matches nothing", -1, true, "", "Not found.", -1},
  };
  Fennick& w = Browser();
  for (const SearchCase& c : cases) {
    w.list->SetListIndex(c.selected);
    fnkSearch& f = Find(c.text);
    if (c.down) {
      fw_test::Click(f.pbSearchDown);
    } else {
      fw_test::Click(f.pbSearchUp);
    }
    EXPECT_EQ(f.stStatus->Text(), c.status) << c.name;
    EXPECT_EQ(w.list->ListIndex(), c.selectedAfter) << c.name;
    EXPECT_EQ(w.list->SelectedCount(), c.selectedAfter < 0 ? 0 : 1) << c.name;
  }
}

TEST_F(fnkSearchTest, EachClickMovesToTheNextMatchUntilNoneIsLeft) {
  Fennick& w = Browser();
  fnkSearch& f = Find("two");
  std::vector<std::string> seen;
  for (int i = 0; i < 4; ++i) {
    f.pbSearchDown_Action();
    seen.push_back(f.stStatus->Text());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Found on line 1", "Found on line 2", "Found on line 4",
                                            "Not found."}));
  EXPECT_EQ(w.list->ListIndex(), 4);
  seen.clear();
  for (int i = 0; i < 3; ++i) {
    f.pbSearchUp_Action();
    seen.push_back(f.stStatus->Text());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Found on line 2", "Found on line 1", "Not found."}));
}

TEST_F(fnkSearchTest, AccentedLettersMatchInEitherCase) {
  Fennick& w = OpenBrowser({SubjectRow("plain cafe", "10"), SubjectRow("CAF\u00c9 NOIR", "11"),
                            SubjectRow("\u00e9t\u00e9 \u00e0 Paris", "12")});
  const std::pair<const char*, const char*> cases[] = {
      {"caf\u00e9", "Found on line 1"},
      {"\u00c9T\u00c9 \u00c0", "Found on line 2"},
      {"caf\u00c9 noir", "Found on line 1"},
  };
  for (const auto& [text, status] : cases) {
    w.list->SetListIndex(-1);
    fnkSearch& f = Find(text);
    f.pbSearchDown_Action();
    EXPECT_EQ(f.stStatus->Text(), status) << text;
  }
}

TEST_F(fnkSearchTest, AnEmptyListFindsNothing) {
  Fennick& w = OpenBrowser({});
  fnkSearch& f = Find("two");
  f.pbSearchDown_Action();
  EXPECT_EQ(f.stStatus->Text(), "Not found.");
  f.pbSearchUp_Action();
  EXPECT_EQ(f.stStatus->Text(), "Not found.");
  EXPECT_EQ(w.list->ListCount(), 0);
}

TEST_F(fnkSearchTest, AClosedBrowserIsNeverOpenedAgain) {
  Browser().Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  ASSERT_FALSE(Code::fnkOpen);
  fnkSearch& f = Find("two");
  for (fw::PushButton* b : {f.pbSearchDown, f.pbSearchUp}) {
    fw_test::Click(b);
    EXPECT_EQ(f.stStatus->Text(), "Please open Fennick first and select a group.");
  }
  EXPECT_FALSE(Code::fnkOpen);
  EXPECT_EQ(fw::Single<Fennick>::Peek(), nullptr);
}

TEST_F(fnkSearchTest, TextAndFrameComeBackAtTheNextOpening) {
  {
    fnkSearch& f = fw::Single<fnkSearch>::Get();
    EXPECT_EQ(f.efText->Text(), "Enter text to fnd here");
    EXPECT_EQ(f.Title(), "Find in Fennick List");
    f.efText->SetText("Bob's \"best\" pics");
    f.SetFrame(150, 120, 130, 400);
    f.Close();
  }
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(Column("Select SearchText || '|' || Top || '|' || Left || '|' || Height || '|' || Width "
                   "from Settings_fnkSearch"),
            (std::vector<std::string>{"Bob's \"best\" pics|150|120|130|400"}));

  fnkSearch& again = fw::Single<fnkSearch>::Get();
  EXPECT_EQ(again.efText->Text(), "Bob's \"best\" pics");
  EXPECT_EQ(again.Top(), 150);
  EXPECT_EQ(again.Left(), 120);
  EXPECT_EQ(again.Height(), 130);
  EXPECT_EQ(again.Width(), 400);
}

TEST_F(fnkSearchTest, AWindowClosedAboveTheScreenTopKeepsTheStoredRow) {
  fnkSearch& f = fw::Single<fnkSearch>::Get();
  f.efText->SetText("changed");
  f.SetFrame(0, 120, 130, 400);
  if (f.Top() >= 1) GTEST_SKIP() << "the window system moved the window below the top";
  f.Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(One("Select SearchText || '|' || Top from Settings_fnkSearch"), "Enter text to fnd here|100");
}

}  // namespace
