// play_digest_test.cpp -- the whole run's floating-point play, bit for bit: every frame's ball,
// movers and popping digits folded into one number per stage and compared with the numbers this
// game has always produced. A build whose arithmetic rounds differently anywhere fails here.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>

#include "game/ball.h"
#include "game/board.h"
#include "game/pop.h"
#include "game/progression.h"
#include "game/scene.h"
#include "headless_play.h"
#include "whole_run.h"

namespace {

// FNV-1a over each value's 32 bits, low byte first: fixed by its definition (unlike std::hash)
// and by no host's byte order. A float goes in as its bit pattern.
class Digest {
 public:
  void Add(std::uint32_t bits) {
    for (int shift = 0; shift < 32; shift += 8) {
      hash_ = (hash_ ^ ((bits >> shift) & 0xFF)) * 0x100000001B3ull;
    }
  }
  void Add(float value) { Add(std::bit_cast<std::uint32_t>(value)); }
  void Add(std::int32_t value) { Add(static_cast<std::uint32_t>(value)); }
  void Add(bool value) { Add(static_cast<std::uint32_t>(value)); }
  void AddPositions(const SpriteQuad& quad) {
    for (const ScreenVertex& v : quad.vertices) {
      Add(v.x);
      Add(v.y);
    }
  }
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xCBF29CE484222325ull;
};

// Everything a play step computes in floating point, and the counters and flags that steer it.
void AddFrame(Digest& d) {
  d.AddPositions(g_ball);
  d.Add(g_ballVx);
  d.Add(g_ballVy);
  d.Add(g_launchPower);
  d.Add(g_bounceCount);
  d.Add(g_aimAngle);
  d.Add(g_flightFrames);
  d.Add(g_chargeFrames);
  d.Add(g_landed);
  d.Add(g_stageNo);
  d.Add(g_stageTime);
  d.Add(g_frameNo);
  for (const SpriteQuad& digit : g_numberQuads) d.AddPositions(digit);
  for (const StageObject& object : g_objects) {
    if (object.active != 0 && (object.kind == KindHorizontal || object.kind == KindVertical)) {
      d.AddPositions(object.quad);
      d.Add(object.counter);
    }
  }
}

// One digest per stage of the recorded run, from the frame after the previous clear up to and
// including the stage's own clear (the last stage also takes the build of stage 1 after it).
constexpr std::uint64_t kStageDigests[kLastStage] = {
    0x2A379D9E95E92D0Bull, 0x38452FE32FACDC57ull, 0xE612A20FC72D949Cull, 0xA2618433F85B19C2ull,
    0xC14111B9A1A5A817ull, 0x653F7E3EF972BE3Eull, 0x5E45EF5E217D021Aull, 0x60639C7C8E41ED8Dull,
    0xF5A79C74280A8B5Eull, 0x415154687BAD2A01ull, 0x94039258DEBDA9EDull, 0xB08375207FBA5BFAull,
    0xA41062C090D19997ull, 0xE32E4F946599A65Bull,
};

using PlayDigest = WholeRunTest;

TEST_F(PlayDigest, EveryStageOfTheWholeRunPlaysBitForBitAsRecorded) {
  ASSERT_EQ(replay_.clears.size(), static_cast<std::size_t>(kLastStage));
  StartRun();
  std::uint64_t digests[kLastStage] = {};
  std::size_t stage = 0;
  Digest d;
  for (std::size_t i = 0; i < replay_.buttons.size(); ++i) {
    RunHeadlessFrame(replay_.buttons[i]);
    AddFrame(d);
    const bool cleared = stage < replay_.clears.size() && replay_.clears[stage].frame == i;
    if (cleared && stage + 1 < replay_.clears.size()) {
      digests[stage++] = d.value();
      d = Digest{};
    } else if (cleared) {
      ++stage;
    }
  }
  ASSERT_EQ(stage, replay_.clears.size()) << "the run did not clear every stage";
  digests[kLastStage - 1] = d.value();

  for (int s = 0; s < kLastStage; ++s) {
    EXPECT_EQ(digests[s], kStageDigests[s]) << "stage " << s + 1 << " rounds differently";
  }
  if (HasFailure()) {
    for (int s = 0; s < kLastStage; ++s) {
      std::printf("0x%016llXull,%s", static_cast<unsigned long long>(digests[s]),
                  s % 4 == 3 ? "\n" : " ");
    }
    std::printf("\n");
  }
}

}  // namespace
