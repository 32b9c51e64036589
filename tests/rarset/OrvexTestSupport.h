#pragma once
// Shared by the RAR-set browser tests: a started suite on a fresh application folder with two servers,
// three groups and the file types of both browsers; Files rows; the window opened as the user opens it;
// the hand-over of a new job to its downloader and every address handed to the desktop, recorded; a scan of
// a real news server and the hand-over of its rows to the real downloader.
#include <functional>
#include <string>
#include <vector>

#include "app/AppTestSupport.h"
#include "app/CodeWindowMethods.h"
#include "app/MenuMain.h"
#include "browser/Fennick.h"
#include "browser/FileRows.h"
#include "framework/Desktop.h"
#include "framework/FolderItem.h"
#include "framework/ListBox.h"
#include "framework/MenuBar.h"
#include "framework/PopupMenu.h"
#include "framework/PushButton.h"
#include "framework/StaticText.h"
#include "framework/Thread.h"
#include "rarset/Orvex.h"
#include "rarset_download/orxDownloader.h"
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

  // Points the browser at the news server on 127.0.0.1:`port` as server 3, chooses `group` as the user
  // would and scans it to its end, where the scan pauses: `browser` is the window.
  void ScanServer(int port, const std::string& group, Orvex*& browser) {
    browser = nullptr;
    Exec(
        "Insert into Servers (ID, Name, URL, Username, Password, Port) values (3, 'INN', '127.0.0.1', '', "
        "'', " +
        std::to_string(port) + ")");
    Exec("Insert into Newsgroups (ID, Name, Groupname, ServersID, BlobTop, BlobBottom) values (30, '" +
         group + "', '" + group + "', 3, 0, 0)");
    Exec("Update Settings_Orvex Set ServersID=3");
    Orvex& w = OpenTool<Orvex>();
    ChooseGroup(w, group);
    w.pbStart->Push();
    ASSERT_TRUE(fw_test::RunUntil([&] { return w.scan.Paused || !w.scan.Searching(); }, 60000))
        << w.stStatus->Text();
    ASSERT_TRUE(w.scan.Paused) << w.stStatus->Text();
    browser = &w;
  }
  // Selects the `rows` rows of the scan whose subjects hold `token`, each complete when `complete` says so,
  // ends the scan and hands the rows to the real downloader: `w` is its window, its job loaded and ready.
  void HandRowsToDownloader(Orvex& browser, const std::string& token, size_t rows, bool complete,
                            orxDownloader*& w) {
    w = nullptr;
    size_t selected = 0;
    for (int i = 0; i < browser.list->ListCount(); ++i) {
      if (browser.list->Cell(i, FileRows::kSubject).find(token) == std::string::npos) continue;
      if (complete)
        EXPECT_EQ(browser.list->Cell(i, FileRows::kPercent), "100")
            << browser.list->Cell(i, FileRows::kSubject);
      browser.list->SetSelected(i, true);
      ++selected;
    }
    ASSERT_EQ(selected, rows);
    browser.pbStart->Push();
    browser.scan.tPause_Action();
    ASSERT_TRUE(
        fw_test::RunUntil([&] { return !browser.scan.Searching() && fw::LiveThreadCount() == 0; }, 20000));

    // The real downloader answers the browser's hand-over.
    Code::UnregisterWindowMethod("orxDownloader.OpenJob");
    orxDownloader::RegisterWindowMethods();
    browser.pbDownload->Push();
    orxDownloader* opened = nullptr;
    ASSERT_TRUE(fw_test::RunUntil(
        [&] {
          for (fw::Window* x : fw::Window::OpenWindows())
            if (auto* d = dynamic_cast<orxDownloader*>(x); d && !d->IsClosed()) opened = d;
          return opened != nullptr;
        },
        20000));
    ASSERT_TRUE(fw_test::RunUntilIdle());
    EXPECT_EQ(opened->stStatus->Text(), orxDownloader::kReady);
    EXPECT_EQ(opened->List->ListCount(), static_cast<int>(rows));
    w = opened;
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
