// Who may read what the shared article engine makes. The files it makes in the downloads folder (whole,
// kept for repair, or made whole over a kept one) are the user's and are made as cp makes files: 0666
// less the umask, whatever mode a post names. Part files and the joined text are the suite's own (0600).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "news/Assembly.h"
#include "news/PartFile.h"
#include "support/Encoders.h"
#include "support/FileModes.h"
#include "support/Files.h"
#include "support/TestApp.h"

namespace {

namespace fs = std::filesystem;

// Whole replies as part files hold them: status line, headers, body, terminator.
std::vector<std::string> Replies(const std::vector<std::string>& bodies, const std::string& name,
                                 const fw_test::HeaderList& extra = {}) {
  std::vector<std::string> out;
  for (size_t i = 0; i < bodies.size(); ++i) {
    fw_test::ArticleHeaders h;
    h.subject = name + " (" + std::to_string(i + 1) + "/" + std::to_string(bodies.size()) + ")";
    h.messageId = "<" + std::to_string(i) + "@t>";
    if (i == 0) h.extra = extra;
    out.push_back("220 " + std::to_string(i) + " <x> article\r\n" + fw_test::BuildArticle(h, bodies[i]) +
                  ".\r\n");
  }
  return out;
}

class DownloadModesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(parts);
    fs::create_directories(downloads);
  }
  // Joins the replies (numbered 1, 2, ... unless given) into `name` as a tool does.
  news::AssemblyResult Join(const std::vector<std::string>& replies, const std::string& name,
                            const std::vector<int64_t>& numbers = {}, bool replacesKept = false) {
    news::Assembler a(parts, downloads, "1-" + name + ".txt", "dvtemp1bin");
    a.KeepForRepair();
    if (replacesKept) a.ReplacesKept(numbers);
    for (size_t i = 0; i < replies.size(); ++i)
      EXPECT_TRUE(a.AddPart(replies[i], numbers.empty() ? -1 : numbers[i]));
    news::AssemblyResult result = a.Finish(name, {});
    a.RemoveWorkFiles();
    return result;
  }

  fw_test::TempFolder tmp;
  std::string parts = tmp.File("parts");
  std::string downloads = tmp.File("downloads");
};

TEST_F(DownloadModesTest, MadeFilesFollowTheUmaskAndWorkFilesStayTheSuites) {
  const std::string data = fw_test::RandomBytes(9000, 21);
  const std::vector<std::string> yenc = Replies(fw_test::YEncMultipart("y.bin", data, 3000), "y.bin");
  // A posted mode that would let everyone write: never applied.
  const std::vector<std::string> uu = Replies(fw_test::UUMultipart("u.bin", data, 3, "777"), "u.bin");
  const fw_test::MimePost mime = fw_test::MimeBase64Post("b.bin", data, false);
  const std::vector<std::string> base64 = Replies({mime.body}, "b.bin", mime.headers);
  for (const mode_t mask : fw_test::kUmasks) {
    SCOPED_TRACE("umask " + fw_test::Octal(mask));
    fw_test::UmaskScope umask(mask);
    const std::string user = fw_test::UserFileMode(mask);
    struct Case {
      const char* label;
      std::vector<std::string> replies;
    };
    for (const Case& c : {Case{"yEnc", yenc}, Case{"UU naming mode 777", uu}, Case{"Base64", base64}}) {
      SCOPED_TRACE(c.label);
      const news::AssemblyResult r = Join(c.replies, "whole.bin");
      ASSERT_EQ(r.outcome, news::ArticleOutcome::Finished) << r.problem;
      EXPECT_TRUE(fw_test::ReadFileBytes(r.output.string()) == data);
      EXPECT_EQ(fw_test::ModeOf(r.output.string()), user);
      fs::remove(r.output);
    }

    // Kept for repair at full length (its parts placed into a copy that is renamed), then made whole over
    // the kept file by a later run.
    const fs::path kept = fs::path(downloads) / "kept.bin";
    const news::AssemblyResult lacking = Join({yenc[0], yenc[2]}, "kept.bin", {1, 3});
    ASSERT_TRUE(lacking.keptForRepair) << lacking.problem;
    ASSERT_EQ(lacking.output, kept);
    EXPECT_EQ(fw_test::ModeOf(kept.string()), user);
    // Kept again, the file there stays as it is, with the mode it has now.
    ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
    const news::AssemblyResult again = Join({yenc[0], yenc[2]}, "kept.bin", {1, 3}, true);
    ASSERT_TRUE(again.keptBefore) << again.problem;
    EXPECT_EQ(fw_test::ModeOf(kept.string()), "0640");
    const news::AssemblyResult whole = Join(yenc, "kept.bin", {1, 2, 3}, true);
    ASSERT_EQ(whole.outcome, news::ArticleOutcome::Finished) << whole.problem;
    ASSERT_EQ(whole.output, kept);
    EXPECT_TRUE(fw_test::ReadFileBytes(kept.string()) == data);
    EXPECT_EQ(fw_test::ModeOf(kept.string()), user);
    fs::remove(kept);

    // The suite's own: a part file, and the joined text of a UU or Base64 file while it is decoded.
    std::string reply = uu[0];
    ASSERT_TRUE(news::WritePartFile(parts, "dvtemppart1.txt", "1-u.bin-p00001.txt", reply));
    EXPECT_EQ(fw_test::ModeOf(parts + "/1-u.bin-p00001.txt"), "0600");
    fs::remove(parts + "/1-u.bin-p00001.txt");
    news::Assembler joining(parts, downloads, "1-u.bin.txt", "dvtemp1bin");
    ASSERT_TRUE(joining.AddPart(uu[0]));
    EXPECT_EQ(fw_test::ModeOf(parts + "/1-u.bin.txt"), "0600");
    joining.RemoveWorkFiles();
    EXPECT_TRUE(fs::is_empty(parts));
    EXPECT_TRUE(fs::is_empty(downloads));
  }
}

}  // namespace
