#pragma once
// Shared by the RAR-set browser tests: a started suite on a fresh application folder with two servers,
// three groups and the file types of both browsers; Files rows; the window opened as the user opens it;
// the hand-over of a new job to its downloader and every address handed to the desktop, recorded.
#include <functional>
#include <string>
#include <vector>

#include "app/AppTestSupport.h"
#include "app/CodeWindowMethods.h"
#include "app/MenuMain.h"
#include "browser/Fennick.h"
#include "framework/Desktop.h"
#include "framework/FolderItem.h"
#include "framework/ListBox.h"
#include "framework/MenuBar.h"
#include "framework/PopupMenu.h"
#include "rarset/Orvex.h"
#include "support/GuiDriver.h"
#include "toolkit/CodeModule.h"

namespace orvex_test {

// A job handed to the downloader: its ID and the two folders.
struct OpenedJob {
  int32_t id;
  std::string parts, downloads;
};

class OrvexTest : public app_test::SuiteTest {
 protected:
  void SetUp() override {
    SuiteTest::SetUp();
    Orvex::RegisterWindowMethods();
    Fennick::RegisterWindowMethods();
    app->Event_Open();
    ASSERT_TRUE(fw_test::RunUntilIdle());
    Code::FirstRun = false;
    Code::RegisterWindowMethod<void(int32_t, const fw::FolderItem&, const fw::FolderItem&)>(
        "orxDownloader.OpenJob",
        std::function<void(int32_t, const fw::FolderItem&, const fw::FolderItem&)>(
            [this](int32_t id, const fw::FolderItem& parts, const fw::FolderItem& downloads) {
              jobs.push_back({id, parts.AbsolutePath(), downloads.AbsolutePath()});
            }));
    previousLauncher_ = fw::Desktop::SetLauncher([this](const std::string& url) {
      launched.push_back(url);
      return true;
    });
    Exec(
        "Insert into Servers (ID, Name, URL, Username, Password, Port) values "
        "(1, 'Alpha', 'news.alpha', '', '', 119), (2, 'Beta', 'news.beta', '', '', 119)");
    Exec(
        "Insert into Newsgroups (ID, Name, Groupname, ServersID, BlobTop, BlobBottom) values "
        "(10, 'Sets', 'alt.binaries.sets', 2, 500, 200), (11, 'Video', 'alt.binaries.video', 2, 0, 0), "
        "(20, 'Other', 'alt.binaries.other', 1, 0, 0)");
    Exec("Delete from FileTypes");
    Exec(
        "Insert into FileTypes (Name, Ext) values ('Pix (jpg)', 'jpg'), ('RAR', 'rar'), ('PAR', 'par'), "
        "('PAR2', 'par2')");
    Exec("Update Settings_Orvex Set FirstRun='False', ServersID=2");
    Exec("Update Settings_Fennick Set FirstRun='False', ServersID=2");
    boxes->Clear();
  }
  void TearDown() override {
    for (const char* item : {"mRARAccept", "mFNKAccept"}) MenuMain::Get().Item(item)->SetChecked(false);
    fw::Desktop::SetLauncher(previousLauncher_);
    Code::UnregisterWindowMethod("orxDownloader.OpenJob");
    SuiteTest::TearDown();
    Code::MakerHost = app_test::LocalMakerHost();
    Code::orxOpen = Code::orxUpdateFetched = Code::fnkOpen = Code::fnkUpdateFetched = false;
    Code::CombineIncompleteFiles = false;
  }

  void AddFile(int64_t id, const std::string& ext, int64_t found, int64_t total, int64_t bytes,
               int64_t group = 10, const std::string& status = "New", const std::string& parts = "") {
    auto db = Open();
    ASSERT_TRUE(db->Execute(
        "Insert into Files (ID, Subject, Filename, TotalParts, TotalBytes, PartsFound, Poster, TheDate, "
        "NewsgroupsID, Ext, Status, Parts) values (?, ?, ?, ?, ?, ?, 'poster@x', '2026-01-02 03:04:05', ?, "
        "?, "
        "?, ?)",
        {id, "file " + std::to_string(id), "f" + std::to_string(id) + "." + ext, total, bytes, found, group,
         ext, status, parts}));
  }

  // Opens the window as the launcher does and waits until its opening has ended.
  template <class W>
  W& OpenTool() {
    W& w = W::Get();
    w.Show();
    EXPECT_TRUE(fw_test::RunUntilIdle());
    return w;
  }
  // Chooses the group as the user would and waits for the loader.
  template <class W>
  void ChooseGroup(W& w, const std::string& name) {
    ASSERT_TRUE(fw_test::Choose(w.pmGroups, name));
    ASSERT_TRUE(fw_test::RunUntilIdle());
  }

  static std::vector<std::string> ColumnOf(const fw::ListBox* list, int column) {
    std::vector<std::string> out;
    for (int i = 0; i < list->ListCount(); ++i) out.push_back(list->Cell(i, column));
    return out;
  }
  std::string One(const std::string& sql) const {
    const auto v = Column(sql);
    return v.empty() ? "<none>" : v.front();
  }
  static bool Enabled(const std::string& item) {
    MenuMain::Get().EnablePass();
    return MenuMain::Get().Item(item)->Enabled();
  }
  static bool Choose(const std::string& item) { return MenuMain::Get().Choose(item); }

  std::vector<OpenedJob> jobs;
  std::vector<std::string> launched;

 private:
  fw::Desktop::Launcher previousLauncher_;
};

}  // namespace orvex_test
