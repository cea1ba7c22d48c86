// score_protocol_test.cpp -- the request parser and the result check: what the game can send and nothing else.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "server/core/hud_time.h"
#include "server/core/score_protocol.h"
#include "server_process.h"

namespace {

std::vector<std::uint8_t> Result(int id, int cleared, int time, int next) {
  return Words({14, 1, id, cleared, time, next, -1});
}

ParseOutcome ParseAll(const std::vector<std::uint8_t>& bytes, ScoreRequest* request) {
  return ParseScoreRequest(bytes.data(), bytes.size(), request);
}

struct StageCase {
  int cleared;
  int time;
  int next;
  bool fromGame;
};

TEST(ScoreRequestCheck, AcceptsOnlyStagePairsAndTimesTheGameProduces) {
  const StageCase cases[] = {
      {0, 0, 1, true},       // fresh start after program start
      {0, 60000, 1, true},   // fresh start after F1 carries the last clear time
      {1, 0, 2, true},       {1, 123, 4, true},  {11, 60000, 12, true}, {11, 5, 14, true},
      {12, 5, 13, true},     {12, 5, 1, true},   {13, 5, 14, true},     {13, 5, 1, true},
      {14, 5, 1, true},      // the last stage wraps to the first
      {0, 0, 2, false},      {0, 0, 4, false},   {0, 0, 0, false},      {1, 5, 3, false},
      {1, 5, 5, false},      {1, 5, 1, false},   {14, 5, 2, false},     {14, 5, 15, false},
      {12, 5, 15, false},    {13, 5, 2, false},  {15, 5, 1, false},     {-1, 5, 1, false},
      {1, 5, 0, false},      {1, 60001, 2, false}, {1, 65535, 2, false}, {-32768, 5, 1, false},
  };
  for (const StageCase& c : cases) {
    ScoreRequest request;
    const ParseOutcome outcome = ParseAll(Result(7, c.cleared, c.time, c.next), &request);
    EXPECT_EQ(outcome, c.fromGame ? ParseOutcome::Complete : ParseOutcome::Malformed)
        << "cleared " << c.cleared << " time " << c.time << " next " << c.next;
    if (c.fromGame) {
      EXPECT_EQ(request.kind, RequestKind::Result);
      EXPECT_EQ(request.userId, 7);
      EXPECT_EQ(request.clearedStage, c.cleared);
      EXPECT_EQ(request.clearTime, c.time);
      EXPECT_EQ(request.nextStage, c.next);
    }
  }
}

TEST(ScoreRequestParse, HelloCarriesTheIdAsUnsigned) {
  ScoreRequest request;
  ASSERT_EQ(ParseAll(Words({8, 0, 65535, -1}), &request), ParseOutcome::Complete);
  EXPECT_EQ(request.kind, RequestKind::Hello);
  EXPECT_EQ(request.userId, 65535);
}

TEST(ScoreRequestParse, WaitsForEveryByteOfASplitRequest) {
  for (const auto& whole : {Words({8, 0, 3, -1}), Result(3, 2, 700, 3)}) {
    ScoreRequest request;
    for (std::size_t n = 0; n < whole.size(); ++n) {
      EXPECT_EQ(ParseScoreRequest(whole.data(), n, &request), ParseOutcome::NeedMore) << n << " bytes";
    }
    EXPECT_EQ(ParseScoreRequest(whole.data(), whole.size(), &request), ParseOutcome::Complete);
  }
}

TEST(ScoreRequestParse, RejectsFramingTheGameNeverSends) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<std::uint8_t> trailing = Words({8, 0, 3, -1});
  trailing.push_back(0);
  const Case cases[] = {
      {"length 0", Words({0, 0, 3, -1})},
      {"length 10", Words({10, 0, 3, 0, -1})},
      {"length 100", Words({100, 1})},
      {"length -1", Words({-1, 0})},
      {"hello length with result kind", Words({8, 1, 3, -1})},
      {"result length with hello kind", Words({14, 0, 3, 1, 5, 2, -1})},
      {"kind 2", Words({14, 2, 3, 1, 5, 2, -1})},
      {"hello without end mark", Words({8, 0, 3, 0})},
      {"result without end mark", Words({14, 1, 3, 1, 5, 2, 0x7FFF})},
      {"a byte past the request", trailing},
  };
  for (const Case& c : cases) {
    ScoreRequest request;
    EXPECT_EQ(ParseAll(c.bytes, &request), ParseOutcome::Malformed) << c.what;
  }
  // A wrong kind is known as soon as four bytes are in, before the rest arrives.
  const auto early = Words({14, 0});
  ScoreRequest request;
  EXPECT_EQ(ParseScoreRequest(early.data(), early.size(), &request), ParseOutcome::Malformed);
}

TEST(ScoreReplyEncoding, MatchesTheBytesTheClientAccepts) {
  std::uint8_t out[kLongestReply];
  ASSERT_EQ(EncodeIdReply(42, out), 6);
  EXPECT_EQ(std::vector<std::uint8_t>(out, out + 6), Words({6, 0, 42}));
  ASSERT_EQ(EncodeIdReply(65535, out), 6);
  EXPECT_EQ(std::vector<std::uint8_t>(out, out + 6), Words({6, 0, 65535}));
  ASSERT_EQ(EncodeResultReply(9999, 60000, out), 10);
  EXPECT_EQ(std::vector<std::uint8_t>(out, out + 10), Words({10, 1, 0, 9999, 60000}));
}

TEST(LeaderboardTime, ReadsAsTheHudShowsIt) {
  const struct {
    std::uint16_t time;
    const char* shown;
  } cases[] = {{0, "0:00.00"}, {1, "0:00.01"}, {5999, "0:59.99"}, {6000, "1:00.00"}, {60000, "0:00.00"},
               {65535, "0:55.35"}};
  for (const auto& c : cases) {
    char text[16];
    FormatHudTime(c.time, text, sizeof text);
    EXPECT_STREQ(text, c.shown) << c.time;
  }
}

}  // namespace
