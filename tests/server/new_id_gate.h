// new_id_gate.h -- test helper: what every score store does with hellos that may or may not take a new id.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "server/store/score_store.h"

// known is a registered id, nextFree the id the store gives out next (and nextFree + 1 after it),
// neverGiven an id nobody holds. Refused hellos that need a new id get no reply and take nothing;
// known players are answered whether refused or not, and never count as taking a new id.
inline void ExpectStoreHonoursNewIdGate(CScoreStore& store, std::uint16_t known, std::uint16_t nextFree,
                                        std::uint16_t neverGiven) {
  struct Case {
    std::uint16_t id;
    bool mayTakeNewId;
    int expected;  // the id answered, -1 for no reply
    bool tookNewId;
  };
  const Case cases[] = {
      {0, false, -1, false},
      {known, false, known, false},
      {neverGiven, false, -1, false},
      {0, true, nextFree, true},
      {known, true, known, false},
      {neverGiven, true, nextFree + 1, true},
  };
  std::vector<ScoreRequest> requests;
  for (const Case& c : cases) {
    ScoreRequest request;
    request.kind = RequestKind::Hello;
    request.userId = c.id;
    request.mayTakeNewId = c.mayTakeNewId;
    requests.push_back(request);
  }
  std::vector<ScoreAnswer> answers(requests.size());
  ASSERT_TRUE(store.AnswerBatch(requests, answers));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const Case& c = cases[i];
    const ScoreAnswer& a = answers[i];
    const int answered = a.send ? a.reply[4] | a.reply[5] << 8 : -1;
    EXPECT_EQ(answered, c.expected) << "hello " << c.id << (c.mayTakeNewId ? "" : " refused a new id");
    EXPECT_EQ(a.tookNewId, c.tookNewId) << "hello " << c.id;
  }
}
