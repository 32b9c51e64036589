#include "framework/LongBinaryStream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "framework/FolderItem.h"
#include "support/FileModes.h"
#include "support/Files.h"
#include "support/TestApp.h"

namespace fw {
namespace {

class LongBinaryStreamTest : public ::testing::Test {
 protected:
  FolderItem File(const std::string& name) const { return *FolderItem::FromAbsolutePath(root_)->Child(name); }
  static std::string Slurp(const FolderItem& item) { return fw_test::ReadFileBytes(item.AbsolutePath()); }
  static void Plant(const FolderItem& item, const std::string& content) {
    fw_test::WriteFileBytes(item.AbsolutePath(), content);
  }
  static std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (auto& c : out) c = static_cast<char>(random());
    return out;
  }

  fw_test::TempFolder temp_;
  std::string root_ = temp_.Path();
};

TEST_F(LongBinaryStreamTest, WrittenInOneSizeReadBackInAnother) {
  struct Case {
    size_t size;
    size_t writeSize;
    size_t readSize;
  };
  const Case cases[] = {
      {0, 1, 1},       {1, 1, 7},          {4095, 100, 4096},    {4096, 4096, 1},
      {4097, 4097, 3}, {100000, 1, 65536}, {100000, 5000, 4095}, {100000, 100000, 100000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.size << " bytes, written by " << c.writeSize << ", read by " << c.readSize);
    const std::string data = RandomBytes(c.size, static_cast<unsigned>(c.size + c.writeSize));
    auto item = File("data.bin");
    {
      auto out = LongBinaryStream::Create(item, MadeFor::Suite);
      ASSERT_NE(out, nullptr);
      for (size_t at = 0; at < data.size(); at += c.writeSize)
        ASSERT_TRUE(out->Write(data.substr(at, c.writeSize)));
      EXPECT_EQ(out->Length(), static_cast<int64_t>(c.size));
      EXPECT_EQ(out->Position(), static_cast<int64_t>(c.size));
      ASSERT_TRUE(out->Close());
    }
    EXPECT_EQ(Slurp(item), data);

    auto in = LongBinaryStream::Open(item, false);
    ASSERT_NE(in, nullptr);
    std::string back;
    while (!in->Eof()) {
      std::string block = in->Read(static_cast<int64_t>(c.readSize));
      ASSERT_FALSE(block.empty());
      back += block;
    }
    EXPECT_EQ(back, data);
    EXPECT_EQ(in->Read(10), "") << "nothing past the end";
  }
}

TEST_F(LongBinaryStreamTest, OthersSeeWrittenBytesWithinOneBufferFull) {
  auto item = File("growing.bin");
  auto out = LongBinaryStream::Create(item, MadeFor::Suite);
  ASSERT_NE(out, nullptr);
  const std::string hundred(100, 'p');
  for (int64_t written = 100; written <= 20000; written += 100) {
    ASSERT_TRUE(out->Write(hundred));
    int64_t seen = item.Length();
    EXPECT_LE(seen, written);
    EXPECT_LT(written - seen, static_cast<int64_t>(LongBinaryStream::kBufferSize)) << "at " << written;
  }
}

TEST_F(LongBinaryStreamTest, DestructorFlushes) {
  auto item = File("closed-by-scope.bin");
  LongBinaryStream::Create(item, MadeFor::Suite)->Write("short");
  EXPECT_EQ(Slurp(item), "short");
}

TEST_F(LongBinaryStreamTest, OffsetsBeyondFourGiBWork) {
  const int64_t far = (int64_t{5} << 30) + 7;
  auto item = File("sparse.bin");
  {
    auto out = LongBinaryStream::Create(item, MadeFor::Suite);
    ASSERT_NE(out, nullptr);
    out->SetPosition(far);
    ASSERT_TRUE(out->Write("tail"));
    EXPECT_EQ(out->Length(), far + 4);
    ASSERT_TRUE(out->Close());
  }
  EXPECT_EQ(item.Length(), far + 4);

  auto in = LongBinaryStream::Open(item, false);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->Length(), far + 4);
  in->SetPosition(int64_t{1} << 32);
  EXPECT_EQ(in->Read(3), std::string(3, '\0'));
  in->SetPosition(far - 1);
  EXPECT_EQ(in->Read(100), std::string(1, '\0') + "tail");
  EXPECT_EQ(in->Position(), far + 4);
  EXPECT_TRUE(in->Eof());
}

