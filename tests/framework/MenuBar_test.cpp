/*
 * Tests fw::MenuBar by adding items by name into named menus and checking that an enabling pass
 * and Choose route each item to the front window's handler first and then the application's. A
 * single RecordingApp serves every test in the process. Its handlers and hooks survive from one
 * test to the next, so each test prefixes its item names through N(), and TearDown clears the
 * shared hooks. Windows attach to the fixture's bar and each shows it as its own QMenuBar. Further
 * tests cover shortcut text mapping, the quit item, Edit items that act on the focused field, and
 * ContextualMenu both through a responder and as a real popup.
 */
#include "framework/MenuBar.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/Application.h"
#include "framework/ContextualMenu.h"
#include "framework/EditField.h"
#include "framework/UIContext.h"
#include "framework/Window.h"
#include "support/TestApp.h"

namespace {

using Texts = std::vector<std::string>;

// The application object the menu bar talks to; it records its own enabling pass.
class RecordingApp final : public fw::Application {
 public:
  using fw::Application::Application;
  // Set by a test to observe or change the application's part of the enabling pass; TearDown
  // resets it because the application object outlives every test.
  std::function<void()> enableHook;
  // Called during EnablePass; FrontWindowEnablesAfterTheApplication shows this runs before the
  // front window's override.
  void Event_EnableMenuItems() override {
    if (enableHook) enableHook();
  }
};

// The lambda runs once per process, so every test shares this one application object; argc and
// argv are static so they outlive the object that receives them.
RecordingApp& App() {
  // EnsureApp sets up offscreen Qt; the newest application object is the one Instance() returns.
  static RecordingApp* app = [] {
    fw_test::EnsureApp();
    static int argc = 1;
    static char name[] = "MenuBar_test";
    static char* argv[] = {name, nullptr};
    return new RecordingApp(argc, argv);
  }();
  return *app;
}

class TestWindow final : public fw::Window {
 public:
  TestWindow() : fw::Window("TestWindow") {}
  std::function<void()> enableHook;
  void Event_EnableMenuItems() override {
    if (enableHook) enableHook();
  }
};

class MenuBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fails if any other application object was created after App(), since Instance() would then
    // return that one.
    ASSERT_EQ(fw::Application::Instance(), &App());
    // Application handlers outlive a test, so every test's item names are its own.
    prefix_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Every test starts with File at menu index 0 and Edit at index 1, which the WindowMenu
    // indices below rely on.
    bar_.AddMenu("FileMenu", "&File");
    bar_.AddMenu("EditMenu", "&Edit");
  }
  // The hook and the contextual menu responder are process-wide, so leaving either set would leak
  // into the next test.
  void TearDown() override {
    App().enableHook = nullptr;
    fw::ContextualMenu::SetResponder(nullptr);
  }

  // For example, N("Undo") in FindsItemsByNameAcrossMenus gives
  // "FindsItemsByNameAcrossMenus.Undo".
  std::string N(const std::string& name) const { return prefix_ + "." + name; }

  // Windows are destroyed before bar_, so their menu bars detach from a live model.
  TestWindow* NewWindow(bool attach = true) {
    // attach=false leaves the window without any menu bar, as the popup test needs.
    windows_.push_back(std::make_unique<TestWindow>());
    TestWindow* w = windows_.back().get();
    if (attach) w->SetMenuBar(&bar_);
    return w;
  }

  // The ASSERTs here only return from this helper on failure; gtest still records the failure
  // against the calling test.
  static void BringToFront(TestWindow* w) {
    // Activation arrives asynchronously; it is what runs the enabling pass for shortcuts.
    w->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w->Widget()));
    ASSERT_EQ(fw::Window::FrontWindow(), w);
  }

  // Menus appear in the order they were added to the bar: 0 is File, 1 is Edit, 2 is a later
  // WindowMenu; yields nullptr when the window has no QMenuBar or the index is past its end.
  static QMenu* WindowMenu(TestWindow* w, int index) {
    auto* mb = qobject_cast<QMenuBar*>(w->Widget()->menuWidget());
    if (!mb || index >= mb->actions().size()) return nullptr;
    return mb->actions().at(index)->menu();
  }

  fw::MenuBar bar_;
  // Declared after bar_ so that reverse member destruction removes the windows first.
  std::vector<std::unique_ptr<TestWindow>> windows_;
  std::string prefix_;
};

