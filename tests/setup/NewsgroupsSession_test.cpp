// The Newsgroups window against the fake news server: log-on, Download List (whole and in many
// parts), Check for New Newsgroups, Check Traffic, failures that must leave the stored list and give
// the buttons back, the search, and the parse thread that never reopens a closed window.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppTestSupport.h"
#include "framework/Database.h"
#include "framework/EditField.h"
#include "framework/ListBox.h"
#include "framework/PopupMenu.h"
#include "framework/PushButton.h"
#include "framework/StaticText.h"
#include "framework/Thread.h"
#include "setup/GroupDatabase.h"
#include "setup/Newsgroups.h"
#include "setup/NewsgroupsReply.h"
#include "setup/ParseGroupList.h"
#include "support/BodyThread.h"
#include "support/FakeNewsServer.h"
#include "support/GuiDriver.h"

namespace {

using Commands = std::vector<std::string>;

class NewsgroupsTest : public app_test::SuiteTest {
 protected:
  void SetUp() override {
    SuiteTest::SetUp();
    app->Event_Open();
    server = std::make_unique<fw_test::FakeNewsServer>();
  }
  void TearDown() override {
    SuiteTest::TearDown();
    server.reset();
  }

  void AddServer(const std::string& name, const std::string& user = "", const std::string& password = "") {
    auto db = Open();
    ASSERT_TRUE(
        db->Execute("Insert Into Servers (Name, URL, Username, Password, Port) VALUES (?, ?, ?, ?, ?)",
                    {fw::SqlValue(name), fw::SqlValue(std::string("127.0.0.1")), fw::SqlValue(user),
                     fw::SqlValue(password), fw::SqlValue(int64_t{server->Port()})}));
  }

  Newsgroups& Window() { return fw::Single<Newsgroups>::Get(); }

  // Waits until the operation has ended: buttons back, no parse thread, and the socket logged off or
  // dropped.
  bool WaitDone(Newsgroups& w) {
    return fw_test::RunUntil([&] { return !w.Busy && fw::LiveThreadCount() == 0 && w.state != "sent quit"; },
                             20000);
  }

  std::string Status(Newsgroups& w) { return w.stStatus->Text(); }

  bool ButtonsEnabled(Newsgroups& w) {
    for (fw::Control* c : std::initializer_list<fw::Control*>{w.pbSearch, w.pbDownloadAll, w.pbTraffic,
                                                              w.pbCheckForNew, w.pmServers})
      if (!c->Enabled()) return false;
    return true;
  }

  std::vector<std::string> Stored(Newsgroups& w, const std::string& order = "ID") {
    std::vector<std::string> out;
    fw::Database g;
    g.SetDatabaseFile(w.ndb->DatabaseFile());
    EXPECT_TRUE(g.Connect());
    auto rs = g.Select("Select Name from Groups Order by " + order);
    for (; rs && !rs->Eof(); rs->MoveNext()) out.push_back(rs->Field("Name").StringValue());
    return out;
  }

  // A list stored through a real Download List.
  void Download(Newsgroups& w, const std::vector<std::string>& lines) {
    server->SetListLines(lines);
    w.pbDownloadAll->Push();
    ASSERT_TRUE(WaitDone(w));
    server->ClearCommands();
  }

  std::vector<std::string> Search(Newsgroups& w, const std::string& text) {
    w.efSearch->SetText(text);
    w.pbSearch->Push();
    std::vector<std::string> rows;
    for (int r = 0; r < w.GroupList->ListCount(); ++r) rows.push_back(w.GroupList->Cell(r, 0));
    return rows;
  }

