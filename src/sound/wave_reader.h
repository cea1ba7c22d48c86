// wave_reader.h -- the PCM source a stream buffer plays, whatever the samples come from.
#pragma once

#include <cstdint>

#include "platform/audio_format.h"

// Positions are sample frames; byte counts appear only in Read. Used by the stream buffer under
// its own lock; a reader holds no lock.
class CWaveReader {
 public:
  virtual ~CWaveReader() = default;
  // Releases the decoder and closes the source; nothing when not open.
  virtual void Close() = 0;
  virtual bool IsOpen() = 0;
  // Copies up to byteCount bytes of PCM; bytesRead (may be null) receives how many. Never pads.
  virtual bool Read(void* destination, std::uint32_t byteCount, std::uint32_t* bytesRead) = 0;
  virtual bool Seek(std::uint32_t frame) = 0;
  virtual std::uint32_t Tell() = 0;
  // A read has met the end of the data.
  virtual bool IsEnd() = 0;
  virtual PcmFormat GetFormat() = 0;
  virtual std::uint32_t GetLength() = 0;
  virtual std::uint32_t GetLoopStart() = 0;
  virtual std::uint32_t GetLoopEnd() = 0;
  // 0 no loop, > 0 that many repeats, < 0 endless.
  virtual std::int32_t GetLoopCount() = 0;
  // Longer than three seconds at 44.1 kHz.
  virtual bool IsLong() = 0;
};
