// Our unrar command on archives the RAR writer makes: single archives, both volume namings, comments,
// damage, names that try to leave the destination, and the command line it accepts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/FileModes.h"
#include "support/Files.h"
#include "support/RarWriter.h"
#include "support/TestApp.h"

namespace {

struct Outcome {
  int exitCode = -1;
  std::string out;
};

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The test runs the command through popen with quoted arguments it built itself.
Outcome Unrar(const std::vector<std::string>& args) {
  std::string cmd = Quote(std::string(DROVANA_BUILT_APP_DIR) + "/unrar");
  for (const auto& a : args) cmd += " " + Quote(a);
  cmd += " 2>/dev/null";
  Outcome r;
  FILE* p = ::popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = ::pclose(p);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(out.substr(start, nl - start));
  return lines;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string Blob(size_t n, char seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 7 + i / 251);
  return s;
}

class UnrarTest : public ::testing::Test {
 protected:
  fw_test::TempFolder dir;
  std::string Dest() const { return dir.File("Extracted_Files") + "/"; }
};

TEST_F(UnrarTest, ExtractsSingleArchiveAndEndsAllOK) {
  for (auto version : {fw_test::RarVersion::Rar4, fw_test::RarVersion::Rar5}) {
    SCOPED_TRACE(version == fw_test::RarVersion::Rar4 ? "RAR 4" : "RAR 5");
    fw_test::WriteRar(dir.File("one.rar"), {{"hello.txt", "hello\n"}, {"sub/dir/two.bin", Blob(5000, 3)}}, "",
                      version);
    const Outcome r = Unrar({"e", "-o+", dir.File("one.rar"), Dest()});
    const auto lines = Lines(r.out);
    ASSERT_GE(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines.front(), "Extracting from " + dir.File("one.rar"));
    EXPECT_EQ(lines[1].rfind("Extracting  hello.txt   ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[1].substr(lines[1].size() - 2), "OK");
    EXPECT_EQ(lines[2].rfind("Extracting  sub/dir/two.bin   ", 0), 0u) << lines[2];
    EXPECT_EQ(lines.back(), "All OK");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(fw_test::ReadFileBytes(Dest() + "hello.txt"), "hello\n");
    EXPECT_EQ(fw_test::ReadFileBytes(Dest() + "two.bin"), Blob(5000, 3)) << "extracted without its folders";
  }
}

TEST_F(UnrarTest, ExtractsEveryVolumeOfBothNamings) {
  const std::vector<fw_test::RarEntry> entries = {{"big.bin", Blob(9000, 1)}, {"small.txt", "tail"}};
  struct Case {
    fw_test::RarVolumeNaming naming;
    fw_test::RarVersion version;
  };
  for (const Case c : {Case{fw_test::RarVolumeNaming::PartN, fw_test::RarVersion::Rar4},
                       Case{fw_test::RarVolumeNaming::OldStyle, fw_test::RarVersion::Rar4},
                       Case{fw_test::RarVolumeNaming::PartN, fw_test::RarVersion::Rar5}}) {
    fw_test::TempFolder d;
    const auto vols = fw_test::WriteRarVolumes(d.Path(), "set", entries, 4000, c.naming, "", c.version);
    ASSERT_EQ(vols.size(), 3u);
    // The set is named by its first volume; a later volume given instead still starts at the first.
    for (const std::string& given : {vols[0], vols[1]}) {
      SCOPED_TRACE(given);
      const Outcome r = Unrar({"e", "-o+", given, d.File("out") + "/"});
      std::vector<std::string> from;
      for (const auto& l : Lines(r.out))
        if (l.rfind("Extracting from ", 0) == 0) from.push_back(l.substr(16));
      EXPECT_EQ(from, vols) << r.out;
      EXPECT_EQ(Lines(r.out).back(), "All OK") << r.out;
      EXPECT_EQ(fw_test::ReadFileBytes(d.File("out/big.bin")), Blob(9000, 1));
      EXPECT_EQ(fw_test::ReadFileBytes(d.File("out/small.txt")), "tail");
    }
  }
}

TEST_F(UnrarTest, PrintsTheCommentBetweenTheFirstVolumeAndTheFiles) {
  for (auto version : {fw_test::RarVersion::Rar4, fw_test::RarVersion::Rar5}) {
    fw_test::WriteRar(dir.File("c.rar"), {{"a.txt", "a"}}, "Posted by someone\r\nSecond line", version);
    const auto lines = Lines(Unrar({"e", "-o+", dir.File("c.rar"), Dest()}).out);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "Posted by someone");
    EXPECT_EQ(lines[2], "Second line");
    EXPECT_EQ(lines[3].rfind("Extracting  a.txt", 0), 0u);
    EXPECT_EQ(lines.back(), "All OK");
  }
}

TEST_F(UnrarTest, CountsDamageAndRefusedNames) {
  struct Case {
    const char* what;
    std::vector<fw_test::RarEntry> entries;
    std::string expectLast;
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {"climbs out", {{"../escape", "x"}, {"ok.txt", "fine"}}, "Total errors: 1", {dir.File("escape")}},
      {"absolute", {{"/tmp/drovana-unrar-abs", "x"}}, "Total errors: 1", {"/tmp/drovana-unrar-abs"}},
      {"nested climb", {{"a/../../escape2", "x"}}, "Total errors: 1", {dir.File("escape2")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fw_test::WriteRar(dir.File("bad.rar"), c.entries);
    const Outcome r = Unrar({"e", "-o+", dir.File("bad.rar"), Dest()});
    EXPECT_EQ(Lines(r.out).back(), c.expectLast) << r.out;
    for (const auto& p : c.absent) EXPECT_FALSE(Exists(p)) << p;
  }
  EXPECT_EQ(fw_test::ReadFileBytes(Dest() + "ok.txt"), "fine") << "the good entry still comes out";
}

TEST_F(UnrarTest, DamagedOrMissingVolumesAreErrors) {
  std::vector<std::string> vols;
  // A RAR 5 entry checked whole (one volume holds it), then a RAR 4 entry split over three volumes.
  for (auto version : {fw_test::RarVersion::Rar5, fw_test::RarVersion::Rar4}) {
    SCOPED_TRACE(version == fw_test::RarVersion::Rar4 ? "RAR 4" : "RAR 5");
    vols = fw_test::WriteRarVolumes(dir.Path(), "set", {{"big.bin", Blob(9000, 2)}},
                                    version == fw_test::RarVersion::Rar5 ? 20000 : 4000,
                                    fw_test::RarVolumeNaming::PartN, "", version);
    std::string middle = fw_test::ReadFileBytes(vols.back());
    middle[middle.size() / 2] ^= 0x55;
    fw_test::WriteFileBytes(vols.back(), middle);
    Outcome r = Unrar({"e", "-o+", vols[0], Dest()});
    EXPECT_EQ(Lines(r.out).back().rfind("Total errors: ", 0), 0u) << r.out;
    EXPECT_FALSE(Exists(Dest() + "big.bin")) << "no damaged file left looking like a good one";
  }

  ::unlink(vols[2].c_str());
  Outcome r = Unrar({"e", "-o+", vols[0], Dest()});
  EXPECT_EQ(Lines(r.out).back().rfind("Total errors: ", 0), 0u) << r.out;

  r = Unrar({"e", "-o+", dir.File("none.rar"), Dest()});
  EXPECT_EQ(Lines(r.out).back(), "No files to extract") << r.out;
  fw_test::WriteRar(dir.File("empty.rar"), {});
  r = Unrar({"e", "-o+", dir.File("empty.rar"), Dest()});
  EXPECT_EQ(Lines(r.out).back(), "No files to extract") << r.out;
}

TEST_F(UnrarTest, NeverWritesThroughAPlantedLink) {
  ::mkdir(Dest().c_str(), 0700);
  fw_test::WriteFileBytes(dir.File("victim"), "keep");
  ASSERT_EQ(::symlink(dir.File("victim").c_str(), (Dest() + "a.txt").c_str()), 0);
  fw_test::WriteRar(dir.File("l.rar"), {{"a.txt", "new"}});
  EXPECT_EQ(Lines(Unrar({"e", "-o+", dir.File("l.rar"), Dest()}).out).back(), "All OK");
  EXPECT_EQ(fw_test::ReadFileBytes(dir.File("victim")), "keep");
  EXPECT_EQ(fw_test::ReadFileBytes(Dest() + "a.txt"), "new");
}

// What unrar extracts is the user's: the destination folder it makes is 0777 and new files 0666, less the
// umask, as tar makes them, whatever modes the archive stores; a file overwritten keeps its own mode.
TEST_F(UnrarTest, ExtractedFilesAndTheirFolderFollowTheUmask) {
  for (auto version : {fw_test::RarVersion::Rar4, fw_test::RarVersion::Rar5}) {
    const std::string v = version == fw_test::RarVersion::Rar4 ? "4" : "5";
    fw_test::WriteRar(dir.File("m" + v + ".rar"),
                      {{"plain.txt", "plain"}, {"open.sh", "#!/bin/sh\n", 0104777}, {"again.bin", "new"}}, "",
                      version);
    for (const mode_t mask : fw_test::kUmasks) {
      SCOPED_TRACE("RAR " + v + ", umask " + fw_test::Octal(mask));
      fw_test::UmaskScope umask(mask);
      const std::string dest = dir.File("Extracted " + v + fw_test::Octal(mask)) + "/";
      ASSERT_EQ(Lines(Unrar({"e", "-o+", dir.File("m" + v + ".rar"), dest}).out).back(), "All OK");
      EXPECT_EQ(fw_test::ModeOf(dest), fw_test::UserFolderMode(mask));
      for (const char* name : {"plain.txt", "open.sh", "again.bin"})
        EXPECT_EQ(fw_test::ModeOf(dest + name), fw_test::UserFileMode(mask)) << name;

      ASSERT_EQ(::chmod((dest + "again.bin").c_str(), 0604), 0);
      fw_test::WriteFileBytes(dest + "again.bin", "old");
      ASSERT_EQ(Lines(Unrar({"e", "-o+", dir.File("m" + v + ".rar"), dest}).out).back(), "All OK");
      EXPECT_EQ(fw_test::ReadFileBytes(dest + "again.bin"), "new");
      EXPECT_EQ(fw_test::ModeOf(dest + "again.bin"), "0604") << "overwritten in place";
    }
  }
}

TEST_F(UnrarTest, NamesAfterTheMarkerAreNeverOptions) {
  fw_test::WriteRar(dir.File("-o-.rar"), {{"x.txt", "x"}});
  ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
  EXPECT_EQ(Lines(Unrar({"e", "-o+", "--", "-o-.rar", Dest()}).out).back(), "All OK");
  const Outcome bad = Unrar({"e", "-x", "a.rar", Dest()});
  EXPECT_TRUE(bad.out.empty());
  EXPECT_NE(bad.exitCode, 0);
}

}  // namespace
