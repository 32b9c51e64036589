// The shared download session against the fake news server, driven by a small host that asks for the
// articles of a list and writes down what it is told: pipelined requests answered in order, a cut
// connection and its back-off, broken and refused greetings, the log-on, refused credentials, a stray line, a
// reply without an end, a server going away, and a sign-off whose QUIT reaches the server.
#include "news/DownloadSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "framework/TCPSocket.h"
#include "support/FakeNewsServer.h"
#include "support/TestApp.h"

namespace {

using std::chrono::milliseconds;

std::string Article(int64_t n, size_t bodyLines = 3) {
  std::string body;
  for (size_t i = 0; i < bodyLines; ++i)
    body += "line " + std::to_string(i) + " of article " + std::to_string(n) + "\r\n";
  return "Subject: part " + std::to_string(n) + "\r\nMessage-ID: <a" + std::to_string(n) + "@test>\r\n\r\n" +
         body;
}

class Host final : public news::DownloadHost {
 public:
  std::deque<std::string> wanted;
  std::vector<std::string> events;
  std::vector<std::string> log;
  std::vector<std::string> states;
  std::string status;
  bool selectGroup = true;
  int idles = 0;
  news::DownloadSession* session = nullptr;

  void SetStatus(const std::string& text) override { status = text; }
  void WriteDebug(const std::string& where, const std::string& what) override {
    log.push_back(where + ": " + what);
  }
  void StateChanged(const std::string& state) override { states.push_back(state); }
  void LoggedOn(bool again) override {
    events.push_back(again ? "logged on again" : "logged on");
    if (!again && selectGroup) session->SelectGroup(group);
  }
  void GreetingRefused(const std::string& reply) override { events.push_back("greeting refused " + reply); }
  void LogOnRefused(const std::string& reply) override { events.push_back("log-on refused " + reply); }
  void GroupSelected(const std::string&, bool again) override {
    events.push_back(again ? "group again" : "group");
  }
  void GroupRefused(const std::string& reply) override {
    events.push_back("group refused " + reply);
    if (goOnWithoutGroup) session->Wake();
  }
  bool goOnWithoutGroup = false;
  std::string group = "alt.test";
  std::optional<news::ArticleRequest> NextArticle() override {
    if (wanted.empty()) return std::nullopt;
    news::ArticleRequest r{wanted.front(), 1000, static_cast<int64_t>(++asked)};
    wanted.pop_front();
    return r;
  }
  void ArticleArrived(const news::ArticleRequest& r, std::string& article) override {
    events.push_back("arrived " + r.article);
    bodies.push_back(article);
    inFlightAtArrival.push_back(session->InFlight());
  }
  void ArticleFailed(const news::ArticleRequest& r, news::ArticleOutcome outcome, int code) override {
    const char* what = outcome == news::ArticleOutcome::Missing   ? "missing"
                       : outcome == news::ArticleOutcome::Corrupt ? "corrupt"
                                                                  : "refused";
    events.push_back(std::string(what) + " " + r.article + " " + std::to_string(code));
  }
  void Idle() override { ++idles; }
  void SessionStopped(news::SessionStop why, const std::string& reply) override {
    events.push_back(std::string(why == news::SessionStop::Credentials ? "stopped credentials" : "stopped") +
                     ": " + reply);
  }

