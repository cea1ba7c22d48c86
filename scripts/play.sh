#!/usr/bin/env bash
# Installs what is missing, builds, starts a local score server (SQLite in the user's data
# directory) and plays the game from build/game; the server stops when the game ends.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
root=$PWD
data_dir=${XDG_DATA_HOME:-$HOME/.local/share}/quolva
mkdir -p "$data_dir"
server_pid=
if [ -x build/bin/quolva-server ]; then
  # The leaderboard of these scores: http://127.0.0.1:8370/
  build/bin/quolva-server serve --listen 127.0.0.1:6370 --db "sqlite:$data_dir/scores.db" --http 127.0.0.1:8370 \
    >>"$data_dir/server.log" 2>&1 &
  server_pid=$!
  trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null || true' EXIT
fi
cd build/game
"$root/build/game/quolva"
