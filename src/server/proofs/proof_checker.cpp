// proof_checker.cpp -- the proof queue, the replay thread and the chain of each player's run.
#include "server/proofs/proof_checker.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>


namespace {

// One process, one game state: a second checker would replay into the first one's frame.
bool s_prepared = false;

// Slots of next_, indexed by user id from 0 to 65535.
constexpr int kPlayerIds = 65536;

}  // namespace

CProofChecker::~CProofChecker() { Stop(); }

bool CProofChecker::Prepare(const std::string& gameDir, std::string* error) {
  if (s_prepared) {
    *error = "the proof replays are already prepared in this process";
    return false;
  }
  // The game opens its stages by relative paths; the working directory goes back afterwards,
  // before any thread could look at it.
  const int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (here < 0) {
    *error = std::string("the working directory: ") + std::strerror(errno);
    return false;
  }
  if (chdir(gameDir.c_str()) != 0) {
    *error = gameDir + ": " + std::strerror(errno);
    close(here);
    return false;
  }
  int missing = 0;
  const bool loaded = PrepareProofReplays(&missing);
  // Goes back before loaded is tested, so a failed preparation restores the directory too.
  const bool back = fchdir(here) == 0;
  close(here);
  if (!back) {
    *error = std::string("back to the working directory: ") + std::strerror(errno);
    return false;
  }
  if (!loaded) {
    *error = gameDir + "/Stage has no stage " + std::to_string(missing);
    return false;
  }
  // The run the preparation began is a fresh program's: stage 1 as every run starts it.
  if (!ReadFreshRunStart(&runStart_)) {
    *error = "the game's first build took no start";
    return false;
  }
  next_.resize(kPlayerIds);
  // Set only after every step succeeded; a failed Prepare does not block another call.
  s_prepared = prepared_ = true;
  return true;
}

// Call before Start, which does nothing while there are no slots. No lock is taken, so the thread
// must not be running. Each buffer gets its full size here, so Submit only copies.
void CProofChecker::Open(int queueCapacity) {
  jobs_.assign(static_cast<std::size_t>(queueCapacity > 0 ? queueCapacity : 1), Job{});
  for (Job& job : jobs_) job.bytes.resize(kProofLongestBytes);
  first_ = waiting_ = 0;
}

void CProofChecker::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (running_ || !prepared_ || jobs_.empty()) return;
  running_ = true;
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
}

// The lock is released before the join because Run needs it to finish. Jobs still queued are
// answered, not dropped, before the thread ends.
void CProofChecker::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_) return;
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = false;
}

// Copies the bytes, so the caller's buffer is free on return. False means the proof was too long,
// the queue full or the checker not running, and the listener will not be called. After true, the
// listener must stay alive until its call.
bool CProofChecker::Submit(const std::uint8_t* bytes, std::size_t count, std::uint64_t tag,
                           IProofListener* listener) {
  if (count > static_cast<std::size_t>(kProofLongestBytes)) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_ || stop_ || waiting_ == jobs_.size()) return false;
    // The first free slot of the ring: with 4 slots, first_ 3 and waiting_ 2, it is (3 + 2) % 4 =
    // 1.
    Job& job = jobs_[(first_ + waiting_) % jobs_.size()];
    std::memcpy(job.bytes.data(), bytes, count);
    job.count = count;
    job.tag = tag;
    job.listener = listener;
    ++waiting_;
  }
  wake_.notify_one();
  return true;
}

void CProofChecker::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || waiting_ > 0; });
    // A stop alone does not end the loop; it goes on until the queue is empty.
    if (waiting_ == 0) return;  // stopping, nothing left
    Job& job = jobs_[first_];
    // The job's slot stays taken while it replays; Submit only writes free ones.
    const bool unchecked = stop_;
    lock.unlock();
    ProofCheck check;
    // A stop spares the queued jobs their replay, while one already replaying runs to its end.
    if (unchecked) {
      check.why = "the server stopped before its replay";
    } else {
      check = Check(job.bytes.data(), job.count);
    }
    // Called on the checker's thread without the mutex, so the listener may call Submit. It must
    // not call Stop, which would join its own thread.
    job.listener->ProofChecked(job.tag, check);
    lock.lock();
    first_ = (first_ + 1) % jobs_.size();
    --waiting_;
  }
}

// Takes controls and poolPhases from runStart_ before comparing, so a run may start with any
// values there while all else SameProofStart compares must match.
bool CProofChecker::IsRunStart(const ProofStart& start) const {
  ProofStart fresh = start;
  fresh.controls = runStart_.controls;
  std::memcpy(fresh.poolPhases, runStart_.poolPhases, sizeof fresh.poolPhases);
  return SameProofStart(fresh, runStart_);
}

ProofCheck CProofChecker::Check(const std::uint8_t* bytes, std::size_t count) {
  ProofCheck check;
  Proof& proof = *proof_;
  const ProofError error = DecodeProof(bytes, count, &proof);
  if (error != ProofError::kNone) {
    check.why = DescribeProofError(error);
    return check;
  }
  // Filled in before the later refusals, so those still name the player, stage and claimed time;
  // an undecodable proof leaves the defaults.
  check.userId = proof.userId;
  check.stage = proof.start.stage;
  check.claimedTime = proof.claimedTime;
  if (!prepared_) {
    check.why = "no stages to replay it on";
    return check;
  }
  // A reference into next_, so the assignments below update the player's chain.
  std::unique_ptr<ProofStart>& next = next_[proof.userId];
  const bool chained = next != nullptr && SameProofStart(*next, proof.start);
  if (proof.userId == 0 || (!chained && !IsRunStart(proof.start))) {
    check.why = "it does not start where the player's last proven stage ended, nor as a run starts";
    return check;
  }
  const ReplayVerdict verdict = ReplayProof(proof);
  // A failed replay leaves the chain as it was, so the player can still submit another proof from
  // the same start.
  if (verdict.outcome != ReplayOutcome::kProven) {
    check.why = DescribeReplayOutcome(verdict.outcome);
    return check;
  }
  check.proven = true;
  check.why = "proven";
  if (verdict.nextKnown) {
    if (next == nullptr) next = std::make_unique<ProofStart>();
    *next = verdict.next;
  } else {
    // Without a known next start the chain ends, and the player's next proof must begin as a run
    // does.
    next.reset();
  }
  return check;
}
