#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the plain build, the
# AddressSanitizer + UndefinedBehaviorSanitizer build, the ThreadSanitizer build of the
# threaded sound code, the Debian packages (built, checked and played from where they unpack), and a
# short run of every fuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh run build test
# playwright-core for the browser test, exactly as locked; it drives Debian's chromium, so no
# browser is downloaded.
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --prefix tests/web --no-audit --no-fund
jobs=$(nproc)
log_dir=$(mktemp -d)
trap 'rm -rf "$log_dir"' EXIT
# Runs ctest with the given arguments, keeping its output to count passes and failures at the end.
run_ctest() {
  local name=$1
  shift
  ctest "$@" 2>&1 | tee "$log_dir/$name.log"
}

echo "== plain build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
run_ctest plain --test-dir build --output-on-failure -j "$jobs" -LE packages

echo "== Debian packages"
run_ctest packages --test-dir build --output-on-failure -L packages

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQUOLVA_SANITIZE=address,undefined >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_ctest asan --test-dir build-asan --output-on-failure -j "$jobs" -LE no-sanitizer

echo "== ThreadSanitizer (threaded sound code)"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DQUOLVA_SANITIZE=thread >/dev/null
cmake --build build-tsan -j "$jobs" --target quolva_tsan_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  run_ctest tsan --test-dir build-tsan --output-on-failure -L threads

echo "== fuzzers (short runs)"
bash scripts/run-fuzzers.sh "${QUOLVA_FUZZ_SECONDS:-20}"

# One closing line over the three runs: every ctest summary reads "... failed out of N".
total=0
failed=0
for log in "$log_dir"/*.log; do
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
  total=$((total + $(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")))
  failed=$((failed + $(sed -E 's/.*, ([0-9]+) tests failed.*/\1/' <<<"$line")))
done
echo "tests: $((total - failed)) passed, $failed failed"
