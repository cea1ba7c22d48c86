// net_fixture.h -- runs each score-service test in a fresh temporary current directory.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "net/score_endpoint.h"
#include "net/score_report.h"
#include "net/score_socket.h"

class NetDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    oldDir_ = cwd;
    char pattern[] = "/tmp/quolva-net-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    ResetScoreState();
  }

  void TearDown() override {
    SetScoreServerEndpoint(nullptr, 0);
    EXPECT_EQ(::chdir(oldDir_.c_str()), 0);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  static void ResetScoreState() {
    g_userId = 0;
    g_clearedStage = 0;
    g_clearTime = 0;
    g_nextStage = 0;
    g_requestKind = 0;
    g_serverNumber = 0;
    g_serverTime = 0;
    g_socket = -1;
  }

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

  std::string oldDir_;
  std::string dir_;
};
