#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QMainWindow>
#include <QProgressBar>
#include <QTest>
#include <QToolTip>
#include <QWindow>
#include <memory>
#include <string>
#include <vector>

#include "framework/BusyArrows.h"
#include "framework/Canvas.h"
#include "framework/CheckBox.h"
#include "framework/EditField.h"
#include "framework/GroupBox.h"
#include "framework/Picture.h"
#include "framework/PopupMenu.h"
#include "framework/ProgressBar.h"
#include "framework/PushButton.h"
#include "framework/StaticText.h"
#include "framework/TabPanel.h"
#include "framework/Window.h"
#include "support/GuiDriver.h"
#include "support/TestApp.h"

namespace {

using fw_test::Button;
using fw_test::Find;
using fw_test::Key;

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fw_test::EnsureApp();
    window_ = std::make_unique<fw::Window>("ControlsTest");
    window_->SetWidth(480);
    window_->SetHeight(360);
  }

  fw::Window& W() { return *window_; }

  std::unique_ptr<fw::Window> window_;
};

// ---- EditField

class EditFieldTextChangeTest : public ControlsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EditFieldTextChangeTest, FiresForCodeAndUserChangesButNotForTheSameText) {
  auto* field = new fw::EditField(&W(), "efName", 10, 10, 200, GetParam() ? 80 : 22, GetParam());
  int changes = 0;
  field->TextChange = [&] { ++changes; };

  field->SetText("alpha");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(field->Text(), "alpha");

  field->SetText("alpha");
  EXPECT_EQ(changes, 1) << "setting the same text is no change";

  field->AppendText("beta");
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(field->Text(), "alphabeta");

  fw_test::Type(field, "xy");
  EXPECT_EQ(changes, 4) << "one change per typed key";
  EXPECT_EQ(field->Text(), "alphabetaxy");

  fw_test::SetText(field, "new");
  EXPECT_EQ(changes, 5);
  EXPECT_EQ(fw_test::Text(field), "new");

  field->SetText("");
  EXPECT_EQ(changes, 6);
  EXPECT_EQ(field->Text(), "");
}

INSTANTIATE_TEST_SUITE_P(SingleAndMultiLine, EditFieldTextChangeTest, ::testing::Bool());

TEST_F(ControlsTest, MultiLineFieldTakesMacLineEndsAndTypedReturns) {
  auto* field = new fw::EditField(&W(), "efLog", 10, 10, 200, 80, true);
  field->SetText("one\rtwo\r\nthree");
  EXPECT_EQ(field->Text(), "one\ntwo\nthree");
  fw_test::Type(field, "\nfour");
  EXPECT_EQ(field->Text(), "one\ntwo\nthree\nfour");
}

TEST_F(ControlsTest, ReadOnlyAndDisabledFieldsRefuseTyping) {
  auto* readOnly = new fw::EditField(&W(), "efReadOnly", 10, 10, 200, 22);
  auto* disabled = new fw::EditField(&W(), "efDisabled", 10, 40, 200, 22);
  readOnly->SetText("fixed");
  readOnly->SetReadOnly(true);
  disabled->SetText("off");
  disabled->SetEnabled(false);

  fw_test::Type(readOnly, "x");
  fw_test::SetText(readOnly, "other");
  fw_test::Type(disabled, "x");

  EXPECT_EQ(readOnly->Text(), "fixed");
  EXPECT_EQ(disabled->Text(), "off");
  readOnly->SetText("by code");  // read-only binds the user only
  EXPECT_EQ(readOnly->Text(), "by code");
}

class EditFieldSelectionTest : public ControlsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EditFieldSelectionTest, SelectionEditsAndClipboard) {
  auto* field = new fw::EditField(&W(), "efSel", 10, 10, 200, GetParam() ? 80 : 22, GetParam());
  field->SetText("hello world");
  field->SetSelStart(6);
  field->SetSelLength(5);
  EXPECT_EQ(field->SelStart(), 6);
  EXPECT_EQ(field->SelLength(), 5);
  EXPECT_EQ(field->SelText(), "world");

