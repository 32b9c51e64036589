// The two setup editors (chosen newsgroups and file types) through one table of their differences, then
// what only the Groups window does: servers, drops, deleting a group's files and the end of the first run.
#include "setup/Groups.h"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/AppTestSupport.h"
#include "app/CodeSetupWindows.h"
#include "app/MenuTestSupport.h"
#include "framework/ContextualMenu.h"
#include "framework/EditField.h"
#include "framework/ListBox.h"
#include "framework/PopupMenu.h"
#include "framework/PushButton.h"
#include "framework/Text.h"
#include "setup/FileTypesWin.h"
#include "support/GuiDriver.h"

namespace {

using fw_test::Find;

constexpr const char* kFirstRunDone =
    "Now that you have added a newsgroup, it will appear on the Groups pop-up menu at the top of Fennick. "
    "So, you can now go to Fennick and start searching.";
constexpr const char* kFirstRunHint =
    "If you know the newsgroup that you want to use, you can click the 'Make New Group' button and type it "
    "in. Otherwise, click the Select button.";

// Two servers; server 2 (remembered in Settings) has four groups listed as Audio, Pix, Video, Zeta, and
// the file types are replaced by four with the same names, so both editors show the same list.
class SetupEditorTest : public app_test::SuiteTest {
 protected:
  // Fixture order: register both windows' methods, open the app and let its events drain, then
  // clear the first-run flag and write the rows. Settings names server 2, so every Groups opening
  // starts on Beta and its four groups.
  void SetUp() override {
    SuiteTest::SetUp();
    Groups::RegisterWindowMethods();
    FileTypesWin::RegisterWindowMethods();
    app->Event_Open();
    ASSERT_TRUE(fw_test::RunUntilIdle());
    // With FirstRun still true, each Groups opening would add the hint message (see the first-run
    // test), and tests that expect no messages would fail.
    Code::FirstRun = false;
    Exec(
        "Insert into Servers (ID, Name, URL, Username, Password, Port) values "
        "(1, 'Alpha', 'news.alpha', '', '', 119), (2, 'Beta', 'news.beta', '', '', 119)");
    Exec("Update Settings Set ServersID=2");
    // IDs 10 to 13 are deliberately not in name order (Pix is 10, Audio is 11), so a check can
    // tell a row loaded by list position from one loaded by ID. Group 20 on server 1 must never
    // show while server 2 is chosen.
    Exec(
        "Insert into Newsgroups (ID, Name, Groupname, ServersID) values "
        "(11, 'Audio', 'alt.binaries.sounds', 2), (10, 'Pix', 'alt.binaries.pictures', 2), "
        "(13, 'Video', 'alt.binaries.video', 2), (12, 'Zeta', 'alt.binaries.zeta', 2), "
        "(20, 'Other', 'alt.binaries.other', 1)");
    // Existing types are removed, so the FileTypes editor lists exactly the same four names, with
    // the same IDs, as the Groups list.
    Exec("Delete from FileTypes");
    Exec(
        "Insert into FileTypes (ID, Name, Ext, Note) values (11, 'Audio', 'mp3', 'sound'), "
        "(10, 'Pix', 'jpg', 'pictures'), (13, 'Video', 'avi', 'movies'), (12, 'Zeta', 'zip', 'archives')");
    Code::NeedToLoadTypes = true;
    // Messages raised while the app opened are dropped, so every test starts counting from zero.
    boxes->Clear();
  }
  // Puts back what tests change (contextual-menu responder, MakerHost, the GroupsOpen flag) before
  // the base teardown runs.
  void TearDown() override {
    fw::ContextualMenu::SetResponder({});
    Code::MakerHost = app_test::LocalMakerHost();
    Code::GroupsOpen = false;
    SuiteTest::TearDown();
  }
  std::string One(const std::string& sql) const {
    const auto v = Column(sql);
    return v.empty() ? "<none>" : v.front();
  }
};

// Every cell of one column, top to bottom. Tests pass 99 to read the row IDs the lists keep in
// that column.
std::vector<std::string> Rows(fw::ListBox* list, int column = 0) {
  std::vector<std::string> out;
  for (int i = 0; i < list->ListCount(); ++i) out.push_back(list->Cell(i, column));
  return out;
}

// What sets the two editors apart; everything else is their shared pattern.
struct Editor {
  const char* label;
  // Returns the editor's single shared window, opening it if needed.
  std::function<fw::Window&()> open;
  const char* list;
  std::vector<const char*> fields;   // the name field first
  std::vector<const char*> columns;  // the column each field shows
  // The table read directly by StoredRow and the delete checks.
  const char* table;
  // Used inside "not (...)" to count the rows the window must never touch. For file types, 1=1
  // lists every row, so that count is zero.
  const char* tableFilter;  // the rows this window lists
  // The name of that editor's new-row button.
  const char* makeNew;
  std::vector<std::string> newRow;  // the fields of a new row: its name first
  const char* secondBlank;          // the message when the second field is empty
  // An empty string here means the test expects no message at all.
  const char* noSelectionDelete;    // "" when Delete with no row selected says nothing
  // The message expected when Delete is clicked after every row is gone.
  const char* emptyDelete;
  // Typed values, and how they are stored (a quote and SQL text in the second field stay plain text).
  std::vector<std::string> typed;
  // For file types the extension comes back lower-cased ("JP'G" becomes "jp'g"); the quoted
  // SQL-like text in the last field must be stored verbatim in both editors.
  std::vector<std::string> stored;
};

const std::vector<Editor>& Editors() {
  // Built once as a function-local static. Every EditorPattern test loops over both entries and
  // traces each with its label.
  static const std::vector<Editor> editors = {
      {"Groups",
       []() -> fw::Window& { return fw::Single<Groups>::Get(); },
       "List",
       {"efName", "efGroupname"},
       {"Name", "Groupname"},
       "Newsgroups",
       "ServersID=2",
       "pbNewGroup",
       {"New Newsgroup", "alt.binaries.something"},
       "Please enter an group name.",
       "Please click on a newsgroup first.",
       "There are no newsgroups to delete.",
       {"Pics 2", "x' Where 1=1 --"},
       {"Pics 2", "x' Where 1=1 --"}},
      {"FileTypesWin",
       []() -> fw::Window& { return fw::Single<FileTypesWin>::Get(); },
       "TypesList",
       {"efName", "efExt", "efNote"},
       {"Name", "Ext", "Note"},
       "FileTypes",
       "1=1",
       "pbMakeNewType",
       {"New Type", "", ""},
       "Please enter an extension",
       "",
       "There are no types to delete.",
       {"Pics 2", "JP'G", "a' Where 1=1 --"},
       {"Pics 2", "jp'g", "a' Where 1=1 --"}},
  };
  return editors;
}

class EditorPattern : public SetupEditorTest {
 protected:
  // Raw pointers into one opened window, found by control name. They are only used until
  // CloseEditor, and Open finds them again after each reopening.
  struct View {
    fw::Window* w;
    fw::ListBox* list;
    std::vector<fw::EditField*> fields;
    fw::PushButton* save;
    fw::PushButton* cancel;
    fw::PushButton* makeNew;
    fw::PushButton* del;
  };
  // fields are pushed in Editor::fields order, so fields[i] lines up with columns[i], typed[i] and
  // newRow[i], and fields[0] is always the name field.
  View Open(const Editor& e) {
    fw::Window& w = e.open();
    View v{&w,
           Find<fw::ListBox>(w, e.list),
           {},
           Find<fw::PushButton>(w, "pbSaveChanges"),
           Find<fw::PushButton>(w, "pbCancel"),
           Find<fw::PushButton>(w, e.makeNew),
           Find<fw::PushButton>(w, "pbDelete")};
    for (const char* f : e.fields) v.fields.push_back(Find<fw::EditField>(w, f));
    return v;
  }
  std::vector<std::string> Texts(const View& v) {
    std::vector<std::string> out;
    for (auto* f : v.fields) out.push_back(f->Text());
    return out;
  }
  std::vector<std::string> StoredRow(const Editor& e, const std::string& id) {
    std::vector<std::string> out;
    for (const char* c : e.columns)
      out.push_back(One(std::string("Select ") + c + " from " + e.table + " where ID=" + id));
    return out;
  }
  // The state of a loaded row, or of none: fields enabled as given, Save and Cancel off, Make New on.
  void ExpectCalm(const View& v, bool loaded) {
    for (auto* f : v.fields) EXPECT_EQ(f->Enabled(), loaded) << f->Name();
    EXPECT_FALSE(v.save->Enabled());
    EXPECT_FALSE(v.cancel->Enabled());
    EXPECT_TRUE(v.makeNew->Enabled());
  }
  // Closes, then drains queued events, so deferred database writes finish before the next check or
  // opening.
  void CloseEditor(const View& v) {
    v.w->Close();
    ASSERT_TRUE(fw_test::RunUntilIdle());
  }
};

// List index 1 is Pix, whose ID is 10. Its fields must equal the stored row, and loading them must
// not count as an edit. Deselecting with -1 blanks and disables the fields again, with no message
// shown.
TEST_F(EditorPattern, OpensBlankByNameAndLoadsTheSelectedRowWithoutEnablingSave) {
  for (const Editor& e : Editors()) {
    SCOPED_TRACE(e.label);
    View v = Open(e);
    EXPECT_EQ(Rows(v.list), (std::vector<std::string>{"Audio", "Pix", "Video", "Zeta"}));
    EXPECT_EQ(Rows(v.list, 99), (std::vector<std::string>{"11", "10", "13", "12"}));
    EXPECT_EQ(v.list->ListIndex(), -1);
    ExpectCalm(v, false);
    for (auto* f : v.fields) EXPECT_EQ(f->Text(), "");

    v.list->SetListIndex(1);
    EXPECT_EQ(Texts(v), StoredRow(e, "10"));
    ExpectCalm(v, true);
    v.list->SetListIndex(-1);
    ExpectCalm(v, false);
    for (auto* f : v.fields) EXPECT_EQ(f->Text(), "");
    EXPECT_TRUE(boxes->Texts().empty());
    CloseEditor(v);
  }
}

// Field 0 is undone with Cancel, field 1 with Escape, field 2 with Cancel again, so both undo
// paths run in each editor. Each must restore the loaded texts and leave Save and Cancel off.
TEST_F(EditorPattern, EveryFieldEditEnablesSaveAndCancelAndCancelOrEscapeRestores) {
  for (const Editor& e : Editors()) {
    SCOPED_TRACE(e.label);
    View v = Open(e);
    v.list->SetListIndex(1);
    const auto stored = Texts(v);
    for (size_t i = 0; i < v.fields.size(); ++i) {
      SCOPED_TRACE(e.fields[i]);
      fw_test::Type(v.fields[i], "x");
      EXPECT_TRUE(v.save->Enabled());
      EXPECT_TRUE(v.cancel->Enabled());
      EXPECT_FALSE(v.makeNew->Enabled());
      if (i % 2 == 0) {
        fw_test::Click(v.cancel);
      } else {
        fw_test::PressKey(v.fields[i], fw_test::Key::Escape);
      }
      EXPECT_EQ(Texts(v), stored);
      ExpectCalm(v, true);
    }
    // The contextual menu's Clear edits like typing; its Cancel row does nothing.
    std::string choice = "Cancel";
    fw::ContextualMenu::SetResponder([&](const std::vector<std::string>& rows) {
      EXPECT_EQ(rows, (std::vector<std::string>{"Cut", "Copy", "Paste", "Clear", "Cancel"}));
      return choice;
    });
    // The whole text is selected first, so that choosing Clear empties the field; Cancel must
    // leave it and Save untouched.
    v.fields[0]->SelectAll();
    fw_test::ClickAt(v.fields[0], 10, 8, fw_test::Button::Right);
    EXPECT_EQ(v.fields[0]->Text(), stored[0]);
    EXPECT_FALSE(v.save->Enabled());
    choice = "Clear";
    v.fields[0]->SelectAll();
    fw_test::ClickAt(v.fields[0], 10, 8, fw_test::Button::Right);
    EXPECT_EQ(v.fields[0]->Text(), "");
    EXPECT_TRUE(v.save->Enabled());
    EXPECT_TRUE(v.cancel->Enabled());
    // Reset before closing, so no later click in this loop meets a responder.
    fw::ContextualMenu::SetResponder({});
    CloseEditor(v);
  }
}

TEST_F(EditorPattern, SaveRefusesInOrderAndWritesNothing) {
  // Name checks run before the second-field check: "a|b" with an empty second field reports the
  // bar, and only a clean name such as "Fine" reaches the editor's own blank-second message. A
  // blank name reports first, even with a blank second field.
  struct Case {
    std::string name;
    std::string second;
    std::string message;  // "" = the editor's own message for an empty second field
  };
  const std::vector<Case> cases = {
      {"", "", "The name cannot be blank."},
      {"a|b", "", "Sorry, the name can not contain a |. Please remove it."},
      {"[a", "x", "Sorry, the name can not contain a [. Please remove it."},
      {"a]", "x", "Sorry, the name can not contain a ]. Please remove it."},
      {"a\"b", "x", "Sorry, the name can not contain a \". Please remove it."},
      {"O'Brien", "x", "Sorry, the name can not contain a '. Please remove it."},
      {"Fine", "", ""},
  };
  for (const Editor& e : Editors()) {
    SCOPED_TRACE(e.label);
    View v = Open(e);
    v.list->SetListIndex(1);
    const auto stored = StoredRow(e, "10");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      boxes->Clear();
      fw_test::SetText(v.fields[0], c.name);
      fw_test::SetText(v.fields[1], c.second);
      fw_test::Click(v.save);
      // Each refusal shows exactly one message, Save stays on because the edit is still pending,
      // and the list still shows the old name.
      EXPECT_EQ(boxes->Texts(), std::vector<std::string>{c.message.empty() ? e.secondBlank : c.message});
      EXPECT_TRUE(v.save->Enabled());
      EXPECT_EQ(v.list->Cell(1, 0), "Pix");
      // Drained before reading the table, so a deferred write would show up as a changed row.
      ASSERT_TRUE(fw_test::RunUntilIdle());
      EXPECT_EQ(StoredRow(e, "10"), stored);
    }
    CloseEditor(v);
  }
}

