// web/audio_output.cpp -- looping buffers fed to OpenAL a few short stretches ahead, from the
// page's animation frame; effects on one OpenAL source.
#include "platform/web/audio_output.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/audio_looping_buffer.h"
#include "platform/audio_wave_file.h"
#include "platform/web/host.h"
#include "platform/web/page.h"

namespace {

// Stretches queued ahead on a looping buffer's source, each this many frames: about 140 ms of
// sound at 44.1 kHz, enough to cover an animation frame that comes late.
constexpr int kQueuedStretches = 3;
constexpr std::uint32_t kStretchFrames = 2048;

ALenum AlFormat(const PcmFormat& format) {
  if (format.channels == 1) return format.bitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
  return format.bitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

bool Playable(const PcmFormat& format) {
  return format.formatTag == 1 && (format.channels == 1 || format.channels == 2) &&
         (format.bitsPerSample == 8 || format.bitsPerSample == 16) && format.samplesPerSec > 0 &&
         format.blockAlign == format.channels * format.bitsPerSample / 8;
}

float Gain(std::int32_t hundredthsOfDb) {
  if (hundredthsOfDb <= kAudioVolumeMin) return 0.0f;
  return static_cast<float>(std::pow(10.0, static_cast<double>(hundredthsOfDb) / 2000.0));
}

class WebAudioOutput;

// The buffer's sound goes to its own source in stretches, as the source plays them.
class WebAudioBuffer : public LoopingPcmBuffer {
 public:
  WebAudioBuffer(WebAudioOutput& output, std::uint32_t bytes, const PcmFormat& format)
      : LoopingPcmBuffer(bytes, format),
        m_output(output),
        m_stretch(kStretchFrames * format.blockAlign) {
    alGenSources(1, &m_source);
    alGenBuffers(kQueuedStretches, m_stretches);
    m_free.assign(m_stretches, m_stretches + kQueuedStretches);
  }
  ~WebAudioBuffer() override;
  WebAudioBuffer(const WebAudioBuffer&) = delete;
  WebAudioBuffer& operator=(const WebAudioBuffer&) = delete;

  // PlayWebAudio: takes back the stretches the source has played and queues the next ones; the
  // cursor moves on (and the notifications come) as the browser plays.
  void PlayOn() {
    TakeBackStretches(AL_BUFFERS_PROCESSED);
    if (!IsPlaying()) {
      // Stopped (or restarting from the top): what is queued is no longer this sound.
      if (m_free.size() < static_cast<std::size_t>(kQueuedStretches)) {
        alSourceStop(m_source);
        TakeBackStretches(AL_BUFFERS_QUEUED);
      }
      return;
    }
    alSourcef(m_source, AL_GAIN, Gain(Volume()));
    while (!m_free.empty()) {
      const std::uint32_t got =
          Consume(m_stretch.data(), static_cast<std::uint32_t>(m_stretch.size()));
      if (got == 0) break;
      const ALuint next = m_free.back();
      m_free.pop_back();
      alBufferData(next, AlFormat(Format()), m_stretch.data(), static_cast<ALsizei>(got),
                   static_cast<ALsizei>(Format().samplesPerSec));
      alSourceQueueBuffers(m_source, 1, &next);
    }
    ALint state = AL_STOPPED;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING && m_free.size() < static_cast<std::size_t>(kQueuedStretches)) {
      alSourcePlay(m_source);
    }
  }

 private:
  // Unqueues the source's stretches that the count names (AL_BUFFERS_PROCESSED: those played;
  // AL_BUFFERS_QUEUED: all) into the free ones.
  void TakeBackStretches(ALenum count) {
    ALint stretches = 0;
    alGetSourcei(m_source, count, &stretches);
    for (; stretches > 0; --stretches) {
      ALuint stretch = 0;
      alSourceUnqueueBuffers(m_source, 1, &stretch);
      m_free.push_back(stretch);
    }
  }

  WebAudioOutput& m_output;
  ALuint m_source = 0;
  ALuint m_stretches[kQueuedStretches] = {};
  std::vector<ALuint> m_free;              // room for all kQueuedStretches: never grows
  std::vector<std::uint8_t> m_stretch;     // one stretch's bytes on their way to OpenAL
};

class WebEffectSegment : public EffectSegment {
 public:
  explicit WebEffectSegment(ALuint buffer) : buffer(buffer) {}
  ~WebEffectSegment() override { alDeleteBuffers(1, &buffer); }
  WebEffectSegment(const WebEffectSegment&) = delete;
  WebEffectSegment& operator=(const WebEffectSegment&) = delete;
  ALuint buffer;
};

// One source for every effect: starting one cuts off the one still sounding.
class WebEffectPerformance : public EffectPerformance {
 public:
  explicit WebEffectPerformance(AudioOutput& output) : m_output(output) {
    alGenSources(1, &m_source);
  }
  ~WebEffectPerformance() override {
    alSourceStop(m_source);
    alSourcei(m_source, AL_BUFFER, 0);
    alDeleteSources(1, &m_source);
    m_output.Close();
  }
  WebEffectPerformance(const WebEffectPerformance&) = delete;
  WebEffectPerformance& operator=(const WebEffectPerformance&) = delete;