  field->SetSelText("there");
  EXPECT_EQ(field->Text(), "hello there");

  field->SetSelStart(0);
  field->SetSelLength(5);
  field->Cut();
  EXPECT_EQ(field->Text(), " there");
  field->SetSelStart(static_cast<int>(field->Text().size()));
  field->Paste();
  EXPECT_EQ(field->Text(), " therehello");

  field->SetSelStart(0);
  field->SetSelLength(1);
  field->Clear();
  EXPECT_EQ(field->Text(), "therehello");
  field->Clear();  // nothing selected: nothing deleted
  EXPECT_EQ(field->Text(), "therehello");

  field->SelectAll();
  EXPECT_EQ(field->SelLength(), 10);
}

INSTANTIATE_TEST_SUITE_P(SingleAndMultiLine, EditFieldSelectionTest, ::testing::Bool());

TEST_F(ControlsTest, PasswordFieldShowsAndCopiesNothingOfTheText) {
  auto* field = new fw::EditField(&W(), "efPassword", 10, 10, 200, 22);
  auto* other = new fw::EditField(&W(), "efOther", 10, 40, 200, 22);
  field->SetPassword(true);
  fw_test::Type(field, "s3cret");

  EXPECT_EQ(field->Text(), "s3cret");
  const std::string shown = fw_test::Text(field);
  EXPECT_EQ(shown.find("s3cret"), std::string::npos);
  EXPECT_FALSE(shown.empty());

  other->SetText("clip");
  other->SelectAll();
  other->Copy();
  field->SelectAll();
  field->Copy();
  other->SetText("");
  other->Paste();
  EXPECT_EQ(other->Text(), "clip") << "a password must never reach the clipboard";
}

struct ContextClickCase {
  const char* label;
  bool multiline;
  Button button;
  int modifiers;
};

void PrintTo(const ContextClickCase& c, std::ostream* os) { *os << c.label; }

class EditFieldContextClickTest : public ControlsTest,
                                  public ::testing::WithParamInterface<ContextClickCase> {};

TEST_P(EditFieldContextClickTest, ConsumedClickKeepsTheSelection) {
  const ContextClickCase& tc = GetParam();
  auto* field = new fw::EditField(&W(), "efList", 10, 10, 200, tc.multiline ? 80 : 22, tc.multiline);
  field->SetText("one two three");
  field->SetSelStart(4);
  field->SetSelLength(3);
  bool contextual = false;
  int downs = 0;
  field->MouseDown = [&](int, int) {
    ++downs;
    contextual = field->IsContextualClick();
    return true;
  };

  fw_test::ClickAt(field, 5, 5, tc.button, tc.modifiers);

  EXPECT_EQ(downs, 1);
  EXPECT_TRUE(contextual);
  EXPECT_EQ(field->SelText(), "two");
  EXPECT_EQ(field->SelStart(), 4);
}

