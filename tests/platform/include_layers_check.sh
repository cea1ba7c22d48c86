#!/bin/bash
# include_layers_check.sh -- the include graph keeps its layers: the platform includes nothing of
# the game above it (but a backend's entry, platform/<backend>/main.cpp, starts the program),
# the game, its drawing, input, sound, net and the program (src/app) never see SDL or an SDL
# backend header, and inside the platform only the SDL backend (platform/sdl/) includes SDL.
# Given the link lists CMake writes (one library a line, the target first), the libraries they
# name link no SDL either.
# Usage: include_layers_check.sh SOURCE_DIR/src [TARGET.links ...]
set -u
src="${1:?usage: include_layers_check.sh SOURCE_DIR/src [TARGET.links ...]}"
shift
portable_dirs=(game render input sound net app)
for dir in platform platform/sdl "${portable_dirs[@]}"; do
  if [ ! -d "$src/$dir" ]; then
    echo "include_layers_check: no $src/$dir: wrong source directory?" >&2
    exit 2
  fi
done

include='^[[:space:]]*#[[:space:]]*include[[:space:]]*["<](\.\./)*'
failed=0

# Prints the offending include lines of one rule in the given files.
check() {
  local rule="$1" pattern="$2"
  shift 2
  [ "$#" -gt 0 ] || return 0
  local hits
  hits=$(grep -HnE "$pattern" "$@")
  if [ -n "$hits" ]; then
    echo "FAIL: $rule:"
    echo "$hits"
    failed=1
  fi
}

sources() { find "$@" -type f \( -name '*.h' -o -name '*.cpp' \) | sort; }

# A backend's entry is the one file above the program: main, WinMain or a browser's start.
entry_files() { find "$src/platform" -mindepth 2 -maxdepth 2 -type f -name main.cpp | sort; }

mapfile -t entries < <(entry_files)
mapfile -t platform_files < <(sources "$src/platform" | grep -vxF -f <(entry_files))
mapfile -t portable_platform_files < <(find "$src/platform" -path "$src/platform/sdl" -prune \
  -o -type f \( -name '*.h' -o -name '*.cpp' \) -print | sort)
mapfile -t portable_files < <(sources "${portable_dirs[@]/#/$src/}")

check "src/platform includes a layer above it" \
  "${include}(game|render|sound|input|net|app)/" "${platform_files[@]}"
if [ "${#entries[@]}" -gt 0 ]; then
  hits=$(grep -HnE "${include}(game|render|sound|input|net|app)/" "${entries[@]}" |
    grep -vE '[<"]app/program\.h"')
  if [ -n "$hits" ]; then
    echo "FAIL: a backend's entry includes more of the program than app/program.h:"
    echo "$hits"
    failed=1
  fi
fi
check "a portable folder (src/game, render, input, sound, net, app) includes SDL or an SDL backend header" \
  "${include}(SDL|platform/sdl/)" "${portable_files[@]}"
check "src/platform outside platform/sdl/ includes SDL or an SDL backend header" \
  "${include}(SDL|platform/sdl/)" "${portable_platform_files[@]}"

# A library that links the SDL backend, or SDL itself, drags SDL into every test and tool above it.
for links in "$@"; do
  if [ ! -s "$links" ]; then
    echo "include_layers_check: no link list $links: configure the build first" >&2
    exit 2
  fi
  target=$(head -n1 "$links")
  hits=$(tail -n +2 "$links" | grep -i 'sdl')
  if [ -n "$hits" ]; then
    echo "FAIL: $target links SDL:"
    echo "$hits"
    failed=1
  fi
done

if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "include layers hold:" \
  "${#platform_files[@]} platform, ${#entries[@]} entry, ${#portable_files[@]} portable files;" \
  "$# link lists without SDL"
