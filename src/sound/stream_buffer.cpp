// stream_buffer.cpp -- the streaming buffer: sizing, pre-fill, refill worker and stop at the end.
#include "sound/stream_buffer.h"

#include <cstring>
#include <system_error>

#include "platform/host_message_box.h"

// Defined before the table so that it is destroyed after every stream buffer.
CDirectSound g_directSound;
CStreamSoundBuffer g_streamBuffer[kStreamBufferCount];

CDirectSound::~CDirectSound() {
  if (m_device != nullptr) {
    m_device->Close();
  }
}

bool CDirectSound::Create(AudioOutput* output) {
  if (output == nullptr || !output->Open()) {
    return false;
  }
  if (m_device != nullptr) {
    m_device->Close();
  }
  m_device = output;
  return true;
}

bool InitDirectSound() {
  if (!g_directSound.Create(g_pAudioOutput)) {
    ShowMessageBox("DirectSoundの初期化に失敗", "");
    return false;
  }
  return true;
}

CStreamSoundBuffer::~CStreamSoundBuffer() { Release(); }

void CStreamSoundBuffer::Release() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_buffer != nullptr) {
      m_buffer->Stop();
      m_buffer.reset();  // from here on a waking worker sees the buffer gone and ends
    }
  }
  if (m_stopEvent != nullptr) {
    m_stopEvent->Set();
  }
  if (m_worker.joinable()) {
    m_worker.join();
  }
  m_servedFromFrame = false;
  m_stopEvent.reset();
  m_notifyEvent.reset();
  m_reader.reset();
  m_bufferSize = 0;
  m_segmentSize = 0;
  m_writePosition = 0;
  m_sourcePosition = 0;
  m_loopStart = 0;
  m_loopEnd = 0;
  m_endPosition = 0;
  m_loopCount = 0;
  m_pending = 0;
}

bool CStreamSoundBuffer::Create(CDirectSound& device, std::shared_ptr<CWaveReader> reader) {
  // Every initialisation makes entry 0 again: the previous worker, buffer and reader go first,
  // or each restart would leave a thread, a buffer and an open file behind.
  Release();
  AudioOutput* output = device.GetDevice();
  if (output == nullptr || reader == nullptr) {
    return false;
  }
  const PcmFormat format = reader->GetFormat();
  const std::uint32_t align = format.blockAlign;
  const std::uint32_t rate = format.samplesPerSec;
  if (align == 0) {
    return false;  // no whole frame to align to; every position below divides by it
  }
  const std::uint32_t segment = StreamSegmentBytes(align, rate);
  if (segment == 0) {
    return false;
  }
  const std::uint32_t size = kStreamSegmentCount * segment;

  std::unique_ptr<AudioBuffer> buffer = output->CreateBuffer(size, format);
  if (buffer == nullptr) {
    return false;
  }
  auto notifyEvent = std::make_unique<AudioEvent>();
  auto stopEvent = std::make_unique<AudioEvent>();
  std::uint32_t positions[kStreamSegmentCount];
  for (std::uint32_t k = 1; k < kStreamSegmentCount; ++k) {
    positions[k - 1] = k * segment;
  }
  positions[kStreamSegmentCount - 1] = size - 1;  // the last byte: the wrap itself is not seen
  if (!buffer->SetNotificationPositions(positions, kStreamSegmentCount, notifyEvent.get())) {
    return false;
  }

  m_reader = std::move(reader);
  m_buffer = std::move(buffer);
  m_bufferSize = size;
  m_format = format;
  m_notifyEvent = std::move(notifyEvent);
  m_stopEvent = std::move(stopEvent);
  m_segmentSize = segment;
  if (!output->RunsWorkerThreads()) {
    m_servedFromFrame = true;
    return true;
  }
  try {
    m_worker = std::thread(&CStreamSoundBuffer::StreamWorker, this);
  } catch (const std::system_error&) {
    return false;  // the buffer stays until destruction; nothing will refill it
  }
  return true;
}

bool CStreamSoundBuffer::Play() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_buffer == nullptr) {
    return false;
  }
  m_buffer->Stop();
  m_buffer->SetCurrentPosition(0);
  m_reader->Seek(0);
  const std::uint32_t align = m_format.blockAlign;
  m_writePosition = 0;
  m_sourcePosition = 0;
  m_loopStart = m_reader->GetLoopStart() * align;
  m_loopEnd = m_reader->GetLoopEnd() * align;
  m_endPosition = m_reader->GetLength() * align;
  m_loopCount = m_reader->GetLoopCount();
  m_pending = 0;
  for (std::uint32_t i = 0; i < kStreamPrefillSegments; ++i) {
    FillSegment();
  }
  return m_buffer->PlayLooping();
}