INSTANTIATE_TEST_SUITE_P(
    Clicks, EditFieldContextClickTest,
    ::testing::Values(ContextClickCase{"RightSingle", false, Button::Right, fw_test::NoModifier},
                      ContextClickCase{"ControlLeftSingle", false, Button::Left, fw_test::ControlKey},
                      ContextClickCase{"RightMulti", true, Button::Right, fw_test::NoModifier},
                      ContextClickCase{"ControlLeftMulti", true, Button::Left, fw_test::ControlKey}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ControlsTest, ClickNotConsumedReachesTheField) {
  auto* field = new fw::EditField(&W(), "efPlain", 10, 10, 200, 22);
  field->SetText("one two three");
  field->SetSelStart(4);
  field->SetSelLength(3);
  bool contextual = true;
  field->MouseDown = [&](int, int) {
    contextual = field->IsContextualClick();
    return false;
  };

  fw_test::ClickAt(field, 2, 10);

  EXPECT_FALSE(contextual);
  EXPECT_EQ(field->SelLength(), 0) << "a plain click places the caret";
}

// ---- StaticText

TEST_F(ControlsTest, StaticTextDeliversTheReleaseOnlyAfterAClaimedPress) {
  auto* link = new fw::StaticText(&W(), "stLink", 10, 10, 120, 16, "www.example.org");
  bool claim = true;
  std::vector<std::pair<int, int>> ups;
  link->MouseDown = [&](int, int) { return claim; };
  link->MouseUp = [&](int x, int y) { ups.emplace_back(x, y); };

  fw_test::PressAt(link, 5, 5);
  fw_test::ReleaseAt(link, 300, -40);  // dragged off the label before letting go
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_EQ(ups[0], std::make_pair(300, -40));

  claim = false;
  fw_test::ClickAt(link, 5, 5);
  EXPECT_EQ(ups.size(), 1u);
}

TEST_F(ControlsTest, StaticTextShowsPlainTextWithMacLineEnds) {
  auto* label = new fw::StaticText(&W(), "stInfo", 10, 10, 200, 40);
  label->SetMultiline(true);
  label->SetText("<b>bold?</b>\rsecond");
  EXPECT_EQ(label->Text(), "<b>bold?</b>\nsecond");
  EXPECT_EQ(fw_test::Text(label), "<b>bold?</b>\nsecond");
  label->SetTextColor(0x123456);
  EXPECT_EQ(label->TextColor(), 0x123456u);
}

// A label whose text is cut off shows the whole text in its tooltip, and only then: as it is made, as its
// text, size (also a window's resize through its locks) and font change; a help tag the window gave it stays.
TEST_F(ControlsTest, StaticTextShowsItsWholeTextAsTooltipOnlyWhileItIsCut) {
  const std::string longText = "Done, 2 files created; 1 article missing on the server.";
  struct Case {
    const char* what;
    bool multiline;
    int width, height;
    std::string text;
    bool cut;
  };
  const std::vector<Case> cases = {
      {"fits", false, 400, 20, "All done!", false},
      {"too wide", false, 120, 20, longText, true},
      {"two lines in the height of one", false, 400, 16, "One\rTwo", true},
      {"wrapped with room", true, 200, 80, longText, false},
      {"wrapped, too low", true, 120, 16, longText, true},
      {"empty", false, 10, 10, "", false},
  };
  W().Show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made with its text, and given it afterwards.
    for (bool later : {false, true}) {
      auto* label = new fw::StaticText(&W(), "st", 10, 10, c.width, c.height, later ? "" : c.text);
      label->SetMultiline(c.multiline);
      if (later) label->SetText(c.text);
      EXPECT_EQ(label->TextCut(), c.cut);
      EXPECT_EQ(label->HelpTag(), c.cut ? label->Text() : "");
    }
  }

  auto* status = new fw::StaticText(&W(), "stStatus", 10, 100, 120, 20, longText);
  status->SetLocks(fw::LockLeft | fw::LockTop | fw::LockRight);
  EXPECT_EQ(status->HelpTag(), longText);
  W().SetWidth(800);
  EXPECT_EQ(status->Width(), 440);
  EXPECT_EQ(status->HelpTag(), "");
  W().SetWidth(480);
  EXPECT_EQ(status->HelpTag(), longText);
  status->SetText("Ready");
  EXPECT_EQ(status->HelpTag(), "");
  status->SetTextSize(60);
  EXPECT_TRUE(status->TextCut());
  EXPECT_EQ(status->HelpTag(), "Ready");
  status->SetTextSize(10);
  EXPECT_EQ(status->HelpTag(), "");

  auto* tagged = new fw::StaticText(&W(), "stMB", 10, 140, 40, 20, "0");
  tagged->SetHelpTag("Megabytes Downloaded");
  tagged->SetText("1,234,567.8 of 9,876,543.2");
  ASSERT_TRUE(tagged->TextCut());
  EXPECT_EQ(tagged->HelpTag(), "Megabytes Downloaded");
}

