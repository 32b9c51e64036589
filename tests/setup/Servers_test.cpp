// The Servers window on a real suite database: the Save checks and the stored update, Make New Server,
// Delete Server with its newsgroups and their files, the first-run guidance and hand-over, and cmEdit.
#include "setup/Servers.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QWidget>
#include <string>
#include <vector>

#include "app/AppTestSupport.h"
#include "app/CodeWindowMethods.h"
#include "framework/Application.h"
#include "framework/ContextualMenu.h"
#include "framework/CriticalSection.h"
#include "framework/Desktop.h"
#include "framework/EditField.h"
#include "framework/ListBox.h"
#include "framework/PushButton.h"
#include "support/GuiDriver.h"
#include "toolkit/CodeModule.h"

namespace {

class ServersTest : public app_test::SuiteTest {
 protected:
  void SetUp() override {
    SuiteTest::SetUp();
    ASSERT_TRUE(app->OpenDB());
    // What start-up's Init gives the writers, without the launcher.
    Code::CRLF = "\r\n";
    Code::DBLock = std::make_unique<fw::CriticalSection>();
    Code::DBFree = true;
    Code::NewsPage = std::string(Code::kMakerHost) + "/news/index.html?source=Drovana";
    Servers::RegisterWindowMethods();
    // The hand-over targets live in other libraries; here they only record that they were shown.
    for (const char* name : {"Groups", "Tibbex"}) {
      Code::RegisterWindowMethod<void()>(std::string(name) + ".Show", std::function<void()>([this, name] {
                                           shown.push_back(name);
                                           storedWhenShown = Column("Select Name from Servers");
                                         }));
    }
    previousLauncher_ = fw::Desktop::SetLauncher([this](const std::string& url) {
      urls.push_back(url);
      return true;
    });
  }
  void TearDown() override {
    fw::Desktop::SetLauncher(previousLauncher_);
    fw::ContextualMenu::SetResponder({});
    Code::UnregisterWindowMethod("Groups.Show");
    Code::UnregisterWindowMethod("Tibbex.Show");
    Code::FirstRunPath.clear();
    SuiteTest::TearDown();
    EXPECT_FALSE(Code::ServersOpen);
  }

  int64_t AddServer(const std::string& name) {
    auto db = Open();
    EXPECT_TRUE(
        db->Execute("Insert into Servers (Name, URL, Username, Password, Port) values (?, ?, '', '', 119)",
                    {name, "news." + name + ".test"}));
    return db->LastRowID();
  }
  int64_t AddGroup(int64_t server, const std::string& name, int files) {
    auto db = Open();
    EXPECT_TRUE(db->Execute("Insert into Newsgroups (Name, Groupname, ServersID) values (?, ?, ?)",
                            {name, name, server}));
    const int64_t group = db->LastRowID();
    for (int i = 0; i < files; ++i)
      EXPECT_TRUE(db->Execute("Insert into Files (Filename, NewsgroupsID) values (?, ?)",
                              {name + "-" + std::to_string(i), group}));
    return group;
  }
  Servers& Window() { return fw::Single<Servers>::Get(); }
  std::vector<std::string> ListedNames() {
    std::vector<std::string> names;
    fw::ListBox* list = Window().ServersList;
    for (int r = 0; r < list->ListCount(); ++r) names.push_back(list->Cell(r, 0));
    return names;
  }
  // Opens the window on the named servers and selects the one at row.
  Servers& OpenOn(const std::vector<std::string>& names, int row) {
    for (const auto& n : names) AddServer(n);
    Servers& w = Window();
    w.ServersList->SetListIndex(row);
    return w;
  }
  static bool HasFocus(fw::Window& w, fw::Control* c) { return w.Widget()->focusWidget() == c->Widget(); }

  std::vector<std::string> shown;
  std::vector<std::string> storedWhenShown;
  std::vector<std::string> urls;

