// web_assets.h -- the leaderboard's stylesheet, script and icon, built into the server under names that carry their hash.
#pragma once

#include <cstdint>
#include <string_view>

// How long a browser may keep what the web side answered.
enum class WebCaching : std::uint8_t {
  kNever,       // pages, the API, errors: fresh every time
  kRevalidate,  // an asset under its plain name: asked for again every time it is used
  kForever,     // an asset under its hashed name: those bytes never change under that name
};

struct WebAsset {
  std::string_view body;
  const char* contentType;
  WebCaching caching;
};

// The path the pages link for the asset file name ("leaderboard.css"); its name changes with its
// bytes. Empty for a name that is no asset.
std::string_view WebAssetPath(std::string_view name);

// The asset served at path ("/static/..."): under its hashed name to keep for good, under its plain
// name ("/static/leaderboard.css", what pages linked before names carried a hash) to ask for again
// at every use, so a page held from before an upgrade still gets its stylesheet and script.
// False for anything else, the hashed names of other builds included.
bool FindWebAsset(std::string_view path, WebAsset* asset);
