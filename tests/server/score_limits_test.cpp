// score_limits_test.cpp -- the server under one greedy machine: new ids per address, silent and surplus connections.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "server/protocol/score_server.h"
#include "server/store/open_store.h"
#include "server/store/score_store.h"
#include "server_process.h"

namespace {

constexpr int kReplyWaitMs = 2000;
// Long enough that a wait this long is never mistaken for a missing reply, on a loaded machine too.
constexpr int kNoReplyWaitMs = 1500;

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int CountOf(const std::string& text, const std::string& what) {
  int count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// Waits until the server ends the connection; false when it is still open after waitMs.
bool ClosedByServerWithin(int fd, int waitMs) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, waitMs) <= 0) return false;
  char byte;
  return recv(fd, &byte, 1, 0) <= 0;
}

class ScoreLimitsTest : public ::testing::Test {
 protected:
  void Start(const std::vector<std::string>& options) {
    ASSERT_FALSE(dir_.path().empty());
    std::string why;
    ASSERT_TRUE(server_.Start("sqlite:" + dir_.path() + "/scores.db", Log(), &why, options)) << why;
  }
  std::string Log() const { return dir_.path() + "/server.log"; }

  // The id the server answers a hello from `from` with, or -1 for no reply.
  int Hello(const char* from, int id) {
    const RawOutcome raw = RawExchange(server_.port(), Words({8, 0, id, -1}), 8, kReplyWaitMs, from);
    EXPECT_TRUE(raw.connected) << from;
    if (raw.reply.size() != 6) {
      EXPECT_TRUE(raw.reply.empty()) << "a partial reply";
      return -1;
    }
    return raw.reply[4] | raw.reply[5] << 8;
  }

  ScratchDir dir_;
  ServerProcess server_;
};

TEST_F(ScoreLimitsTest, EachAddressTakesNewIdsAtItsRateWhileKnownPlayersAreNeverLimited) {
  Start({"--new-ids-per-minute", "2"});
  struct Step {
    const char* from;
    int id;
    int expected;  // -1: no reply
  };
  const Step steps[] = {
      {"127.0.0.2", 0, 1},
      {"127.0.0.2", 1, 1},  // known ids take no token, however often they say hello
      {"127.0.0.2", 1, 1},
      {"127.0.0.2", 1, 1},
      {"127.0.0.2", 0, 2},
      {"127.0.0.2", 0, -1},     // the third new id in a minute: no reply, as when every id is taken
      {"127.0.0.2", 999, -1},   // an id never given out would take a new one too
      {"127.0.0.2", 2, 2},      // while the same address's known players still get theirs
      {"127.0.0.3", 0, 3},      // another address has its own allowance
      {"127.0.0.3", 999, 4},
      {"127.0.0.3", 0, -1},
      {"127.0.0.4", 77, 5},
      {"127.0.0.2", 0, -1},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(Hello(s.from, s.id), s.expected) << "hello " << s.id << " from " << s.from;
  }
  EXPECT_EQ(server_.Stop(), 0);
  const std::string log = ReadWhole(Log());
  EXPECT_EQ(CountOf(log, "127.0.0.2 asks for more than 2 new ids a minute"), 1) << log;
  EXPECT_EQ(CountOf(log, "127.0.0.3 asks for more than 2 new ids a minute"), 1) << log;
  EXPECT_EQ(CountOf(log, "127.0.0.4"), 0) << log;
}

TEST_F(ScoreLimitsTest, TheDefaultAllowsAFewNewIdsAtOnce) {
  Start({});
  int answered = 0;
  while (answered < 10 && Hello("127.0.0.5", 0) > 0) ++answered;
  EXPECT_GE(answered, 2) << "players behind one address must be able to register together";
  EXPECT_LE(answered, 8);
  EXPECT_EQ(Hello("127.0.0.6", 0), answered + 1);
}

TEST_F(ScoreLimitsTest, SilentConnectionsCloseEarlyButABegunRequestHasItsWholeDeadline) {
  Start({"--silent-ms", "100", "--request-ms", "20000"});
  const auto opened = std::chrono::steady_clock::now();
  const int silent = ConnectFrom("127.0.0.2", server_.port());
  ASSERT_GE(silent, 0);
  EXPECT_TRUE(ClosedByServerWithin(silent, 10000)) << "a connection that sent nothing was kept";
  // Well before the request deadline: it was the silent one that closed it.
  EXPECT_LT(std::chrono::steady_clock::now() - opened, std::chrono::seconds(10));
  close(silent);

  // Half a request, then a pause of several silent deadlines, then the rest: answered.
  const RawOutcome slow = RawExchange(server_.port(), Words({8, 0, 0, -1}), 4, kReplyWaitMs, "127.0.0.2");
  ASSERT_EQ(slow.reply.size(), 6u);
  const int begun = ConnectFrom("127.0.0.3", server_.port());
  ASSERT_GE(begun, 0);
  const std::vector<std::uint8_t> hello = Words({8, 0, 0, -1});
  ASSERT_EQ(send(begun, hello.data(), 3, MSG_NOSIGNAL), 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_EQ(send(begun, hello.data() + 3, hello.size() - 3, MSG_NOSIGNAL), static_cast<ssize_t>(hello.size() - 3));
  pollfd p{begun, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, kReplyWaitMs), 1);
  std::uint8_t reply[16];
  EXPECT_EQ(recv(begun, reply, sizeof reply, 0), 6);
  close(begun);
}

