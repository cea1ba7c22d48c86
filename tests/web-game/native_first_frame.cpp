// native_first_frame.cpp -- the native game's first play frame on its software renderer, written
// as a binary PPM for the browser test to hold the browser's first play frame against; given a
// proof, the last picture of watching it instead (the frame of its clear, which the watch keeps).
// Usage: native_first_frame GAME_DIR OUT.ppm [PROOF]
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "app/frame_cycle.h"
#include "app/headless_host.h"
#include "app/proof_watch.h"
#include "net/score_endpoint.h"
#include "render/device.h"
#include "support/scratch_dir.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

bool WritePpm(const char* path, const std::vector<std::uint32_t>& argb) {
  std::FILE* out = std::fopen(path, "wb");
  if (out == nullptr) return false;
  bool ok = std::fprintf(out, "P6\n%d %d\n255\n", kWidth, kHeight) > 0;
  std::vector<unsigned char> row(kWidth * 3);
  for (int y = 0; ok && y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const std::uint32_t p = argb[static_cast<std::size_t>(y) * kWidth + x];
      row[x * 3] = static_cast<unsigned char>(p >> 16);
      row[x * 3 + 1] = static_cast<unsigned char>(p >> 8);
      row[x * 3 + 2] = static_cast<unsigned char>(p);
    }
    ok = std::fwrite(row.data(), 1, row.size(), out) == row.size();
  }
  return std::fclose(out) == 0 && ok;
}

bool ReadWholeFile(const char* path, std::vector<std::uint8_t>& bytes) {
  std::FILE* in = std::fopen(path, "rb");
  if (in == nullptr) return false;
  std::uint8_t chunk[4096];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  const bool read = std::ferror(in) == 0;
  return std::fclose(in) == 0 && read;
}

// The proof's bytes from a file, all there at the first ask.
class FileWatchSource final : public WatchSource {
 public:
  explicit FileWatchSource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  WatchFetch FetchProof(std::uint8_t* out, std::size_t capacity, std::size_t* count) override {
    if (!bytes_.empty()) {
      std::memcpy(out, bytes_.data(), bytes_.size() < capacity ? bytes_.size() : capacity);
    }
    *count = bytes_.size();
    return WatchFetch::kReady;
  }

  void ShowWatchEnded(WatchEnd end, const char* text) override {
    ended = true;
    watched = end == WatchEnd::kWatched;
    std::fprintf(stderr, "%s\n", text);
  }

  bool ended = false;
  bool watched = false;

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: native_first_frame GAME_DIR OUT.ppm [PROOF]\n");
    return 2;
  }
  std::vector<std::uint8_t> proof;
  if (argc == 4 && !ReadWholeFile(argv[3], proof)) {
    std::fprintf(stderr, "cannot read %s\n", argv[3]);
    return 1;
  }
  FileWatchSource source(std::move(proof));
  namespace fs = std::filesystem;
  const fs::path game = fs::absolute(argv[1]);
  const fs::path out = fs::absolute(argv[2]);
  // The game's files alone, as a first visit finds them: no settings file, so the id is 0.
  ScratchWorkingDir dir("native-first-frame");
  if (!dir.Ok()) return 1;
  std::error_code error;
  for (const char* name : {"Stage", "mat.bmp", "matback.bmp", "ケポ_ス.ogg", "ケポ_ジ.wav",
                           "ケポ_オ.wav", "ケポ_ク.wav"}) {
    fs::copy(game / name, dir.File(name), fs::copy_options::recursive, error);
    if (error) {
      std::fprintf(stderr, "%s: %s\n", (game / name).c_str(), error.message().c_str());
      return 1;
    }
  }
  // No server answers (port 1 on loopback refuses at once), as the browser test's answers
  // nothing: the HUD shows no id and no number in both.
  SetScoreServerEndpoint("127.0.0.1", 1);
  InstallHeadlessHost();
  if (argc == 4) {
    // As the program starts a watch: after the devices, before the first frame.
    StartProofWatch(source);
    while (!source.ended) {
      if (!RunFrame()) return 1;
    }
    // One frame more: the picture the watch keeps showing.
    if (!source.watched || !RunFrame()) return 1;
  } else if (!RunFrame() || !RunFrame()) {
    // The first frame initialises and builds stage 1; the second is the first play frame.
    return 1;
  }
  std::vector<std::uint32_t> argb(static_cast<std::size_t>(kWidth) * kHeight);
  const bool read = g_pD3DDevice->ReadPixels(0, 0, kWidth, kHeight, argb.data());
  RemoveHeadlessHost();
  if (!read || !WritePpm(out.c_str(), argb)) {
    std::fprintf(stderr, "cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
