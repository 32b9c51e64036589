#pragma once
// Shared by the tests of the tools that keep files for repair: a kept file made large, so that reading it
// again takes seconds, the stamp its record holds, and a reading of it held while a run is ended.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/AppTestSupport.h"
#include "framework/Digest.h"
#include "framework/Worker.h"
#include "news/PostFile.h"
#include "support/Files.h"

namespace kept_test {

// How the user ends a run while a kept file is read again.
enum class EndWhileReading { Stop, Close };

// While one lives, the first block a worker reads is held back until the worker is told to stop, and every
// block read in this process is counted. A run ended while it holds a reading ends that reading at once when
// no more than the one block held back is read afterwards; however long the ending takes on a busy machine,
// the reader reads nothing meanwhile. Reads on the GUI thread are never held.
class HeldReading final {
 public:
  HeldReading() {
    gui_ = std::this_thread::get_id();
    blocks_ = 0;
    released_ = false;
    holding_ = false;
    hold_ = true;
    fw::SetFileBlockHook(&BeforeBlock);
  }
  ~HeldReading() {
    released_ = true;
    fw::SetFileBlockHook(nullptr);
  }
  HeldReading(const HeldReading&) = delete;
  HeldReading& operator=(const HeldReading&) = delete;

  // Whether a worker waits before its first block.
  static bool Holding() { return holding_; }
  // The blocks read since this was made.
  static int64_t Blocks() { return blocks_; }

 private:
  static void BeforeBlock() {
    if (std::this_thread::get_id() != gui_ && hold_.exchange(false)) {
      holding_ = true;
      // The stop flag is polled, for nothing signals its setting. An ending that waits for the reading
      // instead of stopping it would wait here for ever: after two minutes the reader goes on, and reads
      // the whole file, which the test reports.
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
      while (!fw::WorkerStopping() && !released_ && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      holding_ = false;
    }
    ++blocks_;
  }
  static inline std::thread::id gui_;
  static inline std::atomic<bool> hold_{false};
  static inline std::atomic<bool> holding_{false};
  static inline std::atomic<bool> released_{false};
  static inline std::atomic<int64_t> blocks_{0};
};

class KeptFileTest : public app_test::SuiteTest {
 protected:
  // Makes the kept file `file` `bytes` long (1 GiB unless told), sparse, and its record the suite's kept one
  // of those bytes with their checksum, then touches it: a lookup of its post reads it again. Returns the
  // stamp it has now.
  int64_t KeepLargeAndTouch(const std::string& file, int64_t bytes = kLarge) {
    std::filesystem::resize_file(file, bytes);
    const std::optional<news::FileStamp> stamp = news::StampOf(file);
    const std::optional<std::string> checksum = fw::Blake2bHexOfFile(file);
    EXPECT_TRUE(stamp && checksum);
    if (!stamp || !checksum) return -1;
    EXPECT_TRUE(Open()->Execute(
        "Update PostFiles Set Size=?, ModifiedSeconds=?, ModifiedNanoseconds=?, Checksum=? where Made='Kept'",
        {bytes, stamp->seconds, stamp->nanoseconds, *checksum}));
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
  // A held reading takes no time to be stopped in, whatever the file's size: 64 blocks tell a reading that
  // stopped from one that went on, and a later run reads them again soon on a busy machine.
  static constexpr int64_t kHeldLarge = int64_t{64} << 20;
};

}  // namespace kept_test
