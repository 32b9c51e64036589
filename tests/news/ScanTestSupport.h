/*
 * ScanHostWindow builds a HeaderScan with itself as host and forwards the window's open and close
 * events to it. It answers each host call by storing what it was given in public fields, which the
 * tests read back. ScanTest opens the suite's application in SetUp. AddServer and AddGroup then
 * insert rows through Open(), and Files() reads the Files table back after a scan. A group row
 * points at server ID 1, so a test adds its server before its group.
 */
#pragma once
// Shared by the header-scan tests: a window that hosts the engine and records what it shows, a suite
// database with one server and one group, and overview lines for fixtures.
#include <string>
#include <vector>

#include "app/AppTestSupport.h"
#include "framework/ListBox.h"
#include "framework/Window.h"
#include "news/HeaderScan.h"
#include "news/HeaderScanHost.h"

namespace scan_test {

class ScanHostWindow final : public fw::Window, public HeaderScanHost {
 public:
  // list is declared before scan, so the list box already exists when the scan is constructed with
  // this window as its host.
  explicit ScanHostWindow(const ScanProfile& profile = ScanProfile::Fennick())
      : fw::Window("ScanHost"),
        list(new fw::ListBox(this, "list", 0, 0, 600, 300, 7, true)),
        scan(profile, *this) {}
  void Event_Open() override { scan.Open(); }
  void Event_Close() override { scan.Close(); }

  fw::Window* ScanWindow() override { return this; }
  // The bool is ignored. status keeps only the latest text, while statuses keeps every text in
  // call order, so a test can check the whole sequence.
  void SetStatus(const std::string& text, bool) override {
    status = text;
    statuses.push_back(text);
  }
  std::string Status() override { return status; }
  void ShowBusyArrows(bool on) override { arrows = on; }
  void SetProgress(int p, const std::string& tag) override {
    percent = p;
    helpTag = tag;
  }
  void SetStartButton(const std::string& c, bool e) override {
    caption = c;
    enabled = e;
  }
  std::string StartButtonCaption() override { return caption; }
  void DisableScreen() override { busy = true; }
  void EnableScreen() override { busy = false; }
  bool IsBusy() override { return busy; }
  int64_t ChosenGroupID() override { return chosen; }
  void BuildGroupsMenu() override {}
  fw::ListBox* FileList() override { return list; }
  bool WantUpdates() override { return want; }
  void SearchEnded() override { ++ended; }

  fw::ListBox* list;
  HeaderScan scan;
  // caption starts as "Start Search", so StartButtonCaption returns that until SetStartButton is
  // first called.
  std::string status, helpTag, caption = "Start Search";
  std::vector<std::string> statuses;
  bool arrows = false, enabled = true, busy = false, want = false;
  int percent = 0, ended = 0;
  int64_t chosen = -1;
};

// One overview line (over 50 characters) for a subject.
inline std::string Line(int64_t number, const std::string& subject,
                        const std::string& poster = "poster <p@x.example>", int64_t bytes = 20000) {
  return std::to_string(number) + "\t" + subject + "\t" + poster + "\tSun, 04 Jan 2026 10:11:12 +0000\t<" +
         std::to_string(number) + "@x.example>\t\t" + std::to_string(bytes) + "\t100";
}

class ScanTest : public app_test::SuiteTest {
 protected:
  void SetUp() override {
    SuiteTest::SetUp();
    app->Event_Open();
  }
  int64_t AddServer(int port, const std::string& user = "", const std::string& password = "") {
    auto db = Open();
    EXPECT_TRUE(
        db->Execute("Insert Into Servers (Name, URL, Username, Password, Port) VALUES (?, ?, ?, ?, ?)",
                    {fw::SqlValue(std::string("Local")), fw::SqlValue(std::string("127.0.0.1")),
                     fw::SqlValue(user), fw::SqlValue(password), fw::SqlValue(int64_t{port})}));
    return db->LastRowID();
  }
  int64_t AddGroup(const std::string& name, int64_t top = 0, int64_t bottom = 0) {
    auto db = Open();
    // ServersID is fixed at 1, so the group belongs to the first server row, and the name fills
    // both Name and Groupname.
    EXPECT_TRUE(
        db->Execute("Insert Into Newsgroups (Name, Groupname, ServersID, BlobTop, BlobBottom) VALUES "
                    "(?, ?, 1, ?, ?)",
                    {fw::SqlValue(name), fw::SqlValue(name), fw::SqlValue(top), fw::SqlValue(bottom)}));
    return db->LastRowID();
  }
  struct FileRow {
    std::string filename, poster, ext, status, parts;
    int64_t totalParts, partsFound, totalBytes, lowest;
  };
  std::vector<FileRow> Files() {
    std::vector<FileRow> out;
    auto db = Open();
    auto rs = db->Select("Select * from Files Order by ID");
    // The rs check yields an empty list when the select fails, and ordering by ID gives the tests
    // a stable order to index.
    for (; rs && !rs->Eof(); rs->MoveNext())
      out.push_back({rs->Field("Filename").StringValue(), rs->Field("Poster").StringValue(),
                     rs->Field("Ext").StringValue(), rs->Field("Status").StringValue(),
                     rs->Field("Parts").StringValue(), rs->Field("TotalParts").IntegerValue(),
                     rs->Field("PartsFound").IntegerValue(), rs->Field("TotalBytes").IntegerValue(),
                     rs->Field("LowestArticleNo").IntegerValue()});
    return out;
  }
};

}  // namespace scan_test
