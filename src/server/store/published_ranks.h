// published_ranks.h -- the best times' counts per stage and time as of the last durable commit, for readers on other threads to rank from.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "server/core/score_protocol.h"

// One best time moving on a stage: from oldTime (-1: the player had none there) to newTime.
struct BestTimeMove {
  std::int16_t stage = 0;
  std::int32_t oldTime = -1;
  std::uint16_t newTime = 0;
};

// Per stage a Fenwick tree over times 0..kLongestClearTime and the stage's count, so a rank is a
// walk of at most 16 entries whatever the number of players. The store's writer changes it after
// each commit is durable (never for a batch that rolls back); the web threads read it without a
// lock, as a sequence lock: a read that overlaps a change is told so and taken again.
//
// Invariants:
// - only one thread writes (the store's committer); any number read;
// - between changes the counts are exactly the best times of the commit tagged version();
// - sequence_ is odd while a change is under way.
class CPublishedRanks {
 public:
  CPublishedRanks();

  // Writer side. Start over from nothing (before the file's best times are added back).
  void Reset();
  void BeginChange();
  void Apply(const BestTimeMove& move);
  // Ends the change with the tag of the commit it publishes.
  void EndChange(std::int64_t version);

  // Reader side: Read* answer between StartRead and a Validate that returns true; a read that
  // Validate refuses saw a change half-way and must be taken again. StartRead answers the
  // sequence to hand to Validate, and false while a change is under way.
  bool StartRead(std::uint64_t* sequence) const;
  bool Validate(std::uint64_t sequence) const;
  std::int64_t Version() const { return version_.load(std::memory_order_relaxed); }
  // Best times on the stage strictly faster than time; 0 for a stage outside 1..kStageCount.
  std::int64_t CountFaster(int stage, int time) const;
  std::int64_t CountStage(int stage) const;

 private:
  static constexpr int kTimeSlots = kLongestClearTime + 1;
  std::atomic<std::uint32_t>* Tree(int stage) const {
    return tree_.get() + static_cast<std::size_t>(stage) * (kTimeSlots + 1);
  }
  void Add(int stage, int time, int delta);

  std::unique_ptr<std::atomic<std::uint32_t>[]> tree_;  // [stage * (kTimeSlots + 1) + time + 1]
  std::atomic<std::uint32_t> players_[kStageCount + 1] = {};
  std::atomic<std::uint64_t> sequence_{0};
  std::atomic<std::int64_t> version_{0};
};

// Which counts a database file's writer publishes, so that readers opened on the same file in
// this process rank from them. Keyed by the file's resolved path; a reader of a file nobody in the
// process writes (top, a second process) finds none and counts in the file instead.
void SharePublishedRanks(const std::string& path, const std::shared_ptr<CPublishedRanks>& ranks);
void UnsharePublishedRanks(const std::string& path, const CPublishedRanks* ranks);
std::shared_ptr<const CPublishedRanks> FindPublishedRanks(const std::string& path);
