// What only the file types window does: the default list, the extension's lower case, the information
// page and, above all, that a saved or deleted type reaches the next subject parse.
#include "setup/FileTypesWin.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/AppTestSupport.h"
#include "app/MenuTestSupport.h"
#include "framework/EditField.h"
#include "framework/ListBox.h"
#include "framework/PushButton.h"
#include "support/GuiDriver.h"
#include "toolkit/CodeSubject.h"
#include "toolkit/CodeTypeList.h"

namespace {

class FileTypesWinTest : public app_test::SuiteTest {
 protected:
  void SetUp() override {
    SuiteTest::SetUp();
    FileTypesWin::RegisterWindowMethods();
    app->Event_Open();
    ASSERT_TRUE(fw_test::RunUntilIdle());
    Code::FirstRun = false;
    boxes->Clear();
  }
  void TearDown() override {
    Code::MakerHost = app_test::LocalMakerHost();
    SuiteTest::TearDown();
  }
  FileTypesWin& Win() { return fw::Single<FileTypesWin>::Get(); }

 public:
  int Row(FileTypesWin& w, const std::string& name) {
    for (int i = 0; i < w.TypesList->ListCount(); ++i)
      if (w.TypesList->Cell(i, 0) == name) return i;
    ADD_FAILURE() << name << " not listed";
    return -1;
  }

 protected:
  static std::string ExtOf(const std::string& subject) {
    std::string name, ext;
    int32_t part = 0, count = 0;
    Code::ScanForBinaryPost(subject, name, ext, part, count);
    return ext;
  }
};

TEST_F(FileTypesWinTest, FreshDatabaseListsItsDefaultTypesByNameWithNothingSelected) {
  FileTypesWin& w = Win();
  EXPECT_EQ(w.Title(), "File Types");
  EXPECT_EQ(w.TypesList->Heading(0), "File Types");
  const auto names = Column("Select Name from FileTypes Order by Name");
  ASSERT_EQ(names.size(), 21u);
  std::vector<std::string> listed;
  for (int i = 0; i < w.TypesList->ListCount(); ++i) listed.push_back(w.TypesList->Cell(i, 0));
  EXPECT_EQ(listed, names);
  EXPECT_EQ(w.TypesList->ListIndex(), -1);
  EXPECT_EQ(w.pbGoFileType->Caption(), "???");
  EXPECT_FALSE(w.pbGoFileType->Enabled());
  EXPECT_TRUE(w.pbDelete->Enabled());
  // With rows but none selected, Delete does nothing.
  fw_test::Click(w.pbDelete);
  EXPECT_TRUE(boxes->Texts().empty());
  EXPECT_EQ(w.TypesList->ListCount(), 21);
}

TEST_F(FileTypesWinTest, SavedExtensionIsStoredInLowerCaseWhileTheWindowKeepsWhatWasLoaded) {
  Exec("Insert into FileTypes (ID, Name, Ext, Note) values (500, 'AAA Pix', 'png', '')");
  FileTypesWin& w = Win();
  w.TypesList->SetListIndex(Row(w, "AAA Pix"));
  EXPECT_EQ(w.pbGoFileType->Caption(), "What is a png file?");
  fw_test::SetText(w.efExt, "JPG");
  fw_test::Click(w.pbSaveChanges);
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(Column("Select Ext from FileTypes where ID=500"), std::vector<std::string>{"jpg"});
  EXPECT_EQ(w.efExt->Text(), "JPG");
  EXPECT_EQ(w.pbGoFileType->Caption(), "What is a png file?");
  EXPECT_EQ(w.TheExt, "png");
  // The row made here leaves Show without a value.
  fw_test::Click(w.pbMakeNewType);
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(Column("Select Show from FileTypes where Name='New Type'"), std::vector<std::string>{"NULL"});
}

TEST_F(FileTypesWinTest, InformationButtonOpensTheEncodedPageOrAsksForAType) {
  struct Case {
    std::string ext;
    std::string caption;
    std::string url;  // "" = no page, the message instead
  };
  const std::vector<Case> cases = {
      {"JPG", "What is a JPG file?", "/faq/jpg.html?Source=Drovana"},
      {"r**", "What is a r** file?", "/faq/r%2A%2A.html?Source=Drovana"},
      {"x y/../?a=b#c", "What is a x y/../?a=b#c file?",
       "/faq/x%20y%2F..%2F%3Fa%3Db%23c.html?Source=Drovana"},
      {"", "What is a  file?", ""},
  };
  int id = 600;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ext);
    Exec("Insert into FileTypes (ID, Name, Ext, Note) values (" + std::to_string(id) + ", 'AAA', '" + c.ext +
         "', '')");
    app_test::OpenedURLs opened;
    FileTypesWin& w = Win();
    w.TypesList->SetListIndex(Row(w, "AAA"));
    EXPECT_EQ(w.pbGoFileType->Caption(), c.caption);
    EXPECT_TRUE(w.pbGoFileType->Enabled());
    boxes->Clear();
    fw_test::Click(w.pbGoFileType);
    if (c.url.empty()) {
      EXPECT_TRUE(opened.urls.empty());
      EXPECT_EQ(boxes->Texts(),
                std::vector<std::string>{"Please click on something in the list at the left first."});
    } else {
      EXPECT_EQ(opened.urls, std::vector<std::string>{Code::MakerHost + c.url});
      EXPECT_TRUE(boxes->Texts().empty());
    }
    w.Close();
    ASSERT_TRUE(fw_test::RunUntilIdle());
    Exec("Delete from FileTypes where ID=" + std::to_string(id++));
  }
  app_test::OpenedURLs opened;
  fw_test::Click(Win().pbHelp);
  EXPECT_EQ(opened.urls,
            std::vector<std::string>{Code::MakerHost + "/dvna/help_file_types.html?source=Drovana"});
}