// Tooltips show in a window without the keyboard too (the picture viewer leaves it to its browser): the
// pointer resting on a cut text there shows the whole text.
TEST_F(ControlsTest, ATooltipShowsInAWindowWithoutTheKeyboard) {
  const std::string longText = "Filename: a picture with a name far longer than the status line.jpg";
  auto* status = new fw::StaticText(&W(), "stStatus", 10, 10, 120, 20, longText);
  ASSERT_TRUE(status->TextCut());
  W().Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(W().Widget()));
  fw::Window other("Other");
  other.Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(other.Widget()));
  ASSERT_FALSE(W().Widget()->isActiveWindow());

  QWindow* window = W().Widget()->windowHandle();
  const QPoint on = status->Widget()->mapTo(W().Widget(), status->Widget()->rect().center());
  QTest::mouseMove(window, on);
  EXPECT_TRUE(fw_test::RunUntil([] { return QToolTip::isVisible(); }));
  EXPECT_EQ(QToolTip::text().toStdString(), longText);
  QToolTip::hideText();
}

// ---- PopupMenu

TEST_F(ControlsTest, PopupAddingRowsChoosesNothing) {
  auto* popup = new fw::PopupMenu(&W(), "puServer", 10, 10, 150, 22);
  int changes = 0;
  popup->Change = [&] { ++changes; };

  popup->AddRow("news.one.example");
  popup->AddRow("news.two.example", 42);

  EXPECT_EQ(changes, 0);
  EXPECT_EQ(popup->ListIndex(), -1);
  EXPECT_EQ(popup->ListCount(), 2);
  EXPECT_EQ(popup->List(1), "news.two.example");
  EXPECT_EQ(popup->RowTag(1), 42);
  EXPECT_EQ(popup->RowTag(0), 0);
  EXPECT_EQ(fw_test::Text(popup), "");
}

TEST_F(ControlsTest, PopupChangeFiresForCodeAndUserChoices) {
  auto* popup = new fw::PopupMenu(&W(), "puGroup", 10, 10, 150, 22);
  for (const char* row : {"a", "b", "c", "d"}) popup->AddRow(row);
  std::vector<int> seen;
  popup->Change = [&] { seen.push_back(popup->ListIndex()); };

  popup->SetListIndex(2);
  popup->SetListIndex(2);  // no move, no change
  popup->SetListIndex(-1);
  popup->SetListIndex(7);  // no such row: ignored
  EXPECT_TRUE(fw_test::Choose(popup, "b"));
  EXPECT_TRUE(fw_test::Choose(popup, 1));  // the same row again
  EXPECT_EQ(seen, (std::vector<int>{2, -1, 1}));
  EXPECT_EQ(fw_test::Text(popup), "b");

  popup->SetEnabled(false);
  EXPECT_FALSE(fw_test::Choose(popup, "d"));
  EXPECT_EQ(popup->ListIndex(), 1);
}

TEST_F(ControlsTest, PopupRemovingRows) {
  auto* popup = new fw::PopupMenu(&W(), "puType", 10, 10, 150, 22);
  for (const char* row : {"a", "b", "c", "d"}) popup->AddRow(row);
  popup->SetListIndex(2);
  int changes = 0;
  popup->Change = [&] { ++changes; };

  popup->RemoveRow(0);  // before the chosen row: same row stays chosen
  EXPECT_EQ(popup->ListIndex(), 1);
  EXPECT_EQ(popup->Text(), "c");
  EXPECT_EQ(changes, 0);

  popup->RemoveRow(1);  // the chosen row itself
  EXPECT_EQ(popup->ListIndex(), -1);
  EXPECT_EQ(changes, 1);

  popup->SetListIndex(0);
  popup->DeleteAllRows();
  EXPECT_EQ(popup->ListCount(), 0);
  EXPECT_EQ(popup->ListIndex(), -1);
  EXPECT_EQ(changes, 3);

  popup->AddRow("again");
  EXPECT_EQ(popup->ListIndex(), -1);
  EXPECT_EQ(changes, 3);
}

// ---- CheckBox

