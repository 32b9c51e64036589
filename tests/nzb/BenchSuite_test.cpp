// The benchmarks' application folder: one kept from an earlier run and given another server is run
// against that server, and one an older build left is upgraded as the program upgrades it.
#include "BenchSuite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/CodeWindowMethods.h"
#include "framework/RecordSet.h"
#include "nzb/Tibbex.h"
#include "support/TestApp.h"
#include "toolkit/CodeModule.h"

namespace {

// The first column of every row.
std::vector<std::string> Column(const bench_support::Suite& suite, const std::string& sql) {
  std::vector<std::string> out;
  const auto db = suite.Open();
  auto rs = db->Select(sql);
  if (!rs) return {"<error: " + db->ErrorMessage() + ">"};
  for (; !rs->Eof(); rs->MoveNext()) out.push_back(rs->IdxField(1).StringValue());
  return out;
}

TEST(BenchSuiteTest, AKeptFolderGivenAnotherServerIsRunAgainstIt) {
  fw_test::TempFolder kept;
  // The server the NZB window would talk to after the folder was given port.
  const auto chosenPort = [&](int64_t port) {
    const bench_support::Suite suite(kept.Path());
    Code::tbxUpdateFetched = true;  // no update check
    suite.StoreServer("127.0.0.1", port, "", "");
    Tibbex& w = fw::Single<Tibbex>::Get();
    fw_test::RunUntilIdle();
    const int64_t chosen = w.TheServerPort;
    w.Close();
    fw_test::RunUntilIdle();
    Code::tbxUpdateFetched = false;
    return chosen;
  };
  for (const int64_t port : {1190, 1191, 1190}) EXPECT_EQ(chosenPort(port), port);
}

// A folder an older build left: its files made by both tools are recorded by their posts at the start, and
// the records that build kept by path go. The benchmark registers every tool before it starts the suite:
// a step missing then would end the start without the upgrade.
TEST(BenchSuiteTest, AFolderAnOlderBuildLeftIsUpgradedByEveryTool) {
  fw_test::TempFolder kept;
  const std::string nzbDownloads = kept.File("Tibbex Downloads");
  const std::string rarDownloads = kept.File("Orvex Downloads");
  {
    const bench_support::Suite older(kept.Path());
    const auto db = older.Open();
    for (const char* sql : {
             "DROP TABLE PostFiles",
             "CREATE TABLE KeptFiles (ID integer, Path varchar, Size integer, ModifiedSeconds integer, "
             "ModifiedNanoseconds integer, Inode integer, PRIMARY KEY(ID))",
             "INSERT INTO KeptFiles (Path, Size) VALUES ('/kept/set.part1.rar', 6000)",
             "INSERT INTO NZBFiles (Filename, Done, Parts) VALUES ('got.rar', 'Yes', '1-1000-id1@test')",
         })
      ASSERT_TRUE(db->Execute(sql)) << sql << ": " << db->ErrorMessage();
    ASSERT_TRUE(
        db->Execute("INSERT INTO RARDownloaders (ID, ServersID, NewsgroupsID, DownloadsPath) "
                    "VALUES (1, 1, 1, ?)",
                    {fw::SqlValue(rarDownloads)}));
    ASSERT_TRUE(
        db->Execute("INSERT INTO RARDownloaderFiles (RARDownloadersID, FilesID, Filename, Done, Parts) "
                    "VALUES (1, 7, 'set.part1.rar', 'Yes', '1-1000-5')"));
  }
  std::filesystem::create_directories(nzbDownloads);
  std::filesystem::create_directories(rarDownloads);
  std::ofstream(nzbDownloads + "/got.rar") << "made";
  std::ofstream(rarDownloads + "/set.part1.rar") << "made";
  // Only the benchmark's own start may register them.
  for (const char* step : {"Tibbex.RecordEarlierFiles", "orxDownloader.RecordEarlierFiles"})
    Code::UnregisterWindowMethod(step);

  const bench_support::Suite suite(kept.Path());
  EXPECT_EQ(Column(suite, "Select Name || ':' || Made from PostFiles Order by Name"),
            (std::vector<std::string>{"got.rar:Made", "set.part1.rar:Made"}));
  EXPECT_TRUE(Column(suite, "Select name from sqlite_master where name='KeptFiles'").empty());
}

}  // namespace
