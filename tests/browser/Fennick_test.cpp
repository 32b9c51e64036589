// The newsgroup browser's window: opening on a new database and on stored settings, the popups, the busy
// switch, the message file, and the file list with its loader, colours, selection, clearing and marking.
#include "browser/Fennick.h"

#include <QAbstractItemModel>
#include <QTableView>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/AppTestSupport.h"
#include "app/CodeMessageFile.h"
#include "app/CodeWindowMethods.h"
#include "browser/BrowserCommands.h"
#include "browser/fnkLoadFiles.h"
#include "framework/Database.h"
#include "framework/FolderItem.h"
#include "framework/ListBox.h"
#include "framework/PopupMenu.h"
#include "framework/ProgressBar.h"
#include "framework/PushButton.h"
#include "framework/StaticText.h"
#include "framework/Text.h"
#include "framework/Timer.h"
#include "setup/Groups.h"
#include "support/GuiDriver.h"
#include "support/MessageHost.h"

namespace {

constexpr const char* kNoFiles = "Click the 'Start Search' button to see some files.";

// Two servers; server 2 has the groups Pix (10) and Video (11); the file types jpg, gif, avi and a
// second type row for avi.
class FennickTest : public app_test::SuiteTest {
 protected:
  void SetUp() override {
    SuiteTest::SetUp();
    messages.SetBody("0\n\n");
    Code::MakerHost = messages.Host();
    Fennick::RegisterWindowMethods();
    Groups::RegisterWindowMethods();
    const bool launcherAsks = !Code::GotMessage;
    app->Event_Open();
    // The launcher asks for its own message file once per run; it must get the empty one, not a body a
    // test sets later.
    if (launcherAsks)
      ASSERT_TRUE(fw_test::RunUntil([&] { return !messages.RequestsFor("generic_message").empty(); }));
    ASSERT_TRUE(fw_test::RunUntilIdle());
    Code::FirstRun = false;
    Exec(
        "Insert into Servers (ID, Name, URL, Username, Password, Port) values "
        "(1, 'Alpha', 'news.alpha', '', '', 119), (2, 'Beta', 'news.beta', '', '', 119)");
    Exec(
        "Insert into Newsgroups (ID, Name, Groupname, ServersID, BlobTop, BlobBottom) values "
        "(10, 'Pix', 'alt.binaries.pix', 2, 500, 200), (11, 'Video', 'alt.binaries.video', 2, 0, 0), "
        "(20, 'Other', 'alt.binaries.other', 1, 0, 0)");
    Exec("Delete from FileTypes");
    Exec(
        "Insert into FileTypes (Name, Ext) values ('Pix (jpg)', 'jpg'), ('Pix (gif)', 'gif'), "
        "('Video (avi)', 'avi'), ('Movie', 'avi'), ('RAR', 'rar'), ('PAR', 'par'), ('PAR2', 'par2')");
    boxes->Clear();
  }
  void TearDown() override {
    SuiteTest::TearDown();
    Code::MakerHost = app_test::LocalMakerHost();
    Code::fnkOpen = Code::fnkUpdateFetched = false;
    Code::ReaderUpdateFilesID = 0;
  }
  // Settings of a window opened before: not the first run, server 2.
  void StoredSettings(const std::string& more = "") {
    Exec("Update Settings_Fennick Set FirstRun='False', ServersID=2" + more);
  }
  void AddFile(int64_t id, const std::string& ext, int64_t found, int64_t total, int64_t bytes,
               const std::string& status = "New", int64_t group = 10, const std::string& subject = "") {
    auto db = Open();
    ASSERT_TRUE(db->Execute(
        "Insert into Files (ID, Subject, Filename, TotalParts, TotalBytes, PartsFound, Poster, TheDate, "
        "NewsgroupsID, Ext, Status) values (?, ?, ?, ?, ?, ?, 'poster@x', '2026-01-02 03:04:05', ?, ?, ?)",
        {id, subject.empty() ? "file " + std::to_string(id) : subject, "f" + std::to_string(id) + "." + ext,
         total, bytes, found, group, ext, status}));
  }
  Fennick& OpenWindow() {
    Fennick& w = Fennick::Get();
    w.Show();
    EXPECT_TRUE(fw_test::RunUntilIdle());
    return w;
  }
  // Chooses the group as the user would and waits for the loader.
  void ChooseGroup(Fennick& w, const std::string& name) {
    ASSERT_TRUE(fw_test::Choose(w.pmGroups, name));
    ASSERT_TRUE(fw_test::RunUntilIdle());
  }
  static std::vector<std::string> ColumnOf(const fw::ListBox* list, int column) {
    std::vector<std::string> out;
    for (int i = 0; i < list->ListCount(); ++i) out.push_back(list->Cell(i, column));
    return out;
  }
  std::vector<std::string> FennickRequests() { return messages.RequestsFor("/fennickosx/"); }
  static int MessageWindows() {
    const auto all = fw::Window::OpenWindows();
    return static_cast<int>(
        std::count_if(all.begin(), all.end(), [](fw::Window* w) { return w->ClassName() == "Message"; }));
  }
  std::string One(const std::string& sql) const {
    const auto v = Column(sql);
    return v.empty() ? "<none>" : v.front();
  }

