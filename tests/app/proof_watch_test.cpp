// proof_watch_test.cpp -- a recorded clear watched on the headless host: the proof the game's
// own recorder wrote plays to exactly its clear whatever the player's keys and buttons hold,
// nothing reaches the score server, the picture stays once it is over, and a proof that is
// missing, cannot be fetched, is damaged or does not clear is told as such.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/frame_cycle.h"
#include "app/proof_watch.h"
#include "app_fixture.h"
#include "game/ball.h"
#include "game/board.h"
#include "game/progression.h"
#include "game/proof_recorder.h"
#include "input/input_state.h"
#include "net/score_endpoint.h"
#include "proof/proof_format.h"
#include "replay_file.h"
#include "support/fake_score_server.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class FakeWatchSource final : public WatchSource {
 public:
  WatchFetch FetchProof(std::uint8_t* out, std::size_t capacity, std::size_t* count) override {
    ++asks;
    if (waits > 0) {
      --waits;
      return WatchFetch::kWaiting;
    }
    if (fetch == WatchFetch::kReady) {
      if (!bytes.empty()) {
        std::memcpy(out, bytes.data(), bytes.size() < capacity ? bytes.size() : capacity);
      }
      *count = bytes.size();
    }
    return fetch;
  }
  void ShowWatchEnded(WatchEnd how, const char* said) override {
    ++endings;
    end = how;
    text = said;
  }

  Bytes bytes;
  WatchFetch fetch = WatchFetch::kReady;
  int waits = 0;  // asks answered kWaiting first
  int asks = 0;
  int endings = 0;
  std::optional<WatchEnd> end;
  std::string text;
};

class ProofWatchTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    server_.SetReply({6, 0, 0, 0, 42, 0});
    SetScoreServerEndpoint("127.0.0.1", server_.Port());
  }
  void TearDown() override {
    StopProofWatch();
    SetScoreServerEndpoint(nullptr, 0);
    AppTest::TearDown();
  }

  // Stage 1 played from a fresh program's start with the recorded run's buttons: the proof
  // the game's recorder writes at its clear, as the game would send it.
  static Bytes RecordStageOneProof(HeadlessHost& host) {
    Replay replay;
    std::string error;
    EXPECT_TRUE(ReadReplay(QUOLVA_TEST_SOURCE_DIR "/data/replays/full-run.txt", replay, error))
        << error;
    std::memset(g_objects, 0, sizeof g_objects);
    g_ballFast = false;
    g_mouseLeft = g_mouseRight = g_mouseMiddle = false;
    g_clearProofLength = 0;
    EXPECT_TRUE(RunFrame());  // initialises and builds stage 1
    for (std::size_t i = 0; i <= replay.clears.at(0).frame; ++i) {
      const std::uint8_t b = replay.buttons[i];
      SetScriptedButtons(host, (b & kProofLeft) != 0, (b & kProofRight) != 0,
                         (b & kProofMiddle) != 0);
      EXPECT_TRUE(RunFrame());
    }
    EXPECT_GT(g_clearProofLength, 0) << "stage 1 was not cleared";
    return Bytes(g_clearProof, g_clearProof + g_clearProofLength);
  }

  // Frames until the watch says it is over, at most limit of them: how many ran.
  int RunUntilOver(const FakeWatchSource& source, int limit = 5000) {
    int frames = 0;
    while (source.endings == 0 && frames < limit) {
      EXPECT_TRUE(RunFrame());
      ++frames;
    }
    return frames;
  }

  // A program started afresh in a new scratch directory, nothing sent so far.
  void StartAfresh() {
    TearDown();
    SetUp();
  }

  FakeScoreServer server_;
};

