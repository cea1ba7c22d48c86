// win32/audio_output.cpp -- DirectSound 8: one device with priority co-operation on the main
// window, a secondary buffer per stream buffer with its 16 position notifications relayed to the
// stream worker's event, a static buffer per effect; a silent output where there is no device.
#include "platform/win32/audio_output.h"

#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <dsound.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio_looping_buffer.h"
#include "platform/audio_wave_file.h"
#include "platform/host_files.h"
#include "platform/host_message_box.h"
#include "platform/win32/host_window.h"

namespace {

// Buffers mixed in software wherever the driver would put them, heard whichever window has the
// focus, with position notifications and a volume control.
constexpr DWORD kStreamBufferFlags =
    DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_CTRLVOLUME | DSBCAPS_LOCSOFTWARE;
constexpr DWORD kEffectBufferFlags =
    DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME | DSBCAPS_LOCSOFTWARE | DSBCAPS_STATIC;
constexpr std::uint32_t kMaxNotifications = 64;

WAVEFORMATEX ToWaveFormat(const PcmFormat& format) {
  WAVEFORMATEX wave = {};
  wave.wFormatTag = WAVE_FORMAT_PCM;
  wave.nChannels = format.channels;
  wave.nSamplesPerSec = format.samplesPerSec;
  wave.nAvgBytesPerSec = format.avgBytesPerSec;
  wave.nBlockAlign = format.blockAlign;
  wave.wBitsPerSample = format.bitsPerSample;
  return wave;
}

bool PlayableFormat(const PcmFormat& format) {
  return format.formatTag == WAVE_FORMAT_PCM && format.channels != 0 && format.blockAlign != 0 &&
         format.samplesPerSec != 0 && (format.bitsPerSample == 8 || format.bitsPerSample == 16);
}

// A buffer whose memory was taken back (another program took the device) is given it again and
// played; its contents are then the writer's to renew, as the stream worker does every segment.
bool PlayRestoring(IDirectSoundBuffer* buffer, DWORD flags) {
  HRESULT result = buffer->Play(0, 0, flags);
  if (result == DSERR_BUFFERLOST && SUCCEEDED(buffer->Restore())) result = buffer->Play(0, 0, flags);
  return SUCCEEDED(result);
}

// A stream buffer's looping buffer. DirectSound signals a Win32 event at each notification
// position; a relay thread passes every signal on to the stream worker's AudioEvent, so the
// worker and its rules are the same as on every other host.
class DirectSoundBuffer final : public AudioBuffer {
 public:
  explicit DirectSoundBuffer(IDirectSoundBuffer* buffer) : buffer_(buffer) {
    notify_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    quit_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  }
  ~DirectSoundBuffer() override {
    buffer_->Stop();
    if (relay_.joinable()) {
      SetEvent(quit_);
      relay_.join();
    }
    buffer_->Release();
    if (notify_ != nullptr) CloseHandle(notify_);
    if (quit_ != nullptr) CloseHandle(quit_);
  }
  DirectSoundBuffer(const DirectSoundBuffer&) = delete;
  DirectSoundBuffer& operator=(const DirectSoundBuffer&) = delete;

  bool Lock(std::uint32_t offset, std::uint32_t length, void** region) override {
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0;
    DWORD secondBytes = 0;
    HRESULT result = buffer_->Lock(offset, length, &first, &firstBytes, &second, &secondBytes, 0);
    if (result == DSERR_BUFFERLOST && SUCCEEDED(buffer_->Restore())) {
      result = buffer_->Lock(offset, length, &first, &firstBytes, &second, &secondBytes, 0);
    }
    if (FAILED(result)) return false;
    // One region only: a segment never wraps the buffer's end.
    if (second != nullptr || firstBytes != length) {
      buffer_->Unlock(first, firstBytes, second, secondBytes);
      return false;
    }
    *region = first;
    return true;
  }
  void Unlock(void* region, std::uint32_t length) override {
    buffer_->Unlock(region, length, nullptr, 0);
  }
  bool PlayLooping() override {
    return PlayRestoring(buffer_, DSBPLAY_LOOPING);
  }
  bool Stop() override { return SUCCEEDED(buffer_->Stop()); }
  bool SetCurrentPosition(std::uint32_t position) override {
    return SUCCEEDED(buffer_->SetCurrentPosition(position));
  }
  bool GetStatus(std::uint32_t* status) override {
    DWORD raw = 0;
    if (status == nullptr || FAILED(buffer_->GetStatus(&raw))) return false;
    *status = (raw & DSBSTATUS_PLAYING) != 0 ? kAudioStatusPlaying : 0;
    return true;
  }
  bool SetVolume(std::int32_t volume) override { return SUCCEEDED(buffer_->SetVolume(volume)); }
  bool GetVolume(std::int32_t* volume) override {
    LONG raw = 0;
    if (volume == nullptr || FAILED(buffer_->GetVolume(&raw))) return false;
    *volume = raw;
    return true;
  }