  fw_test::MessageHost messages;
};

// --- the window and its opening ---

TEST_F(FennickTest, OpensOnANewDatabase) {
  Fennick& w = OpenWindow();
  EXPECT_TRUE(Code::fnkOpen);
  EXPECT_EQ(w.Title(), "Fennick");
  EXPECT_EQ(w.Top(), 80);
  EXPECT_EQ(w.Left(), 7);
  EXPECT_EQ(w.Width(), 640);
  EXPECT_EQ(w.Height(), 250);
  EXPECT_EQ(w.list->Heading(0), "Type");
  EXPECT_EQ(w.list->Heading(6), "Status");
  EXPECT_EQ(w.list->ColumnWidths(), "69,27,39,72,205,128,32");
  const fw::ListBox::Alignment aligned[] = {
      fw::ListBox::AlignLeft, fw::ListBox::AlignRight, fw::ListBox::AlignRight, fw::ListBox::AlignCenter,
      fw::ListBox::AlignLeft, fw::ListBox::AlignLeft,  fw::ListBox::AlignCenter};
  for (int c = 0; c < 7; ++c) EXPECT_EQ(w.list->ColumnAlignment(c), aligned[c]) << c;
  EXPECT_EQ(w.list->SortedColumn(), 2);
  EXPECT_EQ(w.list->ColumnSortDirection(), 1);
  EXPECT_EQ(w.Colors, (FileRows::Colors{0x000000, 0x00FF00, 0xFFFFFF}));
  EXPECT_TRUE(w.OpenDownloads);
  EXPECT_EQ(w.fDownloads->AbsolutePath(), folder->File("Fennick Downloads"));
  EXPECT_TRUE(w.fDownloads->IsFolder());
  EXPECT_TRUE(w.fParts->IsFolder());
  EXPECT_EQ(w.fParts->AbsolutePath(), folder->File("Fennick Parts"));
  // The first run: stored as over at once, and the Start button blinks while the list is empty.
  EXPECT_TRUE(w.FirstRun);
  EXPECT_EQ(One("Select FirstRun from Settings_Fennick"), "False");
  EXPECT_EQ(w.FirstRunTimer->GetMode(), fw::Timer::ModeMultiple);
  // By its look: the button stays where it is, to take a click in either phase.
  for (int tick = 0; tick < 2; ++tick) {
    const bool lit = w.pbStart->Highlighted();
    w.FirstRunTimer_Action();
    EXPECT_NE(w.pbStart->Highlighted(), lit);
    EXPECT_TRUE(fw_test::IsVisible(w.pbStart));
    EXPECT_TRUE(w.pbStart->Enabled());
  }
  // No stored server: the first by name is chosen; no group is.
  EXPECT_EQ(w.pmServers->Text(), "Alpha");
  EXPECT_EQ(w.TheServerID, 1);
  EXPECT_EQ(w.pmGroups->ListCount(), 2);
  EXPECT_EQ(w.pmGroups->List(1), "Add More Groups...");
  EXPECT_EQ(w.pmGroups->ListIndex(), -1);
  ASSERT_TRUE(fw_test::RunUntil([&] { return !FennickRequests().empty(); }));
  EXPECT_EQ(FennickRequests(), std::vector<std::string>{"GET /fennickosx/update.txt?source=FennickOSX-v" +
                                                        app->LongVersion() + " HTTP/1.1"});
}

TEST_F(FennickTest, OpensOnStoredSettingsAndKeepsThemOnClose) {
  const std::string downloads = folder->File("mine");
  StoredSettings(
      ", ReaderTop=120, ReaderLeft=30, ReaderHeight=300, ReaderWidth=700, Future2='N', "
      "Future1='255,0,0,0,0,255,0,0,0', SortColumn=4, SortDirection=-1, "
      "ReaderColWidths='60, 30, 40, 70, 200, 120, 40', DownloadsPath='" +
      downloads + "'");
  Fennick& w = OpenWindow();
  EXPECT_EQ(w.Top(), 120);
  EXPECT_EQ(w.Width(), 700);
  EXPECT_FALSE(w.FirstRun);
  EXPECT_FALSE(w.OpenDownloads);
  EXPECT_EQ(w.Colors, (FileRows::Colors{0xFF0000, 0x0000FF, 0x000000}));
  EXPECT_EQ(w.list->SortedColumn(), 4);
  EXPECT_EQ(w.list->ColumnSortDirection(), -1);
  EXPECT_TRUE(fw::FolderItem::FromAbsolutePath(downloads)->IsFolder());
  EXPECT_EQ(w.pmServers->Text(), "Beta");
  EXPECT_EQ(w.stStatus->Text(), "Please select a group.");
  EXPECT_EQ(w.FirstRunTimer->GetMode(), fw::Timer::ModeOff);

  // The opening's message request reaches the host before the window goes (closing drops a request
  // still under way, and the run asks only once).
  ASSERT_TRUE(fw_test::RunUntil([&] { return !FennickRequests().empty(); }));
  w.SetFrame(-5, 40, 310, 710);
  w.list->SetColumnWidths("61,31,41,71,201,121,41");
  w.Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_FALSE(Code::fnkOpen);
  EXPECT_FALSE(fw::Single<Fennick>::IsOpen());
  // Above the screen the frame is not stored; widths, sort and server are.
  EXPECT_EQ(One("Select ReaderTop||','||ReaderWidth from Settings_Fennick"), "120,700");
  EXPECT_EQ(One("Select ReaderColWidths||'/'||SortColumn||'/'||SortDirection||'/'||ServersID from "
                "Settings_Fennick"),
            "61,31,41,71,201,121,41/4/-1/2");

  // The next opening is an ordinary one and asks for no message again.
  OpenWindow();
  EXPECT_TRUE(Code::fnkOpen);
  // The request goes out once per run: give a wrong second one the time to arrive.
  ASSERT_TRUE(fw_test::RunUntil([&] { return !FennickRequests().empty(); }));
  fw_test::RunUntil([&] { return FennickRequests().size() > 1; }, 300);
  EXPECT_EQ(FennickRequests().size(), 1u);
}

TEST_F(FennickTest, AccessorBuildsOneWindowAndNeverShowsIt) {
  Fennick& w = Fennick::Get();
  EXPECT_FALSE(w.Visible());
  EXPECT_EQ(&Fennick::Get(), &w);
  w.Show();
  EXPECT_TRUE(w.Visible());
}

TEST_F(FennickTest, MessageFileIsShownOnceNewAndOnlyOutsideTheFirstRun) {
  messages.SetBody("7\nhttps://example.org/news\nHello there");
  Fennick& first = OpenWindow();  // the first run records the number only
  ASSERT_TRUE(fw_test::RunUntil([&] { return One("Select LastMessageID from Settings_Fennick") == "7"; }));
  EXPECT_EQ(MessageWindows(), 0);
  first.Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());

