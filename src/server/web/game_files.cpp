// game_files.cpp -- the browser's game read from its build folder, compressed once, tagged by hash.
#include "server/web/game_files.h"

#include <zlib.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

// One entry of the served set: the name is both the file's name in the build folder and the part
// of a request's path after "/play/".
struct GameFileKind {
  const char* name;
  const char* contentType;
};

// The page, what it loads, and what the program loads: the names emscripten gives them.
constexpr GameFileKind kGameFiles[] = {
    {"quolva.html", "text/html; charset=utf-8"},
    {"quolva-page.js", "text/javascript; charset=utf-8"},
    {"quolva-page.css", "text/css; charset=utf-8"},
    {"quolva.js", "text/javascript; charset=utf-8"},
    {"quolva.wasm", "application/wasm"},
    {"quolva.data", "application/octet-stream"},
};

// The game's data is a few megabytes; a file this large in its folder is no part of it.
constexpr std::streamoff kLargestGameFile = 64 << 20;

// 64-bit FNV-1a, wrapping modulo 2^64. The loop variable is unsigned so that bytes above 0x7f are
// not sign-extended into the hash's high bits.
std::uint64_t Fnv1a(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) {
    hash = (hash ^ c) * 0x100000001b3ull;
  }
  return hash;
}

// gzip at the best level (the files are compressed once, at start); empty when it fails or gains
// nothing.
std::string Gzip(const std::string& body) {
  z_stream stream{};
  // 15 window bits + 16: a gzip header and trailer, as Content-Encoding: gzip wants.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    return {};
  }
  // deflateBound gives the worst case, so one deflate call with Z_FINISH has room for the whole
  // stream; any result but Z_STREAM_END counts as a failure below.
  std::string out(deflateBound(&stream, static_cast<uLong>(body.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  // zlib counts input in a uInt; the size limit in Load keeps the cast from cutting the length.
  stream.avail_in = static_cast<uInt>(body.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  const std::size_t size = stream.total_out;
  deflateEnd(&stream);
  if (result != Z_STREAM_END || size >= body.size()) {
    return {};
  }
  out.resize(size);
  return out;
}

}  // namespace

bool CGameFiles::Load(const std::string& dir, std::string* error) {
  // Gathered aside and moved into files_ only once every file is read, so a failed load leaves the
  // earlier set as it was.
  std::vector<GameFile> files;
  for (const GameFileKind& kind : kGameFiles) {
    const std::string path = dir + "/" + kind.name;
    // Opened at its end so that tellg gives the size; the read must seek back to 0 first.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
      *error = "the browser's game has no " + path + " (scripts/build-web.sh builds it)";
      return false;
    }
    const std::streamoff size = in.tellg();
    if (size < 0 || size > kLargestGameFile) {
      *error = path + " is no file of the browser's game (larger than 64 MiB)";
      return false;
    }
    GameFile file;
    file.name = kind.name;
    file.contentType = kind.contentType;
    file.body.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(file.body.data(), size)) {
      *error = "cannot read " + path;
      return false;
    }
    file.gzipped = Gzip(file.body);
    // Two quotes, 16 hex digits and the final NUL take 19 bytes. The quotes belong to the tag,
    // since If-None-Match is compared with it whole.
    char tag[24];
    std::snprintf(tag, sizeof tag, "\"%016llx\"", static_cast<unsigned long long>(Fnv1a(file.body)));
    file.etag = tag;
    files.push_back(std::move(file));
  }
  // Replacing the set invalidates pointers that Find gave out before.
  files_ = std::move(files);
  return true;
}

// Matches the name exactly against the loaded set and never touches the disk, so "/play/../x" is
// simply null.
const GameFile* CGameFiles::Find(std::string_view path) const {
  const std::string_view prefix = "/play/";
  if (files_.empty() || !path.starts_with(prefix)) return nullptr;
  const std::string_view name = path.substr(prefix.size());
  // The page is in front because kGameFiles lists it first; keep it there.
  if (name.empty()) return &files_.front();
  for (const GameFile& file : files_) {
    if (file.name == name) return &file;
  }
  return nullptr;
}

// Walks the comma-separated codings; the first one named gzip, in any letter case, decides.
bool AcceptsGzip(const char* acceptEncoding) {
  if (acceptEncoding == nullptr) return false;
  std::string_view rest = acceptEncoding;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    // Without the npos case, comma + 1 would wrap to 0 and the loop would never end.
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    const std::size_t semicolon = item.find(';');
    std::string_view coding = item.substr(0, semicolon);
    while (!coding.empty() && coding.back() == ' ') coding.remove_suffix(1);
    if (coding.size() != 4) continue;
    bool gzip = true;
    for (std::size_t i = 0; i < 4; ++i) {
      gzip = gzip && std::tolower(static_cast<unsigned char>(coding[i])) == "gzip"[i];
    }
    if (!gzip) continue;
    // "q=0" (or 0.0, 0.00 ...) refuses it.
    if (semicolon != std::string_view::npos) {
      std::string_view params = item.substr(semicolon + 1);
      while (!params.empty() && params.front() == ' ') params.remove_prefix(1);
      // The search starts at the digit after "q=": "q=0.00" holds only zeros and dots and refuses,
      // while "q=0.5" stops at the 5 and accepts.
      if (params.starts_with("q=0") && params.find_first_not_of("0.", 2) == std::string_view::npos) {
        return false;
      }
    }
    return true;
  }
  return false;
}