  std::vector<std::string> bodies;
  std::vector<size_t> inFlightAtArrival;
  int asked = 0;
};

class DownloadSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fw_test::EnsureApp();
    server.AddGroup("alt.test", 10, 1, 10);
    for (int64_t n = 1; n <= 6; ++n) server.AddArticle(n, Article(n));
    socket.DataAvailable = [this] { session.DataAvailable(); };
    socket.Error = [this](int code) { session.SocketError(code); };
    host.session = &session;
  }
  void Start(std::vector<std::string> articles, const std::string& user = "", const std::string& pass = "") {
    host.wanted.assign(articles.begin(), articles.end());
    session.Start({"Test server", "127.0.0.1", server.Port(), user, pass});
  }
  bool Has(const std::string& event) const {
    return std::find(host.events.begin(), host.events.end(), event) != host.events.end();
  }
  std::vector<std::string> Arrivals() const {
    std::vector<std::string> out;
    for (const auto& e : host.events)
      if (e.rfind("arrived", 0) == 0 || e.rfind("missing", 0) == 0 || e.rfind("corrupt", 0) == 0 ||
          e.rfind("refused", 0) == 0)
        out.push_back(e);
    return out;
  }
  size_t Count(const std::string& command) const {
    const auto c = server.Commands();
    return static_cast<size_t>(std::count(c.begin(), c.end(), command));
  }

  fw_test::FakeNewsServer server;
  fw::TCPSocket socket;
  Host host;
  news::DownloadSession session{nullptr, socket, news::DownloadProfile{}, host};
};

TEST_F(DownloadSessionTest, KeepsOneMoreRequestInFlightAndMatchesRepliesInOrder) {
  server.AddArticle(7, fw_test::FakeArticle{"", "", "", "430 no such article"});
  // The first reply trickles in: the next request is already on the line while it arrives.
  server.SetDelivery("ARTICLE", {.chunkBytes = 20, .delay = milliseconds(20), .times = 1});
  Start({"1", "7", "2", "3"});
  ASSERT_TRUE(fw_test::RunUntil([&] { return host.idles > 0; }));
  EXPECT_EQ(Arrivals(), (std::vector<std::string>{"arrived 1", "missing 7 430", "arrived 2", "arrived 3"}));
  ASSERT_EQ(host.bodies.size(), 3u);
  EXPECT_EQ(host.bodies[1].rfind("220 ", 0), 0u);
  EXPECT_NE(host.bodies[1].find("line 2 of article 2\r\n.\r\n"), std::string::npos);
  EXPECT_EQ(server.Commands().front(), "GROUP alt.test");
  EXPECT_EQ(session.InFlight(), 0u);
  // Each article arrived with the next request already sent, up to the last.
  EXPECT_EQ(host.inFlightAtArrival, (std::vector<size_t>{1, 1, 0}));
}

// A notice the server sends with nothing asked (an idle timeout) is never taken for the next reply, whether
// it comes apart from the last answer or in the same segment.
struct StrayLineCase {
  const char* name;
  bool sameWrite;  // the notice follows the last answer in one write, as a busy server's segments merge
};
class StrayLineTest : public DownloadSessionTest, public ::testing::WithParamInterface<StrayLineCase> {};

TEST_P(StrayLineTest, AStrayLineIsNotTheAnswerToTheNextRequest) {
  if (GetParam().sameWrite) {
    server.AddArticle(7, fw_test::FakeArticle{"", "", "", "430 no such article\r\n503 idle for too long"});
  } else {
    server.AddArticle(7, fw_test::FakeArticle{"", "", "", "430 no such article"});
    server.SendAfterReply("ARTICLE", "503 idle for too long\r\n");
  }
  Start({"7"});
  ASSERT_TRUE(fw_test::RunUntil([&] { return host.idles > 0 && Has("missing 7 430"); }));
  // The stray line arrives with nothing asked.
  ASSERT_TRUE(fw_test::RunUntil([&] {
    return std::any_of(host.log.begin(), host.log.end(), [](const std::string& line) {
      return line.ends_with(": Ignored: 503 idle for too long");
    });
  }));
  host.wanted = {"2"};
  session.Wake();
  ASSERT_TRUE(fw_test::RunUntil([&] { return Has("arrived 2"); }));
  EXPECT_EQ(Arrivals(), (std::vector<std::string>{"missing 7 430", "arrived 2"}));
}

INSTANTIATE_TEST_SUITE_P(Notices, StrayLineTest,
                         ::testing::Values(StrayLineCase{"Apart", false},
                                           StrayLineCase{"InTheSameWrite", true}),
                         [](const ::testing::TestParamInfo<StrayLineCase>& info) { return info.param.name; });

