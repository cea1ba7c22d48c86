// ogg_decoder.h -- the Vorbis decoder under the music reader: libvorbisfile or stb_vorbis.
#pragma once

#include <cstdint>
#include <memory>

#include "sound/ogg_file_source.h"

// What the reader asks of a decoder once it is open.
struct OggStreamInfo {
  int channels = 0;
  long rate = 0;
  std::int64_t totalFrames = -1;  // negative when the stream's length is unknown
};

// One open Vorbis stream. The reader keeps its rules (open once, the end flag, the format and
// length checks) and asks a decoder only for what differs between the libraries, so the reader
// behaves the same on either. Called by the reader only, under the stream buffer's lock.
class COggDecoder {
 public:
  // Releases the decoder and closes the file if it still holds it.
  virtual ~COggDecoder() = default;
  // Takes the open file over: from here on the decoder closes it, at once when this fails.
  // False when the file holds no seekable Vorbis stream.
  virtual bool Open(const OggFileSource& source) = 0;
  virtual OggStreamInfo GetInfo() = 0;
  // Decodes whole frames of interleaved signed 16-bit little-endian PCM, at most byteCount
  // bytes: the bytes written; 0 at the end of the data; negative on a decoding error, a hole
  // in the data, or a byte count below one frame.
  virtual long Read(void* destination, int byteCount) = 0;
  // Positions the next Read at that frame; false beyond the end, where nothing changes.
  virtual bool Seek(std::uint32_t frame) = 0;
  // The frame the next Read starts at.
  virtual std::int64_t Tell() = 0;
};

// The decoder this build reads the music with (QUOLVA_OGG_DECODER).
std::unique_ptr<COggDecoder> CreateOggDecoder();

// Each decoder by name, for the build's choice and for the tests that hold one against the
// other; only the ones built are linked.
std::unique_ptr<COggDecoder> CreateVorbisFileDecoder();
std::unique_ptr<COggDecoder> CreateStbVorbisDecoder();
