// proof_replay_allocation_test.cpp -- replaying a proof allocates nothing: the global operator
// new is counted around the replays of every stage's proof of the recorded whole run.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/progression.h"
#include "game/proof_recorder.h"
#include "headless_play.h"
#include "proof/proof_format.h"
#include "proof/proof_replay.h"
#include "support/allocation_counter.h"
#include "whole_run.h"

namespace {

using ProofReplayAllocations = WholeRunTest;

// The proofs come from a live run, one taken at each clear, so the count covers the proof of every
// stage from 1 to kLastStage.
TEST_F(ProofReplayAllocations, ReplayingEveryStagesProofAllocatesNothing) {
  StartRun();
  std::vector<std::unique_ptr<Proof>> proofs;
  std::size_t nextClear = 0;
  for (std::size_t i = 0; i < replay_.buttons.size(); ++i) {
    RunHeadlessFrame(replay_.buttons[i]);
    if (nextClear < replay_.clears.size() && replay_.clears[nextClear].frame == i) {
      ++nextClear;
      proofs.push_back(std::make_unique<Proof>());
      // Decoding happens here, on the clearing frame and ahead of the counter, so neither it nor
      // the make_unique calls enter the count.
      ASSERT_EQ(DecodeProof(g_clearProof, g_clearProofLength, proofs.back().get()),
                ProofError::kNone);
    }
  }
  ASSERT_EQ(proofs.size(), static_cast<std::size_t>(kLastStage));
  int missing = 0;
  // Preparation must come before the counter too: whatever it allocates is paid once, outside the
  // measured replays.
  ASSERT_TRUE(PrepareProofReplays(&missing)) << "stage " << missing;

  int proven = 0;
  const AllocationCounter counter(AllocationCounter::kEveryThread);
  for (const auto& proof : proofs) {
    proven += ReplayProof(*proof).outcome == ReplayOutcome::kProven ? 1 : 0;
  }
  // The count is read before the expectations run, so nothing they allocate can enter it.
  const long allocations = counter.Count();
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(proven, kLastStage);
}

}  // namespace
