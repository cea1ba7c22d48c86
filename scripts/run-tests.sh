#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the plain build, the
# AddressSanitizer + UndefinedBehaviorSanitizer build, the ThreadSanitizer build of the
# threaded sound code, the Debian packages (built, checked and played from where they unpack), the
# game built for a browser and played in chromium, the Windows build played under Wine, and a short
# run of every fuzzer. Every stage runs even when an earlier one fails (a stage that does
# not build counts as failed); the end says which failed and the exit status is non-zero then.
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

# The stages. A stage runs as an `if` condition, where bash ignores set -e, so every step that
# can fail ends the stage with `|| return`.
stage_plain() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || return
  cmake --build build -j "$jobs" || return
  run_ctest plain --test-dir build --output-on-failure -j "$jobs" -LE "packages|windows|web-game"
}

# Packs the plain build, so it fails with it when that did not build; the server's package takes
# the browser's game from build-web/.
stage_packages() {
  run_ctest packages --test-dir build --output-on-failure -L packages
}

stage_asan() {
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQUOLVA_SANITIZE=address,undefined >/dev/null || return
  cmake --build build-asan -j "$jobs" || return
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_ctest asan --test-dir build-asan --output-on-failure -j "$jobs" -LE no-sanitizer
}

stage_tsan() {
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DQUOLVA_SANITIZE=thread >/dev/null || return
  cmake --build build-tsan -j "$jobs" --target quolva_tsan_tests || return
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    run_ctest tsan --test-dir build-tsan --output-on-failure -L threads
}

# The Windows game, cross-built (installing MinGW-w64 and Wine when missing) and played under Wine;
# the plain build registers those tests once build-windows/ exists, so it is configured again.
stage_windows() {
  bash scripts/build-windows.sh || return
  cmake -S . -B build >/dev/null || return
  cmake --build build -j "$jobs" --target quolva-first-frame-reference quolva-server || return
  run_ctest windows --test-dir build --output-on-failure -L windows
}

# The browser's game: built by its own script (emscripten, from the plain build's game files),
# then its tests in chromium through the plain build's ctest.
stage_web_game() {
  bash scripts/build-web.sh build || return
  run_ctest web_game --test-dir build --output-on-failure -L web-game
}

stage_fuzzers() {
  bash scripts/run-fuzzers.sh "${QUOLVA_FUZZ_SECONDS:-20}"
}

failed_stages=()
# run_stage NAME HEADING: runs stage_NAME under its heading and notes it when it fails.
run_stage() {
  local name=$1 heading=$2 status=0
  echo "== $heading"
  "stage_$name" || status=$?
  if ((status != 0)); then
    echo "== $heading: FAILED (exit status $status)"
    failed_stages+=("$name")
  fi
}

run_stage plain "plain build"
# The server's package ships the browser's game, so that is built first.
run_stage web_game "the game in a browser (WebAssembly)"
run_stage packages "Debian packages"
run_stage asan "AddressSanitizer + UndefinedBehaviorSanitizer"
run_stage tsan "ThreadSanitizer (threaded sound code)"
run_stage windows "Windows build under Wine"
run_stage fuzzers "fuzzers (short runs)"

# One closing line over the ctest runs: every ctest summary reads "... failed out of N". A stage
# that never reached its tests has no such line and adds nothing to the count.
total=0
failed=0
for log in "$log_dir"/*.log; do
  [ -e "$log" ] || continue
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1) || true
  [ -n "$line" ] || continue
  total=$((total + $(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")))
  failed=$((failed + $(sed -E 's/.*, ([0-9]+) tests failed.*/\1/' <<<"$line")))
done
if ((${#failed_stages[@]} > 0)); then
  echo "stages failed: ${failed_stages[*]}"
fi
echo "tests: $((total - failed)) passed, $failed failed"
if ((${#failed_stages[@]} > 0)); then
  exit 1
fi
