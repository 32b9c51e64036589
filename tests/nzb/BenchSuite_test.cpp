// The benchmarks' application folder: one kept from an earlier run and given another server is run
// against that server.
#include "BenchSuite.h"

#include <gtest/gtest.h>

#include "nzb/Tibbex.h"
#include "support/TestApp.h"
#include "toolkit/CodeModule.h"

namespace {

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

}  // namespace
