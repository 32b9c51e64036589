#include "framework/TCPSocket.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "framework/Application.h"
#include "framework/Window.h"
#include "support/HeldPort.h"
#include "support/LoopbackServer.h"
#include "support/TestApp.h"

namespace {

using fw::TCPSocket;
using fw_test::LoopbackServer;

constexpr int kWaitMs = 10000;

// Records every event of one socket in order, as "connected", "data:<buffer at that moment>", "error:<code>".
class TCPSocketTest : public ::testing::Test {
 protected:
  void SetUp() override { fw_test::EnsureApp(); }

  void Watch(TCPSocket& s) {
    s.Connected = [this] { events.push_back("connected"); };
    s.DataAvailable = [this, &s] { events.push_back("data:" + s.Lookahead()); };
    s.Error = [this](int code) {
      events.push_back("error:" + std::to_string(code));
      ++errors;
    };
  }

  void Connect(TCPSocket& s, int port) {
    s.SetAddress("127.0.0.1");
    s.SetPort(port);
    s.Connect();
  }

  bool WaitForError() {
    return fw_test::RunUntil([this] { return errors > 0; }, kWaitMs);
  }

  std::vector<std::string> events;
  int errors = 0;
};

TEST_F(TCPSocketTest, ReplyArrivingInPiecesIsReadableWholeAndLookaheadDoesNotConsume) {
  const std::vector<std::string> pieces = {"2", "11 3 1 3 alt.test", std::string("\r\n\0x", 4)};
  LoopbackServer server([&](LoopbackServer::Connection& c) {
    if (c.ReadUntil("\r\n") != "GROUP alt.test\r\n") return;
    // One piece per Release, so the client sees each arrival on its own.
    for (const auto& p : pieces)
      if (!c.WaitRelease() || !c.Send(p)) return;
    c.WaitRelease();
  });

  TCPSocket s;
  Watch(s);
  s.Connected = [&] {
    events.push_back("connected");
    s.Write("GROUP alt.test\r\n");
    server.Release();
  };
  s.DataAvailable = [&] {
    events.push_back("data:" + s.Lookahead());
    server.Release();
  };
  Connect(s, server.Port());

  const std::string whole = pieces[0] + pieces[1] + pieces[2];
  ASSERT_TRUE(fw_test::RunUntil([&] { return s.Lookahead() == whole; }, kWaitMs));
  ASSERT_TRUE(fw_test::RunUntil([&] { return events.size() == 1 + pieces.size(); }, kWaitMs));
  EXPECT_EQ(events[0], "connected");
  EXPECT_EQ(events[1], "data:2");
  EXPECT_EQ(events[2], "data:211 3 1 3 alt.test");
  EXPECT_EQ(events[3], "data:" + whole);
  EXPECT_TRUE(s.IsConnected());
  EXPECT_EQ(s.BytesAvailable(), whole.size());

  EXPECT_EQ(s.Read(3), "211");
  EXPECT_EQ(s.Lookahead(), whole.substr(3));
  EXPECT_EQ(s.ReadAll(), whole.substr(3));
  EXPECT_EQ(s.BytesAvailable(), 0u);
  EXPECT_EQ(errors, 0);
}

// The remote side closes with data still unread. The handler never reads it: it must be told about the
// data once, then about the close, and the data stays readable afterwards.
struct RemoteCloseCase {
  const char* name;
  bool closeAtOnce;  // close right after sending, or only after the client has seen the data
  friend void PrintTo(const RemoteCloseCase& c, std::ostream* os) { *os << c.name; }
};

class TCPSocketRemoteCloseTest : public TCPSocketTest,
                                 public ::testing::WithParamInterface<RemoteCloseCase> {};

TEST_P(TCPSocketRemoteCloseTest, PendingDataIsDeliveredBeforeErrorAndStaysReadable) {
  const bool closeAtOnce = GetParam().closeAtOnce;
  LoopbackServer server([&](LoopbackServer::Connection& c) {
    c.Send("205 closing connection\r\n");
    if (!closeAtOnce) c.WaitRelease();
  });

  TCPSocket s;
  Watch(s);
  s.DataAvailable = [&] {
    events.push_back("data:" + s.Lookahead());
    server.Release();
  };
  Connect(s, server.Port());

  ASSERT_TRUE(WaitForError());
  const std::vector<std::string> expected = {"connected", "data:205 closing connection\r\n", "error:102"};
  EXPECT_EQ(events, expected);
  EXPECT_FALSE(s.IsConnected());
  EXPECT_EQ(s.LastErrorCode(), 102);
  EXPECT_EQ(s.ReadAll(), "205 closing connection\r\n");
}

INSTANTIATE_TEST_SUITE_P(Close, TCPSocketRemoteCloseTest,
                         ::testing::Values(RemoteCloseCase{"AtOnce", true},
                                           RemoteCloseCase{"AfterDataWasSeen", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A handler that opens a message box runs a nested event loop; data arriving meanwhile (here followed by
// the server's close) must be buffered, must not re-enter the handler, and must be announced once the
// handler returns, before the close.
TEST_F(TCPSocketTest, DataArrivingWhileHandlerSitsInNestedLoopIsDeliveredAfterwardsBeforeTheClose) {
  LoopbackServer server([&](LoopbackServer::Connection& c) {
    c.Send("first\r\n");
    if (c.WaitRelease()) c.Send("second\r\n");
  });

  TCPSocket s;
  Watch(s);
  int depth = 0;
  int maxDepth = 0;
  int calls = 0;
  bool sawAllInsideBox = false;
  s.DataAvailable = [&] {
    ++calls;
    maxDepth = std::max(maxDepth, ++depth);
    events.push_back("data:" + s.Lookahead());
    if (calls == 1) {
      server.Release();
      // The "message box".
      sawAllInsideBox = fw::ProcessEventsUntil(
          [&] { return s.Lookahead().find("second") != std::string::npos && !s.IsConnected(); }, kWaitMs);
      // It stays up a moment longer: whatever the arrivals queued runs inside it too.
      fw::DoEvents();
    }
    --depth;
  };
  Connect(s, server.Port());

  ASSERT_TRUE(WaitForError());
  EXPECT_TRUE(sawAllInsideBox);
  EXPECT_EQ(maxDepth, 1);
  const std::vector<std::string> expected = {"connected", "data:first\r\n", "data:first\r\nsecond\r\n",
                                             "error:102"};
  EXPECT_EQ(events, expected);
}

struct ConnectFailureCase {
  const char* name;
  std::string address;
  int port;  // 0: a loopback port nothing listens on
  int code;
  friend void PrintTo(const ConnectFailureCase& c, std::ostream* os) { *os << c.name; }
};

class TCPSocketConnectFailureTest : public TCPSocketTest,
                                    public ::testing::WithParamInterface<ConnectFailureCase> {};

TEST_P(TCPSocketConnectFailureTest, ReportsTheMappedCode) {
  const auto& c = GetParam();
  TCPSocket s;
  Watch(s);
  s.SetAddress(c.address);
  s.SetPort(c.port ? c.port : fw_test::RefusingPort());
  s.Connect();
  EXPECT_TRUE(events.empty()) << "events come from the event loop, never from inside Connect";

  ASSERT_TRUE(WaitForError());
  EXPECT_EQ(events, std::vector<std::string>{"error:" + std::to_string(c.code)});
  EXPECT_EQ(s.LastErrorCode(), c.code);
  EXPECT_FALSE(s.IsConnected());
}

INSTANTIATE_TEST_SUITE_P(
    Codes, TCPSocketConnectFailureTest,
    ::testing::Values(ConnectFailureCase{"Refused", "127.0.0.1", 0, 102},
                      // Qt refuses a name with spaces before any lookup, so no query leaves the machine.
                      ConnectFailureCase{"HostNotFound", "no such host", 119, 103},
                      ConnectFailureCase{"NegativePort", "127.0.0.1", -1, 107},
                      ConnectFailureCase{"PortTooLarge", "127.0.0.1", 65536, 107}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TCPSocketTest, CloseByCodeRaisesNoErrorKeepsTheBufferAndTheObjectReconnects) {
  LoopbackServer server([&](LoopbackServer::Connection& c) {
    const bool first = server.SessionsDone() == 0;
    c.Send(first ? "200 first\r\n" : "200 second\r\n");
    // The first session outlives the client's Close, then closes its side too.
    c.WaitRelease();
  });

  TCPSocket s;
  Watch(s);
  Connect(s, server.Port());
  ASSERT_TRUE(fw_test::RunUntil([&] { return s.BytesAvailable() > 0; }, kWaitMs));
  s.Close();
  EXPECT_FALSE(s.IsConnected());
  EXPECT_EQ(s.Lookahead(), "200 first\r\n");
  server.Release();
  ASSERT_TRUE(fw_test::RunUntil([&] { return server.SessionsDone() == 1; }, kWaitMs));

  events.clear();
  Connect(s, server.Port());
  EXPECT_EQ(s.BytesAvailable(), 0u) << "Connect starts with an empty buffer";
  ASSERT_TRUE(fw_test::RunUntil([&] { return s.Lookahead() == "200 second\r\n"; }, kWaitMs));
  ASSERT_TRUE(fw_test::RunUntil([&] { return events.size() >= 2; }, kWaitMs));
  EXPECT_EQ(events, (std::vector<std::string>{"connected", "data:200 second\r\n"}));
  EXPECT_EQ(errors, 0);

  // Reconnecting while connected drops the old connection silently as well. The server answers the new
  // connection once it has let go of the previous one.
  events.clear();
  Connect(s, server.Port());
  EXPECT_EQ(s.BytesAvailable(), 0u);
  server.Release();
  ASSERT_TRUE(
      fw_test::RunUntil([&] { return s.Lookahead() == "200 second\r\n" && events.size() >= 2; }, kWaitMs));
  EXPECT_EQ(events, (std::vector<std::string>{"connected", "data:200 second\r\n"}));
  EXPECT_EQ(errors, 0);
  server.Release();
}

TEST_F(TCPSocketTest, LargeBinaryReplyIsBufferedIntact) {
  std::string payload(5 * 1024 * 1024, '\0');
  uint32_t x = 2463534242u;
  for (char& ch : payload) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    ch = static_cast<char>(x);
  }
  LoopbackServer server([&](LoopbackServer::Connection& c) { c.Send(payload); });

  TCPSocket s;
  Watch(s);
  s.DataAvailable = [&] {
    // What the watchdogs do: peek at the ends of the buffer without copying it.
    const std::string& b = s.Lookahead();
    events.push_back(b.substr(0, 3) + b.substr(b.size() > 5 ? b.size() - 5 : 0));
  };
  Connect(s, server.Port());

  ASSERT_TRUE(WaitForError());
  EXPECT_EQ(events.back(), "error:102");
  ASSERT_EQ(s.BytesAvailable(), payload.size());
  EXPECT_TRUE(s.Lookahead() == payload);
  EXPECT_TRUE(s.ReadAll() == payload);
  EXPECT_EQ(s.BytesAvailable(), 0u);
}

TEST_F(TCPSocketTest, HandlerMayDestroyTheSocket) {
  LoopbackServer server([&](LoopbackServer::Connection& c) {
    c.Send("x");
    c.WaitRelease();
    c.Send("more");
  });
  auto s = std::make_unique<TCPSocket>();
  bool destroyed = false;
  s->DataAvailable = [&] {
    s.reset();
    destroyed = true;
  };
  s->Error = [&](int) { ADD_FAILURE() << "no events after destruction"; };
  Connect(*s, server.Port());
  ASSERT_TRUE(fw_test::RunUntil([&] { return destroyed; }, kWaitMs));
  server.Release();
  ASSERT_TRUE(fw_test::RunUntil([&] { return server.SessionsDone() == 1; }, kWaitMs));
}

TEST_F(TCPSocketTest, ClosingOwnerWindowClosesTheSocketWithoutEvents) {
  LoopbackServer server([&](LoopbackServer::Connection& c) {
    c.Send("hello");
    c.WaitRelease();
  });
  auto* w = new fw::Window("SocketOwner");
  TCPSocket s(w);
  Watch(s);
  Connect(s, server.Port());
  ASSERT_TRUE(fw_test::RunUntil([&] { return s.BytesAvailable() > 0 && !events.empty(); }, kWaitMs));
  events.clear();
  w->Close();
  EXPECT_FALSE(s.IsConnected());
  EXPECT_FALSE(s.DataAvailable);
  EXPECT_FALSE(s.Error);
  server.Release();
  ASSERT_TRUE(fw_test::RunUntil([&] { return server.SessionsDone() == 1; }, kWaitMs));
  EXPECT_TRUE(events.empty());
}

}  // namespace

namespace {

// A header-scan style reader: lines cut at every possible point across arrivals, mixed with the older
// calls, must come out whole and in order, with a partial line left for the next event.
TEST_F(TCPSocketTest, TakeLineAndTakeReadAcrossArrivalsWithoutLosingOrRepeatingBytes) {
  std::string reply = "224 overview follows\r\n";
  for (int i = 0; i < 3000; ++i)
    reply += std::to_string(i) + "\tsubject " + std::string(i % 37, 's') + "\r\n";
  reply += "bare lf line\n.\r\n";
  LoopbackServer server([&](LoopbackServer::Connection& c) {
    // Pieces of growing odd sizes, so line ends and CR LF pairs fall on every kind of boundary.
    size_t at = 0;
    for (size_t n = 1; at < reply.size(); n = n * 3 % 4093 + 1) {
      if (!c.Send(reply.substr(at, n))) return;
      at += n;
    }
    c.WaitRelease();
  });

  TCPSocket s;
  Watch(s);
  std::vector<std::string> lines;
  bool ended = false;
  s.DataAvailable = [&] {
    std::string_view line;
    while (!ended && s.TakeLine(line)) {
      lines.emplace_back(line);
      ended = line == ".";
    }
  };
  Connect(s, server.Port());
  ASSERT_TRUE(fw_test::RunUntil([&] { return ended; }, kWaitMs));

  std::vector<std::string> expected;
  for (size_t at = 0; at < reply.size();) {
    const size_t lf = reply.find('\n', at);
    std::string l = reply.substr(at, lf - at);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    expected.push_back(l);
    at = lf + 1;
  }
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(s.BytesAvailable(), 0u);
  server.Release();
}

TEST_F(TCPSocketTest, SpansAndOlderCallsShareOneReadPosition) {
  LoopbackServer server([&](LoopbackServer::Connection& c) {
    c.Send("220 hello\r\npartial");
    c.WaitRelease();
  });
  TCPSocket s;
  Watch(s);
  Connect(s, server.Port());
  ASSERT_TRUE(fw_test::RunUntil([&] { return s.BytesAvailable() == 18; }, kWaitMs));

  EXPECT_EQ(s.Take(3), "220");
  EXPECT_EQ(s.Unread(), " hello\r\npartial");
  s.Skip(1);
  std::string_view line;
  ASSERT_TRUE(s.TakeLine(line));
  EXPECT_EQ(line, "hello");
  EXPECT_FALSE(s.TakeLine(line)) << "a line without its end stays";
  EXPECT_EQ(s.Unread(), "partial");
  EXPECT_EQ(s.Lookahead(), "partial") << "Lookahead shows only the unread bytes";
  EXPECT_EQ(s.Read(4), "part");
  EXPECT_EQ(s.Take(100), "ial");
  EXPECT_EQ(s.Take(1), "");
  s.Skip(5);
  EXPECT_EQ(s.BytesAvailable(), 0u);
  EXPECT_EQ(s.ReadAll(), "");
  server.Release();
}

// TakeInto hands the message over whichever way it takes it (the buffer's storage or a copy): the same
// bytes in out, whatever out held, and the rest still unread.
TEST_F(TCPSocketTest, TakeIntoLeavesTheRestUnreadWhicheverWayItTakesTheMessage) {
  struct Case {
    const char* what;
    size_t skip;  // bytes read first
    size_t n;
    std::string out, rest;
  };
  const std::string sent = "220 article\r\n.\r\n223";
  for (const Case& c : std::vector<Case>{
           {"the start of the next reply behind it", 0, 16, "220 article\r\n.\r\n", "223"},
           {"after bytes read before", 2, 14, "0 article\r\n.\r\n", "223"},
           {"more behind it than the message", 0, 3, "220", " article\r\n.\r\n223"},
           {"everything", 0, 20, sent, ""},
           {"more than there is", 0, 99, sent, ""},
       }) {
    SCOPED_TRACE(c.what);
    LoopbackServer server([&](LoopbackServer::Connection& conn) {
      conn.Send(sent);
      conn.WaitRelease();
    });
    TCPSocket s;
    Connect(s, server.Port());
    ASSERT_TRUE(fw_test::RunUntil([&] { return s.BytesAvailable() == sent.size(); }, kWaitMs));
    s.Skip(c.skip);
    std::string out = "held before";
    s.TakeInto(c.n, out);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(s.Unread(), c.rest);
    server.Release();
  }
}

}  // namespace
