// stats_summary.cpp -- the score server's once-a-minute log line while there is traffic.
#include "server/core/stats_summary.h"

// Turns the running counters into one log line per interval by subtracting an earlier snapshot
// from a later one. Run keeps the earlier snapshot on its own thread, sleeps to a fixed schedule
// and prints only when FormatStatsSummary finds requests or malformed drops. The largest batch
// cannot be had by subtraction, so it is a shared maximum that Run resets each interval.
bool FormatStatsSummary(const StatsSnapshot& before, const StatsSnapshot& now, std::uint64_t largestBatch,
                        std::chrono::seconds interval, std::string* line) {
  std::uint64_t kinds[kExchangeKinds];
  std::uint64_t exchanges = 0;
  for (int i = 0; i < kExchangeKinds; ++i) {
    kinds[i] = now.exchanges[i] - before.exchanges[i];
    exchanges += kinds[i];
  }
  const std::uint64_t malformed = now.malformed - before.malformed;
  if (exchanges == 0 && malformed == 0) {
    return false;
  }
  std::uint64_t commitBuckets[kHistogramBuckets];
  for (int i = 0; i < kHistogramBuckets; ++i) {
    commitBuckets[i] = now.commitBuckets[i] - before.commitBuckets[i];
  }
  // With no commits in the interval the quantile is 0, so the line shows 0.00 ms.
  const double p99Ms = HistogramQuantile(commitBuckets, kCommitSecondsBounds, 0.99) * 1000.0;
  char text[512];
  std::snprintf(text, sizeof text,
                "quolva-server: last %llds: %llu exchanges (hello %llu, fresh start %llu, clear %llu), "
                "%llu malformed dropped, %llu commits, %llu rolled back, largest batch %llu, p99 commit %.2f ms",
                static_cast<long long>(interval.count()), static_cast<unsigned long long>(exchanges),
                static_cast<unsigned long long>(kinds[0]), static_cast<unsigned long long>(kinds[1]),
                static_cast<unsigned long long>(kinds[2]), static_cast<unsigned long long>(malformed),
                static_cast<unsigned long long>(now.commits - before.commits),
                static_cast<unsigned long long>(now.rolledBack - before.rolledBack),
                static_cast<unsigned long long>(largestBatch), p99Ms);
  *line = text;
  return true;
}

void CStatsSummary::Start(std::FILE* out, std::chrono::milliseconds interval) {
  // The old thread must be gone before out_ and interval_ change, since Run reads them without a
  // lock.
  Stop();
  out_ = out;
  interval_ = interval;
  thread_.Start([this] { Run(); });
}

void CStatsSummary::Stop() { thread_.Stop(); }

void CStatsSummary::Run() {
  StatsSnapshot before = TakeStatsSnapshot();
  g_serverStats.largestBatchSinceSummary.store(0, std::memory_order_relaxed);
  // Rounds down: 1500 ms is reported as 1s.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(interval_);
  auto next = std::chrono::steady_clock::now() + interval_;
  while (thread_.SleepUntil(next)) {
    // Counting from the last deadline, not from the present time, keeps slow writes from shifting
    // the schedule.
    next += interval_;
    const StatsSnapshot now = TakeStatsSnapshot();
    // Read and reset in one atomic step, so a batch recorded meanwhile is not lost.
    const std::uint64_t largest = g_serverStats.largestBatchSinceSummary.exchange(0, std::memory_order_relaxed);
    std::string line;
    if (FormatStatsSummary(before, now, largest, seconds, &line)) {
      std::fprintf(out_, "%s\n", line.c_str());
      std::fflush(out_);
    }
    before = now;
  }
}
