// game_harness.cpp -- headless play of the board for tests, through the program's own frame.
#include "support/game_harness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "app/frame_cycle.h"
#include "game/ball.h"
#include "game/board.h"
#include "game/pop.h"
#include "game/progression.h"
#include "game/scene.h"
#include "game/stage_files.h"
#include "input/devices.h"
#include "input/input_state.h"
#include "net/score_endpoint.h"
#include "net/score_report.h"
#include "platform/headless/host_input.h"
#include "sound/effect_slots.h"
#include "support/fake_score_server.h"

namespace {

// Runs game frames from a script and records the effects they start. ResetGameState must come
// first: it restores the globals, installs an input system that reads g_script, and fills three
// effect slots with segments carrying their own slot number. SetKey and RunFrame then write into
// g_script, StepFrame polls it, and a played effect reaches RecordingPerformance, which reads the
// number back off the segment. All this state is global, so a test that skips the reset inherits
// the previous one's.
class SlotSegment : public EffectSegment {
 public:
  explicit SlotSegment(std::int32_t slot) : slot_(slot) {}
  std::int32_t slot() const { return slot_; }

 private:
  std::int32_t slot_;
};

SlotSegment g_launchSegment(kEffectLaunch);
SlotSegment g_missSegment(kEffectMiss);
SlotSegment g_clearSegment(kEffectClear);
RecordingPerformance g_recorder;

// What the scripted keyboard and mouse report to the frame's poll.
InputScript g_script;

// The poll reads the script through the same devices the program polls, both acquired.
void InstallScriptedInput() {
  g_script = InputScript{};
  ReplaceInputSystem(new ScriptedInputSystem(&g_script));
}

}  // namespace

bool RecordingPerformance::PlaySegment(EffectSegment& segment) {
  // The cast is unchecked, so every segment played here must be a SlotSegment; ResetGameState puts
  // no other kind in g_pSegment.
  const std::int32_t slot = static_cast<SlotSegment&>(segment).slot();
  if (count_ < kCapacity) {
    slots_[count_] = slot;
  }
  if (slot >= 0 && slot < kSlotRange) {
    ++perSlot_[slot];
  }
  // Counts past kCapacity too: after 300 plays count() is 300, but only slot(0) to slot(255) hold
  // a record.
  ++count_;
  return true;
}

void RecordingPerformance::Clear() {
  count_ = 0;
  for (int& n : perSlot_) {
    n = 0;
  }
}

int RecordingPerformance::CountOf(std::int32_t slot) const {
  return slot >= 0 && slot < kSlotRange ? perSlot_[slot] : 0;
}

RecordingPerformance& Effects() { return g_recorder; }

void PointScoreExchangesNowhere() { SetScoreServerEndpoint("127.0.0.1", RefusingLoopbackPort()); }

void ResetGameState() {
  std::memset(g_objects, 0, sizeof g_objects);
  std::memset(g_stageText, 0, sizeof g_stageText);

  ResetBall();
  g_ballFast = false;
  g_mouseLeft = g_mouseRight = g_mouseMiddle = false;
  g_mouseState = MouseState{};
  std::memset(g_keyState, 0, sizeof g_keyState);
  InstallScriptedInput();
  SetupBallQuads();

  g_stageNo = 1;
  g_stageTime = 0;
  g_clearedStage = 0;
  g_clearTime = 0;
  g_nextStage = 0;
  g_requestKind = 0;
  g_serverNumber = 0;
  g_serverTime = 0;

  SetupNumberQuads();
  g_popActive = false;

  g_recorder.Clear();
  g_pPerformance = &g_recorder;
  // Empties the whole table first, so no segment from earlier stays in a slot beyond the three set
  // below.
  for (EffectSegment*& segment : g_pSegment) {
    segment = nullptr;
  }
  g_pSegment[kEffectLaunch] = &g_launchSegment;
  g_pSegment[kEffectMiss] = &g_missSegment;
  g_pSegment[kEffectClear] = &g_clearSegment;

  PointScoreExchangesNowhere();
  g_frameNo = kSceneBuild;
}

void LoadStageText(int stageNo, std::initializer_list<const char*> rows) {
  std::uint8_t* text = g_stageText[stageNo - 1];
  // The zero fill supplies the NUL after the last row, since the loop writes only cells and line
  // ends.
  std::memset(text, 0, kStageBufferSize);
  const char* const* row = rows.begin();
  for (int r = 0; r < kBoardRows; ++r) {
    std::uint8_t* line = text + r * kStageRowStride;
    std::memset(line, ' ', kBoardColumns);
    if (row != rows.end()) {
      const std::size_t length = std::strlen(*row);
      // Copies no terminator and cuts at kBoardColumns; a row of "ab" keeps the spaces already
      // laid down after it.
      std::memcpy(line, *row, length < kBoardColumns ? length : kBoardColumns);
      ++row;
    }
    line[kBoardColumns] = '\r';
    line[kBoardColumns + 1] = '\n';
  }
}

StageObject MakeCellObject(std::int32_t kind, std::int32_t isGoal, std::int32_t counter,
                           float left) {
  StageObject object = {};
  SetupQuad(object.quad, 255, left, 320, left + 32, 352, 38, 0, 42, 4);
  object.active = 1;
  object.kind = kind;
  object.isGoal = isGoal;
  object.counter = counter;
  object.insets = InsetRect{16, 16, 16, 16};
  return object;
}

void PlaceBall(float left, float top) {
  // The shift is relative, measured from vertex 0: with that vertex at (100, 50), PlaceBall(320,
  // 200) moves the quad by (220, 150).
  TranslateQuad(g_ball, left - g_ball.vertices[0].x, top - g_ball.vertices[0].y, 0.0f);
}

void SetKey(int keyCode, bool down) {
  if (keyCode < 0 || keyCode >= kKeyCount) return;
  g_script.keyboard[keyCode] = down ? kDownBit : 0;
}

std::int32_t RunFrame(FrameButtons buttons) {
  // The script holds the mouse as raw bytes laid out like MouseState, so the buttons are found by
  // offset. Each call overwrites them, while keys stay as SetKey left them.
  std::uint8_t* mouseButtons = g_script.mouse + offsetof(MouseState, rgbButtons);
  mouseButtons[kButtonLeft] = buttons.left;
  mouseButtons[kButtonRight] = buttons.right;
  mouseButtons[kButtonMiddle] = buttons.middle;
  // Read before the step, because StepFrame may move g_frameNo on to another scene.
  const std::int32_t scene = g_frameNo;
  StepFrame();
  return scene;
}

void RunFrames(int count, FrameButtons buttons) {
  for (int i = 0; i < count; ++i) {
    RunFrame(buttons);
  }
}
