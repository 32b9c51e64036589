// Encoding detection, the UU and Base64 cutters feeding the framework's decoder streams, names announced
// by bodies, and dot-stuffing.
#include "toolkit/CodeBody.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ToolkitTestSupport.h"
#include "framework/Base64Stream.h"
#include "framework/FolderItem.h"
#include "framework/UUCoderStream.h"
#include "support/Encoders.h"
#include "toolkit/CodeSubject.h"

namespace {

using toolkit_test::ModuleTest;

const std::string kHead = "From: a\r\nSubject: b\r\n\r\n";

std::string LongHead() { return "From: a\r\nX-Pad: " + std::string(5100, 'p') + "\r\n\r\n"; }

struct Case {
  const char* what;
  std::string article;
  std::string expected;
};

TEST(CodeBodyTest, DetermineEncoding) {
  const std::vector<Case> cases = {
      {"yEnc", kHead + "=ybegin line=128 size=1 name=a\r\nx\r\n", "yEnc"},
      {"UU at the body start", kHead + "begin 644 pic.jpg\r\nM\r\n", "UU"},
      {"UU after text", kHead + "hello\r\nbegin 644 pic.jpg\r\n", "UU"},
      {"UU mode 000 is not UU", kHead + "begin 000 pic.jpg\r\n", ""},
      {"UU mode 0644", kHead + "begin 0644 pic.jpg\r\n", "UU"},
      {"yEnc beats UU", kHead + "begin 644 a\r\n=ybegin size=1\r\n", "yEnc"},
      {"UU beats Base64", kHead + "begin 644 a\r\nContent-Transfer-Encoding: base64\r\n", "UU"},
      {"Base64 part in the body", kHead + "--b\r\nContent-Transfer-Encoding: BASE64\r\n\r\nAAAA\r\n",
       "Base64"},
      {"Base64 single-part: header among the article's",
       "From: a\r\nContent-Transfer-Encoding: base64\r\n\r\nAAAA\r\n", "Base64"},
      {"yEnc only beyond 5000 with UU near the start",
       kHead + "begin 644 a\r\n" + std::string(5100, 'x') + "\r\n=ybegin size=1\r\n", "UU"},
      {"header end after 5000", LongHead() + "=ybegin size=1\r\n", ""},
      {"no header end", "=ybegin size=1\r\n", ""},
      {"plain text", kHead + "hello\r\n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Code::DetermineEncoding(c.article), c.expected) << c.what;
}

TEST_F(ModuleTest, ExtractFilenameFromBody) {
  const std::vector<Case> cases = {
      {"yEnc", kHead + "=ybegin line=128 size=1 name= my file.bin \r\nx\r\n", "my file.bin"},
      {"UU", kHead + "begin 644 pic.jpg\r\nM\r\n", "pic.jpg"},
      {"UU mode 0644", kHead + "begin 0644 pic.jpg\r\n", "pic.jpg"},
      {"UU mode 44", kHead + "begin 44 pic.jpg\r\n", "ic.jpg"},
      {"UU mode 000", kHead + "begin 000 pic.jpg\r\n", ""},
      {"UU not at a line start", kHead + "say begin 644 pic.jpg\r\n", ""},
      {"MIME",
       kHead +
           "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"a b.jpg\"\r\n",
       "a b.jpg"},
      {"MIME filename before the header",
       kHead + "Content-Disposition: attachment; filename=\"a.jpg\"\r\n"
               "Content-Transfer-Encoding: base64\r\n\r\nAAAA\r\n",
       ""},
      {"MIME unquoted", kHead + "Content-Transfer-Encoding: base64\r\nfilename=a.jpg\r\n", "a.jpg"},
      {"no header end: searched from the start", LongHead() + "begin 644 late.jpg\r\n", "late.jpg"},
      {"name at the very end", kHead + "=ybegin size=1 name=end.bin", "end.bin"},
      // Outside names are cleaned before anybody uses them as a path.
      {"path in a yEnc name", kHead + "=ybegin size=1 name=../../etc/passwd\r\n", "etcpasswd"},
      {"dots only", kHead + "begin 644 ..\r\n", "_"},
      {"slash in a UU name", kHead + "begin 644 /tmp/x\r\n", "tmpx"},
      {"blank name", kHead + "=ybegin size=1 name=   \r\n", ""},
      {"nothing announced", kHead + "hello\r\n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Code::ExtractFilenameFromBody(c.article), c.expected) << c.what;
}

TEST_F(ModuleTest, ExtractRawFilenameFromBodyKeepsWhatCleaningRemoves) {
  const std::vector<Case> cases = {
      {"yEnc", kHead + "=ybegin size=1 name= odd:name.rar \r\nx\r\n", "odd:name.rar"},
      {"UU", kHead + "begin 644 a/b.jpg\r\nM\r\n", "a/b.jpg"},
      {"MIME", kHead + "Content-Transfer-Encoding: base64\r\nfilename=\"x,y.jpg\"\r\n", "x,y.jpg"},
      {"nothing announced", kHead + "hello\r\n", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Code::ExtractRawFilenameFromBody(c.article), c.expected) << c.what;
    EXPECT_EQ(Code::ExtractFilenameFromBody(c.article),
              c.expected.empty() ? "" : Code::CleanFilename(c.expected))
        << c.what;
  }
}

TEST(CodeBodyTest, Cutters) {
  EXPECT_EQ(Code::StripUU("begin 644 a\r\nM\r\n"), "begin 644 a\r\nM\r\n");
  EXPECT_EQ(Code::StripUU(kHead + "line\r\nend\r\n"), "line\r\nend\r\n");
  EXPECT_EQ(Code::StripUU(kHead + "line\r\nend\r\n.\r\n"), "line\r\nend\r\n");
  EXPECT_EQ(Code::StripUU(LongHead() + "x"), LongHead() + "x");

  EXPECT_EQ(Code::StripBase64(LongHead() + "x"), LongHead() + "x");
  EXPECT_EQ(Code::StripBase64("From: a\r\nContent-Transfer-Encoding: base64\r\n\r\nQUJD\r\n"), "QUJD\r\n");
  EXPECT_EQ(
      Code::StripBase64(kHead + "text\r\n--=_NextPart_1\r\nContent-Transfer-Encoding: base64\r\n\r\nQUJD\r\n"
                                "--=_NextPart_1--\r\n"),
      "QUJD\r\n");
  EXPECT_EQ(
      Code::StripBase64(kHead + "--xyz\r\nContent-Transfer-Encoding: base64\r\n\r\nQUJD\r\n--xyz--\r\n"),
      "QUJD\r\n");
}

TEST(CodeBodyTest, UndoDotStuffing) {
  EXPECT_EQ(Code::UndoDotStuffing("..a\r\nb\r\n..\r\n...c\r\nd..e\r\n"), ".a\r\nb\r\n.\r\n..c\r\nd..e\r\n");
  EXPECT_EQ(Code::UndoDotStuffing(""), "");
  EXPECT_EQ(Code::UndoDotStuffing("."), ".");
  for (size_t n : {size_t{1}, size_t{100}, size_t{5000}}) {
    std::string text = fw_test::UUEncode("f", fw_test::RandomBytes(n, static_cast<uint32_t>(n)));
    EXPECT_EQ(Code::UndoDotStuffing(fw_test::DotStuff(text)), text);
  }
}

class StreamPosts : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/drovana-body-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string WriteText(const std::string& text) {
    std::string p = dir_ + "/joined";
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  std::string dir_;
};

// The road of a UU set: fetched bodies are dot-stuffed, un-stuffed, cut, joined and handed to the stream.
TEST_F(StreamPosts, UUPostsThroughTheStream) {
  for (size_t n : {size_t{14}, size_t{45 + 14}, size_t{45 * 40 + 14}, size_t{100000}}) {
    for (int parts : {1, 3}) {
      std::string data = fw_test::RandomBytes(n, static_cast<uint32_t>(n + parts));
      std::vector<std::string> bodies = fw_test::UUMultipart("pic.jpg", data, parts);
      std::string joined;
      for (size_t i = 0; i < bodies.size(); ++i) {
        fw_test::ArticleHeaders h;
        h.subject = "pic.jpg";
        std::string article = fw_test::BuildArticle(h, fw_test::DotStuff(bodies[i]));
        article = Code::UndoDotStuffing(article);
        if (i == 0) {
          EXPECT_EQ(Code::DetermineEncoding(article), "UU");
          EXPECT_EQ(Code::ExtractFilenameFromBody(article), "pic.jpg");
        }
        joined += Code::StripUU(article);
      }
      auto stream = fw::UUCoderStream::Open(*fw::FolderItem::FromAbsolutePath(WriteText(joined)));
      ASSERT_TRUE(stream);
      std::string out;
      while (!stream->Eof()) out += stream->Read();
      EXPECT_EQ(out, data) << n << " bytes in " << parts << " parts";
    }
  }
}

TEST_F(StreamPosts, Base64PostsThroughTheStream) {
  for (size_t n : {size_t{1}, size_t{2}, size_t{3}, size_t{57}, size_t{10000}}) {
    for (bool multipart : {false, true}) {
      std::string data = fw_test::RandomBytes(n, static_cast<uint32_t>(n));
      fw_test::MimePost post = fw_test::MimeBase64Post("doc.pdf", data, multipart);
      fw_test::ArticleHeaders h;
      h.subject = "doc.pdf";
      h.extra = post.headers;
      std::string article = Code::UndoDotStuffing(fw_test::BuildArticle(h, fw_test::DotStuff(post.body)));
      EXPECT_EQ(Code::DetermineEncoding(article), "Base64") << n << " " << multipart;
      fw::Base64Stream stream;
      std::string out = stream.Decode(Code::StripBase64(article));
      out += stream.FinishDecoding();
      EXPECT_EQ(out, data) << n << " bytes, multipart " << multipart;
      if (multipart) {
        EXPECT_EQ(Code::ExtractFilenameFromBody(article), "doc.pdf");
      }
    }
  }
}

}  // namespace
