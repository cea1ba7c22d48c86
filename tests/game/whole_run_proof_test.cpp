// whole_run_proof_test.cpp -- the proofs the game's recorder writes while the recorded whole run
// plays: each replays through the program's frame to exactly its clear, each ends where the
// next begins, none reaches the score server, and damaged ones are not accepted.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "game/progression.h"
#include "game/proof_recorder.h"
#include "headless_play.h"
#include "net/score_endpoint.h"
#include "proof/proof_format.h"
#include "proof/proof_replay.h"
#include "support/fake_score_server.h"
#include "proof_bytes.h"
#include "whole_run.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class WholeRunProofs : public WholeRunTest {
 protected:
  // Plays the recorded run, keeping the proof each clear leaves and the start stage 1 takes
  // after the run wraps, then readies the replays in the same directory.
  void PlayRunAndPrepareReplays() {
    StartRun();
    std::size_t nextClear = 0;
    for (std::size_t i = 0; i < replay_.buttons.size(); ++i) {
      RunHeadlessFrame(replay_.buttons[i]);
      if (nextClear < replay_.clears.size() && replay_.clears[nextClear].frame == i) {
        ++nextClear;
        proofs_.emplace_back(g_clearProof, g_clearProof + g_clearProofLength);
      }
    }
    ASSERT_EQ(proofs_.size(), static_cast<std::size_t>(kLastStage));
    ASSERT_TRUE(g_proofRecording) << "the run's last frame builds stage 1 again";
    afterWrap_ = g_proofRecord.start;
    int missing = -1;
    ASSERT_TRUE(PrepareProofReplays(&missing)) << "stage " << missing;
  }

  static std::unique_ptr<Proof> Decode(const Bytes& bytes) {
    auto proof = std::make_unique<Proof>();
    const ProofError error = DecodeProof(bytes.data(), bytes.size(), proof.get());
    EXPECT_EQ(error, ProofError::kNone) << DescribeProofError(error);
    return proof;
  }

  std::vector<Bytes> proofs_;
  ProofStart afterWrap_;
};

TEST_F(WholeRunProofs, EveryClearLeavesAProofThatReplaysToExactlyItsClearFrame) {
  ASSERT_NO_FATAL_FAILURE(PlayRunAndPrepareReplays());
  // A replay that reported its clears would reach this server.
  FakeScoreServer server;
  SetScoreServerEndpoint("127.0.0.1", server.Port());

  std::vector<std::unique_ptr<Proof>> decoded;
  for (const Bytes& bytes : proofs_) decoded.push_back(Decode(bytes));
  for (int k = 0; k < kLastStage; ++k) {
    SCOPED_TRACE("stage " + std::to_string(k + 1));
    const Proof& proof = *decoded[k];
    ASSERT_EQ(proof.start.stage, replay_.clears[k].stage);
    EXPECT_EQ(proof.claimedTime, replay_.clears[k].time);

    const ReplayVerdict verdict = ReplayProof(proof);
    EXPECT_EQ(verdict.outcome, ReplayOutcome::kProven) << DescribeReplayOutcome(verdict.outcome);
    EXPECT_EQ(verdict.clearTime, proof.claimedTime);
    EXPECT_EQ(verdict.playFrames, proof.frameCount);
    // What the stage leaves behind is exactly where the run's next proof starts.
    ASSERT_TRUE(verdict.nextKnown);
    const ProofStart& next = k + 1 < kLastStage ? decoded[k + 1]->start : afterWrap_;
    EXPECT_TRUE(SameProofStart(verdict.next, next)) << "the next stage starts elsewhere";
  }
  EXPECT_EQ(server.ConnectionCount(), 0) << "a replay exchanged with the score server";

  // The run's first stage starts as every run does: a fresh ball, nothing held, time 0.
  const ProofStart& first = decoded[0]->start;
  EXPECT_EQ(first.stageTime, 0);
  EXPECT_EQ(first.aim, 90);
  EXPECT_EQ(first.controls, 0);
  EXPECT_EQ(first.launchPower, 0.0f);
  EXPECT_EQ(first.flightFrames, 0);
  EXPECT_EQ(first.ballLeft, 20.0f);
  EXPECT_EQ(first.ballBottom, 752.0f);
  // After a clear the stage time starts at 1: the clearing frame's drawing counted it.
  EXPECT_EQ(decoded[1]->start.stageTime, 1);
}

