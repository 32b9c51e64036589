// Quitting in order: every window closes and saves, the writers finish, the connections close so the
// log is in "Drovana.sdb"; the same for SIGTERM and SIGINT and when the last window closes.
#include <csignal>
#include <filesystem>

#include "AppTestSupport.h"
#include "app/About.h"
#include "app/Main.h"
#include "app/MenuMain.h"
#include "framework/Thread.h"
#include "support/BodyThread.h"

namespace {

class QuitTest : public app_test::SuiteTest {
 protected:
  void SetUp() override {
    SuiteTest::SetUp();
    app->Event_Open();
    ASSERT_TRUE(fw::Single<Main>::IsOpen());
    ASSERT_TRUE(fw_test::RunUntilIdle());
  }
  // Moves the launcher; only its close event stores where it is.
  void MoveLauncher() {
    Main& m = fw::Single<Main>::Get();
    m.SetTop(123);
    m.SetLeft(45);
    ASSERT_TRUE(fw_test::RunUntilIdle());
  }
  void ExpectQuitInOrder() {
    ASSERT_TRUE(fw_test::RunUntil([&] { return app->QuitDone(); }));
    EXPECT_TRUE(fw::Window::OpenWindows().empty());
    EXPECT_EQ(fw::LiveThreadCount(), 0);
    // Every connection is closed: the last one moved the log into the file and removed it.
    EXPECT_FALSE(std::filesystem::exists(DBPath() + "-wal"));
    EXPECT_EQ(Column("Select Top || ',' || Left from Settings_Main"), std::vector<std::string>{"123,45"});
  }
};

TEST_F(QuitTest, QuitClosesEveryWindowAndLetsTheWritersFinish) {
  fw::Single<About>::Get().Show();
  MoveLauncher();
  ASSERT_TRUE(MenuMain::Get().Choose("mExit"));
  EXPECT_TRUE(app->Quitting());
  ExpectQuitInOrder();
}

TEST_F(QuitTest, TerminationSignalsQuitTheSameWay) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    if (sig == SIGINT) {
      MakeApp();
      app->Event_Open();
    }
    app->QuitOnTerminationSignals();
    MoveLauncher();
    std::raise(sig);
    ExpectQuitInOrder();
  }
}

TEST_F(QuitTest, ClosingTheLastWindowQuits) {
  app->SetQuitWhenLastWindowCloses(true);
  MoveLauncher();
  fw::Single<About>::Get().Show();
  fw::Single<About>::Get().Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_FALSE(app->Quitting()) << "the launcher is still open";
  fw::Single<Main>::Get().Close();
  ExpectQuitInOrder();
}

TEST_F(QuitTest, AWindowOpenedByAThreadStillRunningCallsTheQuitOff) {
  app->SetQuitWhenLastWindowCloses(true);
  fw::StartThread<fw_test::BodyThread>([] {
    for (int i = 0; i < 20; ++i) fw::Thread::YieldCurrent();
    fw::Single<About>::Get().Show();
  });
  fw::Single<Main>::Get().Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  ASSERT_TRUE(fw_test::RunUntil([&] { return !app->Quitting(); }));
  EXPECT_TRUE(fw::Single<About>::IsOpen());
  EXPECT_FALSE(app->QuitDone());
}

}  // namespace
