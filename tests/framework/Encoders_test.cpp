// The fixture encoders are checked against decoders written here from the formats' rules, so a fault in
// an encoder cannot hide behind the same fault in the suite's own decoders.
#include "support/Encoders.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QXmlStreamReader>
#include <map>
#include <sstream>

namespace fw_test {
namespace {

std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    EXPECT_NE(end, std::string::npos) << "text does not end in CR LF";
    if (end == std::string::npos) break;
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

// key=value pairs of a =y line; name= runs to the end of the line.
std::map<std::string, std::string> YFields(const std::string& line) {
  std::map<std::string, std::string> f;
  std::istringstream in(line.substr(line.find(' ') + 1));
  std::string token;
  while (in >> token) {
    size_t eq = token.find('=');
    std::string key = token.substr(0, eq);
    if (key == "name") {
      f[key] = line.substr(line.find(" name=") + 6);
      break;
    }
    f[key] = token.substr(eq + 1);
  }
  return f;
}

struct YSegment {
  std::map<std::string, std::string> begin, part, end;
  std::string data;
};

// Decodes one yEnc body and checks the line rules every encoded line must obey.
YSegment YDecode(const std::string& body, int lineLength) {
  YSegment p;
  for (const std::string& line : SplitCrLf(body)) {
    if (line.rfind("=ybegin ", 0) == 0) {
      p.begin = YFields(line);
    } else if (line.rfind("=ypart ", 0) == 0) {
      p.part = YFields(line);
    } else if (line.rfind("=yend ", 0) == 0) {
      p.end = YFields(line);
    } else {
      EXPECT_LE(line.size(), static_cast<size_t>(lineLength) + 1);
      EXPECT_FALSE(line.empty());
      if (line.empty()) continue;
      EXPECT_NE(line.front(), '.') << "line starts with an unescaped dot";
      for (char c : {' ', '\t'}) {
        EXPECT_NE(line.front(), c);
        EXPECT_NE(line.back(), c);
      }
      for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        EXPECT_TRUE(c != '\0' && c != '\r' && c != '\n');
        if (c == '=') {
          EXPECT_LT(i + 1, line.size()) << "escape at the end of a line";
          if (i + 1 == line.size()) break;
          c = static_cast<char>(line[++i] - 64);
        }
        p.data += static_cast<char>(static_cast<unsigned char>(c) - 42);
      }
    }
  }
  return p;
}

TEST(Crc32, KnownVectorsAndContinuation) {
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc32Hex("123456789"), "cbf43926");
  EXPECT_EQ(Crc32(""), 0u);
  EXPECT_EQ(Crc32Hex("The quick brown fox jumps over the lazy dog"), "414fa339");
  std::string a = RandomBytes(1000, 1), b = RandomBytes(777, 2);
  EXPECT_EQ(Crc32(b, Crc32(a)), Crc32(a + b));
}

TEST(RandomBytes, DeterministicPerSeed) {
  EXPECT_EQ(RandomBytes(64, 7), RandomBytes(64, 7));
  EXPECT_NE(RandomBytes(64, 7), RandomBytes(64, 8));
  EXPECT_EQ(RandomBytes(0, 7), "");
}

