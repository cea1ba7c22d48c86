#!/usr/bin/env bash
# Builds both Debian packages from a build folder and checks them: their fields and contents,
# lintian, the desktop entry, the AppStream metainfo, the service unit and its sandboxing, and
# then plays the game from the unpacked packages (play_installed.sh), against the server started
# as its service starts it, which also serves the browser's game at /play/.
# Usage: check_packages.sh BUILD_DIR
set -uo pipefail
build=$(readlink -f "$1")
here=$(dirname "$(readlink -f "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || fail "cpack: $(tail -n 20 "$work/cpack.log")"
game_deb=$(ls "$work"/out/quolva_*.deb 2>/dev/null)
server_deb=$(ls "$work"/out/quolva-server_*.deb 2>/dev/null)
[ -f "$game_deb" ] && [ -f "$server_deb" ] || fail "cpack did not write both packages: $(ls "$work/out")"
echo "packages: $(basename "$game_deb") $(du -k "$game_deb" | cut -f1) KiB, $(basename "$server_deb") $(du -k "$server_deb" | cut -f1) KiB"

# Each package depends on the libraries its binaries link, and only those.
game_depends=$(dpkg-deb -f "$game_deb" Depends)
server_depends=$(dpkg-deb -f "$server_deb" Depends)
echo "quolva depends: $game_depends"
echo "quolva-server depends: $server_depends"
while read -r package rule library; do
  depends=$(dpkg-deb -f "$work/out/${package}_"*.deb Depends)
  case $rule in
    needs) grep -q "$library" <<<"$depends" || fail "$package does not depend on $library: $depends" ;;
    avoids) grep -q "$library" <<<"$depends" && fail "$package depends on $library: $depends" ;;
  esac
done <<'EOT'
quolva needs libsdl2
quolva needs libvorbisfile
quolva avoids libpq
quolva avoids libsqlite3
quolva-server needs libsqlite3
quolva-server needs libpq
quolva-server needs libmicrohttpd
quolva avoids libmicrohttpd
quolva-server avoids libsdl2
EOT
[ "$(dpkg-deb --ctrl-tarfile "$server_deb" | tar -xO ./conffiles)" = /etc/default/quolva-server ] ||
  fail "/etc/default/quolva-server is not a conffile"

root=$work/root
dpkg-deb -x "$game_deb" "$root" && dpkg-deb -x "$server_deb" "$root" || fail "dpkg-deb -x failed"
# What each package must hold, and as what kind of file.
while read -r test path; do
  [ "$test" "$root/$path" ] || fail "missing or wrong: /$path (test $test)"
done <<'EOT'
-x usr/bin/quolva
-x usr/libexec/quolva/quolva
-f usr/share/quolva/mat.bmp
-f usr/share/quolva/matback.bmp
-f usr/share/quolva/Stage/stage1.zq_
-f usr/share/quolva/Stage/stage14.zq_
-f usr/share/applications/org.quolva.Quolva.desktop
-f usr/share/metainfo/org.quolva.Quolva.metainfo.xml
-f usr/share/man/man6/quolva.6.gz
-f usr/share/doc/quolva/copyright
-x usr/bin/quolva-server
-f usr/share/man/man1/quolva-server.1.gz
-f usr/share/doc/quolva-server/copyright
-f usr/share/quolva-server/Stage/stage1.zq_
-f usr/share/quolva-server/Stage/stage14.zq_
-f lib/systemd/system/quolva-server.service
-f etc/default/quolva-server
-f usr/share/quolva-server/play/quolva.html
-f usr/share/quolva-server/play/quolva-page.js
-f usr/share/quolva-server/play/quolva-page.css
-f usr/share/quolva-server/play/quolva.js
-f usr/share/quolva-server/play/quolva.wasm
-f usr/share/quolva-server/play/quolva.data
EOT
[ "$(find "$root/usr/share/quolva" -maxdepth 1 -name '*.ogg' -o -maxdepth 1 -name '*.wav' | wc -l)" -eq 4 ] ||
  fail "the music and three effects are not all in /usr/share/quolva"
for size in 16 32 48 64 128 256; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/org.quolva.Quolva.png
  [ "$(identify -format '%m %wx%h' "$icon" 2>/dev/null)" = "PNG ${size}x${size}" ] || fail "no ${size}x${size} PNG icon"
  # Decoding every pixel catches a bad checksum or a short stream; the corners are see-through,
  # the middle is solid.
  alpha=$(convert "$icon" -format "%[fx:p{0,0}.a] %[fx:p{$((size / 2)),$((size / 2))}.a]" info: 2>&1)
  [ "$alpha" = "0 1" ] || fail "${size}x${size} icon: corner and middle opacity '$alpha', want '0 1'"
done

desktop-file-validate "$root/usr/share/applications/org.quolva.Quolva.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.quolva.Quolva.metainfo.xml" >"$work/appstream.log" 2>&1 ||
  fail "appstreamcli validate: $(cat "$work/appstream.log")"
unit=$root/lib/systemd/system/quolva-server.service
# verify resolves the unit's dependencies and ExecStart inside its root: a root with the unpacked
# server and this machine's own units. It only warns of unknown keys and bad values, so any output fails.
verify_root=$work/verify-root
mkdir -p "$verify_root/lib/systemd" "$verify_root/usr/bin"
cp -a /lib/systemd/system "$verify_root/lib/systemd/"
cp "$unit" "$verify_root/lib/systemd/system/"
cp "$root/usr/bin/quolva-server" "$verify_root/usr/bin/"
systemd-analyze verify --man=no --root="$verify_root" "$verify_root/lib/systemd/system/quolva-server.service" \
  >"$work/verify.log" 2>&1 && [ ! -s "$work/verify.log" ] || fail "systemd-analyze verify: $(cat "$work/verify.log")"
# systemd's own grading of the sandbox: below 2.0 is "OK" (0 is fully locked down, 10 wide open).
systemd-analyze security --offline=true --root="$root" "$unit" >"$work/security.log" 2>&1
exposure=$(sed -n 's/.*Overall exposure level for .*: \([0-9.]*\).*/\1/p' "$work/security.log")
echo "systemd-analyze security: exposure $exposure"
awk -v e="$exposure" 'BEGIN { exit !(e != "" && e < 2.0) }' || fail "exposure '$exposure': $(tail -n 30 "$work/security.log")"

lintian --fail-on error --tag-display-limit 0 "$game_deb" "$server_deb" >"$work/lintian.log" 2>&1 ||
  fail "lintian: $(cat "$work/lintian.log")"
echo "lintian: no errors ($(grep -c '^W:' "$work/lintian.log") warnings)"

# The play check needs localhost:6370 to itself: a private network namespace gives it that.
unshare --net bash "$here/play_installed.sh" "$root" || fail "playing the installed game"
echo "PASS"