TEST_F(EditorPattern, SaveStoresTheTextsAsPlainValuesAndRenamesTheRowInPlace) {
  for (const Editor& e : Editors()) {
    SCOPED_TRACE(e.label);
    // Taken before opening and compared at the end, to prove the update changed only the row with
    // ID 10.
    const auto others = Column(std::string("Select * from ") + e.table + " where ID<>10 Order by ID");
    View v = Open(e);
    v.list->SetListIndex(1);
    for (size_t i = 0; i < v.fields.size(); ++i) fw_test::SetText(v.fields[i], e.typed[i]);
    fw_test::Click(v.save);
    EXPECT_TRUE(boxes->Texts().empty());
    // The row keeps its place; the fields keep what was typed.
    EXPECT_EQ(Rows(v.list), (std::vector<std::string>{"Audio", "Pics 2", "Video", "Zeta"}));
    EXPECT_EQ(v.list->ListIndex(), 1);
    EXPECT_EQ(Texts(v), e.typed);
    ExpectCalm(v, true);
    ASSERT_TRUE(fw_test::RunUntilIdle());
    EXPECT_EQ(StoredRow(e, "10"), e.stored);
    EXPECT_EQ(Column(std::string("Select * from ") + e.table + " where ID<>10 Order by ID"), others);
    CloseEditor(v);
  }
}

