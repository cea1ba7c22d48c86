// best_time_index.cpp -- best times in memory: setting one, counting faster ones, the record per stage.
#include "server/store/best_time_index.h"

#include <cassert>

namespace {

// Holds best times in a flat array, with a Fenwick tree and a record per stage beside it, so that
// ranking a time takes a logarithmic number of steps. SetBest and LoadBest share Set, which keeps
// all three in step, but only SetBest queues a move for PublishMoves. PublishAll ignores that
// queue and replays the held times instead. Clear must come first, since it sizes the arrays.
[[maybe_unused]] bool InRange(int stage, int time) {
  return stage >= 1 && stage <= kStageCount && time >= 0 && time <= kLongestClearTime;
}

}  // namespace

void CBestTimeIndex::Clear() {
  best_.assign(static_cast<std::size_t>(kHighestUserId + 1) * kStageCount, 0);
  moves_.clear();
  atOrBelow_.assign(static_cast<std::size_t>(kStageCount + 1) * (kTimeSlots + 1), 0);
  for (std::int32_t& record : record_) {
    record = -1;
  }
}

void CBestTimeIndex::SetBest(std::uint16_t id, int stage, int time) {
  // Read before Set overwrites the slot. Slots hold time + 1, so a held 501 gives a move from 500,
  // and 0 gives -1 for no earlier time.
  const std::uint16_t held = best_[Slot(id, stage)];
  Set(id, stage, time);
  moves_.push_back({static_cast<std::int16_t>(stage), held == 0 ? -1 : held - 1, static_cast<std::uint16_t>(time)});
}

void CBestTimeIndex::LoadBest(std::uint16_t id, int stage, int time) { Set(id, stage, time); }

void CBestTimeIndex::Set(std::uint16_t id, int stage, int time) {
  assert(id >= 1 && InRange(stage, time) && "best times come from checked requests and rows");
  assert(Beats(id, stage, time) && "a best time only ever improves");
  std::uint16_t& best = best_[Slot(id, stage)];
  // The old time leaves the tree before the new one enters, so a player counts once per stage.
  if (best != 0) {
    CountBest(stage, best - 1, -1);
  }
  CountBest(stage, time, 1);
  best = static_cast<std::uint16_t>(time + 1);
}

void CBestTimeIndex::PublishMoves(CPublishedRanks& ranks) {
  for (const BestTimeMove& move : moves_) {
    ranks.Apply(move);
  }
  moves_.clear();
}

void CBestTimeIndex::PublishAll(CPublishedRanks& ranks, std::int64_t version) const {
  ranks.Reset();
  ranks.BeginChange();
  for (std::size_t slot = 0; slot < best_.size(); ++slot) {
    if (best_[slot] != 0) {
      ranks.Apply({static_cast<std::int16_t>(slot % kStageCount + 1), -1, static_cast<std::uint16_t>(best_[slot] - 1)});
    }
  }
  ranks.EndChange(version);
}

void CBestTimeIndex::CountBest(int stage, int time, int delta) {
  std::uint32_t* tree = atOrBelow_.data() + static_cast<std::size_t>(stage) * (kTimeSlots + 1);
  // Starts at time + 1 because index 0 would never advance: 0 & -0 is 0. A delta of -1 wraps as
  // unsigned, and adding it subtracts one.
  for (int i = time + 1; i <= kTimeSlots; i += i & -i) {
    tree[i] += static_cast<std::uint32_t>(delta);
  }
  // A removal needs no search for a new record, since Set follows it with a faster time.
  if (delta > 0 && (record_[stage] < 0 || time < record_[stage])) {
    record_[stage] = time;
  }
}

std::int64_t CBestTimeIndex::CountFaster(int stage, int time) const {
  assert(InRange(stage, time) && "ranks are asked for checked requests only");
  const std::uint32_t* tree = atOrBelow_.data() + static_cast<std::size_t>(stage) * (kTimeSlots + 1);
  std::int64_t count = 0;
  // For time 6 this adds nodes 6 (times 4 and 5) and 4 (times 0 to 3).
  for (int i = time; i > 0; i -= i & -i) {  // tree index time holds the times below it
    count += tree[i];
  }
  return count;
}

std::uint16_t CBestTimeIndex::RecordTime(int stage) const {
  return stage >= 1 && stage <= kStageCount && record_[stage] >= 0 ? static_cast<std::uint16_t>(record_[stage]) : 0;
}
