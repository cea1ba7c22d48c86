// ogg_file_reader.h -- the music's reader: an Ogg Vorbis file decoded to 16-bit PCM.
#pragma once

// The header's own ready-made callback tables are not used and would be unused in every file.
#ifndef OV_EXCLUDE_STATIC_CALLBACKS
#define OV_EXCLUDE_STATIC_CALLBACKS
#endif
#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <cstdio>

#include "sound/wave_reader.h"

// The music file, in the current directory (a UTF-8 name, as every game file's).
inline constexpr const char* kMusicFileName = "ケポ_ス.ogg";

class COggFileReader : public CWaveReader {
 public:
  // What the decoder's file callbacks work on: the Ogg stream spans bytes base to base + size.
  struct FileSource {
    std::FILE* file = nullptr;  // opened by OpenGameFile; null while closed
    std::uint32_t baseOffset = 0;
    std::uint32_t size = 0;
  };

  COggFileReader() = default;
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
  FileSource m_source;
  OggVorbis_File m_vorbis{};
  PcmFormat m_format{};
  std::uint32_t m_length = 0;
  bool m_end = false;
};
