// bench_stores.h -- the stores the server benchmarks run against: SQLite files in a scratch folder and databases of one durable PostgreSQL cluster.
#pragma once

#include <string>

enum BenchStoreKind { kBenchSqlite = 0, kBenchPostgres = 1 };

const char* BenchStoreName(BenchStoreKind kind);

// A store of its own for each name, so that one benchmark's seed does not undo another's: a file
// of the run's scratch folder, or a database of the run's one PostgreSQL cluster (every commit
// synced, as a real service runs it). Empty when PostgreSQL is not installed or will not start.
std::string BenchStoreUrl(BenchStoreKind kind, const std::string& name);

// A store holding players 1..players, each with a best time on every stage, seeded once per run
// and kind and size; empty with *error when it cannot be made.
std::string SeededBenchStore(BenchStoreKind kind, int players, std::string* error);
