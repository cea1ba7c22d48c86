// published_ranks.cpp -- the published counts: changing them under a sequence lock, reading them, and finding a file's.
#include "server/store/published_ranks.h"

#include <cassert>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>

CPublishedRanks::CPublishedRanks()
    : tree_(std::make_unique<std::atomic<std::uint32_t>[]>(static_cast<std::size_t>(kStageCount + 1) * (kTimeSlots + 1))) {}

void CPublishedRanks::Reset() {
  BeginChange();
  const std::size_t size = static_cast<std::size_t>(kStageCount + 1) * (kTimeSlots + 1);
  for (std::size_t i = 0; i < size; ++i) {
    tree_[i].store(0, std::memory_order_relaxed);
  }
  for (std::atomic<std::uint32_t>& count : players_) {
    count.store(0, std::memory_order_relaxed);
  }
  EndChange(0);
}

void CPublishedRanks::BeginChange() {
  sequence_.store(sequence_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  // The odd sequence is seen before any count changes.
  std::atomic_thread_fence(std::memory_order_release);
}

void CPublishedRanks::Apply(const BestTimeMove& move) {
  assert(move.stage >= 1 && move.stage <= kStageCount && move.newTime <= kLongestClearTime);
  if (move.oldTime >= 0) {
    Add(move.stage, move.oldTime, -1);
  } else {
    players_[move.stage].fetch_add(1, std::memory_order_relaxed);
  }
  Add(move.stage, move.newTime, 1);
}

void CPublishedRanks::EndChange(std::int64_t version) {
  version_.store(version, std::memory_order_relaxed);
  sequence_.store(sequence_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

void CPublishedRanks::Add(int stage, int time, int delta) {
  std::atomic<std::uint32_t>* tree = Tree(stage);
  for (int i = time + 1; i <= kTimeSlots; i += i & -i) {
    // One writer: a load and a store, no read-modify-write needed.
    tree[i].store(tree[i].load(std::memory_order_relaxed) + static_cast<std::uint32_t>(delta),
                  std::memory_order_relaxed);
  }
}

bool CPublishedRanks::StartRead(std::uint64_t* sequence) const {
  *sequence = sequence_.load(std::memory_order_acquire);
  return (*sequence & 1) == 0;
}

bool CPublishedRanks::Validate(std::uint64_t sequence) const {
  // Every count read above is ordered before this second look at the sequence.
  std::atomic_thread_fence(std::memory_order_acquire);
  return sequence_.load(std::memory_order_relaxed) == sequence;
}

std::int64_t CPublishedRanks::CountFaster(int stage, int time) const {
  // Rows of a damaged file may hold any number: every best time held is faster than a time past
  // the longest, none is faster than one below 0.
  if (stage < 1 || stage > kStageCount || time <= 0) {
    return 0;
  }
  if (time > kLongestClearTime) {
    return CountStage(stage);
  }
  const std::atomic<std::uint32_t>* tree = Tree(stage);
  std::int64_t count = 0;
  for (int i = time; i > 0; i -= i & -i) {  // tree entry time holds the times below it
    count += tree[i].load(std::memory_order_relaxed);
  }
  return count;
}

std::int64_t CPublishedRanks::CountStage(int stage) const {
  return stage >= 1 && stage <= kStageCount ? players_[stage].load(std::memory_order_relaxed) : 0;
}

namespace {

std::mutex g_sharedRanksMutex;
std::map<std::string, std::weak_ptr<CPublishedRanks>> g_sharedRanks;

// The same file however it was named (relative, through a link); the name itself when it cannot be resolved.
std::string ResolvedPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

}  // namespace

void SharePublishedRanks(const std::string& path, const std::shared_ptr<CPublishedRanks>& ranks) {
  std::lock_guard<std::mutex> lock(g_sharedRanksMutex);
  g_sharedRanks[ResolvedPath(path)] = ranks;
}

void UnsharePublishedRanks(const std::string& path, const CPublishedRanks* ranks) {
  std::lock_guard<std::mutex> lock(g_sharedRanksMutex);
  const auto found = g_sharedRanks.find(ResolvedPath(path));
  // A newer store of the same file may have taken the entry over.
  if (found != g_sharedRanks.end() && (found->second.expired() || found->second.lock().get() == ranks)) {
    g_sharedRanks.erase(found);
  }
}

std::shared_ptr<const CPublishedRanks> FindPublishedRanks(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_sharedRanksMutex);
  const auto found = g_sharedRanks.find(ResolvedPath(path));
  return found != g_sharedRanks.end() ? found->second.lock() : nullptr;
}
