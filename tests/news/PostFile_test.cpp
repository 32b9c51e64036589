// What tells a file the suite wrote: its size, and its time no finer than both sides kept it; whether a
// post's part files that are left agree with a file of its name; and what a lookup of a post leaves of the
// records of its files.
#include "news/PostFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/AppTestSupport.h"
#include "framework/Digest.h"
#include "news/KeptCrc.h"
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
// row of a post listed more than once) finds the record and no file, and drops nothing: after a run that
// ended before the name, the record says the post's file is not there until the post is made again.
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
      EXPECT_EQ(names, std::vector<std::string>{"clip.avi"});
      if (!c.naming) {
        EXPECT_TRUE(news::FindPostFile(*db, key, downloads, "4f1c9e07.avi", {}).recordLost);
        return;
      }
      const news::PostFile found = news::FindPostFile(*db, key, downloads, "4f1c9e07.avi", {});
      EXPECT_EQ(found.state, news::PostFileState::Made);
      EXPECT_EQ(found.name, "clip.avi");
      EXPECT_TRUE(fw_test::RunUntilIdle());
    }();
  }
}

// How a kept file's record was taken, and what became of the file since.
enum class KeptRecord { Blake2b, Crc32, Crc32WithPostsCrc };
enum class Since { Touched, Repaired, OtherBytes, GapFilled };
enum class PartsLeft { None, FirstAndLast, FirstAndLastWithoutFileCrc };
struct KeptSinceCase {
  const char* name;
  KeptRecord record;
  Since since;
  PartsLeft parts;
  news::PostFileState expected;
  int opens;  // how often the lookup opens the file: each hash it is read with, and the parts' comparison
};
void PrintTo(const KeptSinceCase& c, std::ostream* os) { *os << c.name; }
class KeptSinceTest : public PostFileRecordsTest, public ::testing::WithParamInterface<KeptSinceCase> {};

// A kept file whose stamp changed is read again with the hash its record was taken with, the BLAKE2b of the
// records before this build's crc32s included: its bytes as kept leave it the kept one. Other bytes are a
// repair only when something vouches for them: the whole file's crc32 the post gave, from its record or a
// part file that is left, whenever there is one, otherwise every part file that is left agreeing.
TEST_P(KeptSinceTest, AChangedKeptFileIsReadWithItsRecordsHashAndRepairedOnlyAsVouchedFor) {
  const KeptSinceCase& c = GetParam();
  const std::filesystem::path downloads = folder->File("Downloads");
  std::filesystem::create_directories(downloads);
  const std::string key = news::PostKey("message-ids", {"clip1@example", "clip2@example", "clip3@example"});
  const std::string content = fw_test::RandomBytes(6000, 21);
  const std::vector<std::string> bodies = fw_test::YEncMultipart("clip.avi", content, 2000);
  std::string kept = content;
  std::fill(kept.begin() + 2000, kept.begin() + 4000, '\0');
  const std::string file = (downloads / "clip.avi").string();
  fw_test::WriteFileBytes(file, kept);
  const std::optional<news::FileStamp> stamp = news::StampOf(file);
  ASSERT_TRUE(stamp);
  const std::string checksum =
      c.record == KeptRecord::Blake2b
          ? fw::Blake2bHexOfFile(file).value_or("")
          : news::KeptChecksumOf(news::Crc32OfPlaced({{0, 2000, fw_test::Crc32(content.substr(0, 2000))},
                                                      {4000, 2000, fw_test::Crc32(content.substr(4000))}},
                                                     6000));
  const std::string posted =
      c.record == KeptRecord::Crc32WithPostsCrc ? news::CrcText(fw_test::Crc32(content)) : std::string();
  for (const Code::SqlStatement& record :
       news::RecordPostFile(key, news::FolderOf(downloads), "clip.avi", false, *stamp, checksum, posted))
    ASSERT_TRUE(Open()->Execute(record.sql, record.params));

  std::string there = kept;
  switch (c.since) {
    case Since::Touched:
      break;
    case Since::Repaired:
      there = content;
      break;
    case Since::OtherBytes:
      there = fw_test::RandomBytes(6000, 22);
      break;
    case Since::GapFilled:
      there.replace(2000, 2000, fw_test::RandomBytes(2000, 23));
      break;
  }
  if (c.since == Since::Touched)
    ASSERT_TRUE(fw_test::Touch(file));
  else
    fw_test::ReplaceFileBytes(file, there);
  ASSERT_TRUE(fw_test::TimeLaterThan(file, stamp->seconds * 1'000'000'000 + stamp->nanoseconds));
  std::vector<std::filesystem::path> partFiles;
  if (c.parts != PartsLeft::None)
    for (const size_t i : {size_t{0}, size_t{2}}) {
      fw_test::ArticleHeaders h;
      h.subject = "clip.avi yEnc";
      h.messageId = "<clip" + std::to_string(i + 1) + "@example>";
      const std::string body =
          c.parts == PartsLeft::FirstAndLast ? bodies[i] : fw_test::YEncWithoutFileCrc(bodies[i]);
      partFiles.push_back(folder->File("part" + std::to_string(i + 1)));
      fw_test::WriteFileBytes(partFiles.back().string(),
                              "220 0 " + h.messageId + "\r\n" + fw_test::BuildArticle(h, body) + ".\r\n");
    }

  auto db = Open();
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, file.c_str(), IN_OPEN | IN_CLOSE), 0);
  EXPECT_EQ(news::FindPostFile(*db, key, downloads, "clip.avi", [&] { return partFiles; }).state, c.expected);
  ASSERT_TRUE(fw_test::RunUntilIdle());
  // Closes come between opens, or the queue would merge them into one. A watch on a file names no file in
  // its events, so each is read whole.
  int opens = 0;
  for (inotify_event event{}; ::read(watch, &event, sizeof event) == sizeof event;)
    opens += (event.mask & IN_OPEN) != 0;
  ::close(watch);
  EXPECT_EQ(opens, c.opens);
  // Its bytes as kept: the record takes the stamp it has now, so that it is read once.
  if (c.since == Since::Touched)
    EXPECT_EQ(Column("Select ModifiedNanoseconds from PostFiles"),
              std::vector<std::string>{std::to_string(news::StampOf(file)->nanoseconds)});
  EXPECT_TRUE(fw_test::ReadFileBytes(file) == there);
}