TEST_F(DownloadSessionTest, ACutConnectionReconnectsAtOnceThenBacksOff) {
  fw_test::ManualTime time;
  server.SetDelivery("ARTICLE", {.dropAfterBytes = 40, .times = 3});
  Start({"1", "2", "3"});
  const auto cut = [&](int connections) {
    return fw_test::RunUntil([&] {
      return server.Connections() == connections && Count("ARTICLE 1") == static_cast<size_t>(connections) &&
             server.WaitForDisconnect(milliseconds(0));
    });
  };
  // The first cut: a new connection at once, without the clock moving; the second waits half a second.
  ASSERT_TRUE(cut(2));
  ASSERT_TRUE(fw_test::RunUntil([&] { return session.BackingOff(); }));
  EXPECT_EQ(server.Connections(), 2);
  time.Advance(499);
  EXPECT_EQ(server.Connections(), 2);
  time.Advance(1);
  // The third waits a second.
  ASSERT_TRUE(cut(3));
  ASSERT_TRUE(fw_test::RunUntil([&] { return session.BackingOff(); }));
  time.Advance(999);
  EXPECT_EQ(server.Connections(), 3);
  time.Advance(1);
  ASSERT_TRUE(fw_test::RunUntil([&] { return host.idles > 0; }));
  EXPECT_EQ(server.Connections(), 4);
  EXPECT_EQ(Arrivals(), (std::vector<std::string>{"arrived 1", "arrived 2", "arrived 3"}));
  EXPECT_TRUE(Has("group again"));
}

TEST_F(DownloadSessionTest, GreetingsThatNeverBecomeALineStopAfterAFewTries) {
  fw_test::ManualTime time;
  server.SetDelivery("GREETING", {.dropAfterBytes = 2});
  Start({"1"});
  // Each broken greeting is followed by a new connection, at once or after the back-off.
  for (int i = 0; i < 20 && !session.Stopped(); ++i) {
    ASSERT_TRUE(fw_test::RunUntil([&] { return session.Stopped() || session.BackingOff(); }));
    if (session.BackingOff()) time.Advance(1000);
  }
  ASSERT_TRUE(session.Stopped());
  EXPECT_EQ(server.Connections(), news::DownloadSession::kMaxBrokenGreetings);
  ASSERT_FALSE(host.events.empty());
  EXPECT_EQ(host.events.back().rfind("stopped: The server closed the connection before its greeting", 0), 0u)
      << host.events.back();
  // The bytes that came are in the log each time.
  EXPECT_EQ(std::count(host.log.begin(), host.log.end(),
                       "News.Error: Error: the greeting never became a whole line: 20"),
            news::DownloadSession::kMaxBrokenGreetings);
  time.Advance(120000);
  EXPECT_EQ(server.Connections(), news::DownloadSession::kMaxBrokenGreetings);
}

// A greeting the server sent but that is not accepted (bytes that are no reply, or a refusal) is in the
// log as it came, made visible, and the retry a minute later says what it answers: the server did reply.
TEST_F(DownloadSessionTest, AGreetingNotAcceptedIsLoggedAndItsRetryNamesIt) {
  struct Case {
    std::string greeting;
    std::string logged;  // the greeting's log entry
    std::string retry;   // the retry's
  };
  const std::vector<Case> cases = {
      {"\x1b[2Jwelcome", "News.DataAvailable connect: Error: the greeting is no reply: \u241b[2Jwelcome",
       "TheTimer: Reconnecting a minute after: \u241b[2Jwelcome"},
      {"400 busy\x07", "News.DataAvailable connect: Error: 400 busy\u2407",
       "TheTimer: Reconnecting a minute after: 400 busy\u2407"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.greeting);
    fw_test::ManualTime time;
    host.events.clear();
    host.log.clear();
    const int before = server.Connections();
    server.SetGreeting(c.greeting);
    Start({"1"});
    ASSERT_TRUE(fw_test::RunUntil([&] { return Has("greeting refused " + c.greeting + "\r\n"); }));
    EXPECT_NE(std::find(host.log.begin(), host.log.end(), c.logged), host.log.end())
        << ::testing::PrintToString(host.log);
    server.SetGreeting("200 welcome back");
    time.Advance(61000);
    session.Tick();
    ASSERT_TRUE(fw_test::RunUntil([&] { return Has("arrived 1"); }));
    EXPECT_EQ(server.Connections(), before + 2);
    EXPECT_NE(std::find(host.log.begin(), host.log.end(), c.retry), host.log.end())
        << ::testing::PrintToString(host.log);
    session.SignOff();
    ASSERT_TRUE(server.WaitForDisconnect(milliseconds(5000)));
  }
}

