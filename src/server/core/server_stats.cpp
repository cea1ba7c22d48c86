// server_stats.cpp -- the score server's counters and histograms, read by /metrics and the log summary.
#include "server/core/server_stats.h"

#include <cstdarg>
#include <cstdio>

// Holds the one set of process-wide atomic counters, which the Count and Set functions update
// without a lock. Readers take the values out with plain loads, either into a snapshot or, for the
// web request table, directly while the metrics text is written. Histograms store separate bucket
// counts and an integer sum; they are made cumulative and scaled to seconds only when formatted.
ServerStats g_serverStats;

// Inclusive upper bounds, which must stay ascending because Observe stops at the first one that
// holds the value. The last bucket has no entry: it takes everything above 4096.
const double kBatchSizeBounds[kHistogramBuckets - 1] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096};
const double kCommitSecondsBounds[kHistogramBuckets - 1] = {0.00025, 0.0005, 0.001, 0.002, 0.004, 0.008, 0.016,
                                                            0.032,   0.064,  0.128, 0.256, 0.512, 1.024};

namespace {

// Relaxed order keeps each single update atomic but orders nothing between counters, so no code
// may infer from one counter that another has already been updated.
constexpr std::memory_order kRelaxed = std::memory_order_relaxed;

// Indexed by the numeric value of ExchangeKind, so the order must follow that enum; the two tables
// below depend on CheckpointKind and WebRoute in the same way.
constexpr const char* kExchangeKindNames[kExchangeKinds] = {"hello", "fresh_start", "clear"};
constexpr const char* kCheckpointKindNames[kCheckpointKinds] = {"passive", "restart", "truncate"};
constexpr const char* kWebRouteNames[kWebRoutes] = {
    "/", "/stages/N", "/players/ID", "/api/stages", "/api/stages/N", "/api/players/ID", "/api/proofs/N/ID",
    "/healthz", "/metrics",
    "asset", "/api/exchange", "/play", "other"};

// A value equal to a bound belongs to that bound's bucket: a batch of 4 goes under 4, a batch of 5
// under 8. sumUnits is passed apart from value so that the sum stays an integer, which lets times
// be compared in seconds yet added up in nanoseconds.
void Observe(StatsHistogram& histogram, const double* bounds, double value, std::uint64_t sumUnits) {
  int bucket = 0;
  while (bucket < kHistogramBuckets - 1 && value > bounds[bucket]) {
    ++bucket;
  }
  histogram.buckets[bucket].fetch_add(1, kRelaxed);
  histogram.sum.fetch_add(sumUnits, kRelaxed);
}

void Append(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string* out, const char* format, ...) {
  // One call can add at most 255 characters; longer text has to be split over several calls.
  char line[256];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n > 0) {
    // vsnprintf returns the length the full text would have had, which can exceed the buffer, so
    // the count is capped to what was really written, without the terminating zero.
    out->append(line, static_cast<std::size_t>(n) < sizeof line ? static_cast<std::size_t>(n) : sizeof line - 1);
  }
}

void AppendHistogram(std::string* out, const char* name, const char* help, const std::uint64_t* buckets,
                     const double* bounds, double sum) {
  Append(out, "# HELP %s %s\n# TYPE %s histogram\n", name, help, name);
  // The text format wants each bucket to include all smaller ones: stored counts 3, 2, 1 are
  // written as 3, 5, 6. The final total serves both the +Inf bucket and the count line, so those
  // two always agree.
  std::uint64_t cumulative = 0;
  for (int i = 0; i < kHistogramBuckets; ++i) {
    cumulative += buckets[i];
    if (i < kHistogramBuckets - 1) {
      Append(out, "%s_bucket{le=\"%g\"} %llu\n", name, bounds[i], static_cast<unsigned long long>(cumulative));
    } else {
      Append(out, "%s_bucket{le=\"+Inf\"} %llu\n", name, static_cast<unsigned long long>(cumulative));
    }
  }
  Append(out, "%s_sum %.9g\n%s_count %llu\n", name, sum, name, static_cast<unsigned long long>(cumulative));
}

}  // namespace

void CountExchange(const ScoreRequest& request) {
  if (request.kind == RequestKind::Proof) return;  // counted as proofs, not exchanges
  // Hello is tested first; of the results, only the fresh-start report is told apart, and the rest
  // count as clears.
  const ExchangeKind kind = request.kind == RequestKind::Hello ? ExchangeKind::Hello
                            : IsFreshStartReport(request)     ? ExchangeKind::FreshStart
                                                              : ExchangeKind::Clear;
  g_serverStats.exchanges[static_cast<int>(kind)].fetch_add(1, kRelaxed);
}