// What became of a made file since it was made, and whether its record holds the crc32 of its bytes.
enum class MadeSince {
  Touched,
  CopiedBackWithoutTimes,
  RestoredKeepingTimes,
  UsersFileOfItsTimeRenamedOver,
  RewrittenAtItsLength,
  Deleted
};
struct MadeSinceCase {
  const char* name;
  MadeSince since;
  bool crc;
  news::PostFileState expected;
  int opens;  // how often the first lookup opens the file; the second one never does
};
void PrintTo(const MadeSinceCase& c, std::ostream* os) { *os << c.name; }
class MadeSinceTest : public PostFileRecordsTest, public ::testing::WithParamInterface<MadeSinceCase> {};

// A made file whose time or place changed at its length is read again where its record holds the crc32 of
// its bytes: as made, it is still the post's (and its record takes its new stamp and place, so it is read
// once); other bytes, even of its size and time, are the user's. A lookup drops no record: one whose file
// is gone or the user's says so until the post's file is made again, when it goes.
TEST_P(MadeSinceTest, AMadeFileIsKnownByItsBytesWhereItsTimeOrPlaceNoLongerTellsIt) {
  const MadeSinceCase& c = GetParam();
  const std::filesystem::path downloads = folder->File("Downloads");
  std::filesystem::create_directories(downloads);
  const std::string key = news::PostKey("message-ids", {"clip1@example", "clip2@example"});
  const std::string content = fw_test::RandomBytes(6000, 31);
  const std::string file = (downloads / "clip.avi").string();
  fw_test::WriteFileBytes(file, content);
  const std::optional<news::FileIdentity> made = news::IdentityOf(file);
  ASSERT_TRUE(made);
  const int64_t madeAt = made->stamp.seconds * 1'000'000'000 + made->stamp.nanoseconds;
  for (const Code::SqlStatement& record :
       news::RecordPostFile(key, news::FolderOf(downloads), "clip.avi", true, made->stamp,
                            c.crc ? news::KeptChecksumOf(fw_test::Crc32(content)) : std::string(), {}, made))
    ASSERT_TRUE(Open()->Execute(record.sql, record.params));

  std::string there = content;
  const std::string users = folder->File("mine.avi");
  switch (c.since) {
    case MadeSince::Touched:
      ASSERT_TRUE(fw_test::Touch(file));
      ASSERT_TRUE(fw_test::TimeLaterThan(file, madeAt));
      break;
    case MadeSince::CopiedBackWithoutTimes:
      fw_test::ReplaceFileBytes(file, content);
      ASSERT_TRUE(fw_test::TimeLaterThan(file, madeAt));
      break;
    case MadeSince::RestoredKeepingTimes:
      ASSERT_TRUE(fw_test::CopyBackKeepingTimes(file));
      break;
    case MadeSince::UsersFileOfItsTimeRenamedOver: {
      there = fw_test::RandomBytes(6000, 32);
      fw_test::WriteFileBytes(users, there);
      const struct timespec times[2] = {{made->stamp.seconds, made->stamp.nanoseconds},
                                        {made->stamp.seconds, made->stamp.nanoseconds}};
      ASSERT_EQ(::utimensat(AT_FDCWD, users.c_str(), times, 0), 0);
      std::filesystem::rename(users, file);
      ASSERT_EQ(news::StampOf(file), made->stamp);
      break;
    }
    case MadeSince::RewrittenAtItsLength:
      there = fw_test::RandomBytes(6000, 33);
      fw_test::WriteFileBytes(file, there);
      ASSERT_TRUE(fw_test::TimeLaterThan(file, madeAt));
      break;
    case MadeSince::Deleted:
      std::filesystem::remove(file);
      break;
  }

  auto db = Open();
  for (const int lookup : {1, 2}) {
    SCOPED_TRACE(lookup);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    if (c.since != MadeSince::Deleted)
      ASSERT_GE(::inotify_add_watch(watch, file.c_str(), IN_OPEN | IN_CLOSE), 0);
    EXPECT_EQ(news::LookupReads(*db, key, downloads), lookup == 1 && c.opens > 0);
    const news::PostFile found = news::FindPostFile(*db, key, downloads, "clip.avi", {});
    ASSERT_TRUE(fw_test::RunUntilIdle());
    int opens = 0;
    for (inotify_event event{}; ::read(watch, &event, sizeof event) == sizeof event;)
      opens += (event.mask & IN_OPEN) != 0;
    ::close(watch);
    EXPECT_EQ(opens, lookup == 1 ? c.opens : 0);
    EXPECT_EQ(found.state, c.expected);
    EXPECT_EQ(found.recordLost, c.expected == news::PostFileState::None);
    EXPECT_EQ(Column("Select Name from PostFiles"), std::vector<std::string>{"clip.avi"});
  }
  if (c.since != MadeSince::Deleted) EXPECT_TRUE(fw_test::ReadFileBytes(file) == there);
  // Once the post's file is made again, a record that lost its file goes; one that knows it stays.
  EXPECT_EQ(news::ForgetStaleRecords(*db, key, downloads).size(),
            c.expected == news::PostFileState::None ? 1u : 0u);
}

