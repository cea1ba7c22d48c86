#!/usr/bin/env bash
# Installs what running and building need, builds the game and the score server, installs the
# game into build-play/install, starts a local score server (SQLite in the player's folder) and,
# once it accepts connections, plays through the installed launcher, so the player id (TOVA.INI)
# is kept in the player's folder ($XDG_DATA_HOME/quolva). The server stops when the game ends.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh run build
# A build folder of its own: tests and benchmarks are left out, and the test build keeps its settings.
cmake -S . -B build-play -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUOLVA_BUILD_TESTS=OFF -DQUOLVA_BUILD_BENCH=OFF >/dev/null
cmake --build build-play -j "$(nproc)"
cmake --install build-play --component game --prefix "$PWD/build-play/install" >/dev/null

data_home=${XDG_DATA_HOME:-}
[[ "$data_home" == /* ]] || data_home=$HOME/.local/share
data_dir=$data_home/quolva
mkdir -p "$data_dir"
port=6370
log=$data_dir/server.log
log_limit=$((1024 * 1024))

accepts() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }

# Whether the leaderboard's address serves the browser's game: /play/ answers 200 with its page.
serves_play() {
  local status
  status=$( (exec 3<>/dev/tcp/127.0.0.1/8370 &&
             printf 'GET /play/ HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' >&3 &&
             head -n 1 <&3) 2>/dev/null) || return 1
  [[ $status == "HTTP/1."?" 200 "* ]]
}

# Appends the server's lines to its log; past the limit the log becomes server.log.1 (the one
# before is dropped), so the two never hold more than about twice the limit.
keep_log() {
  local line
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    if [ "$(stat -c %s "$log")" -gt "$log_limit" ]; then mv -f "$log" "$log.1"; fi
  done
}

server_pid=
stop_server() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
}
trap stop_server EXIT

play=()
if accepts; then
  echo "A score server already listens on 127.0.0.1:$port; the game reports to it."
else
  [ -f "$log" ] && [ "$(stat -c %s "$log")" -gt "$log_limit" ] && mv -f "$log" "$log.1"
  # The leaderboard of these scores: http://127.0.0.1:8370/, and the browser's game at /play/ once
  # scripts/build-web.sh has built it.
  [ -f build-web/web/quolva.html ] && play=(--play "$PWD/build-web/web")
  # Only proven clears rank: the server replays each clear's proof on the built stages.
  build-play/bin/quolva-server serve --listen "127.0.0.1:$port" --db "sqlite:$data_dir/scores.db" \
    --http 127.0.0.1:8370 --game-dir "$PWD/build-play/game" --ranks proven "${play[@]}" > >(keep_log) 2>&1 &
  server_pid=$!
  for _ in $(seq 100); do
    accepts && break
    if ! kill -0 "$server_pid" 2>/dev/null; then
      server_pid=
      echo "The score server did not start; the end of $log:" >&2
      tail -n 5 "$log" >&2
      exit 1
    fi
    sleep 0.1
  done
  accepts || { echo "The score server did not accept connections within 10 s; see $log" >&2; exit 1; }
fi
# The addresses are this script's server's, or those of a server already running that is seen to
# serve them; any other server's are its own to tell.
if [ -n "$server_pid" ]; then
  if [ ${#play[@]} -gt 0 ]; then
    echo "The leaderboard: http://127.0.0.1:8370/ ; the game in a browser: http://127.0.0.1:8370/play/"
  else
    echo "The leaderboard: http://127.0.0.1:8370/ (bash scripts/build-web.sh makes the game for a browser, at /play/)"
  fi
elif serves_play; then
  echo "The leaderboard: http://127.0.0.1:8370/ ; the game in a browser: http://127.0.0.1:8370/play/"
fi
build-play/install/bin/quolva
