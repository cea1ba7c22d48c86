#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time (seconds, default 20).
# Each fuzzer's whole output goes to build-fuzz/logs/<fuzzer>.log and whatever input it finds
# (crash, leak, timeout) to build-fuzz/artifacts/<fuzzer>/. A fuzzer that finds something has its
# whole report printed; every fuzzer runs, and the exit status is non-zero when any found something.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUOLVA_BUILD_FUZZ=ON -DQUOLVA_BUILD_TESTS=OFF -DQUOLVA_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target quolva_fuzzers
shopt -s nullglob
failed=()
for fuzzer in build-fuzz/fuzz/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  corpus=build-fuzz/corpus/$name
  log=build-fuzz/logs/$name.log
  # libFuzzer writes its findings to the current directory unless told; the prefix is absolute so
  # the path in the report is right from wherever it is read.
  artifacts=$PWD/build-fuzz/artifacts/$name/
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  seeds=()
  [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
  # A fuzzer's dictionary, when it has one, lies beside its source.
  dict=()
  for words in fuzz/*/"$name".dict; do dict=(-dict="$words"); done
  echo "-- $name for ${seconds}s"
  status=0
  "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 "${dict[@]}" \
    -artifact_prefix="$artifacts" "$corpus" "${seeds[@]}" >"$log" 2>&1 || status=$?
  if ((status == 0)); then
    tail -n 3 "$log"
  else
    echo "-- $name FAILED (exit status $status); its whole output, also in $log:"
    cat "$log"
    failed+=("$name")
  fi
done
if ((${#failed[@]} > 0)); then
  echo "fuzzers that found something: ${failed[*]} (inputs under build-fuzz/artifacts/)"
  exit 1
fi
