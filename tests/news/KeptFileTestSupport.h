#pragma once
// Shared by the tests of the tools that keep files for repair: a kept file made large, so that reading it
// again takes seconds, the stamp its record holds, and how long the event loop waits when a run is ended
// while the file is read.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/AppTestSupport.h"
#include "framework/Digest.h"
#include "news/PostFile.h"
#include "support/Files.h"
#include "support/LoopGaps.h"

namespace kept_test {

// How the user ends a run while a kept file is read again.
enum class EndWhileReading { Stop, Close };

class KeptFileTest : public app_test::SuiteTest {
 protected:
  // Makes the kept file `file` 1 GiB, sparse, and its record the suite's kept one of those bytes with their
  // checksum, then touches it: a lookup of its post reads it again. Returns the stamp it has now.
  int64_t KeepLargeAndTouch(const std::string& file) {
    std::filesystem::resize_file(file, kLarge);
    const std::optional<news::FileStamp> stamp = news::StampOf(file);
    const std::optional<std::string> checksum = fw::Blake2bHexOfFile(file);
    EXPECT_TRUE(stamp && checksum);
    if (!stamp || !checksum) return -1;
    EXPECT_TRUE(Open()->Execute(
        "Update PostFiles Set Size=?, ModifiedSeconds=?, ModifiedNanoseconds=?, Checksum=? where Made='Kept'",
        {kLarge, stamp->seconds, stamp->nanoseconds, *checksum}));
    EXPECT_TRUE(fw_test::Touch(file));
    return fw_test::ModifiedAt(file);
  }
  // The size and seconds of the kept record's stamp.
  std::vector<std::string> KeptStamp() {
    return Column("Select Size || ':' || ModifiedSeconds from PostFiles where Made='Kept'");
  }
  static std::vector<std::string> KeptStamp(int64_t at) {
    return {std::to_string(kLarge) + ":" + std::to_string(at / 1'000'000'000)};
  }
  // Ends the run that reads the kept `file` with `end` (Stop or Close), and gives the longest time the loop
  // waited until nothing here holds the file open: until the reading has ended. What the window writes as it
  // ends waits for the write token meanwhile, for on a busy disk a commit holds the loop up by itself, which
  // is no wait for the reading.
  static int64_t LongestGapEnding(const std::string& file, const std::function<void()>& end) {
    app_test::HeldToken token;
    EXPECT_TRUE(token.Take());
    fw_test::LoopGaps gaps;
    end();
    EXPECT_TRUE(fw_test::RunUntil([&] { return !fw_test::OpenHere(file); }));
    gaps.Stop();
    return gaps.LongestMs();
  }
  static constexpr int64_t kLarge = int64_t{1} << 30;
};

}  // namespace kept_test
