// scripted_input_fixture.h -- input tests' set-up: cleared state, scripted devices, release.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "input/devices.h"
#include "input/input_state.h"
#include "platform/headless/host_input.h"

class ScriptedInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(g_keyState, 0, sizeof g_keyState);
    g_mouseState = {};
  }
  void TearDown() override { ReleaseInput(); }

  // The scripted system with its keyboard and, unless told otherwise, its mouse.
  void Create(bool withMouse = true) {
    ASSERT_TRUE(CreateInputSystem(new ScriptedInputSystem(&script_)));
    ASSERT_TRUE(InitKeyboard());
    if (withMouse) {
      ASSERT_TRUE(InitMouse());
    }
  }

  InputScript script_;
};
