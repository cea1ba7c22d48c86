// whole_run.cpp -- the scratch directory with the built stages and the recorded whole run.
#include "whole_run.h"

#include <cstring>
#include <filesystem>
#include <string>

#include "game/ball.h"
#include "game/board.h"
#include "headless_play.h"
#include "net/score_endpoint.h"

void WholeRunTest::SetUp() {
  namespace fs = std::filesystem;
  std::string error;
  ASSERT_TRUE(ReadReplay(QUOLVA_TEST_SOURCE_DIR "/data/replays/full-run.txt", replay_, error))
      << error;
  const fs::path stages = fs::path(QUOLVA_TEST_GAME_DIR) / "Stage";
  ASSERT_TRUE(fs::exists(stages / "stage1.zq_")) << "stages not built in " << stages;
  dir_.emplace("whole-run");
  ASSERT_TRUE(dir_->Ok());
  std::error_code copyError;
  fs::copy(stages, dir_->File("Stage"), fs::copy_options::recursive, copyError);
  ASSERT_FALSE(copyError) << copyError.message();
}

void WholeRunTest::TearDown() {
  SetScoreServerEndpoint(nullptr, 0);
  dir_.reset();
}

void WholeRunTest::StartRun() {
  // What the initialisation frame does not set again: the pool keeps counters from stage to
  // stage and the control flags are never reset.
  std::memset(g_objects, 0, sizeof g_objects);
  g_ballFast = false;
  g_mouseLeft = g_mouseRight = g_mouseMiddle = false;
  StartHeadlessRun();
}
