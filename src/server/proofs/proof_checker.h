// proof_checker.h -- the server's replays of cleared stages' proofs: a bounded queue and one
// thread that plays each proof with the game's own frame, and where each player's run goes on.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "proof/proof_format.h"
#include "proof/proof_replay.h"

// What became of one proof.
struct ProofCheck {
  bool proven = false;
  std::uint16_t userId = 0;
  int stage = 0;           // 0 when the proof did not decode
  int claimedTime = 0;
  const char* why = "";    // for a log line: what failed, or "proven"
};

// Called on the checker's thread once per proof it took, right after its replay (or, for the
// proofs still waiting when it stops, unchecked and not proven). Must not block for long.
class IProofListener {
 public:
  virtual void ProofChecked(std::uint64_t tag, const ProofCheck& check) = 0;

 protected:
  ~IProofListener() = default;
};

// The game's state is the process's own, so one replay runs at a time, on one thread, and a
// process has one checker. A proof counts when it decodes, starts where that player's previous
// proven stage ended (or as any run starts) and its replay clears on exactly the claimed frame.
//
// A run's start: stage 1 at stage time 0 with the ball, aim and flight as a run's start leaves
// them. The buttons held and the pool's counters are taken as the proof says: a restart keeps
// both from the run before, so any values may be real.
class CProofChecker {
 public:
  CProofChecker() = default;
  ~CProofChecker();
  CProofChecker(const CProofChecker&) = delete;
  CProofChecker& operator=(const CProofChecker&) = delete;

  // Once per process, before any thread starts: loads the 14 stages from gameDir/Stage (the
  // working directory is changed for the load and put back). False with *error otherwise.
  bool Prepare(const std::string& gameDir, std::string* error);
  // The most proofs waiting at once; their buffers are allocated here, once.
  void Open(int queueCapacity);
  void Start();
  // Replays the proof under way to its end; the ones still waiting are answered unchecked.
  void Stop();

  // Any thread: queues a copy of the proof's bytes (at most kProofLongestBytes); false when the
  // queue is full or the checker is not running (nothing will be called back).
  bool Submit(const std::uint8_t* bytes, std::size_t count, std::uint64_t tag, IProofListener* listener);

  // The checker's thread alone, and tests once it has stopped: one proof's judgement.
  ProofCheck Check(const std::uint8_t* bytes, std::size_t count);

 private:
  struct Job {
    std::vector<std::uint8_t> bytes;
    std::size_t count = 0;
    std::uint64_t tag = 0;
    IProofListener* listener = nullptr;
  };

  void Run();
  bool IsRunStart(const ProofStart& start) const;

  bool prepared_ = false;
  ProofStart runStart_;
  std::unique_ptr<Proof> proof_ = std::make_unique<Proof>();
  // Per player id: where the next stage of the run starts, after its last proven stage.
  std::vector<std::unique_ptr<ProofStart>> next_;

  std::vector<Job> jobs_;     // a ring of queueCapacity buffers
  std::size_t first_ = 0;
  std::size_t waiting_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool running_ = false;
  bool stop_ = false;
  std::thread thread_;
};
