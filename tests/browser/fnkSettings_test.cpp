// The settings window: what it shows, each change applied to the open browser and stored in
// Settings_Fennick, cancelled pickers, a folder with an apostrophe, and a browser the user closed.
#include "browser/fnkSettings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "browser/BrowserCommandsTestSupport.h"
#include "framework/CheckBox.h"
#include "framework/ColorPicker.h"
#include "framework/ContextualMenu.h"
#include "framework/Desktop.h"
#include "framework/EditField.h"
#include "framework/PushButton.h"
#include "framework/SelectFolderDialog.h"
#include "framework/StaticText.h"
#include "support/GuiDriver.h"

namespace {

class fnkSettingsTest : public browser_test::BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    fw::SetColorPickerResponder([this](const fw::ColorPickerRequest& r) {
      pickerStarts.push_back(r.initial);
      EXPECT_EQ(r.prompt, "Select a Color");
      return pick;
    });
    fw::SelectFolderDialog::SetResponder([this](const fw::SelectFolderDialog& d) {
      dialogStarts.push_back(d.InitialDirectory ? d.InitialDirectory->AbsolutePath() : "<platform>");
      EXPECT_EQ(d.ActionButtonCaption, "Select");
      return chosenFolder;
    });
    previousLauncher_ = fw::Desktop::SetLauncher([this](const std::string& url) {
      launched.push_back(url);
      return true;
    });
  }
  void TearDown() override {
    fw::SetColorPickerResponder({});
    fw::SelectFolderDialog::SetResponder({});
    fw::Desktop::SetLauncher(previousLauncher_);
    fw::ContextualMenu::SetResponder({});
    BrowserTest::TearDown();
  }

  // The browser open with the given settings in memory.
  Fennick& Browser(uint32_t unread, uint32_t read, uint32_t selected, bool openDownloads,
                   const std::string& downloads) {
    Fennick& w = OpenBrowser({});
    w.Colors.unread = unread;
    w.Colors.read = read;
    w.Colors.selected = selected;
    w.OpenDownloads = openDownloads;
    w.fDownloads = fw::FolderItem::FromAbsolutePath(downloads);
    return w;
  }
  std::string Stored() const {
    return One(
        "Select ifnull(Future1, 'NULL') || '|' || ifnull(Future2, 'NULL') || '|' || "
        "ifnull(DownloadsPath, 'NULL') from Settings_Fennick");
  }
  // A folder in the test's application folder.
  std::string MakeFolder(const std::string& name) const {
    const auto f = fw::FolderItem::FromAbsolutePath(folder->File(name));
    EXPECT_TRUE(f && f->CreateAsFolder(fw::MadeFor::User));
    return f ? f->AbsolutePath() : std::string();
  }

  std::optional<uint32_t> pick;
  std::vector<uint32_t> pickerStarts;
  std::optional<fw::FolderItem> chosenFolder;
  std::vector<std::string> dialogStarts;
  std::vector<std::string> launched;

 private:
  fw::Desktop::Launcher previousLauncher_;
};

TEST_F(fnkSettingsTest, OpeningShowsTheBrowsersValuesAndWritesNothing) {
  Exec("Update Settings_Fennick Set Future2='unchanged'");
  Browser(0x112233, 0x445566, 0x778899, true, "/tmp/some downloads");
  fnkSettings& s = fw::Single<fnkSettings>::Get();
  EXPECT_EQ(s.Title(), "Fennick Settings");
  EXPECT_EQ(s.stUnReadSample->TextColor(), 0x112233u);
  EXPECT_EQ(s.stReadSample->TextColor(), 0x445566u);
  EXPECT_EQ(s.stSelectedSample->TextColor(), 0x778899u);
  EXPECT_TRUE(s.boxOpen->Value());
  EXPECT_EQ(s.efLocation->Text(), "/tmp/some downloads");
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(Stored(), "|unchanged|NULL");
}

TEST_F(fnkSettingsTest, TheOpenDownloadsOptionAppliesAtOnceAndIsStored) {
  Fennick& w = Browser(0, 0x00FF00, 0xFFFFFF, true, "/tmp");
  fnkSettings& s = fw::Single<fnkSettings>::Get();
  fw_test::Check(s.boxOpen, false);
  EXPECT_FALSE(w.OpenDownloads);
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(One("Select Future2 from Settings_Fennick"), "n");
  fw_test::Check(s.boxOpen, true);
  EXPECT_TRUE(w.OpenDownloads);
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(One("Select Future2 from Settings_Fennick"), "y");
}

TEST_F(fnkSettingsTest, AColourChangeStoresAllNineNumbersAndCancelChangesNothing) {
  Fennick& w = Browser(0x000000, 0x00FF00, 0xFFFFFF, true, "/tmp");
  fnkSettings& s = fw::Single<fnkSettings>::Get();

  pick = 0xFF0000;
  s.pbChangeUnRead->Push();
  EXPECT_EQ(w.Colors.unread, 0xFF0000u);
  EXPECT_EQ(s.stUnReadSample->TextColor(), 0xFF0000u);
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(One("Select Future1 from Settings_Fennick"), "255,0,0,0,255,0,255,255,255");

  pick = 0x0A0B0C;
  s.pbChangeSelected->Push();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(One("Select Future1 from Settings_Fennick"), "255,0,0,0,255,0,10,11,12");

  pick.reset();
  s.pbChangeRead->Push();
  EXPECT_EQ(w.Colors.read, 0x00FF00u);
  EXPECT_EQ(s.stReadSample->TextColor(), 0x00FF00u);
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(One("Select Future1 from Settings_Fennick"), "255,0,0,0,255,0,10,11,12");

  // The picker opens on black every time, whatever the row's colour.
  EXPECT_EQ(pickerStarts, (std::vector<uint32_t>{0, 0, 0}));
}