  std::unique_ptr<fw_test::FakeNewsServer> server;
};

TEST_F(NewsgroupsTest, LogOnVariants) {
  struct Case {
    const char* what;
    std::string greeting;
    std::optional<fw_test::FakeAuth> auth;
    std::string user, password;
    Commands commands;   // what the server receives
    std::string status;  // "" for the list's own final text
  };
  fw_test::FakeAuth normal;
  normal.user = "u";
  normal.password = "p";
  fw_test::FakeAuth userAlone = normal;
  userAlone.userAlone = true;
  const std::string saved = NewsgroupsReply::AllSavedText(2);
  const Case cases[] = {
      {"greeting 200, no user name", "200 ready", std::nullopt, "", "", {"LIST", "Quit"}, saved},
      {"greeting 201 is accepted too", "201 no posting", std::nullopt, "", "", {"LIST", "Quit"}, saved},
      {"empty user name sends no AUTHINFO, whatever the password",
       "200 ready",
       std::nullopt,
       "",
       "secret",
       {"LIST", "Quit"},
       saved},
      {"user and password",
       "200 ready",
       normal,
       "u",
       "p",
       {"AUTHINFO USER u", "AUTHINFO PASS p", "LIST", "Quit"},
       saved},
      {"USER answered 281 stops",
       "200 ready",
       userAlone,
       "u",
       "p",
       {"AUTHINFO USER u", "Quit"},
       "281 Authentication accepted"},
      {"wrong password",
       "200 ready",
       normal,
       "u",
       "bad",
       {"AUTHINFO USER u", "AUTHINFO PASS bad", "Quit"},
       "481 Authentication failed"},
      {"a user name with a line break is never sent",
       "200 ready",
       std::nullopt,
       "u\r\nLIST",
       "p",
       {"Quit"},
       "Can't send a command that contains a line break."},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server->SetGreeting(c.greeting);
    if (c.auth) server->SetAuth(*c.auth);
    server->SetListLines({"alt.a 10 1 y", "alt.b 5 1 m"});
    server->ClearCommands();
    const std::string name = "server" + std::to_string(n++);
    AddServer(name, c.user, c.password);
    Newsgroups& w = Window();
    ASSERT_TRUE(fw_test::Choose(w.pmServers, name));
    w.pbDownloadAll->Push();
    ASSERT_TRUE(WaitDone(w));
    EXPECT_TRUE(server->WaitForCommands(c.commands.size(), std::chrono::seconds(5)));
    EXPECT_EQ(server->Commands(), c.commands);
    EXPECT_EQ(Status(w), c.status);
    EXPECT_TRUE(ButtonsEnabled(w)) << "the user can try again";
    EXPECT_EQ(Stored(w).size(), c.status == saved ? 2u : 0u);
    w.Close();
    fw_test::RunUntilIdle();
  }
}

TEST_F(NewsgroupsTest, ARefusedGreetingGivesTheButtonsBack) {
  server->SetGreeting("400 too busy");
  AddServer("s");
  Newsgroups& w = Window();
  w.pbDownloadAll->Push();
  ASSERT_TRUE(fw_test::RunUntil([&] { return !w.Busy; }));
  EXPECT_EQ(Status(w).rfind("400 too busy", 0), 0u) << Status(w);
  for (const std::string& c : server->Commands()) EXPECT_NE(c, "LIST");
  EXPECT_TRUE(ButtonsEnabled(w));
}

TEST_F(NewsgroupsTest, ARefusedConnectionNamesTheSocketError) {
  AddServer("s");
  // Nothing listens on the port any more, and no other test's server can take it meanwhile.
  const fw_test::HeldPort held(server->Port());
  server.reset();
  Newsgroups& w = Window();
  w.pbDownloadAll->Push();
  ASSERT_TRUE(fw_test::RunUntil([&] { return !w.Busy; }));
  EXPECT_EQ(Status(w), "Error: 102 - Connection lost.");
  EXPECT_TRUE(ButtonsEnabled(w));
}

TEST_F(NewsgroupsTest, DownloadListWholeOrInManyParts) {
  struct Case {
    const char* what;
    uint64_t groups;
    fw_test::Delivery delivery;
    bool onThread;
  };
  fw_test::Delivery whole;
  fw_test::Delivery pieces;
  pieces.chunkBytes = 997;
  pieces.delay = std::chrono::milliseconds(1);
  const Case cases[] = {
      {"two groups in one data event", 2, whole, false},
      {"a list in many pieces is stored by the parse thread", 3000, pieces, true},
  };
  AddServer("s");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server->SetList(c.groups, [](uint64_t i) { return "alt.g" + std::to_string(100000 + i) + " 10 1 y"; });
    server->SetDelivery("LIST", c.delivery);
    server->ClearCommands();
    Newsgroups& w = Window();
    w.tParse.reset();
    // something stored before must go
    {
      GroupDatabase::StoreOptions o;
      o.replace = true;
      GroupDatabase::StoreGroupList(*w.ndb, "215 x\r\nold.group 1 1 y\r\n.\r\n", o);
    }
    w.pbDownloadAll->Push();
    EXPECT_TRUE(w.Busy);
    EXPECT_FALSE(w.pbSearch->Enabled());
    ASSERT_TRUE(WaitDone(w));
    EXPECT_EQ(Status(w), NewsgroupsReply::AllSavedText(static_cast<int64_t>(c.groups)));
    const auto stored = Stored(w);
    ASSERT_EQ(stored.size(), c.groups);
    EXPECT_EQ(stored.front(), "alt.g100000");
    EXPECT_EQ(stored.back(), "alt.g" + std::to_string(100000 + c.groups - 1));
    EXPECT_EQ(w.tParse != nullptr, c.onThread);
    EXPECT_EQ(w.LastDate.size(), 13u);
    EXPECT_EQ(server->Commands(), (Commands{"LIST", "Quit"}));
    EXPECT_TRUE(ButtonsEnabled(w));
  }
}