TEST_F(DownloadSessionTest, ABusyServerIsAskedAgainAMinuteLater) {
  fw_test::ManualTime time;
  server.SetGreeting("400 too many connections, try again later");
  Start({"1"});
  ASSERT_TRUE(fw_test::RunUntil(
      [&] { return Has("greeting refused 400 too many connections, try again later\r\n"); }));
  EXPECT_EQ(host.status, "400 too many connections, try again later");
  time.Advance(30000);
  session.Tick();
  EXPECT_EQ(server.Connections(), 1);
  EXPECT_FALSE(session.Stopped());
  server.SetGreeting("200 welcome back");
  time.Advance(31000);
  session.Tick();
  ASSERT_TRUE(fw_test::RunUntil([&] { return Has("arrived 1"); }));
  EXPECT_EQ(server.Connections(), 2);
}

TEST_F(DownloadSessionTest, RefusedCredentialsStopForGood) {
  fw_test::ManualTime time;
  server.SetAuth({.user = "tester", .password = "secret", .required = true});
  Start({"1"}, "tester", "wrong");
  ASSERT_TRUE(fw_test::RunUntil([&] { return session.Stopped(); }));
  EXPECT_TRUE(Has("stopped credentials: 481 Authentication failed\r\n"));
  time.Advance(120000);
  session.Tick();
  fw_test::RunUntil([] { return false; }, 100);
  EXPECT_EQ(server.Connections(), 1);
}

// A user name answered 281 is logged on without a password (RFC 4643 allows it); a user name or password
// refused with any code but 481, 482 or 502 is a refused log-on, not a refused greeting, and is tried
// again a minute later.
TEST_F(DownloadSessionTest, TheLogOnTakes281ToTheUserNameAndTriesARefusalAgainAMinuteLater) {
  struct Case {
    const char* name;
    fw_test::FakeAuth auth;
    std::string refusal;  // empty: logged on at once
    size_t passwordsSent;
  };
  const fw_test::FakeAuth accepts{.user = "tester", .password = "secret", .required = true};
  const Case cases[] = {
      {"USER answered 281",
       {.user = "tester", .password = "secret", .required = true, .userAlone = true},
       "",
       0},
      {"USER answered 403",
       {.user = "tester", .password = "secret", .required = true, .userReply = "403 Try again later"},
       "403 Try again later",
       1},
      {"PASS answered 403",
       {.user = "tester", .password = "secret", .required = true, .okReply = "403 Try again later"},
       "403 Try again later",
       2},
  };
  fw_test::ManualTime time;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.SetAuth(c.auth);
    server.ClearCommands();
    host.events.clear();
    const int connections = server.Connections();
    Start({"1"}, "tester", "secret");
    if (!c.refusal.empty()) {
      ASSERT_TRUE(fw_test::RunUntil([&] { return Has("log-on refused " + c.refusal + "\r\n"); }));
      EXPECT_EQ(host.status, c.refusal);
      EXPECT_FALSE(session.Stopped());
      EXPECT_FALSE(Has("greeting refused " + c.refusal + "\r\n"));
      server.SetAuth(accepts);
      time.Advance(61000);
      session.Tick();
    }
    ASSERT_TRUE(fw_test::RunUntil([&] { return Has("arrived 1"); }));
    EXPECT_EQ(server.Connections(), connections + (c.refusal.empty() ? 1 : 2));
    EXPECT_EQ(Count("AUTHINFO PASS secret"), c.passwordsSent);
  }
}

