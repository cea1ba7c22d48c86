// game_harness.h -- headless play of the board for tests: reset, stage texts, scripted frames.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "game/board.h"
#include "platform/audio_effects.h"

// Mouse button bytes of one frame's poll; a button is down when bit 7 is set.
struct FrameButtons {
  std::uint8_t left = 0;
  std::uint8_t right = 0;
  std::uint8_t middle = 0;
};
inline constexpr std::uint8_t kHeld = 0x80;
inline constexpr FrameButtons kNoButtons{};
inline constexpr FrameButtons kMiddleHeld{0, 0, kHeld};

// An effect slot stand-in: remembers which slots were started, in order, without allocating.
class RecordingPerformance : public EffectPerformance {
 public:
  static constexpr int kCapacity = 256;
  bool PlaySegment(EffectSegment& segment) override;
  void Clear();
  int count() const { return count_; }
  // Slot of the i-th effect started (the record keeps the first kCapacity).
  std::int32_t slot(int i) const { return slots_[i]; }
  // Effects started from slot since the last Clear, however many there were.
  int CountOf(std::int32_t slot) const;

 private:
  static constexpr int kSlotRange = 64;
  std::int32_t slots_[kCapacity] = {};
  int perSlot_[kSlotRange] = {};
  int count_ = 0;
};

// The effects the recorder hears from; reset by ResetGameState.
RecordingPerformance& Effects();

// Everything the game logic keeps back to its program-start values: board pool, stage texts,
// ball, controls, mouse, stage number and time, report fields, pop. Then sets up the ball,
// trail and number quads as the initialisation scene does, installs the effect recorder in
// slots 50..52 and a scripted keyboard and mouse with nothing held, points score exchanges
// at a loopback port that refuses connections, and leaves the scene at 311 so the first frame
// builds stage g_stageNo (1). No drawing device: frames draw nothing.
void ResetGameState();

// Points exchanges at a loopback port nothing listens on: each fails at once.
void PointScoreExchangesNowhere();

// Writes stage stageNo's text as the reader leaves it: the given rows (each at most 32 cells,
// padded with spaces), blank rows up to 24, each followed by "\r\n", then a NUL.
void LoadStageText(int stageNo, std::initializer_list<const char*> rows);

// A board object as the builder makes one: active, over the 32 x 32 cell whose top-left
// corner is (left, 320), with the goal's picture and 16-pixel insets on every side.
StageObject MakeCellObject(std::int32_t kind, std::int32_t isGoal, std::int32_t counter = 0,
                           float left = 320);

// Puts the ball's quad with its top-left corner at (left, top), keeping its 48 x 32 size.
void PlaceBall(float left, float top);

// Holds or lets go of a key (a classic PC key code, e.g. kKeyF1) on the scripted keyboard for
// the following frames' polls.
void SetKey(int keyCode, bool down);

// One frame of the program's own frame cycle (StepFrame) with the scripted mouse reporting
// these button bytes to its poll. Returns the scene the frame ran.
std::int32_t RunFrame(FrameButtons buttons = kNoButtons);

// Runs count frames with the same buttons.
void RunFrames(int count, FrameButtons buttons = kNoButtons);
