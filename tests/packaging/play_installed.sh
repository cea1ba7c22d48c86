#!/usr/bin/env bash
# Plays the unpacked game through its installed launcher under Xvfb, with scratch homes, against
# the unpacked score server: the window opens with the board, TOVA.INI appears in the per-user
# folder and a second start keeps the id; a second launch at once is refused with a message; an
# old folder keeps everything the player had; a home that cannot be made gives a message. The
# server runs as its service runs it (the unit's command line with the package's settings), and
# serves the browser's game at /play/ out of the box.
# Run it in a private network namespace (unshare --net): the game reports to localhost:6370,
# fixed when it is built, and only there is that port sure to be free.
# Usage: play_installed.sh ROOT   (ROOT holds usr/ of both packages)
set -uo pipefail
root=$(readlink -f "$1")
work=$(mktemp -d)
xvfb_pid=
server_pid=
game_pid=
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$(dirname "$(readlink -f "$0")")/../support/board_drawn.sh"
launcher=$root/usr/bin/quolva

ip link set lo up || fail "cannot bring up loopback in the private namespace"
# The unit's command line with the package's settings, as systemd expands it (each ${NAME} one
# word), its files taken from the unpacked root and its database from the scratch folder.
unit=$root/lib/systemd/system/quolva-server.service
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
[ -n "$exec_start" ] || fail "no ExecStart in the unit"
(
  set -a
  # shellcheck disable=SC1091
  . "$root/etc/default/quolva-server"
  QUOLVA_DB=sqlite:$work/scores.db
  read -ra words <<<"$exec_start"
  command=()
  for word in "${words[@]}"; do
    if [[ $word =~ ^\$\{([A-Z_]+)\}$ ]]; then word=${!BASH_REMATCH[1]}; fi
    [[ $word == /usr/* ]] && word=$root$word
    command+=("$word")
  done
  exec "${command[@]}"
) 2>"$work/server.log" &
server_pid=$!

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(head -n1 "$work/display")
export SDL_AUDIODRIVER=dummy
unset XDG_DATA_HOME
for _ in $(seq 100); do grep -q "listening on 127.0.0.1:6370" "$work/server.log" && break; sleep 0.1; done
grep -q "listening on 127.0.0.1:6370" "$work/server.log" || fail "server did not start: $(cat "$work/server.log")"
for _ in $(seq 100); do grep -q "the game in a browser on http://127.0.0.1:8370/play/" "$work/server.log" && break; sleep 0.1; done

# The page, and the wasm with the type a browser compiles it by: GET over a plain TCP connection.
http_get() {
  exec 3<>/dev/tcp/127.0.0.1/8370 || return 1
  printf 'GET %s HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' "$1" >&3
  tr -d '\r' <&3
  exec 3<&-
}
page=$(http_get /play/) || fail "nothing answers on 127.0.0.1:8370: $(cat "$work/server.log")"
[[ $(head -n1 <<<"$page") == "HTTP/1."?" 200 "* ]] || fail "GET /play/: $(head -n1 <<<"$page")"
grep -q 'quolva.js' <<<"$page" || fail "GET /play/ is not the game's page"
wasm=$(http_get /play/quolva.wasm | sed '/^$/q')
grep -qix 'content-type: application/wasm' <<<"$wasm" || fail "GET /play/quolva.wasm: $wasm"

# Starts the launcher with the given HOME and waits for the board; the game keeps running.
start_game() {
  HOME=$1 "$launcher" >"$work/game.out" 2>"$work/game.err" &
  game_pid=$!
  # Polled rather than --sync: a window that vanishes during a search (SDL makes short-lived ones
  # while it starts) ends that search with an X error.
  local window=
  for _ in $(seq 75); do
    window=$(xdotool search --name "^Quolva" 2>/dev/null | head -n1)
    [ -n "$window" ] && break
    if ! kill -0 "$game_pid" 2>/dev/null; then
      wait "$game_pid"
      fail "the game ended at start with code $? (home $1); stdout: $(cat "$work/game.out") stderr: $(cat "$work/game.err")"
    fi
    sleep 0.2
  done
  [ -n "$window" ] || fail "no game window within 15 s; stderr: $(cat "$work/game.err")"
  wait_for_board "$work/board.png" || fail "the board was never drawn ($board_colours colours on screen)"
}
# Escape ends the game; it must end with status 0.
end_game() {
  xdotool key Escape
  for _ in $(seq 50); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$game_pid" 2>/dev/null && fail "Escape did not end the game"
  wait "$game_pid"
  local code=$?
  game_pid=
  [ "$code" -eq 0 ] || fail "exit code $code after Escape; stderr: $(cat "$work/game.err")"
}
player_id() { sed -n 's/^USERID=\([0-9]*\).*/\1/p' "$1/.local/share/quolva/TOVA.INI" 2>/dev/null; }

# A fresh home: the folder is made, the id arrives from the server and is kept on the next start.
fresh=$work/fresh-home
mkdir -p "$fresh"
start_game "$fresh"
for _ in $(seq 100); do [ -n "$(player_id "$fresh")" ] && break; sleep 0.1; done
first_id=$(player_id "$fresh")
[ -n "$first_id" ] && [ "$first_id" != 0 ] || fail "no player id in $fresh/.local/share/quolva/TOVA.INI"
[ -L "$fresh/.local/share/quolva/Stage" ] || fail "the per-user folder has no link to the stages"
# A second launch while the first plays is refused with a message, and touches nothing.
HOME=$fresh "$launcher" >"$work/second.out" 2>"$work/second.err"
code=$?
[ "$code" -eq 1 ] || fail "a second launch at once gave exit code $code"
grep -q "already running" "$work/second.err" || fail "a second launch at once said: $(cat "$work/second.err")"
end_game
start_game "$fresh"
end_game
[ "$(player_id "$fresh")" = "$first_id" ] || fail "the second start changed the id from $first_id to $(player_id "$fresh")"
echo "fresh home: window and board shown, id $first_id kept over two starts"

# A folder from an older version: a real copy of a picture, a link to a file this version dropped,
# the player's id and the database of the old play script's server. The id and the database stay,
# the copy is moved aside, the dead link goes.
old=$work/old-home
folder=$old/.local/share/quolva
mkdir -p "$folder"
# An id the server knows (it hands a new one for an id it never gave), in the old file's CRLF lines.
printf '[SETTING]\r\nUSERID=%s\r\n' "$first_id" >"$folder/TOVA.INI"
echo "old picture" >"$folder/mat.bmp"
echo "scores" >"$folder/scores.db"
ln -s /usr/share/quolva/gone.wav "$folder/gone.wav"
start_game "$old"
end_game
[ "$(player_id "$old")" = "$first_id" ] || fail "the old id $first_id became '$(player_id "$old")'"
[ "$(cat "$folder/scores.db")" = scores ] || fail "the old folder's scores.db changed"
[ "$(cat "$folder/old-files/mat.bmp")" = "old picture" ] || fail "the old mat.bmp was not kept in old-files/"
[ -L "$folder/mat.bmp" ] || fail "mat.bmp is not a link to the installed picture"
[ -L "$folder/gone.wav" ] && fail "the link to a dropped file is still there"
echo "old folder: id, database and old files kept, links renewed"

# A home that cannot hold the folder (even root cannot make folders in /proc).
HOME=/proc/no-such-home "$launcher" >"$work/nohome.out" 2>"$work/nohome.err"
code=$?
[ "$code" -eq 1 ] || fail "an impossible home gave exit code $code"
grep -q "cannot create /proc/no-such-home/.local/share/quolva" "$work/nohome.err" ||
  fail "an impossible home said: $(cat "$work/nohome.err")"
echo "impossible home: refused with a message"
echo "installed game: PASS"