TEST_F(fnkSettingsTest, AFolderWithAnApostropheIsStoredIntact) {
  const std::string current = MakeFolder("Current");
  Fennick& w = Browser(0, 0x00FF00, 0xFFFFFF, true, current);
  fnkSettings& s = fw::Single<fnkSettings>::Get();

  const std::string bobs = MakeFolder("Bob's Downloads");
  chosenFolder = fw::FolderItem::FromAbsolutePath(bobs);
  s.pbChangeLocation->Push();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(One("Select DownloadsPath from Settings_Fennick"), bobs);
  ASSERT_TRUE(w.fDownloads);
  EXPECT_EQ(w.fDownloads->AbsolutePath(), bobs);
  EXPECT_EQ(s.efLocation->Text(), bobs);

  // Cancelled: nothing changes. The dialog started on the folder of the moment each time.
  chosenFolder.reset();
  s.pbChangeLocation->Push();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(w.fDownloads->AbsolutePath(), bobs);
  EXPECT_EQ(One("Select DownloadsPath from Settings_Fennick"), bobs);
  EXPECT_EQ(dialogStarts, (std::vector<std::string>{current, bobs}));

  // A folder that is gone leaves the start to the platform.
  w.fDownloads = fw::FolderItem::FromAbsolutePath(folder->File("gone"));
  s.pbChangeLocation->Push();
  EXPECT_EQ(dialogStarts.back(), "<platform>");
}

TEST_F(fnkSettingsTest, TypingInTheLocationStoresNothing) {
  Browser(0, 0x00FF00, 0xFFFFFF, true, "/tmp");
  fnkSettings& s = fw::Single<fnkSettings>::Get();
  fw_test::Type(s.efLocation, "/elsewhere");
  fw::ContextualMenu::SetResponder([](const std::vector<std::string>& rows) {
    EXPECT_EQ(rows, (std::vector<std::string>{"Cut", "Copy", "Paste", "Clear", "Cancel"}));
    return std::string("Clear");
  });
  s.efLocation->SelectAll();
  fw_test::ClickAt(s.efLocation, 5, 5, fw_test::Button::Right);
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(Stored(), "|y|NULL");
}

TEST_F(fnkSettingsTest, TheManualPageOpensInTheBrowser) {
  Browser(0, 0x00FF00, 0xFFFFFF, true, "/tmp");
  fw::Single<fnkSettings>::Get().pbDownloadsManual->Push();
  EXPECT_EQ(launched, (std::vector<std::string>{Code::MakerHost +
                                                "/fennick/help_downloads_folder.html?Source=Drovana"}));
}

TEST_F(fnkSettingsTest, WithTheBrowserClosedTheStoredRowIsShownAndChangedAlone) {
  Exec("Update Settings_Fennick Set Future1='1,2,3,4,5,6,7,8,9', Future2='n', DownloadsPath='/srv/pics'");
  Browser(0, 0x00FF00, 0xFFFFFF, true, "/tmp").Close();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  ASSERT_FALSE(Code::fnkOpen);

  fnkSettings& s = fw::Single<fnkSettings>::Get();
  EXPECT_EQ(s.stUnReadSample->TextColor(), 0x010203u);
  EXPECT_EQ(s.stReadSample->TextColor(), 0x040506u);
  EXPECT_EQ(s.stSelectedSample->TextColor(), 0x070809u);
  EXPECT_FALSE(s.boxOpen->Value());
  EXPECT_EQ(s.efLocation->Text(), "/srv/pics");

  pick = 0xFFFFFF;
  s.pbChangeRead->Push();
  fw_test::Check(s.boxOpen, true);
  chosenFolder = fw::FolderItem::FromAbsolutePath("/srv/other");
  s.pbChangeLocation->Push();
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_EQ(Stored(), "1,2,3,255,255,255,7,8,9|y|/srv/other");
  EXPECT_FALSE(Code::fnkOpen);
  EXPECT_EQ(fw::Single<Fennick>::Peek(), nullptr);
}

TEST(fnkSettingsColors, StoredAsNineNumbersInTheBrowsersOrder) {
  EXPECT_EQ(ColorsText({}), "0,0,0,0,255,0,255,255,255");
  EXPECT_EQ(ColorsText({0x010203, 0x0A0B0C, 0xFF0080}), "1,2,3,10,11,12,255,0,128");
  // What is stored reads back the same.
  const FileRows::Colors c{0x123456, 0xABCDEF, 0x00FF7F};
  EXPECT_EQ(FileRows::ParseColors(ColorsText(c)), c);
}

}  // namespace
