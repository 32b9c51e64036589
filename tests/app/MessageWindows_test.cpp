// The message-file reading, the Message and About windows, and the old-database notice.
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "MenuTestSupport.h"
#include "app/About.h"
#include "app/CodeMessageFile.h"
#include "app/ConvertDB.h"
#include "app/ConvertDBMenu.h"
#include "app/Message.h"
#include "framework/Application.h"
#include "framework/ContextualMenu.h"
#include "framework/EditField.h"
#include "framework/PushButton.h"
#include "framework/StaticText.h"
#include "support/GuiDriver.h"

namespace {

TEST(MessageFile, ReadsIdAddressAndText) {
  struct Case {
    const char* what;
    std::string body;
    int32_t id;
    std::string url, text;
  };
  const Case cases[] = {
      {"LF", "12\nhttps://x.example/a\nOne line\n", 12, "https://x.example/a", "One line\r"},
      {"CR LF reads as LF", "12\r\nhttps://x.example/a\r\nOne\r\nTwo\r\n", 12, "https://x.example/a",
       "One\rTwo\r"},
      {"CR", "12\rhttps://x.example/a\rOne\rTwo", 12, "https://x.example/a", "One\rTwo"},
      {"only the id", "7", 7, "", ""},
      {"no address", "8\n\nText", 8, "", "Text"},
      // The start counts the length of the id's own decimal text, so 007 starts two characters early.
      {"leading zeros", "007\nurl\nabcdef", 7, "url", "l\rabcdef"},
      // An id that is no number counts as "0", one character, when the text's start is computed.
      {"not a number", "<html>\nx\ny", 0, "x", "l>\rx\ry"},
      {"beyond 32 bits", "99999999999\n\nt", 0, "", "99999999\r\rt"},
      // A negative id keeps its sign, and its two characters, when the text's start is computed.
      {"negative", "-4\n\nt", -4, "", "t"},
      {"empty", "", 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Code::MessageFile m = Code::ParseMessageFile(c.body);
    EXPECT_EQ(m.id, c.id);
    EXPECT_EQ(m.url, c.url);
    EXPECT_EQ(m.text, c.text);
  }
}

class WindowsTest : public app_test::SuiteTest {
 protected:
  void TearDown() override {
    fw::ContextualMenu::SetResponder({});
    SuiteTest::TearDown();
  }
  static std::vector<Message*> Messages() {
    std::vector<Message*> out;
    for (fw::Window* w : fw::Window::OpenWindows())
      if (auto* m = dynamic_cast<Message*>(w)) out.push_back(m);
    return out;
  }
};

TEST_F(WindowsTest, EachMessageHasItsOwnWindow) {
  Code::ShowMessage("https://a.example/", "First\rline two");
  Code::ShowMessage("https://b.example/", "Second");
  std::vector<Message*> shown = Messages();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0]->Title(), "Message From Halvorth");
  EXPECT_EQ(shown[0]->efMessage->Text(), "First\nline two") << "every line shows";
  EXPECT_EQ(shown[1]->efMessage->Text(), "Second");
  EXPECT_EQ(shown[0]->pbGo->Caption(), "Go!");
  EXPECT_FALSE(shown[0]->pbGo->Default());
  EXPECT_FALSE(shown[0]->pbGo->Cancel());
  shown[0]->Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  shown = Messages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]->URL, "https://b.example/");
}

TEST_F(WindowsTest, GoOpensOnlyWebAddresses) {
  const std::pair<std::string, bool> cases[] = {
      {"https://a.example/x", true}, {"http://a.example/x", true},   {"", false},
      {"file:///etc/passwd", false}, {"javascript:alert(1)", false}, {"/usr/bin/xterm", false}};
  for (const auto& [url, opens] : cases) {
    SCOPED_TRACE(url);
    app_test::OpenedURLs opened;
    Code::ShowMessage(url, "text");
    Message* m = Messages().back();
    fw_test::Click(m->pbGo);
    EXPECT_EQ(opened.urls.size(), opens ? 1u : 0u);
    EXPECT_TRUE(m->Visible()) << "the window stays open";
    m->Close();
    ASSERT_TRUE(fw_test::RunUntilIdle());
  }
}