void CountMalformedRequest() { g_serverStats.malformed.fetch_add(1, kRelaxed); }

void CountConnectionOpened() { g_serverStats.openConnections.fetch_add(1, kRelaxed); }

// Must be called once for each counted opening, or the gauge drifts for the rest of the process's
// life.
void CountConnectionClosed() { g_serverStats.openConnections.fetch_sub(1, kRelaxed); }

void CountCommit(std::size_t batchSize, std::int64_t nanoseconds, bool durable) {
  (durable ? g_serverStats.commits : g_serverStats.rolledBack).fetch_add(1, kRelaxed);
  const auto size = static_cast<std::uint64_t>(batchSize);
  Observe(g_serverStats.batchSizes, kBatchSizeBounds, static_cast<double>(size), size);
  // A negative duration is clamped to zero, since the unsigned cast would otherwise turn it into
  // an enormous one and spoil the sum.
  const auto ns = static_cast<std::uint64_t>(nanoseconds > 0 ? nanoseconds : 0);
  Observe(g_serverStats.commitNanoseconds, kCommitSecondsBounds, static_cast<double>(ns) / 1e9, ns);
  // Raises the maximum without a lock. When the exchange fails, largest is reloaded with the
  // current value, so the loop either retries or ends because another thread has stored a size at
  // least as big.
  std::uint64_t largest = g_serverStats.largestBatchSinceSummary.load(kRelaxed);
  while (size > largest && !g_serverStats.largestBatchSinceSummary.compare_exchange_weak(largest, size, kRelaxed)) {
  }
}

void CountHttpRequest(WebRoute route, int status) {
  // The last column is the catch-all: a status not found among the earlier entries is counted
  // there.
  int column = kHttpStatusCount - 1;
  for (int i = 0; i < kHttpStatusCount - 1; ++i) {
    if (kHttpStatuses[i] == status) {
      column = i;
      break;
    }
  }
  g_serverStats.http[static_cast<int>(route)][column].fetch_add(1, kRelaxed);
}

void CountCheckpoint(CheckpointKind kind) {
  g_serverStats.checkpoints[static_cast<int>(kind)].fetch_add(1, kRelaxed);
}

// Replaces the previous value rather than adding to it, since this is a gauge.
void SetJournalFrames(int frames) { g_serverStats.journalFrames.store(frames, kRelaxed); }

// The loads happen one after another while other threads may go on counting, so the snapshot is
// not a single instant: a histogram's sum can already include a batch its copied buckets lack. The
// largest batch since the summary and the web request table are not copied.
StatsSnapshot TakeStatsSnapshot() {
  StatsSnapshot s;
  for (int i = 0; i < kExchangeKinds; ++i) {
    s.exchanges[i] = g_serverStats.exchanges[i].load(kRelaxed);
  }
  s.malformed = g_serverStats.malformed.load(kRelaxed);
  s.openConnections = g_serverStats.openConnections.load(kRelaxed);
  s.commits = g_serverStats.commits.load(kRelaxed);
  s.rolledBack = g_serverStats.rolledBack.load(kRelaxed);
  for (int i = 0; i < kHistogramBuckets; ++i) {
    s.batchBuckets[i] = g_serverStats.batchSizes.buckets[i].load(kRelaxed);
    s.commitBuckets[i] = g_serverStats.commitNanoseconds.buckets[i].load(kRelaxed);
  }
  s.batchSum = g_serverStats.batchSizes.sum.load(kRelaxed);
  s.commitNanoseconds = g_serverStats.commitNanoseconds.sum.load(kRelaxed);
  for (int i = 0; i < kCheckpointKinds; ++i) {
    s.checkpoints[i] = g_serverStats.checkpoints[i].load(kRelaxed);
  }
  s.journalFrames = g_serverStats.journalFrames.load(kRelaxed);
  return s;
}

