// web_json.cpp -- the JSON API's documents: every stage's top, a page of one stage, one player, errors.
#include "server/web/web_json.h"

#include <nlohmann/json.hpp>

#include "server/core/hud_time.h"

namespace {

using nlohmann::json;

std::string TimeText(std::uint16_t time) {
  char text[16];
  FormatHudTime(time, text, sizeof text);
  return text;
}

json Entries(const std::vector<LeaderboardRow>& rows) {
  // json::array() makes a stage without rows print as [], where a default json would print null.
  json entries = json::array();
  for (const LeaderboardRow& row : rows) {
    entries.push_back({{"rank", row.rank},
                       {"player", row.userId},
                       {"time", row.time},
                       {"time_text", TimeText(row.time)},
                       {"proven", row.proven}});
  }
  return entries;
}

}  // namespace

std::string StagesJson(const StagePage (&tops)[kStageCount]) {
  json stages = json::array();
  for (const StagePage& page : tops) {
    stages.push_back({{"stage", page.stage}, {"players", page.players}, {"top", Entries(page.rows)}});
  }
  return json{{"stages", std::move(stages)}}.dump();
}

// limit is the one asked for, not the number of entries, which may be fewer on the last page;
// offset is taken from the page as read. nlohmann's default object sorts its keys, so the text
// starts with entries whatever the order here.
std::string StageJson(const StagePage& page, int limit) {
  return json{{"stage", page.stage},
              {"players", page.players},
              {"offset", page.offset},
              {"limit", limit},
              {"entries", Entries(page.rows)}}
      .dump();
}

std::string PlayerJson(const PlayerCard& card) {
  json stages = json::array();
  // stages is indexed from 0 and numbered from 1, and each stage gets an entry, cleared or not:
  // index 4 is stage 5.
  for (int i = 0; i < kStageCount; ++i) {
    const PlayerStage& entry = card.stages[i];
    json stage = {{"stage", i + 1}, {"players", entry.players}};
    if (entry.cleared) {
      stage["time"] = entry.time;
      stage["time_text"] = TimeText(entry.time);
      stage["rank"] = entry.rank;
    } else {
      // Uncleared stages keep the same keys with null, and time and rank of the card are read only
      // when cleared is set.
      stage["time"] = nullptr;
      stage["time_text"] = nullptr;
      stage["rank"] = nullptr;
    }
    stages.push_back(std::move(stage));
  }
  return json{{"player", card.id}, {"stages", std::move(stages)}}.dump();
}

std::string ErrorJson(std::string_view message) {
  // Messages are the server's own fixed texts; replace keeps dump from throwing on any byte anyway.
  return json{{"error", std::string(message)}}.dump(-1, ' ', false, json::error_handler_t::replace);
}