// Cmd or Command maps to Ctrl, Option or Alt to Alt, and the Mac Control to Meta. Case, spaces and
// input order don't matter, so "Shift+Cmd+N" gives "Ctrl+Shift+N". An unknown modifier, an unknown
// key or a missing key gives "".
TEST(MenuBarShortcut, MapsTheOriginalFormToPortableText) {
  struct Case {
    const char* original;
    const char* expected;
  };
  const Case cases[] = {
      {"Cmd+Z", "Ctrl+Z"},
      {"Cmd+Shift+N", "Ctrl+Shift+N"},
      {"Cmd+Q", "Ctrl+Q"},
      {"cmd+shift+n", "Ctrl+Shift+N"},
      {"Shift+Cmd+N", "Ctrl+Shift+N"},
      {"Command+Option+K", "Ctrl+Alt+K"},
      {"Cmd+Alt+K", "Ctrl+Alt+K"},
      {"Control+K", "Meta+K"},  // the Mac Control key must not collide with Cmd
      {"Cmd+Control+K", "Meta+Ctrl+K"},
      {"Z", "Ctrl+Z"},  // a lone key means Cmd and the key
      {"z", "Ctrl+Z"},
      {"F5", "F5"},
      {"Cmd+F5", "Ctrl+F5"},
      {"Cmd+,", "Ctrl+,"},
      {"Cmd++", "Ctrl++"},
      {"Cmd+-", "Ctrl+-"},
      {"Cmd+Delete", "Ctrl+Del"},
      {" Cmd + W ", "Ctrl+W"},
      {"", ""},
      {"Cmd+", ""},
      {"Hyper+K", ""},
      {"Cmd+Bogus", ""},
  };
  // Streaming the input into the failure message identifies which row failed.
  for (const Case& c : cases) EXPECT_EQ(fw::MenuBar::ShortcutText(c.original), c.expected) << c.original;
}

TEST_F(MenuBarTest, FindsItemsByNameAcrossMenus) {
  ASSERT_NE(bar_.AddItem("FileMenu", N("New"), "&New", "Cmd+Shift+N"), nullptr);
  // A separator with no name is still added; it shows up as "" in ItemNames below.
  ASSERT_NE(bar_.AddItem("FileMenu", "", "-"), nullptr);
  ASSERT_NE(bar_.AddItem("EditMenu", N("Undo"), "&Undo", "Cmd+Z"), nullptr);
  ASSERT_NE(bar_.AddItem("EditMenu", N("SelectAll"), "Select &All"), nullptr);

  fw::MenuBar::MenuItem* undo = bar_.Item(N("Undo"));
  ASSERT_NE(undo, nullptr);
  EXPECT_EQ(undo->Name(), N("Undo"));
  EXPECT_EQ(undo->Caption(), "&Undo");
  EXPECT_EQ(undo->Shortcut(), "Ctrl+Z");
  EXPECT_EQ(bar_.Item(N("New"))->Shortcut(), "Ctrl+Shift+N");
  EXPECT_EQ(bar_.Item(N("SelectAll"))->Shortcut(), "");
  EXPECT_EQ(bar_.Item("Nothing"), nullptr);
  EXPECT_EQ(bar_.Item(""), nullptr);  // unnamed separators are never found

  // Menu and item names come back in the order they were added.
  EXPECT_EQ(bar_.MenuNames(), (Texts{"FileMenu", "EditMenu"}));
  EXPECT_EQ(bar_.ItemNames("FileMenu"), (Texts{N("New"), ""}));
  EXPECT_EQ(bar_.ItemNames("EditMenu"), (Texts{N("Undo"), N("SelectAll")}));

  // The caption change shows through a later Item() call, so Item returns the stored item itself.
  undo->SetCaption("&Undo Typing");
  EXPECT_EQ(bar_.Item(N("Undo"))->Caption(), "&Undo Typing");
  undo->SetVisible(false);
  EXPECT_FALSE(undo->Visible());
}

