// score_reply_test.cpp -- when the receive loop may stop, on the bytes alone.
#include "net/score_reply.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Both functions under test get a byte pointer and a size, so the receive loop's rules are checked
// without a socket. The first two bytes are a little-endian length: {0x65, 0x00} is 101, over the
// 100-byte buffer, so waiting for more could not help.
TEST(IsScoreReplyComplete, StopsWhenNoFurtherByteCanChangeTheOutcome) {
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool complete;
  } cases[] = {
      {"nothing yet", {}, false},
      {"half a length field", {0x06}, false},
      {"length 6, 4 arrived", {0x06, 0x00, 0x00, 0x00}, false},
      {"length 6, 6 arrived", {0x06, 0x00, 0x00, 0x00, 0x2A, 0x00}, true},
      {"length 6, 8 arrived", {0x06, 0x00, 0x00, 0x00, 0x2A, 0x00, 0x00, 0x00}, true},
      {"length 0 is hopeless", {0x00, 0x00}, true},
      {"negative length is hopeless", {0xFE, 0xFF}, true},
      {"length 101 is hopeless", {0x65, 0x00}, true},
      {"length 100, 2 arrived", {0x64, 0x00}, false},
      {"buffer full", std::vector<std::uint8_t>(100, 0x01), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsScoreReplyComplete(c.bytes.data(), c.bytes.size()), c.complete) << c.name;
  }
}

TEST(ParseScoreReply, CountAboveTheBufferIsDropped) {
  std::vector<std::uint8_t> bytes(101, 0);
  bytes[0] = 101;
  EXPECT_EQ(ParseScoreReply(bytes.data(), bytes.size()).action, ScoreReplyAction::kDrop);
  bytes.resize(100);
  bytes[0] = 100;
  // Size and length field drop to 100 together, the largest reply accepted. Its other bytes are
  // zero, and a reply with zeros after the length is the one that sets the user id.
  EXPECT_EQ(ParseScoreReply(bytes.data(), bytes.size()).action, ScoreReplyAction::kSetUserId);
}

}  // namespace
