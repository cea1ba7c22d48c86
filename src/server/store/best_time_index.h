// best_time_index.h -- every best time per player and stage in memory, with the counts that rank a time.
#pragma once

#include <cstdint>
#include <vector>

#include "server/store/published_ranks.h"
#include "server/store/score_store.h"

// The SQLite store keeps this beside its file (it is the file's only writer), so a rank or a
// record costs no query; after a rolled-back batch it is rebuilt from the file. Every change of a
// best time is also kept as a move until the store publishes the batch's moves after its commit
// (CPublishedRanks), so the counts other threads rank from are fed from here alone.
//
// Invariants:
// - stages are 1..kStageCount, times 0..kLongestClearTime and ids 1..kHighestUserId (the request
//   parser and the schema's checks keep them there; the calls assert it);
// - each stage's tree counts exactly the best times held for that stage;
// - a best time only ever improves, so a stage's record only ever falls.
class CBestTimeIndex {
 public:
  // Forgets every best time (allocates the whole index on the first call).
  void Clear();

  // True when time would beat the player's best on the stage, or the player has none there.
  bool Beats(std::uint16_t id, int stage, int time) const {
    const std::uint16_t best = best_[Slot(id, stage)];
    return best == 0 || time < best - 1;
  }
  // The player's best time on the stage, or -1 for none.
  int BestOf(std::uint16_t id, int stage) const { return static_cast<int>(best_[Slot(id, stage)]) - 1; }
  // Makes time the player's best on the stage; it must beat the one held (Beats). The move is
  // kept for PublishMoves.
  void SetBest(std::uint16_t id, int stage, int time);
  // SetBest for a best time already in the file, kept as no move.
  void LoadBest(std::uint16_t id, int stage, int time);

  // Hands the moves kept since the last call (or ForgetMoves) to ranks, inside its change.
  void PublishMoves(CPublishedRanks& ranks);
  void ForgetMoves() { moves_.clear(); }
  bool HasMoves() const { return !moves_.empty(); }
  // Makes ranks count exactly the best times held.
  void PublishAll(CPublishedRanks& ranks, std::int64_t version) const;

  // How many players hold a best time on the stage strictly faster than time.
  std::int64_t CountFaster(int stage, int time) const;
  // The fastest best time on the stage; 0 when it has none or the stage is outside 1..kStageCount.
  std::uint16_t RecordTime(int stage) const;

 private:
  static constexpr int kTimeSlots = kLongestClearTime + 1;

  static std::size_t Slot(std::uint16_t id, int stage) {
    return static_cast<std::size_t>(id) * kStageCount + static_cast<std::size_t>(stage - 1);
  }
  void CountBest(int stage, int time, int delta);
  void Set(std::uint16_t id, int stage, int time);

  std::vector<std::uint16_t> best_;       // [id * kStageCount + stage - 1]: best time + 1, 0 for none
  std::vector<std::uint32_t> atOrBelow_;  // per stage a Fenwick tree over times 0..kLongestClearTime
  std::int32_t record_[kStageCount + 1] = {};  // the fastest best time per stage, -1 for none
  std::vector<BestTimeMove> moves_;  // since the last publish; its room is kept between batches
};
