/*
 * Checks the cooperative scheduler, whose threads are started with StartThread or StartDetached,
 * or held by a unique_ptr, a member or an OwnedThread, and which the tests expect to run on the
 * GUI thread, interleaving only at Yield, Sleep and Suspend. Each test drives the event loop with
 * RunUntilIdle or RunUntil, and TearDown requires the loop to go idle again, so a thread left
 * running fails the test. The tests cover run order, refused switches inside nested event loops,
 * Kill, Suspend and Resume, threads tied to a window, who deletes a thread object, exceptions,
 * critical sections and timers. LambdaThread turns a lambda into a thread body. Flag records
 * whether a stack frame was unwound.
 */
#include "framework/Thread.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/Application.h"
#include "framework/CriticalSection.h"
#include "framework/MessageBox.h"
#include "framework/Timer.h"
#include "framework/UIContext.h"
#include "framework/Window.h"
#include "support/TestApp.h"

namespace {

// A thread whose body is a lambda receiving the thread itself.
class LambdaThread : public fw::Thread {
 public:
  // A non-null owner ties the thread to that window; the window tests expect closing it to kill
  // the thread.
  explicit LambdaThread(std::function<void(LambdaThread&)> body, fw::Window* owner = nullptr)
      : fw::Thread(owner), body_(std::move(body)) {}

 protected:
  // The body gets the thread itself so it can call Yield, Sleep, Suspend or IsKilled on its own
  // object.
  void Run() override { body_(*this); }

 private:
  std::function<void(LambdaThread&)> body_;
};

// Placed as a local inside a thread body, its destructor sets the flag only if that body's stack
// is unwound, for example by Kill.
struct Flag {
  bool* set;
  ~Flag() { *set = true; }
};

class ThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { fw_test::EnsureApp(); }
  // RunUntilIdle must report success, so a test that leaves a thread that never ends fails here.
  void TearDown() override { EXPECT_TRUE(fw_test::RunUntilIdle()); }
};

TEST_F(ThreadTest, TwoThreadsInterleaveAtTheirYieldsAndUpdateAWindow) {
  auto* w = new fw::Window("Test");
  w->RunOpen();
  std::vector<std::string> log;
  // The name is captured by value because the argument string dies when this outer lambda returns;
  // the log and window are captured by reference.
  auto body = [&](const std::string& name) {
    return [&, name](LambdaThread& t) {
      for (int i = 0; i < 3; ++i) {
        // Between two yields nothing else runs: the title written is the one read back.
        w->SetTitle(name + std::to_string(i));
        log.push_back(w->Title());
        // With a started before b, each Yield hands over to the other, giving the expected order
        // a0, b0, a1, b1, a2, b2.
        t.Yield();
      }
    };
  };
  auto a = fw::StartThread<LambdaThread>(body("a"));
  auto b = fw::StartThread<LambdaThread>(body("b"));
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(log, (std::vector<std::string>{"a0", "b0", "a1", "b1", "a2", "b2"}));
  EXPECT_EQ(a->GetState(), fw::Thread::State::Finished);
  w->Close();
}

TEST_F(ThreadTest, AThreadShowingAModalBoxDoesNotStopTheOthers) {
  int ticks = 0;
  bool boxReturned = false;
  auto worker = fw::StartThread<LambdaThread>([&](LambdaThread& t) {
    // The IsKilled check lets the loop end early if the thread is killed; otherwise it runs 20
    // one-step sleeps.
    while (ticks < 20 && !t.IsKilled()) {
      ++ticks;
      t.Sleep(1);
    }
  });
  int ticksWhenBoxClosed = -1;
  // Answer the real box only after the worker has made progress inside its nested loop.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    // The box is answered only once the worker has reached 20 ticks, so the worker must have kept
    // running while the shower sat in MsgBox's nested loop.
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && ticks >= 20) {
      ticksWhenBoxClosed = ticks;
      box->accept();
    }
  });
  closer.start(2);
  auto shower = fw::StartThread<LambdaThread>([&](LambdaThread& t) {
    fw::MsgBox("Hello");
    boxReturned = true;
    t.Yield();
  });
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_TRUE(boxReturned);
  // Exactly 20 shows the worker had already finished its loop when the box was answered.
  EXPECT_EQ(ticksWhenBoxClosed, 20);
}

