# embed_web_assets.cmake -- writes the web side's asset files into a C++ source at build time: each
# file's bytes, and the path it is served under, whose name carries the first 8 hex digits of the
# SHA-256 of those bytes (leaderboard.css -> /static/leaderboard.3f9a1c2e.css). A browser may then
# keep an asset for good: new bytes come under a new name, and the pages link the new name.
#
#   cmake -DASSET_DIR=DIR -DASSETS=a.css,b.js -DOUTPUT=FILE.cpp -P embed_web_assets.cmake
#
# ASSETS is comma-separated (a list's semicolons do not survive a custom command's arguments).
foreach(variable ASSET_DIR ASSETS OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "embed_web_assets.cmake: ${variable} is not given")
  endif()
endforeach()
string(REPLACE "," ";" names "${ASSETS}")

set(arrays "")
set(entries "")
set(index 0)
foreach(name IN LISTS names)
  set(path "${ASSET_DIR}/${name}")
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "embed_web_assets.cmake: no asset ${path}")
  endif()
  if(NOT name MATCHES "^[A-Za-z0-9_-]+\\.[a-z0-9]+$")
    message(FATAL_ERROR "embed_web_assets.cmake: ${name} is not a plain NAME.EXT (it becomes a path and a C++ string)")
  endif()
  file(READ "${path}" hex HEX)
  if(hex STREQUAL "")
    message(FATAL_ERROR "embed_web_assets.cmake: ${path} is empty")
  endif()
  file(SHA256 "${path}" digest)
  string(SUBSTRING "${digest}" 0 8 short)
  string(REGEX REPLACE "^(.*)(\\.[a-z0-9]+)$" "\\1.${short}\\2" hashedName "${name}")
  # Sixteen bytes a line, each as a character literal.
  string(REPEAT "[0-9a-f]" 32 line)
  string(REGEX REPLACE "(${line})" "\\1\n   " hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" " '\\\\x\\1'," bytes "${hex}")
  string(APPEND arrays "// ${name}\nconstexpr char kAsset${index}[] = {\n   ${bytes}\n};\n\n")
  string(APPEND entries "    {\"${name}\", \"/static/${name}\", \"/static/${hashedName}\", {kAsset${index}, sizeof kAsset${index}}},\n")
  math(EXPR index "${index} + 1")
endforeach()

set(text "// web_asset_files.cpp -- written by embed_web_assets.cmake from src/server/web/assets; edit those files, not this one.
#include \"server/web/web_asset_files.h\"

namespace {

${arrays}constexpr WebAssetFile kFiles[] = {
${entries}};

}  // namespace

std::span<const WebAssetFile> EmbeddedWebAssetFiles() { return kFiles; }
")
file(WRITE "${OUTPUT}" "${text}")