TEST_F(ControlsTest, CheckBoxActionFiresForCodeAndClicks) {
  auto* box = new fw::CheckBox(&W(), "cbAuto", 10, 10, 250, 20, "Download & repair");
  int actions = 0;
  box->Action = [&] { ++actions; };

  box->SetValue(true);
  EXPECT_EQ(actions, 1);
  box->SetValue(true);
  EXPECT_EQ(actions, 1);

  fw_test::Check(box, false);
  EXPECT_FALSE(box->Value());
  EXPECT_EQ(actions, 2);

  fw_test::Click(box);
  EXPECT_TRUE(box->Value());
  EXPECT_EQ(actions, 3);

  box->SetEnabled(false);
  fw_test::Click(box);
  EXPECT_TRUE(box->Value());
  EXPECT_EQ(actions, 3);
  EXPECT_EQ(fw_test::Text(box), "Download & repair");
}

// ---- PushButton

TEST_F(ControlsTest, ButtonClickAndPushHonourEnabled) {
  auto* button = new fw::PushButton(&W(), "pbStart", 10, 10, 80, 24, "Start & Go");
  int actions = 0;
  button->Action = [&] { ++actions; };

  fw_test::Click(button);
  button->Push();
  EXPECT_EQ(actions, 2);

  button->SetEnabled(false);
  fw_test::Click(button);
  button->Push();
  EXPECT_EQ(actions, 2);
  EXPECT_FALSE(fw_test::IsEnabled(button));
  EXPECT_EQ(button->Caption(), "Start & Go");
  EXPECT_EQ(fw_test::Text(button), "Start & Go");
}

struct KeyCase {
  const char* label;
  Key key;
  bool fromMultiLine;  // the key is pressed in a multi-line field rather than a single-line one
  bool defaultEnabled;
  bool cancelEnabled;
  int wantDefault;
  int wantCancel;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.label; }

class ButtonKeyTest : public ControlsTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ButtonKeyTest, ReturnAndEscapeReachTheRightButton) {
  const KeyCase& tc = GetParam();
  auto* ok = new fw::PushButton(&W(), "pbOK", 300, 300, 80, 24, "OK");
  auto* cancel = new fw::PushButton(&W(), "pbCancel", 200, 300, 80, 24, "Cancel");
  auto* line = new fw::EditField(&W(), "efName", 10, 10, 200, 22);
  auto* text = new fw::EditField(&W(), "efNotes", 10, 40, 200, 80, true);
  ok->SetDefault(true);
  cancel->SetCancel(true);
  ok->SetEnabled(tc.defaultEnabled);
  cancel->SetEnabled(tc.cancelEnabled);
  int okActions = 0, cancelActions = 0;
  ok->Action = [&] { ++okActions; };
  cancel->Action = [&] { ++cancelActions; };

  fw::EditField* target = tc.fromMultiLine ? text : line;
  ASSERT_TRUE(fw_test::Activate(W()));
  target->SetFocus();
  fw_test::PressKey(target, tc.key);

