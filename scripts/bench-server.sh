#!/usr/bin/env bash
# Builds and runs the score server benchmarks: the bare loop beside the server, registration as
# ids fill up, and the full 65,535-player store on SQLite and PostgreSQL (PostgreSQL's cases are
# skipped when its server is not installed). The machine's load average is printed before and
# after, since other work on the machine moves every figure.
#   scripts/bench-server.sh [BUILD_DIR] [extra Google Benchmark flags...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target quolva-bench-server -j"$(nproc)"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/bin/quolva-bench-server" --benchmark_counters_tabular=false "$@"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
