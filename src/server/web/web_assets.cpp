// web_assets.cpp -- the leaderboard's stylesheet, script and icon, built into the server under names that carry their hash.
#include "server/web/web_assets.h"

#include "server/web/web_asset_files.h"

namespace {

// By the file's extension; an asset of another kind would go out as bare bytes, never sniffed.
const char* ContentTypeOf(std::string_view name) {
  if (name.ends_with(".css")) return "text/css; charset=utf-8";
  if (name.ends_with(".js")) return "text/javascript; charset=utf-8";
  if (name.ends_with(".svg")) return "image/svg+xml";
  return "application/octet-stream";
}

}  // namespace

std::string_view WebAssetPath(std::string_view name) {
  for (const WebAssetFile& file : EmbeddedWebAssetFiles()) {
    if (file.name == name) {
      return file.hashedPath;
    }
  }
  return {};
}

bool FindWebAsset(std::string_view path, WebAsset* asset) {
  for (const WebAssetFile& file : EmbeddedWebAssetFiles()) {
    if (path == file.hashedPath || path == file.plainPath) {
      asset->body = file.body;
      asset->contentType = ContentTypeOf(file.name);
      asset->caching = path == file.hashedPath ? WebCaching::kForever : WebCaching::kRevalidate;
      return true;
    }
  }
  return false;
}