TEST_F(NewsgroupsTest, AListRefusedOrCutShortKeepsTheStoredListAndGivesTheButtonsBack) {
  struct Case {
    const char* what;
    std::function<void(fw_test::FakeNewsServer&)> script;
    std::string statusStart;
    bool checkForNew = false;  // the Check for New Newsgroups button instead of Download List
  };
  const Case cases[] = {
      {"NEWGROUPS refused",
       [](fw_test::FakeNewsServer& s) {
         s.SetOverride([](const std::string& line) -> std::optional<std::string> {
           if (line.rfind("NEWGROUPS", 0) == 0) return "502 permission denied";
           return std::nullopt;
         });
       },
       "Couldn't get new groups. 502", true},
      {"LIST refused",
       [](fw_test::FakeNewsServer& s) {
         s.SetOverride([](const std::string& line) -> std::optional<std::string> {
           if (line == "LIST") return "502 permission denied";
           return std::nullopt;
         });
       },
       "Couldn't get list. 502"},
      {"connection dropped in the middle of LIST",
       [](fw_test::FakeNewsServer& s) {
         fw_test::Delivery d;
         d.chunkBytes = 500;
         d.dropAfterBytes = 20000;
         s.SetDelivery("LIST", d);
       },
       "Error: 215"},
  };
  AddServer("s");
  Newsgroups& w = Window();
  Download(w, {"keep.a 1 1 y", "keep.b 1 1 y"});
  const std::string lastDate = w.LastDate;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server->SetOverride(nullptr);
    server->SetDelivery("LIST", fw_test::Delivery{});
    server->SetList(5000, [](uint64_t i) { return "alt.new" + std::to_string(i) + " 1 1 y"; });
    c.script(*server);
    (c.checkForNew ? w.pbCheckForNew : w.pbDownloadAll)->Push();
    ASSERT_TRUE(WaitDone(w));
    EXPECT_EQ(Status(w).rfind(c.statusStart, 0), 0u) << Status(w).substr(0, 100);
    EXPECT_EQ(Stored(w), (std::vector<std::string>{"keep.a", "keep.b"}));
    EXPECT_EQ(w.LastDate, lastDate) << "the next NEWGROUPS still asks from the last stored fetch";
    EXPECT_TRUE(ButtonsEnabled(w));
  }
  // and the next try works
  server->SetOverride(nullptr);
  server->SetDelivery("LIST", fw_test::Delivery{});
  server->SetListLines({"alt.a 1 1 y"});
  w.pbDownloadAll->Push();
  ASSERT_TRUE(WaitDone(w));
  EXPECT_EQ(Stored(w), std::vector<std::string>{"alt.a"});
}