  Code::fnkUpdateFetched = false;
  messages.SetBody("7\nhttps://example.org/news\nSame again");
  Fennick& second = OpenWindow();
  ASSERT_TRUE(fw_test::RunUntil([&] { return FennickRequests().size() == 2; }));
  fw_test::RunUntil([] { return false; }, 300);
  EXPECT_EQ(MessageWindows(), 0);
  second.Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());

  Code::fnkUpdateFetched = false;
  messages.SetBody("8\nhttps://example.org/news\nSomething new");
  OpenWindow();
  ASSERT_TRUE(fw_test::RunUntil([] { return MessageWindows() == 1; }));
  EXPECT_TRUE(fw_test::RunUntil([&] { return One("Select LastMessageID from Settings_Fennick") == "8"; }));
}

// Only a page the host served whole is a message file: an error page's body is not.
TEST_F(FennickTest, AMessageFileIsReadOnlyFromAnAnswerWithStatus200) {
  Fennick& w = OpenWindow();
  w.FirstRun = false;
  Exec("Update Settings_Fennick Set LastMessageID=5");
  struct Case {
    const char* name;
    int status;
    const char* body;
    const char* stored;
    int shown;
  };
  const Case cases[] = {
      {"not found", 404, "404 Not Found", "5", 0},
      {"server error", 500, "500 Internal Server Error\nhttp://x.test/\ntext", "5", 0},
      {"no answer", 0, "", "5", 0},
      {"a message", 200, "6\nhttps://example.org/news\nHello", "6", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = MessageWindows();
    w.FetchUpdate_PageReceived("", c.status, {}, c.body);
    ASSERT_TRUE(fw_test::RunUntilIdle());
    EXPECT_EQ(One("Select LastMessageID from Settings_Fennick"), c.stored);
    EXPECT_EQ(MessageWindows(), before + c.shown);
  }
}

TEST_F(FennickTest, ChoosingAServerEmptiesTheListAndChoosesNoGroup) {
  StoredSettings();
  AddFile(1, "avi", 2, 2, 20000);
  Fennick& w = OpenWindow();
  ChooseGroup(w, "Pix");
  EXPECT_EQ(w.TheGroupID, 10);
  EXPECT_EQ(w.BlobTop, 500);
  ASSERT_TRUE(fw_test::Choose(w.pmServers, "Alpha"));
  EXPECT_EQ(w.list->ListCount(), 0);
  EXPECT_EQ(w.TheServerID, 1);
  EXPECT_EQ(w.TheGroupID, 0);
  EXPECT_EQ(w.pmGroups->ListIndex(), -1);
  EXPECT_EQ(w.stStatus->Text(), "Please select a group.");
}

TEST_F(FennickTest, AddMoreGroupsOpensTheGroupsWindow) {
  StoredSettings();
  Fennick& w = OpenWindow();
  ASSERT_TRUE(fw_test::Choose(w.pmGroups, "Add More Groups..."));
  EXPECT_EQ(w.pmGroups->ListIndex(), -1);
  EXPECT_TRUE(Code::GroupsOpen);
}

TEST_F(FennickTest, BusySwitchDoesNotCount) {
  Fennick& w = OpenWindow();
  w.DisableScreen();
  w.DisableScreen();
  EXPECT_TRUE(w.Busy);
  EXPECT_FALSE(w.pmServers->Enabled());
  EXPECT_FALSE(w.list->Enabled());
  EXPECT_TRUE(w.pbStart->Enabled());
  w.EnableScreen();
  EXPECT_FALSE(w.Busy);
  for (fw::Control* c :
       std::vector<fw::Control*>{w.pmServers, w.pmGroups, w.list, w.pbClearFiles, w.pbDownload})
    EXPECT_TRUE(c->Enabled()) << c->Name();
}

// --- loading ---

TEST_F(FennickTest, LoaderListsTheToolsFilesOfTheGroup) {
  StoredSettings();
  AddFile(1, "avi", 1, 300, 10001);           // listed twice: avi has two types
  AddFile(2, "jpg", 3, 3, 10000);             // too small
  AddFile(3, "jpg", 2, 2, 5242880);           // 5 MB
  AddFile(4, "rar", 5, 5, 90000000);          // the RAR-set browser's
  AddFile(5, "par2", 5, 5, 90000000);         // the RAR-set browser's
  AddFile(6, "zip", 5, 5, 90000000);          // no file type
  AddFile(7, "gif", 1, 1, 99999, "New", 11);  // another group
  AddFile(8, "jpg", 299, 300, 2097152000);    // 2000 MB, not complete
  Fennick& w = OpenWindow();
  ChooseGroup(w, "Pix");
  EXPECT_FALSE(w.LoadingFiles);
  EXPECT_FALSE(w.Busy);
  // Sorted on the MB column as text.
  EXPECT_EQ(ColumnOf(w.list, 99), (std::vector<std::string>{"1", "1", "3", "8"}));
  EXPECT_EQ(ColumnOf(w.list, 2), (std::vector<std::string>{"   0.0", "   0.0", "   5.0", "2000.0"}));
  EXPECT_EQ(ColumnOf(w.list, 1), (std::vector<std::string>{"", "", "100", "99"}));
  std::vector<std::string> types = {w.list->Cell(0, 0), w.list->Cell(1, 0)};
  std::sort(types.begin(), types.end());
  EXPECT_EQ(types, (std::vector<std::string>{"Movie", "Video (avi)"}));
  EXPECT_EQ(w.list->Cell(2, 3), "2026-01-02 03:04:05");
  EXPECT_EQ(w.list->Cell(2, 4), "file 3");
  EXPECT_EQ(w.list->Cell(2, 5), "poster@x");
  EXPECT_EQ(w.list->Cell(2, 6), "New");
  EXPECT_EQ(w.list->Cell(2, 97), "2");
  EXPECT_EQ(w.list->Cell(2, 98), "jpg");
  EXPECT_EQ(w.stStatus->Text(), "Ready. 4 files listed.");
  EXPECT_EQ(w.bar->Value(), 0);
  EXPECT_EQ(w.list->SelectedCount(), 1);
}

TEST_F(FennickTest, LoaderOnAnEmptyGroup) {
  StoredSettings(", FirstRun='True'");
  Fennick& w = OpenWindow();
  ChooseGroup(w, "Video");
  EXPECT_EQ(w.list->ListCount(), 0);
  EXPECT_EQ(w.list->SelectedCount(), 0);
  EXPECT_EQ(w.stStatus->Text(), kNoFiles);
  EXPECT_FALSE(w.Busy);
  EXPECT_TRUE(w.pbDownload->Enabled());
}

TEST_F(FennickTest, LoaderStartsTheFirstRunHintWhenItListsFiles) {
  StoredSettings(", FirstRun='True'");
  AddFile(1, "avi", 2, 2, 20000);
  Fennick& w = OpenWindow();
  w.FirstRunTimer->SetMode(fw::Timer::ModeOff);
  ChooseGroup(w, "Pix");
  EXPECT_EQ(w.FirstRunTimer->GetMode(), fw::Timer::ModeMultiple);
  for (int tick = 0; tick < 2; ++tick) {
    const bool lit = w.pbDownload->Highlighted();
    w.FirstRunTimer_Action();
    EXPECT_NE(w.pbDownload->Highlighted(), lit);
    EXPECT_TRUE(fw_test::IsVisible(w.pbDownload));
    EXPECT_TRUE(fw_test::IsVisible(w.pbStart));
    EXPECT_FALSE(w.pbStart->Highlighted());
  }
}

TEST_F(FennickTest, LoaderWithoutADatabaseLeavesTheWindowEnabled) {
  StoredSettings();
  Fennick& w = OpenWindow();
  ASSERT_TRUE(w.LoadTheGroup(10));
  const auto suiteDB = Code::fGlobalDB;
  Code::fGlobalDB = fw::FolderItem::FromAbsolutePath(folder->File("gone/Drovana.sdb"));
  w.CallLoadFiles();
  ASSERT_TRUE(fw_test::RunUntil([&] { return !boxes->Texts().empty(); }));
  fw_test::RunUntil([] { return false; }, 100);
  Code::fGlobalDB = suiteDB;
  EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"Can't open Drovana.sdb database file."});
  EXPECT_FALSE(w.LoadingFiles);
  EXPECT_FALSE(w.Busy);
  EXPECT_TRUE(w.list->Enabled());
}

