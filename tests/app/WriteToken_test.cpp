// The write token and the writer threads that hand writes off the user-interface thread.
#include <stdexcept>

#include "AppTestSupport.h"
#include "app/CodeWindowMethods.h"
#include "app/WindowMethodCaller.h"
#include "framework/Text.h"
#include "framework/Thread.h"

namespace {

// What a call-back saw when it ran.
struct Call {
  int32_t id = 0;
  bool tokenFree = false;
};

class WriteTokenTest : public app_test::SuiteTest {
 protected:
  void SetUp() override {
    SuiteTest::SetUp();
    app->Event_Open();
    ASSERT_TRUE(Code::DBFree);
    Code::RegisterWindowMethod<void()>("WriteTest.Done", [this] { calls.push_back({0, Code::DBFree}); });
    Code::RegisterWindowMethod<void(int32_t)>("WriteTest.NewRow", [this](int32_t id) {
      calls.push_back({id, Code::DBFree});
    });
  }
  void TearDown() override {
    Code::UnregisterWindowMethod("WriteTest.Done");
    Code::UnregisterWindowMethod("WriteTest.NewRow");
    Code::UnregisterWindowMethod("WriteTest.Throws");
    SuiteTest::TearDown();
  }
  static Code::SqlStatement AddGroup(const std::string& name) {
    return {"INSERT INTO Newsgroups (Name, ServersID) VALUES (?, ?)", {name, int64_t{1}}};
  }
  static fw::DatabaseRecord GroupRecord(const std::string& name) {
    fw::DatabaseRecord r;
    r.Column("Name", name);
    r.IntegerColumn("ServersID", 1);
    return r;
  }
  std::vector<std::string> GroupNames() const { return Column("Select Name from Newsgroups order by ID"); }

