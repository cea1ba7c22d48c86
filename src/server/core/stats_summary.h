// stats_summary.h -- the score server's once-a-minute log line while there is traffic.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "server/core/server_stats.h"
#include "server/core/stoppable_thread.h"

// One line over what changed between two snapshots; largestBatch is the biggest batch in between.
// Returns false (and leaves *line alone) when no request arrived in between: a quiet server stays quiet.
bool FormatStatsSummary(const StatsSnapshot& before, const StatsSnapshot& now, std::uint64_t largestBatch,
                        std::chrono::seconds interval, std::string* line);

// Writes the summary line to out every interval from a thread of its own, reading the counters
// only, so it never stops the loop or the committer.
class CStatsSummary {
 public:
  CStatsSummary() = default;
  ~CStatsSummary() { Stop(); }
  CStatsSummary(const CStatsSummary&) = delete;
  CStatsSummary& operator=(const CStatsSummary&) = delete;

  void Start(std::FILE* out, std::chrono::milliseconds interval);
  void Stop();

 private:
  void Run();

  std::FILE* out_ = nullptr;
  std::chrono::milliseconds interval_{60000};
  CStoppableThread thread_;
};
