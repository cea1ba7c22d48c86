// ogg_file_reader.h -- the music's reader: an Ogg Vorbis file decoded to 16-bit PCM.
#pragma once

#include <cstdint>
#include <memory>

#include "sound/wave_reader.h"

class COggDecoder;

// The music file, in the current directory.
inline constexpr const char* kMusicFileName = "ケポ_ス.ogg";

// Decodes with the Vorbis decoder the build chose (ogg_decoder.h); it behaves the same on each.
class COggFileReader : public CWaveReader {
 public:
  COggFileReader();
  COggFileReader(const COggFileReader&) = delete;
  COggFileReader& operator=(const COggFileReader&) = delete;
  ~COggFileReader() override;

  // The game's music file; false when open already, when the file is missing, or when it is
  // not a seekable Vorbis stream.
  bool Open();
  // The same for any file (tools and tests).
  bool Open(const char* path);

  void Close() override;
  bool IsOpen() override;
  bool Read(void* destination, std::uint32_t byteCount, std::uint32_t* bytesRead) override;
  bool Seek(std::uint32_t frame) override;
  std::uint32_t Tell() override;
  bool IsEnd() override;
  PcmFormat GetFormat() override;
  std::uint32_t GetLength() override;
  std::uint32_t GetLoopStart() override;
  std::uint32_t GetLoopEnd() override;
  std::int32_t GetLoopCount() override;
  bool IsLong() override;

 private:
  std::unique_ptr<COggDecoder> m_decoder;  // null while closed
  PcmFormat m_format{};
  std::uint32_t m_length = 0;
  bool m_end = false;
};
