#include "framework/HTTPSocket.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "support/HeldPort.h"
#include "support/LoopbackServer.h"
#include "support/TestApp.h"

namespace {

using fw::HTTPSocket;
using fw_test::LoopbackServer;

constexpr int kWaitMs = 10000;

struct Page {
  std::string url;
  int status = -1;
  HTTPSocket::Headers headers;
  std::string body;
};

// Answers one request per connection from a table of paths; "/silent" gets no answer until released.
class HTTPSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fw_test::EnsureApp();
    socket.PageReceived = [this](const std::string& url, int status, const HTTPSocket::Headers& headers,
                                 const std::string& body) {
      ++answers;
      page = Page{url, status, headers, body};
    };
  }

  static std::string Respond(const std::string& status, const std::string& extraHeaders,
                             const std::string& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
  }

  std::map<std::string, std::string> pages = {
      {"/msg.txt", Respond("200 OK", "X-Drovana-Test: yes\r\nContent-Type: text/plain\r\n",
                           std::string("line one\r\n\0\xff binary", 19))},
      {"/moved", Respond("302 Found", "Location: /msg.txt\r\n", "")},
      {"/broken", Respond("200 OK", "", "twelve bytes").substr(0, 60)},
  };
  LoopbackServer server{[this](LoopbackServer::Connection& c) {
    const std::string request = c.ReadUntil("\r\n\r\n");
    const auto sp1 = request.find(' ');
    const auto sp2 = request.find(' ', sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos) return;
    const std::string path = request.substr(sp1 + 1, sp2 - sp1 - 1);
    if (path == "/silent") {
      c.WaitRelease();
      return;
    }
    const auto it = pages.find(path);
    c.Send(it != pages.end() ? it->second : Respond("404 Not Found", "", "no such page"));
  }};

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server.Port()) + path;
  }

  bool Fetch(const std::string& url) {
    answers = 0;
    socket.Get(url);
    const bool answeredInsideGet = answers != 0;
    EXPECT_FALSE(answeredInsideGet) << "answers come from the event loop";
    return fw_test::RunUntil([this] { return answers > 0; }, kWaitMs);
  }

  HTTPSocket socket;
  int answers = 0;
  Page page;
};

TEST_F(HTTPSocketTest, PageWithHeadersAndBinaryBody) {
  ASSERT_TRUE(Fetch(Url("/msg.txt")));
  EXPECT_EQ(page.url, Url("/msg.txt"));
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, std::string("line one\r\n\0\xff binary", 19));
  EXPECT_EQ(HTTPSocket::HeaderValue(page.headers, "x-drovana-test"), "yes");
  EXPECT_EQ(HTTPSocket::HeaderValue(page.headers, "Content-Length"), "19");
  EXPECT_EQ(HTTPSocket::HeaderValue(page.headers, "X-Missing"), "");
  EXPECT_EQ(socket.PendingCount(), 0);
}

TEST_F(HTTPSocketTest, RedirectIsFollowedAndReportedUnderTheRequestedAddress) {
  ASSERT_TRUE(Fetch(Url("/moved")));
  EXPECT_EQ(page.url, Url("/moved"));
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body.substr(0, 8), "line one");
}

struct StatusCase {
  const char* name;
  std::string path;  // appended to the server's address; a full URL when it holds "://"
  int status;
  std::string body;
  friend void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }
};