// Names are unique across the whole bar, not just within one menu. An unknown menu, or a
// non-separator with no name, is refused with nullptr, and the earlier item keeps its caption.
TEST_F(MenuBarTest, IgnoresDuplicateAndMisplacedItems) {
  bar_.AddItem("FileMenu", N("New"), "&New");
  bar_.AddItem("FileMenu", N("Sep"), "-");

  EXPECT_EQ(bar_.AddItem("EditMenu", N("New"), "New Again"), nullptr);
  EXPECT_EQ(bar_.AddItem("EditMenu", N("Sep"), "-"), nullptr);
  EXPECT_EQ(bar_.AddItem("NoMenu", N("Other"), "Other"), nullptr);
  EXPECT_EQ(bar_.AddItem("FileMenu", "", "Unnamed"), nullptr);
  EXPECT_NE(bar_.AddItem("FileMenu", "", "-"), nullptr);  // any number of unnamed separators
  EXPECT_NE(bar_.AddItem("FileMenu", "", "-"), nullptr);

  EXPECT_EQ(bar_.Item(N("New"))->Caption(), "&New");
  EXPECT_TRUE(bar_.Item(N("Sep"))->IsSeparator());
  EXPECT_EQ(bar_.ItemNames("EditMenu"), Texts{});
  EXPECT_EQ(bar_.ItemNames("FileMenu"), (Texts{N("New"), N("Sep"), "", ""}));

  // Adding an existing menu name changes neither the order nor the caption.
  bar_.AddMenu("FileMenu", "Other");
  EXPECT_EQ(bar_.MenuNames(), (Texts{"FileMenu", "EditMenu"}));
  EXPECT_EQ(bar_.MenuCaption("FileMenu"), "&File");
}

TEST_F(MenuBarTest, EnablesItemsThatTheApplicationOrTheFrontWindowHandles) {
  struct Case {
    const char* label;
    bool app;
    bool front;
    bool back;  // a window that is open but not in front
    bool enabled;
  };
  const Case cases[] = {
      {"no handler", false, false, false, false},
      {"application only", true, false, false, true},
      {"front window only", false, true, false, true},
      {"window behind only", false, false, true, false},
      {"application and front window", true, true, false, true},
  };
  // back is created first, then front is activated; the "window behind only" row shows a handler
  // on a non-front window does not count.
  TestWindow* back = NewWindow();
  TestWindow* front = NewWindow();
  BringToFront(front);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string name = N(c.label);
    fw::MenuBar::MenuItem* item = bar_.AddItem("EditMenu", name, c.label);
    // Starting from the opposite of the expected state means a pass that left the flag alone would
    // fail.
    item->SetEnabled(!c.enabled);  // the pass must set it either way
    bool ran = false;
    // The assignment yields true, so the handler reports that it handled the item and also records
    // that it ran.
    auto handler = [&ran] { return ran = true; };
    if (c.app) App().AddMenuHandler(name, handler);
    if (c.front) front->AddMenuHandler(name, handler);
    if (c.back) back->AddMenuHandler(name, handler);

    bar_.EnablePass();
    EXPECT_EQ(item->Enabled(), c.enabled);
    // For a disabled item, Choose returns false without running any handler.
    EXPECT_EQ(bar_.Choose(name), c.enabled);
    EXPECT_EQ(ran, c.enabled);
  }
  // The pass enables a named separator, yet choosing it still returns false.
  fw::MenuBar::MenuItem* sep = bar_.AddItem("EditMenu", N("Sep"), "-");
  bar_.EnablePass();
  EXPECT_FALSE(bar_.Choose(N("Sep")));
  EXPECT_TRUE(sep->Enabled());
}

