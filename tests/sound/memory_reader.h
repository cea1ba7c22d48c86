// memory_reader.h -- a wave reader over numbered frames in memory, with loop points to order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "sound/wave_reader.h"

// Frame i holds the 32-bit value i + 1 (never silence). Block align 4 at 50 frames a second
// gives 40-byte segments of 10 frames.
class MemoryReader : public CWaveReader {
 public:
  static constexpr std::uint32_t kAlign = 4;

  explicit MemoryReader(std::uint32_t length) : length(length), available(length) {}

  void Close() override { open = false; }
  bool IsOpen() override { return open; }
  bool Read(void* destination, std::uint32_t byteCount, std::uint32_t* bytesRead) override {
    if (!open) {
      return false;
    }
    // Whole frames only, as the stream buffer always asks.
    const std::uint32_t frames = std::min(byteCount / kAlign, available - std::min(available, frame));
    auto* out = static_cast<std::uint8_t*>(destination);
    for (std::uint32_t i = 0; i < frames; ++i) {
      const std::uint32_t value = frame + i + 1;
      std::memcpy(out + i * kAlign, &value, kAlign);
    }
    frame += frames;
    if (frames * kAlign < byteCount) {
      end = true;
    }
    if (bytesRead != nullptr) {
      *bytesRead = frames * kAlign;
    }
    return true;
  }
  bool Seek(std::uint32_t to) override {
    if (!open || to > length) {
      return false;
    }
    frame = to;
    end = false;
    return true;
  }
  std::uint32_t Tell() override { return frame; }
  bool IsEnd() override { return end; }
  PcmFormat GetFormat() override { return {1, 1, 50, 200, kAlign, 32}; }
  std::uint32_t GetLength() override { return length; }
  std::uint32_t GetLoopStart() override { return loopStart; }
  std::uint32_t GetLoopEnd() override { return loopEnd; }
  std::int32_t GetLoopCount() override { return loopCount; }
  bool IsLong() override { return length > 132300; }

  std::uint32_t length;
  std::uint32_t available;  // fewer than length: a damaged source that ends early
  std::uint32_t loopStart = 0;
  std::uint32_t loopEnd = 0;
  std::int32_t loopCount = 0;
  std::uint32_t frame = 0;
  bool end = false;
  bool open = true;
};
