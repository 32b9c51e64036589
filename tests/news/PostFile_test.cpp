// What tells a file the suite wrote: its size, and its time no finer than both sides kept it; whether a
// post's part files that are left agree with a file of its name; and what a lookup of a post leaves of the
// records of its files.
#include "news/PostFile.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/AppTestSupport.h"
#include "support/Encoders.h"
#include "support/Files.h"
#include "support/TestApp.h"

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

// A kept file is taken as repaired only where the post's own part files that are left agree with it: each
// part's decoded bytes at its "=ypart" offset. Whatever cannot be read, decoded or placed disagrees.
TEST(PostFileTest, ThePartsLeftAgreeWithAFileOnlyWhereEachHoldsItsBytesAtItsPlace) {
  using news::PartsAgreement;
  const std::string content = fw_test::RandomBytes(6000, 7);
  const std::vector<std::string> bodies = fw_test::YEncMultipart("clip.avi", content, 2000);
  // A part file: the whole ARTICLE reply, status line and head included.
  auto reply = [](const std::string& body) {
    fw_test::ArticleHeaders h;
    h.subject = "clip.avi yEnc";
    h.messageId = "<part@drovana.test>";
    return "220 0 <part@drovana.test>\r\n" + fw_test::BuildArticle(h, body) + ".\r\n";
  };
  // The file with the second part's place left as zeros, as a file kept while its article was missing.
  std::string holed = content;
  std::fill(holed.begin() + 2000, holed.begin() + 4000, '\0');
  std::string oneByteOff = content;
  oneByteOff[4500] = static_cast<char>(oneByteOff[4500] ^ 1);
  // A byte of the part's data changed: its own checksum no longer matches.
  std::string damaged = bodies[0];
  for (size_t at = damaged.find("=ypart") + 200;; ++at)
    if (std::isalpha(static_cast<unsigned char>(damaged[at])) && damaged[at - 1] != '=') {
      damaged[at] = damaged[at] == 'A' ? 'B' : 'A';
      break;
    }
  struct Case {
    const char* label;
    std::string file;
    std::vector<std::string> parts;  // the part files' texts; "" for one that cannot be read
    PartsAgreement expected;
  };
  const std::vector<Case> cases = {
      {"no part files left", content, {}, PartsAgreement::NoneLeft},
      {"the whole file, every part left",
       content,
       {reply(bodies[0]), reply(bodies[1]), reply(bodies[2])},
       PartsAgreement::Agree},
      {"repaired, the parts it was kept from left",
       content,
       {reply(bodies[0]), reply(bodies[2])},
       PartsAgreement::Agree},
      {"kept, the parts it was kept from left",
       holed,
       {reply(bodies[0]), reply(bodies[2])},
       PartsAgreement::Agree},
      {"kept, a part fetched since for its hole",
       holed,
       {reply(bodies[0]), reply(bodies[1])},
       PartsAgreement::AgreeWithHoles},
      {"only a part fetched for a hole", holed, {reply(bodies[1])}, PartsAgreement::Disagree},
      {"another file of the length",
       fw_test::RandomBytes(6000, 8),
       {reply(bodies[0]), reply(bodies[2])},
       PartsAgreement::Disagree},
      {"one byte other in a part's place",
       oneByteOff,
       {reply(bodies[0]), reply(bodies[2])},
       PartsAgreement::Disagree},
      {"a part file that cannot be read", content, {reply(bodies[0]), ""}, PartsAgreement::Disagree},
      {"a damaged part", content, {reply(damaged), reply(bodies[2])}, PartsAgreement::Disagree},
      {"a part without its place",
       content,
       {reply(fw_test::YEncWithoutPlaces(bodies[1]))},
       PartsAgreement::Disagree},
      {"a part that is not yEnc",
       content,
       {reply(fw_test::UUMultipart("clip.avi", content, 3)[0])},
       PartsAgreement::Disagree},
      {"a file longer than the post's", content + "more", {reply(bodies[0])}, PartsAgreement::Disagree},
      {"a single-part post's file",
       content,
       {reply(fw_test::YEncSingle("clip.avi", content))},
       PartsAgreement::Agree},
      {"another file of a single-part post's length",
       fw_test::RandomBytes(6000, 9),
       {reply(fw_test::YEncSingle("clip.avi", content))},
       PartsAgreement::Disagree},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    [&] {
      fw_test::TempFolder folder;
      const std::string file = folder.File("clip.avi");
      fw_test::WriteFileBytes(file, c.file);
      std::vector<std::filesystem::path> partFiles;
      for (size_t i = 0; i < c.parts.size(); ++i) {
        partFiles.emplace_back(folder.File("part" + std::to_string(i) + ".txt"));
        if (!c.parts[i].empty()) fw_test::WriteFileBytes(partFiles.back().string(), c.parts[i]);
      }
      EXPECT_EQ(news::AgreementOf(file, partFiles), c.expected);
    }();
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
      for (const Code::SqlStatement& record :
           news::RecordPostFile(key, news::FolderOf(downloads), "clip.avi", true, *stamp))
        ASSERT_TRUE(Open()->Execute(record.sql, record.params));
      auto db = Open();
      {
        std::optional<news::NamingPostFile> naming;
        if (c.naming) naming.emplace(std::vector<std::string>{key});
        EXPECT_EQ(news::FindPostFile(*db, key, downloads, "4f1c9e07.avi.Tibbex-DUPE0002", {}).state,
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
      const news::PostFile found = news::FindPostFile(*db, key, downloads, "4f1c9e07.avi", {});
      EXPECT_EQ(found.state, news::PostFileState::Made);
      EXPECT_EQ(found.name, "clip.avi");
      EXPECT_TRUE(fw_test::RunUntilIdle());
    }();
  }
}

}  // namespace
