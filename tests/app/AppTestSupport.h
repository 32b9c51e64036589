#pragma once
// Shared by the suite-shell tests: a fresh application folder and App per test, module state reset
// between tests, and small readers for the database the suite made.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SuiteWindows.h"
#include "app/App.h"
#include "app/CodeDatabase.h"
#include "app/CodeGlobals.h"
#include "app/CodeTypes.h"
#include "app/CodeWindowMethods.h"
#include "framework/Database.h"
#include "framework/FolderItem.h"
#include "framework/RecordSet.h"
#include "framework/Window.h"
#include "support/HeldPort.h"
#include "support/TestApp.h"

namespace app_test {

// The maker's host as tests use it: a loopback port where nothing listens, so a fetch is refused at once
// and no name is looked up.
inline std::string LocalMakerHost() { return "http://127.0.0.1:" + std::to_string(fw_test::RefusingPort()); }

inline void ResetModule() {
  Code::MakerHost = LocalMakerHost();
  Code::DBFree = false;
  Code::CheckingFile.reset();
  Code::RemovingFile.reset();
  Code::csInActiveFiles.reset();
  Code::DBLock.reset();
  Code::csPar.reset();
  Code::csRar.reset();
  Code::fGlobalDB.reset();
  Code::AppDataFolder.reset();
  Code::DebugOn = Code::FirstRun = Code::ViewerOn = false;
  Code::Types.clear();
  Code::NeedToLoadTypes = false;
  Code::CRLF.clear();
  Code::MaxFileLength = 0;
}

inline void CloseAllWindows() {
  for (fw::Window* w : fw::Window::OpenWindows()) w->Close();
  fw_test::RunUntilIdle();
}

// The repair window's library is reached by name: records what a run hands over in `into`, as
// "index.par2|first volume" or "index.par2|" for a set handed over without a volume, until
// ForgetRepairHandOffs.
inline void RecordRepairHandOffs(std::vector<std::string>& into) {
  Code::RegisterWindowMethod<void(const fw::FolderItem&, const fw::FolderItem&)>(
      "Par.HandOff", std::function<void(const fw::FolderItem&, const fw::FolderItem&)>(
                         [&into](const fw::FolderItem& par, const fw::FolderItem& rar) {
                           into.push_back(par.Name() + "|" + rar.Name());
                         }));
  Code::RegisterWindowMethod<void(const fw::FolderItem&)>(
      "Par.HandOffWithoutVolume",
      std::function<void(const fw::FolderItem&)>(
          [&into](const fw::FolderItem& par) { into.push_back(par.Name() + "|"); }));
}
inline void ForgetRepairHandOffs() {
  Code::UnregisterWindowMethod("Par.HandOff");
  Code::UnregisterWindowMethod("Par.HandOffWithoutVolume");
}

// The write token, held by the test as another writer holds it and given back however the test ends.
class HeldToken {
 public:
  HeldToken() = default;
  HeldToken(const HeldToken&) = delete;
  HeldToken& operator=(const HeldToken&) = delete;
  ~HeldToken() { Release(); }
  bool Take() {
    held_ = fw_test::RunUntil([] { return Code::LockDB(); });
    return held_;
  }
  void Release() {
    if (held_) Code::FreeToken();
    held_ = false;
  }

 private:
  bool held_ = false;
};

class SuiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fw_test::EnsureApp();
    ResetModule();
    // As the program starts: start-up reaches every tool by name. A test's own registrations replace these.
    RegisterSuiteWindowMethods();
    folder = std::make_unique<fw_test::TempFolder>(true);
    boxes = std::make_unique<fw_test::MessageBoxRecorder>();
    MakeApp();
  }
  void TearDown() override {
    CloseAllWindows();
    ASSERT_TRUE(fw_test::RunUntilIdle());
    app.reset();
    boxes.reset();
    ResetModule();
    folder.reset();
  }
  // A new application object, as on the next start of the program.
  void MakeApp() {
    static int argc = 1;
    static char name[] = "drovana";
    static char* argv[] = {name, nullptr};
    app.reset();
    app = std::make_unique<App>(argc, argv);
  }
  std::string DBPath() const { return folder->File("Drovana.sdb"); }

  // A connection of the test's own on the suite database.
  std::unique_ptr<fw::Database> Open() const {
    auto db = std::make_unique<fw::Database>();
    db->SetDatabaseFile(DBPath());
    EXPECT_TRUE(db->Connect()) << db->ErrorMessage();
    return db;
  }
  // The first column of every row, as text ("NULL" for a NULL).
  std::vector<std::string> Column(const std::string& sql) const {
    std::vector<std::string> out;
    auto db = Open();
    auto rs = db->Select(sql);
    if (!rs) return {"<error: " + db->ErrorMessage() + ">"};
    for (; !rs->Eof(); rs->MoveNext())
      out.push_back(rs->IdxField(1).IsNull() ? "NULL" : rs->IdxField(1).StringValue());
    return out;
  }
  void Exec(const std::string& sql) const {
    auto db = Open();
    ASSERT_TRUE(db->Execute(sql)) << sql << ": " << db->ErrorMessage();
  }

  std::unique_ptr<fw_test::TempFolder> folder;
  std::unique_ptr<fw_test::MessageBoxRecorder> boxes;
  std::unique_ptr<App> app;
};

}  // namespace app_test
