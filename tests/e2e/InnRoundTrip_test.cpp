// A multi-part yEnc set posted to a real INN server comes back byte for byte through fw::TCPSocket:
// log on, GROUP, XOVER, ARTICLE by number and by message-id. Runs under tests/e2e/run.sh, which starts
// INN and sets DROVANA_NNTP_PORT; without it the tests skip.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "framework/TCPSocket.h"
#include "support/Encoders.h"
#include "support/Environment.h"
#include "support/NntpPoster.h"
#include "support/TestApp.h"

namespace {

using fw_test::ArticleHeaders;

using fw_test::Env;
using fw_test::EnvPort;

// Removes only a dot that opens a line, meaning the start of the block or just after a '\n'.
// Because lineStart is then cleared, a second dot is kept, so "..x\r\n" becomes ".x\r\n".
std::string UndoDotStuffing(const std::string& block) {
  std::string out;
  bool lineStart = true;
  for (size_t i = 0; i < block.size(); ++i) {
    if (lineStart && block[i] == '.') {
      lineStart = false;
      continue;  // the first dot of a line is transport only
    }
    out += block[i];
    lineStart = block[i] == '\n';
  }
  return out;
}

// Always returns at least one field, and n tabs give n+1 fields with empty ones kept. For example,
// "a\t\tb" gives {"a", "", "b"} and "" gives {""}.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t pos = 0;
  for (;;) {
    size_t tab = line.find('\t', pos);
    fields.push_back(line.substr(pos, tab == std::string::npos ? std::string::npos : tab - pos));
    if (tab == std::string::npos) return fields;
    pos = tab + 1;
  }
}

// An NNTP conversation over fw::TCPSocket, waiting in the event loop the way the suite's own code runs
// on the GUI thread. Every wait has a generous bound so a stuck server fails the test instead of
// hanging it.
class Conversation final {
 public:
  explicit Conversation(int port) {
    socket_.SetAddress("127.0.0.1");
    socket_.SetPort(port);
    // Everything read is appended to input_, which can hold several replies at once; Line and
    // Block erase only what they return, so later reads find the rest.
    socket_.DataAvailable = [this] { input_ += socket_.ReadAll(); };
    socket_.Error = [this](int code) { error_ = code; };
  }
  Conversation(const Conversation&) = delete;
  Conversation& operator=(const Conversation&) = delete;

  // The greeting line, or "" when the connection failed.
  std::string Open() {
    socket_.Connect();
    return Line();
  }

  // Returns the text before the first CRLF and erases that line with its CRLF; on timeout or
  // socket error it returns "" instead, which callers see as a failed status check.
  std::string Line() {
    if (!Wait([this] { return input_.find("\r\n") != std::string::npos; })) return "";
    size_t end = input_.find("\r\n");
    std::string line = input_.substr(0, end);
    input_.erase(0, end + 2);
    return line;
  }

  std::string Command(const std::string& line) {
    socket_.Write(line + "\r\n");
    return Line();
  }

  // The lines of a multi-line block after its status line, terminator removed, dot-stuffing undone.
  std::optional<std::string> Block() {
    size_t end = std::string::npos;
    auto complete = [&] {
      // A buffer that starts with ".\r\n" is an empty block (end 0). Otherwise, end moves past the
      // last line's CRLF so the block keeps it. For "a\r\n.\r\n", find gives 1, end becomes 3, the
      // block is "a\r\n", and erasing end+3 removes all six bytes.
      end = input_.rfind(".\r\n", 0) == 0 ? 0 : input_.find("\r\n.\r\n");
      if (end != std::string::npos && end != 0) end += 2;
      return end != std::string::npos;
    };
    if (!Wait(complete)) return std::nullopt;
    std::string block = input_.substr(0, end);
    input_.erase(0, end + 3);
    return UndoDotStuffing(block);
  }

  int ErrorCode() const { return error_; }