TEST_F(MenuBarTest, FrontWindowHandlerRunsBeforeTheApplications) {
  struct Case {
    const char* label;
    bool frontHas;
    bool frontHandles;  // what the front window's handler returns
    bool backHas;
    Texts ran;
  };
  const Case cases[] = {
      {"front handles", true, true, false, {"front"}},
      {"front declines", true, false, false, {"front", "app"}},
      {"front has none", false, false, false, {"app"}},
      {"only the window behind has one", false, false, true, {"app"}},
  };
  TestWindow* back = NewWindow();
  TestWindow* front = NewWindow();
  BringToFront(front);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string name = N(c.label);
    bar_.AddItem("FileMenu", name, c.label);
    Texts ran;
    // The application's handler handles every case, so Choose succeeds in every row; what differs
    // is whether the front window's handler ran first.
    App().AddMenuHandler(name, [&ran] {
      ran.push_back("app");
      return true;
    });
    if (c.frontHas)
      front->AddMenuHandler(name, [&ran, &c] {
        ran.push_back("front");
        return c.frontHandles;
      });
    if (c.backHas)
      back->AddMenuHandler(name, [&ran] {
        ran.push_back("back");
        return true;
      });
    EXPECT_TRUE(bar_.Choose(name));
    EXPECT_EQ(ran, c.ran);
  }
}

// Items with an application handler are enabled before the events run. The application's event
// then runs, then the front window's, and the last SetEnabled wins.
TEST_F(MenuBarTest, FrontWindowEnablesAfterTheApplication) {
  fw::MenuBar::MenuItem* handled = bar_.AddItem("EditMenu", N("Handled"), "Handled");
  fw::MenuBar::MenuItem* unhandled = bar_.AddItem("EditMenu", N("Unhandled"), "Unhandled");
  bool handledRan = false;
  App().AddMenuHandler(N("Handled"), [&handledRan] { return handledRan = true; });
  TestWindow* w = NewWindow();
  BringToFront(w);

  Texts order;
  App().enableHook = [&] {
    order.push_back("app");
    EXPECT_TRUE(handled->Enabled());     // auto-enabled before the events run
    EXPECT_FALSE(unhandled->Enabled());  // nothing handles it
    unhandled->SetEnabled(true);
  };
  w->enableHook = [&] {
    order.push_back("window");
    handled->SetEnabled(false);
  };

  bar_.EnablePass();
  EXPECT_EQ(order, (Texts{"app", "window"}));
  EXPECT_FALSE(handled->Enabled());
  EXPECT_TRUE(unhandled->Enabled());

  // Choosing runs the pass again, so the window's veto holds.
  EXPECT_FALSE(bar_.Choose(N("Handled")));
  // Because the pass left Handled disabled, its application handler was never called.
  EXPECT_FALSE(handledRan);
  EXPECT_TRUE(bar_.Choose(N("Unhandled")));

  // Opening a menu in the window's own menu bar runs the pass as well.
  order.clear();
  QMenu* edit = WindowMenu(w, 1);
  ASSERT_NE(edit, nullptr);
  // Emitting aboutToShow stands in for the user opening Edit (index 1) without showing the menu on
  // screen.
  emit edit->aboutToShow();
  EXPECT_EQ(order, (Texts{"app", "window"}));
}

