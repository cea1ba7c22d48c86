// sdl/audio_output.cpp -- looping buffers mixed through the mixer's music hook, effects on one
// channel.
#include "platform/sdl/audio_output.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/audio_looping_buffer.h"

namespace {

// Effects share this channel, so starting one cuts off the one still sounding.
constexpr int kEffectChannel = 0;
// Bytes taken from a buffer per conversion step, and the scratch space for one step.
constexpr std::uint32_t kMixStepBytes = 4096;

// Converts hundredths of a decibel to SDL's 0..128 scale: 0 gives 128, -600 gives 10^-0.3 * 128 =
// 64.2, so 64, and -2000 gives 12.8, so 13. The minimum is cut to true silence, which the power
// alone never reaches.
int ToMixerVolume(std::int32_t hundredthsOfDb) {
  if (hundredthsOfDb <= kAudioVolumeMin) {
    return 0;
  }
  const double gain = std::pow(10.0, static_cast<double>(hundredthsOfDb) / 2000.0);
  return static_cast<int>(std::lround(gain * SDL_MIX_MAXVOLUME));
}

class SdlAudioOutput;

// One looping sound that the mixing thread pulls from. The caller owns the object and the output
// keeps a bare pointer to it, so the destructor has to take itself off that list.
class SdlAudioBuffer : public LoopingPcmBuffer {
 public:
  SdlAudioBuffer(SdlAudioOutput& output, std::uint32_t bytes, const PcmFormat& format,
                 SDL_AudioStream* converter)
      : LoopingPcmBuffer(bytes, format), m_output(output), m_converter(converter),
        m_scratch(kMixStepBytes), m_converted(kMixStepBytes) {}
  // Defined below SdlAudioOutput, because Forget needs the complete class.
  ~SdlAudioBuffer() override;

  // Mixing thread, with the output's buffer list locked.
  void MixInto(std::uint8_t* stream, int len, SDL_AudioFormat deviceFormat);

 private:
  SdlAudioOutput& m_output;
  // Owned: freed in the destructor.
  SDL_AudioStream* m_converter;  // null when the buffer already has the device's format
  std::vector<std::uint8_t> m_scratch;
  std::vector<std::uint8_t> m_converted;
};

class SdlEffectSegment : public EffectSegment {
 public:
  explicit SdlEffectSegment(Mix_Chunk* chunk) : chunk(chunk) {}
  ~SdlEffectSegment() override { Mix_FreeChunk(chunk); }
  Mix_Chunk* chunk;
};

// Stands for one count of the output's Open: CreatePerformance takes it and the destructor gives
// it back, so build one only after a successful Open.
class SdlEffectPerformance : public EffectPerformance {
 public:
  explicit SdlEffectPerformance(AudioOutput& output) : m_output(output) {}
  ~SdlEffectPerformance() override { m_output.Close(); }
  bool PlaySegment(EffectSegment& segment) override {
    auto* sdl = dynamic_cast<SdlEffectSegment*>(&segment);
    // The cast refuses a segment of another backend. The 0 means no repeats, and the mixer answers
    // with the channel used, or -1 on failure.
    return sdl != nullptr && Mix_PlayChannel(kEffectChannel, sdl->chunk, 0) == kEffectChannel;
  }
  bool StopAll() override {
    // -1 addresses every mixer channel. Looping buffers come through the music hook instead, so
    // they play on, and the master volume below passes them by too.
    Mix_HaltChannel(-1);
    return true;
  }
  bool SetMasterVolume(std::int32_t volume) override {
    Mix_Volume(-1, ToMixerVolume(volume));
    return true;
  }
  // Only silences the effects; the device is held until the destructor runs.
  bool CloseDown() override { return StopAll(); }