TEST_F(ScoreLimitsTest, AnAddressHoldsAtMostItsShareOfConnections) {
  Start({"--connections-per-address", "3", "--silent-ms", "20000"});
  int held[3];
  for (int& fd : held) {
    fd = ConnectFrom("127.0.0.2", server_.port());
    ASSERT_GE(fd, 0);
  }
  // The fourth from the same address is closed unanswered; the kernel may still have accepted it.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const RawOutcome surplus = RawExchange(server_.port(), Words({8, 0, 0, -1}), 8, kReplyWaitMs, "127.0.0.2");
    EXPECT_TRUE(!surplus.connected || (surplus.closedByServer && surplus.reply.empty())) << attempt;
  }
  EXPECT_EQ(Hello("127.0.0.3", 0), 1) << "another address is not held up";
  EXPECT_FALSE(ClosedByServerWithin(held[0], 300)) << "the held connections stay open";
  // One closes: the address may open another, and it is served.
  close(held[0]);
  int id = -1;
  for (int attempt = 0; attempt < 20 && id < 0; ++attempt) {
    id = Hello("127.0.0.2", 0);
    if (id < 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(id, 2);
  close(held[1]);
  close(held[2]);
  EXPECT_EQ(server_.Stop(), 0);
  EXPECT_EQ(CountOf(ReadWhole(Log()), "127.0.0.2 holds 3 connections"), 1);
}

// A server of three places, in this process, so that every place can be taken by hand.
TEST(ScoreServerPlaces, OnlySilentConnectionsGiveWayToNewcomers) {
  ScratchDir dir;
  std::string error;
  std::unique_ptr<CScoreStore> store = OpenScoreStore("sqlite:" + dir.path() + "/scores.db", &error);
  ASSERT_TRUE(store) << error;
  CScoreServer server(store.get());
  ServerConfig config;
  config.port = 0;
  config.maxConnections = 3;
  config.silentMs = 20000;
  config.deadlineMs = 20000;
  ASSERT_TRUE(server.Listen(config, &error)) << error;
  std::thread loop([&] { server.Run(); });
  const std::uint16_t port = server.BoundPort();

  int held[3];
  for (int& fd : held) {
    fd = ConnectFrom("127.0.0.2", port);
    ASSERT_GE(fd, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // accepted in this order
  }
  const RawOutcome newcomer = RawExchange(port, Words({8, 0, 0, -1}), 8, kReplyWaitMs, "127.0.0.3");
  EXPECT_EQ(newcomer.reply, Words({6, 0, 1})) << "a game waited behind silent connections";
  EXPECT_TRUE(ClosedByServerWithin(held[0], kReplyWaitMs)) << "the longest silent one gave way";
  EXPECT_FALSE(ClosedByServerWithin(held[1], 100));

  // Every place holds a begun request: those are games, and a newcomer waits for a place.
  held[0] = ConnectFrom("127.0.0.2", port);
  ASSERT_GE(held[0], 0);
  const std::vector<std::uint8_t> hello = Words({8, 0, 0, -1});
  for (int fd : held) ASSERT_EQ(send(fd, hello.data(), 3, MSG_NOSIGNAL), 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const int waiting = ConnectFrom("127.0.0.4", port);
  ASSERT_GE(waiting, 0);
  ASSERT_EQ(send(waiting, hello.data(), hello.size(), MSG_NOSIGNAL), static_cast<ssize_t>(hello.size()));
  pollfd p{waiting, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 300), 0) << "a begun request lost its place";
  close(held[1]);  // one gives up: its place goes to the one waiting
  EXPECT_EQ(poll(&p, 1, kReplyWaitMs), 1);
  std::uint8_t reply[16];
  EXPECT_EQ(recv(waiting, reply, sizeof reply, 0), 6);
  for (int fd : {held[0], held[2]}) {
    EXPECT_FALSE(ClosedByServerWithin(fd, 10));
    close(fd);
  }
  close(waiting);
  server.Stop();
  loop.join();
}

TEST_F(ScoreLimitsTest, RejectsOutOfRangeLimitOptions) {
  struct Case {
    const char* option;
    const char* value;
  };
  const Case cases[] = {
      {"--new-ids-per-minute", "-1"}, {"--new-ids-per-minute", "60001"}, {"--connections-per-address", "x"},
      {"--silent-ms", "0"},           {"--request-ms", "0"},             {"--request-ms", ""},
  };
  for (const Case& c : cases) {
    const std::string command = ServerExecutable() + " serve --listen 127.0.0.1:0 --db sqlite:" + dir_.path() +
                                "/never.db " + c.option + " '" + c.value + "' 2>/dev/null";
    EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 2) << c.option << " " << c.value;
  }
}

}  // namespace