// A saved or deleted type is used by the next parse, also when a parse runs between the hand-over and
// the commit; making a type alone changes nothing.
TEST_F(FileTypesWinTest, ChangedTypesReachTheNextSubjectParse) {
  struct Case {
    const char* label;
    std::function<void(FileTypesWinTest&, FileTypesWin&)> act;
    bool parseBeforeTheWrite;
    bool marked;  // NeedToLoadTypes set by the act
    std::string subject;
    std::string extAfter;
  };
  const std::vector<Case> cases = {
      {"new type alone", [](FileTypesWinTest&, FileTypesWin& w) { fw_test::Click(w.pbMakeNewType); }, false,
       false, "holiday.qqq (1/2)", ""},
      {"new type saved with its extension",
       [](FileTypesWinTest& t, FileTypesWin& w) {
         w.TypesList->SetListIndex(t.Row(w, "New Type"));
         fw_test::SetText(w.efExt, "QQQ");
         fw_test::Click(w.pbSaveChanges);
       },
       false, true, "holiday.qqq (1/2)", "qqq"},
      {"extension changed, parsed at once",
       [](FileTypesWinTest& t, FileTypesWin& w) {
         w.TypesList->SetListIndex(t.Row(w, "New Type"));
         fw_test::SetText(w.efExt, "vvv");
         fw_test::Click(w.pbSaveChanges);
       },
       true, true, "holiday.vvv (1/2)", "vvv"},
      {"type deleted, parsed at once",
       [](FileTypesWinTest& t, FileTypesWin& w) {
         w.TypesList->SetListIndex(t.Row(w, "New Type"));
         fw_test::Click(w.pbDelete);
       },
       true, true, "holiday.vvv (1/2)", ""},
  };
  FileTypesWin& w = Win();
  Code::NeedToLoadTypes = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    c.act(*this, w);
    EXPECT_EQ(Code::NeedToLoadTypes, c.marked);
    if (c.parseBeforeTheWrite) ExtOf(c.subject);
    ASSERT_TRUE(fw_test::RunUntilIdle());
    EXPECT_EQ(ExtOf(c.subject), c.extAfter);
    EXPECT_FALSE(Code::NeedToLoadTypes);
  }
}

}  // namespace
