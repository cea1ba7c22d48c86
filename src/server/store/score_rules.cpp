// score_rules.cpp -- the ranking rule over a stretch of a stage's table.
#include "server/store/score_rules.h"

void AssignRanks(std::int64_t fasterThanFirst, int offset, std::vector<LeaderboardRow>* rows) {
  for (std::size_t i = 0; i < rows->size(); ++i) {
    LeaderboardRow& row = (*rows)[i];
    if (i == 0) {
      row.rank = static_cast<int>(RankAfter(fasterThanFirst));
    } else if (row.time == (*rows)[i - 1].time) {
      row.rank = (*rows)[i - 1].rank;
    } else {
      row.rank = offset + static_cast<int>(i) + 1;  // every row before it is strictly faster
    }
  }
}
