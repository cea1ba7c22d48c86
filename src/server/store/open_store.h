// open_store.h -- the store and the readers a database URL names, on SQLite or PostgreSQL.
#pragma once

#include <memory>
#include <string>

#include "server/store/leaderboard_reader.h"
#include "server/store/score_store.h"

// Opens "sqlite:PATH" or "postgresql://..." and brings its schema up to date.
// Returns null and fills *error when the URL is not understood or the database cannot be used.
// policy: what the store ranks (score_protocol.h).
std::unique_ptr<CScoreStore> OpenScoreStore(const std::string& url, std::string* error,
                                            RankPolicy policy = RankPolicy::kAll);

// A reader on its own connection to the database a store URL names; null with *error on failure.
std::unique_ptr<CLeaderboardReader> OpenLeaderboardReader(const std::string& url, std::string* error);
