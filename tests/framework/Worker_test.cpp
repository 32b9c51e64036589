#include "framework/Worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "framework/Thread.h"
#include "support/BodyThread.h"
#include "support/TestApp.h"

namespace {

// Waits on a worker thread until released, at most a few seconds, so a fault fails instead of hanging.
bool WaitFor(const std::atomic<bool>& flag) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!flag && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return flag;
}

class WorkerTest : public ::testing::Test {
 protected:
  void SetUp() override { fw_test::EnsureApp(); }
  void TearDown() override { EXPECT_TRUE(fw_test::RunUntilIdle()); }
};

// The work can only finish when another cooperative thread runs: it does, so the caller waited
// suspended instead of holding the GUI thread.
TEST_F(WorkerTest, TheCallerWaitsSuspendedWhileOthersRun) {
  std::atomic<bool> release{false};
  bool released = false, returned = false;
  auto caller = fw::StartThread<fw_test::BodyThread>([&] {
    fw::RunInWorker([&] { released = WaitFor(release); });
    returned = true;
  });
  auto other = fw::StartThread<fw_test::BodyThread>([&] {
    while (caller->GetState() != fw::Thread::State::Suspended) fw::Thread::YieldCurrent();
    release = true;
  });
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_TRUE(released);
  EXPECT_TRUE(returned);
}

TEST_F(WorkerTest, AnExceptionOfTheWorkReachesTheCaller) {
  std::string caught;
  fw::StartThread<fw_test::BodyThread>([&] {
    try {
      fw::RunInWorker([] { throw std::runtime_error("disk gone"); });
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
  });
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(caught, "disk gone");
  // On the GUI thread's own stack it simply waits.
  EXPECT_THROW(fw::RunInWorker([] { throw std::runtime_error("x"); }), std::runtime_error);
  int ran = 0;
  fw::RunInWorker([&] { ++ran; });
  EXPECT_EQ(ran, 1);
}

TEST_F(WorkerTest, KillingTheCallerStopsTheWorkAndUnwinds) {
  std::atomic<bool> stopRequested{false};
  bool workSawStop = false, unwound = false;
  auto caller = fw::StartThread<fw_test::BodyThread>([&] {
    struct Mark {
      bool& set;
      ~Mark() { set = true; }
    } mark{unwound};
    fw::RunInWorker([&] { workSawStop = WaitFor(stopRequested); }, [&] { stopRequested = true; });
    ADD_FAILURE() << "a killed caller went on";
  });
  ASSERT_TRUE(fw_test::RunUntil([&] { return caller->GetState() == fw::Thread::State::Suspended; }));
  caller->Kill();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_TRUE(workSawStop);
  EXPECT_TRUE(unwound);
  // The worker's late wake-up call finds nobody waiting.
  ASSERT_TRUE(fw_test::RunUntilIdle());
}

// Work given no stop of its own asks whether its caller was killed: it is told so only then, and only
// inside the worker.
TEST_F(WorkerTest, WorkWithoutAStopSeesTheCallerKilled) {
  bool toldBefore = true, toldOnKill = false;
  fw::RunInWorker([&] { toldBefore = fw::WorkerStopping(); });
  EXPECT_FALSE(toldBefore);
  auto caller = fw::StartThread<fw_test::BodyThread>([&] {
    fw::RunInWorker([&] {
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!fw::WorkerStopping() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      toldOnKill = fw::WorkerStopping();
    });
  });
  ASSERT_TRUE(fw_test::RunUntil([&] { return caller->GetState() == fw::Thread::State::Suspended; }));
  EXPECT_FALSE(fw::WorkerStopping());
  caller->Kill();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_TRUE(toldOnKill);
}

// Progress reaches the GUI thread while the work is still running (the work waits until the test has
// seen it); nothing is shown for a progress object that is gone.
TEST_F(WorkerTest, ProgressShowsWhileTheWorkRuns) {
  std::atomic<bool> release{false};
  std::vector<int64_t> shown;
  bool released = false;
  auto caller = fw::StartThread<fw_test::BodyThread>([&] {
    fw::WorkerProgress progress([&](int64_t v) { shown.push_back(v); });
    fw::RunInWorker([&] {
      for (int64_t i = 1; i <= 3; ++i) progress.Report(i);
      released = WaitFor(release);
    });
  });
  const bool seen = fw_test::RunUntil([&] { return !shown.empty() && shown.back() == 3; });
  EXPECT_EQ(caller->GetState(), fw::Thread::State::Suspended);
  release = true;
  ASSERT_TRUE(fw_test::RunUntilIdle());
  ASSERT_TRUE(seen);
  EXPECT_TRUE(released);
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
  {
    fw::WorkerProgress gone([&](int64_t v) { shown.push_back(v); });
    gone.Report(9);
  }
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(shown.back(), 3);
}

}  // namespace