TEST_F(FennickTest, ClosingTheWindowEndsTheLoader) {
  StoredSettings();
  {
    auto db = Open();
    ASSERT_TRUE(db->Begin());
    for (int i = 1; i <= 5000; ++i) {
      ASSERT_TRUE(
          db->Execute("Insert into Files (ID, TotalParts, PartsFound, TotalBytes, NewsgroupsID, Ext, "
                      "Status) values (?, 2, 2, 20000, 10, 'avi', 'New')",
                      {int64_t{i}}));
    }
    ASSERT_TRUE(db->Commit());
  }
  Fennick& w = OpenWindow();
  ASSERT_TRUE(w.LoadTheGroup(10));
  w.CallLoadFiles();
  w.CallLoadFiles();  // a second call while one loads starts nothing
  ASSERT_TRUE(fw_test::RunUntil([&] { return w.list->ListCount() > 0; }));
  EXPECT_TRUE(w.LoadingFiles);
  EXPECT_LT(w.list->ListCount(), 5000);
  w.Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_FALSE(Code::fnkOpen);
  EXPECT_EQ(fw::Single<Fennick>::Peek(), nullptr);
  EXPECT_EQ(fw::LiveThreadCount(), 0);
}

// --- the list ---

class FennickListTest : public FennickTest {
 protected:
  void SetUp() override {
    FennickTest::SetUp();
    StoredSettings();
    w = &OpenWindow();
    ASSERT_TRUE(w->LoadTheGroup(10));
  }
  // A row as the loader writes it: type, percent, size, date, subject, from, status; parts, ext, ID.
  void Row(const std::string& percent, const std::string& status, const std::string& parts,
           const std::string& ext, int64_t id) {
    w->list->AddRow({"T", percent, "   1.0", "d", "s" + std::to_string(id), "p", status});
    const int r = w->list->LastIndex();
    w->list->SetCell(r, 97, parts);
    w->list->SetCell(r, 98, ext);
    w->list->SetCell(r, 99, std::to_string(id));
  }
  Fennick* w = nullptr;
};