// The new row is appended at index 4, out of name order, and selected. Make New turns off as soon
// as it is clicked, before events drain. After reopening, the name New... sorts between Audio and
// Pix, at index 1.
TEST_F(EditorPattern, MakeNewAppendsTheStoredRowAndSelectsIt) {
  for (const Editor& e : Editors()) {
    SCOPED_TRACE(e.label);
    View v = Open(e);
    fw_test::Click(v.makeNew);
    // At most one new row is pending.
    EXPECT_FALSE(v.makeNew->Enabled());
    ASSERT_TRUE(fw_test::RunUntilIdle());
    ASSERT_EQ(v.list->ListCount(), 5);
    EXPECT_EQ(v.list->Cell(4, 0), e.newRow[0]);
    EXPECT_EQ(v.list->ListIndex(), 4);
    // The ID is whatever the database assigned, so it is read from the list's ID column, not
    // assumed.
    const std::string id = v.list->Cell(4, 99);
    EXPECT_EQ(StoredRow(e, id), e.newRow);
    EXPECT_EQ(Texts(v), e.newRow);
    ExpectCalm(v, true);
    // The next opening lists it by name.
    CloseEditor(v);
    v = Open(e);
    EXPECT_EQ(v.list->Cell(1, 0), e.newRow[0]);
    CloseEditor(v);
  }
}