 private:
  // Checks done() first so already-buffered data needs no trip through the event loop. The final
  // done() makes a wake-up caused by an error, or a timeout, return false.
  bool Wait(const std::function<bool()>& done) {
    if (done()) return true;
    if (error_ != 0) return false;
    return fw_test::RunUntil([&] { return done() || error_ != 0; }, 60000) && done();
  }

  fw::TCPSocket socket_;
  std::string input_;
  int error_ = 0;
};

class InnRoundTrip : public testing::Test {
 protected:
  static void SetUpTestSuite() { fw_test::EnsureApp(); }

  void SetUp() override {
    port_ = EnvPort("DROVANA_NNTP_PORT");
    // Skipping in SetUp also skips the test body, so no test here touches the network without the
    // port.
    if (port_ == 0) GTEST_SKIP() << "DROVANA_NNTP_PORT not set; run tests/e2e/run.sh";
    user_ = Env("DROVANA_NNTP_USER", "tester");
    password_ = Env("DROVANA_NNTP_PASSWORD", "secret");
  }

  // Unique per run, so the tests also work against a server that keeps earlier posts.
  static std::string Token() {
    // Combines the process id, the wall-clock second and a steady-clock count modulo 1000000, so
    // two runs in the same second still get different subjects and message-ids.
    return std::to_string(::getpid()) + "." + std::to_string(std::time(nullptr)) + "." +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000);
  }

  int port_ = 0;
  std::string user_, password_;
};

