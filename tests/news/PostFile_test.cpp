// What tells a file the suite wrote: its size, and its time no finer than both sides kept it.
#include "news/PostFile.h"

#include <gtest/gtest.h>

namespace {

TEST(PostFileTest, AFileIsTheRecordedOneAsFinelyAsBothSidesKeptItsTime) {
  using news::FileStamp;
  const FileStamp written{6000, 1'700'000'001, 123'456'789};
  struct Case {
    const char* label;
    FileStamp now;
    bool same;
  };
  const std::vector<Case> cases = {
      {"as written", written, true},
      {"another size", {6001, 1'700'000'001, 123'456'789}, false},
      {"a nanosecond later", {6000, 1'700'000'001, 123'456'790}, false},
      {"copied onto a disk of 100 ns", {6000, 1'700'000'001, 123'456'700}, true},
      {"copied onto a disk of hundredths", {6000, 1'700'000'001, 120'000'000}, true},
      {"copied onto a disk of seconds", {6000, 1'700'000'001, 0}, true},
      {"copied onto a disk of two seconds", {6000, 1'700'000'000, 0}, true},
      {"written a second later on a disk of seconds", {6000, 1'700'000'002, 0}, false},
      {"written later on a disk of hundredths", {6000, 1'700'000'001, 130'000'000}, false},
      {"written two seconds later on a disk of two seconds", {6000, 1'700'000'002, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(news::SameFile(written, c.now), c.same);
    // Recorded on such a disk and found on a finer one, the comparison is the same.
    EXPECT_EQ(news::SameFile(c.now, written), c.same);
  }
}

}  // namespace
