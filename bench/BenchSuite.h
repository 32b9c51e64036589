#pragma once
// An application folder with the suite's database, as a first start leaves it (or a kept one, as an earlier
// run left it), for the benchmarks that drive the suite's own windows.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "SuiteWindows.h"
#include "app/App.h"
#include "app/AppTestSupport.h"
#include "framework/Database.h"
#include "framework/FolderItem.h"
#include "support/TestApp.h"

namespace bench_support {

class Suite {
 public:
  // The application folder's path and the paths in it.
  class Place {
   public:
    explicit Place(std::string path) : path_(std::move(path)) {}
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

   private:
    std::string path_;
  };

  // app: a folder to use and keep, going on from what an earlier run stored there; "" for a fresh one,
  // removed at the end.
  explicit Suite(const std::string& app = "")
      : place_(app.empty() ? "" : std::filesystem::absolute(app).string()) {
    fw_test::EnsureApp();
    // Every window's methods before start-up, which upgrades a kept folder's database through them.
    RegisterSuiteWindowMethods();
    // The windows ask the maker's host for their messages as they open: here a refused loopback port.
    Code::MakerHost = app_test::LocalMakerHost();
    if (app.empty()) {
      fresh_ = std::make_unique<fw_test::TempFolder>(true);
      place_ = Place(fresh_->Path());
    } else {
      std::filesystem::create_directories(place_.Path());
      fw::FolderItem::SetApplicationFolder(place_.Path());
    }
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
    db->SetDatabaseFile(place_.File("Drovana.sdb"));
    db->Connect();
    return db;
  }
  // The server a run against a real one talks to, with its log-on: row 1, "Bench". A kept folder's row is
  // brought up to date, so a later run given another host or port talks to that one; a second row would
  // never be the one the windows chose.
  void StoreServer(const std::string& host, int64_t port, const std::string& user,
                   const std::string& password) const {
    const auto db = Open();
    db->Execute("Insert or Ignore Into Servers (ID, Name) VALUES (1, 'Bench')");
    db->Execute("Update Servers Set URL=?, Username=?, Password=?, Port=? where ID=1",
                {fw::SqlValue(host), fw::SqlValue(user), fw::SqlValue(password), fw::SqlValue(port)});
  }
  const Place& Folder() const { return place_; }
  bool Kept() const { return !fresh_; }

 private:
  std::unique_ptr<fw_test::TempFolder> fresh_;
  Place place_;
  std::unique_ptr<fw_test::MessageBoxRecorder> boxes_;
  std::unique_ptr<App> app_;
};

}  // namespace bench_support
