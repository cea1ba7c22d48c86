// page_cache.h -- the answers every open browser polls (the front page, a stage's first page), made once per commit and shared by the web threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>

#include "server/core/score_protocol.h"
#include "server/store/leaderboard_reader.h"
#include "server/web/web_routes.h"

// A kept answer is given again while the reader's best-times tag (CLeaderboardReader::ReadVersion)
// is the one it was made at, and for a second at most: several PostgreSQL servers commit in an
// order their tag cannot always tell, and a second bounds how late a page can be.
//
// Invariants: a slot is made by one thread at a time (the others wait for it and take its
// answer); only 200 answers are kept.
class CPageCache {
 public:
  static constexpr std::chrono::milliseconds kLongestKept{1000};

  // The slot of a polled request (its path and query as AnswerWebRequest takes them), -1 for any other.
  static int SlotOf(std::string_view path, const QueryLookup& query);

  // The kept answer of slot when still good; otherwise make(), kept when it is a 200.
  WebResponse Answer(int slot, CLeaderboardReader& reader, const std::function<WebResponse()>& make);

 private:
  // The front page and its JSON, then each stage's first page and its JSON.
  static constexpr int kSlots = 2 + 2 * kStageCount;

  struct Slot {
    std::mutex mutex;
    bool held = false;
    std::int64_t version = 0;
    std::chrono::steady_clock::time_point madeAt{};
    WebResponse response;
  };
  Slot slots_[kSlots];
};