TEST_F(FennickListTest, ColourRules) {
  w->Colors = FileRows::ParseColors("1,1,1,2,2,2,3,3,3");
  Row("100", "New", "1", "avi", 1);
  Row("96", "Downloaded", "1", "avi", 2);
  Row("100", "Downloaded", "1", "avi", 3);
  Row("45", "Incomplete", "1", "avi", 4);
  w->list->SetSelected(3, true);
  const uint32_t expected[] = {0x010101, 0xFF0000, 0x020202, 0x030303};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 7; ++c) EXPECT_EQ(w->list_CellTextPaint(r, c), expected[r]) << r << "," << c;
  }
}

// A file that gains its last part during a scan turns from red to the unread colour in every cell, and
// one marked downloaded to the read colour: the whole row is drawn again, not just the changed cells.
TEST_F(FennickListTest, ARowWhoseColourChangesIsRepaintedWhole) {
  Row("45", "Incomplete", "4", "avi", 4);
  Row("100", "New", "1", "avi", 5);
  w->list->Refresh();
  std::vector<std::pair<QModelIndex, QModelIndex>> changed;
  QObject::connect(w->list->View()->model(), &QAbstractItemModel::dataChanged,
                   [&](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                     if (roles.isEmpty() || roles.contains(Qt::ForegroundRole))
                       changed.emplace_back(from, to);
                   });
  const auto repainted = [&](int row, int column) {
    return std::any_of(changed.begin(), changed.end(), [&](const auto& c) {
      return c.first.row() <= row && row <= c.second.row() && c.first.column() <= column &&
             column <= c.second.column();
    });
  };
  ASSERT_TRUE(w->scan.UpdateListRow(4, "100", 20000, "New"));
  for (int c = 0; c < FileRows::kColumnCount; ++c) {
    EXPECT_TRUE(repainted(0, c)) << c;
    EXPECT_EQ(w->list_CellTextPaint(0, c), w->Colors.unread) << c;
  }
  changed.clear();
  w->MarkAsRead(5);
  for (int c = 0; c < FileRows::kColumnCount; ++c) EXPECT_TRUE(repainted(1, c)) << c;
  EXPECT_FALSE(repainted(0, 0));
}