TEST_F(WindowsTest, ContextMenuActsOnTheSelection) {
  struct Case {
    const char* choice;  // "" chooses nothing
    std::string fieldAfter;
    std::string clipboardAfter;
  };
  const Case cases[] = {
      {"Cut", "Hello  world", "big"},          {"Copy", "Hello big world", "big"},
      {"Clear", "Hello  world", "before"},     {"Paste", "Hello before world", "before"},
      {"Cancel", "Hello big world", "before"}, {"", "Hello big world", "before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    std::vector<std::string> offered;
    fw::ContextualMenu::SetResponder([&](const std::vector<std::string>& rows) {
      offered = rows;
      return std::string(c.choice);
    });
    fw::SetClipboardText("before");
    Code::ShowMessage("", "Hello big world");
    Message* m = Messages().back();
    m->efMessage->SetSelStart(6);
    m->efMessage->SetSelLength(3);
    fw_test::ClickAt(m->efMessage, 20, 10, fw_test::Button::Right);
    EXPECT_EQ(offered, (std::vector<std::string>{"Cut", "Copy", "Paste", "Clear", "Cancel"}));
    EXPECT_EQ(m->efMessage->Text(), c.fieldAfter);
    EXPECT_EQ(fw::ClipboardText(), c.clipboardAfter);
    m->Close();
    ASSERT_TRUE(fw_test::RunUntilIdle());
  }
}

TEST_F(WindowsTest, PlainClickDoesNotOpenTheMenu) {
  bool opened = false;
  fw::ContextualMenu::SetResponder([&](const std::vector<std::string>&) {
    opened = true;
    return std::string();
  });
  Code::ShowMessage("", "Hello big world");
  fw_test::ClickAt(Messages().back()->efMessage, 20, 10);
  EXPECT_FALSE(opened);
}

TEST_F(WindowsTest, AboutIsOneWindowWithVersionAndLink) {
  app_test::OpenedURLs opened;
  fw::Application* a = app.get();
  ASSERT_TRUE(a->InvokeMenuHandler("mAbout") == false);
  ASSERT_TRUE(fw::Single<About>::IsOpen());
  About* first = fw::Single<About>::Peek();
  a->InvokeMenuHandler("mAbout");
  EXPECT_EQ(fw::Single<About>::Peek(), first);
  int abouts = 0;
  for (fw::Window* w : fw::Window::OpenWindows()) abouts += dynamic_cast<About*>(w) != nullptr;
  EXPECT_EQ(abouts, 1);
  EXPECT_EQ(first->Title(), "About Fennick");
  EXPECT_EQ(first->StaticText5->Text(), "Drovana");
  EXPECT_EQ(first->StaticText4->Text(), "Halvorth");
  EXPECT_EQ(first->stVersion->Text(), "Version: " + a->LongVersion());
  EXPECT_GT(first->stVersion->Top(), first->StaticText2->Top()) << "the version stands below the link";
  EXPECT_EQ(first->StaticText2->TextColor(), 0x0A1AFFu);
  // A press on the link and a release elsewhere still open it.
  fw_test::PressAt(first->StaticText2, 5, 5);
  fw_test::ReleaseAt(first->StaticText2, 500, 300);
  EXPECT_EQ(opened.urls, std::vector<std::string>{Code::MakerHost + "/?source=Drovana"});
}

TEST_F(WindowsTest, OldDatabaseNoticeLinksTheInstructionsAndOnlyExits) {
  app_test::OpenedURLs opened;
  ConvertDB& w = fw::Single<ConvertDB>::Get();
  EXPECT_EQ(w.Title(), "Convert Database");
  EXPECT_EQ(w.stURL->Text(), Code::MakerHost + "/dvna/upgradeosxdb.html");
  EXPECT_EQ(w.GetMenuBar(), &ConvertDBMenu::Get());
  EXPECT_EQ(ConvertDBMenu::Get().MenuNames(), std::vector<std::string>{"FileMenu"});
  EXPECT_EQ(ConvertDBMenu::Get().ItemNames("FileMenu"), std::vector<std::string>{"mConvertExit"});
  EXPECT_EQ(ConvertDBMenu::Get().Item("mConvertExit")->Caption(), "Exit");
  EXPECT_TRUE(app->HasMenuHandler("mConvertExit"));
  fw_test::PressAt(w.stURL, 3, 3);
  fw_test::ReleaseAt(w.stURL, 400, 200);
  EXPECT_EQ(opened.urls, std::vector<std::string>{Code::MakerHost + "/dvna/upgradeosxdb.html"});
}

}  // namespace
