// score_exchange_test.cpp -- whole exchanges against a loopback score server.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <vector>

#include "net/score_socket.h"
#include "net/score_report.h"
#include "net/settings_file.h"
#include "net_fixture.h"
#include "support/fake_score_server.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs whole exchanges with a fake score server on loopback. A test sets the request globals and
// the server's behaviour, calls Exchange, and then checks the bytes the server received, the reply
// globals and the USERID line in the settings file. After an exchange g_socket must be back at -1.
class ScoreExchangeTest : public NetDirTest {
 protected:
  void SetUp() override {
    NetDirTest::SetUp();
    // The base SetUp comes first because it resets the score globals and prepares the directory.
    // The server is a member, so its port is known by now.
    SetScoreServerEndpoint("127.0.0.1", server_.Port());
  }

  // No value means that the file does not exist, which lets a test tell "never written" from a
  // stored id.
  std::optional<std::uint32_t> StoredId() const {
    if (!std::filesystem::exists(SettingsPath())) return std::nullopt;
    return ReadProfileNumber(ReadText(SettingsPath()), "SETTING", "USERID");
  }

  // The kind travels through a global, like the other request fields, so a caller sets those
  // before this call. Kind 0 sends the 8-byte hello, kind 1 the 14-byte result.
  void Exchange(std::int16_t kind) {
    g_requestKind = kind;
    ExchangeWithScoreServer();
  }

  FakeScoreServer server_;
};

// The count includes the descriptor that opendir itself uses, so it is only good for comparing
// with another count taken the same way. It is -1 when the directory cannot be opened.
int OpenDescriptorCount() {
  int count = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(dir);
  return count;
}

TEST_F(ScoreExchangeTest, RequestsAreByteExact) {
  server_.SetBehaviour(FakeScoreServer::Behaviour::kCloseAtOnce);
  g_userId = 0xBEEF;
  Exchange(0);
  g_userId = 65535;
  g_clearedStage = 14;
  // 60000 is above the signed 16-bit range. It must go out as 0xEA60, low byte first: 60 EA.
  g_clearTime = 60000;
  g_nextStage = 3;
  Exchange(1);
  // Fields not set by the caller go out with the values last stored.
  g_clearedStage = -2;
  // Only the stage changed, so the third request differs from the second in one field: -2 goes out
  // as FE FF.
  Exchange(1);

  ASSERT_TRUE(server_.WaitForServed(3));
  // Requests are 16-bit words, low byte first: length in bytes, kind, user id. A result adds
  // cleared stage, clear time and next stage, and both kinds end in FF FF. The length counts the
  // whole request: 0x08 is 8 bytes, 0x0E is 14.
  std::vector<Bytes> expected = {
      {0x08, 0x00, 0x00, 0x00, 0xEF, 0xBE, 0xFF, 0xFF},
      {0x0E, 0x00, 0x01, 0x00, 0xFF, 0xFF, 0x0E, 0x00, 0x60, 0xEA, 0x03, 0x00, 0xFF, 0xFF},
      {0x0E, 0x00, 0x01, 0x00, 0xFF, 0xFF, 0xFE, 0xFF, 0x60, 0xEA, 0x03, 0x00, 0xFF, 0xFF},
  };
  EXPECT_EQ(server_.Requests(), expected);
  EXPECT_EQ(g_socket, -1);
}

// 101 bytes that say so: one more than a reply may have.
Bytes LongReply() {
  // The length word matches the real size, so only the upper limit can be the reason for dropping
  // this reply.
  Bytes bytes(101, 0x00);
  bytes[0] = 101;
  return bytes;
}

struct ReplyCase {
  const char* name;
  std::int16_t requestKind;
  std::vector<Bytes> chunks;  // sent 20 ms apart, then the server closes
  std::uint16_t userId;       // expected afterwards; the state before is id 7, number 3, time 4
  // Signed, unlike the id and the time: the bytes FB FF are expected as -5, while 10 27 is 10000.
  std::int16_t serverNumber;
  std::uint16_t serverTime;
};

