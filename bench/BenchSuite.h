#pragma once
// A fresh application folder with the suite's database, as a first start leaves it, for the benchmarks
// that drive the suite's own windows.
#include <memory>

#include "app/App.h"
#include "app/AppTestSupport.h"
#include "framework/Database.h"
#include "support/TestApp.h"

namespace bench_support {

class Suite {
 public:
  Suite() {
    fw_test::EnsureApp();
    folder_ = std::make_unique<fw_test::TempFolder>(true);
    boxes_ = std::make_unique<fw_test::MessageBoxRecorder>();
    static int argc = 1;
    static char name[] = "drovana";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<App>(argc, argv);
    app_->Event_Open();
  }
  ~Suite() {
    app_test::CloseAllWindows();
    fw_test::RunUntilIdle();
    app_.reset();
    app_test::ResetModule();
  }
  Suite(const Suite&) = delete;
  Suite& operator=(const Suite&) = delete;
  std::unique_ptr<fw::Database> Open() const {
    auto db = std::make_unique<fw::Database>();
    db->SetDatabaseFile(folder_->File("Drovana.sdb"));
    db->Connect();
    return db;
  }
  const fw_test::TempFolder& Folder() const { return *folder_; }

 private:
  std::unique_ptr<fw_test::TempFolder> folder_;
  std::unique_ptr<fw_test::MessageBoxRecorder> boxes_;
  std::unique_ptr<App> app_;
};

}  // namespace bench_support