 private:
  AudioOutput& m_output;
};

class SdlAudioOutput : public AudioOutput {
 public:
  bool Open() override {
    std::lock_guard<std::mutex> guard(m_openMutex);
    if (m_openCount > 0) {
      ++m_openCount;
      return true;
    }
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return false;
      }
      // Remembered so that closing shuts down SDL audio only if it was started here, not when
      // another part of the program had it running.
      m_startedAudio = true;
    }
    // The device may settle on another format than the one asked for, so the real one is read
    // back; CreateBuffer chooses its converters by it.
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 2048) != 0 ||
        Mix_QuerySpec(&m_deviceRate, &m_deviceFormat, &m_deviceChannels) == 0) {
      Mix_CloseAudio();
      QuitAudioIfStarted();
      return false;
    }
    // Hooked last: Mix reads m_deviceFormat without m_openMutex, so the format must be in place
    // before the first callback.
    Mix_HookMusic(&SdlAudioOutput::MixHook, this);
    m_openCount = 1;
    return true;
  }

  void Close() override {
    std::lock_guard<std::mutex> guard(m_openMutex);
    // A surplus Close stops at 0 instead of going negative. With two opens, the first Close takes
    // the count from 2 to 1 and returns; the second reaches 0 and shuts the device.
    if (m_openCount == 0 || --m_openCount > 0) {
      return;
    }
    // At exit SDL may already be shut down; then the device is gone and must not be touched.
    if (SDL_WasInit(SDL_INIT_AUDIO) != 0) {
      Mix_HookMusic(nullptr, nullptr);
      Mix_CloseAudio();
      QuitAudioIfStarted();
    }
  }

  std::unique_ptr<AudioBuffer> CreateBuffer(std::uint32_t bytes,
                                            const PcmFormat& format) override {
    int rate = 0;
    SDL_AudioFormat deviceFormat = 0;
    int channels = 0;
    {
      // Copies the format and lets go of this lock before m_mixMutex is taken, so the two are
      // never held together here.
      std::lock_guard<std::mutex> guard(m_openMutex);
      if (m_openCount == 0) {
        return nullptr;
      }
      rate = m_deviceRate;
      deviceFormat = m_deviceFormat;
      channels = m_deviceChannels;
    }
    if (bytes == 0 || format.formatTag != 1 || format.channels == 0 ||
        format.blockAlign == 0 || format.samplesPerSec == 0 ||
        (format.bitsPerSample != 8 && format.bitsPerSample != 16)) {
      return nullptr;
    }
    const SDL_AudioFormat sourceFormat = format.bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    SDL_AudioStream* converter = nullptr;
    // A 22050 Hz mono source on a 44100 Hz stereo device needs a converter; a source matching in
    // sample format, channels and rate is mixed directly.
    if (sourceFormat != deviceFormat || format.channels != channels ||
        static_cast<int>(format.samplesPerSec) != rate) {
      converter = SDL_NewAudioStream(sourceFormat, static_cast<Uint8>(format.channels),
                                     static_cast<int>(format.samplesPerSec), deviceFormat,
                                     static_cast<Uint8>(channels), rate);
      if (converter == nullptr) {
        return nullptr;
      }
    }
    auto buffer = std::make_unique<SdlAudioBuffer>(*this, bytes, format, converter);
    std::lock_guard<std::mutex> guard(m_mixMutex);
    // From here on the mixing thread may call MixInto, so the buffer must be fully built by now.
    m_buffers.push_back(buffer.get());
    return buffer;
  }

  std::unique_ptr<EffectPerformance> CreatePerformance() override {
    if (!Open()) {
      return nullptr;
    }
    return std::make_unique<SdlEffectPerformance>(*this);
  }

  std::unique_ptr<EffectSegment> LoadEffect(const char* path) override {
    // Mix_LoadWAV converts to the device's format and fails while the mixer is closed, so the
    // output must be open first.
    Mix_Chunk* chunk = path != nullptr ? Mix_LoadWAV(path) : nullptr;
    if (chunk == nullptr) {
      return nullptr;
    }
    return std::make_unique<SdlEffectSegment>(chunk);
  }

  // From a buffer's destructor: after this the mixing thread no longer sees it.
  void Forget(SdlAudioBuffer* buffer) {
    // Waits for a mix in progress to finish, so the destructor can then free what MixInto uses.
    std::lock_guard<std::mutex> guard(m_mixMutex);
    m_buffers.erase(std::remove(m_buffers.begin(), m_buffers.end(), buffer), m_buffers.end());
  }

 private:
  static void SDLCALL MixHook(void* self, Uint8* stream, int len) {
    static_cast<SdlAudioOutput*>(self)->Mix(stream, len);
  }

  // Runs on the mixing thread. It must not take m_openMutex: Close holds that while SDL waits for
  // this callback to end.
  void Mix(Uint8* stream, int len) {
    // Silence is 0x80 for unsigned 8-bit samples and 0 for signed ones. SDL_mixer adds its
    // channels after the music hook, so this wipes no effect.
    std::memset(stream, m_deviceFormat == AUDIO_U8 ? 0x80 : 0, static_cast<size_t>(len));
    std::lock_guard<std::mutex> guard(m_mixMutex);
    for (SdlAudioBuffer* buffer : m_buffers) {
      buffer->MixInto(stream, len, m_deviceFormat);
    }
  }

  void QuitAudioIfStarted() {
    if (m_startedAudio) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      m_startedAudio = false;
    }
  }

  std::mutex m_openMutex;  // the open count and device format
  int m_openCount = 0;
  bool m_startedAudio = false;
  int m_deviceRate = 0;
  Uint16 m_deviceFormat = AUDIO_S16SYS;
  int m_deviceChannels = 0;
  std::mutex m_mixMutex;  // the buffer list, held by the mixing thread for a whole mix
  std::vector<SdlAudioBuffer*> m_buffers;
};