TEST_F(ScoreExchangeTest, RepliesAreAcceptedDroppedOrIgnoredByTheirOwnBytes) {
  // Reply words are length, kind, id at offset 4, number at offset 6 and time at offset 8. The
  // reply's own kind, not the request's, decides what changes: kind 0 sets the id only, kind 1 the
  // number and time only. So 2A 00 at offset 4 gives id 42 in an id reply and is ignored in a
  // result reply.
  const ReplyCase cases[] = {
      {"id reply", 0, {{0x06, 0x00, 0x00, 0x00, 0x2A, 0x00}}, 42, 3, 4},
      {"id reply split by the network", 0, {{0x06, 0x00, 0x00}, {0x00, 0x2A, 0x00}}, 42, 3, 4},
      {"id reply with ignored tail", 0, {{0x0C, 0, 0, 0, 0xFF, 0xFF, 9, 9, 9, 9, 9, 9}}, 65535, 3, 4},
      {"result reply", 1, {{0x0A, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFB, 0xFF, 0x10, 0x27}}, 7, -5, 10000},
      {"result reply of 8 bytes: time reads 0", 1, {{0x08, 0x00, 0x01, 0x00, 0, 0, 0x05, 0x00}}, 7, 5, 0},
      {"result reply split in three", 1, {{0x0A}, {0x00, 0x01, 0x00, 0, 0}, {0x06, 0x00, 0x07, 0x00}}, 7, 6, 7},
      {"id reply answering a result request", 1, {{0x06, 0x00, 0x00, 0x00, 0x2A, 0x00}}, 42, 3, 4},
      {"result reply answering a hello", 0, {{0x0A, 0x00, 0x01, 0x00, 0x2A, 0x00, 0x01, 0x00, 0x02, 0x00}}, 7, 1, 2},
      {"length 10 but 8 bytes before the close", 1, {{0x0A, 0x00, 0x01, 0x00, 0, 0, 0x05, 0x00}}, 7, 3, 4},
      {"length 0", 0, {{0x00, 0x00, 0x00, 0x00, 0x2A, 0x00}}, 7, 3, 4},
      {"length -1", 0, {{0xFF, 0xFF, 0x00, 0x00, 0x2A, 0x00}}, 7, 3, 4},
      {"length 1 with more bytes", 0, {{0x01, 0x00, 0x00, 0x00, 0x2A, 0x00}}, 7, 3, 4},
      {"more bytes than the length says", 0, {{0x06, 0x00, 0x00, 0x00, 0x2A, 0x00, 0x00, 0x00}}, 7, 3, 4},
      {"length 101", 0, {LongReply()}, 7, 3, 4},
      {"unknown kind", 1, {{0x0A, 0x00, 0x02, 0x00, 0x2A, 0x00, 0x01, 0x00, 0x02, 0x00}}, 7, 3, 4},
      {"kind -1", 0, {{0x06, 0x00, 0xFF, 0xFF, 0x2A, 0x00}}, 7, 3, 4},
      // The buffer is zeroed, so one byte 01 is a complete id reply: length 1, kind 0, id 0.
      {"a single byte 01", 1, {{0x01}}, 0, 3, 4},
      {"a single byte 02", 0, {{0x02}}, 7, 3, 4},
      {"closed without a reply", 0, {}, 7, 3, 4},
  };
  for (const auto& c : cases) {
    server_.SetReplyChunks(c.chunks);
    // File and globals are put back for each case, since an earlier one may have stored another
    // id. The values 7, 3 and 4 show whether a dropped reply left everything alone.
    WriteText(SettingsPath(), "[SETTING]\nUSERID=7\n");
    g_userId = 7;
    g_serverNumber = 3;
    g_serverTime = 4;

    Exchange(c.requestKind);

    EXPECT_EQ(g_userId, c.userId) << c.name;
    EXPECT_EQ(g_serverNumber, c.serverNumber) << c.name;
    EXPECT_EQ(g_serverTime, c.serverTime) << c.name;
    // The file must agree with the global, also for the single byte 01, where the stored id
    // becomes 0.
    EXPECT_EQ(StoredId(), std::optional<std::uint32_t>(c.userId)) << c.name;
    EXPECT_EQ(g_socket, -1) << c.name;
  }
}

TEST_F(ScoreExchangeTest, FirstRunWithoutSettingsFile) {
  ReadSettings();
  ASSERT_EQ(g_userId, 0);
  server_.SetReply({0x0A, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00});
  g_clearedStage = 0;
  g_nextStage = 1;
  Exchange(1);
  EXPECT_FALSE(StoredId().has_value()) << "a result reply must not create the file";
  server_.SetReply({0x06, 0x00, 0x00, 0x00, 0x2A, 0x00});
  Exchange(0);

  ASSERT_TRUE(server_.WaitForServed(2));
  // Both requests carry id 0: the result reply brings no id, and the hello has already gone out
  // when its answer brings 42.
  std::vector<Bytes> expected = {
      {0x0E, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0xFF, 0xFF},
      {0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF},
  };
  EXPECT_EQ(server_.Requests(), expected);
  EXPECT_EQ(g_userId, 42);
  EXPECT_EQ(ReadText(SettingsPath()), "[SETTING]\nUSERID=42\n");

  // The next program start sends the stored id.
  g_userId = 0;
  // The global was cleared just before, so 42 can only come from the file.
  ReadSettings();
  EXPECT_EQ(g_userId, 42);
}

TEST_F(ScoreExchangeTest, HighestIdIsWrittenUnsigned) {
  // FF FF would be written as -1 if the id passed through a signed 16-bit value.
  server_.SetReply({0x06, 0x00, 0x00, 0x00, 0xFF, 0xFF});
  Exchange(0);
  EXPECT_EQ(g_userId, 65535);
  EXPECT_EQ(ReadText(SettingsPath()), "[SETTING]\nUSERID=65535\n");
}

