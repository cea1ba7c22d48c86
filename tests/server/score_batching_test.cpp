// score_batching_test.cpp -- the server's commits against a store that holds each batch until told: replies, overlap, stop.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "server/score_server.h"
#include "server_process.h"

namespace {

constexpr auto kStoreWait = std::chrono::seconds(5);
constexpr int kReplyWaitMs = 3000;
// Long enough for the loop to read a request that is already on the wire.
constexpr auto kSettle = std::chrono::milliseconds(200);

// Holds every batch until the test releases it, and answers each request with its place in the batch.
class GatedStore final : public CScoreStore {
 public:
  bool AnswerBatch(std::span<const ScoreRequest> requests, std::span<ScoreAnswer> answers) override {
    std::unique_lock<std::mutex> lock(mutex_);
    sizes_.push_back(requests.size());
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_ >= sizes_.size(); });
    for (std::size_t i = 0; i < requests.size(); ++i) {
      answers[i] = ScoreAnswer{};
      answers[i].send = true;
      answers[i].length = EncodeResultReply(static_cast<std::int16_t>(i + 1), requests[i].clearTime, answers[i].reply);
    }
    return durable_;
  }
  bool ReadLeaderboard(int, int, std::vector<LeaderboardRow>*) override { return false; }

  // The size of the count-th batch (1-based) once the server has handed it over; 0 when it never came.
  std::size_t WaitForBatch(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, kStoreWait, [&] { return sizes_.size() >= count; });
    return sizes_.size() >= count ? sizes_[count - 1] : 0;
  }
  void ReleaseOne() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++released_;
    changed_.notify_all();
  }
  void ReleaseAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = 1000000;
    changed_.notify_all();
  }
  void FailCommits() {
    std::lock_guard<std::mutex> lock(mutex_);
    durable_ = false;
  }
  std::size_t BatchCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sizes_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::size_t> sizes_;
  std::size_t released_ = 0;
  bool durable_ = true;
};

// One clear sent at once; the reply is read later, so several can wait on the server together.
class PendingClear {
 public:
  PendingClear(std::uint16_t port, int time) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::vector<std::uint8_t> request = Words({14, 1, 5, 2, time, 3, -1});
    sent_ = fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            send(fd_, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
  }
  ~PendingClear() {
    if (fd_ >= 0) close(fd_);
  }
  PendingClear(const PendingClear&) = delete;
  PendingClear& operator=(const PendingClear&) = delete;

  bool sent() const { return sent_; }
  bool HasReply() const {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  }
  // Everything up to the server's close; empty when it closed without a reply or never closed.
  std::vector<std::uint8_t> Reply() const {
    std::vector<std::uint8_t> reply;
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, kReplyWaitMs) <= 0) return {};
      std::uint8_t buffer[64];
      const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
      if (got <= 0) return reply;
      reply.insert(reply.end(), buffer, buffer + got);
    }
  }

 private:
  int fd_ = -1;
  bool sent_ = false;
};

std::vector<std::uint8_t> ExpectedReply(int number, int time) { return Words({10, 1, 0, number, time}); }

class ScoreBatchingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServerConfig config;
    config.port = 0;
    std::string error;
    ASSERT_TRUE(server_.Listen(config, &error)) << error;
    loop_ = std::thread([this] { ran_ = server_.Run(); });
  }
  void TearDown() override {
    store_.ReleaseAll();
    server_.Stop();
    if (loop_.joinable()) loop_.join();
  }
  std::uint16_t port() const { return server_.BoundPort(); }

  GatedStore store_;
  CScoreServer server_{&store_};
  std::thread loop_;
  bool ran_ = false;
};

TEST_F(ScoreBatchingTest, RepliesWaitForTheirCommitWhileTheNextBatchGathers) {
  PendingClear first(port(), 100);
  ASSERT_TRUE(first.sent());
  ASSERT_EQ(store_.WaitForBatch(1), 1u);

  // Both arrive while the first batch is still being committed: they are read and wait together.
  PendingClear second(port(), 200);
  PendingClear third(port(), 300);
  ASSERT_TRUE(second.sent() && third.sent());
  std::this_thread::sleep_for(kSettle);
  EXPECT_FALSE(first.HasReply()) << "acknowledged before its batch was durable";
  EXPECT_EQ(store_.BatchCount(), 1u) << "a second batch went to the store while one was in flight";

  store_.ReleaseOne();
  EXPECT_EQ(first.Reply(), ExpectedReply(1, 100));
  ASSERT_EQ(store_.WaitForBatch(2), 2u);
  std::this_thread::sleep_for(kSettle);
  EXPECT_FALSE(second.HasReply());
  EXPECT_FALSE(third.HasReply());

  store_.ReleaseOne();
  const std::vector<std::uint8_t> secondReply = second.Reply();
  const std::vector<std::uint8_t> thirdReply = third.Reply();
  // Their order within the batch is the order the loop read them in.
  EXPECT_TRUE((secondReply == ExpectedReply(1, 200) && thirdReply == ExpectedReply(2, 300)) ||
              (secondReply == ExpectedReply(2, 200) && thirdReply == ExpectedReply(1, 300)));
}

TEST_F(ScoreBatchingTest, StopAnswersTheBatchInFlightAndWhatWasAlreadyRead) {
  PendingClear inFlight(port(), 100);
  ASSERT_EQ(store_.WaitForBatch(1), 1u);
  PendingClear gathered(port(), 200);
  std::this_thread::sleep_for(kSettle);

  server_.Stop();
  std::this_thread::sleep_for(kSettle);
  EXPECT_FALSE(inFlight.HasReply());
  store_.ReleaseAll();
  loop_.join();
  EXPECT_TRUE(ran_);
  EXPECT_EQ(inFlight.Reply(), ExpectedReply(1, 100));
  EXPECT_EQ(gathered.Reply(), ExpectedReply(1, 200));
  EXPECT_EQ(store_.BatchCount(), 2u);
}

TEST_F(ScoreBatchingTest, AFailedCommitClosesEveryConnectionOfItsBatchUnanswered) {
  store_.FailCommits();
  PendingClear lost(port(), 100);
  ASSERT_EQ(store_.WaitForBatch(1), 1u);
  store_.ReleaseOne();
  EXPECT_TRUE(lost.Reply().empty());
}

}  // namespace