// Each window builds its own QMenu objects, but every item has one QAction that all those menus
// contain.
TEST_F(MenuBarTest, WindowsShareOneActionPerItem) {
  fw::MenuBar::MenuItem* wrap = bar_.AddItem("EditMenu", N("Wrap"), "&Wrap");
  TestWindow* a = NewWindow();
  TestWindow* b = NewWindow();
  BringToFront(b);
  // Items and menus added after windows attached appear in every window too.
  fw::MenuBar::MenuItem* late = bar_.AddItem("FileMenu", N("Late"), "Late");
  bar_.AddMenu("WindowMenu", "&Window");
  fw::MenuBar::MenuItem* list = bar_.AddItem("WindowMenu", N("List"), "List");

  QMenu* editA = WindowMenu(a, 1);
  QMenu* editB = WindowMenu(b, 1);
  ASSERT_NE(editA, nullptr);
  ASSERT_NE(editB, nullptr);
  EXPECT_NE(editA, editB);
  EXPECT_EQ(editA->title().toStdString(), "&Edit");
  EXPECT_TRUE(editA->actions().contains(wrap->Action()));
  EXPECT_TRUE(editB->actions().contains(wrap->Action()));
  for (TestWindow* w : {a, b}) {
    ASSERT_NE(WindowMenu(w, 0), nullptr);
    EXPECT_TRUE(WindowMenu(w, 0)->actions().contains(late->Action()));
    ASSERT_NE(WindowMenu(w, 2), nullptr);
    EXPECT_TRUE(WindowMenu(w, 2)->actions().contains(list->Action()));
  }

  // The mark is set by code only: choosing a checked item does not flip it.
  App().AddMenuHandler(N("Wrap"), [wrap] {
    wrap->SetChecked(!wrap->Checked());
    return true;
  });
  // The handler flips true to false; if Choose also toggled the action itself, the mark would end
  // up true.
  wrap->SetChecked(true);
  EXPECT_TRUE(wrap->Action()->isChecked());
  EXPECT_TRUE(bar_.Choose(N("Wrap")));
  EXPECT_FALSE(wrap->Checked());
  EXPECT_FALSE(wrap->Action()->isChecked());
  // With this later handler registered, the toggling one no longer runs, so the mark stays true.
  App().AddMenuHandler(N("Wrap"), [] { return true; });
  wrap->SetChecked(true);
  EXPECT_TRUE(bar_.Choose(N("Wrap")));
  EXPECT_TRUE(wrap->Checked());
  EXPECT_TRUE(wrap->Action()->isChecked());

  // Attaching twice keeps one menu bar; detaching takes it away.
  QWidget* barOfA = a->Widget()->menuWidget();
  // Attaching an already attached window keeps the same menu widget.
  bar_.AttachTo(a);
  EXPECT_EQ(a->Widget()->menuWidget(), barOfA);
  // Detaching removes a's QMenuBar while b stays attached.
  a->SetMenuBar(nullptr);
  EXPECT_FALSE(bar_.IsAttached(a));
  EXPECT_TRUE(bar_.IsAttached(b));
  EXPECT_EQ(a->Widget()->menuWidget(), nullptr);
}

