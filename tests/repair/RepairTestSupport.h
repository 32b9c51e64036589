#pragma once
// Shared by the repair tests: a temporary application folder with a small suite database, message boxes
// and the desktop answered, and helpers for the output files and stand-in programs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "app/CodeDatabase.h"
#include "app/CodeGlobals.h"
#include "framework/Clock.h"
#include "framework/CriticalSection.h"
#include "framework/Database.h"
#include "framework/Desktop.h"
#include "framework/FolderItem.h"
#include "framework/RecordSet.h"
#include "framework/Window.h"
#include "support/Files.h"
#include "support/TestApp.h"
#include "toolkit/CodeModule.h"

namespace repair_test {

class RepairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fw_test::EnsureApp();
    folder = std::make_unique<fw_test::TempFolder>(true);
    boxes = std::make_unique<fw_test::MessageBoxRecorder>();
    fw::Database db;
    db.SetDatabaseFile(folder->File("Drovana.sdb"));
    ASSERT_TRUE(db.CreateDatabaseFile());
    ASSERT_TRUE(db.Execute(
        "create table Settings (ID integer primary key, RarTop integer, RarLeft integer, RarHeight integer, "
        "RarWidth integer, ParTop integer, ParLeft integer, ParHeight integer, ParWidth integer, ParCols "
        "varchar, Future2 varchar)"));
    ASSERT_TRUE(db.Execute(
        "insert into Settings values (1, 150, 150, 232, 640, 100, 100, 232, 640, '385,238', 'y')"));
    db.Close();
    Code::fGlobalDB = fw::FolderItem::FromAbsolutePath(folder->File("Drovana.sdb"));
    Code::DBLock = std::make_unique<fw::CriticalSection>();
    Code::DBFree = true;
    Code::RarJobRunning = Code::ParJobRunning = false;
    fw::Desktop::SetLauncher([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
  }
  void TearDown() override {
    // Back to real time first: the writers the closing windows start sleep on the clock.
    fw::SetClock(nullptr);
    for (fw::Window* w : fw::Window::OpenWindows()) w->Close();
    EXPECT_TRUE(fw_test::RunUntilIdle());
    fw::Desktop::SetLauncher({});
    Code::RarJobRunning = Code::ParJobRunning = false;
    Code::fGlobalDB.reset();
    Code::DBFree = false;
    Code::DBLock.reset();
    boxes.reset();
    folder.reset();
  }

  std::string App(const std::string& name) const { return folder->File(name); }
  // Appends bytes to a file of the application's folder, as a program writing its output would.
  void Append(const std::string& name, const std::string& bytes) const {
    fw_test::WriteFileBytes(App(name), ReadIfAny(App(name)) + bytes);
  }
  static std::string ReadIfAny(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? fw_test::ReadFileBytes(path) : std::string();
  }
  // A stand-in program in the application's folder: a shell script with the given body.
  void Program(const std::string& name, const std::string& body) const {
    fw_test::WriteFileBytes(App(name), "#!/bin/sh\n" + body + "\n");
    ::chmod(App(name).c_str(), 0755);
  }
  // Our unrar from the build, in the application's folder.
  void InstallUnrar() const { ASSERT_EQ(::symlink(DROVANA_BUILT_APP_DIR "/unrar", App("unrar").c_str()), 0); }
  // The par2 the build put into its application folder, in ours: the windows run no other.
  void InstallPar2() const { ASSERT_EQ(::symlink(DROVANA_BUILT_APP_DIR "/par2", App("par2").c_str()), 0); }
  std::string Setting(const std::string& column) const {
    fw::Database db;
    db.SetDatabaseFile(folder->File("Drovana.sdb"));
    if (!db.Connect()) return "<no db>";
    auto rs = db.Select("Select " + column + " from Settings");
    return rs && !rs->Eof() ? rs->IdxField(1).StringValue() : "<none>";
  }
  void SetSetting(const std::string& assignment) const {
    fw::Database db;
    db.SetDatabaseFile(folder->File("Drovana.sdb"));
    ASSERT_TRUE(db.Connect());
    ASSERT_TRUE(db.Execute("Update Settings set " + assignment));
  }
  template <class W>
  static std::vector<W*> Windows() {
    std::vector<W*> out;
    for (fw::Window* w : fw::Window::OpenWindows())
      if (auto* t = dynamic_cast<W*>(w)) out.push_back(t);
    return out;
  }

  std::unique_ptr<fw_test::TempFolder> folder;
  std::unique_ptr<fw_test::MessageBoxRecorder> boxes;
  std::vector<std::string> opened;
};

}  // namespace repair_test
