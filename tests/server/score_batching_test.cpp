// score_batching_test.cpp -- the server's commits against a store that holds each batch until told: replies, overlap, stop.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "server/core/server_stats.h"
#include "server/protocol/score_server.h"
#include "server_process.h"

namespace {

constexpr auto kStoreWait = std::chrono::seconds(5);
constexpr int kReplyWaitMs = 3000;
constexpr auto kLoopWait = std::chrono::seconds(5);
// After a stop the loop shows nothing more to wait on: a server that wrongly answered the batch
// in flight would have done so well within this. A slow machine can only hide such a fault here,
// never fail a sound server.
constexpr auto kGraceAfterStop = std::chrono::milliseconds(200);

std::uint64_t RequestsRead() {
  std::uint64_t read = 0;
  for (const auto& count : g_serverStats.exchanges) read += count.load(std::memory_order_relaxed);
  return read;
}

// Polls until done() holds (the server's counters are plain atomics with nothing to wait on);
// false when it did not within kLoopWait.
template <typename Done>
bool WaitUntil(Done done) {
  const auto giveUp = std::chrono::steady_clock::now() + kLoopWait;
  while (!done()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Holds every batch until the test releases it, and answers each request with its place in the batch.
class GatedStore final : public CScoreStore {
 public:
  bool AnswerBatch(std::span<const ScoreRequest> requests, std::span<ScoreAnswer> answers) override {
    std::unique_lock<std::mutex> lock(mutex_);
    sizes_.push_back(requests.size());
    threads_.push_back(std::this_thread::get_id());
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
  // The thread that answered the count-th batch (1-based).
  std::thread::id BatchThread(std::size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    return count <= threads_.size() ? threads_[count - 1] : std::thread::id();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::size_t> sizes_;
  std::vector<std::thread::id> threads_;
  std::size_t released_ = 0;
  bool durable_ = true;
};

// One clear sent at once; the reply is read later, so several can wait on the server together.
class PendingClear {
 public:
  PendingClear(std::uint16_t port, int time) : PendingClear(port, Words({14, 1, 5, 2, time, 3, -1})) {}
  PendingClear(std::uint16_t port, const std::vector<std::uint8_t>& request) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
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

// A connection whose first word is no request length: the server drops it as malformed at once.
class PendingProbe : public PendingClear {
 public:
  explicit PendingProbe(std::uint16_t port) : PendingClear(port, Words({99})) {}
};

class ScoreBatchingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServerConfig config;
    config.port = 0;
    // How batches gather beside the committer thread; a lone exchange committed on the loop has
    // its own test below.
    config.commitLoneExchangeOnLoop = false;
    std::string error;
    ASSERT_TRUE(server_.Listen(config, &error)) << error;
    readBefore_ = RequestsRead();
    loop_ = std::thread([this] { ran_ = server_.Run(); });
  }
  void TearDown() override {
    store_.ReleaseAll();
    server_.Stop();
    if (loop_.joinable()) loop_.join();
  }
  std::uint16_t port() const { return server_.BoundPort(); }

  // Until the loop has read `count` whole requests since the server started, by its own counter.
  bool WaitForRequestsRead(std::uint64_t count) {
    return WaitUntil([&] { return RequestsRead() - readBefore_ >= count; });
  }

  // Until the loop has finished the pass it is in, with whatever it submits or sends at its end:
  // a request it cannot parse, sent only now, is counted in a later pass at the earliest.
  bool WaitForLoopPass() {
    const std::uint64_t target = g_serverStats.malformed.load(std::memory_order_relaxed) + 1;
    PendingProbe probe(port());
    return probe.sent() && WaitUntil([&] { return g_serverStats.malformed.load(std::memory_order_relaxed) >= target; });
  }

  GatedStore store_;
  CScoreServer server_{&store_};
  std::thread loop_;
  bool ran_ = false;
  std::uint64_t readBefore_ = 0;
};

TEST_F(ScoreBatchingTest, RepliesWaitForTheirCommitWhileTheNextBatchGathers) {
  PendingClear first(port(), 100);
  ASSERT_TRUE(first.sent());
  ASSERT_EQ(store_.WaitForBatch(1), 1u);

  // Both arrive while the first batch is still being committed: they are read and wait together.
  PendingClear second(port(), 200);
  PendingClear third(port(), 300);
  ASSERT_TRUE(second.sent() && third.sent());
  ASSERT_TRUE(WaitForRequestsRead(3));
  ASSERT_TRUE(WaitForLoopPass());
  EXPECT_FALSE(first.HasReply()) << "acknowledged before its batch was durable";
  EXPECT_EQ(store_.BatchCount(), 1u) << "a second batch went to the store while one was in flight";

  store_.ReleaseOne();
  EXPECT_EQ(first.Reply(), ExpectedReply(1, 100));
  ASSERT_EQ(store_.WaitForBatch(2), 2u);
  ASSERT_TRUE(WaitForLoopPass());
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
  ASSERT_TRUE(WaitForRequestsRead(2));

  server_.Stop();
  std::this_thread::sleep_for(kGraceAfterStop);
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

// A lone exchange is committed by the loop itself, and its reply still waits for the commit: none
// before it, none at all when it fails.
TEST(ScoreLoneExchangeTest, IsCommittedOnTheLoopAndRepliedOnlyOnceDurable) {
  for (const bool durable : {true, false}) {
    SCOPED_TRACE(durable ? "durable" : "failed");
    GatedStore store;
    if (!durable) store.FailCommits();
    CScoreServer server(&store);
    ServerConfig config;
    config.port = 0;
    std::string error;
    ASSERT_TRUE(server.Listen(config, &error)) << error;
    std::thread loop([&] { server.Run(); });

    PendingClear lone(server.BoundPort(), 100);
    ASSERT_TRUE(lone.sent());
    ASSERT_EQ(store.WaitForBatch(1), 1u);
    EXPECT_EQ(store.BatchThread(1), loop.get_id()) << "a lone exchange went through the committer thread";
    std::this_thread::sleep_for(kGraceAfterStop);
    EXPECT_FALSE(lone.HasReply()) << "acknowledged before its commit ended";
    store.ReleaseOne();
    EXPECT_EQ(lone.Reply(), durable ? ExpectedReply(1, 100) : std::vector<std::uint8_t>{});

    server.Stop();
    loop.join();
  }
}

}  // namespace
