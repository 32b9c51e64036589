// The fake news server is what every session test stands on, so it is checked here with plain POSIX
// client sockets, independent of the framework's socket.
#include "support/FakeNewsServer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "support/Encoders.h"
#include "support/HeldPort.h"

namespace fw_test {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// Blocking client; every read gives up after 10 s so a broken server fails the test instead of hanging.
class Client final {
 public:
  explicit Client(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~Client() { ::close(fd_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool Connected() const { return connected_; }
  void Send(const std::string& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

  // A line without CR LF; nullopt at end of stream.
  std::optional<std::string> Line() {
    size_t lf;
    while ((lf = in_.find('\n')) == std::string::npos)
      if (!Fill()) return std::nullopt;
    std::string line = in_.substr(0, lf > 0 && in_[lf - 1] == '\r' ? lf - 1 : lf);
    in_.erase(0, lf + 1);
    return line;
  }
  std::string Command(const std::string& line) {
    Send(line + "\r\n");
    return Line().value_or("<closed>");
  }
  // Raw bytes of a multi-line block up to and including the terminating ".\r\n".
  std::string Block() {
    size_t end;
    while ((end = FindTerminator()) == std::string::npos)
      if (!Fill()) return std::exchange(in_, "");
    std::string block = in_.substr(0, end);
    in_.erase(0, end);
    return block;
  }
  // Everything until the server closes.
  std::string Rest() {
    while (Fill()) {
    }
    return std::exchange(in_, "");
  }

 private:
  size_t FindTerminator() const {
    if (in_.rfind(".\r\n", 0) == 0) return 3;
    size_t pos = in_.find("\r\n.\r\n");
    return pos == std::string::npos ? pos : pos + 5;
  }
  bool Fill() {
    char buf[65536];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return false;
    in_.append(buf, static_cast<size_t>(n));
    return true;
  }

  int fd_;
  bool connected_ = false;
  std::string in_;
};

TEST(FakeNewsServer, GreetingVariants) {
  struct Case {
    std::string greeting;
    bool closes;
  } cases[] = {{"200 ready, posting ok", false},
               {"201 ready, no posting", false},
               {"400 service temporarily unavailable", true},
               {"502 access denied", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.greeting);
    FakeNewsServer server;
    server.SetGreeting(c.greeting);
    Client client(server.Port());
    ASSERT_TRUE(client.Connected());
    EXPECT_EQ(client.Line(), c.greeting);
    if (c.closes) {
      EXPECT_EQ(client.Line(), std::nullopt);
    } else {
      EXPECT_EQ(client.Command("QUIT"), "205 closing connection");
      EXPECT_EQ(client.Line(), std::nullopt);
    }
  }
}

TEST(FakeNewsServer, AuthInfoVariants) {
  FakeAuth strict;
  strict.user = "tester";
  strict.password = "secret";
  strict.required = true;
  FakeAuth userOnly = strict;
  userOnly.userAlone = true;
  FakeAuth rejectsUser = strict;
  rejectsUser.userReply = "481 No such user";

  struct Case {
    const char* what;
    std::optional<FakeAuth> auth;
    std::vector<std::pair<std::string, std::string>> exchange;  // command, expected reply code
  } cases[] = {
      {"right user and password",
       strict,
       {{"GROUP alt.test", "480"},
        {"AUTHINFO USER tester", "381"},
        {"AUTHINFO PASS secret", "281"},
        {"GROUP alt.test", "211"}}},
      {"wrong password",
       strict,
       {{"AUTHINFO USER tester", "381"}, {"AUTHINFO PASS wrong", "481"}, {"GROUP alt.test", "480"}}},
      {"wrong user", strict, {{"AUTHINFO USER other", "381"}, {"AUTHINFO PASS secret", "481"}}},
      {"PASS without USER", strict, {{"AUTHINFO PASS secret", "482"}, {"GROUP alt.test", "480"}}},
      {"USER alone is enough", userOnly, {{"AUTHINFO USER tester", "281"}, {"GROUP alt.test", "211"}}},
      {"scripted USER refusal", rejectsUser, {{"AUTHINFO USER tester", "481"}}},
      {"no auth configured accepts anyone",
       std::nullopt,
       {{"GROUP alt.test", "211"}, {"AUTHINFO USER x", "381"}, {"AUTHINFO PASS y", "281"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeNewsServer server;
    server.AddGroup("alt.test", 3, 1, 3);
    if (c.auth) server.SetAuth(*c.auth);
    Client client(server.Port());
    ASSERT_TRUE(client.Line().has_value());
    for (const auto& [command, code] : c.exchange)
      EXPECT_EQ(client.Command(command).substr(0, 3), code) << command;
  }
}

TEST(FakeNewsServer, LargeListArrivesComplete) {
  constexpr uint64_t kGroups = 300000;
  FakeNewsServer server;
  server.SetList(kGroups, [](uint64_t i) {
    return i == 5 ? std::string(".dot.group 1 1 y")
                  : "alt.group." + std::to_string(i) + " 0000000010 0000000001 y";
  });
  Client client(server.Port());
  client.Line();
  EXPECT_EQ(client.Command("LIST"), "215 list of newsgroups follows");
  uint64_t count = 0;
  std::string last;
  for (;;) {
    std::optional<std::string> line = client.Line();
    ASSERT_TRUE(line.has_value()) << "listing cut off after " << count << " lines";
    if (*line == ".") break;
    if (count == 5) {
      EXPECT_EQ(*line, "..dot.group 1 1 y");
    }
    last = *line;
    ++count;
  }
  EXPECT_EQ(count, kGroups);
  EXPECT_EQ(last, "alt.group.299999 0000000010 0000000001 y");
  EXPECT_EQ(client.Command("LIST OVERVIEW.FMT").substr(0, 3), "503");
}

TEST(FakeNewsServer, NewGroupsAndGroup) {
  FakeNewsServer server;
  server.SetNewGroupsLines({"alt.new.one 5 1 y", "alt.new.two 0 1 m"});
  server.AddGroup("alt.binaries.test", 11, 1, 11);
  Client client(server.Port());
  client.Line();
  client.Send("NEWGROUPS 240101 000000\r\n");
  EXPECT_EQ(client.Block(),
            "231 list of new newsgroups follows\r\nalt.new.one 5 1 y\r\nalt.new.two 0 1 m\r\n.\r\n");
  EXPECT_EQ(client.Command("GROUP alt.binaries.test"), "211 11 1 11 alt.binaries.test");
  EXPECT_EQ(client.Command("GROUP alt.missing"), "411 No such newsgroup");
}

TEST(FakeNewsServer, XoverRanges) {
  FakeNewsServer server;
  server.AddGroup("alt.test", 100, 1, 100);
  for (int n : {2, 3, 5, 9}) server.AddOverview(n, std::to_string(n) + "\tsubject " + std::to_string(n));
  server.SetOverviewRange(20, 22, [](uint64_t i) { return std::to_string(20 + i) + "\tgenerated"; });
  Client client(server.Port());
  client.Line();
  EXPECT_EQ(client.Command("XOVER 1-3").substr(0, 3), "412");
  client.Command("GROUP alt.test");
  struct Case {
    std::string range;
    std::string lines;
  } cases[] = {
      {"2-5", "2\tsubject 2\r\n3\tsubject 3\r\n5\tsubject 5\r\n"},
      {"3", "3\tsubject 3\r\n"},
      {"4", ""},
      {"9-", "9\tsubject 9\r\n20\tgenerated\r\n21\tgenerated\r\n22\tgenerated\r\n"},
      {"21-30", "21\tgenerated\r\n22\tgenerated\r\n"},
      {"50-60", ""},
  };
  for (const Case& c : cases) {
    client.Send("XOVER " + c.range + "\r\n");
    EXPECT_EQ(client.Block(), "224 Overview information follows\r\n" + c.lines + ".\r\n") << c.range;
  }
  EXPECT_EQ(client.Command("XOVER 1-x").substr(0, 3), "501");
}

TEST(FakeNewsServer, ArticleByNumberAndMessageId) {
  std::string body = "=ybegin line=128\r\n.leading dot\r\nNUL\0and\xff high\r\n..two\r\n"s;
  ArticleHeaders h;
  h.subject = "test";
  h.messageId = "<a1@drovana.test>";
  h.date = "Mon, 01 Jan 2024 00:00:00 +0000";
  std::string whole = BuildArticle(h, body);
  std::string head = whole.substr(0, whole.find("\r\n\r\n") + 2);

  FakeNewsServer server;
  server.AddGroup("alt.test", 3, 1, 3);
  server.AddArticle(1, whole);
  server.AddArticle(2, FakeArticle{"<gone@x>", "", "", "503 Timeout while reading article"});
  Client client(server.Port());
  client.Line();
  EXPECT_EQ(client.Command("ARTICLE 1").substr(0, 3), "412");
  client.Command("GROUP alt.test");

  client.Send("ARTICLE 1\r\n");
  EXPECT_EQ(client.Block(), "220 1 <a1@drovana.test>\r\n" + DotStuff(whole) + ".\r\n");
  client.Send("ARTICLE <a1@drovana.test>\r\n");
  EXPECT_EQ(client.Block(), "220 0 <a1@drovana.test>\r\n" + DotStuff(whole) + ".\r\n");
  client.Send("BODY 1\r\n");
  EXPECT_EQ(client.Block(), "222 1 <a1@drovana.test>\r\n" + DotStuff(body) + ".\r\n");
  client.Send("HEAD 1\r\n");
  EXPECT_EQ(client.Block(), "221 1 <a1@drovana.test>\r\n" + head + ".\r\n");

  EXPECT_EQ(client.Command("ARTICLE 3"), "423 No such article number 3");
  EXPECT_EQ(client.Command("ARTICLE <missing@x>"), "430 No such article");
  EXPECT_EQ(client.Command("ARTICLE 2"), "503 Timeout while reading article");
  EXPECT_EQ(client.Command("ARTICLE <gone@x>"), "503 Timeout while reading article");
}

TEST(FakeNewsServer, ChunkedAndSlowRepliesArriveIntact) {
  std::string body = YEncSingle("c.bin", RandomBytes(3000, 5));
  FakeNewsServer server;
  server.AddGroup("alt.test", 1, 1, 1);
  server.AddArticle(1, FakeArticle{"<c@x>", "Subject: c\r\n", body, std::nullopt});
  Client client(server.Port());
  client.Line();
  client.Command("GROUP alt.test");
  client.Send("ARTICLE 1\r\n");
  const std::string whole = client.Block();

  const std::pair<size_t, std::chrono::milliseconds> deliveries[] = {
      {1, 0ms}, {7, 0ms}, {1000, 1ms}, {0, 5ms}};
  for (const auto& [chunk, delay] : deliveries) {
    Delivery d;
    d.chunkBytes = chunk;
    d.delay = delay;
    SCOPED_TRACE(testing::Message() << "chunk " << d.chunkBytes << " delay " << d.delay.count());
    server.SetDelivery("ARTICLE", d);
    client.Send("ARTICLE 1\r\n");
    EXPECT_EQ(client.Block(), whole);
  }
}

TEST(FakeNewsServer, DropCutsTheReplyAndTheNextConnectionIsServed) {
  FakeNewsServer server;
  server.AddGroup("alt.test", 1, 1, 1);
  server.AddArticle(1, FakeArticle{"<d@x>", "Subject: d\r\n", std::string(5000, 'x') + "\r\n", std::nullopt});
  for (size_t chunk : {size_t{0}, size_t{4}}) {
    SCOPED_TRACE(chunk);
    Delivery drop;
    drop.chunkBytes = chunk;
    drop.dropAfterBytes = 50;
    drop.times = 1;
    server.SetDelivery("ARTICLE", drop);
    {
      Client client(server.Port());
      client.Line();
      client.Command("GROUP alt.test");
      client.Send("ARTICLE 1\r\n");
      std::string got = client.Rest();
      EXPECT_EQ(got.size(), 50u);
      EXPECT_EQ(got.rfind("220 1 <d@x>\r\nSubject: d\r\n\r\nxxx", 0), 0u);
    }
    Client again(server.Port());
    ASSERT_EQ(again.Line()->substr(0, 3), "200");
    again.Command("GROUP alt.test");
    again.Send("ARTICLE 1\r\n");
    EXPECT_EQ(again.Block(), "220 1 <d@x>\r\nSubject: d\r\n\r\n" + std::string(5000, 'x') + "\r\n.\r\n");
  }
  EXPECT_EQ(server.Connections(), 4);
}

TEST(FakeNewsServer, DropDuringGreeting) {
  FakeNewsServer server;
  server.SetGreeting("200 a long greeting line");
  Delivery d;
  d.dropAfterBytes = 5;
  server.SetDelivery("GREETING", d);
  Client client(server.Port());
  EXPECT_EQ(client.Rest(), "200 a");
}

TEST(FakeNewsServer, SilenceAnswersNothingButKeepsTheConnection) {
  FakeNewsServer server;
  server.AddGroup("alt.one", 1, 1, 1);
  server.AddGroup("alt.two", 2, 1, 2);
  Delivery silent;
  silent.silent = true;
  silent.times = 1;
  server.SetDelivery("GROUP", silent);
  Client client(server.Port());
  client.Line();
  client.Send("GROUP alt.one\r\n");
  // The first reply never comes, so the next line read is the answer to the second command.
  EXPECT_EQ(client.Command("GROUP alt.two"), "211 2 1 2 alt.two");
}

TEST(FakeNewsServer, UnsolicitedLines) {
  FakeNewsServer server;
  server.AddGroup("alt.test", 1, 1, 1);
  server.SendNow("100 before anything\r\n");
  server.SendAfterReply("GROUP", "199 after group\r\n");
  Client client(server.Port());
  EXPECT_EQ(client.Line()->substr(0, 3), "200");
  EXPECT_EQ(client.Line(), "100 before anything");
  EXPECT_EQ(client.Command("GROUP alt.test"), "211 1 1 1 alt.test");
  EXPECT_EQ(client.Line(), "199 after group");
  EXPECT_EQ(client.Command("GROUP alt.test"), "211 1 1 1 alt.test");  // one-shot
  server.SendNow("400 shutting down\r\n");
  EXPECT_EQ(client.Line(), "400 shutting down");
}

TEST(FakeNewsServer, RecordsExactCommandLines) {
  FakeNewsServer server;
  Client client(server.Port());
  client.Line();
  client.Send("group  alt.test \r\nAUTHINFO PASS s3cret\r\nBARE LF\nMODE READER\r\n");
  ASSERT_TRUE(server.WaitForCommands(4, 10s));
  EXPECT_EQ(server.Commands(),
            (std::vector<std::string>{"group  alt.test ", "AUTHINFO PASS s3cret", "BARE LF", "MODE READER"}));
  for (int i = 0; i < 4; ++i) client.Line();
  server.ClearCommands();
  EXPECT_TRUE(server.Commands().empty());
  EXPECT_EQ(client.Command("NOSUCH").substr(0, 3), "500");
  EXPECT_EQ(server.Commands(), std::vector<std::string>{"NOSUCH"});
}

TEST(FakeNewsServer, OverrideAnswersFirst) {
  FakeNewsServer server;
  server.AddGroup("alt.test", 1, 1, 1);
  server.SetOverride([](const std::string& line) -> std::optional<std::string> {
    if (line == "DATE") return "111 20240101000000";
    if (line == "GROUP alt.test") return "503 program fault\r\n";
    return std::nullopt;
  });
  Client client(server.Port());
  client.Line();
  EXPECT_EQ(client.Command("DATE"), "111 20240101000000");
  EXPECT_EQ(client.Command("GROUP alt.test"), "503 program fault");
  EXPECT_EQ(client.Command("GROUP alt.other"), "411 No such newsgroup");
}

TEST(FakeNewsServer, StopsWhileAReplyIsStalled) {
  auto server = std::make_unique<FakeNewsServer>();
  server->SetList(10, [](uint64_t) { return "alt.x 1 1 y"; });
  Delivery stalled;
  stalled.chunkBytes = 5;
  stalled.delay = 1h;
  server->SetDelivery("LIST", stalled);
  Client client(server->Port());
  client.Line();
  client.Send("LIST\r\n");
  ASSERT_TRUE(server->WaitForCommands(1, 10s));
  server.reset();  // must not wait for the hour
  EXPECT_EQ(client.Rest(), "");
}

// A server that goes away and comes back on its port: meanwhile connections are refused and no other
// socket can bind the port, so the server's return never finds it taken.
TEST(FakeNewsServer, ComesBackOnAPortHeldMeanwhile) {
  auto server = std::make_unique<FakeNewsServer>();
  const HeldPort held(server->Port());
  server.reset();
  EXPECT_FALSE(Client(held.Port()).Connected());
  // Neither a plain socket nor one that asks to reuse the address (as Qt's servers do) gets the port.
  for (const bool reuseAddress : {false, true}) {
    const int other = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    if (reuseAddress) ::setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(held.Port());
    EXPECT_NE(::bind(other, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0)
        << "the port was free to take, SO_REUSEADDR " << reuseAddress;
    ::close(other);
  }
  server = std::make_unique<FakeNewsServer>(held.Port());
  Client client(held.Port());
  ASSERT_TRUE(client.Connected());
  EXPECT_EQ(client.Line(), "200 drovana fake news server ready (posting ok)");
  // The program-wide refusing port refuses as well.
  EXPECT_FALSE(Client(RefusingPort()).Connected());
}

// A server asked for a port where another already listens does not share its connections with it.
TEST(FakeNewsServer, RefusesAPortWhereAServerListens) {
  FakeNewsServer first;
  first.SetGreeting("200 the first");
  EXPECT_THROW(FakeNewsServer second(first.Port()), std::runtime_error);
  Client client(first.Port());
  ASSERT_TRUE(client.Connected());
  EXPECT_EQ(client.Line(), "200 the first");
}

}  // namespace
}  // namespace fw_test
