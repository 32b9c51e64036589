// The Newsgroups window against a real INN server: download the whole list, find a group created
// there, ask for the groups made since a date, and count a group's articles. Runs under
// tests/e2e/run.sh, which starts INN and sets DROVANA_NNTP_PORT; without it the tests skip.
#include "setup/Newsgroups.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/AppTestSupport.h"
#include "framework/Database.h"
#include "framework/EditField.h"
#include "framework/ListBox.h"
#include "framework/PushButton.h"
#include "framework/StaticText.h"
#include "framework/Thread.h"
#include "setup/NewsgroupsReply.h"
#include "support/Environment.h"
#include "support/GuiDriver.h"

namespace {

using fw_test::Env;
using fw_test::EnvPort;

// Fixture for the Newsgroups window against INN; its helpers add a server row, wait for the
// window's work to end and read list rows.
class NewsgroupsInnTest : public app_test::SuiteTest {
 protected:
  // GTEST_SKIP returns from SetUp, so without the port neither the suite's setup nor Event_Open
  // runs.
  void SetUp() override {
    if (EnvPort("DROVANA_NNTP_PORT") == 0)
      GTEST_SKIP() << "DROVANA_NNTP_PORT is not set (run under tests/e2e/run.sh)";
    SuiteTest::SetUp();
    app->Event_Open();
  }

  void AddServer(const std::string& name, int port, const std::string& user, const std::string& password) {
    auto db = Open();
    ASSERT_TRUE(
        db->Execute("Insert Into Servers (Name, URL, Username, Password, Port) VALUES (?, ?, ?, ?, ?)",
                    {fw::SqlValue(name), fw::SqlValue(std::string("127.0.0.1")), fw::SqlValue(user),
                     fw::SqlValue(password), fw::SqlValue(int64_t{port})}));
  }

  // All three must hold at once, so a window that has dropped Busy while a thread still runs or is
  // still quitting is not taken as done.
  bool WaitDone(Newsgroups& w) {
    return fw_test::RunUntil([&] { return !w.Busy && fw::LiveThreadCount() == 0 && w.state != "sent quit"; },
                             60000);
  }

  std::vector<std::string> Rows(fw::ListBox* list) {
    std::vector<std::string> rows;
    for (int r = 0; r < list->ListCount(); ++r) rows.push_back(list->Cell(r, 0));
    return rows;
  }

  // Exact, case-sensitive match on the whole row text.
  static bool Has(const std::vector<std::string>& rows, const std::string& name) {
    for (const auto& r : rows)
      if (r == name) return true;
    return false;
  }
};

TEST_F(NewsgroupsInnTest, DownloadTheListAndFindAGroupCreatedThere) {
  struct Case {
    const char* what;
    int port;
    std::string user, password;
  };
  // The open server is always tried; the AUTHINFO server only when its port is set.
  std::vector<Case> cases = {{"open server", EnvPort("DROVANA_NNTP_PORT"), "", ""}};
  if (EnvPort("DROVANA_NNTP_AUTH_PORT") != 0)
    cases.push_back({"server that requires AUTHINFO", EnvPort("DROVANA_NNTP_AUTH_PORT"),
                     Env("DROVANA_NNTP_USER", "tester"), Env("DROVANA_NNTP_PASSWORD", "secret")});
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Names run inn0, inn1, so each case chooses its own server row in pmServers.
    const std::string name = "inn" + std::to_string(n++);
    AddServer(name, c.port, c.user, c.password);
    Newsgroups& w = fw::Single<Newsgroups>::Get();
    ASSERT_TRUE(fw_test::Choose(w.pmServers, name));

    w.pbDownloadAll->Push();
    ASSERT_TRUE(WaitDone(w));
    const std::string status = w.stStatus->Text();
    // rfind from position 0 matches only at the start, so this checks that the status begins with
    // "All done. ".
    EXPECT_EQ(status.rfind("All done. ", 0), 0u) << status;

    // A mixed-case part of the name must still find alt.binaries.test and leave misc.test out.
    w.efSearch->SetText("binaries.TEST");
    w.pbSearch->Push();
    const auto found = Rows(w.GroupList);
    EXPECT_TRUE(Has(found, "alt.binaries.test")) << w.stStatus->Text();
    EXPECT_FALSE(Has(found, "misc.test"));

    // NEWGROUPS since long ago, with the UTC stamp, lists the groups the test server made today
    {
      // Both the stored LastDate and the window's copy are set to the NNTP yymmdd hhmmss stamp.
      fw::Database g;
      g.SetDatabaseFile(w.ndb->DatabaseFile());
      ASSERT_TRUE(g.Connect());
      ASSERT_TRUE(g.Execute("Update Misc Set LastDate = ?", {fw::SqlValue(std::string("000101 000000"))}));
    }
    w.LastDate = "000101 000000";
    w.pbCheckForNew->Push();
    ASSERT_TRUE(WaitDone(w));
    EXPECT_TRUE(Has(Rows(w.NewGroupList), "alt.binaries.test")) << w.stStatus->Text();

    // traffic for the one row found
    w.efSearch->SetText("alt.binaries.test");
    w.pbSearch->Push();
    ASSERT_GE(w.GroupList->ListCount(), 1);
    w.GroupList->SetListIndex(0);
    w.pbTraffic->Push();
    ASSERT_TRUE(WaitDone(w));
    EXPECT_EQ(w.stStatus->Text(), "All done.");
    // Column 1 of the row holds the traffic result, which must be exactly 12 characters long.
    EXPECT_EQ(w.GroupList->Cell(0, 1).size(), 12u) << "'" << w.GroupList->Cell(0, 1) << "'";
    // The window is closed and pending events are run before the next case fetches it again.
    w.Close();
    fw_test::RunUntilIdle();
  }
}

}  // namespace