  EXPECT_EQ(okActions, tc.wantDefault);
  EXPECT_EQ(cancelActions, tc.wantCancel);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ButtonKeyTest,
    ::testing::Values(KeyCase{"Return", Key::Return, false, true, true, 1, 0},
                      KeyCase{"KeypadEnter", Key::Enter, false, true, true, 1, 0},
                      KeyCase{"Escape", Key::Escape, false, true, true, 0, 1},
                      KeyCase{"ReturnDefaultDisabled", Key::Return, false, false, true, 0, 0},
                      KeyCase{"EscapeCancelDisabled", Key::Escape, false, true, false, 0, 0},
                      KeyCase{"ReturnInMultiLineIsANewLine", Key::Return, true, true, true, 0, 0},
                      KeyCase{"EscapeInMultiLine", Key::Escape, true, true, true, 0, 1}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ControlsTest, ButtonDefaultAndCancelCanBeWithdrawn) {
  auto* ok = new fw::PushButton(&W(), "pbOK", 300, 300, 80, 24, "OK");
  auto* line = new fw::EditField(&W(), "efName", 10, 10, 200, 22);
  int actions = 0;
  ok->Action = [&] { ++actions; };
  ok->SetDefault(true);
  ok->SetCancel(true);
  ok->SetDefault(false);
  ok->SetCancel(false);
  ASSERT_TRUE(fw_test::Activate(W()));
  line->SetFocus();
  fw_test::PressKey(line, Key::Return);
  fw_test::PressKey(line, Key::Escape);
  EXPECT_EQ(actions, 0);
}

// A highlighted button is drawn otherwise and stays the same button: it takes a click highlighted or
// not, and its plain look comes back whole.
TEST_F(ControlsTest, ButtonHighlightChangesItsLookOnly) {
  auto* button = new fw::PushButton(&W(), "pbNext", 10, 10, 100, 24, "Next");
  int actions = 0;
  button->Action = [&] { ++actions; };
  W().Show();
  const auto look = [&] { return button->Widget()->grab().toImage(); };
  const QImage plain = look();
  EXPECT_FALSE(button->Highlighted());

  button->SetHighlighted(true);
  EXPECT_TRUE(button->Highlighted());
  EXPECT_NE(look(), plain);
  EXPECT_TRUE(fw_test::IsVisible(button));
  fw_test::ClickOnPlace(button);
  EXPECT_EQ(actions, 1);

  button->SetHighlighted(false);
  EXPECT_FALSE(button->Highlighted());
  EXPECT_EQ(look(), plain);
  fw_test::ClickOnPlace(button);
  EXPECT_EQ(actions, 2);
}

TEST_F(ControlsTest, ButtonTakesDroppedFilesOnlyWhenAccepting) {
  auto* button = new fw::PushButton(&W(), "pbDrop", 10, 10, 120, 60, "Drop files here");
  std::vector<std::vector<std::string>> drops;
  button->DropObject = [&](const std::vector<std::string>& paths) { drops.push_back(paths); };
  const std::vector<std::string> files = {"/tmp/set/movie.nzb", "/tmp/set/with space.par2", "/tmp/set/noext"};

  EXPECT_FALSE(fw_test::DropFiles(button, files));
  EXPECT_TRUE(drops.empty());

  button->SetAcceptFileDrop(true);
  EXPECT_TRUE(fw_test::DropFiles(button, files));
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0], files);
}

// ---- ProgressBar

struct ProgressCase {
  int64_t maximum;
  int64_t value;
  int64_t want;
};

void PrintTo(const ProgressCase& c, std::ostream* os) {
  *os << "maximum " << c.maximum << ", value " << c.value;
}