TEST_F(ThreadTest, SwitchingInsideANestedLoopIsRefused) {
  bool yieldedInside = true;
  bool currentInside = true;
  bool yieldedOutside = false;
  auto t = fw::StartThread<LambdaThread>([&](LambdaThread& self) {
    {
      fw::UIContextScope ui;
      // Inside a UIContextScope, both kinds of yield are expected to return false and Current to
      // be null, because code there counts as GUI code.
      yieldedInside = self.Yield() || fw::Thread::YieldCurrent();
      currentInside = fw::Thread::Current() != nullptr;
      EXPECT_TRUE(fw::InUIContext());
    }
    // Once the scope has ended, switching works again and Yield returns true.
    yieldedOutside = self.Yield();
  });
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_FALSE(yieldedInside);
  EXPECT_FALSE(currentInside);
  EXPECT_TRUE(yieldedOutside);
}

TEST_F(ThreadTest, HandlersRunningInAThreadsNestedLoopAreGuiCode) {
  bool timerSawThread = true;
  fw::Timer timer(nullptr, 1, fw::Timer::ModeSingle);
  // The handler fires inside the thread's nested event loop; it must see no current thread and no
  // permission to switch.
  timer.Action = [&] { timerSawThread = fw::Thread::Current() != nullptr || fw::Thread::CanSwitch(); };
  bool fired = false;
  auto t = fw::StartThread<LambdaThread>([&](LambdaThread&) {
    fw::ProcessEventsUntil([&] { return timer.GetMode() == fw::Timer::ModeOff; }, 2000);
    fired = timer.GetMode() == fw::Timer::ModeOff;
  });
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_TRUE(fired);
  EXPECT_FALSE(timerSawThread);
}

TEST_F(ThreadTest, KillUnwindsASleepingThreadsStack) {
  bool destroyed = false;
  bool afterSleep = false;
  auto t = fw::StartThread<LambdaThread>([&](LambdaThread& self) {
    Flag f{&destroyed};
    // A sleep this long never ends within the test, so Kill is the only way out of it.
    self.Sleep(60000);
    afterSleep = true;
  });
  // The test waits until the thread is switched out in Sleep so that Kill reaches a thread that is
  // not running.
  ASSERT_TRUE(fw_test::RunUntil([&] { return t->GetState() == fw::Thread::State::Sleeping; }));
  t->Kill();
  // A switched-out thread unwinds at once, before Kill returns.
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(afterSleep);
  EXPECT_EQ(t->GetState(), fw::Thread::State::Finished);
}

TEST_F(ThreadTest, SuspendWaitsForResume) {
  std::vector<std::string> log;
  std::shared_ptr<LambdaThread> waiter = fw::StartThread<LambdaThread>([&](LambdaThread& self) {
    log.push_back("wait");
    self.Suspend();
    log.push_back("woken");
  });
  ASSERT_TRUE(fw_test::RunUntil([&] { return waiter->GetState() == fw::Thread::State::Suspended; }));
  // Running events for a while without Resume shows that Suspend does not wake by itself.
  fw::DoEvents(20);
  EXPECT_EQ(log, std::vector<std::string>{"wait"});
  waiter->Resume();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(log, (std::vector<std::string>{"wait", "woken"}));
}

TEST_F(ThreadTest, ClosingAWindowKillsItsThreadsAndTimers) {
  auto* w = new fw::Window("Owner");
  w->RunOpen();
  bool destroyed = false;
  int timerFired = 0;
  auto* timer = new fw::Timer(w, 1, fw::Timer::ModeMultiple);
  timer->Action = [&] { ++timerFired; };
  auto t = fw::StartThread<LambdaThread>(
      [&](LambdaThread& self) {
        Flag f{&destroyed};
        // This loop never ends; closing the owning window is the only way out of it.
        for (;;) self.Sleep(5);
      },
      w);
  // Waiting for a first tick proves the timer was live before the window closed.
  ASSERT_TRUE(fw_test::RunUntil([&] { return timerFired > 0; }));
  w->Close();
  EXPECT_TRUE(destroyed);
  const int firedAtClose = timerFired;
  // Further events after the close must not fire the timer again.
  fw::DoEvents(20);
  EXPECT_EQ(timerFired, firedAtClose);
  delete timer;
}

TEST_F(ThreadTest, AThreadThatClosesItsOwnWindowEndsAtItsNextSwitch) {
  auto* w = new fw::Window("Owner");
  w->RunOpen();
  std::vector<std::string> log;
  auto t = fw::StartThread<LambdaThread>(
      [&](LambdaThread& self) {
        w->Close();
        // The thread is expected to go on until its next switch point and to be ended there.
        log.push_back("after close");  // the window object is still there until the loop deletes it
        self.Yield();
        log.push_back("never");
      },
      w);
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(log, std::vector<std::string>{"after close"});
}

