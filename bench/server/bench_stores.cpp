// bench_stores.cpp -- the stores the server benchmarks run against: SQLite files in a scratch folder and databases of one durable PostgreSQL cluster.
#include "bench_stores.h"

#include <libpq-fe.h>

#include <cstdio>
#include <map>
#include <memory>
#include <utility>

#include "postgres_cluster.h"
#include "store_seed.h"
#include "support/scratch_dir.h"

namespace {

const std::string& PostgresUrl() {
  static std::unique_ptr<PostgresCluster> cluster;
  static std::string url;
  static bool tried = false;
  if (!tried) {
    tried = true;
    const std::string bin = FindPostgresBin();
    if (bin.empty()) return url;
    cluster = std::make_unique<PostgresCluster>(bin);
    std::string why;
    if (!cluster->Start(&why, true)) {
      std::fprintf(stderr, "postgresql: %s\n", why.c_str());
      return url;
    }
    url = cluster->Url();
  }
  return url;
}

}  // namespace

const char* BenchStoreName(BenchStoreKind kind) { return kind == kBenchSqlite ? "sqlite" : "postgresql"; }

std::string BenchStoreUrl(BenchStoreKind kind, const std::string& name) {
  static ScratchDir dir;
  if (kind == kBenchSqlite) return "sqlite:" + dir.path() + "/" + name + ".db";
  const std::string& base = PostgresUrl();
  if (base.empty()) return {};
  PGconn* conn = PQconnectdb(base.c_str());
  const std::string create = "CREATE DATABASE " + name;
  PQclear(PQexec(conn, create.c_str()));  // fails harmlessly when it exists
  PQfinish(conn);
  return base.substr(0, base.rfind('/') + 1) + name;
}

std::string SeededBenchStore(BenchStoreKind kind, int players, std::string* error) {
  static std::map<std::pair<int, int>, std::string> seeded;
  std::string& url = seeded[{kind, players}];
  if (url.empty()) {
    const std::string target = BenchStoreUrl(kind, "seeded_" + std::to_string(players));
    if (target.empty()) {
      *error = "PostgreSQL is not installed";
      return {};
    }
    if (!SeedStore(target, players, true, error)) return {};
    url = target;
  }
  return url;
}
