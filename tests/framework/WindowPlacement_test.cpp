// Where windows open and which comes to the front: a shown window's frame, title bar included, lies on
// a screen however its stored frame placed it, and a message box shown right after a window was shown
// belongs to that window, which is in front again once the box is answered.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <string>
#include <vector>

#include "framework/MessageBox.h"
#include "framework/Window.h"
#include "support/TestApp.h"

namespace {

class PlainWindow final : public fw::Window {
 public:
  PlainWindow() : fw::Window("PlainWindow") {}
};

class WindowPlacementTest : public ::testing::Test {
 protected:
  void SetUp() override { fw_test::EnsureApp(); }
  void TearDown() override {
    for (fw::Window* w : fw::Window::OpenWindows()) w->Close();
    fw_test::RunUntil([] { return false; }, 50);
  }
};

TEST_F(WindowPlacementTest, AShownWindowLiesOnTheScreenTitleBarIncluded) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  struct Case {
    const char* name;
    int top, left, height, width;
    bool kept;  // placed where it was asked
  };
  const Case cases[] = {
      {"well inside", 150, 120, 200, 300, true},
      {"a stored top of 0", 0, 50, 200, 300, false},
      {"above the screen", -80, 50, 200, 300, false},
      {"too near the top for a title bar", 10, 50, 200, 300, false},
      {"left of the screen", 150, -400, 200, 300, false},
      {"past the right and bottom", area.bottom() - 20, area.right() - 20, 200, 300, false},
      {"larger than the screen", 0, 0, area.height() + 300, area.width() + 300, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* w = new PlainWindow;
    w->RunOpen(false);
    w->SetFrame(c.top, c.left, c.height, c.width);
    w->Show();
    fw_test::RunUntil([] { return false; }, 20);
    const QRect client = w->Widget()->geometry();
    QMargins margins = w->Widget()->windowHandle()->frameMargins();
    // Where the platform draws no title bar, one of a usual height must still fit above the window.
    margins.setTop(std::max(margins.top(), 24));
    const QRect frame = client.marginsAdded(margins);
    EXPECT_GE(frame.top(), area.top());
    EXPECT_GE(frame.left(), area.left());
    if (frame.width() <= area.width()) EXPECT_LE(frame.right(), area.right());
    if (frame.height() <= area.height()) EXPECT_LE(frame.bottom(), area.bottom());
    if (c.kept) EXPECT_EQ((std::vector<int>{w->Top(), w->Left()}), (std::vector<int>{c.top, c.left}));
    EXPECT_EQ((std::vector<int>{w->Height(), w->Width()}), (std::vector<int>{c.height, c.width}));

    // Shown again after being placed off the screen, it comes back onto it.
    w->SetFrame(-300, 50, 200, 300);
    w->Show();
    EXPECT_GE(w->Widget()->geometry().marginsAdded(margins).top(), area.top());
    w->Close();
  }
}

TEST_F(WindowPlacementTest, ABoxBelongsToTheWindowShownLastWhichComesBackToTheFront) {
  fw::SetMessageBoxResponder(nullptr);
  auto* asking = new PlainWindow;
  asking->RunOpen();
  ASSERT_TRUE(fw_test::RunUntil([&] { return QApplication::activeWindow() == asking->Widget(); }, 2000));
  auto* shown = new PlainWindow;
  shown->RunOpen();
  // Answered as soon as it is up.
  QWidget* boxParent = nullptr;
  QTimer timer;
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      boxParent = box->parentWidget();
      box->accept();
    }
  });
  timer.start();
  fw::MsgBox("There is no server yet.");
  timer.stop();
  EXPECT_EQ(boxParent, shown->Widget());
  ASSERT_TRUE(fw_test::RunUntil([&] { return QApplication::activeWindow() == shown->Widget(); }, 2000));
  fw_test::RunUntil([] { return false; }, 100);
  EXPECT_EQ(QApplication::activeWindow(), shown->Widget()) << "and it stays there";

  // A window the user brought to the front since is the one a later box belongs to.
  asking->Widget()->activateWindow();
  ASSERT_TRUE(fw_test::RunUntil([&] { return QApplication::activeWindow() == asking->Widget(); }, 2000));
  timer.start();
  fw::MsgBox("Another box.");
  timer.stop();
  EXPECT_EQ(boxParent, asking->Widget());
}

}  // namespace