TEST_F(ThreadTest, AWindowClosedWhileItsThreadSitsInAMessageBoxStaysUntilTheThreadHasEnded) {
  auto* w = new fw::Window("Owner");
  w->RunOpen();
  w->SetTitle("still here");
  bool destroyed = false;
  w->OnDestroyed([&] { destroyed = true; });
  bool destroyedWhenBack = true;
  std::string titleWhenBack;
  bool reachedAfterYield = false;
  // Inside the box's nested loop the user closes the window, then answers the box.
  QTimer closer;
  // On the first tick with a box up the window is closed; on a later tick the box is answered, so
  // both happen inside the box's nested loop.
  QObject::connect(&closer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    if (!w->IsClosed()) {
      w->Close();
      return;
    }
    box->accept();
  });
  closer.start(5);
  auto t = fw::StartThread<LambdaThread>(
      [&](LambdaThread& self) {
        fw::MsgBox("Working");
        // Back from MsgBox, the closed window must not yet be destroyed and must still answer
        // Title.
        destroyedWhenBack = destroyed;
        titleWhenBack = w->Title();
        // This switch is where the thread is ended, so the line after it is never reached; the
        // window is destroyed only after that.
        self.Yield();
        reachedAfterYield = true;
      },
      w);
  ASSERT_TRUE(fw_test::RunUntil([&] { return destroyed; }));
  EXPECT_FALSE(destroyedWhenBack);
  EXPECT_EQ(titleWhenBack, "still here");
  EXPECT_FALSE(reachedAfterYield);
}

TEST_F(ThreadTest, DetachedThreadsAreDeletedWhenTheyEndAndOwnedOnesByTheirHolderOnly) {
  // Static so the local struct can use it, since a local class cannot capture.
  static int alive = 0;
  struct Counted : fw::Thread {
    Counted() { ++alive; }
    ~Counted() override { --alive; }
    // One Yield keeps both detached threads alive until the event loop runs them.
    void Run() override { Yield(); }
  };
  fw::StartDetached(std::make_unique<Counted>());
  fw::StartDetached(std::make_unique<Counted>());
  // Right after starting, neither detached thread has been deleted.
  EXPECT_EQ(alive, 2);
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(alive, 0);

  // A thread its holder owns outside a shared_ptr (a unique_ptr, a member) is never deleted by the
  // scheduler: the holder deletes it once, after it ended (AddressSanitizer sees a second delete).
  {
    auto owned = std::make_unique<Counted>();
    owned->Start();
    struct Holder {
      Counted member;
    } holder;
    holder.member.Start();
    ASSERT_TRUE(fw_test::RunUntilIdle());
    // Both owned threads have finished, yet both objects are still alive because only their
    // holders delete them.
    EXPECT_EQ(alive, 2);
    EXPECT_EQ(owned->GetState(), fw::Thread::State::Finished);
  }
  // Leaving the scope deletes the unique_ptr's thread and the holder's member, once each.
  EXPECT_EQ(alive, 0);
}

// A thread whose Run() is still on its stack when its holder lets go: Run() must unwind while the thread
// object is whole (its members are read by a destructor on that stack), and only then is it deleted.
struct HolderCase {
  // Used by the instantiation below to name each case.
  const char* name;
  // Where the thread stands when its holder lets go: parked in Suspend or Sleep, never started, or
  // calling Reset from inside its own Run.
  enum { Suspended, Sleeping, NotStarted, ResetsItself } how;
};

class ThreadHolderTest : public ThreadTest, public ::testing::WithParamInterface<HolderCase> {};

