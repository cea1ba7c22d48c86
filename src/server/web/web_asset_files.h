// web_asset_files.h -- the files of web/assets as the build embedded them (web_asset_files.cpp is generated).
#pragma once

#include <span>
#include <string_view>

struct WebAssetFile {
  std::string_view name;        // "leaderboard.css": the file under web/assets
  std::string_view plainPath;   // "/static/leaderboard.css"
  std::string_view hashedPath;  // "/static/leaderboard.3f9a1c2e.css": its name with its bytes' hash
  std::string_view body;
};

// Every embedded file, in the order the build listed them; written by embed_web_assets.cmake.
std::span<const WebAssetFile> EmbeddedWebAssetFiles();