TEST_F(FennickListTest, PictureSelectionMessages) {
  struct Case {
    const char* ext;
    const char* parts;
    const char* status;
  };
  const Case cases[] = {
      {"jpg", "1", "This file has 1 part."},
      {"JPG", "1", "This file has 1 part."},
      {"gif", "", "This file has 1 part."},
      {"gif", "2", "To download large pictures, you must click the Download button."},
      {"avi", "1", "This file has 1 parts."},
      {"mpg", "12", "This file has 12 parts."},
  };
  int id = 0;
  for (const Case& c : cases) Row("100", "New", c.parts, c.ext, ++id);
  for (int r = 0; r < id; ++r) {
    w->list->SetListIndex(r);
    EXPECT_EQ(w->stStatus->Text(), cases[r].status) << r;
  }
  EXPECT_EQ(w->Ext, "mpg");
  w->Analyzing = true;  // rows an analysis selects say nothing
  w->list->SetListIndex(0);
  EXPECT_EQ(w->Ext, "mpg");
}

TEST_F(FennickListTest, ClearFilesRemovesTheSelectedRowsAndTheirFiles) {
  for (int64_t id = 1; id <= 5; ++id) {
    AddFile(id, "avi", 1, 1, 20000);
    Row("100", "New", "1", "avi", id);
  }
  w->list->SetSelected(1, true);
  w->list->SetSelected(2, true);
  w->list->SetSelected(4, true);
  fw_test::PressKey(w->list, fw_test::Key::Delete);
  EXPECT_EQ(ColumnOf(w->list, 99), (std::vector<std::string>{"1", "4"}));
  EXPECT_FALSE(w->ClearingFiles);
  EXPECT_FALSE(w->Busy);
  EXPECT_EQ(w->stStatus->Text(), "Ready. 2 files listed.");
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(Column("Select ID from Files order by ID"), (std::vector<std::string>{"1", "4"}));

  w->list->SetListIndex(-1);
  w->pbClearFiles_Action();  // nothing selected: nothing goes
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(w->list->ListCount(), 2);

  w->list->SetSelected(0, true);
  w->list->SetSelected(1, true);
  w->pbClearFiles_Action();
  EXPECT_EQ(w->stStatus->Text(), kNoFiles);
}