TEST_F(DownloadSessionTest, AReplyWithoutAnEndIsCutOffAndTheRunGoesOn) {
  // About five megabytes of lines and never the terminator line: beyond four times the expected
  // thousand bytes plus four megabytes.
  std::string endless = "220 0 <x@test> article\r\n";
  const std::string line(998, 'x');
  while (endless.size() < (5u << 20)) endless += line + "\r\n";
  bool once = true;
  bool held = false;
  std::atomic<bool> gaveUp{false};
  server.SetOverride([&](const std::string& l) -> std::optional<std::string> {
    if (l == "ARTICLE 1" && once) {
      once = false;
      return endless;
    }
    // The next reply would end the endless one: it stays away until the client has given up on it.
    if (l == "ARTICLE 2" && !held) {
      held = true;
      for (int i = 0; i < 60000 && !gaveUp; ++i) std::this_thread::sleep_for(milliseconds(1));
    }
    return std::nullopt;
  });
  Start({"1", "2"});
  ASSERT_TRUE(fw_test::RunUntil(
      [&] {
        if (Has("corrupt 1 220")) gaveUp = true;
        return host.idles > 0 && Has("arrived 2");
      },
      60000))
      << ::testing::PrintToString(host.events) << ::testing::PrintToString(server.Commands())
      << ::testing::PrintToString(host.states);
  EXPECT_EQ(Arrivals(), (std::vector<std::string>{"corrupt 1 220", "arrived 2"}));
  EXPECT_EQ(server.Connections(), 2);
}

TEST_F(DownloadSessionTest, AServerGoingAwayIsAskedTheSameAgain) {
  bool once = true;
  server.SetOverride([&](const std::string& l) -> std::optional<std::string> {
    if (l == "ARTICLE 2" && once) {
      once = false;
      return "400 server shutting down";
    }
    return std::nullopt;
  });
  Start({"1", "2", "3"});
  ASSERT_TRUE(fw_test::RunUntil([&] { return host.idles > 0 && Has("arrived 3"); }));
  EXPECT_EQ(Arrivals(), (std::vector<std::string>{"arrived 1", "arrived 2", "arrived 3"}));
  EXPECT_EQ(server.Connections(), 2);
}

TEST_F(DownloadSessionTest, ARefusedGroupLetsTheToolGoOnOrIsAskedAgainAMinuteLater) {
  fw_test::ManualTime time;
  host.group = "alt.nowhere";
  host.goOnWithoutGroup = true;
  Start({"<a1@test>", "<a2@test>"});
  ASSERT_TRUE(fw_test::RunUntil([&] { return host.idles > 0 && Has("arrived <a2@test>"); }));
  EXPECT_TRUE(Has("group refused 411 No such newsgroup"));
  EXPECT_EQ(Arrivals(), (std::vector<std::string>{"arrived <a1@test>", "arrived <a2@test>"}));

  // A tool that does nothing about it: the same group a minute later, on a new connection.
  session.Stop();
  host.goOnWithoutGroup = false;
  host.events.clear();
  server.ClearCommands();
  Start({"1"});
  ASSERT_TRUE(fw_test::RunUntil(
      [&] { return !host.events.empty() && host.events.back().rfind("group refused", 0) == 0; }));
  server.AddGroup("alt.nowhere", 10, 1, 10);
  time.Advance(61000);
  session.Tick();
  ASSERT_TRUE(fw_test::RunUntil([&] { return Has("arrived 1"); }));
  EXPECT_EQ(server.Commands(),
            (std::vector<std::string>{"GROUP alt.nowhere", "GROUP alt.nowhere", "ARTICLE 1"}));

  // A tool that goes on while its walk waits (nothing to ask yet): it is not left to the minute's
  // retry, and its next Wake is taken up at once, on the same connection.
  session.Stop();
  host.group = "alt.gone";
  host.goOnWithoutGroup = true;
  host.events.clear();
  server.ClearCommands();
  const int connections = server.Connections();
  Start({});
  ASSERT_TRUE(fw_test::RunUntil([&] { return Has("group refused 411 No such newsgroup"); }));
  fw_test::RunUntil([] { return false; }, 100);
  host.wanted = {"<a3@test>"};
  session.Wake();
  ASSERT_TRUE(fw_test::RunUntil([&] { return Has("arrived <a3@test>"); }, 5000));
  EXPECT_EQ(server.Commands(), (std::vector<std::string>{"GROUP alt.gone", "ARTICLE <a3@test>"}));
  EXPECT_EQ(server.Connections(), connections + 1);
}

