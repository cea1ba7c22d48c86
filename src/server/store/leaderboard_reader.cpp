// leaderboard_reader.cpp -- the web side's read-only view of the scores: what a page reads, in which order.
#include "server/store/leaderboard_reader.h"

void AssignRanks(std::int64_t fasterThanFirst, int offset, std::vector<LeaderboardRow>* rows) {
  for (std::size_t i = 0; i < rows->size(); ++i) {
    LeaderboardRow& row = (*rows)[i];
    if (i == 0) {
      row.rank = static_cast<int>(fasterThanFirst + 1);
    } else if (row.time == (*rows)[i - 1].time) {
      row.rank = (*rows)[i - 1].rank;
    } else {
      row.rank = offset + static_cast<int>(i) + 1;  // every row before it is strictly faster
    }
  }
}

bool CLeaderboardReader::ReadPageInTransaction(int stage, int offset, int limit, StagePage* page) {
  page->stage = stage;
  page->offset = offset;
  page->rows.clear();
  if (!CountStage(stage, &page->players) || !ReadRows(stage, offset, limit, &page->rows)) {
    return false;
  }
  std::int64_t faster = 0;
  if (!page->rows.empty() && !CountFaster(stage, page->rows.front().time, &faster)) {
    return false;
  }
  AssignRanks(faster, offset, &page->rows);
  return true;
}

bool CLeaderboardReader::ReadStagePage(int stage, int offset, int limit, StagePage* page) {
  if (!Begin()) {
    return false;
  }
  const bool ok = ReadPageInTransaction(stage, offset, limit, page);
  End();
  return ok;
}

bool CLeaderboardReader::ReadStageTops(int limit, StagePage (&pages)[kStageCount]) {
  if (!Begin()) {
    return false;
  }
  bool ok = true;
  for (int stage = 1; ok && stage <= kStageCount; ++stage) {
    ok = ReadPageInTransaction(stage, 0, limit, &pages[stage - 1]);
  }
  End();
  return ok;
}

ReadOutcome CLeaderboardReader::ReadPlayer(std::uint16_t id, PlayerCard* card) {
  if (!Begin()) {
    return ReadOutcome::Failed;
  }
  *card = PlayerCard{};
  card->id = id;
  bool exists = false;
  int times[kStageCount];
  bool ok = PlayerExists(id, &exists) && (!exists || ReadPlayerTimes(id, times));
  for (int stage = 1; ok && exists && stage <= kStageCount; ++stage) {
    PlayerStage& entry = card->stages[stage - 1];
    ok = CountStage(stage, &entry.players);
    if (ok && times[stage - 1] >= 0) {
      entry.cleared = true;
      entry.time = static_cast<std::uint16_t>(times[stage - 1]);
      ok = CountFaster(stage, entry.time, &entry.rank);
      ++entry.rank;
    }
  }
  End();
  if (!ok) {
    return ReadOutcome::Failed;
  }
  return exists ? ReadOutcome::Found : ReadOutcome::NotFound;
}