 private:
  fw::Desktop::Launcher previousLauncher_;
};

TEST_F(ServersTest, OpensWithTheServersSortedByNameAndNothingSelected) {
  AddServer("zeta");
  AddServer("alpha");
  Servers& w = Window();
  EXPECT_TRUE(Code::ServersOpen);
  EXPECT_EQ(w.Title(), "Setup News Servers");
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"alpha", "zeta"}));
  EXPECT_EQ(w.ServersList->Cell(0, 99), Column("Select ID from Servers where Name='alpha'")[0]);
  EXPECT_EQ(w.ServersList->ListIndex(), -1);
  EXPECT_FALSE(w.efName->Enabled());
  EXPECT_FALSE(w.pbSaveChanges->Enabled());
  EXPECT_FALSE(w.pbCancel->Enabled());
  EXPECT_TRUE(w.pbMakeNewServer->Enabled());
  EXPECT_TRUE(w.efPassword->Password()) << "the password is never shown in clear";
  EXPECT_EQ(w.FirstRunTimer.GetMode(), fw::Timer::ModeOff);

  w.ServersList->SetListIndex(1);
  EXPECT_EQ(w.efName->Text(), "zeta");
  EXPECT_EQ(w.efURL->Text(), "news.zeta.test");
  EXPECT_EQ(w.efPort->Text(), "119");
  EXPECT_TRUE(w.efName->Enabled());
  EXPECT_FALSE(w.pbSaveChanges->Enabled()) << "loading is not an edit";

  w.Close();
  fw_test::ProcessEvents();
  EXPECT_FALSE(Code::ServersOpen);
}

TEST_F(ServersTest, SaveChecksRunInOrderAndRefuseWithoutWriting) {
  struct Case {
    std::string name, url, message;
    bool focusName;
  };
  const std::string urlMessage = Servers::kNoURLMessage;
  const Case cases[] = {
      {"", "", Servers::kNoNameMessage, true},
      {"a|b", "news.isp.test", "Sorry, the name can not contain a |. Please remove it.", true},
      {"a[b", "news.isp.test", "Sorry, the name can not contain a [. Please remove it.", true},
      {"a]b", "news.isp.test", "Sorry, the name can not contain a ]. Please remove it.", true},
      {"a\"b", "news.isp.test", "Sorry, the name can not contain a \". Please remove it.", true},
      {"a'b", "news.isp.test", "Sorry, the name can not contain a '. Please remove it.", true},
      // The first of the set, not of the name.
      {"it's|x", "news.isp.test", "Sorry, the name can not contain a |. Please remove it.", true},
      {"isp|", "", "Sorry, the name can not contain a |. Please remove it.", true},
      {"isp", "", urlMessage, false},
      {"isp", "news.example.com", urlMessage, false},
      {"isp", "NEWS.Example.COM", urlMessage, false},
  };
  Servers& w = OpenOn({"original"}, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " / " + c.url);
    fw_test::SetText(w.efName, c.name);
    fw_test::SetText(w.efURL, c.url);
    boxes->Clear();
    fw_test::Click(w.pbSaveChanges);
    EXPECT_EQ(boxes->Texts(), (std::vector<std::string>{c.message}));
    EXPECT_TRUE(HasFocus(w, c.focusName ? w.efName : w.efURL));
    EXPECT_EQ(w.efName->Text(), c.name) << "the edits stay";
    EXPECT_TRUE(w.pbSaveChanges->Enabled());
  }
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(Column("Select Name from Servers"), (std::vector<std::string>{"original"}));
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"original"}));
}