TEST_P(ThreadHolderTest, ResettingTheHolderUnwindsRunBeforeTheMembersDie) {
  struct Worker : fw::Thread {
    Worker(std::vector<std::string>* l, std::function<void(Worker&)> b) : log(l), body(std::move(b)) {}
    ~Worker() override { log->push_back("deleted"); }
    void Run() override {
      struct Guard {
        Worker* w;
        // This destructor reads the worker's name, so a Run that unwound after the worker was
        // deleted would read freed memory.
        ~Guard() { w->log->push_back("unwound " + w->name); }
      } guard{this};
      body(*this);
      log->push_back("returned");
    }
    std::vector<std::string>* log;
    std::function<void(Worker&)> body;
    std::string name = std::string(40, 'w');  // on the heap, so a read after free is seen
  };

  const HolderCase c = GetParam();
  std::vector<std::string> log;
  // Create builds the worker inside the holder, which owns it; resetting the holder must end a
  // running Run before deleting the worker.
  auto holder = std::make_unique<fw::OwnedThread<Worker>>();
  Worker& w = holder->Create(&log, [&](Worker& self) {
    if (c.how == HolderCase::Suspended) self.Suspend();
    if (c.how == HolderCase::Sleeping) self.Sleep(60000);
    if (c.how == HolderCase::ResetsItself) {
      // The thread releases its own holder; it is expected to go on to its next switch and be
      // unwound there.
      holder->Reset();
      log.push_back("after reset");
      self.Yield();
    }
  });
  // A worker that is never started must be deleted without its Run ever being entered.
  if (c.how != HolderCase::NotStarted) w.Start();
  if (c.how != HolderCase::ResetsItself) {
    // The NotStarted case passes this wait at once; the others wait until the worker is parked.
    ASSERT_TRUE(fw_test::RunUntil([&] {
      return w.GetState() == fw::Thread::State::Suspended || w.GetState() == fw::Thread::State::Sleeping ||
             c.how == HolderCase::NotStarted;
    }));
    holder.reset();
  }
  ASSERT_TRUE(fw_test::RunUntilIdle());
  const std::string unwound = "unwound " + std::string(40, 'w');
  // Unwinding must come before deletion, and "returned" never appears because no body returns
  // normally.
  std::vector<std::string> expected = {unwound, "deleted"};
  if (c.how == HolderCase::NotStarted) expected = {"deleted"};
  if (c.how == HolderCase::ResetsItself) expected = {"after reset", unwound, "deleted"};
  EXPECT_EQ(log, expected);
  // No thread may be left behind by any case.
  EXPECT_EQ(fw::LiveThreadCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Holders, ThreadHolderTest,
                         ::testing::Values(HolderCase{"Suspended", HolderCase::Suspended},
                                           HolderCase{"Sleeping", HolderCase::Sleeping},
                                           HolderCase{"NotStarted", HolderCase::NotStarted},
                                           HolderCase{"ResetsItself", HolderCase::ResetsItself}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ThreadTest, AnExceptionEndsOnlyItsThread) {
  bool otherDone = false;
  // The exception must end only this thread, which still reaches Finished.
  auto bad = fw::StartThread<LambdaThread>([](LambdaThread&) { throw std::runtime_error("boom"); });
  auto good = fw::StartThread<LambdaThread>([&](LambdaThread& self) {
    self.Yield();
    otherDone = true;
  });
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_TRUE(otherDone);
  EXPECT_EQ(bad->GetState(), fw::Thread::State::Finished);
}

TEST_F(ThreadTest, ACriticalSectionKeepsOthersOutUntilLeft) {
  fw::CriticalSection cs;
  std::vector<std::string> log;
  auto body = [&](const std::string& name) {
    return [&, name](LambdaThread& self) {
      cs.Enter();
      // The section is re-entrant, so the two Enter calls are matched by two Leave calls.
      cs.Enter();  // re-entrant for its holder
      log.push_back(name + " in");
      // Sleeping inside the section lets the other thread run, and it must then wait at Enter.
      self.Sleep(5);
      log.push_back(name + " out");
      cs.Leave();
      cs.Leave();
    };
  };
  auto a = fw::StartThread<LambdaThread>(body("a"));
  auto b = fw::StartThread<LambdaThread>(body("b"));
  ASSERT_TRUE(fw_test::RunUntilIdle());
  ASSERT_EQ(log.size(), 4u);
  // Whoever got in first left before the other came in.
  EXPECT_EQ(log[0].substr(0, 1), log[1].substr(0, 1));
  EXPECT_EQ(log[2].substr(0, 1), log[3].substr(0, 1));
  EXPECT_NE(log[0].substr(0, 1), log[2].substr(0, 1));
  EXPECT_FALSE(cs.IsHeld());
}

TEST_F(ThreadTest, TimerModes) {
  struct Case {
    fw::Timer::Mode mode;
    bool expectMany;
  };
  for (const Case& c : {Case{fw::Timer::ModeSingle, false}, Case{fw::Timer::ModeMultiple, true}}) {
    fw::Timer timer(nullptr, 1, c.mode);
    int fired = 0;
    timer.Action = [&] { ++fired; };
    // Waits for three firings or for the bound to run out; only a multiple timer can reach three.
    fw_test::RunUntil([&] { return fired >= 3; }, 300);
    EXPECT_EQ(fired >= 3, c.expectMany) << c.mode;
    EXPECT_GE(fired, 1);
    // A single timer turns itself off after firing once, while a multiple one stays on.
    EXPECT_EQ(timer.GetMode(), c.expectMany ? fw::Timer::ModeMultiple : fw::Timer::ModeOff);
  }
}

TEST_F(ThreadTest, ManyThreadsManySwitches) {
  int total = 0;
  std::vector<std::shared_ptr<LambdaThread>> threads;
  for (int i = 0; i < 50; ++i)
    threads.push_back(fw::StartThread<LambdaThread>([&](LambdaThread& self) {
      for (int k = 0; k < 100; ++k) {
        ++total;
        self.Yield();
      }
    }));
  // The larger bound leaves time for all 5000 switches.
  ASSERT_TRUE(fw_test::RunUntilIdle(30000));
  EXPECT_EQ(total, 5000);
}

}  // namespace
