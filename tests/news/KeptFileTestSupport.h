#pragma once
// Shared by the tests of the tools that keep files for repair: a kept file made large, so that reading it
// again takes seconds, and the stamp its record holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/AppTestSupport.h"
#include "framework/Digest.h"
#include "news/PostFile.h"
#include "support/Files.h"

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
  static constexpr int64_t kLarge = int64_t{1} << 30;
};

}  // namespace kept_test