bool CStreamSoundBuffer::Stop() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_buffer != nullptr && m_buffer->Stop();
}

bool CStreamSoundBuffer::IsPlaying() {
  std::lock_guard<std::mutex> guard(m_lock);
  std::uint32_t status = 0;
  return m_buffer != nullptr && m_buffer->GetStatus(&status) &&
         (status & kAudioStatusPlaying) != 0;
}

bool CStreamSoundBuffer::SetVolume(std::int32_t volume) {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_buffer != nullptr && m_buffer->SetVolume(volume);
}

bool CStreamSoundBuffer::GetVolume(std::int32_t* volume) {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_buffer != nullptr && m_buffer->GetVolume(volume);
}

bool CStreamSoundBuffer::FillSegment() {
  void* region = nullptr;
  if (m_buffer == nullptr || !m_buffer->Lock(m_writePosition, m_segmentSize, &region)) {
    return false;
  }
  auto* out = static_cast<std::uint8_t*>(region);
  const std::uint32_t align = m_format.blockAlign;
  std::uint32_t filled = 0;
  while (filled < m_segmentSize) {
    if (m_loopCount != 0 && (m_sourcePosition == m_loopEnd || m_reader->IsEnd())) {
      if (m_loopStart >= m_loopEnd) {
        if (m_loopCount <= 0) {
          break;
        }
        m_loopCount = 0;
      }
      if (!m_reader->Seek(m_loopStart / align)) {
        break;
      }
      m_sourcePosition = m_loopStart;
      if (m_loopCount > 0) {
        --m_loopCount;
      }
    }
    const std::uint32_t limit = m_loopCount != 0 ? m_loopEnd : m_endPosition;
    const std::uint32_t toLimit = limit - m_sourcePosition;
    const std::uint32_t room = m_segmentSize - filled;
    const std::uint32_t n = toLimit < room ? toLimit : room;
    if (n == 0) {
      break;
    }
    if (m_loopCount == 0 && m_reader->IsEnd()) {
      break;
    }
    std::uint32_t got = 0;
    if (!m_reader->Read(out + filled, n, &got)) {
      break;
    }
    // A read that delivers nothing must end the segment: on a looping sound whose reader ends
    // at the loop start, going round again would spin here forever under the lock.
    if (got == 0) {
      break;
    }
    m_sourcePosition += got;
    filled += got;
  }
  if (filled > 0) {
    ++m_pending;
  }
  if (filled < m_segmentSize) {
    std::memset(out + filled, m_format.bitsPerSample == 8 ? 0x80 : 0, m_segmentSize - filled);
  }
  m_buffer->Unlock(region, m_segmentSize);
  m_writePosition += m_segmentSize;
  if (m_writePosition >= m_bufferSize) {
    m_writePosition -= m_bufferSize;
  }
  return true;
}

void CStreamSoundBuffer::StreamWorker(CStreamSoundBuffer* self) {
  // The events live until this thread has been joined.
  AudioEvent& notifyEvent = *self->m_notifyEvent;
  AudioEvent& stopEvent = *self->m_stopEvent;
  for (;;) {
    if (WaitForEither(notifyEvent, stopEvent) != 0) {
      return;
    }
    std::lock_guard<std::mutex> guard(self->m_lock);
    if (!self->RefillAfterNotification()) {
      return;
    }
  }
}

bool CStreamSoundBuffer::RefillAfterNotification() {
  if (m_buffer == nullptr) {
    return false;
  }
  if (m_pending > 0) {
    --m_pending;
  }
  if (m_pending == 0 && m_loopCount == 0 && m_sourcePosition == m_endPosition) {
    m_buffer->Stop();  // the last segment holding sound has been heard
  }
  if (m_pending < static_cast<std::int32_t>(kStreamPrefillSegments)) {
    FillSegment();
  }
  ++m_handledNotifications;
  return true;
}

void CStreamSoundBuffer::ServeNotificationsFromFrame() {
  // Set and cleared only on the game thread (Create, Release), which is this one; a buffer with a
  // worker costs the frame no lock.
  if (!m_servedFromFrame) {
    return;
  }
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_notifyEvent == nullptr) {
    return;
  }
  // The output plays on a small stretch a frame, far less than a segment, so a frame sees at most
  // one notification, as the worker would.
  if (TakeSignal(*m_notifyEvent)) {
    RefillAfterNotification();
  }
}

void ServeStreamBuffersFromFrame() {
  for (CStreamSoundBuffer& buffer : g_streamBuffer) {
    buffer.ServeNotificationsFromFrame();
  }
}

std::uint32_t CStreamSoundBuffer::GetSegmentSize() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_segmentSize;
}

std::uint32_t CStreamSoundBuffer::GetHandledNotifications() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_handledNotifications;
}
