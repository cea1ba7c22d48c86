// stage_tool.cpp -- quolva-stage: packs, unpacks and checks the game's stage files.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "stage_format.h"

namespace {

// Returns 2 so that main can end with it directly: exit code 2 means a bad command line, 1 a file
// or stage that failed.
int Usage() {
  std::fprintf(stderr,
               "usage: quolva-stage pack STAGE_NO IN.txt OUT.zq_\n"
               "       quolva-stage unpack STAGE_NO IN.zq_ OUT.txt\n"
               "       quolva-stage check STAGE_NO IN.txt\n");
  return 2;
}

// Binary mode keeps CR LF and scrambled bytes as they are on disk. After a failure bytes may hold
// a partial read.
bool ReadWholeFile(const char* path, std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) {
    std::fprintf(stderr, "quolva-stage: cannot open %s\n", path);
    return false;
  }
  bytes.clear();
  std::uint8_t chunk[4096];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  // fread returns 0 both at the end and on an error, so ferror tells them apart, and must be asked
  // before fclose.
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  if (!ok) std::fprintf(stderr, "quolva-stage: cannot read %s\n", path);
  return ok;
}

bool WriteWholeFile(const char* path, const void* data, std::size_t size) {
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) {
    std::fprintf(stderr, "quolva-stage: cannot create %s\n", path);
    return false;
  }
  const bool wrote = std::fwrite(data, 1, size, f) == size;
  // Buffered data may reach the disk only here, so a full disk can show up as a failed close after
  // a good fwrite.
  const bool closed = std::fclose(f) == 0;
  if (!wrote || !closed) {
    std::fprintf(stderr, "quolva-stage: cannot write %s\n", path);
    // Opening with "wb" already emptied any earlier file, so a failed write leaves nothing at path
    // rather than a cut-off stage.
    std::remove(path);
    return false;
  }
  return true;
}

bool ParseStageNo(const char* arg, int& stageNo) {
  char* end = nullptr;
  const long value = std::strtol(arg, &end, 10);
  // "x" stops at end == arg, "3x" at the leftover 'x', and "15" at the range; a number too big for
  // long is clamped by strtol and fails the range too.
  if (end == arg || *end != '\0' || value < 1 || value > 14) {
    std::fprintf(stderr, "quolva-stage: stage number must be 1 to 14, not '%s'\n", arg);
    return false;
  }
  stageNo = static_cast<int>(value);
  return true;
}

bool LoadGrid(const char* path, int stageNo, StageGrid& grid) {
  std::vector<std::uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) return false;
  std::string error;
  // The check runs only on a grid that parsed, and error holds the message of whichever step
  // failed.
  if (!ParseStageText(std::string(bytes.begin(), bytes.end()), grid, error) ||
      !CheckStageGrid(grid, stageNo, error)) {
    std::fprintf(stderr, "quolva-stage: %s: %s\n", path, error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Usage();
  const std::string command = argv[1];
  int stageNo = 0;
  if (!ParseStageNo(argv[2], stageNo)) return 2;

  if (command == "check" && argc == 4) {
    StageGrid grid;
    return LoadGrid(argv[3], stageNo, grid) ? 0 : 1;
  }
  if (command == "pack" && argc == 5) {
    StageGrid grid;
    // Output is opened only after loading and packing succeed, so a rejected stage leaves an
    // existing OUT file untouched.
    if (!LoadGrid(argv[3], stageNo, grid)) return 1;
    std::vector<std::uint8_t> file;
    std::string error;
    if (!PackStage(grid, stageNo, file, error)) {
      std::fprintf(stderr, "quolva-stage: %s: %s\n", argv[3], error.c_str());
      return 1;
    }
    return WriteWholeFile(argv[4], file.data(), file.size()) ? 0 : 1;
  }
  if (command == "unpack" && argc == 5) {
    std::vector<std::uint8_t> file;
    if (!ReadWholeFile(argv[3], file)) return 1;
    StageGrid grid;
    std::string error;
    // CheckStageGrid is not run here, so a stage that breaks its rules can still be unpacked,
    // though pack would refuse the resulting text.
    if (!UnpackStage(file, stageNo, grid, error)) {
      std::fprintf(stderr, "quolva-stage: %s: %s\n", argv[3], error.c_str());
      return 1;
    }
    const std::string text = FormatStageText(grid);
    return WriteWholeFile(argv[4], text.data(), text.size()) ? 0 : 1;
  }
  // Reached by an unknown command or a wrong argument count, such as check with two paths.
  return Usage();
}