// What a server accepts: a proof that reads, starts where the run's previous stage ended (here:
// where the real proof of that stage starts) and clears on exactly its claimed frame.
enum class Fate { kRefused, kUnchained, kNotProven, kAccepted };

struct Judgement {
  Fate fate = Fate::kRefused;
  ProofError error = ProofError::kNone;
  ReplayVerdict verdict;
};

Judgement Judge(const Bytes& bytes, const ProofStart& expectedStart) {
  Judgement j;
  auto proof = std::make_unique<Proof>();
  j.error = DecodeProof(bytes.data(), bytes.size(), proof.get());
  if (j.error != ProofError::kNone) return j;
  j.verdict = ReplayProof(*proof);
  if (!SameProofStart(proof->start, expectedStart)) {
    j.fate = Fate::kUnchained;
  } else {
    j.fate = j.verdict.outcome == ReplayOutcome::kProven ? Fate::kAccepted : Fate::kNotProven;
  }
  return j;
}

std::uint8_t NextRandom(std::uint32_t& seed) {
  seed = seed * 1103515245u + 12345u;
  return static_cast<std::uint8_t>(seed >> 16);
}

// Damage done to any stage's proof and how it must end: refused by the decoder with `error`,
// not starting where the stage starts, or replayed to `outcome` (kProven there: anything but).
struct Damage {
  const char* what;
  std::function<Bytes(const Bytes&)> apply;
  Fate fate;
  ProofError error;
  ReplayOutcome outcome;
};

TEST_F(WholeRunProofs, DamagedProofsAreNotAccepted) {
  ASSERT_NO_FATAL_FAILURE(PlayRunAndPrepareReplays());
  constexpr ReplayOutcome kAnyButProven = ReplayOutcome::kProven;
  const Damage cases[] = {
      {"claimed one frame later",
       [](Bytes b) {
         SetWord(b, 4, Word(b, 4) + 1);
         return b;
       },
       Fate::kRefused, ProofError::kClaimedTime, kAnyButProven},
      {"claimed one frame later, an idle frame added",
       [](const Bytes& b) {
         return Rewritten(b, [](Proof& p) {
           p.frames[p.frameCount++] = 0;
           ++p.claimedTime;
         });
       },
       Fate::kNotProven, ProofError::kNone, ReplayOutcome::kClearedElsewhere},
      {"claimed one frame sooner, the clearing frame left out",
       [](const Bytes& b) {
         return Rewritten(b, [](Proof& p) {
           --p.frameCount;
           --p.claimedTime;
         });
       },
       Fate::kNotProven, ProofError::kNone, ReplayOutcome::kNoClear},
      {"the last word lost",
       [](Bytes b) {
         b.resize(b.size() - 2);
         return b;
       },
       Fate::kRefused, ProofError::kLengthMismatch, kAnyButProven},
      {"garbage after the length word",
       [](Bytes b) {
         std::uint32_t seed = 12345;
         for (std::size_t i = 2; i < b.size(); ++i) b[i] = NextRandom(seed);
         return b;
       },
       Fate::kRefused, ProofError::kWrongKind, kAnyButProven},
      {"garbage buttons",
       [](const Bytes& b) {
         return Rewritten(b, [](Proof& p) {
           std::uint32_t seed = 777;
           for (int i = 0; i < p.frameCount; ++i) p.frames[i] = NextRandom(seed) & kProofButtons;
         });
       },
       Fate::kNotProven, ProofError::kNone, kAnyButProven},
      {"shown as the next stage's",
       [](Bytes b) {
         SetWord(b, 3, Word(b, 3) % kLastStage + 1);
         return b;
       },
       Fate::kUnchained, ProofError::kNone, kAnyButProven},
      {"the start aim a degree to the left",
       [](const Bytes& b) { return Rewritten(b, [](Proof& p) { ++p.start.aim; }); },
       Fate::kUnchained, ProofError::kNone, kAnyButProven},
      {"the first pool entry given another phase",
       [](const Bytes& b) { return Rewritten(b, [](Proof& p) { p.start.poolPhases[0] ^= 1; }); },
       Fate::kUnchained, ProofError::kNone, kAnyButProven},
  };

  for (int k = 0; k < kLastStage; ++k) {
    auto real = std::make_unique<Proof>();
    ASSERT_EQ(DecodeProof(proofs_[k].data(), proofs_[k].size(), real.get()), ProofError::kNone);
    ASSERT_EQ(Judge(proofs_[k], real->start).fate, Fate::kAccepted) << "stage " << k + 1;
    for (const Damage& c : cases) {
      SCOPED_TRACE("stage " + std::to_string(k + 1) + ", " + c.what);
      const Judgement j = Judge(c.apply(proofs_[k]), real->start);
      EXPECT_EQ(j.fate, c.fate) << DescribeProofError(j.error) << "; "
                                << DescribeReplayOutcome(j.verdict.outcome);
      if (c.fate == Fate::kRefused) {
        EXPECT_EQ(j.error, c.error) << DescribeProofError(j.error);
      }
      if (c.fate == Fate::kNotProven && c.outcome != kAnyButProven) {
        EXPECT_EQ(j.verdict.outcome, c.outcome) << DescribeReplayOutcome(j.verdict.outcome);
      }
    }
  }
}