SdlAudioBuffer::~SdlAudioBuffer() {
  // Must come before the converter is freed, since the mixing thread could still be reading from
  // it.
  m_output.Forget(this);
  if (m_converter != nullptr) {
    SDL_FreeAudioStream(m_converter);
  }
}

// Adds this buffer's sound onto what the stream already holds. The volume is read once, so a
// change is heard from the next callback. Wherever data runs out, the rest of the stream stays as
// it was.
void SdlAudioBuffer::MixInto(std::uint8_t* stream, int len, SDL_AudioFormat deviceFormat) {
  const int volume = ToMixerVolume(Volume());
  const std::uint32_t align = Format().blockAlign;
  int done = 0;
  if (m_converter == nullptr) {
    while (done < len) {
      // Rounds the step down to whole sample frames: with 4-byte frames it stays 4096, with 6-byte
      // frames it would be 4092. An 8192-byte request at 4 bytes a frame takes two steps.
      const auto want = std::min<std::uint32_t>(static_cast<std::uint32_t>(len - done),
                                                kMixStepBytes / align * align);
      const std::uint32_t got = Consume(m_scratch.data(), want);
      if (got == 0) {
        return;
      }
      SDL_MixAudioFormat(stream + done, m_scratch.data(), deviceFormat, got, volume);
      done += static_cast<int>(got);
    }
    return;
  }
  if (!IsPlaying()) {
    // Drops converted sound left from before the stop, which would otherwise be heard when the
    // buffer plays again.
    SDL_AudioStreamClear(m_converter);
    return;
  }
  while (done < len) {
    // Feeds source data until the converter can cover the rest of the request, as the output size
    // differs from the input size. If the source or the converter gives out, what is already
    // converted is still mixed below.
    while (SDL_AudioStreamAvailable(m_converter) < len - done) {
      const std::uint32_t got = Consume(m_scratch.data(), kMixStepBytes / align * align);
      if (got == 0 || SDL_AudioStreamPut(m_converter, m_scratch.data(), static_cast<int>(got)) != 0) {
        break;
      }
    }
    // Limited by the scratch space: 8192 bytes ready are fetched as two pieces of 4096.
    const int step = std::min(len - done, static_cast<int>(m_converted.size()));
    const int got = SDL_AudioStreamGet(m_converter, m_converted.data(), step);
    if (got <= 0) {
      return;
    }
    SDL_MixAudioFormat(stream + done, m_converted.data(), deviceFormat,
                       static_cast<Uint32>(got), volume);
    done += got;
  }
}

}  // namespace

AudioOutput& GetSdlAudioOutput() {
  // Creating the object opens no device; that waits for the first Open.
  static SdlAudioOutput* output = new SdlAudioOutput;
  return *output;
}