TEST_F(NewsgroupsTest, CheckForNewNewsgroups) {
  AddServer("s");
  Newsgroups& w = Window();
  // refused before anything starts while nothing is stored
  w.pbCheckForNew->Push();
  EXPECT_EQ(boxes->Texts().back(), "You must download the full list of newsgroups first.");
  EXPECT_EQ(server->Connections(), 0);
  EXPECT_FALSE(w.Busy);

  Download(w, {"alt.a 1 1 y", "alt.b 1 1 y"});

  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::string> shown;  // NewGroupList, sorted
    std::vector<std::string> stored;
  };
  const Case cases[] = {
      {"no new groups", {}, {}, {"alt.a", "alt.b"}},
      {"new groups, one already stored",
       {"alt.z", "alt.a", "alt.m"},
       {"alt.a", "alt.m", "alt.z"},
       {"alt.a", "alt.a", "alt.b", "alt.m", "alt.z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server->SetNewGroupsLines(c.lines);
    server->ClearCommands();
    // The stamp of the last stored fetch, in UTC: each check stores its own, a second later or not.
    const std::optional<std::string> since = GroupDatabase::ReadLastDate(*w.ndb);
    ASSERT_TRUE(since && !since->empty());
    w.pbCheckForNew->Push();
    ASSERT_TRUE(WaitDone(w));
    const Commands cmds = server->Commands();
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(cmds[0], "NEWGROUPS " + *since + " GMT");
    EXPECT_EQ(cmds[1], "Quit");
    std::vector<std::string> shown;
    for (int r = 0; r < w.NewGroupList->ListCount(); ++r) shown.push_back(w.NewGroupList->Cell(r, 0));
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(Stored(w, "Name"), c.stored);
    EXPECT_EQ(Status(w), NewsgroupsReply::NewSavedText(static_cast<int64_t>(c.lines.size())));
    EXPECT_TRUE(ButtonsEnabled(w));
    EXPECT_EQ(Search(w, "alt.a").size(), c.stored.size() == 2 ? 1u : 2u) << "a duplicate is listed twice";
  }
}

TEST_F(NewsgroupsTest, TrafficOverScatteredSelectedRows) {
  AddServer("s");
  Newsgroups& w = Window();
  std::vector<std::string> lines;
  for (int i = 0; i < 10; ++i) lines.push_back("alt.t" + std::to_string(i) + " 1 1 y");
  Download(w, lines);
  for (int i : {2, 9})
    server->AddGroup("alt.t" + std::to_string(i), i * 617, 1, i * 617);  // 5 is unknown: 411
  ASSERT_EQ(Search(w, "alt.t").size(), 10u);
  for (int r : {2, 5, 9}) w.GroupList->SetSelected(r, true);
  w.pbTraffic->Push();
  ASSERT_TRUE(WaitDone(w));
  EXPECT_EQ(server->Commands(), (Commands{"Group alt.t2", "Group alt.t5", "Group alt.t9", "Quit"}));
  EXPECT_EQ(w.GroupList->Cell(2, 1), NewsgroupsReply::PadTraffic(1234));
  EXPECT_EQ(w.GroupList->Cell(5, 1), std::string(11, ' ') + "0");
  EXPECT_EQ(w.GroupList->Cell(9, 1), NewsgroupsReply::PadTraffic(9 * 617));
  for (int r = 0; r < 10; ++r) {
    const bool counted = r == 2 || r == 5 || r == 9;
    EXPECT_EQ(w.GroupList->Selected(r), counted) << "the selection before the count comes back, row " << r;
    if (!counted) {
      EXPECT_EQ(w.GroupList->Cell(r, 1), "") << r;
    }
  }
  EXPECT_EQ(Status(w), "All done.");
  EXPECT_TRUE(ButtonsEnabled(w));
}

TEST_F(NewsgroupsTest, ACountGoesToTheRowItWasAskedForWhenTheUserClicksMeanwhile) {
  AddServer("s");
  Newsgroups& w = Window();
  Download(w, {"alt.a 1 1 y", "alt.b 1 1 y", "alt.c 1 1 y"});
  server->AddGroup("alt.a", 42, 1, 42);
  server->AddGroup("alt.c", 7, 1, 7);
  fw_test::Delivery slow;
  slow.delay = std::chrono::milliseconds(300);
  server->SetDelivery("GROUP", slow);
  ASSERT_EQ(Search(w, "alt").size(), 3u);
  w.GroupList->SetSelected(0, true);
  w.GroupList->SetSelected(2, true);
  w.pbTraffic->Push();
  ASSERT_TRUE(fw_test::RunUntil([&] { return !server->Commands().empty(); }));
  w.GroupList->SetListIndex(1);  // the user clicks another row while the reply is on its way
  ASSERT_TRUE(WaitDone(w));
  EXPECT_EQ(w.GroupList->Cell(0, 1), NewsgroupsReply::PadTraffic(42));
  EXPECT_EQ(w.GroupList->Cell(1, 1), "");
  EXPECT_EQ(w.GroupList->Cell(2, 1), NewsgroupsReply::PadTraffic(7));
}

TEST_F(NewsgroupsTest, TrafficWithNothingToCountLogsOffAndGivesTheButtonsBack) {
  AddServer("s");
  Newsgroups& w = Window();
  Download(w, {"alt.a 1 1 y"});
  // empty list: a beep
  w.pbTraffic->Push();
  ASSERT_TRUE(WaitDone(w));
  EXPECT_EQ(server->Commands(), Commands{"Quit"});
  // rows but none selected
  ASSERT_EQ(Search(w, "alt").size(), 1u);
  w.GroupList->SetListIndex(-1);
  server->ClearCommands();
  boxes->Clear();
  w.pbTraffic->Push();
  ASSERT_TRUE(WaitDone(w));
  EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"Please click on at least one newsgroup first."});
  EXPECT_EQ(server->Commands(), Commands{"Quit"});
  EXPECT_TRUE(ButtonsEnabled(w));
}