TEST_F(DownloadSessionTest, AConnectionClosedWhileIdleIsMadeAgainOnlyWhenAsked) {
  // The server answers and then closes, as one with an idle timeout does.
  const std::string reply = "220 1 <a1@test> article\r\n" + Article(1) + ".\r\n";
  server.SetOverride([&](const std::string& l) -> std::optional<std::string> {
    if (l == "ARTICLE 1") return reply;
    return std::nullopt;
  });
  server.SetDelivery("ARTICLE", {.dropAfterBytes = reply.size(), .times = 1});
  Start({"1"});
  ASSERT_TRUE(
      fw_test::RunUntil([&] { return Has("arrived 1") && server.WaitForDisconnect(milliseconds(0)); }));
  fw_test::RunUntil([] { return false; }, 300);
  EXPECT_EQ(server.Connections(), 1);
  host.wanted = {"2"};
  session.Wake();
  ASSERT_TRUE(fw_test::RunUntil([&] { return Has("arrived 2"); }));
  EXPECT_EQ(server.Connections(), 2);
  EXPECT_EQ(server.Commands(),
            (std::vector<std::string>{"GROUP alt.test", "ARTICLE 1", "GROUP alt.test", "ARTICLE 2"}));
}

TEST_F(DownloadSessionTest, SigningOffSendsQuitBeforeTheClose) {
  Start({"1"});
  ASSERT_TRUE(fw_test::RunUntil([&] { return host.idles > 0; }));
  session.SignOff();
  ASSERT_TRUE(server.WaitForDisconnect(std::chrono::seconds(5)));
  ASSERT_FALSE(server.Commands().empty());
  EXPECT_EQ(server.Commands().back(), "QUIT");
  EXPECT_EQ(session.State(), "logged off");
}

TEST(DownloadText, ServerTextIsShownWithVisibleStandIns) {
  struct Case {
    std::string in;
    bool keepLines;
    std::string out;
  };
  const Case cases[] = {
      {"481 Authentication failed\r\n", false, "481 Authentication failed"},
      {"400 busy\x1b[2J now\r\n", false, "400 busy\xe2\x90\x9b[2J now"},
      {"411 a\r\nsecond line\r\n", true, "411 a\nsecond line"},
      {"411 a\r\nb", false,
       "411 a\xe2\x90\x8d\xe2\x90\x8a"
       "b"},
      {"caf\xc3\xa9 ok", false, "caf\xc3\xa9 ok"},
      {"bad \xff\xc3 end", false, "bad \xef\xbf\xbd\xef\xbf\xbd end"},
      {"c1 \xc2\x9b here", false, "c1 \xef\xbf\xbd\xef\xbf\xbd here"},
      {std::string("nul \0 del \x7f", 11), false, "nul \xe2\x90\x80 del \xe2\x90\xa1"},
  };
  for (const Case& c : cases) EXPECT_EQ(news::VisibleText(c.in, c.keepLines), c.out) << c.in;
}

