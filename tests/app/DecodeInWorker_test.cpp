// In the suite a large yEnc file decodes on worker threads: the cooperative thread that asked waits
// suspended, so the other threads and the windows keep running meanwhile.
#include <fstream>
#include <string>

#include "AppTestSupport.h"
#include "framework/Thread.h"
#include "support/BodyThread.h"
#include "support/Encoders.h"
#include "toolkit/CodeYenc.h"

namespace {

class DecodeInWorkerTest : public app_test::SuiteTest {};

TEST_F(DecodeInWorkerTest, OtherThreadsRunWhileAThreadDecodes) {
  std::string data = fw_test::RandomBytes(4 << 20, 11);
  {
    std::ofstream f(folder->File("in.txt"), std::ios::binary);
    f << "Subject: x\r\n\r\n" << fw_test::YEncSingle("x.bin", data);
  }
  int turns = 0;
  bool done = false;
  int turnsDuringDecode = -1;
  Code::YencResult result;
  fw::StartThread<fw_test::BodyThread>([&] {
    while (!done) {
      ++turns;
      fw::Thread::YieldCurrent();
    }
  });
  fw::StartThread<fw_test::BodyThread>([&] {
    int before = turns;
    result = Code::DecodeYencFile(folder->File("in.txt"), folder->File("out.bin"));
    turnsDuringDecode = turns - before;
    done = true;
  });
  ASSERT_TRUE(fw_test::RunUntilIdle());
  EXPECT_GT(turnsDuringDecode, 0);
  EXPECT_TRUE(result.FileOk());
  EXPECT_EQ(result.bytes, static_cast<int64_t>(data.size()));
}

}  // namespace
