// audio_writers.cpp -- 16-bit PCM WAV files and Ogg Vorbis through libvorbisenc.
#include <vorbis/vorbisenc.h>

#include <cstdio>
#include <cstring>

#include "audio_files.h"
#include "common/little_endian.h"

namespace {

// The page merely points into buffers owned by the ogg stream, so it has to be written before the
// next call on that stream.
bool WritePage(std::FILE* f, const ogg_page& page) {
  return std::fwrite(page.header, 1, page.header_len, f) == static_cast<std::size_t>(page.header_len) &&
         std::fwrite(page.body, 1, page.body_len, f) == static_cast<std::size_t>(page.body_len);
}

}  // namespace

bool WriteWav(const std::string& path, const std::vector<std::int16_t>& samples, int channels) {
  // Samples are counted over all channels, so two bytes each gives the whole data size.
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::vector<std::uint8_t> out;
  out.reserve(44 + dataBytes);
  for (char c : std::string("RIFF")) out.push_back(c);
  // The RIFF size leaves out its own tag and size field: 44 header bytes less 8 is 36.
  Put32(out, 36 + dataBytes);
  for (char c : std::string("WAVEfmt ")) out.push_back(c);
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, channels);
  Put32(out, kSampleRate);
  // Bytes per second, then bytes per frame below: 88200 and 2 for mono.
  Put32(out, kSampleRate * channels * 2);
  Put16(out, channels * 2);
  Put16(out, 16);
  for (char c : std::string("data")) out.push_back(c);
  Put32(out, dataBytes);
  for (std::int16_t s : samples) Put16(out, static_cast<std::uint16_t>(s));
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool wrote = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  const bool closed = std::fclose(f) == 0;
  return wrote && closed;
}

bool WriteOggVorbis(const std::string& path, const std::vector<std::int16_t>& stereo) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  vorbis_info vi;
  vorbis_info_init(&vi);
  // On failure nothing but vi has been set up, so it alone is cleared along with the file.
  if (vorbis_encode_init_vbr(&vi, 2, kSampleRate, 0.3f) != 0) {
    vorbis_info_clear(&vi);
    std::fclose(f);
    return false;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "TITLE", "Quolva theme");
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 0x51A7);  // fixed serial number: the same bytes on every build
  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  ogg_page page;
  // Flushing forces the three header packets out even if a page is not full, so the audio starts
  // on a fresh page as Vorbis requires.
  bool ok = true;
  while (ok && ogg_stream_flush(&os, &page) != 0) ok = WritePage(f, page);

  const std::size_t frames = stereo.size() / 2;
  std::size_t done = 0;
  bool ended = false;
  while (ok && !ended) {
    // Feeds up to 4096 frames a turn. Once done reaches frames the chunk is 0, and writing 0
    // frames tells the encoder that the input is over; empty input goes straight there.
    const std::size_t chunk = std::min<std::size_t>(4096, frames - done);
    if (chunk == 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(chunk));
      for (std::size_t i = 0; i < chunk; ++i) {
        // Splits the interleaved samples into one float buffer per channel; dividing by 32768 maps
        // -32768 to exactly -1.0.
        buffer[0][i] = stereo[2 * (done + i)] / 32768.0f;
        buffer[1][i] = stereo[2 * (done + i) + 1] / 32768.0f;
      }
      vorbis_analysis_wrote(&vd, static_cast<int>(chunk));
      done += chunk;
    }
    // The encoder may need several chunks before it yields a block, or yield several from one, so
    // each stage is drained before more input goes in.
    while (ok && vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (ok && vorbis_bitrate_flushpacket(&vd, &packet) != 0) {
        ogg_stream_packetin(&os, &packet);
        while (ok && ogg_stream_pageout(&os, &page) != 0) {
          ok = WritePage(f, page);
          // The end-of-stream page appears only after the zero-length write, and it is what stops
          // the outer loop.
          if (ogg_page_eos(&page)) ended = true;
        }
      }
    }
  }
  // Cleared in reverse order of dependence: the block and the encoder state refer to vi, so it
  // goes last. A failed write also comes through here.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  const bool closed = std::fclose(f) == 0;
  return ok && closed;
}
