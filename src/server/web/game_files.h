// game_files.h -- the browser's game as the web side serves it under /play/: its files read once
// at start, each with a gzip copy and a tag of its bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kPlayPath = "/play";

// One file of the game, ready to send.
struct GameFile {
  std::string name;         // "quolva.wasm"
  const char* contentType;
  std::string body;
  std::string gzipped;      // empty when compressing does not make it smaller
  std::string etag;         // "\"<hash of the bytes>\"": a reload asks whether it changed
};

class CGameFiles {
 public:
  // Reads the game's files from dir (what scripts/build-web.sh puts in build-web/web). False,
  // with *error naming the file, when one is missing, unreadable or larger than any game's.
  bool Load(const std::string& dir, std::string* error);
  bool Loaded() const { return !files_.empty(); }

  // The file at path: "/play/" is the page, "/play/NAME" the file NAME. Null for any other path
  // ("/play" itself included: the page's files are named relative to "/play/").
  const GameFile* Find(std::string_view path) const;

 private:
  std::vector<GameFile> files_;  // the page first
};

// Whether an Accept-Encoding header's value takes gzip ("gzip", "gzip;q=0.5", "deflate, gzip";
// not "gzip;q=0"). Null takes nothing.
bool AcceptsGzip(const char* acceptEncoding);