TEST_F(EditorPattern, DeleteAsksThenSelectsTheNeighbourAndKeyDeleteDoesTheSame) {
  // Starting from Audio, Pix, Video, Zeta, the steps delete Pix, then Audio, then Zeta, then
  // Video, alternating the Delete key and the button. Each step lands on one of the four selection
  // cases.
  struct Step {
    int select;
    bool byKey;
    std::vector<std::string> after;
    int selectedAfter;
  };
  const std::vector<Step> steps = {
      {1, true, {"Audio", "Video", "Zeta"}, 1},  // a middle row: the one that followed
      {0, false, {"Video", "Zeta"}, 0},          // the first: the new first
      {1, true, {"Video"}, 0},                   // the last: the new last
      {0, false, {}, -1},                        // the only one: blank
  };
  for (const Editor& e : Editors()) {
    SCOPED_TRACE(e.label);
    View v = Open(e);
    // For Groups this counts the server-1 row. It must be unchanged after every deletion, proving
    // deletes stay inside the listed rows.
    const std::string countOthers =
        std::string("Select count(*) from ") + e.table + " where not (" + e.tableFilter + ")";
    const std::string othersBefore = One(countOthers);

    boxes->Clear();
    fw_test::Click(v.del);
    // A non-empty noSelectionDelete must be the only message shown; an empty one means Delete with
    // nothing selected stays silent.
    if (*e.noSelectionDelete) {
      EXPECT_EQ(boxes->Texts(), std::vector<std::string>{e.noSelectionDelete});
    } else {
      EXPECT_TRUE(boxes->Texts().empty());
    }
    EXPECT_EQ(v.list->ListCount(), 4);

    // Cancel in the question changes nothing.
    v.list->SetListIndex(1);
    boxes->Clear();
    // The question is answered Cancel, so the key press must show one OK/Cancel question naming
    // Pix and delete nothing.
    boxes->SetAnswer(fw::MsgButton::Cancel);
    fw_test::PressKey(v.list, fw_test::Key::Delete);
    ASSERT_EQ(boxes->Shown().size(), 1u);
    EXPECT_EQ(boxes->Shown()[0].text, "Delete Pix?");
    EXPECT_EQ(boxes->Shown()[0].title, "Drovana");
    EXPECT_TRUE(boxes->Shown()[0].okCancel);
    EXPECT_EQ(v.list->ListCount(), 4);
    // From here every confirmation is answered OK.
    boxes->SetAnswer(fw::MsgButton::OK);

    for (const Step& s : steps) {
      SCOPED_TRACE(s.select);
      v.list->SetListIndex(s.select);
      const std::string id = v.list->Cell(s.select, 99);
      boxes->Clear();
      if (s.byKey) {
        fw_test::PressKey(v.list, fw_test::Key::Delete);
      } else {
        fw_test::Click(v.del);
      }
      // Exactly one message per deletion: the confirmation itself.
      EXPECT_EQ(boxes->Texts().size(), 1u);
      EXPECT_EQ(Rows(v.list), s.after);
      EXPECT_EQ(v.list->ListIndex(), s.selectedAfter);
      if (s.selectedAfter >= 0) {
        EXPECT_EQ(v.fields[0]->Text(), s.after[s.selectedAfter]);
        ExpectCalm(v, true);
      } else {
        for (auto* f : v.fields) EXPECT_EQ(f->Text(), "");
        EXPECT_FALSE(v.save->Enabled());
        EXPECT_TRUE(v.makeNew->Enabled());
      }
      ASSERT_TRUE(fw_test::RunUntilIdle());
      // After draining, the deleted ID no longer exists in the table.
      EXPECT_EQ(One(std::string("Select count(*) from ") + e.table + " where ID=" + id), "0");
    }
    boxes->Clear();
    fw_test::Click(v.del);
    EXPECT_EQ(boxes->Texts(), std::vector<std::string>{e.emptyDelete});
    EXPECT_EQ(One(countOthers), othersBefore);
    CloseEditor(v);
  }
}