// Cmd+K maps to Ctrl+K, hence ControlModifier. The order a, b, a checks that the shortcut still
// reaches the shared item after the front window changes back.
TEST_F(MenuBarTest, ShortcutsReachTheSharedItemInEveryWindow) {
  bar_.AddItem("EditMenu", N("Keep"), "&Keep", "Cmd+K");
  bar_.AddItem("EditMenu", N("Idle"), "&Idle", "Cmd+J");  // nothing handles it
  int kept = 0;
  App().AddMenuHandler(N("Keep"), [&kept] {
    ++kept;
    return true;
  });
  TestWindow* a = NewWindow();
  TestWindow* b = NewWindow();
  int expected = 0;
  for (TestWindow* w : {a, b, a}) {
    BringToFront(w);
    QTest::keyClick(w->Widget(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(kept, ++expected);
    QTest::keyClick(w->Widget(), Qt::Key_J, Qt::ControlModifier);
    // Nothing handles Idle, so its shortcut stays disabled.
    EXPECT_FALSE(bar_.Item(N("Idle"))->Enabled());
  }
}

TEST_F(MenuBarTest, OutlivesTheWindowsThatShowedIt) {
  NewWindow();
  // Clearing the vector destroys the only window while bar_ lives on.
  windows_.clear();
  // Nothing may reach the menus of the destroyed window.
  bar_.AddMenu("WindowMenu", "&Window");
  fw::MenuBar::MenuItem* after = bar_.AddItem("FileMenu", N("After"), "After");
  ASSERT_NE(after, nullptr);
  TestWindow* fresh = NewWindow();
  ASSERT_NE(WindowMenu(fresh, 0), nullptr);
  EXPECT_TRUE(WindowMenu(fresh, 0)->actions().contains(after->Action()));
  // WindowMenu was added after the first window was gone, yet the new window gets it at index 2.
  EXPECT_NE(WindowMenu(fresh, 2), nullptr);
}

// The quit item is enabled with no handler. Choosing it quits, so exec() returns 0, unless a
// handler returns true.
TEST_F(MenuBarTest, QuitItemQuitsWhenNothingHandlesIt) {
  struct Case {
    const char* label;
    int handler;  // 0 none, 1 handles, 2 declines
    bool quits;
  };
  const Case cases[] = {
      {"no handler", 0, true},
      {"handler declines", 2, true},
      {"handler handles", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string name = N(c.label);
    bar_.AddItem("FileMenu", name, "&Quit", "Cmd+Q");
    bar_.SetQuitItem(name);
    // The init capture copies the mode; the handler handles only when the mode is 1.
    if (c.handler) App().AddMenuHandler(name, [h = c.handler] { return h == 1; });

    bar_.EnablePass();
    EXPECT_TRUE(bar_.Item(name)->Enabled());  // quitting needs no handler

    // Quitting ends the running loop within a few turns (no window, no thread to wait for); otherwise
    // the marker set off after the choice ends it.
    QObject guard;
    bool chose = false;
    // Choose is posted to run inside exec(), so a quit has a running loop to end.
    QTimer::singleShot(0, &guard, [&] {
      chose = bar_.Choose(name);
      // Fallback for the case where the item does not quit: after 500 ms exec() returns 77.
      QTimer::singleShot(500, &guard, [] { QCoreApplication::exit(77); });
    });
    EXPECT_EQ(QCoreApplication::exec(), c.quits ? 0 : 77);
    EXPECT_TRUE(chose);
  }
}

// The responder replaces the popup. It receives the rows without separators, and Popup returns the
// text it answers, passing that text to Action. An empty answer, "-" or a row that isn't there
// give "" and no Action call.
TEST_F(MenuBarTest, ContextualMenuAnswersThroughTheResponder) {
  struct Case {
    const char* answer;
    const char* fired;  // "" when Action must not fire
  };
  const Case cases[] = {
      {"Paste", "Paste"}, {"Copy & Keep", "Copy & Keep"}, {"", ""}, {"-", ""},  // a separator is not a choice
      {"Gone", ""},
  };
  fw::ContextualMenu menu;
  menu.AddRow("Copy & Keep");
  menu.AddRow("-");
  menu.AddRow("Paste");
  EXPECT_EQ(menu.Rows(), (Texts{"Copy & Keep", "-", "Paste"}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Texts offered;
    fw::ContextualMenu::SetResponder([&](const Texts& rows) {
      offered = rows;
      return std::string(c.answer);
    });
    Texts fired;
    // Reset in every case so fired holds only this Popup call.
    menu.Action = [&fired](const std::string& row) { fired.push_back(row); };
    EXPECT_EQ(menu.Popup(), c.fired);
    EXPECT_EQ(offered, (Texts{"Copy & Keep", "Paste"}));
    // *c.fired is false for the empty string.
    EXPECT_EQ(fired, *c.fired ? Texts{c.fired} : Texts{});
  }
}

TEST_F(MenuBarTest, ContextualMenuRunsARealPopupInTheUIContext) {
  // No responder is set here because TearDown cleared it, so Popup opens a real modal QMenu.
  TestWindow* w = NewWindow(false);
  BringToFront(w);
  fw::ContextualMenu menu;
  menu.AddRow("Open");
  menu.AddRow("-");
  menu.AddRow("Save & Close");
  std::string fired;
  menu.Action = [&fired](const std::string& row) { fired = row; };

  bool inContext = false;
  QStringList shown;
  QObject guard;
  // The zero-delay timer fires inside the popup's own loop, finds it as the active popup, records
  // its rows, selects index 2 (index 1 is the separator) and presses Return.
  QTimer::singleShot(0, &guard, [&] {
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!popup) return;
    inContext = fw::InUIContext();
    for (QAction* a : popup->actions()) shown << (a->isSeparator() ? QStringLiteral("-") : a->text());
    popup->setActiveAction(popup->actions().at(2));
    QTest::keyClick(popup, Qt::Key_Return);
  });
  EXPECT_EQ(menu.Popup(), "Save & Close");
  EXPECT_EQ(fired, "Save & Close");
  EXPECT_TRUE(inContext);
  EXPECT_EQ(shown, (QStringList{"Open", "-", "Save && Close"}));  // shown literally, not as a mnemonic
}

// The Edit items have no handler: they act on the focused field of the front window, are enabled only
// while their action makes sense there, and never copy out of a password field.
TEST_F(MenuBarTest, EditItemsActOnTheFocusedField) {
  // All five names are passed to SetEditItems in the order Undo, Cut, Copy, Paste, Clear.
  const Texts names = {N("Undo"), N("Cut"), N("Copy"), N("Paste"), N("Clear")};
  for (const std::string& n : names) bar_.AddItem("EditMenu", n, n);
  bar_.SetEditItems(names);
  TestWindow* w = NewWindow();
  auto* field = new fw::EditField(w, "efName", 10, 10, 200, 22);
  auto* secret = new fw::EditField(w, "efPassword", 10, 40, 200, 22);
  secret->SetPassword(true);
  BringToFront(w);
  // Runs a pass and strips the test prefix, so "Test.Cut" becomes "Cut".
  auto enabled = [&] {
    bar_.EnablePass();
    Texts on;
    for (const std::string& n : names)
      if (bar_.Item(n)->Enabled()) on.push_back(n.substr(n.find('.') + 1));
    return on;
  };
  auto select = [](fw::EditField* f, int start, int length) {
    f->SetSelStart(start);
    f->SetSelLength(length);
  };

  // Emptying the clipboard keeps Paste disabled at the start.
  fw::SetClipboardText("");
  field->SetText("hello world");
  field->SetFocus();
  // Focus arrives asynchronously, so wait until Qt reports the field as focused.
  ASSERT_TRUE(fw_test::RunUntil([&] { return QApplication::focusWidget() == field->Widget(); }));
  select(field, 0, 0);
  EXPECT_EQ(enabled(), Texts{}) << "no selection, nothing to paste";
  select(field, 0, 5);
  EXPECT_EQ(enabled(), (Texts{"Cut", "Copy", "Clear"}));
  ASSERT_TRUE(bar_.Choose(N("Copy")));
  EXPECT_EQ(fw::ClipboardText(), "hello");
  ASSERT_TRUE(bar_.Choose(N("Cut")));
  EXPECT_EQ(field->Text(), " world");
  // After the cut the clipboard holds "hello" and the selection is empty, so only Undo and Paste
  // apply.
  EXPECT_EQ(enabled(), (Texts{"Undo", "Paste"}));
  ASSERT_TRUE(bar_.Choose(N("Undo")));
  EXPECT_EQ(field->Text(), "hello world");
  // After the undo the text is "hello world"; selecting 6 characters from 5 covers " world", and
  // pasting "hello" over it gives "hellohello".
  select(field, 5, 6);
  ASSERT_TRUE(bar_.Choose(N("Paste")));
  EXPECT_EQ(field->Text(), "hellohello");
  select(field, 0, 5);
  // Clearing the first five characters of "hellohello" leaves "hello".
  ASSERT_TRUE(bar_.Choose(N("Clear")));
  EXPECT_EQ(field->Text(), "hello");
  EXPECT_EQ(fw::ClipboardText(), "hello") << "Clear leaves the clipboard alone";

  // A password field: pasting and clearing work, its text never reaches the clipboard.
  secret->SetText("s3cret");
  secret->SetFocus();
  ASSERT_TRUE(fw_test::RunUntil([&] { return QApplication::focusWidget() == secret->Widget(); }));
  // All six characters are selected, yet Cut and Copy stay disabled; the clipboard keeps "hello"
  // and the field keeps its text.
  select(secret, 0, 6);
  EXPECT_EQ(enabled(), (Texts{"Paste", "Clear"}));
  EXPECT_FALSE(bar_.Choose(N("Copy")));
  EXPECT_FALSE(bar_.Choose(N("Cut")));
  EXPECT_EQ(fw::ClipboardText(), "hello");
  EXPECT_EQ(secret->Text(), "s3cret");
}

}  // namespace
