#!/usr/bin/env bash
# run_under_wine.sh -- the Windows exe played under Wine on a virtual X display, in a network
# namespace of its own (loopback only, so a score server elsewhere on the machine cannot answer
# and one the test starts is the only one): the window and its title, the first play frame held
# against the Linux software renderer's, Escape, keys that launch the ball, the recorded whole run
# clearing every stage on its recorded frame with each clear reaching a Linux quolva-server, the
# player id kept in TOVA.INI across a restart, the music captured by a file sink, and a machine
# without a sound device saying so once.
# Usage: run_under_wine.sh WINDOWS_ZIP FIRST_FRAME_REFERENCE FULL_RUN_REPLAY [QUOLVA_SERVER]
# Every part plays the game unpacked from the zip a player gets. QUOLVA_WINE_PARTS picks parts by name (default "first keys silent replay"); QUOLVA_WINE_KEEP=1
# keeps the scratch folder with its pictures, logs and captured sound.
set -uo pipefail
if [ $# -lt 3 ]; then
  echo "usage: $0 WINDOWS_ZIP FIRST_FRAME_REFERENCE FULL_RUN_REPLAY [QUOLVA_SERVER]" >&2
  exit 2
fi
# Wine's server must start inside the namespace for the exe's sockets to reach loopback there.
if [ -z "${QUOLVA_WINE_NAMESPACE:-}" ]; then
  if unshare -n true 2>/dev/null; then
    exec unshare -n env QUOLVA_WINE_NAMESPACE=own bash "$0" "$@"
  fi
  echo "note: no network namespace of its own (unshare -n refused): loopback is shared"
  export QUOLVA_WINE_NAMESPACE=shared
fi
[ "$QUOLVA_WINE_NAMESPACE" = own ] && ip link set lo up

game_zip=$(readlink -f "$1")
reference_tool=$(readlink -f "$2")
replay_text=$(readlink -f "$3")
server_binary=${4:-}
[ -n "$server_binary" ] && server_binary=$(readlink -f "$server_binary")
readonly title="Quolva・オンライン　ver.1.00"
readonly no_sound_line="Quolva: サウンドデバイスが見つかりません。音なしで続けます。"
# A colour channel of the Linux frame and the Wine frame may differ by this much: where a
# translucent quad (the HUD) is blended, OpenGL under Wine rounds the blend in its own way and
# SDL's software renderer in integers. A quad a pixel off, a wrong texel or a missing colour key
# differ by far more.
readonly max_channel_difference=2

work=$(mktemp -d /tmp/quolva-wine.XXXXXX)
xvfb_pid=
server_pid=
game_pid=
passed=0
failed=0
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all
# No prompt to fetch Mono or Gecko: the game needs neither.
export WINEDLLOVERRIDES="mscoree,mshtml="

cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null
  wineserver -k 2>/dev/null
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  # QUOLVA_WINE_KEEP=1 keeps the scratch folder (pictures, logs, captured sound) for a look.
  if [ -n "${QUOLVA_WINE_KEEP:-}" ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

pass() {
  echo "PASS: $*"
  passed=$((passed + 1))
}
fail() {
  echo "FAIL: $*"
  failed=$((failed + 1))
}
# The end of the run, whatever has failed before.
finish() {
  echo "windows tests: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }
parts=" ${QUOLVA_WINE_PARTS:-first keys silent replay} "
wanted() { [[ "$parts" == *" $1 "* ]]; }

# --- the display, the sound sinks and the Wine prefix -------------------------------------------

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
if [ ! -s "$work/display" ]; then
  fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  finish
fi
export DISPLAY=:$(head -n1 "$work/display")

# Two homes for ALSA, which Wine's sound driver reads: one whose default device is a file sink
# (Wine's output lands in a wav, faster than real time), one with no device at all.
mkdir -p "$work/home-sink" "$work/home-silent"
cat >"$work/home-sink/.asoundrc" <<EOF
pcm.!default {
  type file
  slave.pcm "null"
  file "$work/heard.wav"
  format "wav"
}
EOF
export HOME=$work/home-sink

start=$(now_ms)
if ! wineboot -i >"$work/wineboot.log" 2>&1; then
  fail "the Wine prefix could not be made: $(tail -n 5 "$work/wineboot.log")"
  finish
fi
echo "figure: new Wine prefix in $(($(now_ms) - start)) ms"
# One Wine server for every start below, so each start is a warm one.
wineserver -p

# The zip freshly unpacked for each part, so TOVA.INI starts out absent.
fresh_game() {
  rm -rf "$work/game"
  mkdir -p "$work/game"
  bsdtar -xf "$game_zip" -C "$work/game"
}

# start_game NAME [VAR=VALUE ...]: the exe in $work/game with those variables; its output in
# $work/NAME.out and .err, its process in game_pid.
start_game() {
  local name=$1
  shift
  (cd "$work/game" && exec env "$@" wine quolva.exe >"$work/$name.out" 2>"$work/$name.err") &
  game_pid=$!
}

# wait_game SECONDS: the exit code of the game started last, or 124 when it did not end in time.
wait_game() {
  local seconds=$1 code
  for _ in $(seq $((seconds * 10))); do
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$game_pid" 2>/dev/null; then
    kill "$game_pid" 2>/dev/null
    wait "$game_pid" 2>/dev/null
    game_pid=
    return 124
  fi
  wait "$game_pid"
  code=$?
  game_pid=
  return $code
}

# wait_line FILE TEXT SECONDS: true once FILE has a line with TEXT.
wait_line() {
  for _ in $(seq $(($3 * 10))); do
    grep -qF -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# The game's window by its exact title; its client area's place on the screen in win_x, win_y,
# win_w, win_h (Wine's X window is the client area).
find_window() {
  window=$(timeout "${1:-20}" xdotool search --sync --name "^${title}\$" 2>/dev/null | head -n1)
  [ -n "$window" ] || return 1
  local geometry
  geometry=$(xdotool getwindowgeometry --shell "$window") || return 1
  win_x=$(sed -n 's/^X=//p' <<<"$geometry")
  win_y=$(sed -n 's/^Y=//p' <<<"$geometry")
  win_w=$(sed -n 's/^WIDTH=//p' <<<"$geometry")
  win_h=$(sed -n 's/^HEIGHT=//p' <<<"$geometry")
  [ -n "$win_x" ] && [ -n "$win_y" ] && [ -n "$win_w" ] && [ -n "$win_h" ]
}

screenshot() {  # screenshot PNG [WxH+X+Y inside the client area]
  local crop=${2:-${win_w}x${win_h}+0+0}
  local size=${crop%%+*} at=${crop#*+}
  local x=$((win_x + ${at%%+*})) y=$((win_y + ${at#*+}))
  import -window root -crop "$size+$x+$y" +repage "$1" 2>/dev/null
}

press_escape() {
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool key --window "$window" Escape
}

# The largest difference in any colour channel between two pictures of one size.
peak_difference() {
  convert "$1" "$2" -compose difference -composite \
    -format "%[fx:round(255*max(maxima.r,max(maxima.g,maxima.b)))]" info: 2>/dev/null
}

# Whether the sound sink's capture holds more than silence; its peak is left in $amplitude.
heard_sound() {
  amplitude=$(sox "$work/heard.wav" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')
  awk -v a="${amplitude:-0}" 'BEGIN { exit !(a > 0.05) }'
}

# --- the window, its first play frame, Escape ---------------------------------------------------

if wanted first; then
fresh_game
start=$(now_ms)
start_game first QUOLVA_TEST_HOLD_FRAME=2
# The first start in a new prefix sets up Wine's own services too: give it longer.
if ! find_window 90; then
  fail "no window titled '$title'; stderr: $(head -c 500 "$work/first.err")"
  finish
fi
pass "the window is titled '$title'"
if [ "$win_w" = 1024 ] && [ "$win_h" = 768 ]; then
  pass "the client area is 1024x768"
else
  fail "the client area is ${win_w}x${win_h}"
fi

if wait_line "$work/first.err" "held frame 2" 60; then
  echo "figure: cold start (first in a new prefix) to the first play frame: $(($(now_ms) - start)) ms;" \
    "the exe says: $(grep -o 'held frame 2, [0-9]* ms' "$work/first.err")"
  # Present hands the frame to Wine's drawing thread, so it shows a moment after "held": the
  # frame before it is plain grey, this one has the board.
  for _ in $(seq 50); do
    screenshot "$work/wine-first.png"
    [ "$(identify -format %k "$work/wine-first.png" 2>/dev/null || echo 0)" -gt 16 ] && break
    sleep 0.2
  done
  sleep 0.3
  screenshot "$work/wine-first.png"
  (cd "$work/game" && "$reference_tool" "$work/linux-first.bmp") >"$work/reference.log" 2>&1 ||
    fail "the Linux reference frame was not drawn: $(cat "$work/reference.log")"
  peak=$(peak_difference "$work/linux-first.bmp" "$work/wine-first.png")
  differing=$(compare -metric AE "$work/linux-first.bmp" "$work/wine-first.png" null: 2>&1)
  if [ -n "$peak" ] && [ "$peak" -le "$max_channel_difference" ]; then
    pass "the first play frame matches the Linux renderer's ($differing pixels differ, by at most $peak per channel)"
  else
    fail "the first play frame differs from the Linux renderer's by up to '$peak' per channel in $differing pixels"
  fi
else
  fail "the first play frame was never presented; stderr: $(grep -v '^ALSA' "$work/first.err" | head -c 500)"
fi
press_escape
wait_game 15
code=$?
[ "$code" -eq 0 ] && pass "Escape ends the game with code 0" || fail "exit code $code after Escape"
grep -q "サウンド" "$work/first.err" && fail "a sound device was missed with the file sink in place"

# The music reached the sink: a wav with more than silence in it.
if [ -s "$work/heard.wav" ]; then
  if heard_sound; then
    pass "the music was heard (peak amplitude $amplitude)"
  else
    fail "the captured sound is silent (peak amplitude '${amplitude}')"
  fi
else
  fail "nothing reached the sound sink"
fi

# A warm start: the prefix made, its server running.
fresh_game
start=$(now_ms)
start_game warm QUOLVA_TEST_HOLD_FRAME=2
if find_window 30 && wait_line "$work/warm.err" "held frame 2" 60; then
  echo "figure: warm start to the first play frame: $(($(now_ms) - start)) ms;" \
    "the exe says: $(grep -o 'held frame 2, [0-9]* ms' "$work/warm.err")"
  press_escape
fi
wait_game 15 || fail "the warm start did not end with code 0"
fi

# --- keys and clicks launch the ball, and the launch is heard ----------------------------------

if wanted keys; then
fresh_game
# Silent music, so that what the sink hears is the effects alone.
sox -q -n -r 44100 -c 2 "$work/game/ケポ_ス.ogg" trim 0 4 2>/dev/null ||
  fail "no silent music could be made for the effect check"
start_game keys
if find_window 30; then
  # The ball at its start, and the sky above it, empty until the ball flies through it.
  ball=120x120+0+648
  sky=160x625+20+40
  for _ in $(seq 50); do
    screenshot "$work/board.png"
    [ "$(identify -format %k "$work/board.png" 2>/dev/null || echo 0)" -gt 16 ] && break
    sleep 0.2
  done
  # The ball drops onto the floor after a start: at rest once two looks half a second apart agree.
  screenshot "$work/ball-rest.png" "$ball"
  for _ in $(seq 30); do
    sleep 0.5
    screenshot "$work/ball-now.png" "$ball"
    changed=$(compare -metric AE "$work/ball-rest.png" "$work/ball-now.png" null: 2>&1)
    [ "${changed%% *}" = 0 ] && break
    cp "$work/ball-now.png" "$work/ball-rest.png"
  done
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool mousemove --window "$window" 512 384

  # ball_moves: true once the ball's start looks other than at rest, within 2 s.
  ball_moves() {
    for _ in $(seq 20); do
      sleep 0.1
      screenshot "$work/ball-now.png" "$ball"
      changed=$(compare -metric AE "$work/ball-rest.png" "$work/ball-now.png" null: 2>&1)
      [ "${changed%% *}" != 0 ] && return 0
    done
    return 1
  }
  # back_at_start: F1 (a tap too) restarts the game; true once the ball rests at its start again.
  back_at_start() {
    xdotool key --window "$window" --delay 0 F1
    for _ in $(seq 50); do
      sleep 0.2
      screenshot "$work/ball-now.png" "$ball"
      changed=$(compare -metric AE "$work/ball-rest.png" "$work/ball-now.png" null: 2>&1)
      [ "${changed%% *}" = 0 ] && return 0
    done
    return 1
  }

  # Pressed and let go within a millisecond, between two frames: the device's buffered changes
  # still show the press to one frame.
  xdotool key --window "$window" --delay 0 space
  ball_moves && pass "a tap of Space between two frames launches the ball" ||
    fail "a tap of Space did not launch the ball"
  if back_at_start; then
    xdotool click --window "$window" 2
    ball_moves && pass "a click of the middle button launches the ball" ||
      fail "a middle click did not launch the ball"
  else
    fail "F1 did not bring the ball back to its start"
  fi
  back_at_start || fail "F1 did not bring the ball back to its start"
  screenshot "$work/before.png" "$sky"
  xdotool keydown --window "$window" space
  moved=0
  for i in $(seq 40); do
    sleep 0.1
    [ "$i" -eq 10 ] && xdotool keyup --window "$window" space
    screenshot "$work/after.png" "$sky"
    changed=$(compare -metric AE "$work/before.png" "$work/after.png" null: 2>&1)
    if [ "${changed%% *}" != 0 ]; then moved=1; break; fi
  done
  [ "$i" -lt 10 ] && xdotool keyup --window "$window" space
  [ "$moved" -eq 1 ] && pass "a held Space launches the ball high" || fail "the ball did not rise after a held Space"
  press_escape
  wait_game 15 || fail "the game did not end after Escape in the key test"
  # The launches' effect, with the music silent.
  if heard_sound; then
    pass "the launch effect was heard (peak amplitude $amplitude, the music silent)"
  else
    fail "no effect was heard (peak amplitude '${amplitude}')"
  fi
else
  fail "no window for the key test"
fi
fi

# --- no sound device ----------------------------------------------------------------------------

if wanted silent; then
fresh_game
HOME=$work/home-silent start_game silent QUOLVA_TEST_HOLD_FRAME=2
# The one box; once it is confirmed the game goes on to its first frame.
box=$(timeout 30 xdotool search --sync --name '^Quolva$' 2>/dev/null | head -n1)
if [ -n "$box" ]; then
  xdotool windowfocus --sync "$box" 2>/dev/null
  xdotool key --window "$box" Return
fi
if wait_line "$work/silent.err" "held frame 2" 60; then
  pass "without a sound device the game runs"
else
  fail "without a sound device the game did not reach its first play frame"
fi
# Wine's C library ends a line of standard error with CR LF, as Windows does.
said=$(tr -d '\r' <"$work/silent.err" | grep -cxF "$no_sound_line")
others=$(grep -E "DirectSound|DirectMusic|SoundBuffer|OGG" "$work/silent.err")
if [ "$said" -eq 1 ] && [ -z "$others" ]; then
  pass "without a sound device the game says so once"
else
  fail "without a sound device: said $said times; other sound messages: '$others'"
fi
find_window 5 && press_escape
wait_game 15 || fail "the silent game did not end with code 0"
fi

# --- the whole run, replayed, against a Linux score server --------------------------------------

wanted replay || finish
if [ -z "$server_binary" ] || [ "$QUOLVA_WINE_NAMESPACE" != own ]; then
  echo "note: no quolva-server or no namespace of our own: the replay runs without a server"
fi
fresh_game
# The replay's buttons, one byte a frame, as the exe's test hook reads them.
: >"$work/game/replay.bin"
while read -r word count buttons _; do
  [ "$word" = frames ] || continue
  for _ in $(seq "$count"); do printf "\\x0$buttons"; done
done <"$replay_text" >"$work/game/replay.bin"
frames=$(stat -c %s "$work/game/replay.bin")
if [ -n "$server_binary" ] && [ "$QUOLVA_WINE_NAMESPACE" = own ]; then
  "$server_binary" serve --listen 127.0.0.1:6370 --db "sqlite:$work/scores.db" >"$work/server.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 100); do (exec 3<>/dev/tcp/127.0.0.1/6370) 2>/dev/null && break; sleep 0.1; done
fi
start=$(now_ms)
start_game replay QUOLVA_TEST_REPLAY=replay.bin
wait_game 600
code=$?
elapsed=$(($(now_ms) - start))
if [ "$code" -eq 0 ]; then
  pass "the replay of $frames frames ran to its end and the game closed with code 0"
  echo "figure: $frames replayed frames in $elapsed ms under Wine (unpaced, start-up included)"
else
  fail "the replay ended with code $code; stderr: $(grep -v '^ALSA' "$work/replay.err" | head -c 500)"
fi

if [ -n "$server_pid" ]; then
  id=$(sed -n 's/^USERID=\([0-9]*\).*/\1/p' "$work/game/TOVA.INI" 2>/dev/null | head -n1)
  if [ -n "$id" ] && [ "$id" -gt 0 ]; then
    pass "the server's id $id landed in TOVA.INI"
  else
    fail "no id in TOVA.INI: '$(cat "$work/game/TOVA.INI" 2>/dev/null)'"
  fi
  # Each clear the replay records, as the server keeps it: the stage time to the frame.
  stage_failures=0
  while read -r word stage time _; do
    [ "$word" = clear ] || continue
    want=$(printf "%u:%u%u.%u%u" $((time / 6000 % 10)) $((time / 1000 % 6)) $((time / 100 % 10)) \
      $((time / 10 % 10)) $((time % 10)))
    row=$("$server_binary" top --db "sqlite:$work/scores.db" --stage "$stage" 2>&1 |
      awk -v id="${id:-x}" 'NR > 2 && $2 == id {print $3}')
    if [ "$row" != "$want" ]; then
      fail "stage $stage: the server holds '$row' for id ${id:-?}, the replay clears in $time frames ($want)"
      stage_failures=$((stage_failures + 1))
    fi
  done <"$replay_text"
  [ "$stage_failures" -eq 0 ] && pass "all 14 clears reached the server with the recorded clear times"

  # A restart keeps the id: the hello carries it and the server keeps a known id.
  start_game restart QUOLVA_TEST_HOLD_FRAME=2
  if find_window 30 && wait_line "$work/restart.err" "held frame 2" 60; then
    press_escape
  fi
  wait_game 15
  again=$(sed -n 's/^USERID=\([0-9]*\).*/\1/p' "$work/game/TOVA.INI" 2>/dev/null | head -n1)
  [ -n "$id" ] && [ "$again" = "$id" ] && pass "the id survives a restart" ||
    fail "after a restart TOVA.INI holds '$again', before it '$id'"
fi

finish
