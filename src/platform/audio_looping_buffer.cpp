// audio_looping_buffer.cpp -- play cursor, wrap and notifications of an in-memory looping buffer.
#include "platform/audio_looping_buffer.h"

#include <algorithm>
#include <cstring>

// Holds a ring of PCM bytes that a writer fills through Lock and an output drains through Consume,
// which copies from the cursor, wraps it and sets the event of each position it reaches. The
// constructor fills 8-bit buffers with 0x80, the midpoint of unsigned samples, and others with 0,
// so a fresh buffer plays silence. One mutex guards the cursor, flags, volume and positions, but
// it is not held between Lock and Unlock, so playing goes on while the writer copies. Notification
// positions have to be set before PlayLooping or after Stop.
LoopingPcmBuffer::LoopingPcmBuffer(std::uint32_t bytes, const PcmFormat& format)
    : m_format(format), m_data(bytes, format.bitsPerSample == 8 ? 0x80 : 0) {}

bool LoopingPcmBuffer::Lock(std::uint32_t offset, std::uint32_t length, void** region) {
  std::lock_guard<std::mutex> guard(m_mutex);
  // Subtracting from the size, after offset is known to lie below it, avoids the overflow that
  // offset + length could have. In a 1000-byte buffer, offset 900 allows a length of at most 100.
  if (region == nullptr || m_locked || length == 0 || offset >= m_data.size() ||
      length > m_data.size() - offset) {
    return false;
  }
  // This flag refuses a second Lock until Unlock clears it; Consume does not look at it.
  m_locked = true;
  *region = m_data.data() + offset;
  return true;
}

void LoopingPcmBuffer::Unlock(void* /*region*/, std::uint32_t /*length*/) {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_locked = false;
}

bool LoopingPcmBuffer::PlayLooping() {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_playing = true;
  return true;
}

bool LoopingPcmBuffer::Stop() {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_playing = false;
  return true;
}

bool LoopingPcmBuffer::SetCurrentPosition(std::uint32_t position) {
  std::lock_guard<std::mutex> guard(m_mutex);
  // Consume subtracts the cursor from the size, so the cursor has to stay below it. Moving it here
  // sets no event.
  if (position >= m_data.size()) {
    return false;
  }
  m_cursor = position;
  return true;
}

bool LoopingPcmBuffer::GetStatus(std::uint32_t* status) {
  if (status == nullptr) {
    return false;
  }
  std::lock_guard<std::mutex> guard(m_mutex);
  *status = m_playing ? kAudioStatusPlaying : 0;
  return true;
}

bool LoopingPcmBuffer::SetVolume(std::int32_t volume) {
  if (volume < kAudioVolumeMin || volume > kAudioVolumeMax) {
    return false;
  }
  std::lock_guard<std::mutex> guard(m_mutex);
  m_volume = volume;
  return true;
}

bool LoopingPcmBuffer::GetVolume(std::int32_t* volume) {
  if (volume == nullptr) {
    return false;
  }
  std::lock_guard<std::mutex> guard(m_mutex);
  *volume = m_volume;
  return true;
}

bool LoopingPcmBuffer::SetNotificationPositions(const std::uint32_t* offsets,
                                                std::uint32_t count, AudioEvent* event) {
  if ((count > 0 && (offsets == nullptr || event == nullptr))) {
    return false;
  }
  // Every offset is checked before anything is stored, so a refused call leaves the earlier
  // positions in place. A count of 0 clears them.
  for (std::uint32_t i = 0; i < count; ++i) {
    if (offsets[i] >= m_data.size()) {
      return false;
    }
  }
  std::lock_guard<std::mutex> guard(m_mutex);
  if (m_playing) {
    return false;  // as the original device: positions are set on a stopped buffer
  }
  m_notifyOffsets.assign(offsets, offsets + count);
  m_notifyEvent = event;
  return true;
}

std::uint32_t LoopingPcmBuffer::Consume(std::uint8_t* out, std::uint32_t bytes) {
  std::lock_guard<std::mutex> guard(m_mutex);
  if (!m_playing || m_data.empty()) {
    return 0;
  }
  const auto size = static_cast<std::uint32_t>(m_data.size());
  std::uint32_t played = 0;
  while (played < bytes) {
    const std::uint32_t start = m_cursor;
    // Each pass stops at the buffer's end. With 1000 bytes, the cursor at 900 and 300 requested,
    // the first pass plays 100 and wraps to 0, the second plays 200.
    const std::uint32_t n = std::min(bytes - played, size - start);
    if (out != nullptr) {
      std::memcpy(out + played, m_data.data() + start, n);
    }
    played += n;
    const std::uint32_t end = start + n;  // at most size: the cursor wraps below
    m_cursor = end == size ? 0 : end;
    // A position is reached when the cursor moves onto or over it: (start, end], where the
    // wrap to 0 reaches offset 0.
    for (const std::uint32_t offset : m_notifyOffsets) {
      if ((offset > start && offset <= end) || (offset == 0 && end == size)) {
        // Set takes the shared event lock while this buffer's mutex is held, so code holding the
        // event lock must not call into a buffer.
        m_notifyEvent->Set();
      }
    }
  }
  return played;
}

std::uint32_t LoopingPcmBuffer::Cursor() {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_cursor;
}

bool LoopingPcmBuffer::IsPlaying() {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_playing;
}

std::int32_t LoopingPcmBuffer::Volume() {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_volume;
}

std::vector<std::uint32_t> LoopingPcmBuffer::NotificationPositions() {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_notifyOffsets;
}
