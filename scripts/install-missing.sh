#!/usr/bin/env bash
# Sourced by the scripts that install what they need (install-deps.sh, build-web.sh,
# build-windows.sh): install_missing PACKAGE... installs those of the Debian packages that dpkg
# does not know yet, so a prepared machine pays nothing; as root, or through sudo.

install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}
