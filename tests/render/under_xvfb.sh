#!/usr/bin/env bash
# Runs a command on a virtual X display of its own (a free display number Xvfb picks itself),
# so tests can draw through a real window's renderers. -noreset: tests that end SDL and start
# it again must not find the server resetting after its last client left.
# Usage: under_xvfb.sh <command> [arguments...]
set -uo pipefail
work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
if [ ! -s "$work/display" ]; then
  echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2
  exit 1
fi
DISPLAY=:$(head -n1 "$work/display") "$@"
