#!/usr/bin/env bash
# The play logic's cost per frame in WebAssembly against the native build, in one run on this
# machine: the same full board (bench/game/full_board.cpp), compiled by emscripten as the browser's
# game is (scripts/build-web.sh) and run under node (V8, as in Chromium), and natively timed by
# Google Benchmark. The load average is printed too, since other work on the machine moves every
# figure.
#   scripts/bench-web.sh [NATIVE_BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:-build}
jobs=${QUOLVA_JOBS:-$(nproc)}
bash scripts/build-web.sh "$native"
# Debian's emcc runs its JavaScript tools under the machine's node, whose modules live here.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
cmake --build "$native" -j "$jobs" --target bench_game_logic
cmake --build build-web -j "$jobs" --target bench_play_logic_wasm

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
# Node 20 would fetch the wasm file through its own fetch, which emscripten's loader does not take.
node --no-experimental-fetch build-web/bin/bench_play_logic_wasm.js
"$native/bin/bench_game_logic" --benchmark_filter='^BM_PlayLogicFullBoard$' \
  --benchmark_repetitions=9 --benchmark_report_aggregates_only=true \
  --benchmark_counters_tabular=false
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
