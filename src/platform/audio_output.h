// audio_output.h -- the program's one sound output: looping PCM buffers and the effect mixer.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/audio_effects.h"
#include "platform/audio_event.h"
#include "platform/audio_format.h"

inline constexpr std::uint32_t kAudioStatusPlaying = 1;
inline constexpr std::int32_t kAudioVolumeMin = -10000;  // hundredths of a dB: silent
inline constexpr std::int32_t kAudioVolumeMax = 0;       // no attenuation

// A looping buffer of PCM in its own format, played by the output from its play cursor.
// Main and worker threads call it (under the owning stream buffer's lock); the output's mixing
// thread reads it concurrently, so each implementation guards its own state.
class AudioBuffer {
 public:
  virtual ~AudioBuffer() = default;
  // One writable region of length bytes at offset; it never wraps. The region is written
  // while the cursor plays elsewhere in the buffer.
  virtual bool Lock(std::uint32_t offset, std::uint32_t length, void** region) = 0;
  virtual void Unlock(void* region, std::uint32_t length) = 0;
  // Starts playing from the cursor, wrapping at the end of the buffer.
  virtual bool PlayLooping() = 0;
  virtual bool Stop() = 0;
  virtual bool SetCurrentPosition(std::uint32_t position) = 0;
  // kAudioStatusPlaying is set while the buffer plays.
  virtual bool GetStatus(std::uint32_t* status) = 0;
  virtual bool SetVolume(std::int32_t volume) = 0;
  virtual bool GetVolume(std::int32_t* volume) = 0;
  // Replaces the notification positions: event is set each time the cursor reaches or passes
  // one of offsets (each below the buffer size). The event must outlive the buffer's playing.
  virtual bool SetNotificationPositions(const std::uint32_t* offsets, std::uint32_t count,
                                        AudioEvent* event) = 0;
};

// The shared device. Whichever set-up comes first opens it; each Open is matched by a Close,
// and the device closes with the last.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  virtual bool Open() = 0;
  virtual void Close() = 0;
  // Needs the device open; null when the format or size is unusable.
  virtual std::unique_ptr<AudioBuffer> CreateBuffer(std::uint32_t bytes,
                                                    const PcmFormat& format) = 0;
  // The effect mixer on the open device; it holds one Open of its own until destroyed.
  // Null when the device cannot be opened.
  virtual std::unique_ptr<EffectPerformance> CreatePerformance() = 0;
  // Loads a wav file (a path as given, relative to the current directory); null on failure.
  virtual std::unique_ptr<EffectSegment> LoadEffect(const char* path) = 0;
  // Whether a stream buffer's refills may run on a worker thread of their own. A host without
  // threads (a browser) says no, and the frame serves the buffer's notifications instead.
  virtual bool RunsWorkerThreads() const { return true; }
};

// Set by the program entry before the sound set-ups run (the SDL output in the game, a headless
// one in tests); not owned. Null means no sound: every set-up fails with its message.
inline AudioOutput* g_pAudioOutput = nullptr;
