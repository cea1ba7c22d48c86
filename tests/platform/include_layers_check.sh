#!/bin/bash
# include_layers_check.sh -- the include graph keeps its layers: the platform includes nothing of
# the game above it (but a backend's entry, platform/<backend>/main.cpp, starts the program),
# the game, its drawing, input, sound, net and the program (src/app) never see SDL or an SDL
# backend header, and inside the platform only the SDL backend (platform/sdl/) includes SDL.
# Given the link lists CMake writes (one library a line, the target first), the libraries they
# name link no SDL either. The score server keeps its rooms (core <- store and its two
# databases <- protocol, web <- app) and shares no header with the game.
# Usage: include_layers_check.sh SOURCE_DIR/src [TARGET.links ...]
set -u
src="${1:?usage: include_layers_check.sh SOURCE_DIR/src [TARGET.links ...]}"
shift
portable_dirs=(game render input sound net app)
for dir in platform platform/sdl "${portable_dirs[@]}" server/core server/store \
  server/store/sqlite server/store/postgres server/protocol server/web server/app; do
  if [ ! -d "$src/$dir" ]; then
    echo "include_layers_check: no $src/$dir: wrong source directory?" >&2
    exit 2
  fi
done

include='^[[:space:]]*#[[:space:]]*include[[:space:]]*["<](\.\./)*'
# The project's own headers only: <net/if.h> is the system's, "net/..." the game's.
quoted='^[[:space:]]*#[[:space:]]*include[[:space:]]*"(\.\./)*'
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

server="$src/server"
mapfile -t server_files < <(sources "$server")
mapfile -t core_files < <(sources "$server/core")
mapfile -t store_files < <(sources "$server/store")
# The store's interface: store/ itself without its backends and without open_store.cpp, the one
# file that picks a backend by URL.
mapfile -t store_interface_files < <(find "$server/store" -maxdepth 1 -type f \( -name '*.h' -o -name '*.cpp' \) \
  ! -name 'open_store.cpp' | sort)
mapfile -t sqlite_files < <(sources "$server/store/sqlite")
mapfile -t postgres_files < <(sources "$server/store/postgres")
mapfile -t protocol_files < <(sources "$server/protocol")
mapfile -t web_files < <(sources "$server/web")
mapfile -t game_files < <(sources "$src/platform" "$src/game" "$src/render" "$src/input" "$src/sound" "$src/net" \
  "$src/app" "$src/proof")

check "src/server/core includes another room of the server" \
  "${include}server/(protocol|store|web|app)/" "${core_files[@]}"
check "src/server/store includes a room above it" \
  "${include}server/(protocol|web|app)/" "${store_files[@]}"
check "the store's interface includes a database backend (only open_store.cpp picks one)" \
  "${include}server/store/(sqlite|postgres)/" "${store_interface_files[@]}"
check "the SQLite store includes the PostgreSQL one" \
  "${include}server/store/postgres/" "${sqlite_files[@]}"
check "the PostgreSQL store includes the SQLite one" \
  "${include}server/store/sqlite/" "${postgres_files[@]}"
check "src/server/protocol includes the web side or the program" \
  "${include}server/(web|app)/" "${protocol_files[@]}"
check "src/server/web includes the protocol or the program" \
  "${include}server/(protocol|app)/" "${web_files[@]}"
check "the protocol or the web side includes a database backend instead of the store's interface" \
  "${include}server/store/(sqlite/|postgres/|open_store\.h)" "${protocol_files[@]}" "${web_files[@]}"
check "src/server includes a header of the game" \
  "${quoted}(platform|game|render|input|sound|net|app)/" "${server_files[@]}"
check "the game includes a header of the score server" \
  "${quoted}server/" "${game_files[@]}"

if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "include layers hold:" \
  "${#platform_files[@]} platform, ${#entries[@]} entry, ${#portable_files[@]} portable," \
  "${#server_files[@]} server files; $# link lists without SDL"