// Raw byte b encodes as b + 42; these inputs land on the characters with escape rules.
TEST(YEncLines, EscapingTable) {
  const char k = 'A';  // encodes to 'k', never escaped
  struct Case {
    const char* what;
    std::string data;
    int lineLength;
    std::string expected;
  } cases[] = {
      {"NUL", std::string(1, '\xD6'), 128, "=@\r\n"},
      {"LF", std::string(1, '\xE0'), 128, "=J\r\n"},
      {"CR", std::string(1, '\xE3'), 128, "=M\r\n"},
      {"equals", std::string(1, '\x13'), 128, "=}\r\n"},
      {"NUL mid-line", std::string{k, '\xD6', k}, 128, "k=@k\r\n"},
      {"tab at start", std::string{'\xDF', k}, 128, "=Ik\r\n"},
      {"tab mid-line", std::string{k, '\xDF', k}, 128, "k\tk\r\n"},
      {"tab at end of data", std::string{k, '\xDF'}, 128, "k=I\r\n"},
      {"space at start", std::string{'\xF6', k}, 128, "=`k\r\n"},
      {"space mid-line", std::string{k, '\xF6', k}, 128, "k k\r\n"},
      {"space at end of data", std::string{k, '\xF6'}, 128, "k=`\r\n"},
      {"space at end of a full line", std::string{k, k, k, '\xF6', k}, 4, "kkk=`\r\nk\r\n"},
      {"space at start of next line", std::string{k, k, k, k, '\xF6', k}, 4, "kkkk\r\n=`k\r\n"},
      {"dot at start", std::string{'\x04', k}, 128, "=nk\r\n"},
      {"dot mid-line", std::string{k, '\x04'}, 128, "k.\r\n"},
      {"dot at start of next line", std::string{k, k, k, k, '\x04'}, 4, "kkkk\r\n=n\r\n"},
      {"escape may overrun the line by one", std::string{k, k, k, '\x13', k}, 4, "kkk=}\r\nk\r\n"},
      {"exact lines", std::string(8, k), 4, "kkkk\r\nkkkk\r\n"},
      {"empty", "", 128, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(YEncLines(c.data, c.lineLength), c.expected) << c.what;
}

TEST(YEnc, SingleRoundTrip) {
  struct Case {
    size_t size;
    int lineLength;
  } cases[] = {{1, 128}, {127, 128}, {128, 128}, {129, 128}, {100000, 128}, {5000, 64}, {3000, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes, line " << c.lineLength);
    std::string data = RandomBytes(c.size, static_cast<uint32_t>(c.size));
    YSegment p = YDecode(YEncSingle("file name.bin", data, c.lineLength), c.lineLength);
    EXPECT_EQ(p.data, data);
    EXPECT_EQ(p.begin["line"], std::to_string(c.lineLength));
    EXPECT_EQ(p.begin["size"], std::to_string(c.size));
    EXPECT_EQ(p.begin["name"], "file name.bin");
    EXPECT_EQ(p.begin.count("part"), 0u);
    EXPECT_TRUE(p.part.empty());
    EXPECT_EQ(p.end["size"], std::to_string(c.size));
    EXPECT_EQ(p.end["crc32"], Crc32Hex(data));
  }
}

TEST(YEnc, EveryByteValueSurvives) {
  std::string all;
  for (int round = 0; round < 3; ++round)
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(YDecode(YEncSingle("all.bin", all), 128).data, all);
}

TEST(YEnc, MultipartRoundTrip) {
  std::string data = RandomBytes(250001, 42);
  std::vector<std::string> bodies = YEncMultipart("set.bin", data, 100000);
  ASSERT_EQ(bodies.size(), 3u);
  std::string joined;
  for (size_t i = 0; i < bodies.size(); ++i) {
    SCOPED_TRACE(i + 1);
    YSegment p = YDecode(bodies[i], 128);
    std::string n = std::to_string(i + 1);
    EXPECT_EQ(p.begin["part"], n);
    EXPECT_EQ(p.begin["total"], "3");
    EXPECT_EQ(p.begin["size"], "250001");
    EXPECT_EQ(p.begin["name"], "set.bin");
    EXPECT_EQ(p.part["begin"], std::to_string(joined.size() + 1));
    EXPECT_EQ(p.part["end"], std::to_string(joined.size() + p.data.size()));
    EXPECT_EQ(p.end["size"], std::to_string(p.data.size()));
    EXPECT_EQ(p.end["part"], n);
    EXPECT_EQ(p.end["pcrc32"], Crc32Hex(p.data));
    EXPECT_EQ(p.end["crc32"], Crc32Hex(data));
    joined += p.data;
  }
  EXPECT_EQ(joined, data);
  EXPECT_EQ(YDecode(bodies[2], 128).data.size(), 50001u);
}

std::string UUDecode(const std::string& text, std::string* name) {
  std::string out;
  for (const std::string& line : SplitCrLf(text)) {
    if (line.rfind("begin ", 0) == 0) {
      *name = line.substr(10);
      continue;
    }
    if (line == "end" || line.empty()) continue;
    auto v = [](char c) { return static_cast<unsigned>((c - 32) & 63); };
    size_t n = v(line[0]);
    EXPECT_EQ(line.size(), 1 + (n + 2) / 3 * 4) << line;
    for (size_t i = 1, got = 0; got < n && i + 3 < line.size(); i += 4) {
      unsigned q = v(line[i]) << 18 | v(line[i + 1]) << 12 | v(line[i + 2]) << 6 | v(line[i + 3]);
      for (int s = 16; s >= 0 && got < n; s -= 8, ++got) out += static_cast<char>((q >> s) & 0xFF);
    }
  }
  return out;
}

TEST(UU, KnownText) {
  EXPECT_EQ(UUEncode("cat.txt", "Cat"), "begin 644 cat.txt\r\n#0V%T\r\n`\r\nend\r\n");
  EXPECT_EQ(UUEncode("z", std::string(3, '\0'), "600"), "begin 600 z\r\n#````\r\n`\r\nend\r\n");
  std::string line45 = SplitCrLf(UUEncode("x", std::string(46, 'a')))[1];
  EXPECT_EQ(line45.size(), 61u);
  EXPECT_EQ(line45[0], 'M');
}

TEST(UU, RoundTripAndMultipartSplit) {
  std::string data = RandomBytes(10000, 9);
  std::string whole = UUEncode("data.bin", data);
  std::string name;
  EXPECT_EQ(UUDecode(whole, &name), data);
  EXPECT_EQ(name, "data.bin");

  std::vector<std::string> parts = UUMultipart("data.bin", data, 4);
  ASSERT_EQ(parts.size(), 4u);
  std::string joined;
  for (const std::string& p : parts) {
    EXPECT_FALSE(p.empty());
    joined += p;
  }
  EXPECT_EQ(joined, whole);
  EXPECT_EQ(parts.front().rfind("begin 644 data.bin\r\n", 0), 0u);
  EXPECT_TRUE(parts.back().ends_with("`\r\nend\r\n"));
  for (size_t i = 1; i + 1 < parts.size(); ++i) {
    EXPECT_EQ(parts[i].find("begin"), std::string::npos);
    EXPECT_EQ(parts[i].find("end\r\n"), std::string::npos);
  }
}

TEST(Base64, KnownVectorsAndLines) {
  const std::pair<std::string, std::string> vectors[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
  for (const auto& [in, out] : vectors) EXPECT_EQ(Base64(in), out) << in;
  std::vector<std::string> lines = SplitCrLf(Base64Lines(RandomBytes(100, 3)));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 76u);
  EXPECT_EQ(lines[1].size(), 60u);
}

TEST(MimeBase64Post, SingleAndMultipart) {
  std::string data = RandomBytes(5000, 11);
  for (bool multipart : {false, true}) {
    SCOPED_TRACE(multipart ? "multipart" : "single");
    MimePost post = MimeBase64Post("pic.jpg", data, multipart, "image/jpeg");
    std::map<std::string, std::string> h(post.headers.begin(), post.headers.end());
    EXPECT_EQ(h["MIME-Version"], "1.0");
    std::string encoded;
    if (!multipart) {
      EXPECT_EQ(h["Content-Type"], "image/jpeg; name=\"pic.jpg\"");
      EXPECT_EQ(h["Content-Transfer-Encoding"], "base64");
      encoded = post.body;
    } else {
      std::string type = h["Content-Type"];
      ASSERT_EQ(type.rfind("multipart/mixed; boundary=\"", 0), 0u);
      std::string boundary = type.substr(27, type.size() - 28);
      size_t att = post.body.find("Content-Transfer-Encoding: base64\r\n");
      ASSERT_NE(att, std::string::npos);
      size_t start = post.body.find("\r\n\r\n", att) + 4;
      size_t stop = post.body.find("\r\n--" + boundary + "--\r\n", start);
      ASSERT_NE(stop, std::string::npos);
      encoded = post.body.substr(start, stop - start);
      EXPECT_NE(post.body.find("filename=\"pic.jpg\""), std::string::npos);
    }
    for (const std::string& line : SplitCrLf(encoded)) EXPECT_LE(line.size(), 76u);
    QByteArray decoded = QByteArray::fromBase64(QByteArray::fromStdString(encoded));
    EXPECT_EQ(decoded.toStdString(), data);
  }
}

TEST(BuildArticle, HeadBlankLineBody) {
  ArticleHeaders h;
  h.subject = "test [1/1] - \"a.bin\" yEnc (1/1)";
  h.messageId = "<part1@drovana.test>";
  h.date = "Mon, 01 Jan 2024 00:00:00 +0000";
  h.extra = {{"X-Extra", "1"}};
  EXPECT_EQ(BuildArticle(h, "line one\r\nline two"),
            "From: Drovana Tester <tester@drovana.test>\r\n"
            "Newsgroups: alt.binaries.test\r\n"
            "Subject: test [1/1] - \"a.bin\" yEnc (1/1)\r\n"
            "Message-ID: <part1@drovana.test>\r\n"
            "Date: Mon, 01 Jan 2024 00:00:00 +0000\r\n"
            "X-Extra: 1\r\n"
            "\r\n"
            "line one\r\nline two\r\n");
  EXPECT_EQ(RfcDate(0), "Thu, 01 Jan 1970 00:00:00 +0000");
  EXPECT_EQ(RfcDate(1709251199), "Thu, 29 Feb 2024 23:59:59 +0000");
}

TEST(DotStuff, DoublesLeadingDotsOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {".", ".."},
      {".a\r\n", "..a\r\n"},
      {"a.\r\n.b\r\n", "a.\r\n..b\r\n"},
      {"..\r\n.\r\n", "...\r\n..\r\n"},
      {"x\n.y", "x\n..y"},
      {std::string("\0.\r\n", 4), std::string("\0.\r\n", 4)},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(DotStuff(in), out) << in;
}

TEST(WriteNzb, WellFormedAndEscaped) {
  NzbFile f;
  f.poster = "A & B <ab@x.test>";
  f.date = 1700000000;
  f.subject = "\"quoted\" 'single' <tag> & more [1/2]";
  f.groups = {"alt.binaries.test", "alt.binaries.multimedia.test"};
  f.segments = {{1234, 1, "<p1&x@drovana.test>"}, {99, 2, "p2@drovana.test"}};
  NzbFile g;
  g.subject = "second";
  g.groups = {"alt.test"};
  g.segments = {{1, 1, "<s@d>"}};

  QXmlStreamReader xml(QByteArray::fromStdString(WriteNzb({f, g})));
  std::vector<std::map<std::string, std::string>> files;
  std::vector<std::string> groups, segments, numbers, bytes;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    std::string name = xml.name().toString().toStdString();
    auto attr = [&](const char* a) { return xml.attributes().value(a).toString().toStdString(); };
    if (name == "nzb") {
      EXPECT_EQ(xml.namespaceUri().toString(), "http://www.newzbin.com/DTD/2003/nzb");
    } else if (name == "file") {
      files.push_back({{"poster", attr("poster")}, {"date", attr("date")}, {"subject", attr("subject")}});
    } else if (name == "group") {
      groups.push_back(xml.readElementText().toStdString());
    } else if (name == "segment") {
      numbers.push_back(attr("number"));
      bytes.push_back(attr("bytes"));
      segments.push_back(xml.readElementText().toStdString());
    }
  }
  ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0]["poster"], f.poster);
  EXPECT_EQ(files[0]["date"], "1700000000");
  EXPECT_EQ(files[0]["subject"], f.subject);
  EXPECT_EQ(files[1]["subject"], "second");
  EXPECT_EQ(groups,
            (std::vector<std::string>{"alt.binaries.test", "alt.binaries.multimedia.test", "alt.test"}));
  EXPECT_EQ(segments, (std::vector<std::string>{"p1&x@drovana.test", "p2@drovana.test", "s@d"}));
  EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2", "1"}));
  EXPECT_EQ(bytes, (std::vector<std::string>{"1234", "99", "1"}));
}

}  // namespace
}  // namespace fw_test
