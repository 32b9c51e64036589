// The caption check the window tests rely on must see a cut-off caption of every kind of control, and
// the suite's one face must be what the controls and the application use.
#include "support/CaptionFit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/CheckBox.h"
#include "framework/EditField.h"
#include "framework/Font.h"
#include "framework/GroupBox.h"
#include "framework/ListBox.h"
#include "framework/PopupMenu.h"
#include "framework/PushButton.h"
#include "framework/StaticText.h"
#include "framework/TabPanel.h"
#include "framework/Window.h"
#include "support/TestApp.h"

namespace {

struct Case {
  const char* what;
  // Makes the control named "c" with the given width and height on the window.
  std::function<void(fw::Window&, int width, int height)> make;
  int narrow;  // a width too small for its caption
  int wide;    // a width with room to spare
  int height;
};

const std::string kText = "Make New Type";

std::vector<Case> Cases() {
  return {
      {"label", [](fw::Window& w, int wd, int h) { new fw::StaticText(&w, "c", 0, 0, wd, h, kText); }, 40,
       200, 20},
      {"label of two lines",
       [](fw::Window& w, int wd, int h) { new fw::StaticText(&w, "c", 0, 0, wd, h, "One\r" + kText); }, 40,
       200, 40},
      {"wrapped label",
       [](fw::Window& w, int wd, int h) {
         auto* t = new fw::StaticText(&w, "c", 0, 0, wd, h, kText + " " + kText + " " + kText);
         t->SetMultiline(true);
       },
       60, 400, 40},
      {"button", [](fw::Window& w, int wd, int h) { new fw::PushButton(&w, "c", 0, 0, wd, h, kText); }, 60,
       200, 24},
      {"check box", [](fw::Window& w, int wd, int h) { new fw::CheckBox(&w, "c", 0, 0, wd, h, kText); }, 70,
       200, 20},
      {"group box", [](fw::Window& w, int wd, int h) { new fw::GroupBox(&w, "c", 0, 0, wd, h, kText); }, 40,
       200, 60},
      {"popup row",
       [](fw::Window& w, int wd, int h) {
         auto* p = new fw::PopupMenu(&w, "c", 0, 0, wd, h);
         p->AddRow("A");
         p->AddRow(kText);
       },
       70, 200, 22},
      {"tabs",
       [](fw::Window& w, int wd, int h) {
         auto* t = new fw::TabPanel(&w, "c", 0, 0, wd, h);
         t->SetTabs({kText, kText, kText});
       },
       120, 460, 100},
      {"list heading",
       [](fw::Window& w, int wd, int h) {
         auto* l = new fw::ListBox(&w, "c", 0, 0, 400, h, 2);
         l->SetHeadings(kText + "\tB");
         l->HasHeading(true);
         l->SetColumnWidths(std::to_string(wd) + ",40");
       },
       50, 200, 100},
  };
}

TEST(CaptionFit, SeesACutOffCaptionOfEveryKind) {
  fw_test::EnsureApp();
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    for (int width : {c.narrow, c.wide}) {
      fw::Window w("Scratch");
      w.SetWidth(480);
      w.SetHeight(300);
      c.make(w, width, c.height);
      const std::vector<std::string> misfits = fw_test::CaptionMisfits(w);
      if (width == c.narrow) {
        ASSERT_EQ(misfits.size(), 1u);
        EXPECT_EQ(misfits[0].rfind("Scratch/c \"", 0), 0u) << misfits[0];
      } else {
        EXPECT_TRUE(misfits.empty()) << misfits.front();
      }
    }
  }
}

TEST(CaptionFit, ALabelTooLowForItsLineIsCutOff) {
  fw_test::EnsureApp();
  fw::Window w("Scratch");
  new fw::StaticText(&w, "c", 0, 0, 200, 6, kText);
  EXPECT_EQ(fw_test::CaptionMisfits(w).size(), 1u);
}

TEST(CaptionFit, OverlapsAreSeenAmongSiblingsOnly) {
  fw_test::EnsureApp();
  fw::Window w("Scratch");
  w.SetWidth(480);
  w.SetHeight(300);
  new fw::GroupBox(&w, "frame", 0, 0, 300, 200, "Frame");
  new fw::PushButton(&w, "a", 10, 20, 100, 24, "A");
  new fw::PushButton(&w, "b", 100, 30, 100, 24, "B");
  new fw::PushButton(&w, "c", 210, 20, 50, 24, "C");
  EXPECT_EQ(fw_test::OverlappingControls(w), std::vector<std::string>{"Scratch/a overlaps b"})
      << "the group box is drawn behind the buttons, and c stands clear";
}

TEST(CaptionFit, TheSuiteUsesOneNamedFaceAtPixelSizes) {
  fw_test::EnsureApp();
  EXPECT_EQ(QApplication::font().family().toStdString(), fw::Font::kFamily);
  EXPECT_EQ(QApplication::font().pixelSize(), fw::Font::kDefaultSize);
  fw::Window w("Scratch");
  auto* label = new fw::StaticText(&w, "label", 0, 0, 100, 20, "L");
  auto* button = new fw::PushButton(&w, "button", 0, 30, 100, 20, "B");
  button->SetBold(true);
  auto* field = new fw::EditField(&w, "field", 0, 60, 100, 20);
  auto* list = new fw::ListBox(&w, "list", 0, 90, 100, 100, 1);
  fw::Font::SetWindowTextSize(w, 10);
  for (fw::Control* c : std::vector<fw::Control*>{label, button, field, list}) {
    SCOPED_TRACE(c->Name());
    EXPECT_EQ(QFontInfo(c->Widget()->font()).family().toStdString(), fw::Font::kFamily)
        << "the set-up script installs it";
    EXPECT_EQ(c->Widget()->font().pixelSize(), 10);
  }
  EXPECT_TRUE(button->Widget()->font().bold()) << "a bold caption stays bold at the new size";
}

}  // namespace
