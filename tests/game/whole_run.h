// whole_run.h -- the recorded whole run, played headless through the program's own frame in a
// scratch directory that holds the built stage files.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "replay_file.h"
#include "support/scratch_dir.h"

// Reads data/replays/full-run.txt and enters a scratch directory with a copy of the built
// Stage folder, so the game loads the real stages by its own relative paths.
class WholeRunTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts a run as a freshly started program would: the pool's counters and the controls as
  // at program start, then the solver's start (stage 1 built, reports refused on loopback).
  static void StartRun();

  Replay replay_;

 private:
  std::optional<ScratchWorkingDir> dir_;
};
