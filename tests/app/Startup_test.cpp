// What start-up does beyond the database file: stored folders, stored download jobs and documents.
#include <sys/stat.h>

#include <fstream>

#include "AppTestSupport.h"
#include "app/CodeWindowMethods.h"
#include "app/Main.h"
#include "framework/FolderItem.h"
#include "framework/Text.h"
#include "support/FileModes.h"

namespace {

class StartupTest : public app_test::SuiteTest {
 protected:
  // A first start makes the file; the test then changes it and starts again.
  void Restart() {
    app_test::CloseAllWindows();
    app_test::ResetModule();
    MakeApp();
    app->Event_Open();
  }
  static bool IsFolder(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
};

TEST_F(StartupTest, StoredDownloadsFoldersAreRepaired) {
  // A umask that lets the group read: the downloads folders the suite makes follow it, the parts folder
  // stays the suite's own.
  fw_test::UmaskScope umask(027);
  app->Event_Open();
  EXPECT_EQ(fw_test::ModeOf(folder->File("Orvex Downloads")), "0750");
  EXPECT_EQ(fw_test::ModeOf(folder->File("Orvex Parts")), "0700");
  struct Case {
    const char* what;
    std::string stored;
    std::string expected;  // the stored text afterwards
    bool folderAfter;      // whether a folder stands at the stored path afterwards
  };
  std::ofstream(folder->File("a file")) << "x";
  const Case cases[] = {
      {"empty means the default", "", "", false},
      {"deleted folder with its parent there", folder->File("gone"), folder->File("gone"), true},
      {"existing folder", folder->Path(), folder->Path(), true},
      {"parent gone, as on a volume that is not mounted", folder->File("nope/deeper"), "", false},
      {"not a folder", folder->File("a file"), "", false},
      {"not an absolute path", "relative/path", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Exec("Update Settings_Fennick Set DownloadsPath='" + fw::ReplaceAll(c.stored, "'", "''") + "'");
    Exec("Update Settings_Orvex Set Future3='" + fw::ReplaceAll(c.stored, "'", "''") + "'");
    if (IsFolder(folder->File("gone"))) rmdir(folder->File("gone").c_str());
    Restart();
    EXPECT_EQ(Column("Select DownloadsPath from Settings_Fennick"), std::vector<std::string>{c.expected});
    EXPECT_EQ(Column("Select Future3 from Settings_Orvex"), std::vector<std::string>{c.expected});
    if (!c.stored.empty() && c.stored[0] == '/') EXPECT_EQ(IsFolder(c.stored), c.folderAfter);
    if (c.stored == folder->File("gone"))
      EXPECT_EQ(fw_test::ModeOf(c.stored), "0750") << "a downloads folder the suite makes is the user's";
  }
}

TEST_F(StartupTest, SettingsReachTheModule) {
  app->Event_Open();
  Exec("Update Settings Set DebugOn='True'");
  Exec("Update Settings_Fennick Set ViewerOn='False'");
  Restart();
  EXPECT_TRUE(Code::DebugOn);
  EXPECT_FALSE(Code::ViewerOn);
  EXPECT_FALSE(Code::FirstRun);
}

TEST_F(StartupTest, StoredJobsReopenInAscendingOrder) {
  std::vector<std::string> opened;
  Code::RegisterWindowMethod<void(int32_t, const fw::FolderItem&, const fw::FolderItem&)>(
      "orxDownloader.OpenJob", [&](int32_t id, const fw::FolderItem& parts, const fw::FolderItem& downloads) {
        opened.push_back(std::to_string(id) + ":" + parts.Name() + ":" + downloads.Name());
      });
  app->Event_Open();
  EXPECT_TRUE(opened.empty()) << "no jobs, only the launcher";
  EXPECT_TRUE(fw::Single<Main>::IsOpen());
  EXPECT_TRUE(IsFolder(folder->File("Orvex Parts")));
  EXPECT_TRUE(IsFolder(folder->File("Orvex Downloads")));

  for (int id : {7, 3, 5})
    Exec("INSERT INTO RARDownloaders (ID, ServersID) VALUES (" + std::to_string(id) + ", 1)");
  Restart();
  EXPECT_EQ(opened,
            (std::vector<std::string>{"3:Orvex Parts:Orvex Downloads", "5:Orvex Parts:Orvex Downloads",
                                      "7:Orvex Parts:Orvex Downloads"}));
  Code::UnregisterWindowMethod("orxDownloader.OpenJob");
}

TEST_F(StartupTest, DocumentsGoToTheRepairWindowsByTheirEnding) {
  std::vector<std::string> routed;
  for (const char* target : {"Par", "Rar", "Tibbex"}) {
    Code::RegisterWindowMethod<void(const fw::FolderItem&)>(
        std::string(target) + ".OpenDocumentEvent", [&routed, target](const fw::FolderItem& f) {
          routed.push_back(std::string(target) + ":" + f.Name());
        });
  }
  app->Event_Open();
  const std::string sorry =
      "Sorry, can't figure out what to do with the file you dropped. You can drop files that end with .rar, "
      ".r00, .r01, .par, .p01, and .par2.";
  struct Case {
    const char* name;
    const char* target;  // "" for the message
  };
  const Case cases[] = {
      {"set.par2", "Par"},       {"SET.PAR2", "Par"}, {"set.par", "Par"}, {"set.vol00+01.PAR", "Par"},
      {"set.p01", "Par"},        {"xpar2", "Par"},    {"set.p02", ""},    {"set.rar", "Rar"},
      {"set.part01.rar", "Rar"}, {"set.R00", "Rar"},  {"set.r01", "Rar"}, {"set.r05", ""},
      {"set.s00", ""},           {"rar", ""},         {"a.r", ""},        {"set.nzb", "Tibbex"},
      {".rar", "Rar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    routed.clear();
    boxes->Clear();
    app->Event_OpenDocument(folder->File(c.name));
    if (*c.target) {
      EXPECT_EQ(routed, std::vector<std::string>{std::string(c.target) + ":" + c.name});
      EXPECT_TRUE(boxes->Texts().empty());
    } else {
      EXPECT_TRUE(routed.empty());
      EXPECT_EQ(boxes->Texts(), std::vector<std::string>{sorry});
    }
  }

  // Dropped on the launcher, a file takes the same road.
  routed.clear();
  fw::Single<Main>::Get().Event_DropFiles({folder->File("x.par2"), folder->File("y.r00")});
  EXPECT_EQ(routed, (std::vector<std::string>{"Par:x.par2", "Rar:y.r00"}));

  Code::UnregisterWindowMethod("Par.OpenDocumentEvent");
  Code::UnregisterWindowMethod("Rar.OpenDocumentEvent");
  Code::UnregisterWindowMethod("Tibbex.OpenDocumentEvent");
}

TEST_F(StartupTest, CommandLineDocumentsArriveAfterStartUp) {
  std::vector<std::string> routed;
  Code::RegisterWindowMethod<void(const fw::FolderItem&)>(
      "Par.OpenDocumentEvent", [&routed](const fw::FolderItem& f) {
        EXPECT_TRUE(Code::DBFree) << "the suite has started";
        routed.push_back(f.Name());
      });
  std::string doc = folder->File("set.par2");
  static int argc = 2;
  static char name[] = "drovana";
  static std::string docArg;
  docArg = doc;
  static char* argv[] = {name, docArg.data(), nullptr};
  app.reset();
  app = std::make_unique<App>(argc, argv);
  app->Event_Open();
  EXPECT_EQ(routed, std::vector<std::string>{"set.par2"});
  Code::UnregisterWindowMethod("Par.OpenDocumentEvent");
}

}  // namespace
