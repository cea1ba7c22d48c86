#!/usr/bin/env bash
# Builds the game for a browser tab into build-web/web (quolva.html, .js, .wasm, .data): installs
# Debian's emscripten and stb when missing, makes the game's files with a native build's tools
# (build/game, reused when it is complete), then compiles the game to WebAssembly with them
# packed beside it. Everything comes from Debian: no emscripten port is used, since those download.
# The music is decoded by stb_vorbis (libstb-dev), compiled in.
# Usage: build-web.sh [NATIVE_BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:-build}
jobs=${QUOLVA_JOBS:-$(nproc)}

. scripts/install-missing.sh
install_missing emscripten libstb-dev

# Debian's emcc runs its JavaScript tools under the machine's node, whose modules live here.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# The stages, pictures, music and effects, made by the native tools.
game="$native/game"
needed=("$game/Stage/stage14.zq_" "$game/mat.bmp" "$game/matback.bmp" "$game/ケポ_ス.ogg"
        "$game/ケポ_ジ.wav" "$game/ケポ_オ.wav" "$game/ケポ_ク.wav")
complete=1
for f in "${needed[@]}"; do [ -f "$f" ] || complete=0; done
if [ "$complete" -eq 0 ]; then
  if [ ! -f "$native/CMakeCache.txt" ]; then
    cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
  fi
  cmake --build "$native" -j "$jobs" --target quolva_stages quolva_pictures quolva_sounds
fi

# The benchmark of the play logic in WebAssembly is configured too (scripts/bench-web.sh builds it).
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DQUOLVA_BACKEND=web \
  -DQUOLVA_BUILD_SERVER=OFF -DQUOLVA_BUILD_TESTS=OFF -DQUOLVA_BUILD_BENCH=ON \
  -DQUOLVA_BUILD_FUZZ=OFF -DQUOLVA_WEB_GAME_DATA="$PWD/$game" \
  -DQUOLVA_STB_VORBIS_SOURCE=/usr/include/stb/stb_vorbis.h "${launcher[@]}" >/dev/null
cmake --build build-web -j "$jobs" --target quolva
echo "The browser's game: build-web/web/quolva.html"