TEST_F(FennickListTest, MarkAsReadChangesTheUpperRowOfTheID) {
  Row("100", "New", "1", "avi", 7);
  Row("100", "New", "1", "avi", 8);
  Row("100", "Ready", "1", "avi", 8);
  w->MarkAsRead(8);
  EXPECT_EQ(ColumnOf(w->list, 6), (std::vector<std::string>{"New", "Downloaded", "Ready"}));
  w->MarkAsRead(99);
  EXPECT_EQ(ColumnOf(w->list, 6), (std::vector<std::string>{"New", "Downloaded", "Ready"}));
  Code::ReaderUpdateFilesID = 7;
  w->Event_Activate();
  EXPECT_EQ(w->list->Cell(0, 6), "Downloaded");
  EXPECT_EQ(Code::ReaderUpdateFilesID, 0);
}

TEST_F(FennickListTest, FileTotals) {
  w->DoFileTotals();
  EXPECT_EQ(w->stStatus->Text(), kNoFiles);
  EXPECT_FALSE(w->pbDownload->Enabled());
  for (int id = 1; id <= 1234; ++id) Row("100", "New", "1", "avi", id);
  w->DoFileTotals();
  EXPECT_EQ(w->stStatus->Text(), "Ready. 1,234 files listed.");
}