class HTTPSocketStatusTest : public HTTPSocketTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(HTTPSocketStatusTest, AnswersOncePerGet) {
  const auto& c = GetParam();
  std::string url = c.path.find("://") != std::string::npos ? c.path : Url(c.path);
  if (c.path == "refused") url = "http://127.0.0.1:" + std::to_string(fw_test::RefusingPort()) + "/x";
  ASSERT_TRUE(Fetch(url));
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(page.url, url);
  EXPECT_EQ(page.status, c.status);
  EXPECT_EQ(page.body, c.body);
  if (c.status == 0) {
    EXPECT_TRUE(page.headers.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, HTTPSocketStatusTest,
                         ::testing::Values(StatusCase{"NotFoundKeepsItsPage", "/nothing-here", 404,
                                                      "no such page"},
                                           StatusCase{"RefusedPort", "refused", 0, ""},
                                           StatusCase{"BodyCutShort", "/broken", 0, ""},
                                           StatusCase{"FileScheme", "file:///etc/hostname", 0, ""},
                                           StatusCase{"FtpScheme", "ftp://127.0.0.1/x", 0, ""},
                                           StatusCase{"NotAnAddress", "just words", 0, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HTTPSocketTest, SilentServerEndsWithStatusZeroAfterTheTimeout) {
  socket.SetTimeout(200);
  ASSERT_TRUE(Fetch(Url("/silent")));
  EXPECT_EQ(page.status, 0);
  EXPECT_EQ(page.body, "");
  server.Release();
}

TEST_F(HTTPSocketTest, CancelDropsPendingAnswers) {
  socket.Get(Url("/silent"));
  socket.Get("ftp://127.0.0.1/x");
  EXPECT_EQ(socket.PendingCount(), 2);
  socket.Cancel();
  EXPECT_EQ(socket.PendingCount(), 0);
  server.Release();
  // A later request still works and is the only answer.
  ASSERT_TRUE(Fetch(Url("/msg.txt")));
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(page.url, Url("/msg.txt"));
}

TEST_F(HTTPSocketTest, HandlerMayDestroyTheSocket) {
  auto own = std::make_unique<HTTPSocket>();
  int calls = 0;
  own->PageReceived = [&](const std::string&, int, const HTTPSocket::Headers&, const std::string&) {
    ++calls;
    own.reset();
  };
  own->Get(Url("/msg.txt"));
  own->Get("ftp://127.0.0.1/x");
  ASSERT_TRUE(fw_test::RunUntil([&] { return calls > 0; }, kWaitMs));
  // The other answer, whichever it was, went with the socket.
  ASSERT_TRUE(Fetch(Url("/msg.txt")));
  EXPECT_EQ(calls, 1);
}

// Test programs reach only this machine: another host's name is not even looked up.
TEST_F(HTTPSocketTest, AnOutsideHostIsNeverLookedUp) {
  ::testing::internal::CaptureStderr();
  const bool answered = Fetch("http://www.halvorth.example/message.txt");
  const std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(answered);
  EXPECT_EQ(page.status, 0);
  EXPECT_NE(said.find("refused a lookup of www.halvorth.example"), std::string::npos) << said;
}

// The program quits while a web request or a news connection still looks up its host, here one that
// never answers in time, or after the request or connection gave up on a lookup that goes on. Qt's exit
// handlers would wait for that lookup, and one that ends under them can crash the program. Neither the
// suite's main (the application object scoped) nor a program that keeps the object to the end (as the
// test programs do) may wait for it.
struct LookupAtQuitCase {
  const char* name;
  const char* shape;
  const char* asker;      // what looks up: see the probe
  const char* timeoutMs;  // the asker's own time-out, far below the lookup's; "" for none
  const char* output;
};

class LookupAtQuitTest : public ::testing::TestWithParam<LookupAtQuitCase> {};

TEST_P(LookupAtQuitTest, EndsAtOnceWithItsCode) {
  fw_test::EnsureApp();
  fw_test::TempFolder folder;
  QStringList args{QString::fromStdString(folder.Path()), GetParam().shape, "120000", GetParam().asker};
  if (*GetParam().timeoutMs) args << GetParam().timeoutMs;
  QProcess p;
  p.start(DROVANA_LOOKUP_AT_QUIT, args);
  // Far below the lookup's two minutes, far above a program that starts, quits and ends.
  ASSERT_TRUE(p.waitForFinished(30000)) << "still waiting for the lookup";
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0);
  EXPECT_EQ(p.readAllStandardOutput().toStdString(), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, LookupAtQuitTest,
    ::testing::Values(
        LookupAtQuitCase{"scoped", "scoped", "web", "", "lookup started\n"},
        LookupAtQuitCase{"kept", "kept", "web", "", "lookup started\n"},
        LookupAtQuitCase{"scopedAfterTimeOut", "scoped", "web", "300", "lookup started\nanswered\n"},
        LookupAtQuitCase{"keptAfterTimeOut", "kept", "web", "300", "lookup started\nanswered\n"},
        LookupAtQuitCase{"newsScoped", "scoped", "news", "", "lookup started\n"},
        LookupAtQuitCase{"newsKept", "kept", "news", "", "lookup started\n"},
        LookupAtQuitCase{"newsClosedScoped", "scoped", "news-closed", "", "lookup started\nclosed\n"},
        LookupAtQuitCase{"newsClosedKept", "kept", "news-closed", "", "lookup started\nclosed\n"},
        LookupAtQuitCase{"newsTimedOutScoped", "scoped", "news-timeout", "300", "lookup started\ngave up\n"},
        LookupAtQuitCase{"newsTimedOutKept", "kept", "news-timeout", "300", "lookup started\ngave up\n"},
        LookupAtQuitCase{"newsWindowClosedScoped", "scoped", "news-window", "", "lookup started\n"},
        LookupAtQuitCase{"newsWindowClosedKept", "kept", "news-window", "", "lookup started\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
