#!/usr/bin/env bash
# run_tests_stages_test.sh -- scripts/run-tests.sh runs every stage whatever fails before it, ends
# with its summary line and says which stages failed, with a failing exit status when any did.
# It runs a copy of the script whose tools (cmake, ctest, npm, the install and fuzzer scripts)
# are stand-ins that fail where a case says, so no build is made.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/repo/scripts" "$work/bin"
cp "$source_dir/scripts/run-tests.sh" "$work/repo/scripts/"
printf '#!/usr/bin/env bash\nexit 0\n' >"$work/repo/scripts/install-deps.sh"
printf '#!/usr/bin/env bash\nexit 0\n' >"$work/bin/npm"
cat >"$work/repo/scripts/build-windows.sh" <<'STUB'
#!/usr/bin/env bash
[[ " $STUB_FAIL " != *" windows-build "* ]]
STUB
cat >"$work/repo/scripts/build-web.sh" <<'STUB'
#!/usr/bin/env bash
[[ " $STUB_FAIL " != *" web-build "* ]]
STUB
# The stand-ins fail when STUB_FAIL names their step: <build dir>-configure, <build dir>-build,
# <build dir>-tests (packages-tests, web-game-tests and windows-tests for those runs), web-build and
# windows-build (the browser's and the cross build), fuzzers.
cat >"$work/repo/scripts/run-fuzzers.sh" <<'STUB'
#!/usr/bin/env bash
[[ " $STUB_FAIL " != *" fuzzers "* ]]
STUB
cat >"$work/bin/cmake" <<'STUB'
#!/usr/bin/env bash
step=configure
while (($#)); do
  case $1 in
    -B) dir=$2; shift ;;
    --build) step=build; dir=$2; shift ;;
  esac
  shift
done
[[ " $STUB_FAIL " != *" $dir-$step "* ]]
STUB
cat >"$work/bin/ctest" <<'STUB'
#!/usr/bin/env bash
key=
args=" $* "
while (($#)); do
  [ "$1" = --test-dir ] && key=$2
  shift
done
[[ $args == *" -L packages "* ]] && key=packages
[[ $args == *" -L windows "* ]] && key=windows
[[ $args == *" -L web-game "* ]] && key=web-game
if [[ " $STUB_FAIL " == *" $key-tests "* ]]; then
  echo "67% tests passed, 1 tests failed out of 3"
  exit 8
fi
echo "100% tests passed, 0 tests failed out of 3"
STUB
chmod +x "$work/bin/"* "$work/repo/scripts/"*

failures=0
check() {
  local fail=$1 want_status=$2 want_stages=$3 want_tests=$4 output status=0
  output=$(PATH="$work/bin:$PATH" STUB_FAIL="$fail" bash "$work/repo/scripts/run-tests.sh" 2>&1) || status=$?
  local problems=()
  [ "$status" = "$want_status" ] || problems+=("exit status $status, wanted $want_status")
  [ "$(tail -n 1 <<<"$output")" = "$want_tests" ] || problems+=("last line is not \"$want_tests\"")
  if [ -n "$want_stages" ]; then
    grep -qxF "stages failed: $want_stages" <<<"$output" || problems+=("no \"stages failed: $want_stages\"")
  else
    ! grep -q "stages failed" <<<"$output" || problems+=("names failed stages")
  fi
  for heading in "plain build" "Debian packages" "the game in a browser (WebAssembly)" \
                 "AddressSanitizer + UndefinedBehaviorSanitizer" \
                 "ThreadSanitizer (threaded sound code)" "Windows build under Wine" \
                 "fuzzers (short runs)"; do
    grep -qxF "== $heading" <<<"$output" || problems+=("stage \"$heading\" did not run")
  done
  if ((${#problems[@]} > 0)); then
    echo "FAIL with STUB_FAIL=\"$fail\": ${problems[*]}"
    local lines
    mapfile -t lines <<<"$output"
    printf '    | %s\n' "${lines[@]}"
    failures=$((failures + 1))
  else
    echo "ok: STUB_FAIL=\"$fail\""
  fi
}

#     what fails                 status  stages failed     summary
check ""                         0       ""                "tests: 18 passed, 0 failed"
check "build-asan-build"         1       "asan"            "tests: 15 passed, 0 failed"
check "build-configure"          1       "plain windows"   "tests: 12 passed, 0 failed"
check "build-tests fuzzers"      1       "plain fuzzers"   "tests: 17 passed, 1 failed"
check "build-tsan-tests"         1       "tsan"            "tests: 17 passed, 1 failed"
check "windows-build"            1       "windows"         "tests: 15 passed, 0 failed"
check "windows-tests"            1       "windows"         "tests: 17 passed, 1 failed"
check "web-build"                1       "web_game"        "tests: 15 passed, 0 failed"
check "web-game-tests"           1       "web_game"        "tests: 17 passed, 1 failed"
check "packages-tests build-asan-configure build-tsan-build fuzzers" \
                                 1       "packages asan tsan fuzzers" "tests: 11 passed, 1 failed"
((failures == 0))
