// web_json.h -- the JSON API's documents: every stage's top, a page of one stage, one player, errors.
#pragma once

#include <string>
#include <string_view>

#include "server/store/leaderboard_reader.h"

std::string StagesJson(const StagePage (&tops)[kStageCount]);
std::string StageJson(const StagePage& page, int limit);
std::string PlayerJson(const PlayerCard& card);
std::string ErrorJson(std::string_view message);