// --- the Groups window on its own ---

class GroupsTest : public SetupEditorTest {
 protected:
  // Each call after a Close opens the window again, which reruns its opening checks such as the
  // first-run hint.
  Groups& Win() { return fw::Single<Groups>::Get(); }
  // Sorted by group name, so it can be compared with an expected vector after std::sort.
  std::vector<std::string> StoredGroups(int server) {
    return Column("Select Groupname from Newsgroups where ServersID=" + std::to_string(server) +
                  " Order by Groupname");
  }
};

// Popup rows carry the server ID as their tag. The shown text is Beta because Settings remembers
// server 2. Choosing Alpha relists only server 1's group, and Make New then stores under server 1.
TEST_F(GroupsTest, ServerPopupChoosesTheRememberedServerAndListsItsGroups) {
  Groups& w = Win();
  EXPECT_TRUE(Code::GroupsOpen);
  ASSERT_EQ(w.pmServers->ListCount(), 2);
  EXPECT_EQ(w.pmServers->List(0), "Alpha");
  EXPECT_EQ(w.pmServers->RowTag(0), 1);
  EXPECT_EQ(w.pmServers->Text(), "Beta");
  ASSERT_TRUE(fw_test::Choose(w.pmServers, "Alpha"));
  EXPECT_EQ(Rows(w.List), std::vector<std::string>{"Other"});
  // A new group belongs to the chosen server.
  fw_test::Click(w.pbNewGroup);
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(StoredGroups(1), (std::vector<std::string>{"alt.binaries.other", "alt.binaries.something"}));
  w.Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_FALSE(Code::GroupsOpen);

  // Without any server there is nothing to add groups to.
  Exec("Delete from Servers");
  Groups& empty = Win();
  EXPECT_EQ(empty.pmServers->ListCount(), 0);
  EXPECT_EQ(empty.List->ListCount(), 0);
  EXPECT_FALSE(empty.pbNewGroup->Enabled());
  empty.List_DropObject({"alt.binaries.x"});
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(One("Select count(*) from Newsgroups where Groupname='alt.binaries.x'"), "0");
}

