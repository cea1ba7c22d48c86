#!/usr/bin/env bash
# Builds the Windows game on this Debian machine and packs it for players:
#   build-windows/quolva.exe        the game, cross-built with MinGW-w64 (static, no DLL beside it)
#   build-windows/game/             the exe beside its data, the folder the Wine tests run it in
#   build-windows/quolva-windows-x86_64.zip
# Installs what is missing first (the cross compiler, Wine and what the Wine tests use); the data
# (stages, pictures, music, effects) is made by the native build's tools in build/game, which is
# built first when it is not there. QUOLVA_SCORE_HOST=name picks the score server the game reports
# to, as -DQUOLVA_SCORE_HOST does for the Linux build (default localhost).
# Usage: build-windows.sh [--no-install]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

packages=(
  mingw-w64 g++-mingw-w64-x86-64-posix   # the cross compiler with std::thread
  libstb-dev                             # stb_vorbis, the music decoder compiled in
  wine64 wine xvfb xdotool imagemagick   # running and checking the exe here
  libarchive-tools cmake ccache          # bsdtar writes the zip
)
if [ "${1:-}" != "--no-install" ]; then
  . scripts/install-missing.sh
  install_missing "${packages[@]}"
fi

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-/work}
launcher=()
command -v ccache >/dev/null 2>&1 &&
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
jobs=${QUOLVA_JOBS:-2}

# The data comes from the native tools. Only the data targets are built, when missing.
data=(build/game/Stage/stage14.zq_ build/game/mat.bmp build/game/matback.bmp
      "build/game/ケポ_ス.ogg" "build/game/ケポ_ジ.wav" "build/game/ケポ_オ.wav" "build/game/ケポ_ク.wav")
for f in "${data[@]}"; do
  if [ ! -e "$f" ]; then
    [ -e build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
    cmake --build build -j "$jobs" --target quolva_stages quolva_pictures quolva_sounds
    break
  fi
done

score_host=${QUOLVA_SCORE_HOST:-localhost}
cmake -S . -B build-windows \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DQUOLVA_BACKEND=win32 \
  -DQUOLVA_BUILD_SERVER=OFF -DQUOLVA_BUILD_TESTS=OFF -DQUOLVA_BUILD_BENCH=OFF -DQUOLVA_BUILD_FUZZ=OFF \
  -DQUOLVA_OGG_DECODER=stb -DQUOLVA_STB_VORBIS_SOURCE=/usr/include/stb/stb_vorbis.h \
  -DQUOLVA_SCORE_HOST="$score_host" \
  "${launcher[@]}" >/dev/null
cmake --build build-windows -j "$jobs" --target quolva

# The folder a player unpacks: the exe beside its data, as the game reads it from its own folder.
exe=build-windows/bin/quolva.exe
game=build-windows/game
rm -rf "$game"
mkdir -p "$game/Stage"
cp "$exe" "$game/"
cp build/game/Stage/*.zq_ "$game/Stage/"
cp build/game/mat.bmp build/game/matback.bmp build/game/*.ogg build/game/*.wav "$game/"
# Windows line ends, so every editor shows it as written.
sed 's/$/\r/' packaging/windows/README.txt >"$game/README.txt"
zip_path=$root/build-windows/quolva-windows-x86_64.zip
rm -f "$zip_path"
# The names are marked UTF-8 in the zip (Info-ZIP's zip marks nothing), so Windows' own unzip
# shows the music and effects by their names rather than in the old DOS code page.
(cd "$game" && bsdtar -a -cf "$zip_path" --options zip:hdrcharset=UTF-8 \
  quolva.exe README.txt Stage mat.bmp matback.bmp *.ogg *.wav)
echo "built $exe ($(stat -c %s "$exe") bytes) and $zip_path ($(stat -c %s "$zip_path") bytes)"
