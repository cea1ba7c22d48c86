// sound_fixture.cpp -- encodes test Ogg and wav files and runs the reference decoder.
#include "sound_fixture.h"

#include <sys/wait.h>
#include <unistd.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace {

// An Ogg page comes as two separate buffers, so both must reach the file in full; a short write of
// either gives false, which ends the encoding loops in WriteTestOgg.
bool WritePage(std::FILE* file, const ogg_page& page) {
  return std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), file) ==
             static_cast<size_t>(page.header_len) &&
         std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), file) ==
             static_cast<size_t>(page.body_len);
}

// The two sines peak at 0.6 at most, inside the encoder's -1 to 1 range. The first rises by 110 Hz
// per channel, so channels differ, and the value depends only on the frame number, so chunk
// borders leave no jump.
float Signal(std::uint32_t frame, int channel, long rate) {
  const double t = static_cast<double>(frame) / static_cast<double>(rate);
  return static_cast<float>(0.4 * std::sin(2.0 * M_PI * (440.0 + 110.0 * channel) * t) +
                            0.2 * std::sin(2.0 * M_PI * 1234.5 * t));
}

void PutLe16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  PutLe16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  PutLe16(out, static_cast<std::uint16_t>(v >> 16));
}

}  // namespace

bool WriteTestOgg(const std::string& path, std::uint32_t frames, int channels, long rate) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return false;
  }
  vorbis_info info;
  vorbis_info_init(&info);
  // If the encoder refuses this channel count or rate, dsp, block and stream are never
  // initialised, which is why their clears sit inside the branch below.
  bool ok = vorbis_encode_init_vbr(&info, channels, rate, 0.3f) == 0;
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_block block;
  ogg_stream_state stream;
  ogg_page page;
  ogg_packet packet;
  if (ok) {
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_init(&stream, 12345);
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    // Flushing forces the three header packets out now, because Vorbis audio must begin on a fresh
    // page.
    while (ok && ogg_stream_flush(&stream, &page) != 0) {
      ok = WritePage(file, page);
    }
    std::uint32_t done = 0;
    bool ended = false;
    while (ok && !ended) {
      // 3000 frames go in as 1024, 1024, 952 and then 0; the zero step tells the encoder that the
      // input is over.
      const std::uint32_t step = frames - done < 1024 ? frames - done : 1024;
      if (step == 0) {
        vorbis_analysis_wrote(&dsp, 0);
      } else {
        float** pcm = vorbis_analysis_buffer(&dsp, static_cast<int>(step));
        for (std::uint32_t i = 0; i < step; ++i) {
          for (int c = 0; c < channels; ++c) {
            pcm[c][i] = Signal(done + i, c, rate);
          }
        }
        vorbis_analysis_wrote(&dsp, static_cast<int>(step));
        done += step;
      }
      // One step of input may complete no block or several, so each level is drained before more
      // samples go in.
      while (ok && vorbis_analysis_blockout(&dsp, &block) == 1) {
        vorbis_analysis(&block, nullptr);
        vorbis_bitrate_addblock(&block);
        while (ok && vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
          ogg_stream_packetin(&stream, &packet);
          while (ok && ogg_stream_pageout(&stream, &page) != 0) {
            ok = WritePage(file, page);
            if (ogg_page_eos(&page) != 0) {
              ended = true;
            }
          }
        }
      }
      // Ends the loop after the final step even if no page carrying the end-of-stream mark came
      // out.
      if (step == 0) {
        ended = true;
      }
    }
    while (ok && ogg_stream_flush(&stream, &page) != 0) {
      ok = WritePage(file, page);
    }
    // The block and dsp state go before info, which the dsp state still points to.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
  }
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  // The file is closed even after a failure, and closing can itself fail when buffered bytes
  // cannot be written.
  return std::fclose(file) == 0 && ok;
}

bool WriteTestWav(const std::string& path, std::uint32_t frames, int channels, long rate) {
  const std::uint32_t align = static_cast<std::uint32_t>(channels) * 2;
  const std::uint32_t dataBytes = frames * align;
  std::vector<std::uint8_t> out;
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own first 8 bytes: 1000 stereo frames hold 4000 data bytes, so
  // 4036 is stored.
  PutLe32(out, 36 + dataBytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLe32(out, 16);
  PutLe16(out, 1);
  PutLe16(out, static_cast<std::uint16_t>(channels));
  PutLe32(out, static_cast<std::uint32_t>(rate));
  PutLe32(out, static_cast<std::uint32_t>(rate) * align);
  PutLe16(out, static_cast<std::uint16_t>(align));
  PutLe16(out, 16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  PutLe32(out, dataBytes);
  for (std::uint32_t i = 0; i < frames * static_cast<std::uint32_t>(channels); ++i) {
    // A ramp in steps of 37 that wraps below 16384: sample 442 is 16354, sample 443 is 7.
    PutLe16(out, static_cast<std::uint16_t>((i * 37) & 0x3FFF));
  }
  return WriteWholeFile(path, out);
}

// If the file cannot be opened, bytes keeps its old content; after a read error it holds what was
// read so far.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* bytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return false;
  }
  bytes->clear();
  std::uint8_t chunk[65536];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    bytes->insert(bytes->end(), chunk, chunk + n);
  }
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

bool WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return false;
  }
  // An empty vector skips the write, since its data pointer may be null, and still leaves an empty
  // file.
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

bool DecodeWithOggdec(const std::string& oggPath, std::vector<std::uint8_t>* pcm) {
  const std::string rawPath = oggPath + ".oggdec.raw";
  const pid_t child = fork();
  if (child < 0) {
    return false;
  }
  if (child == 0) {
    execlp("oggdec", "oggdec", "--quiet", "-R", "-o", rawPath.c_str(), oggPath.c_str(),
           static_cast<char*>(nullptr));
    // Reached only when oggdec could not be started. _exit keeps the child from flushing stdio
    // buffers copied from the parent or running its exit handlers; the parent sees 127 and returns
    // false.
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return false;
  }
  const bool ok = ReadWholeFile(rawPath, pcm);
  std::remove(rawPath.c_str());
  return ok;
}

// The count includes the descriptor that lists the directory, so compare two calls rather than
// rely on one number. It gives 0 if the directory cannot be opened.
int CountOpenDescriptors() {
  std::error_code error;
  int count = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    ++count;
  }
  return count;
}

int CountThreads() {
  std::error_code error;
  int count = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    ++count;
  }
  return count;
}