  bool PlaySegment(EffectSegment& segment) override {
    auto* effect = dynamic_cast<WebEffectSegment*>(&segment);
    if (effect == nullptr) return false;
    alSourceStop(m_source);
    alSourcei(m_source, AL_BUFFER, static_cast<ALint>(effect->buffer));
    alSourcePlay(m_source);
    return alGetError() == AL_NO_ERROR;
  }
  bool StopAll() override {
    alSourceStop(m_source);
    return true;
  }
  // The loaded effect leaves the source before its buffer may be deleted.
  bool Unload(EffectSegment& /*segment*/) override {
    alSourceStop(m_source);
    alSourcei(m_source, AL_BUFFER, 0);
    return true;
  }
  bool SetMasterVolume(std::int32_t volume) override {
    alListenerf(AL_GAIN, Gain(volume));
    return true;
  }
  bool CloseDown() override { return StopAll(); }

 private:
  AudioOutput& m_output;
  ALuint m_source = 0;
};

class WebAudioOutput : public AudioOutput {
 public:
  bool Open() override {
    if (m_openCount > 0) {
      ++m_openCount;
      return true;
    }
    m_device = alcOpenDevice(nullptr);
    if (m_device == nullptr) return false;
    m_context = alcCreateContext(m_device, nullptr);
    if (m_context == nullptr || alcMakeContextCurrent(m_context) == ALC_FALSE) {
      if (m_context != nullptr) alcDestroyContext(m_context);
      alcCloseDevice(m_device);
      m_context = nullptr;
      m_device = nullptr;
      return false;
    }
    m_openCount = 1;
    return true;
  }

  void Close() override {
    if (m_openCount == 0 || --m_openCount > 0) return;
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(m_context);
    alcCloseDevice(m_device);
    m_context = nullptr;
    m_device = nullptr;
  }

  std::unique_ptr<AudioBuffer> CreateBuffer(std::uint32_t bytes,
                                            const PcmFormat& format) override {
    if (m_openCount == 0 || bytes == 0 || !Playable(format)) return nullptr;
    auto buffer = std::make_unique<WebAudioBuffer>(*this, bytes, format);
    m_buffers.push_back(buffer.get());
    return buffer;
  }

  std::unique_ptr<EffectPerformance> CreatePerformance() override {
    if (!Open()) return nullptr;
    return std::make_unique<WebEffectPerformance>(*this);
  }

  std::unique_ptr<EffectSegment> LoadEffect(const char* path) override {
    if (m_openCount == 0 || path == nullptr) return nullptr;
    std::vector<std::uint8_t> bytes;
    WaveFileSound sound;
    char error[128];
    if (!LoadWaveFile(path, bytes, sound, error, sizeof error)) {
      std::fprintf(stderr, "%s: %s\n", path, error);
      return nullptr;
    }
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AlFormat(sound.format), bytes.data() + sound.dataOffset,
                 static_cast<ALsizei>(sound.dataBytes),
                 static_cast<ALsizei>(sound.format.samplesPerSec));
    if (alGetError() != AL_NO_ERROR) {
      alDeleteBuffers(1, &buffer);
      return nullptr;
    }
    return std::make_unique<WebEffectSegment>(buffer);
  }

  // A page has no threads to spare: the frame refills the music.
  bool RunsWorkerThreads() const override { return false; }

  void PlayOn() {
    for (WebAudioBuffer* buffer : m_buffers) buffer->PlayOn();
  }

  void Forget(WebAudioBuffer* buffer) {
    m_buffers.erase(std::remove(m_buffers.begin(), m_buffers.end(), buffer), m_buffers.end());
  }

 private:

  int m_openCount = 0;
  ALCdevice* m_device = nullptr;
  ALCcontext* m_context = nullptr;
  std::vector<WebAudioBuffer*> m_buffers;  // the live looping buffers, fed every frame
};

WebAudioOutput& Output() {
  static WebAudioOutput output;
  return output;
}

WebAudioBuffer::~WebAudioBuffer() {
  m_output.Forget(this);
  alSourceStop(m_source);
  alSourcei(m_source, AL_BUFFER, 0);
  alDeleteSources(1, &m_source);
  alDeleteBuffers(kQueuedStretches, m_stretches);
}

}  // namespace

AudioOutput& GetWebAudioOutput() { return Output(); }

// While the page holds the game no frame refills the music, so it is not played on either: the
// little already queued runs out, and the music goes on from there when the game does.
void PlayWebAudio() {
  if (PageHoldsGame()) return;
  Output().PlayOn();
}