TEST_F(GroupsTest, DropsAddNewNamesOnceToTheChosenServer) {
  struct Case {
    const char* label;
    std::vector<std::string> drop;
    std::vector<std::string> messages;
    std::vector<std::string> added;  // group names stored for server 2 by the drop, in name order
    std::string selected;            // "" = none
  };
  // Each name already stored for server 2 gives one message, including the second copy in a single
  // drop. The test is case-sensitive, empty items are skipped silently, and added is listed in
  // name order.
  const std::vector<Case> cases = {
      {"three with one present",
       {"alt.binaries.b", "alt.binaries.pictures", "alt.binaries.a"},
       {"alt.binaries.pictures already present."},
       {"alt.binaries.a", "alt.binaries.b"},
       "alt.binaries.a"},
      {"the same name twice in one drop",
       {"alt.binaries.twice", "alt.binaries.twice"},
       {"alt.binaries.twice already present."},
       {"alt.binaries.twice"},
       "alt.binaries.twice"},
      {"all present",
       {"alt.binaries.sounds", "alt.binaries.video"},
       {"alt.binaries.sounds already present.", "alt.binaries.video already present."},
       {},
       ""},
      {"letter case counts", {"ALT.binaries.Sounds"}, {}, {"ALT.binaries.Sounds"}, "ALT.binaries.Sounds"},
      {"empty items are skipped", {"", "alt.binaries.c"}, {}, {"alt.binaries.c"}, "alt.binaries.c"},
      {"quotes are plain text",
       {"alt.o'brien' or '1'='1"},
       {},
       {"alt.o'brien' or '1'='1"},
       "alt.o'brien' or '1'='1"},
      // Stored in ASCII; the presence test compares that stored text, so a second drop finds it.
      {"non-ASCII",
       {"alt.caf\xc3\xa9", "alt.caf\xc3\xa9"},
       {"alt.caf\xc3\xa9 already present."},
       {"alt.caf??"},
       "alt.caf??"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto before = StoredGroups(2);
    const auto otherServer = StoredGroups(1);
    Groups& w = Win();
    boxes->Clear();
    // Until events drain, the checks below expect every editing control off whenever something is
    // to be stored. Afterwards only the list, Delete, Make New and the popup must be back on.
    w.List_DropObject(c.drop);
    // Until the rows are stored the window takes no other edit.
    if (!c.added.empty()) {
      for (fw::Control* ctl : std::initializer_list<fw::Control*>{w.efName, w.efGroupname, w.List, w.pbDelete,
                                                                  w.pbNewGroup, w.pmServers})
        EXPECT_FALSE(ctl->Enabled()) << ctl->Name();
    }
    ASSERT_TRUE(fw_test::RunUntilIdle());
    EXPECT_EQ(boxes->Texts(), c.messages);
    for (fw::Control* ctl :
         std::initializer_list<fw::Control*>{w.List, w.pbDelete, w.pbNewGroup, w.pmServers})
      EXPECT_TRUE(ctl->Enabled()) << ctl->Name();
    // The expected result is the old list plus the new names, sorted the same way as StoredGroups.
    std::vector<std::string> expected = before;
    expected.insert(expected.end(), c.added.begin(), c.added.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(StoredGroups(2), expected);
    EXPECT_EQ(StoredGroups(1), otherServer);
    // A dropped group is stored with its group name as its Name as well. The quote is doubled here
    // only to build the test's own SQL literal.
    for (const std::string& g : c.added)
      EXPECT_EQ(One("Select Name from Newsgroups where Groupname='" + fw::ReplaceAll(g, "'", "''") + "'"), g);
    // The list is reloaded in name order.
    const auto listed = Rows(w.List);
    EXPECT_EQ(listed.size(), expected.size());
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
    // The selection must land on the first added name in list order, with its group name in the
    // field; "all present" selects nothing.
    if (c.selected.empty()) {
      EXPECT_EQ(w.List->ListIndex(), -1);
    } else {
      ASSERT_GE(w.List->ListIndex(), 0);
      EXPECT_EQ(w.List->Cell(w.List->ListIndex(), 0), c.selected);
      EXPECT_EQ(w.efGroupname->Text(), c.selected);
    }
    // LastGroupAdded must be cleared again once the drop has finished.
    EXPECT_TRUE(w.LastGroupAdded.empty());
    w.Close();
    ASSERT_TRUE(fw_test::RunUntilIdle());
  }
}

TEST_F(GroupsTest, DeletingAGroupRemovesExactlyItsFiles) {
  // Two files belong to group 10, one to 11, one to server 1's group 20, and one has NewsgroupsID
  // 0. Deleting Pix (ID 10) must leave exactly IDs 3, 4 and 5.
  Exec(
      "Insert into Files (ID, Filename, NewsgroupsID) values (1, 'a.jpg', 10), (2, 'b.jpg', 10), "
      "(3, 'c.mp3', 11), (4, 'd.zip', 20), (5, 'e.zip', 0)");
  Groups& w = Win();
  // Index 1 is Pix because the list is in name order; the assert confirms it before deleting.
  w.List->SetListIndex(1);
  ASSERT_EQ(w.efName->Text(), "Pix");
  fw_test::Click(w.pbDelete);
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(Column("Select ID from Files Order by ID"), (std::vector<std::string>{"3", "4", "5"}));
  EXPECT_EQ(One("Select count(*) from Newsgroups where ID=10"), "0");
  EXPECT_EQ(One("Select count(*) from Newsgroups"), "4");
}

// Each case starts with only the new-row placeholder group and FirstRun set. The run must end,
// with kFirstRunDone shown once, only when a group name other than the placeholder gets stored,
// whether by Save or by a drop.
TEST_F(GroupsTest, FirstRunHintAtEachOpeningAndEndOnceARealGroupIsStored) {
  struct Case {
    const char* label;
    std::function<void(Groups&)> act;
    bool ends;
  };
  const std::vector<Case> cases = {
      {"new row only", [](Groups& w) { fw_test::Click(w.pbNewGroup); }, false},
      {"save keeping the example group name",
       [](Groups& w) {
         w.List->SetListIndex(0);
         fw_test::SetText(w.efName, "Mine");
         fw_test::SetText(w.efGroupname, Groups::kPlaceholderGroupname);
         fw_test::Click(w.pbSaveChanges);
       },
       false},
      {"drop of the example group name",
       [](Groups& w) {
         ASSERT_TRUE(fw_test::Choose(w.pmServers, "Alpha"));
         w.List_DropObject({Groups::kPlaceholderGroupname});
       },
       false},
      {"save of the first real group",
       [](Groups& w) {
         w.List->SetListIndex(0);
         fw_test::SetText(w.efGroupname, "alt.binaries.first");
         fw_test::Click(w.pbSaveChanges);
       },
       true},
      {"drop of the first real group", [](Groups& w) { w.List_DropObject({"alt.binaries.first"}); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Exec("Delete from Newsgroups");
    Exec(
        "Insert into Newsgroups (ID, Name, Groupname, ServersID) values (5, 'New Newsgroup', "
        "'alt.binaries.something', 2)");
    Code::FirstRun = true;
    boxes->Clear();
    Groups& w = Win();
    EXPECT_EQ(boxes->Texts(), std::vector<std::string>{kFirstRunHint});
    // Showing the open window again says nothing.
    Code::ShowSharedWindow("Groups");
    EXPECT_EQ(boxes->Texts().size(), 1u);
    boxes->Clear();
    c.act(w);
    ASSERT_TRUE(fw_test::RunUntilIdle());
    EXPECT_EQ(Code::FirstRun, !c.ends);
    EXPECT_EQ(boxes->Texts(), c.ends ? std::vector<std::string>{kFirstRunDone} : std::vector<std::string>{});
    // Once over, later saves say nothing more.
    if (c.ends) {
      boxes->Clear();
      // After the end message, a further drop of a new group must show nothing.
      w.List_DropObject({"alt.binaries.second"});
      ASSERT_TRUE(fw_test::RunUntilIdle());
      EXPECT_TRUE(boxes->Texts().empty());
    }
    w.Close();
    ASSERT_TRUE(fw_test::RunUntilIdle());
  }
}

TEST_F(GroupsTest, SelectShowsTheNewsgroupsWindowAndHelpOpensItsPage) {
  int shown = 0;
  // Counts the calls made through the "Newsgroups.Show" method name, so the Select click can be
  // checked. It is unregistered at the end of the test.
  Code::RegisterWindowMethod<void()>("Newsgroups.Show", std::function<void()>([&] { ++shown; }));
  // Records the URLs opened while it exists.
  app_test::OpenedURLs opened;
  Groups& w = Win();
  EXPECT_EQ(w.pbSelect->HelpTag(), "Select from a list of newsgroups.");
  fw_test::Click(w.pbSelect);
  fw_test::Click(w.pbHelp);
  EXPECT_EQ(shown, 1);
  // The help address is built on Code::MakerHost, which TearDown restores.
  EXPECT_EQ(opened.urls,
            std::vector<std::string>{Code::MakerHost + "/dvna/help_group_setup.html?source=Drovana"});
  Code::UnregisterWindowMethod("Newsgroups.Show");
}

}  // namespace
