#!/usr/bin/env bash
# The launcher's per-user folder: links left by another installation of the game (another prefix,
# an older version) are renewed or removed, whether or not their targets still exist, while the
# player's own files and links stay as they were. Runs the configured launcher from a scratch
# installation whose game is a stand-in, so no display is needed.
# Usage: launcher_links_test.sh LAUNCHER   (the configured packaging/quolva of a build)
set -uo pipefail
launcher=$(readlink -f "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# This installation: the launcher, a game that notes where it runs, and the game files.
ours=$work/usr
mkdir -p "$ours/bin" "$ours/libexec/quolva" "$ours/share/quolva/Stage"
cp "$launcher" "$ours/bin/quolva" || fail "cannot copy the launcher $launcher"
printf '#!/bin/sh\npwd >"%s/ran-in"\n' "$work" >"$ours/libexec/quolva/quolva"
chmod +x "$ours/bin/quolva" "$ours/libexec/quolva/quolva"
echo stage >"$ours/share/quolva/Stage/stage1.zq_"
echo picture >"$ours/share/quolva/mat.bmp"
echo music >"$ours/share/quolva/music.ogg"
share=$(readlink -f "$ours/share/quolva")

# Another installation, still there, with a file this one does not have.
other=$work/opt/other/share/quolva
mkdir -p "$other/Stage"
echo other >"$other/mat.bmp"
echo other >"$other/extra.wav"
gone=$work/old-prefix/share/quolva  # an old prefix, since removed

# The player's own files: the id behind a link of the player's, a log, a link to notes and one
# to a picture the player keeps in this folder (which itself lies under share/quolva).
home=$work/home
dir=$home/.local/share/quolva
mkdir -p "$dir/mine" "$work/player"
echo "shot" >"$dir/mine/shot.bmp"
printf '[SETTING]\r\nUSERID=42\r\n' >"$work/player/TOVA.INI"
echo "notes" >"$work/player/notes.txt"
cp "$work/player/TOVA.INI" "$work/TOVA.INI.before"
ln -s "$work/player/TOVA.INI" "$dir/TOVA.INI"
ln -s "$work/player/notes.txt" "$dir/notes.txt"
echo "log" >"$dir/server.log"

# Name | where its link points before the start | what it must be after: "ours" (a link to this
# installation's file of that name), "none", or "kept" (the same link as before).
cases=$(cat <<EOF
Stage $other/Stage ours
mat.bmp $other/mat.bmp ours
music.ogg $gone/music.ogg ours
extra.wav $other/extra.wav none
dropped.wav $gone/dropped.wav none
old.bmp $share/old.bmp none
TOVA.INI $work/player/TOVA.INI kept
notes.txt $work/player/notes.txt kept
shot.bmp $dir/mine/shot.bmp kept
EOF
)
while read -r name target _; do
  [ -L "$dir/$name" ] || ln -s "$target" "$dir/$name"
done <<<"$cases"

env -u XDG_DATA_HOME HOME="$home" "$ours/bin/quolva" >"$work/out" 2>"$work/err"
code=$?
[ "$code" -eq 0 ] || fail "the launcher ended with code $code: $(cat "$work/err")"
[ "$(cat "$work/ran-in" 2>/dev/null)" = "$dir" ] ||
  fail "the game did not run in $dir (ran in '$(cat "$work/ran-in" 2>/dev/null)')"

failures=0
while read -r name target after; do
  link=$dir/$name
  now=$(readlink "$link" 2>/dev/null)
  case $after in
    ours) want=$share/$name ;;
    none) want= ;;
    kept) want=$target ;;
  esac
  if [ "$now" != "$want" ] || { [ -n "$want" ] && [ ! -L "$link" ]; }; then
    echo "FAIL: $name pointed to $target; now '$now', expected '$want'" >&2
    failures=$((failures + 1))
  fi
done <<<"$cases"
[ "$failures" -eq 0 ] || exit 1

# What the links lead to is untouched, ours and the other installation's alike.
cmp -s "$work/player/TOVA.INI" "$work/TOVA.INI.before" || fail "the player's TOVA.INI changed"
[ "$(cat "$dir/server.log")" = log ] || fail "the player's server.log changed"
for file in "$other/extra.wav" "$other/mat.bmp"; do
  [ "$(cat "$file")" = other ] || fail "the other installation's $file changed"
done
[ ! -e "$dir/old-files" ] || fail "links were moved to old-files/ as if they were files: $(ls "$dir/old-files")"
echo "PASS"