TEST_F(ServersTest, SaveStoresTheTextsAsTyped) {
  Servers& w = OpenOn({"alpha", "beta"}, 0);
  fw_test::SetText(w.efName, "renamed");
  fw_test::SetText(w.efURL, "news.o'reilly.test");
  fw_test::SetText(w.efUserName, "bob\"; --");
  fw_test::SetText(w.efPassword, "pw', Port=1 --");
  fw_test::SetText(w.efPort, "563");
  EXPECT_FALSE(w.pbMakeNewServer->Enabled());
  fw_test::Click(w.pbSaveChanges);
  EXPECT_TRUE(boxes->Texts().empty());
  EXPECT_FALSE(w.pbSaveChanges->Enabled());
  EXPECT_FALSE(w.pbCancel->Enabled());
  EXPECT_FALSE(w.pbMakeNewServer->Enabled()) << "stays off until a record is loaded again";
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"renamed", "beta"})) << "the row keeps its place";
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(
      Column("Select Name || '|' || URL || '|' || Username || '|' || Password || '|' || Port from Servers "
             "Order by ID"),
      (std::vector<std::string>{"renamed|news.o'reilly.test|bob\"; --|pw', Port=1 --|563",
                                "beta|news.beta.test|||119"}));
  EXPECT_TRUE(shown.empty()) << "no first run: no hand-over";
  EXPECT_NE(fw::Single<Servers>::Peek(), nullptr);

  // Choosing a row loads it again; Cancel reloads the stored row and ends an edit.
  w.ServersList->SetListIndex(1);
  w.ServersList->SetListIndex(0);
  EXPECT_TRUE(w.pbMakeNewServer->Enabled());
  EXPECT_EQ(w.efPassword->Text(), "pw', Port=1 --");
  fw_test::SetText(w.efName, "scratch");
  fw_test::Click(w.pbCancel);
  EXPECT_EQ(w.efName->Text(), "renamed");
  EXPECT_FALSE(w.pbCancel->Enabled());
}

TEST_F(ServersTest, MakeNewServerListsAndLoadsTheNewRow) {
  Servers& w = OpenOn({"alpha"}, 0);
  fw_test::Click(w.pbMakeNewServer);
  EXPECT_FALSE(w.pbMakeNewServer->Enabled());
  ASSERT_TRUE(fw_test::RunUntil([&] { return w.ServersList->ListCount() == 2; }));
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"alpha", "New Server"}));
  EXPECT_EQ(w.ServersList->ListIndex(), 1);
  EXPECT_EQ(w.ServersList->Cell(1, 99), Column("Select ID from Servers where Name='New Server'")[0]);
  EXPECT_EQ(w.efName->Text(), "New Server");
  EXPECT_EQ(w.efURL->Text(), Servers::kExampleURL);
  EXPECT_EQ(w.efPort->Text(), "119");
  EXPECT_FALSE(w.pbSaveChanges->Enabled());
  EXPECT_TRUE(w.pbMakeNewServer->Enabled());

  // The new record must be given a real address before it is saved.
  fw_test::SetText(w.efName, "My ISP");
  fw_test::Click(w.pbSaveChanges);
  EXPECT_EQ(boxes->Texts(), (std::vector<std::string>{Servers::kNoURLMessage}));
}

TEST_F(ServersTest, CallBackAfterTheWindowClosedListsTheRowOnce) {
  Window().Close();
  fw_test::ProcessEvents();
  const int64_t id = AddServer("New Server");
  EXPECT_TRUE(Code::CallWindowMethod<void(int32_t)>("Servers.FinishedMakeNew", static_cast<int32_t>(id)));
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"New Server"}));
}

