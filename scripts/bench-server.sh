#!/usr/bin/env bash
# Builds and runs the score server benchmarks: the bare loop beside the server, registration as
# ids fill up, the full 65,535-player store on SQLite and PostgreSQL (PostgreSQL's cases are
# skipped when its server is not installed), each web route's latency and rate on a small and a
# full store, and, as anchors of the same run, Redis storing every ZADD with appendfsync always,
# once over persistent connections and once with a connection per command. The machine's load
# average is printed before and after, since other work on the machine moves every figure.
#   scripts/bench-server.sh [BUILD_DIR] [extra Google Benchmark flags for quolva-bench-server...]
# QUOLVA_BENCH_SKIP_REDIS=1 leaves Redis out (it is installed with apt-get when missing).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target quolva-bench-server quolva-bench-web -j"$(nproc)"

# Redis on a loopback port of its own, every write appended and synced before its reply (the
# promise the score server keeps), in a scratch folder; the same 1 and 64 clients as ours. Members
# come from a range wide enough that almost every ZADD adds one: a ZADD that changes nothing
# writes nothing and syncs nothing.
redis_anchors() {
  if ! command -v redis-server >/dev/null || ! command -v redis-benchmark >/dev/null; then
    echo "installing redis-server and redis-tools for the anchors"
    if ! { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq redis-server redis-tools; } >/dev/null; then
      echo "redis: cannot be installed; no anchors this run"
      return 0
    fi
  fi
  local dir port pid
  dir="$(mktemp -d /var/tmp/quolva-bench-redis-XXXXXX)"
  port=$((20000 + RANDOM % 20000))
  redis-server --bind 127.0.0.1 --port "$port" --dir "$dir" --save '' --appendonly yes --appendfsync always \
    --daemonize no --logfile "$dir/redis.log" &
  pid=$!
  for _ in $(seq 50); do
    redis-cli -h 127.0.0.1 -p "$port" ping >/dev/null 2>&1 && break
    sleep 0.1
  done
  echo "redis $(redis-server --version | grep -o 'v=[0-9.]*') appendonly yes, appendfsync always: ZADD of random members"
  printf "%-34s %12s %10s %10s\n" "anchor" "requests/s" "p50_ms" "p99_ms"
  local keep clients total line
  for keep in 1 0; do
    for clients in 1 64; do
      total=$([ "$clients" = 1 ] && echo 3000 || echo 20000)
      # --csv: "test","rps","avg_latency_ms","min_latency_ms","p50_latency_ms","p95_latency_ms","p99_latency_ms","max_latency_ms"
      line="$(redis-benchmark -h 127.0.0.1 -p "$port" -c "$clients" -n "$total" -k "$keep" -r 100000000 -t zadd --csv \
        2>/dev/null | grep -i '^"ZADD' | tr -d '"' || true)"
      printf "%-34s %12s %10s %10s\n" \
        "redis $([ "$keep" = 1 ] && echo persistent || echo connection-per-command) c=$clients" \
        "$(echo "$line" | cut -d, -f2)" "$(echo "$line" | cut -d, -f5)" "$(echo "$line" | cut -d, -f7)"
    done
  done
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  rm -rf "$dir"
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/bin/quolva-bench-server" --benchmark_counters_tabular=false "$@"
"$build/bin/quolva-bench-web" --benchmark_filter=BM_WebRoute --benchmark_counters_tabular=true
if [ "${QUOLVA_BENCH_SKIP_REDIS:-0}" != 1 ]; then
  redis_anchors
fi
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
