// The connection-error, NNTP-error and group-reset windows: one shared instance each, their open flags,
// the closing rule that never creates a window, their links, and the edit menu of their message fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CodeGlobals.h"
#include "framework/Application.h"
#include "framework/ContextualMenu.h"
#include "framework/Desktop.h"
#include "framework/EditField.h"
#include "framework/PushButton.h"
#include "framework/StaticText.h"
#include "framework/Window.h"
#include "setup/EditMenu.h"
#include "setup/GroupReset.h"
#include "setup/ServerConnectionError.h"
#include "setup/ServerNNTPError.h"
#include "support/GuiDriver.h"
#include "support/TestApp.h"
#include "toolkit/CodeModule.h"
#include "toolkit/CodeWindows.h"

namespace {

class ErrorWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fw_test::EnsureApp();
    ServerNNTPError::RegisterWindowMethods();
    Code::ServerErrorPage = std::string(Code::kMakerHost) + "/support/11004.html?source=Drovana";
    previousLauncher_ = fw::Desktop::SetLauncher([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
  }
  void TearDown() override {
    for (fw::Window* w : fw::Window::OpenWindows()) w->Close();
    fw_test::ProcessEvents();
    fw::Desktop::SetLauncher(previousLauncher_);
    fw::ContextualMenu::SetResponder({});
    EXPECT_FALSE(Code::ServerConnectionErrorOpen);
    EXPECT_FALSE(Code::ServerNNTPErrorOpen);
  }
  static size_t WindowCount() { return fw::Window::OpenWindows().size(); }

  std::vector<std::string> opened;

 private:
  fw::Desktop::Launcher previousLauncher_;
};

TEST_F(ErrorWindowsTest, ConnectionErrorKeepsOneWindowAndItsFlag) {
  EXPECT_FALSE(Code::ServerConnectionErrorOpen);
  ServerConnectionError::Report("481 Authentication failed");
  ServerConnectionError* first = fw::Single<ServerConnectionError>::Peek();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(Code::ServerConnectionErrorOpen);
  EXPECT_EQ(first->Title(), "Connect Error");
  EXPECT_EQ(first->efErrorText->Text(), "481 Authentication failed");
  EXPECT_TRUE(first->Visible());

  // A second error replaces the message in the same window.
  const size_t windows = WindowCount();
  ServerConnectionError::Report("Error: 103 - Can't find server. Check the URL spelling.");
  EXPECT_EQ(fw::Single<ServerConnectionError>::Peek(), first);
  EXPECT_EQ(WindowCount(), windows);
  EXPECT_EQ(first->efErrorText->Text(), "Error: 103 - Can't find server. Check the URL spelling.");

  ServerConnectionError::CloseIfOpen();
  fw_test::ProcessEvents();
  EXPECT_FALSE(Code::ServerConnectionErrorOpen);
  EXPECT_EQ(fw::Single<ServerConnectionError>::Peek(), nullptr);

  // After a close the next error gets a fresh window.
  ServerConnectionError::Report("502 Access denied");
  EXPECT_TRUE(Code::ServerConnectionErrorOpen);
  EXPECT_EQ(fw::Single<ServerConnectionError>::Get().efErrorText->Text(), "502 Access denied");
}

TEST_F(ErrorWindowsTest, ClosingRepliesNeverCreateAWindow) {
  const size_t windows = WindowCount();
  ServerNNTPError::CloseIfOpen();
  ServerConnectionError::CloseIfOpen();
  fw_test::ProcessEvents();
  EXPECT_EQ(WindowCount(), windows);
  EXPECT_EQ(fw::Single<ServerNNTPError>::Peek(), nullptr);
  EXPECT_EQ(fw::Single<ServerConnectionError>::Peek(), nullptr);
  EXPECT_FALSE(Code::ServerNNTPErrorOpen);
  EXPECT_FALSE(Code::ServerConnectionErrorOpen);
}

TEST_F(ErrorWindowsTest, BothErrorWindowsOpenTogetherAndAReplyClosesBoth) {
  ServerConnectionError::Report("480 Authentication required");
  Code::OpenErrorWindow("Fennick Error", "Error occurred when trying to select alt.test",
                        "411 No such group");
  EXPECT_TRUE(Code::ServerConnectionErrorOpen);
  EXPECT_TRUE(Code::ServerNNTPErrorOpen);

  ServerNNTPError::CloseIfOpen();
  ServerConnectionError::CloseIfOpen();
  fw_test::ProcessEvents();
  EXPECT_FALSE(Code::ServerNNTPErrorOpen);
  EXPECT_FALSE(Code::ServerConnectionErrorOpen);
  EXPECT_EQ(fw::Single<ServerNNTPError>::Peek(), nullptr);
  EXPECT_EQ(fw::Single<ServerConnectionError>::Peek(), nullptr);
}

TEST_F(ErrorWindowsTest, OpenErrorWindowFillsTheNNTPErrorWindow) {
  Code::OpenErrorWindow("Fennick Error", "Error occurred when trying to select alt.test",
                        "411 No such group");
  ServerNNTPError* w = fw::Single<ServerNNTPError>::Peek();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(Code::ServerNNTPErrorOpen);
  EXPECT_EQ(w->Title(), "Fennick Error");
  EXPECT_EQ(w->stDesc->Text(), "Error occurred when trying to select alt.test");
  EXPECT_EQ(w->stError->Text(), "411 No such group");

  Code::OpenErrorWindow("Orvex Error", "Error occurred when trying to select alt.other", "400 later");
  EXPECT_EQ(fw::Single<ServerNNTPError>::Peek(), w);
  EXPECT_EQ(w->Title(), "Orvex Error");
  EXPECT_EQ(w->stError->Text(), "400 later");

  // The user closing it clears the flag as well.
  w->Close();
  fw_test::ProcessEvents();
  EXPECT_FALSE(Code::ServerNNTPErrorOpen);
}

TEST_F(ErrorWindowsTest, FreshNNTPErrorWindowReadsAsLaidOut) {
  ServerNNTPError& w = fw::Single<ServerNNTPError>::Get();
  EXPECT_EQ(w.Title(), "Error");
  EXPECT_EQ(w.stDesc->Text(), "Error description:");
  EXPECT_EQ(w.stError->Text(), "");
}

TEST_F(ErrorWindowsTest, GroupResetNamesTheGroupAndOpensItsPage) {
  GroupReset::Report("alt.binaries.one");
  GroupReset* w = fw::Single<GroupReset>::Peek();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Title(), "Newsgroup Reset?");
  EXPECT_EQ(w->stGroup->Text(), "alt.binaries.one");
  GroupReset::Report("alt.binaries.two");
  EXPECT_EQ(fw::Single<GroupReset>::Peek(), w);
  EXPECT_EQ(w->stGroup->Text(), "alt.binaries.two");

