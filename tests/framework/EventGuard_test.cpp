#include "framework/EventGuard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "framework/ListBox.h"
#include "framework/PushButton.h"
#include "framework/Timer.h"
#include "framework/Window.h"
#include "support/GuiDriver.h"
#include "support/TestApp.h"

namespace {

// A handler that throws must not unwind through Qt: the user is told, and the next event is handled.
TEST(EventGuardTest, AnExceptionFromAHandlerIsShownAndTheApplicationGoesOn) {
  fw_test::EnsureApp();
  fw_test::MessageBoxRecorder boxes;
  auto* w = new fw::Window("Guard");
  auto* button = new fw::PushButton(w, "Go", 10, 10, 80, 24, "Go");
  auto* list = new fw::ListBox(w, "List", 10, 40, 200, 100, 2, false);
  w->RunOpen();
  int clicks = 0;
  button->Action = [&] {
    if (++clicks == 1) list->Heading(7);  // a column the list does not have: std::out_of_range
  };
  fw_test::Click(button);
  fw_test::Click(button);
  EXPECT_EQ(clicks, 2);

  fw_test::ManualTime time;
  fw::Timer timer(nullptr, 1000, fw::Timer::ModeMultiple);
  int ticks = 0;
  timer.Action = [&] {
    if (++ticks == 1) throw 42;  // not even a std::exception
  };
  time.Advance(2000);
  EXPECT_EQ(ticks, 2) << "the timer keeps firing";

  const std::vector<std::string> expected = {std::string(fw::kEventErrorText) + "ListBox::Heading",
                                             std::string(fw::kEventErrorText) + "unknown error"};
  EXPECT_EQ(boxes.Texts(), expected);
  w->Close();
  fw_test::RunUntilIdle();
}

}  // namespace