  bool SetNotificationPositions(const std::uint32_t* offsets, std::uint32_t count,
                                AudioEvent* event) override {
    if (notify_ == nullptr || quit_ == nullptr || count > kMaxNotifications ||
        (count > 0 && (offsets == nullptr || event == nullptr))) {
      return false;
    }
    IDirectSoundNotify* notify = nullptr;
    if (FAILED(buffer_->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)))) {
      return false;
    }
    DSBPOSITIONNOTIFY positions[kMaxNotifications];
    for (std::uint32_t i = 0; i < count; ++i) {
      positions[i].dwOffset = offsets[i];
      positions[i].hEventNotify = notify_;
    }
    const bool ok = SUCCEEDED(notify->SetNotificationPositions(count, positions));
    notify->Release();
    if (!ok) return false;
    target_.store(event);
    if (!relay_.joinable()) relay_ = std::thread(&DirectSoundBuffer::Relay, this);
    return true;
  }

 private:
  void Relay() {
    const HANDLE handles[2] = {notify_, quit_};
    for (;;) {
      const DWORD which = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
      if (which != WAIT_OBJECT_0) return;  // the quit, or a wait that cannot go on
      AudioEvent* event = target_.load();
      if (event != nullptr) event->Set();
    }
  }

  IDirectSoundBuffer* buffer_;
  HANDLE notify_ = nullptr;
  HANDLE quit_ = nullptr;
  std::atomic<AudioEvent*> target_{nullptr};
  std::thread relay_;
};

// One effect: its whole sound in a static buffer, replayed from the start each time.
class DirectSoundEffect final : public EffectSegment {
 public:
  explicit DirectSoundEffect(IDirectSoundBuffer* buffer) : buffer(buffer) {}
  ~DirectSoundEffect() override {
    buffer->Stop();
    buffer->Release();
  }
  DirectSoundEffect(const DirectSoundEffect&) = delete;
  DirectSoundEffect& operator=(const DirectSoundEffect&) = delete;
  IDirectSoundBuffer* buffer;
};

// The effects' mixer is DirectSound itself: starting an effect stops the one still sounding, so
// one is heard at a time. (DirectMusic, which once played them, plays nothing under Wine.)
class DirectSoundEffects final : public EffectPerformance {
 public:
  explicit DirectSoundEffects(AudioOutput& output) : output_(output) {}
  ~DirectSoundEffects() override { output_.Close(); }

  bool PlaySegment(EffectSegment& segment) override {
    auto* effect = dynamic_cast<DirectSoundEffect*>(&segment);
    if (effect == nullptr) return false;
    if (sounding_ != nullptr && sounding_ != effect) sounding_->buffer->Stop();
    sounding_ = effect;
    IDirectSoundBuffer* buffer = effect->buffer;
    buffer->Stop();
    buffer->SetCurrentPosition(0);
    buffer->SetVolume(volume_);
    return PlayRestoring(buffer, 0);
  }
  bool StopAll() override {
    if (sounding_ != nullptr) sounding_->buffer->Stop();
    sounding_ = nullptr;
    return true;
  }
  bool Unload(EffectSegment& segment) override {
    if (&segment == sounding_) StopAll();
    return true;
  }
  bool SetMasterVolume(std::int32_t volume) override {
    volume_ = volume;
    return true;
  }
  bool CloseDown() override { return StopAll(); }

 private:
  AudioOutput& output_;
  DirectSoundEffect* sounding_ = nullptr;
  LONG volume_ = DSBVOLUME_MAX;
};

class DirectSoundOutput final : public AudioOutput {
 public:
  bool Open() override {
    std::lock_guard<std::mutex> guard(mutex_);
    if (openCount_ > 0) {
      ++openCount_;
      return true;
    }
    IDirectSound8* device = nullptr;
    if (FAILED(DirectSoundCreate8(nullptr, &device, nullptr))) return false;
    // The main window, once it exists, owns the device; before it, the desktop does.
    HWND owner = g_hWnd != nullptr && g_hWnd->hwnd != nullptr ? g_hWnd->hwnd : GetDesktopWindow();
    if (FAILED(device->SetCooperativeLevel(owner, DSSCL_PRIORITY))) {
      device->Release();
      return false;
    }
    device_ = device;
    openCount_ = 1;
    return true;
  }

