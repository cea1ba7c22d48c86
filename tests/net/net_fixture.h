// net_fixture.h -- runs each score-service test in a fresh temporary current directory.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "net/score_socket.h"
#include "net/score_endpoint.h"
#include "net/score_report.h"
#include "support/scratch_dir.h"

// Gives each test its own scratch directory and score globals at known values, so that no id,
// reply or settings file carries over from an earlier test.
class NetDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.Ok());
    dir_ = scratch_.path();
    ResetScoreState();
  }

  // The endpoint outlives the test object, so a test's own server address has to be dropped here.
  void TearDown() override { SetScoreServerEndpoint(nullptr, 0); }

  static void ResetScoreState() {
    g_userId = 0;
    g_clearedStage = 0;
    g_clearTime = 0;
    g_nextStage = 0;
    g_requestKind = 0;
    g_serverNumber = 0;
    g_serverTime = 0;
    // Minus one means no socket, since 0 is a valid descriptor.
    g_socket = -1;
  }

  // A missing file reads as empty text.
  static std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  static void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    ASSERT_TRUE(out.good());
  }

  std::string SettingsPath() const { return dir_ + "/TOVA.INI"; }

  ScratchWorkingDir scratch_{"net"};
  std::string dir_;
};