TEST_F(ServersTest, DeleteSelectsTheRowThatTakesItsPlace) {
  struct Case {
    int row;
    std::string deleted;
    std::vector<std::string> left;
    std::string selected;
  };
  const Case cases[] = {
      {0, "a", {"b", "c"}, "b"},
      {1, "b", {"a", "c"}, "c"},
      {2, "c", {"a", "b"}, "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    Exec("Delete from Servers");
    Servers& w = OpenOn({"a", "b", "c"}, c.row);
    boxes->Clear();
    fw_test::Click(w.pbDelete);
    ASSERT_EQ(boxes->Shown().size(), 1u);
    EXPECT_EQ(boxes->Shown()[0].text, "Delete " + c.deleted + "?");
    EXPECT_EQ(boxes->Shown()[0].title, "Drovana");
    EXPECT_TRUE(boxes->Shown()[0].okCancel);
    EXPECT_EQ(ListedNames(), c.left);
    ASSERT_GE(w.ServersList->ListIndex(), 0);
    EXPECT_EQ(w.ServersList->Cell(w.ServersList->ListIndex(), 0), c.selected);
    EXPECT_EQ(w.efName->Text(), c.selected);
    EXPECT_FALSE(w.pbSaveChanges->Enabled());
    EXPECT_FALSE(w.pbCancel->Enabled());
    EXPECT_TRUE(w.pbDelete->Enabled());
    EXPECT_TRUE(w.pbMakeNewServer->Enabled());
    EXPECT_TRUE(w.ServersList->Enabled());
    ASSERT_TRUE(fw_test::RunUntilIdle());
    EXPECT_EQ(Column("Select Name from Servers Order by Name"), c.left);
    w.Close();
    fw_test::ProcessEvents();
  }
}

TEST_F(ServersTest, DeleteAsksFirstAndNeedsARow) {
  Servers& w = Window();
  fw_test::Click(w.pbDelete);
  EXPECT_EQ(boxes->Texts(), (std::vector<std::string>{Servers::kNoServersMessage}));
  w.Close();
  fw_test::ProcessEvents();

  AddServer("kept");
  Servers& again = Window();
  boxes->Clear();
  fw_test::Click(again.pbDelete);  // rows exist, none chosen yet
  EXPECT_EQ(boxes->Texts(), (std::vector<std::string>{Servers::kNoSelectionMessage}));

  again.ServersList->SetListIndex(0);
  boxes->SetAnswer(fw::MsgButton::Cancel);
  boxes->Clear();
  fw_test::PressKey(again.ServersList, fw_test::Key::Delete);  // the delete key pushes the button
  EXPECT_EQ(boxes->Texts(), (std::vector<std::string>{"Delete kept?"}));
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"kept"}));
  EXPECT_EQ(Column("Select Name from Servers"), (std::vector<std::string>{"kept"}));
}

TEST_F(ServersTest, DeletingAServerRemovesExactlyItsGroupsAndTheirFiles) {
  const int64_t doomed = AddServer("doomed");
  const int64_t other = AddServer("other");
  AddGroup(doomed, "alt.one", 2);
  AddGroup(doomed, "alt.two", 0);
  AddGroup(other, "alt.three", 3);
  Servers& w = Window();
  w.ServersList->SetListIndex(0);
  ASSERT_EQ(w.efName->Text(), "doomed");
  fw_test::Click(w.pbDelete);
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(Column("Select Name from Servers"), (std::vector<std::string>{"other"}));
  EXPECT_EQ(Column("Select Name from Newsgroups"), (std::vector<std::string>{"alt.three"}));
  EXPECT_EQ(Column("Select Filename from Files Order by Filename"),
            (std::vector<std::string>{"alt.three-0", "alt.three-1", "alt.three-2"}));
}

TEST_F(ServersTest, DeletingTheOnlyServerLeavesOpenEmptyFields) {
  Servers& w = OpenOn({"only"}, 0);
  fw_test::Click(w.pbDelete);
  EXPECT_EQ(w.ServersList->ListCount(), 0);
  for (fw::EditField* f : {w.efName, w.efURL, w.efUserName, w.efPassword, w.efPort}) {
    EXPECT_EQ(f->Text(), "");
    EXPECT_TRUE(f->Enabled());
  }
  EXPECT_FALSE(w.pbSaveChanges->Enabled());
  EXPECT_TRUE(w.pbCancel->Enabled());

  // Nothing stands behind the fields now, so a Save has nothing to update.
  fw_test::SetText(w.efName, "ghost");
  fw_test::SetText(w.efURL, "news.ghost.test");
  boxes->Clear();
  fw_test::Click(w.pbSaveChanges);
  EXPECT_EQ(boxes->Texts(), (std::vector<std::string>{Servers::kNoSelectionMessage}));
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_TRUE(Column("Select Name from Servers").empty());
}