TEST_F(ScoreExchangeTest, SilentServerLeavesEverythingAndDoesNotHang) {
  server_.SetBehaviour(FakeScoreServer::Behaviour::kHoldSilent);
  WriteText(SettingsPath(), "[SETTING]\nUSERID=7\n");
  g_userId = 7;
  g_serverNumber = 3;
  g_serverTime = 4;
  g_requestKind = 0;
  const auto start = std::chrono::steady_clock::now();
  // The exchange runs on another thread so that the test can put a limit on the wait. Once the
  // future is ready that thread is done with the globals, and they can be read here.
  auto done = std::async(std::launch::async, [] { ExchangeWithScoreServer(); });
  ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready)
      << "an exchange with a silent server never ended";
  // The exchange gives a silent server one second, no less (a reply may be on its way) and not
  // much more (the frame waits for it).
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  // The lower limit is a little under the one second to allow for timer slack.
  EXPECT_GE(waited.count(), 900);
  EXPECT_LT(waited.count(), 2500);
  EXPECT_EQ(g_userId, 7);
  EXPECT_EQ(g_serverNumber, 3);
  EXPECT_EQ(g_serverTime, 4);
  EXPECT_EQ(StoredId(), std::optional<std::uint32_t>(7));
  EXPECT_EQ(g_socket, -1);
  ASSERT_TRUE(server_.WaitForServed(1));
  EXPECT_EQ(server_.Requests().size(), 1u) << "the request went out before the wait";
}

TEST_F(ScoreExchangeTest, UnreachableServerLeavesEverything) {
  // Replaces the endpoint set in SetUp with a port that refuses connections.
  SetScoreServerEndpoint("127.0.0.1", RefusingLoopbackPort());
  g_userId = 7;
  g_serverNumber = 3;
  g_serverTime = 4;
  for (std::int16_t kind : {0, 1}) {
    Exchange(kind);
    EXPECT_EQ(g_userId, 7);
    EXPECT_EQ(g_serverNumber, 3);
    EXPECT_EQ(g_serverTime, 4);
    EXPECT_EQ(g_socket, -1);
  }
  // No settings file was written beforehand, so a failed exchange must not create one either.
  EXPECT_FALSE(StoredId().has_value());
}

TEST_F(ScoreExchangeTest, HostNameIsResolved) {
  // A name instead of a numeric address takes the exchange through host lookup.
  SetScoreServerEndpoint("localhost", server_.Port());
  server_.SetReply({0x0A, 0x00, 0x01, 0x00, 0x00, 0x00, 0x09, 0x00, 0x08, 0x00});
  Exchange(1);
  EXPECT_EQ(g_serverNumber, 9);
  EXPECT_EQ(g_serverTime, 8);
}

TEST_F(ScoreExchangeTest, ManyExchangesLeaveNoDescriptorOpen) {
  // The refusing port holds its socket for the whole process: it is counted before.
  const std::uint16_t refusing = RefusingLoopbackPort();
  int before = OpenDescriptorCount();
  ASSERT_GT(before, 0);

  SetScoreServerEndpoint("127.0.0.1", refusing);
  // Alternates hello and result against the refusing port, so a descriptor lost on a failed
  // connect would show up thousands of times over.
  for (int i = 0; i < 10000; ++i) Exchange(static_cast<std::int16_t>(i % 2));

  SetScoreServerEndpoint("127.0.0.1", server_.Port());
  server_.SetReply({0x0A, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00});
  for (int i = 0; i < 200; ++i) Exchange(1);
  server_.SetBehaviour(FakeScoreServer::Behaviour::kCloseAtOnce);
  for (int i = 0; i < 200; ++i) Exchange(0);
  // 200 answered and 200 closed exchanges make 400; the refused ones never reach this server.
  // Counting waits until all are served.
  ASSERT_TRUE(server_.WaitForServed(400));

  EXPECT_EQ(OpenDescriptorCount(), before);
  // The last 200 exchanges got no reply, so the number from the answered ones must still stand.
  EXPECT_EQ(g_serverNumber, 1);
}

TEST_F(ScoreExchangeTest, SendingToAGoneServerRaisesNoSignal) {
  // Without the no-signal flag this send would end the test program with SIGPIPE.
  int pair[2];
  // A connected pair with one end closed stands for a server that has gone away, with no timing
  // involved.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ::close(pair[1]);
  // SendOnScoreSocket takes its socket from this global, so the test puts its own end there.
  g_socket = pair[0];
  const std::uint8_t request[14] = {0x0E, 0x00, 0x01, 0x00};
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::size_t sent = 0;
    // The result is not checked: getting past both sends alive is the test.
    SendOnScoreSocket(request, sizeof request, &sent);
  }
  ::close(pair[0]);
  // The descriptor was closed here by hand, so the global must not keep its number, which the
  // system may hand out again.
  g_socket = -1;
  SUCCEED();
}

}  // namespace
