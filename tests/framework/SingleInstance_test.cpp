/*
 * Tests fw::SingleInstance. In a given folder, the first Claim returns true and its callback
 * receives the documents from every later Claim there, delivered through the event loop. Each
 * later Claim returns false. A different folder gives a separate path, and a plain file left at
 * the path does not block a new start.
 */
#include "framework/SingleInstance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/Application.h"
#include "support/TestApp.h"

namespace {

TEST(SingleInstanceTest, ALaterStartHandsItsDocumentsToTheRunningOne) {
  fw_test::EnsureApp();
  fw_test::TempFolder folder;
  std::vector<std::vector<std::string>> received;
  fw::SingleInstance running(folder.Path());
  ASSERT_TRUE(running.Claim({}, [&](const std::vector<std::string>& d) { received.push_back(d); }));

  // A space, a newline and a non-ASCII character must arrive unchanged, so each path is handed
  // over whole.
  const std::vector<std::string> docs = {"/home/u/a b.par2", "/home/u/line\nbreak.rar", "/x/ü.r00"};
  {
    fw::SingleInstance later(folder.Path());
    EXPECT_FALSE(later.Claim(docs, nullptr)) << "the later start must end";
  }
  {
    fw::SingleInstance bare(folder.Path());
    EXPECT_FALSE(bare.Claim({}, nullptr));
  }
  // Delivery goes through the event loop, and the two batches arrive in the order the later starts
  // made them.
  ASSERT_TRUE(fw_test::RunUntil([&] { return received.size() == 2; }));
  EXPECT_EQ(received[0], docs);
  EXPECT_TRUE(received[1].empty()) << "a start without documents only brings the suite forward";

  // Another folder is another suite.
  fw_test::TempFolder other;
  fw::SingleInstance second(other.Path());
  EXPECT_NE(second.Path(), running.Path());
  EXPECT_TRUE(second.Claim({}, nullptr));
}

TEST(SingleInstanceTest, ASocketLeftByACrashedRunIsTakenOver) {
  fw_test::EnsureApp();
  fw_test::TempFolder folder;
  std::string path;
  {
    fw::SingleInstance crashed(folder.Path());
    // This object never claims; it only supplies the path a running instance would use in this
    // folder.
    path = crashed.Path();
  }
  // A plain file where the socket was: nobody answers, so this start runs.
  {
    FILE* f = fopen(path.c_str(), "w");
    if (f) fclose(f);
  }
  fw::SingleInstance next(folder.Path());
  // The file at that path answers nobody, so this Claim succeeds.
  EXPECT_TRUE(next.Claim({}, nullptr));
}

}  // namespace