TEST_F(LongBinaryStreamTest, OverwritingInPlaceAndReadingBackInOneStream) {
  auto item = File("mixed.bin");
  Plant(item, "0123456789");
  auto stream = LongBinaryStream::Open(item, true);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->Length(), 10) << "opening for writing keeps the content";
  EXPECT_EQ(stream->Read(4), "0123");
  ASSERT_TRUE(stream->Write("ab"));
  stream->SetPosition(0);
  EXPECT_EQ(stream->Read(10), "0123ab6789") << "the read-ahead must not hide the write";
  ASSERT_TRUE(stream->Write("XYZ"));
  EXPECT_EQ(stream->Length(), 13);
  stream->SetPosition(8);
  EXPECT_EQ(stream->Read(10), "89XYZ");
  ASSERT_TRUE(stream->Close());
  EXPECT_EQ(Slurp(item), "0123ab6789XYZ");
}

// A new file of the suite's own is its owner's whatever the umask; one of the user's follows the umask, as
// cp makes it. A file truncated keeps the mode it has.
TEST_F(LongBinaryStreamTest, CreateTruncatesAndMakesTheModeItsOwnerSays) {
  int n = 0;
  for (const fw_test::ModeCase& c : fw_test::ModeCases(false)) {
    SCOPED_TRACE(c.Name());
    const std::string name = "new" + std::to_string(++n) + ".bin";
    fw_test::UmaskScope umask(c.mask);
    auto fresh = LongBinaryStream::Create(File(name), c.whose);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fw_test::ModeOf(File(name).AbsolutePath()), c.mode);
    ASSERT_TRUE(fresh->Write("previous content") && fresh->Close());

    auto again =
        LongBinaryStream::Create(File(name), c.whose == MadeFor::User ? MadeFor::Suite : MadeFor::User);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Length(), 0);
    again->Close();
    EXPECT_EQ(fw_test::ModeOf(File(name).AbsolutePath()), c.mode) << "a truncated file keeps its mode";
  }
}

TEST_F(LongBinaryStreamTest, RefusesWhatIsNotAPlainFile) {
  auto target = File("target");
  Plant(target, "keep me");
  auto link = File("link");
  ASSERT_EQ(symlink(target.AbsolutePath().c_str(), link.AbsolutePath().c_str()), 0);
  auto folder = File("folder");
  ASSERT_TRUE(folder.CreateAsFolder(MadeFor::Suite));
  auto fifo = File("fifo");
  ASSERT_EQ(mkfifo(fifo.AbsolutePath().c_str(), 0600), 0);

  EXPECT_EQ(LongBinaryStream::Create(link, MadeFor::User), nullptr);
  EXPECT_EQ(LongBinaryStream::Open(link, true), nullptr);
  EXPECT_EQ(Slurp(target), "keep me");
  EXPECT_EQ(LongBinaryStream::Create(folder, MadeFor::User), nullptr);
  EXPECT_EQ(LongBinaryStream::Open(folder, false), nullptr);
  EXPECT_EQ(LongBinaryStream::Open(fifo, false), nullptr) << "must not hang either";
  EXPECT_EQ(LongBinaryStream::Open(File("missing"), false), nullptr);
  EXPECT_EQ(LongBinaryStream::Open(File("missing"), true), nullptr);
  EXPECT_FALSE(File("missing").Exists());
}

TEST_F(LongBinaryStreamTest, ReadOnlyAndClosedStreamsRefuseWrites) {
  auto item = File("ro.bin");
  Plant(item, "abc");
  auto in = LongBinaryStream::Open(item, false);
  ASSERT_NE(in, nullptr);
  EXPECT_FALSE(in->Write("x"));
  in->Close();
  EXPECT_FALSE(in->IsOpen());
  EXPECT_EQ(in->Read(3), "");
  EXPECT_EQ(Slurp(item), "abc");
}

}  // namespace
}  // namespace fw
