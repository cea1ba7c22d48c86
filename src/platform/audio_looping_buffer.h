// audio_looping_buffer.h -- a looping PCM buffer in memory with a play cursor and notifications.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/audio_output.h"

// The buffer logic every output shares: what the cursor plays, where it wraps and which
// notifications it passes. The output decides when and how much is played (Consume).
class LoopingPcmBuffer : public AudioBuffer {
 public:
  LoopingPcmBuffer(std::uint32_t bytes, const PcmFormat& format);

  bool Lock(std::uint32_t offset, std::uint32_t length, void** region) override;
  void Unlock(void* region, std::uint32_t length) override;
  bool PlayLooping() override;
  bool Stop() override;
  bool SetCurrentPosition(std::uint32_t position) override;
  bool GetStatus(std::uint32_t* status) override;
  bool SetVolume(std::int32_t volume) override;
  bool GetVolume(std::int32_t* volume) override;
  bool SetNotificationPositions(const std::uint32_t* offsets, std::uint32_t count,
                                AudioEvent* event) override;

  // Called by the output as it plays: copies up to bytes from the cursor into out (null just
  // skips them), wrapping as needed, advances the cursor and sets the event of every position
  // reached. Returns the bytes played: 0 while stopped.
  std::uint32_t Consume(std::uint8_t* out, std::uint32_t bytes);

  std::uint32_t Cursor();
  bool IsPlaying();
  std::int32_t Volume();
  std::vector<std::uint32_t> NotificationPositions();
  const PcmFormat& Format() const { return m_format; }
  std::uint32_t Size() const { return static_cast<std::uint32_t>(m_data.size()); }

 private:
  const PcmFormat m_format;
  std::vector<std::uint8_t> m_data;  // written through Lock, read by Consume: never resized
  std::mutex m_mutex;                // guards everything below
  std::uint32_t m_cursor = 0;
  bool m_playing = false;
  bool m_locked = false;
  std::int32_t m_volume = kAudioVolumeMax;
  std::vector<std::uint32_t> m_notifyOffsets;
  AudioEvent* m_notifyEvent = nullptr;
};
