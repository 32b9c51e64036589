#include "framework/Clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/Date.h"
#include "framework/Thread.h"
#include "framework/Timer.h"
#include "support/TestApp.h"

namespace {

class BodyThread final : public fw::Thread {
 public:
  explicit BodyThread(std::function<void(BodyThread&)> body) : body_(std::move(body)) {}

 protected:
  void Run() override { body_(*this); }

 private:
  std::function<void(BodyThread&)> body_;
};

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override { fw_test::EnsureApp(); }
  void TearDown() override { EXPECT_TRUE(fw_test::RunUntilIdle()); }
};

// A session's watchdog as the downloaders write it: a thread wakes every second and gives up after 60
// seconds without data. Under the manual clock the whole minute passes without waiting.
TEST_F(ClockTest, SixtySecondWatchdogRunsOnTheManualClock) {
  fw_test::ManualTime time;
  int64_t lastData = fw::Ticks();
  bool timedOut = false;
  int wakes = 0;
  auto watchdog = fw::StartThread<BodyThread>([&](BodyThread& t) {
    while (!timedOut) {
      t.Sleep(1000);
      ++wakes;
      if (fw::Ticks() - lastData > 60 * 60) timedOut = true;
    }
  });
  fw_test::RunUntil([&] { return watchdog->GetState() == fw::Thread::State::Sleeping; });

  for (int i = 0; i < 30; ++i) time.Advance(1000);
  EXPECT_EQ(wakes, 30);
  lastData = fw::Ticks();  // data arrived: the minute starts again
  time.Advance(59000);
  EXPECT_FALSE(timedOut) << "59 s of silence is within the limit";
  EXPECT_EQ(wakes, 31) << "one long step wakes the sleeper once, at its end";
  time.Advance(1001);
  time.Advance(1000);
  EXPECT_TRUE(timedOut);
  EXPECT_EQ(watchdog->GetState(), fw::Thread::State::Finished);
}

TEST_F(ClockTest, TimersFireAtTheirMomentsAsTimeIsAdvanced) {
  fw_test::ManualTime time;
  const int64_t startTicks = fw::Ticks();
  const fw::Date startDate = fw::Now();
  std::vector<int64_t> repeats, once;
  fw::Timer repeating(nullptr, 1000, fw::Timer::ModeMultiple);
  repeating.Action = [&] { repeats.push_back(fw::Milliseconds()); };
  fw::Timer single(nullptr, 2500, fw::Timer::ModeSingle);
  single.Action = [&] { once.push_back(fw::Milliseconds()); };

  time.Advance(999);
  EXPECT_TRUE(repeats.empty());
  time.Advance(60000 - 999);
  ASSERT_EQ(repeats.size(), 60u) << "each second is served on its own";
  EXPECT_EQ(repeats.front(), 1000);
  EXPECT_EQ(repeats.back(), 60000);
  EXPECT_EQ(once, std::vector<int64_t>{2500});
  EXPECT_EQ(single.GetMode(), fw::Timer::ModeOff);
  EXPECT_EQ(fw::Ticks() - startTicks, 3600);
  EXPECT_EQ(fw::Now().TotalSeconds() - startDate.TotalSeconds(), 60);

  // Reset restarts the period from now; switching off stops it.
  time.Advance(400);
  repeating.Reset();
  time.Advance(999);
  EXPECT_EQ(repeats.size(), 60u);
  time.Advance(1);
  EXPECT_EQ(repeats.size(), 61u);
  repeating.SetMode(fw::Timer::ModeOff);
  time.Advance(10000);
  EXPECT_EQ(repeats.size(), 61u);

  // An action may stop or delete other timers that were due in the same step.
  auto doomed = std::make_unique<fw::Timer>(nullptr, 500, fw::Timer::ModeMultiple);
  int doomedFired = 0;
  doomed->Action = [&] { ++doomedFired; };
  fw::Timer killer(nullptr, 1200, fw::Timer::ModeSingle);
  killer.Action = [&] { doomed.reset(); };
  time.Advance(5000);
  EXPECT_EQ(doomedFired, 2);
}

// A thread asleep on the system clock when a test installs the manual clock keeps its remaining time.
TEST_F(ClockTest, SleepKeepsItsRemainingTimeWhenTheClockIsReplaced) {
  bool woke = false;
  auto sleeper = fw::StartThread<BodyThread>([&](BodyThread& t) {
    t.Sleep(10000);
    woke = true;
  });
  fw_test::RunUntil([&] { return sleeper->GetState() == fw::Thread::State::Sleeping; });
  fw_test::ManualTime time;
  time.Advance(9000);
  EXPECT_FALSE(woke);
  time.Advance(1100);
  EXPECT_TRUE(woke);
}

}  // namespace
