// batch_committer.cpp -- the score server's committer thread: handing batches over, committing, handing them back.
#include "server/protocol/batch_committer.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <span>
#include <utility>

#include "server/core/server_stats.h"

namespace {

// Passes batches between the loop and one committer thread by swapping two pointers, so requests
// keep gathering during a commit. A submitted batch is answered by the store on the committer
// thread, then announced through a condition variable and an eventfd. The mutex guards the swap,
// pending_, done_ and stop_; inFlight_ is the loop's own and is used without it.
std::int64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

// The committer writes to ready_, so it must be joined before the descriptor is closed.
CBatchCommitter::~CBatchCommitter() {
  Stop();
  if (ready_ >= 0) {
    close(ready_);
  }
}

bool CBatchCommitter::Open(std::size_t capacity, std::string* error) {
  ready_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (ready_ < 0) {
    *error = std::string("epoll: ") + std::strerror(errno);
    return false;
  }
  capacity_ = capacity;
  for (ScoreBatch& batch : batches_) {
    batch.slots.reserve(capacity);
    batch.requests.reserve(capacity);
    batch.answers.assign(capacity, ScoreAnswer{});
  }
  return true;
}

void CBatchCommitter::Start() {
  stop_ = false;
  thread_ = std::thread([this] { RunCommitter(); });
}

void CBatchCommitter::Stop() {
  if (!thread_.joinable()) {
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void CBatchCommitter::RunCommitter() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return pending_ || stop_; });
    // pending_ is tested before stop_ counts, so a batch submitted just before Stop is still
    // committed, and the next pass returns.
    if (!pending_) {
      return;
    }
    pending_ = false;
    ScoreBatch* batch = committing_;
    lock.unlock();
    const std::int64_t started = NowNs();
    // answers keeps its full capacity, so the span is cut to the requests: with room for 64 and 3
    // gathered, the store sees 3 answers.
    batch->durable =
        store_->AnswerBatch(batch->requests, std::span<ScoreAnswer>(batch->answers.data(), batch->requests.size()));
    CountCommit(batch->requests.size(), NowNs() - started, batch->durable);
    lock.lock();
    done_ = true;
    wake_.notify_all();
    const std::uint64_t one = 1;
    // A full counter still wakes the loop, so the result needs no handling.
    [[maybe_unused]] const ssize_t n = write(ready_, &one, sizeof one);
  }
}

// The batch returned is still collecting_, so the caller must clear it before the next Collect.
ScoreBatch* CBatchCommitter::CommitCollectedHere() {
  assert(!inFlight_ && "the committer thread may be using the store");
  ScoreBatch* batch = collecting_;
  const std::int64_t started = NowNs();
  batch->durable =
      store_->AnswerBatch(batch->requests, std::span<ScoreAnswer>(batch->answers.data(), batch->requests.size()));
  CountCommit(batch->requests.size(), NowNs() - started, batch->durable);
  return batch;
}

void CBatchCommitter::Collect(int slot, const ScoreRequest& request) {
  assert(collecting_->slots.size() < capacity_ && "a batch holds at most one request per connection");
  collecting_->slots.push_back(slot);
  collecting_->requests.push_back(request);
}

void CBatchCommitter::SubmitCollected() {
  // While a batch is in flight committing_ must not be swapped away; the gathered requests stay
  // for a later call.
  if (inFlight_ || collecting_->empty()) {
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::swap(collecting_, committing_);
    pending_ = true;
  }
  inFlight_ = true;
  wake_.notify_all();
}

ScoreBatch* CBatchCommitter::TakeCommitted() {
  std::uint64_t count = 0;
  // Drained before done_ is checked: the other way round, a commit ending in between would have
  // its wake-up swallowed.
  [[maybe_unused]] const ssize_t n = read(ready_, &count, sizeof count);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!done_) {
      return nullptr;
    }
    done_ = false;
  }
  assert(inFlight_ && "a commit ended that the loop never submitted");
  inFlight_ = false;
  // This batch becomes collecting_ at the next swap, so it must be cleared by then or its old
  // requests go out again.
  return committing_;
}

// Blocks for good if nothing is in flight. The committer sets done_ and writes the eventfd under
// one lock, so TakeCommitted also drains that signal.
ScoreBatch* CBatchCommitter::WaitForCommitted() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return done_; });
  }
  return TakeCommitted();
}