  fw_test::Click(w->pbGo);
  EXPECT_EQ(opened, (std::vector<std::string>{std::string(Code::kMakerHost) +
                                              "/faq/reset_group.html?source=Drovana"}));
  EXPECT_NE(fw::Single<GroupReset>::Peek(), nullptr);
}

TEST_F(ErrorWindowsTest, ConnectionErrorLinkOpensTheSupportPageWhereverReleased) {
  ServerConnectionError::Report("x");
  ServerConnectionError& w = fw::Single<ServerConnectionError>::Get();
  EXPECT_EQ(w.StaticText2->Text(), "www.halvorth.example/support/11004.html");
  fw_test::PressAt(w.StaticText2, 5, 5);
  fw_test::ReleaseAt(w.StaticText2, 400, 400);
  EXPECT_EQ(opened, (std::vector<std::string>{Code::ServerErrorPage}));
  EXPECT_TRUE(Code::ServerConnectionErrorOpen);
}

TEST_F(ErrorWindowsTest, MessageFieldsOfferTheEditMenuOnTheirSelection) {
  ServerConnectionError::Report("481 Authentication failed");
  Code::OpenErrorWindow("Fennick Error", "d", "");
  fw::EditField* from = fw::Single<ServerConnectionError>::Get().efErrorText;
  fw::EditField* to = fw::Single<ServerNNTPError>::Get().stError;

  std::vector<std::string> rows;
  std::string choice = "Copy";
  fw::ContextualMenu::SetResponder([&](const std::vector<std::string>& r) {
    rows = r;
    return choice;
  });
  from->SetSelStart(4);
  from->SetSelLength(14);
  fw_test::ClickAt(from, 10, 10, fw_test::Button::Right);
  EXPECT_EQ(rows, (std::vector<std::string>{"Cut", "Copy", "Paste", "Clear", "Cancel"}));
  EXPECT_EQ(from->SelText(), "Authentication");
  EXPECT_EQ(fw::ClipboardText(), "Authentication");

  choice = "Paste";
  rows.clear();
  fw_test::ClickAt(to, 10, 10, fw_test::Button::Right);
  EXPECT_FALSE(rows.empty());
  EXPECT_EQ(to->Text(), "Authentication");
}

// The helpers other windows wire their fields with: a menu per window, or one shared by all.
TEST_F(ErrorWindowsTest, EditMenuHelpersWireAnyField) {
  fw::Window* w = fw::OpenWindow<fw::Window>(std::string("Scratch"));
  auto* own = new fw::EditField(w, "own", 10, 10, 200, 22);
  auto* shared = new fw::EditField(w, "shared", 10, 40, 200, 22);
  auto* secret = new fw::EditField(w, "secret", 10, 70, 200, 22);
  secret->SetPassword(true);
  EditMenu menu;
  menu.Attach(*own);
  AttachEditMenu(*shared);
  AttachEditMenu(*secret);
  std::string choice;
  fw::ContextualMenu::SetResponder([&](const std::vector<std::string>&) { return choice; });

  fw::SetClipboardText("before");
  own->SetText("one two");
  own->SetSelStart(4);
  own->SetSelLength(3);
  choice = "Cut";
  fw_test::ClickAt(own, 5, 5, fw_test::Button::Right);
  EXPECT_EQ(menu.ActiveControl, own);
  EXPECT_EQ(own->Text(), "one ");
  EXPECT_EQ(fw::ClipboardText(), "two");

  shared->SetText("x");
  shared->SelectAll();
  choice = "Paste";
  fw_test::ClickAt(shared, 5, 5, fw_test::Button::Right);
  EXPECT_EQ(shared->Text(), "two");

  secret->SetText("hidden");
  secret->SelectAll();
  for (const char* c : {"Copy", "Cut"}) {
    choice = c;
    fw_test::ClickAt(secret, 5, 5, fw_test::Button::Right);
  }
  EXPECT_EQ(fw::ClipboardText(), "two");
  EXPECT_EQ(secret->Text(), "hidden");
  choice = "Clear";
  fw_test::ClickAt(secret, 5, 5, fw_test::Button::Right);
  EXPECT_EQ(secret->Text(), "");
}

}  // namespace