const MadeSinceCase kMadeSince[] = {
    {"Touched", MadeSince::Touched, true, news::PostFileState::Made, 1},
    {"CopiedBackWithoutTimes", MadeSince::CopiedBackWithoutTimes, true, news::PostFileState::Made, 1},
    {"RestoredKeepingTimes", MadeSince::RestoredKeepingTimes, true, news::PostFileState::Made, 1},
    {"UsersFileOfItsTimeRenamedOver", MadeSince::UsersFileOfItsTimeRenamedOver, true,
     news::PostFileState::None, 1},
    {"RewrittenAtItsLength", MadeSince::RewrittenAtItsLength, true, news::PostFileState::None, 1},
    {"Deleted", MadeSince::Deleted, true, news::PostFileState::None, 0},
    {"TouchedNothingVouches", MadeSince::Touched, false, news::PostFileState::None, 0},
};
INSTANTIATE_TEST_SUITE_P(Records, MadeSinceTest, ::testing::ValuesIn(kMadeSince),
                         [](const ::testing::TestParamInfo<MadeSinceCase>& info) { return info.param.name; });

using news::PostFileState;
const KeptSinceCase kKeptSince[] = {
    {"Blake2bRecordTouched", KeptRecord::Blake2b, Since::Touched, PartsLeft::None, PostFileState::Kept, 1},
    {"Crc32RecordTouched", KeptRecord::Crc32, Since::Touched, PartsLeft::None, PostFileState::Kept, 1},
    {"Blake2bRecordRepairedItsPartsAgree", KeptRecord::Blake2b, Since::Repaired,
     PartsLeft::FirstAndLastWithoutFileCrc, PostFileState::Changed, 2},
    {"Blake2bRecordGapFilledTheLastPartsCrcFails", KeptRecord::Blake2b, Since::GapFilled,
     PartsLeft::FirstAndLast, PostFileState::Unsure, 3},
    {"Blake2bRecordOtherBytesNoPartLeft", KeptRecord::Blake2b, Since::OtherBytes, PartsLeft::None,
     PostFileState::Unsure, 1},
    {"Crc32RecordRepairedNoPartLeft", KeptRecord::Crc32WithPostsCrc, Since::Repaired, PartsLeft::None,
     PostFileState::Changed, 1},
    {"Crc32RecordRepairedItsPartsAgree", KeptRecord::Crc32WithPostsCrc, Since::Repaired,
     PartsLeft::FirstAndLastWithoutFileCrc, PostFileState::Changed, 2},
    {"Crc32RecordGapFilledTheRecordedCrcFails", KeptRecord::Crc32WithPostsCrc, Since::GapFilled,
     PartsLeft::FirstAndLastWithoutFileCrc, PostFileState::Unsure, 2},
    {"Crc32RecordOtherBytesNoPartLeft", KeptRecord::Crc32WithPostsCrc, Since::OtherBytes, PartsLeft::None,
     PostFileState::Unsure, 1},
    {"Crc32RecordRepairedNothingVouches", KeptRecord::Crc32, Since::Repaired, PartsLeft::None,
     PostFileState::Unsure, 1},
};
INSTANTIATE_TEST_SUITE_P(Records, KeptSinceTest, ::testing::ValuesIn(kKeptSince),
                         [](const ::testing::TestParamInfo<KeptSinceCase>& info) { return info.param.name; });