class ProgressBarTest : public ControlsTest, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(ProgressBarTest, ValueStaysWithinRange) {
  auto* bar = new fw::ProgressBar(&W(), "pbProgress", 10, 10, 200, 16);
  bar->SetMaximum(GetParam().maximum);
  bar->SetValue(GetParam().value);
  EXPECT_EQ(bar->Value(), GetParam().want);
  bar->Refresh();
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgressBarTest,
                         ::testing::Values(ProgressCase{100, 50, 50}, ProgressCase{100, 150, 100},
                                           ProgressCase{100, -5, 0}, ProgressCase{0, 5, 0},
                                           ProgressCase{-10, 5, 0},
                                           ProgressCase{10'000'000'000, 7'500'000'000, 7'500'000'000},
                                           ProgressCase{10'000'000'000, 20'000'000'000, 10'000'000'000}));

TEST_F(ControlsTest, ProgressLoweringTheMaximumPullsTheValueDown) {
  auto* bar = new fw::ProgressBar(&W(), "pbProgress", 10, 10, 200, 16);
  bar->SetMaximum(1000);
  bar->SetValue(800);
  bar->SetMaximum(300);
  EXPECT_EQ(bar->Value(), 300);
}

// Many moves within one handler reach Qt once, as the last of them; Refresh shows it at once for a
// handler that runs long.
TEST_F(ControlsTest, ProgressShowsItsLastValuePerTurnOrAtRefresh) {
  auto* bar = new fw::ProgressBar(&W(), "pbProgress", 10, 10, 200, 16);
  auto* shown = static_cast<QProgressBar*>(bar->Widget());
  W().Show();
  fw_test::ProcessEvents();
  for (int v = 1; v <= 100; ++v) bar->SetValue(v % 2 ? 100 : 0);
  EXPECT_EQ(shown->value(), 0);
  bar->SetValue(40);
  bar->Refresh();
  EXPECT_EQ(shown->value(), 40);
  bar->SetMaximum(1000);
  bar->SetValue(700);
  fw_test::ProcessEvents();
  EXPECT_EQ(shown->maximum(), 1000);
  EXPECT_EQ(shown->value(), 700);
}

// ---- TabPanel

TEST_F(ControlsTest, TabPageKeepsWindowCoordinatesAndShowsWithItsPage) {
  auto* tabs = new fw::TabPanel(&W(), "tpSettings", 20, 30, 400, 260);
  tabs->SetTabs({"General", "Servers & Groups"});
  auto* onFirst = new fw::CheckBox(&W(), "cbFirst", 40, 90, 150, 20, "First");
  auto* onSecond = new fw::PushButton(&W(), "pbSecond", 60, 120, 80, 24, "Second");
  auto* hidden = new fw::StaticText(&W(), "stHidden", 60, 160, 80, 16, "hidden");
  hidden->SetVisible(false);
  int changes = 0;
  tabs->Change = [&] { ++changes; };

  tabs->AddToPage(0, onFirst);
  tabs->AddToPage(1, onSecond);
  tabs->AddToPage(1, hidden);
  W().Show();
  fw_test::ProcessEvents();

  EXPECT_EQ(fw_test::PositionInWindow(onFirst), (fw_test::Point{40, 90}));
  EXPECT_EQ(fw_test::PositionInWindow(onSecond), (fw_test::Point{60, 120}));
  // The control's own position reads and moves in window coordinates too.
  EXPECT_EQ(onSecond->Left(), 60);
  EXPECT_EQ(onSecond->Top(), 120);
  onFirst->SetLeft(44);
  fw_test::ProcessEvents();
  EXPECT_EQ(fw_test::PositionInWindow(onFirst), (fw_test::Point{44, 90}));
  onFirst->SetLeft(40);
  EXPECT_EQ(tabs->Value(), 0);
  EXPECT_TRUE(fw_test::IsVisible(onFirst));
  EXPECT_FALSE(fw_test::IsVisible(onSecond));

  tabs->SetValue(1);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(fw_test::IsVisible(onFirst));
  EXPECT_TRUE(fw_test::IsVisible(onSecond));
  EXPECT_FALSE(fw_test::IsVisible(hidden)) << "a hidden control stays hidden on its page";
  EXPECT_EQ(fw_test::Text(tabs), "Servers & Groups");

  int actions = 0;
  onSecond->Action = [&] { ++actions; };
  fw_test::Click(onSecond);
  EXPECT_EQ(actions, 1);
}

// ---- Picture, Canvas, BusyArrows, GroupBox

std::string Ppm(int width, int height) {
  std::string s = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  s.append(static_cast<size_t>(width) * height * 3, '\x7f');
  return s;
}

TEST_F(ControlsTest, PictureReadsImagesAndRefusesOthers) {
  const fw::Picture picture = fw::Picture::FromBytes(Ppm(40, 20));
  ASSERT_FALSE(picture.IsNull());
  EXPECT_EQ(picture.Width(), 40);
  EXPECT_EQ(picture.Height(), 20);

  EXPECT_TRUE(fw::Picture::FromBytes("not an image at all").IsNull());
  EXPECT_TRUE(fw::Picture::Open("/nonexistent/picture.jpg").IsNull());
  EXPECT_TRUE(fw::Picture().IsNull());
  EXPECT_EQ(fw::Picture().Width(), 0);
}

struct PlacementCase {
  int pictureWidth, pictureHeight;
  fw::Canvas::Placement want;
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.pictureWidth << "x" << c.pictureHeight; }

class CanvasPlacementTest : public ControlsTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(CanvasPlacementTest, PictureIsFittedKeepingItsProportions) {
  const PlacementCase& tc = GetParam();
  auto* canvas = new fw::Canvas(&W(), "cvPicture", 0, 0, 200, 100);
  canvas->SetPicture(fw::Picture::FromBytes(Ppm(tc.pictureWidth, tc.pictureHeight)));
  const fw::Canvas::Placement at = canvas->PicturePlacement();
  EXPECT_EQ(at.left, tc.want.left);
  EXPECT_EQ(at.top, tc.want.top);
  EXPECT_EQ(at.width, tc.want.width);
  EXPECT_EQ(at.height, tc.want.height);
  canvas->Refresh();
}

INSTANTIATE_TEST_SUITE_P(Cases, CanvasPlacementTest,
                         ::testing::Values(PlacementCase{400, 100, {0, 25, 200, 50}},  // wide
                                           PlacementCase{100, 400, {87, 0, 25, 100}},  // tall
                                           PlacementCase{50, 20, {75, 40, 50, 20}}));  // small: not enlarged

TEST_F(ControlsTest, CanvasWithoutPictureHasNoPlacement) {
  auto* canvas = new fw::Canvas(&W(), "cvPicture", 0, 0, 200, 100);
  canvas->SetPicture(fw::Picture::FromBytes(Ppm(10, 10)));
  canvas->SetPicture(fw::Picture());
  EXPECT_EQ(canvas->PicturePlacement().width, 0);
}

struct SpinCase {
  bool visible, enabled, spinning;
};

void PrintTo(const SpinCase& c, std::ostream* os) {
  *os << (c.visible ? "visible" : "hidden") << (c.enabled ? " enabled" : " disabled");
}

class BusyArrowsTest : public ControlsTest, public ::testing::WithParamInterface<SpinCase> {};

TEST_P(BusyArrowsTest, TurnsOnlyWhileVisibleAndEnabled) {
  auto* arrows = new fw::BusyArrows(&W(), "baBusy", 10, 10, 16, 16);
  W().Show();
  arrows->SetVisible(GetParam().visible);
  arrows->SetEnabled(GetParam().enabled);
  EXPECT_EQ(arrows->Spinning(), GetParam().spinning);
  arrows->SetVisible(true);
  arrows->SetEnabled(true);
  EXPECT_TRUE(arrows->Spinning());
}

INSTANTIATE_TEST_SUITE_P(Cases, BusyArrowsTest,
                         ::testing::Values(SpinCase{true, true, true}, SpinCase{false, true, false},
                                           SpinCase{true, false, false}));

TEST_F(ControlsTest, GroupBoxDoesNotCoverControlsMadeBeforeIt) {
  auto* button = new fw::PushButton(&W(), "pbInside", 30, 40, 80, 24, "Inside");
  auto* group = new fw::GroupBox(&W(), "gbOptions", 10, 10, 200, 100, "Options & more");
  int actions = 0;
  button->Action = [&] { ++actions; };
  W().Show();
  EXPECT_EQ(fw_test::Text(group), "Options & more");
  fw_test::ClickInWindow(W(), 60, 52);
  EXPECT_EQ(actions, 1);
}

// ---- GUI driver

TEST_F(ControlsTest, DriverFindFailsClearlyForMissingOrMistypedControls) {
  new fw::PushButton(&W(), "pbStart", 10, 10, 80, 24, "Start");
  EXPECT_NE(Find<fw::PushButton>(W(), "pbStart"), nullptr);
  // The failure checks below may only see statics.
  static fw::Window* window;
  window = &W();
  EXPECT_NONFATAL_FAILURE(EXPECT_THROW(Find<fw::PushButton>(*window, "pbMissing"), std::runtime_error),
                          "no control named \"pbMissing\"");
  EXPECT_NONFATAL_FAILURE(EXPECT_THROW(Find<fw::EditField>(*window, "pbStart"), std::runtime_error),
                          "not of the expected type");
}

}  // namespace
