// web_routes.h -- what each web path answers: validation, the read, and the page or JSON it renders.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "server/leaderboard_reader.h"
#include "server/server_stats.h"

inline constexpr int kTopRows = 10;          // each stage's rows on the front page
inline constexpr int kStagePageRows = 50;    // rows per page of a stage's table
inline constexpr int kApiDefaultLimit = 50;
inline constexpr int kApiMaxLimit = 100;
inline constexpr int kApiMaxOffset = kHighestUserId;  // no stage has more players than ids

struct WebResponse {
  int status = 200;
  WebRoute route = WebRoute::Other;
  const char* contentType = "text/html; charset=utf-8";
  bool longLived = false;  // a fixed asset that a browser may keep; everything else is fresh each time
  std::string body;
};

// The decoded value of a query parameter, or null when the request has none of that name.
using QueryLookup = std::function<const char*(const char* name)>;

// Called by the HTTP server for every request it accepted, on one of its threads, with a reader
// that thread holds alone. path is the decoded path without the query.
WebResponse AnswerWebRequest(std::string_view method, std::string_view path, const QueryLookup& query,
                             CLeaderboardReader& reader);

// "12", "0", "00012" into a number in low..high; false for anything else (signs, spaces, letters,
// empty, too many digits).
bool ParseWebNumber(std::string_view text, int low, int high, int* value);