TEST_F(NewsgroupsTest, OpeningCreatesTheGroupFileAndShowsTheTotal) {
  AddServer("news: main");
  Newsgroups& w = Window();
  EXPECT_EQ(w.ndb->DatabaseFile(), folder->File("Newsgroups/news main - Groups.sdb"));
  EXPECT_EQ(Status(w),
            "Use the Download List button to retrieve the list of newsgroups from this news server.");
  std::vector<std::string> lines;
  for (int i = 0; i < 1500; ++i) lines.push_back("alt.n" + std::to_string(i) + " 1 1 y");
  Download(w, lines);
  w.Close();
  fw_test::RunUntilIdle();
  Newsgroups& again = Window();
  EXPECT_EQ(Status(again), "1,500 newsgroups. Use the search button to see some.");
  EXPECT_EQ(again.LastDate.size(), 13u);
}

TEST_F(NewsgroupsTest, AStaleDefaultServerFallsBackToTheFirstByName) {
  AddServer("zeta");
  AddServer("alpha");
  Exec("Update Settings Set ServersID = 999");
  Newsgroups& w = Window();
  EXPECT_EQ(w.pmServers->Text(), "alpha");
  EXPECT_EQ(w.TheServerName, "alpha");
}

TEST_F(NewsgroupsTest, SearchStreamsSortedMatchesIntoTheList) {
  AddServer("s");
  Newsgroups& w = Window();
  Download(w, {"alt.binaries.test 1 1 y", "a.b 1 1 y", "alt.o'neil 1 1 y", "comp.x 1 1 y", "alt.a_b 1 1 y"});
  struct Case {
    std::string typed;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"BINARIES", {"alt.binaries.test"}},
      {"a_b", {"a.b", "alt.a_b"}},
      {"'", {"alt.o'neil"}},
      {"nope", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(Search(w, c.typed), c.rows);
    EXPECT_EQ(Status(w), NewsgroupsReply::SearchDoneText(static_cast<int64_t>(c.rows.size())));
  }
  boxes->Clear();
  const auto before = Search(w, "alt");
  EXPECT_EQ(Search(w, ""), before) << "an empty search changes nothing";
  EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"Please enter something to search for first."});
}

TEST_F(NewsgroupsTest, TheParseThreadNeverReopensAClosedWindow) {
  ASSERT_FALSE(fw::Single<Newsgroups>::IsOpen());
  auto t = fw::StartThread<ParseGroupList>();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_FALSE(fw::Single<Newsgroups>::IsOpen());
}

TEST_F(NewsgroupsTest, ClosingTheWindowWhileAListIsStoredKeepsThePreviousList) {
  AddServer("s");
  Newsgroups& w = Window();
  Download(w, {"keep.a 1 1 y"});
  const std::string file = w.ndb->DatabaseFile();
  fw_test::Delivery pieces;
  pieces.chunkBytes = 4096;
  server->SetDelivery("LIST", pieces);
  server->SetList(20000, [](uint64_t i) { return "alt.big" + std::to_string(i) + " 1 1 y"; });
  // Closes the window once the parse thread has stored some names and yielded, long before its commit.
  bool closed = false;
  fw::StartThread<fw_test::BodyThread>([&] {
    while (!w.tParse) fw::Thread::YieldCurrent();
    fw::Thread::YieldCurrent();
    closed = true;
    w.Close();
  });
  w.pbDownloadAll->Push();
  ASSERT_TRUE(fw_test::RunUntilIdle(60000));
  EXPECT_TRUE(closed);
  EXPECT_FALSE(fw::Single<Newsgroups>::IsOpen());
  fw::Database db;
  db.SetDatabaseFile(file);
  ASSERT_TRUE(db.Connect());
  std::vector<std::string> names;
  for (auto rs = db.Select("Select Name from Groups"); rs && !rs->Eof(); rs->MoveNext())
    names.push_back(rs->Field("Name").StringValue());
  EXPECT_EQ(names, std::vector<std::string>{"keep.a"});
}

}  // namespace
