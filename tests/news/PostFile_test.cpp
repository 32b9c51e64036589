// What tells a file the suite wrote: its size, and its time no finer than both sides kept it; and what a
// lookup of a post leaves of the records of its files.
#include "news/PostFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "app/AppTestSupport.h"
#include "support/Encoders.h"
#include "support/Files.h"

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

class PostFileRecordsTest : public app_test::SuiteTest {
 protected:
  void SetUp() override {
    SuiteTest::SetUp();
    app->Event_Open();
    ASSERT_TRUE(fw_test::RunUntilIdle());
  }
};

// A file's record is written before the file takes its name. A lookup of the same post meanwhile (another
// row of a post listed more than once) finds the record and no file: it drops the record only when nothing
// is naming that file any more (a run ended in between), never while the file is being named.
TEST_F(PostFileRecordsTest, ALookupWhileAFileOfThePostIsNamedDropsNotItsRecord) {
  struct Case {
    const char* label;
    bool naming;
  };
  const std::vector<Case> cases = {{"while it is named", true}, {"after a run ended before the name", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    [&] {
      Exec("Delete from PostFiles");
      const std::filesystem::path downloads = folder->File("Downloads " + std::string(c.label));
      std::filesystem::create_directories(downloads);
      const std::string key = news::PostKey("message-ids", {"part1@example", "part2@example"});
      const std::filesystem::path unnamed = downloads / "dvtemp";
      fw_test::WriteFileBytes(unnamed.string(), fw_test::RandomBytes(3000, 7));
      const std::optional<news::FileStamp> stamp = news::StampOf(unnamed);
      ASSERT_TRUE(stamp);
      const Code::SqlStatement record =
          news::RecordPostFile(key, news::FolderOf(downloads), "clip.avi", true, *stamp);
      ASSERT_TRUE(Open()->Execute(record.sql, record.params));
      auto db = Open();
      {
        std::optional<news::NamingPostFile> naming;
        if (c.naming) naming.emplace(std::vector<std::string>{key});
        EXPECT_EQ(news::FindPostFile(*db, key, downloads, "4f1c9e07.avi.Tibbex-DUPE0002").state,
                  news::PostFileState::None);
        ASSERT_TRUE(fw_test::RunUntilIdle());
        if (c.naming) std::filesystem::rename(unnamed, downloads / "clip.avi");
      }
      const std::vector<std::string> names = Column("Select Name from PostFiles");
      if (!c.naming) {
        EXPECT_TRUE(names.empty());
        return;
      }
      EXPECT_EQ(names, std::vector<std::string>{"clip.avi"});
      const news::PostFile found = news::FindPostFile(*db, key, downloads, "4f1c9e07.avi");
      EXPECT_EQ(found.state, news::PostFileState::Made);
      EXPECT_EQ(found.name, "clip.avi");
      EXPECT_TRUE(fw_test::RunUntilIdle());
    }();
  }
}

}  // namespace