TEST_F(FennickListTest, RowsFromTheRarSetBrowser) {
  Row("100", "New", "1", "avi", 1);
  AddFile(50, "jpg", 1, 3, 3000000, "Incomplete");
  AddFile(51, "xyz", 1, 1, 3000000);
  auto db = Open();
  ASSERT_TRUE(db->Begin());
  w->AddRowFromOrvex(50, *db);
  w->AddRowFromOrvex(51, *db);
  w->AddRowFromOrvex(52, *db);  // no such row
  EXPECT_EQ(ColumnOf(w->list, 99), (std::vector<std::string>{"51", "50", "1"}));
  EXPECT_EQ(w->list->Cell(0, 0), "???");
  EXPECT_EQ(w->list->Cell(1, 0), "Pix (jpg)");
  EXPECT_EQ(w->list->Cell(1, 1), "33");
  ASSERT_TRUE(db->Execute("Update Files Set PartsFound=3, TotalBytes=9000000, Status='New' where ID=50"));
  w->UpdateRowFromOrvex(50, *db);
  EXPECT_EQ(w->list->Cell(1, 1), "100");
  EXPECT_EQ(w->list->Cell(1, 2), "   8.6");
  EXPECT_EQ(w->list->Cell(1, 6), "New");
  ASSERT_TRUE(db->Commit());
}

TEST_F(FennickListTest, FinishedResetEmptiesTheListAndReadsTheGroupAgain) {
  Row("100", "New", "1", "avi", 1);
  // The reset's writer calls the window back once the reset is stored.
  w->StartReset("Fennick.FinishedReset");
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(w->list->ListCount(), 0);
  EXPECT_EQ(w->BlobTop, 0);
  EXPECT_FALSE(w->Busy);
  EXPECT_EQ(w->stStatus->Text(), kNoFiles);
  // Once the window is closed the call-back brings nothing back.
  w->Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_TRUE(Code::CallWindowMethod<void(int64_t)>("Fennick.FinishedReset", int64_t{10}));
  EXPECT_FALSE(Code::fnkOpen);
  EXPECT_EQ(fw::Single<Fennick>::Peek(), nullptr);
}

// A reset whose store fails (here the database refuses the group's new range) leaves only its own group
// waiting: the next reset, of another group, ends its window's wait when it is stored.
TEST_F(FennickListTest, AResetAfterOneWhoseStoreFailedEndsItsOwnWait) {
  const int64_t failed = w->TheGroupID;
  Exec("CREATE TRIGGER RefuseReset BEFORE UPDATE ON Newsgroups WHEN OLD.ID=" + std::to_string(failed) +
       " BEGIN SELECT RAISE(ABORT, 'disk gone'); END");
  w->StartReset("Fennick.FinishedReset");
  ASSERT_TRUE(fw_test::RunUntilIdle());
  // Its own wait ends too: the window shows the group as it is stored, not reset.
  EXPECT_NE(w->stStatus->Text(), BrowserCommands::kResetting);
  EXPECT_FALSE(BrowserWindow::ResetWaits(failed));
  EXPECT_TRUE(w->pbStart->Enabled());
  EXPECT_EQ(w->BlobTop, 500);

  ASSERT_TRUE(w->LoadTheGroup(11));
  w->TheGroupID = 11;
  Row("100", "New", "1", "avi", 1);
  w->StartReset("Fennick.FinishedReset");
  ASSERT_TRUE(fw_test::RunUntil([&] { return !w->Busy; }));
  EXPECT_EQ(w->list->ListCount(), 0);
  EXPECT_EQ(w->stStatus->Text(), kNoFiles);
  EXPECT_FALSE(BrowserWindow::ResetWaits(11));
  EXPECT_TRUE(w->pbStart->Enabled());
}

}  // namespace
