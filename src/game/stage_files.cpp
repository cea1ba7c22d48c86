// stage_files.cpp -- the stage file names, the descrambled stage texts and their reader.
#include "game/stage_files.h"

#include <cstdio>
#include <cstring>

#include "platform/host_files.h"
#include "platform/host_message_box.h"

const char g_stagePaths[kStageCount][kStagePathSize] = {
    ".\\Stage\\stage1.zq_",  ".\\Stage\\stage2.zq_",  ".\\Stage\\stage3.zq_",
    ".\\Stage\\stage4.zq_",  ".\\Stage\\stage5.zq_",  ".\\Stage\\stage6.zq_",
    ".\\Stage\\stage7.zq_",  ".\\Stage\\stage8.zq_",  ".\\Stage\\stage9.zq_",
    ".\\Stage\\stage10.zq_", ".\\Stage\\stage11.zq_", ".\\Stage\\stage12.zq_",
    ".\\Stage\\stage13.zq_", ".\\Stage\\stage14.zq_",
};

std::uint8_t g_stageText[kStageCount][kStageBufferSize] = {};

namespace {

constexpr int kMessageSize = 256;
constexpr int kHostPathSize = 4096;
constexpr int kEndMark = 0xFF;
constexpr int kMaxTextBytes = kStageBufferSize - 1;  // room for the closing NUL

// The stage names use the backslash separators the game has always written; game file names
// use slashes on every host. False when the path does not fit, so a cut-off name is never opened instead.
bool ToHostPath(const char* path, char (&hostPath)[kHostPathSize]) {
  const std::size_t length = std::strlen(path);
  if (length >= sizeof hostPath) {
    return false;
  }
  for (std::size_t i = 0; i <= length; ++i) {
    hostPath[i] = path[i] == '\\' ? '/' : path[i];
  }
  return true;
}

void ShowOpenError(const char* path) {
  char text[kMessageSize];
  std::snprintf(text, sizeof text, "Error:Open file [%s]", path);
  ShowMessageBox(text, "ERROR");
}

}  // namespace

int ReadStageFile(std::uint8_t* buffer, const char* path, std::uint8_t stageNo) {
  char hostPath[kHostPathSize];
  std::FILE* file = ToHostPath(path, hostPath) ? OpenGameFile(hostPath) : nullptr;
  if (file == nullptr) {
    ShowOpenError(path);
    return 0;
  }
  std::uint32_t written = 0;
  // A text longer than the buffer is cut at its last byte rather than spilling into the next
  // stage's buffer; the rest of the file is never read.
  while (written < kMaxTextBytes) {
    const int byte = std::fgetc(file);
    if (byte == EOF || byte == kEndMark) {
      break;
    }
    buffer[written] = DescrambleStageByte(static_cast<std::uint8_t>(byte), written, stageNo);
    ++written;
  }
  buffer[written] = 0;
  std::fclose(file);
  return 1;
}

void LoadStageFiles() {
  for (int n = 1; n <= kStageCount; ++n) {
    ReadStageFile(g_stageText[n - 1], g_stagePaths[n - 1], static_cast<std::uint8_t>(n));
  }
}
