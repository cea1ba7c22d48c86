#!/usr/bin/env bash
# Installs the Debian packages of the chosen lists (default: all three):
#   run   - what the game and the score server need to run
#   build - what building them (and their packages) needs
#   test  - what the tests, benchmarks, fuzzers, browser test and package checks need
# Packages dpkg already knows are skipped, so a prepared machine pays nothing.
# Usage: install-deps.sh [run] [build] [test]
set -euo pipefail
run=(
  libsdl2-2.0-0 libsdl2-mixer-2.0-0 libvorbisfile3
  libsqlite3-0 libpq5 libmicrohttpd12 zlib1g
)
build=(
  build-essential cmake pkg-config git dpkg-dev file
  libsdl2-dev libsdl2-mixer-dev libvorbis-dev libstb-dev
  libsqlite3-dev libpq-dev libmicrohttpd-dev nlohmann-json3-dev zlib1g-dev
)
test=(
  libgtest-dev libgmock-dev libbenchmark-dev
  vorbis-tools
  clang libclang-rt-14-dev
  postgresql
  chromium
  xvfb xdotool xauth imagemagick sox
  libgl1-mesa-dri
  lintian desktop-file-utils appstream systemd iproute2
)
lists=("$@")
[ ${#lists[@]} -gt 0 ] || lists=(run build test)
packages=()
with_tests=0
for list in "${lists[@]}"; do
  case "$list" in
    run) packages+=("${run[@]}") ;;
    build) packages+=("${build[@]}") ;;
    test)
      packages+=("${test[@]}")
      with_tests=1
      ;;
    *)
      echo "install-deps.sh: unknown list '$list' (run, build or test)" >&2
      exit 2
      ;;
  esac
done
# The browser test runs playwright-core under node; a node from elsewhere (with its own npm) will do.
if [ "$with_tests" -eq 1 ] && { ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; }; then
  packages+=(nodejs npm)
fi
. "$(dirname "$0")/install-missing.sh"
install_missing "${packages[@]}"
