// batch_committer.h -- the score server's committer thread: one batch of requests made durable while the next gathers.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/core/score_protocol.h"
#include "server/store/score_store.h"

// Requests answered together in one commit, with the connection slot each came from.
struct ScoreBatch {
  std::vector<int> slots;
  std::vector<ScoreRequest> requests;
  std::vector<ScoreAnswer> answers;  // as many as the capacity, so answering never allocates
  bool durable = false;

  bool empty() const { return slots.empty(); }
  void Clear() {
    slots.clear();
    requests.clear();
  }
};

// Two batches take turns: the loop appends to the collecting one while the committer thread hands
// the other to the store. When that commit ends, the committer signals ReadyFd and the loop takes
// the batch back to send its replies.
//
// Invariants:
// - at most one batch is with the committer; the loop touches that batch only after
//   TakeCommitted or WaitForCommitted handed it back;
// - the store is called by one thread at a time: the committer thread while a batch is in flight,
//   the loop (CommitCollectedHere) only while none is: one connection, one writer;
// - each batch is sized for the capacity given to Open, so no batch grows while serving;
// - Stop lets the committer finish the batch it holds, so a stop never drops a commit half-way.
class CBatchCommitter {
 public:
  explicit CBatchCommitter(CScoreStore* store) : store_(store) {}
  ~CBatchCommitter();
  CBatchCommitter(const CBatchCommitter&) = delete;
  CBatchCommitter& operator=(const CBatchCommitter&) = delete;

  // Makes the eventfd and sizes both batches for capacity requests. Fills *error on failure.
  bool Open(std::size_t capacity, std::string* error);
  // Readable (for epoll) whenever a commit has ended.
  int ReadyFd() const { return ready_; }

  void Start();
  void Stop();

  // Where the loop appends requests that are whole; never more than the capacity.
  void Collect(int slot, const ScoreRequest& request);
  // Hands the gathered requests to the committer when it is free; otherwise they keep gathering.
  void SubmitCollected();
  bool InFlight() const { return inFlight_; }
  std::size_t CollectedCount() const { return collecting_->requests.size(); }
  // Commits the gathered requests on the calling (loop) thread and hands their batch back, durable
  // or not, as TakeCommitted would; only while no batch is in flight, so the store still has one
  // caller at a time. A lone exchange so skips two thread hand-offs.
  ScoreBatch* CommitCollectedHere();

  // After ReadyFd reported: the batch whose commit ended, or null when the wake-up was stale.
  ScoreBatch* TakeCommitted();
  // Blocks until the batch in flight is committed, then hands it back as TakeCommitted does.
  ScoreBatch* WaitForCommitted();

 private:
  void RunCommitter();

  CScoreStore* store_;
  int ready_ = -1;  // eventfd the committer writes to when a batch is durable
  std::size_t capacity_ = 0;

  ScoreBatch batches_[2];
  ScoreBatch* collecting_ = &batches_[0];
  ScoreBatch* committing_ = &batches_[1];
  bool inFlight_ = false;  // the loop's view: committing_ belongs to the committer

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool pending_ = false;  // committing_ holds a batch the committer has not taken yet
  bool done_ = false;     // the committer finished committing_
  bool stop_ = false;
};