std::string FormatMetrics() {
  const StatsSnapshot s = TakeStatsSnapshot();
  std::string out;
  // Reserves room up front to spare repeated regrowth while the many short lines are appended.
  out.reserve(8192);
  Append(&out, "# HELP quolva_exchanges_total Complete score requests by kind.\n"
               "# TYPE quolva_exchanges_total counter\n");
  for (int i = 0; i < kExchangeKinds; ++i) {
    Append(&out, "quolva_exchanges_total{kind=\"%s\"} %llu\n", kExchangeKindNames[i],
           static_cast<unsigned long long>(s.exchanges[i]));
  }
  Append(&out, "# HELP quolva_malformed_requests_total Connections closed without a reply for a malformed request.\n"
               "# TYPE quolva_malformed_requests_total counter\nquolva_malformed_requests_total %llu\n",
         static_cast<unsigned long long>(s.malformed));
  Append(&out, "# HELP quolva_open_connections Game connections open now.\n"
               "# TYPE quolva_open_connections gauge\nquolva_open_connections %lld\n",
         static_cast<long long>(s.openConnections));
  Append(&out, "# HELP quolva_commits_total Batches made durable.\n"
               "# TYPE quolva_commits_total counter\nquolva_commits_total %llu\n",
         static_cast<unsigned long long>(s.commits));
  Append(&out, "# HELP quolva_rolled_back_batches_total Batches rolled back, answered with no reply.\n"
               "# TYPE quolva_rolled_back_batches_total counter\nquolva_rolled_back_batches_total %llu\n",
         static_cast<unsigned long long>(s.rolledBack));
  AppendHistogram(&out, "quolva_batch_size", "Requests per committed batch.", s.batchBuckets, kBatchSizeBounds,
                  static_cast<double>(s.batchSum));
  // The sum is kept in nanoseconds and divided here, to match the bounds, which are in seconds.
  AppendHistogram(&out, "quolva_commit_seconds", "Time to make one batch durable.", s.commitBuckets,
                  kCommitSecondsBounds, static_cast<double>(s.commitNanoseconds) / 1e9);
  Append(&out, "# HELP quolva_checkpoints_total SQLite journal checkpoints that did work, by kind.\n"
               "# TYPE quolva_checkpoints_total counter\n");
  for (int i = 0; i < kCheckpointKinds; ++i) {
    Append(&out, "quolva_checkpoints_total{kind=\"%s\"} %llu\n", kCheckpointKindNames[i],
           static_cast<unsigned long long>(s.checkpoints[i]));
  }
  Append(&out, "# HELP quolva_journal_frames Frames in the SQLite journal at the checkpointer's last look.\n"
               "# TYPE quolva_journal_frames gauge\nquolva_journal_frames %lld\n",
         static_cast<long long>(s.journalFrames));
  Append(&out, "# HELP quolva_http_requests_total Web requests by route and status.\n"
               "# TYPE quolva_http_requests_total counter\n");
  for (int route = 0; route < kWebRoutes; ++route) {
    for (int column = 0; column < kHttpStatusCount; ++column) {
      const std::uint64_t count = g_serverStats.http[route][column].load(kRelaxed);
      // Route and status pairs that never occurred are left out, which keeps the table short; a
      // series therefore first appears with its first request.
      if (count == 0) {
        continue;
      }
      char status[8];
      // A zero in the status table stands for no particular code and is labelled "other".
      if (kHttpStatuses[column] != 0) {
        std::snprintf(status, sizeof status, "%d", kHttpStatuses[column]);
      } else {
        std::snprintf(status, sizeof status, "other");
      }
      Append(&out, "quolva_http_requests_total{route=\"%s\",status=\"%s\"} %llu\n", kWebRouteNames[route], status,
             static_cast<unsigned long long>(count));
    }
  }
  return out;
}

// Estimates a quantile by assuming values lie evenly within their bucket. With bounds 1, 2 and
// counts 2, 2, q = 0.75 gives rank 3; the first bucket holds only 2, so the second is used, half
// way in: 1 + (2 - 1) * 0.5 = 1.5. Takes the plain stored counts, not cumulative ones.
double HistogramQuantile(const std::uint64_t* buckets, const double* bounds, double q) {
  std::uint64_t total = 0;
  for (int i = 0; i < kHistogramBuckets; ++i) {
    total += buckets[i];
  }
  // With no observations there is no rank to look for, and the answer is 0.
  if (total == 0) {
    return 0;
  }
  const double rank = q * static_cast<double>(total);
  std::uint64_t below = 0;
  for (int i = 0; i < kHistogramBuckets; ++i) {
    // Requiring a non-empty bucket avoids dividing by zero below, and makes q = 0 skip leading
    // empty buckets.
    if (static_cast<double>(below + buckets[i]) >= rank && buckets[i] > 0) {
      if (i == kHistogramBuckets - 1) {
        return bounds[kHistogramBuckets - 2];  // the open bucket: its lower bound is all we know
      }
      const double low = i == 0 ? 0 : bounds[i - 1];
      const double within = (rank - static_cast<double>(below)) / static_cast<double>(buckets[i]);
      return low + (bounds[i] - low) * within;
    }
    below += buckets[i];
  }
  // Reached when the rank exceeds the total, as with q above 1; the largest finite bound is
  // returned.
  return bounds[kHistogramBuckets - 2];
}