TEST_F(ServersTest, FirstRunGuidesToTheChosenTool) {
  struct Case {
    std::string path;
    std::string shown;
  };
  const Case cases[] = {
      {"Tibbex", "Tibbex"}, {"TIBBEX", "Tibbex"}, {"Fennick", "Groups"}, {"Orvex", "Groups"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Exec("Delete from Servers");
    shown.clear();
    Code::FirstRun = true;
    Code::FirstRunPath = c.path;
    Servers& w = Window();
    EXPECT_EQ(w.FirstRunTimer.GetMode(), fw::Timer::ModeMultiple);

    // Make New Server blinks while no record is loaded.
    w.FirstRunTimer_Action();
    EXPECT_TRUE(w.pbMakeNewServer->Highlighted());
    EXPECT_FALSE(w.pbSaveChanges->Highlighted());
    w.FirstRunTimer_Action();
    EXPECT_FALSE(w.pbMakeNewServer->Highlighted());
    w.FirstRunTimer_Action();
    w.pbMakeNewServer->Push();
    ASSERT_TRUE(fw_test::RunUntil([&] { return w.ServersList->ListCount() == 1; }));
    ASSERT_TRUE(fw_test::RunUntilIdle());
    w.FirstRunTimer_Action();
    EXPECT_FALSE(w.pbMakeNewServer->Highlighted()) << "plain again once its guidance ends";

    // Then Save blinks while the edit is unsaved, and is plain again when Cancel ends it.
    fw_test::SetText(w.efURL, "news.myisp.test");
    w.FirstRunTimer_Action();
    EXPECT_TRUE(w.pbSaveChanges->Highlighted());
    fw_test::Click(w.pbCancel);
    w.FirstRunTimer_Action();
    EXPECT_FALSE(w.pbSaveChanges->Highlighted());
    EXPECT_FALSE(w.pbMakeNewServer->Highlighted());
    for (fw::Control* c : {w.pbSaveChanges, w.pbMakeNewServer}) EXPECT_TRUE(fw_test::IsVisible(c));

    fw_test::SetText(w.efName, "My ISP");
    fw_test::SetText(w.efURL, "news.myisp.test");
    fw_test::Click(w.pbSaveChanges);
    ASSERT_TRUE(fw_test::RunUntil([&] { return !shown.empty(); }));
    EXPECT_EQ(shown, (std::vector<std::string>{c.shown}));
    EXPECT_EQ(storedWhenShown, (std::vector<std::string>{"My ISP"})) << "the next window opens once saved";
    fw_test::ProcessEvents();
    EXPECT_EQ(fw::Single<Servers>::Peek(), nullptr) << "the hand-over closes the window";
    EXPECT_FALSE(Code::ServersOpen);
    ASSERT_TRUE(fw_test::RunUntilIdle());
    EXPECT_EQ(Column("Select Name || ' ' || URL from Servers"),
              (std::vector<std::string>{"My ISP news.myisp.test"}));
  }
}

// A first-time user clicks the blinking button at whatever moment of its blink: Make New Server, then
// Save, each clicked a first and a second tick into its blink, acts every time.
TEST_F(ServersTest, FirstRunBlinkingButtonsTakeAClickInEitherPhase) {
  Code::FirstRunPath = "Fennick";
  for (const int ticks : {1, 2}) {
    SCOPED_TRACE(ticks);
    Exec("Delete from Servers");
    shown.clear();
    Code::FirstRun = true;
    Servers& w = Window();
    ASSERT_EQ(w.FirstRunTimer.GetMode(), fw::Timer::ModeMultiple);
    for (int i = 0; i < ticks; ++i) w.FirstRunTimer_Action();
    EXPECT_EQ(w.pbMakeNewServer->Highlighted(), ticks == 1);
    EXPECT_TRUE(fw_test::IsVisible(w.pbMakeNewServer));
    EXPECT_TRUE(w.pbMakeNewServer->Enabled());
    fw_test::ClickOnPlace(w.pbMakeNewServer);
    ASSERT_TRUE(fw_test::RunUntil([&] { return w.ServersList->ListCount() == 1; }));
    ASSERT_TRUE(fw_test::RunUntilIdle());

    fw_test::SetText(w.efName, "My ISP");
    fw_test::SetText(w.efURL, "news.myisp.test");
    for (int i = 0; i < ticks; ++i) w.FirstRunTimer_Action();
    EXPECT_EQ(w.pbSaveChanges->Highlighted(), ticks == 1);
    EXPECT_TRUE(fw_test::IsVisible(w.pbSaveChanges));
    EXPECT_TRUE(fw_test::IsVisible(w.pbMakeNewServer));
    fw_test::ClickOnPlace(w.pbSaveChanges);
    ASSERT_TRUE(fw_test::RunUntil([&] { return !shown.empty(); }));
    EXPECT_EQ(shown, (std::vector<std::string>{"Groups"}));
    ASSERT_TRUE(fw_test::RunUntilIdle());
    EXPECT_EQ(Column("Select Name from Servers"), (std::vector<std::string>{"My ISP"}));
  }
}

TEST_F(ServersTest, FirstRunWithAServerListedNeitherBlinksNorHandsOver) {
  Code::FirstRun = true;
  Code::FirstRunPath = "Tibbex";
  Servers& w = OpenOn({"existing"}, 0);
  EXPECT_EQ(w.FirstRunTimer.GetMode(), fw::Timer::ModeOff);
  fw_test::SetText(w.efName, "renamed");
  fw_test::Click(w.pbSaveChanges);
  EXPECT_TRUE(shown.empty());
  fw_test::ProcessEvents();
  EXPECT_NE(fw::Single<Servers>::Peek(), nullptr);
}

TEST_F(ServersTest, EditMenuActsOnTheSelectionAndKeepsThePasswordOffTheClipboard) {
  Servers& w = OpenOn({"alpha"}, 0);
  std::vector<std::string> rows;
  std::string choice;
  fw::ContextualMenu::SetResponder([&](const std::vector<std::string>& r) {
    rows = r;
    return choice;
  });
  struct Case {
    std::string choice;
    std::string fieldAfter;
    std::string clipboardAfter;
  };
  const Case cases[] = {
      {"Cut", "news..test", "alpha"},          {"Copy", "news.alpha.test", "alpha"},
      {"Clear", "news..test", "before"},       {"Paste", "news.before.test", "before"},
      {"Cancel", "news.alpha.test", "before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    fw::SetClipboardText("before");
    fw_test::SetText(w.efURL, "news.alpha.test");
    w.efURL->SetSelStart(5);
    w.efURL->SetSelLength(5);
    choice = c.choice;
    rows.clear();
    fw_test::ClickAt(w.efURL, 10, 10, fw_test::Button::Right);
    EXPECT_EQ(rows, (std::vector<std::string>{"Cut", "Copy", "Paste", "Clear", "Cancel"}));
    EXPECT_EQ(w.efURL->Text(), c.fieldAfter);
    EXPECT_EQ(fw::ClipboardText(), c.clipboardAfter);
  }

  // A plain click opens no menu.
  rows.clear();
  fw_test::ClickAt(w.efURL, 10, 10);
  EXPECT_TRUE(rows.empty());

  for (const std::string action : {"Copy", "Cut"}) {
    SCOPED_TRACE(action);
    fw::SetClipboardText("before");
    fw_test::SetText(w.efPassword, "secret");
    w.efPassword->SelectAll();
    choice = action;
    fw_test::ClickAt(w.efPassword, 10, 10, fw_test::Button::Right);
    EXPECT_EQ(fw::ClipboardText(), "before");
    EXPECT_EQ(w.efPassword->Text(), "secret");
  }
}

TEST_F(ServersTest, LinksOpenTheHelpAndNewsServicePages) {
  Servers& w = Window();
  fw_test::Click(w.pbHelp);
  fw_test::Click(w.pbGoNewsService);
  EXPECT_EQ(urls, (std::vector<std::string>{Code::MakerHost + "/dvna/help_server_setup.html?Source=Drovana",
                                            Code::NewsPage}));
}

}  // namespace
