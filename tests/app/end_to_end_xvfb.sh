#!/usr/bin/env bash
# End-to-end run of the real game on a virtual X display: the window opens with its title and
# size, the board is drawn, a held Space launches the ball (as the middle button does), Escape ends
# with code 0; without a display the start fails with a message; Wayland is tried only in a
# Wayland session; the frame-rate line can be switched on.
# Usage: end_to_end_xvfb.sh <game directory with the quolva binary and its data>
set -uo pipefail
game_dir=$1
work=$(mktemp -d)
xvfb_pid=
game_pid=
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$(dirname "$(readlink -f "$0")")/../support/board_drawn.sh"

# Without a display the start fails at once with a message: never a game running unseen on a
# driver that draws nowhere. Wayland is tried only in a Wayland session (WAYLAND_DISPLAY set):
# elsewhere its attempt could only fail, and without XDG_RUNTIME_DIR libwayland says so on
# stderr, a line the player can do nothing about. In a Wayland session it is tried, and that
# same line shows it was (so the check can see the line at all).
expect_failed_start() {  # $1: what is wrong; $2: "probed" when Wayland must be tried
  local start end code
  start=$(date +%s%N)
  (cd "$game_dir" && env -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR SDL_AUDIODRIVER=dummy timeout 10 ./quolva) \
    >"$work/nodisplay.out" 2>"$work/nodisplay.err"
  code=$?
  end=$(date +%s%N)
  [ "$code" -ne 0 ] && [ "$code" -ne 124 ] || fail "$1: exit code $code, expected a failed start"
  [ $(( (end - start) / 1000000 )) -le 5000 ] || fail "$1: the failed start took $(( (end - start) / 1000000 )) ms"
  grep -q "DISPLAY" "$work/nodisplay.err" || fail "$1: no message on stderr: $(cat "$work/nodisplay.err")"
  if [ "$2" = probed ]; then
    grep -q "XDG_RUNTIME_DIR" "$work/nodisplay.err" ||
      fail "$1: Wayland was not tried; stderr: $(cat "$work/nodisplay.err")"
  else
    grep -q "XDG_RUNTIME_DIR" "$work/nodisplay.err" &&
      fail "$1: Wayland was tried outside a Wayland session; stderr: $(cat "$work/nodisplay.err")"
  fi
  return 0
}
# A display number nobody serves: no lock file, so no X server holds it.
unserved=
for n in $(seq 700 799); do [ -e "/tmp/.X$n-lock" ] || { unserved=$n; break; }; done
[ -n "$unserved" ] || fail "no unserved display number"
# DISPLAY | WAYLAND_DISPLAY | Wayland tried
while read -r display wayland probe; do
  [ "$display" = - ] && display=
  [ "$wayland" = - ] && wayland=
  (
    if [ -n "$display" ]; then export DISPLAY=$display; else unset DISPLAY; fi
    if [ -n "$wayland" ]; then export WAYLAND_DISPLAY=$wayland; else unset WAYLAND_DISPLAY; fi
    expect_failed_start "DISPLAY='$display' WAYLAND_DISPLAY='$wayland'" "$probe"
  ) || exit 1
done <<CASES
- - not-probed
:$unserved - not-probed
:$unserved quolva-test-no-compositor probed
CASES

# -displayfd picks a free display number, so parallel runs never collide.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(head -n1 "$work/display")

# No sound card here: the dummy audio driver keeps the sound set-up from stopping at a box.
# Outside a Wayland session and without XDG_RUNTIME_DIR, as under su or ssh: nothing on stderr
# about Wayland.
cd "$game_dir"
# The frame-rate line is asked for on standard error, as the README says.
env -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR SDL_AUDIODRIVER=dummy QUOLVA_SHOW_FPS=1 ./quolva \
  >"$work/game.out" 2>"$work/game.err" &
game_pid=$!

window=$(timeout 10 xdotool search --sync --name "^Quolva" | head -n1)
[ -n "$window" ] || fail "no game window; stderr: $(cat "$work/game.err")"
title=$(xdotool getwindowname "$window")
[ "$title" = "Quolva・オンライン　ver.1.00" ] || fail "window title is '$title'"
geometry=$(xdotool getwindowgeometry "$window")
echo "$geometry" | grep -q "Geometry: 1024x768" || fail "client area is not 1024x768: $geometry"

# Region above the ball's start, empty sky until the ball flies through it.
crop() { import -window root -crop 160x625+20+40 "$1" 2>/dev/null; }
wait_for_board "$work/board.png" || fail "the board was never drawn ($board_colours colours on screen)"
sleep 0.5
crop "$work/before.png"

xdotool mousemove --window "$window" 512 384
# Watch from the press on: a held launch key launches, lands and relaunches, so the highest
# flight may come and go while it is still held (and at a slow frame rate the release can fall
# on a weak relaunch that never rises into the watched region).
xdotool keydown space
moved=0
for i in $(seq 40); do
  sleep 0.1
  [ "$i" -eq 10 ] && xdotool keyup space
  crop "$work/after$i.png"
  diff_pixels=$(compare -metric AE "$work/before.png" "$work/after$i.png" null: 2>&1 || true)
  if [ "${diff_pixels%% *}" != "0" ]; then moved=1; break; fi
done
[ "$i" -lt 10 ] && xdotool keyup space
[ "$moved" -eq 1 ] || fail "the ball did not leave its start after Space"

xdotool key Escape
for _ in $(seq 50); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$game_pid" 2>/dev/null && fail "Escape did not end the game"
wait "$game_pid"
code=$?
game_pid=
[ "$code" -eq 0 ] || fail "exit code $code after Escape; stderr: $(cat "$work/game.err")"
grep -Eq "^SceneNo：(31[0-9]) / [0-9]{4} FPS$" "$work/game.err" ||
  fail "no frame-rate line on stderr with QUOLVA_SHOW_FPS=1: $(head -c 300 "$work/game.err")"
grep -q "XDG_RUNTIME_DIR" "$work/game.err" &&
  fail "a start on X11 spoke of Wayland: $(grep XDG_RUNTIME_DIR "$work/game.err")"
echo "PASS"
