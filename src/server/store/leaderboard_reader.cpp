// leaderboard_reader.cpp -- the web side's read-only view of the scores: what a page reads, in which order.
#include "server/store/leaderboard_reader.h"

#include "server/store/score_rules.h"

// Assembles stage pages and player cards from the counts and rows that a backend's overrides
// supply. ReadStagePage, ReadStageTops and ReadPlayer each pass a callback to InTransaction, which
// puts it between Begin and End and may run it again. A callback therefore has to rebuild its
// output from scratch, which is why the rows are cleared here and the card is reset.
bool CLeaderboardReader::ReadPageInTransaction(int stage, int offset, int limit, StagePage* page) {
  page->stage = stage;
  page->offset = offset;
  page->rows.clear();
  return CountStage(stage, &page->players) &&
         ReadRankedRows(
             offset, [&](std::vector<LeaderboardRow>* rows) { return ReadRows(stage, offset, limit, rows); },
             [&](int time, std::int64_t* count) { return CountFaster(stage, time, count); }, &page->rows);
}

template <typename Read>
bool CLeaderboardReader::InTransaction(Read read) {
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    if (!Begin(attempt)) {
      // End also follows a failed Begin, so an override must cope with a transaction that did not
      // start.
      End();
      return false;
    }
    const bool ok = read();
    // End runs first, whatever the read returned. Only a successful read that End refuses is
    // repeated; a failed one returns false at once.
    if (End() || !ok) {
      return ok;
    }
  }
  return false;
}

bool CLeaderboardReader::ReadStagePage(int stage, int offset, int limit, StagePage* page) {
  return InTransaction([&] { return ReadPageInTransaction(stage, offset, limit, page); });
}

bool CLeaderboardReader::ReadStageTops(int limit, StagePage (&pages)[kStageCount]) {
  return InTransaction([&] {
    bool ok = true;
    for (int stage = 1; ok && stage <= kStageCount; ++stage) {
      ok = ReadPageInTransaction(stage, 0, limit, &pages[stage - 1]);
    }
    return ok;
  });
}

ReadOutcome CLeaderboardReader::ReadPlayer(std::uint16_t id, PlayerCard* card) {
  // Stays Failed when the first Begin fails, as the callback then never runs.
  ReadOutcome outcome = ReadOutcome::Failed;
  InTransaction([&] {
    outcome = ReadPlayerInTransaction(id, card);
    return outcome != ReadOutcome::Failed;
  });
  return outcome;
}

ReadOutcome CLeaderboardReader::ReadPlayerInTransaction(std::uint16_t id, PlayerCard* card) {
  *card = PlayerCard{};
  card->id = id;
  bool exists = false;
  if (!ReadCard(id, &exists, card)) {
    return ReadOutcome::Failed;
  }
  return exists ? ReadOutcome::Found : ReadOutcome::NotFound;
}

bool CLeaderboardReader::ReadCard(std::uint16_t id, bool* found, PlayerCard* card) {
  bool& exists = *found;
  int times[kStageCount];
  // times is filled only for an existing player, and the loop below tests exists before it reads
  // an entry.
  bool ok = PlayerExists(id, &exists) && (!exists || ReadPlayerTimes(id, times));
  for (int stage = 1; ok && exists && stage <= kStageCount; ++stage) {
    PlayerStage& entry = card->stages[stage - 1];
    ok = CountStage(stage, &entry.players);
    // A stage without a best time (-1) keeps its player count but stays uncleared, with time and
    // rank 0.
    if (ok && times[stage - 1] >= 0) {
      entry.cleared = true;
      entry.time = static_cast<std::uint16_t>(times[stage - 1]);
      std::int64_t faster = 0;
      ok = CountFaster(stage, entry.time, &faster);
      // Set even if the count failed; ok then ends the loop and the caller reports Failed.
      entry.rank = RankAfter(faster);
    }
  }
  return ok;
}
