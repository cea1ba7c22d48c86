// stream_buffer.h -- the sound device holder and the streaming buffer that plays a wave reader.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/audio_event.h"
#include "platform/audio_output.h"
#include "sound/wave_reader.h"

inline constexpr std::uint32_t kStreamSegmentCount = 16;
inline constexpr std::uint32_t kStreamPrefillSegments = 15;
inline constexpr int kStreamBufferCount = 50;

// The unit a stream buffer is filled in: about 3/16 of a second, never splitting a frame. A sound
// that is not a whole number of segments long is padded with silence up to the next one.
constexpr std::uint32_t StreamSegmentBytes(std::uint32_t blockAlign, std::uint32_t samplesPerSec) {
  std::uint32_t segment = (blockAlign * samplesPerSec * 3) >> 4;
  if (blockAlign != 0 && segment % blockAlign != 0) segment += blockAlign - segment % blockAlign;
  return segment;
}

// Holds the program's sound device: an open use of the output, given back on destruction.
class CDirectSound {
 public:
  CDirectSound() = default;
  CDirectSound(const CDirectSound&) = delete;
  CDirectSound& operator=(const CDirectSound&) = delete;
  virtual ~CDirectSound();

  // Opens the output for the holder, letting go of any device held before; on failure the
  // holder is unchanged.
  bool Create(AudioOutput* output);
  // Null while there is no device.
  AudioOutput* GetDevice() const { return m_device; }

 private:
  AudioOutput* m_device = nullptr;
};

// A playable sound. Results are true when the device call succeeded.
class CSoundBuffer {
 public:
  virtual ~CSoundBuffer() = default;
  // (Re)starts the sound from its beginning.
  virtual bool Play() = 0;
  virtual bool Stop() = 0;
  virtual bool IsPlaying() = 0;
  // Hundredths of a decibel, 0 = full volume.
  virtual bool SetVolume(std::int32_t volume) = 0;
  virtual bool GetVolume(std::int32_t* volume) = 0;
};

// Plays a reader of any length through one looping buffer of 16 segments, refilled one segment
// per position notification by its own worker thread. Main thread: Create, the CSoundBuffer
// operations, destruction; the worker only refills and stops at the end of the sound.
class CStreamSoundBuffer : public CSoundBuffer {
 public:
  CStreamSoundBuffer() = default;
  CStreamSoundBuffer(const CStreamSoundBuffer&) = delete;
  CStreamSoundBuffer& operator=(const CStreamSoundBuffer&) = delete;
  ~CStreamSoundBuffer() override;

  // Makes the buffer for reader's format and starts the worker; the buffer is not playing yet.
  // An entry that holds a buffer already is first emptied as destruction would empty it.
  bool Create(CDirectSound& device, std::shared_ptr<CWaveReader> reader);

  bool Play() override;
  bool Stop() override;
  bool IsPlaying() override;
  bool SetVolume(std::int32_t volume) override;
  bool GetVolume(std::int32_t* volume) override;

  // Fills the segment at the write position from the reader; the lock must be held.
  bool FillSegment();
  // The worker thread's body: a wait for each notification, then RefillAfterNotification.
  static void StreamWorker(CStreamSoundBuffer* self);
  // What one notification brings, the lock held: a segment has been played, so the end of the
  // sound stops the buffer and the next segment is filled. False when the buffer is gone.
  bool RefillAfterNotification();
  // Where the output runs no worker threads, called from the frame: serves every notification
  // signalled since the last call, as the worker would have. Nothing for a buffer with a worker.
  void ServeNotificationsFromFrame();

  // For tests: the segment size (0 before Create) and how many notifications the worker has
  // handled so far, so a test can wait for a refill before it plays on.
  std::uint32_t GetSegmentSize();
  std::uint32_t GetHandledNotifications();

 private:
  // Stops and drops the buffer, ends the worker, lets go of the events and the reader.
  void Release();

  std::mutex m_lock;
  std::shared_ptr<CWaveReader> m_reader;
  std::unique_ptr<AudioBuffer> m_buffer;
  std::uint32_t m_bufferSize = 0;
  std::uint32_t m_segmentSize = 0;
  std::unique_ptr<AudioEvent> m_notifyEvent;
  std::unique_ptr<AudioEvent> m_stopEvent;
  PcmFormat m_format{};
  std::thread m_worker;
  bool m_servedFromFrame = false;  // no worker: the frame serves the notifications
  std::uint32_t m_writePosition = 0;
  std::uint32_t m_sourcePosition = 0;
  std::uint32_t m_loopStart = 0;
  std::uint32_t m_loopEnd = 0;
  std::uint32_t m_endPosition = 0;
  std::int32_t m_loopCount = 0;
  std::int32_t m_pending = 0;
  std::uint32_t m_handledNotifications = 0;
};

// The device holder, emptied at exit only after every stream buffer.
extern CDirectSound g_directSound;
// Entry 0 plays the music; the others stay empty.
extern CStreamSoundBuffer g_streamBuffer[kStreamBufferCount];

// Called by the play frame (KeepMusicPlaying): every stream buffer without a worker serves its
// notifications.
void ServeStreamBuffersFromFrame();

// Program entry, after InitDirectMusic: opens the device on g_pAudioOutput. On failure shows
// "DirectSoundの初期化に失敗" (empty caption) and the game goes on without music.
bool InitDirectSound();