  void Close() override {
    std::lock_guard<std::mutex> guard(mutex_);
    if (openCount_ == 0 || --openCount_ > 0) return;
    device_->Release();
    device_ = nullptr;
  }

  std::unique_ptr<AudioBuffer> CreateBuffer(std::uint32_t bytes, const PcmFormat& format) override {
    if (bytes == 0 || !PlayableFormat(format)) return nullptr;
    IDirectSoundBuffer* buffer = MakeBuffer(bytes, format, kStreamBufferFlags);
    if (buffer == nullptr) return nullptr;
    return std::make_unique<DirectSoundBuffer>(buffer);
  }

  std::unique_ptr<EffectPerformance> CreatePerformance() override {
    if (!Open()) return nullptr;
    return std::make_unique<DirectSoundEffects>(*this);
  }

  std::unique_ptr<EffectSegment> LoadEffect(const char* path) override {
    if (path == nullptr) return nullptr;
    std::vector<std::uint8_t> file;
    WaveFileSound sound;
    char why[128];
    if (!LoadWaveFile(path, file, sound, why, sizeof why)) {
      std::fprintf(stderr, "%s: %s\n", path, why);
      return nullptr;
    }
    const std::uint32_t bytes = sound.dataBytes;
    IDirectSoundBuffer* buffer = MakeBuffer(bytes, sound.format, kEffectBufferFlags);
    if (buffer == nullptr) return nullptr;
    void* region = nullptr;
    DWORD regionBytes = 0;
    if (FAILED(buffer->Lock(0, bytes, &region, &regionBytes, nullptr, nullptr, 0)) ||
        regionBytes != bytes) {
      buffer->Release();
      return nullptr;
    }
    std::memcpy(region, file.data() + sound.dataOffset, bytes);
    buffer->Unlock(region, regionBytes, nullptr, 0);
    return std::make_unique<DirectSoundEffect>(buffer);
  }

 private:
  IDirectSoundBuffer* MakeBuffer(std::uint32_t bytes, const PcmFormat& format, DWORD flags) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (device_ == nullptr) return nullptr;
    WAVEFORMATEX wave = ToWaveFormat(format);
    DSBUFFERDESC description = {};
    description.dwSize = sizeof description;
    description.dwFlags = flags;
    description.dwBufferBytes = bytes;
    description.lpwfxFormat = &wave;
    IDirectSoundBuffer* buffer = nullptr;
    if (FAILED(device_->CreateSoundBuffer(&description, &buffer, nullptr))) return nullptr;
    return buffer;
  }

  std::mutex mutex_;  // the device and its open count
  IDirectSound8* device_ = nullptr;
  int openCount_ = 0;
};

// Without a device: buffers that take what is written and never play it on (so the music's
// worker sleeps and the music counts as playing), effects that are loaded and never heard.
class SilentEffect final : public EffectSegment {};

class SilentEffects final : public EffectPerformance {
 public:
  bool PlaySegment(EffectSegment&) override { return true; }
};

class SilentOutput final : public AudioOutput {
 public:
  bool Open() override { return true; }
  void Close() override {}
  std::unique_ptr<AudioBuffer> CreateBuffer(std::uint32_t bytes, const PcmFormat& format) override {
    if (bytes == 0 || !PlayableFormat(format)) return nullptr;
    return std::make_unique<LoopingPcmBuffer>(bytes, format);
  }
  std::unique_ptr<EffectPerformance> CreatePerformance() override {
    return std::make_unique<SilentEffects>();
  }
  std::unique_ptr<EffectSegment> LoadEffect(const char* path) override {
    // The file must be there, as for the real loader: a missing one is still said.
    std::FILE* file = path != nullptr ? OpenGameFile(path) : nullptr;
    if (file == nullptr) return nullptr;
    std::fclose(file);
    return std::make_unique<SilentEffect>();
  }
};

// DirectSound says whether there is a device only when asked for one.
bool DirectSoundHasDevice(AudioOutput& output) {
  if (!output.Open()) return false;
  output.Close();
  return true;
}

}  // namespace

AudioOutput& GetWin32AudioOutput() {
  static AudioOutput* output = nullptr;
  if (output == nullptr) {
    auto* directSound = new DirectSoundOutput;
    if (DirectSoundHasDevice(*directSound)) {
      output = directSound;
    } else {
      delete directSound;
      output = new SilentOutput;
      ShowMessageBox("サウンドデバイスが見つかりません。音なしで続けます。", "Quolva");
    }
  }
  return *output;
}