// One frame's buttons changed. Where the clear does not depend on that frame, the changed
// proof is as good a proof of the clear as the played one (the last row); where it does, the
// replay finds the clear gone or on another frame.
TEST_F(WholeRunProofs, OneFrameAlteredIsFoundWhereTheClearDependsOnIt) {
  ASSERT_NO_FATAL_FAILURE(PlayRunAndPrepareReplays());
  const auto firstWith = [](const Proof& p, std::uint8_t buttons) {
    int i = 0;
    while (i < p.frameCount && (p.frames[i] & buttons) == 0) ++i;
    return i;
  };
  const auto lastWith = [](const Proof& p, std::uint8_t buttons) {
    int i = p.frameCount - 1;
    while (i > 0 && (p.frames[i] & buttons) == 0) --i;
    return i;
  };
  struct Case {
    int stage;
    const char* what;
    std::function<void(Proof&)> alter;
    ReplayOutcome outcome;
    int clearTime;  // -1: none
  };
  const Case cases[] = {
      {1, "the launch a frame sooner",
       [&](Proof& p) {
         const int i = firstWith(p, kProofMiddle);
         p.frames[i - 1] = p.frames[i];
       },
       ReplayOutcome::kNoClear, -1},
      {2, "the first press left out", [&](Proof& p) { p.frames[firstWith(p, kProofButtons)] = 0; },
       ReplayOutcome::kNoClear, -1},
      {7, "nothing held in the last frame that held the launch button",
       [&](Proof& p) { p.frames[lastWith(p, kProofMiddle)] = 0; }, ReplayOutcome::kClearedElsewhere,
       108},
      {14, "the first press left out", [&](Proof& p) { p.frames[firstWith(p, kProofButtons)] = 0; },
       ReplayOutcome::kNoClear, -1},
      {1, "the first press left out: the goal is reached all the same",
       [&](Proof& p) { p.frames[firstWith(p, kProofButtons)] = 0; }, ReplayOutcome::kProven, 53},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("stage " + std::to_string(c.stage) + ", " + c.what);
    auto proof = std::make_unique<Proof>();
    const Bytes& bytes = proofs_[c.stage - 1];
    ASSERT_EQ(DecodeProof(bytes.data(), bytes.size(), proof.get()), ProofError::kNone);
    c.alter(*proof);
    const ReplayVerdict verdict = ReplayProof(*proof);
    EXPECT_EQ(verdict.outcome, c.outcome) << DescribeReplayOutcome(verdict.outcome);
    EXPECT_EQ(verdict.clearTime, c.clearTime);
  }
}

}  // namespace
