// stage_file_fuzzer.cpp -- any stage file bytes, read and built into a board, never overrun.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "game/ball.h"
#include "game/board.h"
#include "game/progression.h"
#include "game/stage_files.h"

namespace {

const char* StageFilePath() {
  static char path[] = "/tmp/quolva_fuzz_stage_XXXXXX";
  static const bool made = [] {
    const int fd = mkstemp(path);
    if (fd < 0) {
      std::perror("mkstemp");
      std::abort();
    }
    close(fd);
    return true;
  }();
  (void)made;
  return path;
}

}  // namespace

// First byte: the stage the file is read as (and the buffer it goes into); the rest: the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const int stage = data[0] % kStageCount + 1;
  const char* path = StageFilePath();
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) {
    std::abort();
  }
  if (size > 1 && std::fwrite(data + 1, 1, size - 1, file) != size - 1) {
    std::abort();
  }
  if (std::fclose(file) != 0) {
    std::abort();
  }
  if (ReadStageFile(g_stageText[stage - 1], path, static_cast<std::uint8_t>(stage)) != 1) {
    std::abort();
  }
  g_stageNo = stage;
  BuildBoard();
  return 0;
}