TEST_F(InnRoundTrip, MultipartYEncSetComesBackByteForByte) {
  const std::string group = "alt.binaries.test";
  const std::string token = Token();
  const std::string data = fw_test::RandomBytes(200 * 1024, static_cast<uint32_t>(std::time(nullptr)));
  // (size+2)/3 rounds size/3 up: 204800 bytes give parts of 68267, and 3 × 68267 ≥ 204800 while 2
  // × 68267 is not, hence the three bodies asserted next.
  const std::vector<std::string> bodies =
      fw_test::YEncMultipart("roundtrip.bin", data, (data.size() + 2) / 3);
  ASSERT_EQ(bodies.size(), 3u);

  std::vector<std::string> ids;
  {
    fw_test::NntpPoster poster(static_cast<uint16_t>(port_));
    ASSERT_TRUE(poster.Connect()) << poster.LastReply();
    for (size_t i = 0; i < bodies.size(); ++i) {
      ArticleHeaders h;
      h.newsgroups = group;
      h.subject =
          "Drovana round trip " + token + " - \"roundtrip.bin\" yEnc (" + std::to_string(i + 1) + "/3)";
      // Explicit message-ids let overview rows be matched to parts below, and let ARTICLE fetch a
      // part by id.
      h.messageId = "<rt." + token + ".part" + std::to_string(i + 1) + "@drovana.test>";
      ids.push_back(h.messageId);
      ASSERT_TRUE(poster.Post(fw_test::BuildArticle(h, bodies[i])))
          << "part " << i + 1 << ": " << poster.LastReply();
    }
  }

  Conversation nntp(port_);
  std::string greeting = nntp.Open();
  ASSERT_EQ(greeting.substr(0, 3), "200") << "socket error " << nntp.ErrorCode();
  EXPECT_EQ(nntp.Command("AUTHINFO USER " + user_).substr(0, 3), "381");
  EXPECT_EQ(nntp.Command("AUTHINFO PASS " + password_).substr(0, 3), "281");

  // part number -> article number; innd files a post before answering 240, but allow it a moment.
  std::map<int, int64_t> numbers;
  // Up to 50 passes, with 100 ms sleeps between them, re-read the whole range until all three ids
  // are found.
  for (int attempt = 0; attempt < 50 && numbers.size() < 3; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::string reply = nntp.Command("GROUP " + group);
    ASSERT_EQ(reply.substr(0, 4), "211 ") << reply;
    std::istringstream status(reply.substr(4));
    int64_t count = 0, first = 0, last = 0;
    status >> count >> first >> last;
    // With no articles, first and last give no range to ask XOVER for, so the pass is retried
    // instead.
    if (count == 0) continue;
    std::string xover = nntp.Command("XOVER " + std::to_string(first) + "-" + std::to_string(last));
    ASSERT_EQ(xover.substr(0, 3), "224") << xover;
    std::optional<std::string> block = nntp.Block();
    ASSERT_TRUE(block.has_value());
    std::istringstream lines(*block);
    std::string line;
    while (std::getline(lines, line)) {
      // getline splits on '\n' only, so the '\r' of each CRLF is still on the line.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::vector<std::string> f = SplitTabs(line);
      // Field 0 is the article number, 1 the subject and 4 the message-id; eight fields are
      // required before any of them is indexed.
      ASSERT_GE(f.size(), 8u) << line;
      for (int part = 1; part <= 3; ++part) {
        if (f[4] != ids[part - 1]) continue;
        EXPECT_NE(f[1].find(token), std::string::npos);
        EXPECT_NE(f[1].find("(" + std::to_string(part) + "/3)"), std::string::npos) << f[1];
        numbers[part] = std::stoll(f[0]);
      }
    }
  }
  ASSERT_EQ(numbers.size(), 3u) << "the posted parts did not all appear in the overview";

  for (int part = 1; part <= 3; ++part) {
    SCOPED_TRACE(part);
    std::string status = nntp.Command("ARTICLE " + std::to_string(numbers[part]));
    ASSERT_EQ(status.substr(0, 4), "220 ") << status;
    EXPECT_NE(status.find(ids[part - 1]), std::string::npos) << status;
    std::optional<std::string> article = nntp.Block();
    ASSERT_TRUE(article.has_value());
    // The headers end at the first blank line; everything after it must equal the posted body
    // exactly, since Block has already undone dot-stuffing.
    size_t split = article->find("\r\n\r\n");
    ASSERT_NE(split, std::string::npos);
    EXPECT_NE(article->substr(0, split).find("Message-ID: " + ids[part - 1]), std::string::npos);
    EXPECT_TRUE(article->substr(split + 4) == bodies[part - 1]) << "body of part " << part << " differs";
  }

  // The second part is fetched by message-id, so its body must match the same posted body as by
  // number.
  std::string byId = nntp.Command("ARTICLE " + ids[1]);
  ASSERT_EQ(byId.substr(0, 4), "220 ") << byId;
  std::optional<std::string> article = nntp.Block();
  ASSERT_TRUE(article.has_value());
  EXPECT_TRUE(article->substr(article->find("\r\n\r\n") + 4) == bodies[1]);

  // An id that was never posted must be refused with 430.
  EXPECT_EQ(nntp.Command("ARTICLE <never." + token + "@drovana.test>").substr(0, 3), "430");
  EXPECT_EQ(nntp.Command("QUIT").substr(0, 3), "205");
}

TEST_F(InnRoundTrip, ServerRequiringLogOn) {
  int authPort = EnvPort("DROVANA_NNTP_AUTH_PORT");
  if (authPort == 0) GTEST_SKIP() << "DROVANA_NNTP_AUTH_PORT not set";
  struct Case {
    const char* what;
    std::string password;
    const char* passReply;
    const char* groupReply;
  } cases[] = {{"right password", password_, "281", "211"}, {"wrong password", "wrong", "481", "480"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Conversation nntp(authPort);
    ASSERT_EQ(nntp.Open().substr(0, 1), "2");
    // This port refuses GROUP with 480 until AUTHINFO succeeds.
    EXPECT_EQ(nntp.Command("GROUP alt.test").substr(0, 3), "480");
    EXPECT_EQ(nntp.Command("AUTHINFO USER " + user_).substr(0, 3), "381");
    EXPECT_EQ(nntp.Command("AUTHINFO PASS " + c.password).substr(0, 3), c.passReply);
    EXPECT_EQ(nntp.Command("GROUP alt.test").substr(0, 3), c.groupReply);
  }
}

}  // namespace
