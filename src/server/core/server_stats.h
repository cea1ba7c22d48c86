// server_stats.h -- the score server's counters and histograms, read by /metrics and the log summary.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "server/core/score_protocol.h"

// What a complete request asked for.
enum class ExchangeKind : std::uint8_t { Hello, FreshStart, Clear };
inline constexpr int kExchangeKinds = 3;

// The web side's routes, as /metrics labels them; Other is every path that matched none.
enum class WebRoute : std::uint8_t {
  Index, StagePage, PlayerPage, ApiStages, ApiStage, ApiPlayer, ApiProof, Health, Metrics, Asset, Exchange, Play,
  Other
};
inline constexpr int kWebRoutes = 13;
// The statuses the web side answers with; anything else is counted under the last one.
inline constexpr int kHttpStatuses[] = {200, 204, 301, 304, 400, 404, 405, 413, 415, 500, 503, 0};
inline constexpr int kHttpStatusCount = sizeof(kHttpStatuses) / sizeof(kHttpStatuses[0]);

// The SQLite store's checkpoints that did work: a copy of new commits into the database file, the
// journal started over once it grew long under load, the journal file cut after a quiet spell.
enum class CheckpointKind : std::uint8_t { Passive, Restart, Truncate };
inline constexpr int kCheckpointKinds = 3;

inline constexpr int kHistogramBuckets = 14;  // the last one is +Inf

// Cumulative-on-read buckets: each observation lands in one bucket, the reader sums them.
struct StatsHistogram {
  std::atomic<std::uint64_t> buckets[kHistogramBuckets] = {};
  std::atomic<std::uint64_t> sum{0};  // in the histogram's base unit (requests, nanoseconds)
};

// One process-wide set, changed with relaxed atomics so that counting never takes a lock on the
// reply path. Written by the protocol loop, its committer and the web threads.
struct ServerStats {
  std::atomic<std::uint64_t> exchanges[kExchangeKinds] = {};
  std::atomic<std::uint64_t> malformed{0};
  std::atomic<std::int64_t> openConnections{0};
  std::atomic<std::uint64_t> commits{0};
  std::atomic<std::uint64_t> rolledBack{0};
  std::atomic<std::uint64_t> largestBatchSinceSummary{0};
  StatsHistogram batchSizes;
  StatsHistogram commitNanoseconds;
  std::atomic<std::uint64_t> http[kWebRoutes][kHttpStatusCount] = {};
  std::atomic<std::uint64_t> checkpoints[kCheckpointKinds] = {};
  std::atomic<std::int64_t> journalFrames{0};
};

extern ServerStats g_serverStats;

// Upper bounds of the histograms' finite buckets: batch sizes in requests, commit times in seconds.
extern const double kBatchSizeBounds[kHistogramBuckets - 1];
extern const double kCommitSecondsBounds[kHistogramBuckets - 1];

// Called by the protocol loop when a request is whole, and when one is dropped as malformed.
void CountExchange(const ScoreRequest& request);
void CountMalformedRequest();
// Called by the protocol loop as connections are accepted and closed.
void CountConnectionOpened();
void CountConnectionClosed();
// Called by the committer after every batch; durable false means the batch was rolled back.
void CountCommit(std::size_t batchSize, std::int64_t nanoseconds, bool durable);
// Called by the web side once per answered request.
void CountHttpRequest(WebRoute route, int status);
// Called by the SQLite store's checkpointer and committer after a checkpoint that did work.
void CountCheckpoint(CheckpointKind kind);
// Called by the SQLite store's checkpointer each time it looks: the frames its journal holds now.
void SetJournalFrames(int frames);

// A plain copy of the counters at one moment, for differences over an interval.
struct StatsSnapshot {
  std::uint64_t exchanges[kExchangeKinds] = {};
  std::uint64_t malformed = 0;
  std::int64_t openConnections = 0;
  std::uint64_t commits = 0;
  std::uint64_t rolledBack = 0;
  std::uint64_t batchBuckets[kHistogramBuckets] = {};
  std::uint64_t batchSum = 0;
  std::uint64_t commitBuckets[kHistogramBuckets] = {};
  std::uint64_t commitNanoseconds = 0;
  std::uint64_t checkpoints[kCheckpointKinds] = {};
  std::int64_t journalFrames = 0;
};

StatsSnapshot TakeStatsSnapshot();

// The metrics in Prometheus' text exposition format, version 0.0.4.
std::string FormatMetrics();

// The q-quantile of the observations counted in buckets (finite upper bounds as given, the last
// bucket open), interpolated inside its bucket as Prometheus' histogram_quantile does; 0 when empty.
double HistogramQuantile(const std::uint64_t* buckets, const double* bounds, double q);