// A pipe put under a kept file's name between the lookup's look at it and the read (by the user, or by
// anyone who may write in the downloads folder) is turned down at once by every read that compares the
// file's bytes, never opened to wait for a writer: the lookup runs while a window or a run waits for it.
struct PipeReadCase {
  const char* name;
  // Reads the pipe `file` as the lookup would; true when it was turned down.
  std::function<bool(const std::string& file, const std::string& partFile)> turnedDown;
};

void PrintTo(const PipeReadCase& c, std::ostream* os) { *os << c.name; }

class PipeReadTest : public ::testing::TestWithParam<PipeReadCase> {};

TEST_P(PipeReadTest, APipeUnderTheNameIsTurnedDownWithoutAWriter) {
  fw_test::TempFolder folder;
  const std::string file = folder.File("kept.bin");
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  const std::string partFile = folder.File("kept.bin.1");
  fw_test::WriteFileBytes(partFile,
                          "220 1 <p@x> article\r\n\r\n=ybegin part=1 line=128 size=3 name=kept.bin\r\n");
  std::promise<bool> answer;
  std::future<bool> answered = answer.get_future();
  std::thread reader([&] { answer.set_value(GetParam().turnedDown(file, partFile)); });
  // A read that opens the pipe to wait for a writer never returns without one; this bound only keeps such a
  // read from holding the suite up, and the writer then opened lets it go.
  const bool returned = answered.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
  if (!returned) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
  reader.join();
  EXPECT_TRUE(returned) << "the read waited for a writer";
  EXPECT_TRUE(answered.get());
}

INSTANTIATE_TEST_SUITE_P(
    Reads, PipeReadTest,
    ::testing::Values(
        PipeReadCase{"Blake2bOfAnEarlierRecord",
                     [](const std::string& file, const std::string&) { return !fw::Blake2bHexOfFile(file); }},
        PipeReadCase{"Crc32OfTheFile",
                     [](const std::string& file, const std::string&) { return !news::Crc32OfFile(file); }},
        PipeReadCase{"ChecksumLikeTheRecords",
                     [](const std::string& file, const std::string&) {
                       return !news::ChecksumLike(news::KeptChecksumOf(0x12345678), file);
                     }},
        PipeReadCase{"AgreementOfThePartsLeft",
                     [](const std::string& file, const std::string& partFile) {
                       return news::AgreementOf(file, {partFile}) == news::PartsAgreement::Disagree;
                     }}),
    [](const ::testing::TestParamInfo<PipeReadCase>& info) { return std::string(info.param.name); });

}  // namespace
