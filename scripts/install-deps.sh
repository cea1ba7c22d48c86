#!/usr/bin/env bash
# Installs the Debian packages the game, its tools, tests and score server need;
# packages dpkg already knows are skipped, so a prepared machine pays nothing.
set -euo pipefail
packages=(
  build-essential cmake pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libsdl2-mixer-dev libvorbis-dev vorbis-tools
  clang libclang-rt-14-dev
  libsqlite3-dev libpq-dev postgresql libmicrohttpd-dev nlohmann-json3-dev
  chromium
  xvfb xdotool xauth imagemagick sox
  libgl1-mesa-dri
)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
# The browser test runs playwright-core under node; a node from elsewhere (with its own npm) will do.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