TEST(DownloadText, TheEndOfARunSaysWhatWasNotMade) {
  const std::string none = "No file created. Old posts may have expired from the server.";
  struct Case {
    news::RunCounts counts;
    std::string text;
  };
  const Case cases[] = {
      {{.created = 3}, "All done!"},
      {{.alreadyThere = 2}, "All done! Every file was in the Download folder already."},
      {{}, none},
      {{.incomplete = 1, .articlesMissing = 2},
       none + " 2 articles missing on the server; 1 file incomplete."},
      {{.created = 1, .incomplete = 1, .articlesMissing = 1},
       "Done, 1 file created; 1 article missing on the server; 1 file incomplete."},
      {{.failed = 1},
       "Done, 0 files created; 1 file could not be decoded (the parts stay in the parts folder)."},
      // Articles the server lacks are told apart from those it refused or sent without an end, and a
      // file whose damaged parts were deleted does not claim its parts stay.
      {{.incomplete = 2, .articlesMissing = 1, .articlesFailed = 2},
       none + " 1 article missing on the server; 2 articles refused or sent without an end; 2 files "
              "incomplete."},
      {{.incomplete = 1, .articlesFailed = 1},
       none + " 1 article refused or sent without an end; 1 file incomplete."},
      {{.damaged = 1},
       "Done, 0 files created; 1 file could not be decoded (its damaged parts will be fetched "
       "again)."},
      {{.created = 1, .failed = 1, .damaged = 2},
       "Done, 1 file created; 1 file could not be decoded (the parts stay in the parts folder); 2 files "
       "could "
       "not be decoded (their damaged parts will be fetched again)."},
      {{.incomplete = 2, .partsUnwritten = 4},
       "Done, 0 files created; 2 files incomplete; 4 part files could not be written."},
      // An article another post holds now is no sign of old posts expiring.
      {{.incomplete = 1, .articlesOtherPosts = 1},
       "Done, 0 files created; 1 article was another post's (the group's numbers changed: choose Reset "
       "This Group, scan the group and download the files again); 1 file incomplete."},
      {{.created = 1, .incomplete = 2, .articlesMissing = 1, .articlesOtherPosts = 2},
       "Done, 1 file created; 1 article missing on the server; 2 articles were other posts' (the group's "
       "numbers changed: choose Reset This Group, scan the group and download the files again); 2 files "
       "incomplete."},
  };
  for (const Case& c : cases) EXPECT_EQ(news::EndOfRunText(c.counts), c.text);
  // A tool that tells the articles not fetched as posts with errors, before the files it did not make.
  news::EndOfRunWords posts;
  posts.allThere = " Every file was done or in the downloads folder already.";
  posts.incomplete = "left incomplete";
  posts.postsWithErrors = true;
  posts.renumbered = news::RenumberedAdvice("make the job again");
  const Case postCases[] = {
      {{}, "All done!"},
      {{.created = 1, .alreadyThere = 1}, "All done!"},
      {{.alreadyThere = 2}, "All done! Every file was done or in the downloads folder already."},
      {{.articlesMissing = 1000, .articlesFailed = 234}, "All done, but with errors on 1,234 posts."},
      {{.incomplete = 2, .articlesMissing = 1, .articlesFailed = 1},
       "Done, but with errors on 2 posts; 2 files left incomplete."},
      {{.failed = 1}, "Done, but 1 file could not be decoded (the parts stay in the parts folder)."},
      {{.damaged = 1}, "Done, but 1 file could not be decoded (its damaged parts will be fetched again)."},
      {{.unusableNames = 1}, "Done, but 1 file name cannot be used in the downloads folder."},
      {{.created = 2, .failed = 1, .incomplete = 1, .partsUnwritten = 3, .damaged = 2, .unusableNames = 2},
       "Done, but 1 file could not be decoded (the parts stay in the parts folder); 2 files could not be "
       "decoded (their damaged parts will be fetched again); 2 file names cannot be used in the downloads "
       "folder; 1 file left incomplete; 3 part files could not be written."},
      {{.incomplete = 1, .articlesMissing = 1, .articlesOtherPosts = 1},
       "Done, but with errors on 1 posts; 1 article was another post's (the group's numbers changed: choose "
       "Reset This Group, scan the group and make the job again); 1 file left incomplete."},
  };
  for (const Case& c : postCases) EXPECT_EQ(news::EndOfRunText(c.counts, posts), c.text);
  EXPECT_EQ(news::EndOfRunText({.unusableNames = 2}),
            "Done, 0 files created; 2 file names cannot be used in the downloads folder.");
  EXPECT_EQ(news::ArticleReplyCap(1000), 4000 + (4 << 20));
  EXPECT_EQ(news::ArticleReplyCap(0), int64_t{256} << 20);
}

}  // namespace
