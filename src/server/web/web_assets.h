// web_assets.h -- the leaderboard's stylesheet and script, built into the server.
#pragma once

#include <string_view>

struct WebAsset {
  std::string_view path;
  const char* contentType;
  std::string_view body;
};

// The asset served at path ("/static/..."), or null.
const WebAsset* FindWebAsset(std::string_view path);