  std::vector<Call> calls;
};

// Row IDs past 32 bits reach a 64-bit call-back whole, and a 32-bit one is not called with a cut ID.
TEST_F(WriteTokenTest, InsertRecordHandsBackRowIDsBeyond32Bits) {
  Exec("INSERT INTO Newsgroups (ID, Name, ServersID) VALUES (5000000000, 'high', 1)");
  std::vector<int64_t> ids;
  Code::RegisterWindowMethod<void(int64_t)>("WriteTest.NewRow64", [&](int64_t id) { ids.push_back(id); });
  Code::AddRecToDB("Newsgroups", {GroupRecord("next")}, "WriteTest.NewRow64");
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(ids, std::vector<int64_t>{5000000001});
  Code::UnregisterWindowMethod("WriteTest.NewRow64");

  Code::AddRecToDB("Newsgroups", {GroupRecord("cut")}, "WriteTest.NewRow");
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_TRUE(calls.empty()) << "no 32-bit call-back with a cut ID";
}

TEST_F(WriteTokenTest, LockDBTakesAFreeTokenOnceAndNeverWaits) {
  EXPECT_TRUE(Code::LockDB());
  EXPECT_FALSE(Code::DBFree);
  EXPECT_FALSE(Code::LockDB()) << "not re-entrant, even for its holder";
  Code::DBFree = true;
  EXPECT_TRUE(Code::LockDB());
  Code::DBFree = true;
}

TEST_F(WriteTokenTest, TwoListsHandedOverInOneEventDoNotInterleave) {
  Code::SaveToDB({AddGroup("a1"), AddGroup("a'2"), AddGroup("a3")}, "none");
  Code::SaveToDB({AddGroup("b1"), AddGroup("b2"), AddGroup("b\"3")}, "none");
  ASSERT_TRUE(fw_test::RunUntilIdle());
  const std::vector<std::string> a = {"a1", "a'2", "a3"}, b = {"b1", "b2", "b\"3"};
  std::vector<std::string> ab = a, ba = b;
  ab.insert(ab.end(), b.begin(), b.end());
  ba.insert(ba.end(), a.begin(), a.end());
  auto names = GroupNames();
  EXPECT_TRUE(names == ab || names == ba) << fw::Join(names, " ");
  EXPECT_TRUE(Code::DBFree);
}

TEST_F(WriteTokenTest, AWaitingWriterWritesOnceTheTokenIsFreed) {
  ASSERT_TRUE(Code::LockDB());  // as an analysis thread holding it for a batch
  Code::SaveToDB({"Update Settings Set DebugOn='True'"}, "WriteTest.Done");
  fw_test::RunUntil([] { return false; }, 400);
  EXPECT_EQ(fw::LiveThreadCount(), 1) << "the writer waits";
  EXPECT_EQ(Column("Select DebugOn from Settings"), std::vector<std::string>{"False"});
  EXPECT_TRUE(calls.empty());

  Code::DBFree = true;
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(Column("Select DebugOn from Settings"), std::vector<std::string>{"True"});
  EXPECT_EQ(calls.size(), 1u);
}

// Writers take the token in the order their writes were asked for, whichever of them tries first once
// it is free: here the second is given the token between the first one's tries.
TEST_F(WriteTokenTest, WritesLandInTheOrderTheyWereAskedFor) {
  fw_test::ManualTime time;
  ASSERT_TRUE(Code::LockDB());  // as another writer holding it
  Code::SaveToDB({"Update Settings Set DebugOn='first'", AddGroup("first")}, "none");
  time.Advance(0);
  time.Advance(50);
  Code::AddRecToDB("Newsgroups", {GroupRecord("second")}, "none");
  Code::SaveToDB({"Update Settings Set DebugOn='third'"}, "none");
  time.Advance(0);
  time.Advance(70);
  Code::DBFree = true;
  for (int i = 0; i < 40 && fw::LiveThreadCount() > 0; ++i) time.Advance(25);
  EXPECT_EQ(fw::LiveThreadCount(), 0);
  EXPECT_EQ(Column("Select DebugOn from Settings"), std::vector<std::string>{"third"});
  EXPECT_EQ(GroupNames(), (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(Code::DBFree);
}

// A token given back wakes the writer whose turn it is: it writes at once, not at its next try, and
// before a taker that asked after it (here one that would try again every 5 ms).
TEST_F(WriteTokenTest, TheTokenGivenBackGoesToTheNextWriterAtOnce) {
  fw_test::ManualTime time;
  ASSERT_TRUE(Code::LockDB());
  Code::SaveToDB({AddGroup("first")}, "WriteTest.Done");
  time.Advance(0);
  time.Advance(10);  // the writer has tried once and sleeps until its next try
  auto later = std::make_unique<Code::WriteTurn>();
  EXPECT_FALSE(later->TryTake());
  Code::FreeToken();
  time.Advance(0);
  EXPECT_EQ(GroupNames(), std::vector<std::string>{"first"});
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_TRUE(later->TryTake()) << "then the place behind it";
  Code::FreeToken();
  EXPECT_EQ(fw::LiveThreadCount(), 0);
}

// A place given up without writing (its thread killed while it waited) never holds up the writers behind.
TEST_F(WriteTokenTest, APlaceGivenUpLeavesTheQueue) {
  auto first = std::make_unique<Code::WriteTurn>();
  Code::SaveToDB({AddGroup("behind")}, "WriteTest.Done");
  fw_test::RunUntil([] { return false; }, 300);
  EXPECT_TRUE(calls.empty()) << "a writer asked for later waits for the place before it";
  EXPECT_TRUE(Code::DBFree);
  first.reset();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(GroupNames(), std::vector<std::string>{"behind"});
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(WriteTokenTest, SaveDataCallsBackByNameOnceTheTokenIsFree) {
  struct Case {
    const char* returnTo;
    bool called;
  };
  const Case cases[] = {
      {"WriteTest.Done", true}, {"wRITEtEST.dONE", true}, {"WriteTest.Dnoe", false},
      {"none", false},          {"NONE", false},          {"WriteTest.NewRow", false},  // takes an ID
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.returnTo);
    calls.clear();
    Exec("DELETE FROM Newsgroups");
    Code::SaveToDB({AddGroup("g")}, c.returnTo);
    ASSERT_TRUE(fw_test::RunUntilIdle());
    EXPECT_EQ(GroupNames(), std::vector<std::string>{"g"}) << "the write is done whatever the name";
    ASSERT_EQ(calls.size(), c.called ? 1u : 0u);
    if (c.called) EXPECT_TRUE(calls[0].tokenFree);
    EXPECT_TRUE(Code::DBFree);
  }
}

TEST_F(WriteTokenTest, ARefusedStatementIsPassedOverAndAnEmptyListStillCallsBack) {
  Code::SaveToDB({AddGroup("x"), "Update NoSuchTable Set A=1", AddGroup("y")}, "none");
  Code::SaveToDB({}, "WriteTest.Done");
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(GroupNames(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_TRUE(Code::DBFree);
}

TEST_F(WriteTokenTest, InsertRecordHandsBackTheLastIDWhileHoldingTheToken) {
  Exec("INSERT INTO Newsgroups (Name) VALUES ('earlier')");
  Code::AddRecToDB("Newsgroups", {GroupRecord("n1"), GroupRecord("n2"), GroupRecord("n3")},
                   "writetest.newrow");
  ASSERT_TRUE(fw_test::RunUntilIdle());
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(Column("Select Name from Newsgroups where ID=" + std::to_string(calls[0].id)),
            std::vector<std::string>{"n3"});
  EXPECT_FALSE(calls[0].tokenFree) << "the call-back runs while the token is held";
  EXPECT_TRUE(Code::DBFree);

  // A call-back that takes no ID is reached as well.
  Code::AddRecToDB("Newsgroups", {GroupRecord("n4")}, "WriteTest.Done");
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(calls.size(), 2u);
}

TEST_F(WriteTokenTest, ARefusedLastRecordMakesNoCallBack) {
  fw::DatabaseRecord bad;
  bad.Column("NoSuchColumn", "x");
  Code::AddRecToDB("Newsgroups", {GroupRecord("kept"), bad}, "WriteTest.NewRow");
  Code::AddRecToDB("NoSuchTable", {GroupRecord("lost")}, "WriteTest.NewRow");
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_TRUE(calls.empty()) << "no stale or zero ID is handed back";
  EXPECT_EQ(GroupNames(), std::vector<std::string>{"kept"});
  EXPECT_TRUE(Code::DBFree);
}

TEST_F(WriteTokenTest, WindowMethodCallerCallsWhileHoldingTheToken) {
  auto t = std::make_unique<WindowMethodCaller>();
  t->MethodToCall = "WRITETEST.DONE";
  fw::StartDetached(std::move(t));
  ASSERT_TRUE(fw_test::RunUntilIdle());
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_FALSE(calls[0].tokenFree);
  EXPECT_TRUE(Code::DBFree);

  // What may wait for the user is called back once the token is free again.
  calls.clear();
  t = std::make_unique<WindowMethodCaller>();
  t->MethodToCall = "WriteTest.Done";
  t->ReturnTo = "writetest.done";
  fw::StartDetached(std::move(t));
  ASSERT_TRUE(fw_test::RunUntilIdle());
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_FALSE(calls[0].tokenFree);
  EXPECT_TRUE(calls[1].tokenFree);
}

TEST_F(WriteTokenTest, AThreadThatFailsGivesTheTokenBack) {
  Code::RegisterWindowMethod<void(int32_t)>("WriteTest.Throws",
                                            [](int32_t) { throw std::runtime_error("x"); });
  Code::RegisterWindowMethod<void()>("WriteTest.Throws", [] { throw std::runtime_error("x"); });
  const std::vector<std::function<void()>> failing = {
      [] { Code::SaveToDB({AddGroup("s")}, "WriteTest.Throws"); },
      [] {
        Code::RegisterWindowMethod<void(int32_t)>("WriteTest.Throws",
                                                  [](int32_t) { throw std::runtime_error("x"); });
        Code::AddRecToDB("Newsgroups", {GroupRecord("i")}, "WriteTest.Throws");
      },
      [] {
        Code::RegisterWindowMethod<void()>("WriteTest.Throws", [] { throw std::runtime_error("x"); });
        auto t = std::make_unique<WindowMethodCaller>();
        t->MethodToCall = "WriteTest.Throws";
        fw::StartDetached(std::move(t));
      },
  };
  for (size_t i = 0; i < failing.size(); ++i) {
    SCOPED_TRACE(i);
    failing[i]();
    ASSERT_TRUE(fw_test::RunUntilIdle());
    EXPECT_TRUE(Code::DBFree);
    // and the next writer still gets through
    calls.clear();
    Code::SaveToDB({}, "WriteTest.Done");
    ASSERT_TRUE(fw_test::RunUntilIdle());
    EXPECT_EQ(calls.size(), 1u);
  }
}

// A window that lists rows by ID, as the setup editors do.
class ListingWindow final : public fw::Window {
 public:
  ListingWindow() : fw::Window("ListingWindow") {}
  void Event_Open() override { ++opened; }
  void FinishedNew(int32_t id) { added.push_back(id); }
  void Finished() { ++finished; }
  std::vector<int32_t> added;
  int finished = 0;
  static inline int opened = 0;
};

TEST_F(WriteTokenTest, CallBacksReachTheSharedWindowAndReopenAClosedOne) {
  Code::RegisterWindowMethod<void(int32_t)>("ListingWindow.FinishedNew",
                                            Code::ListedRowCallBack(&ListingWindow::FinishedNew));
  Code::RegisterWindowMethod<void()>("ListingWindow.Finished",
                                     Code::SharedWindowCallBack(&ListingWindow::Finished));

  ListingWindow& open = fw::Single<ListingWindow>::Get();
  Code::AddRecToDB("Newsgroups", {GroupRecord("one")}, "ListingWindow.FinishedNew");
  ASSERT_TRUE(fw_test::RunUntilIdle());
  ASSERT_EQ(open.added.size(), 1u) << "an open window lists the new row";

  open.Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  ASSERT_FALSE(fw::Single<ListingWindow>::IsOpen());
  const int openedBefore = ListingWindow::opened;
  Code::AddRecToDB("Newsgroups", {GroupRecord("two")}, "ListingWindow.FinishedNew");
  ASSERT_TRUE(fw_test::RunUntilIdle());
  ListingWindow* again = fw::Single<ListingWindow>::Peek();
  ASSERT_NE(again, nullptr) << "the call-back opens the window again";
  EXPECT_EQ(ListingWindow::opened, openedBefore + 1);
  EXPECT_TRUE(again->added.empty()) << "its opening listed the committed row already";

  again->Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  Code::SaveToDB({}, "listingwindow.finished");
  ASSERT_TRUE(fw_test::RunUntilIdle());
  ASSERT_TRUE(fw::Single<ListingWindow>::IsOpen());
  EXPECT_EQ(fw::Single<ListingWindow>::Peek()->finished, 1);

  Code::UnregisterWindowMethod("ListingWindow.FinishedNew");
  Code::UnregisterWindowMethod("ListingWindow.Finished");
}

// A write that fails by throwing, in a statement or in its own call-back, calls back once, when its
// transaction is over: the call-back can write at once, and what the failed list began is not stored.
TEST_F(WriteTokenTest, AFailedWriteCallsBackOnceWithItsTransactionOver) {
  struct Case {
    const char* what;
    bool statementThrows;
    bool callBackThrows;
    std::vector<std::string> stored;
  };
  const Case cases[] = {
      {"a statement throws", true, false, {"after"}},
      {"the call-back throws", false, true, {"kept", "after"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Exec("DELETE FROM Newsgroups");
    int called = 0;
    bool wrote = false;
    std::vector<Code::SqlStatement> sql = {AddGroup("kept")};
    if (c.statementThrows) {
      Code::SqlStatement fails("a step that throws");
      fails.run = [](fw::Database&) -> bool { throw std::runtime_error("x"); };
      sql.push_back(std::move(fails));
    }
    Code::SaveToDB(std::move(sql), [&, c] {
      ++called;
      // Another connection that does not wait: it writes only when no transaction holds the file.
      auto db = Open();
      db->SetBusyLimits(0, 0);
      wrote = db->Execute("INSERT INTO Newsgroups (Name, ServersID) VALUES ('after', 1)");
      if (c.callBackThrows) throw std::runtime_error("call-back");
    });
    ASSERT_TRUE(fw_test::RunUntilIdle());
    EXPECT_EQ(called, 1);
    EXPECT_TRUE(wrote) << "the call-back ran inside the failed write's transaction";
    EXPECT_EQ(GroupNames(), c.stored);
    EXPECT_TRUE(Code::DBFree);
  }
}

}  // namespace
