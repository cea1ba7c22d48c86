// stage_files.h -- the 14 stage files: names, descrambled texts, reader and loader.
#pragma once

#include <cstdint>

inline constexpr int kStageCount = 14;
inline constexpr int kStageBufferSize = 65535;  // text plus its closing NUL
inline constexpr int kStagePathSize = 40;

// Scramble of the stage format: file[i] = NOT(text[i] + N * kStageStep + i * kByteStep).
// Shared by the reader and the stage tool; changing either breaks every stage file.
inline constexpr std::uint8_t kStageStep = 0x3D;
inline constexpr std::uint8_t kByteStep = 0x17;

// Entry N - 1 is stage N's file, relative to the current directory, backslash-separated as
// the game has always named them (".\Stage\stage1.zq_"); the reader maps the separators.
extern const char g_stagePaths[kStageCount][kStagePathSize];

// Buffer N - 1 holds the text of stage N followed by a NUL; all zero at program start.
extern std::uint8_t g_stageText[kStageCount][kStageBufferSize];

// Called by LoadStageFiles. Reads and descrambles one file into buffer (kStageBufferSize
// bytes): 1 when read, 0 when it cannot be opened ("Error:Open file [%s]" shown, buffer
// untouched). Stops at the first raw 0xFF, at the end of the file, or when the buffer is full.
int ReadStageFile(std::uint8_t* buffer, const char* path, std::uint8_t stageNo);

// Called by the initialisation scene: reads stages 1..14; a missing file does not stop it.
void LoadStageFiles();

// The scrambled form of text byte t at file position i of stage N (the stage tool's side).
constexpr std::uint8_t ScrambleStageByte(std::uint8_t text, std::uint32_t index,
                                         std::uint8_t stageNo) {
  return static_cast<std::uint8_t>(
      ~static_cast<std::uint8_t>(text + stageNo * kStageStep + index * kByteStep));
}

// The reader's side: text byte of file byte f at position i of stage N.
constexpr std::uint8_t DescrambleStageByte(std::uint8_t fileByte, std::uint32_t index,
                                           std::uint8_t stageNo) {
  return static_cast<std::uint8_t>(static_cast<std::uint8_t>(~fileByte) - stageNo * kStageStep -
                                   index * kByteStep);
}