TEST_F(ProofWatchTest, AProofPlaysToExactlyItsClearWhateverIsHeldAndReportsNothing) {
  FakeWatchSource source;
  source.bytes = RecordStageOneProof(*host_);
  const auto decoded = std::make_unique<Proof>();  // too big for a small stack
  const Proof& proof = *decoded;
  ASSERT_EQ(DecodeProof(source.bytes.data(), source.bytes.size(), decoded.get()),
            ProofError::kNone);
  StartAfresh();
  const int connectionsBefore = server_.ConnectionCount();

  StartProofWatch(source);
  // Everything the player could press: the aim's keys, a launch, a restart, every button.
  for (const int key : {kKeyLeft, kKeyRight, kKeySpace, kKeyF1, kKeyA, kKeyD}) {
    SetScriptedKey(*host_, key, true);
  }
  SetScriptedButtons(*host_, true, true, true);
  source.waits = 3;  // the bytes take a few frames to come
  const int frames = RunUntilOver(source);

  ASSERT_EQ(source.end, WatchEnd::kWatched) << source.text;
  EXPECT_EQ(source.endings, 1);
  // The first frame initialises, four more wait and take the bytes, one builds the stage, then
  // one frame for each recorded play frame, the clear last.
  EXPECT_EQ(frames, 1 + 4 + 1 + proof.frameCount);
  EXPECT_EQ(proof.userId, 42) << "the recording's hello gave the id";
  EXPECT_EQ(source.text,
            "You watched player 0042 clear stage 1: " + std::to_string(proof.frameCount) +
                " frames, time " + std::to_string(proof.claimedTime) + ", 0 misses.");
  // Once over the picture stays as it is, frame after frame.
  ASSERT_TRUE(RunFrame());
  const std::vector<std::uint32_t> still = Pixels();
  const std::int32_t stageTime = g_stageTime;
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(RunFrame());
  EXPECT_EQ(Pixels(), still);
  EXPECT_EQ(g_stageTime, stageTime);
  EXPECT_EQ(source.endings, 1);
  EXPECT_EQ(server_.ConnectionCount(), connectionsBefore) << "the watch talked to the server";
}

TEST_F(ProofWatchTest, ARunThatCannotBeWatchedIsToldWhyAndTheGameGoesOn) {
  const Bytes good = RecordStageOneProof(*host_);
  // Every frame's buttons let go: well formed, but the ball never leaves.
  const auto idle = std::make_unique<Proof>();
  ASSERT_EQ(DecodeProof(good.data(), good.size(), idle.get()), ProofError::kNone);
  std::memset(idle->frames, 0, sizeof idle->frames);
  Bytes idleBytes(kProofLongestBytes);
  idleBytes.resize(EncodeProof(*idle, idleBytes.data(), idleBytes.size()));
  ASSERT_FALSE(idleBytes.empty());

  struct Case {
    const char* name;
    WatchFetch fetch;
    Bytes bytes;
    WatchEnd end;
    const char* text;
  };
  const Case cases[] = {
      {"none kept",
       WatchFetch::kMissing,
       {},
       WatchEnd::kMissing,
       "There is no recorded run to watch here."},
      {"fetch failed",
       WatchFetch::kFailed,
       {},
       WatchEnd::kFailed,
       "The recorded run could not be fetched."},
      {"truncated", WatchFetch::kReady, Bytes(good.begin(), good.end() - 2), WatchEnd::kDamaged,
       "The recorded run is damaged: the length word does not match the bytes received."},
      {"empty",
       WatchFetch::kReady,
       {},
       WatchEnd::kDamaged,
       "The recorded run is damaged: shorter than the fixed part of a proof."},
      {"longer than the buffer", WatchFetch::kReady, Bytes(kProofLongestBytes + 1, 0xAB),
       WatchEnd::kDamaged, "The recorded run is damaged: longer than any proof a game writes."},
      {"buttons let go", WatchFetch::kReady, idleBytes, WatchEnd::kNotCleared,
       "The recorded run does not clear stage 1: no clear in the recorded frames."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartAfresh();
    const int connectionsBefore = server_.ConnectionCount();
    FakeWatchSource source;
    source.fetch = c.fetch;
    source.bytes = c.bytes;
    StartProofWatch(source);
    RunUntilOver(source, kProofMaxFrames);
    EXPECT_EQ(source.end, c.end);
    EXPECT_EQ(source.text, c.text);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(RunFrame());
    EXPECT_EQ(source.endings, 1);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(server_.ConnectionCount(), connectionsBefore);
  }
}

}  // namespace
