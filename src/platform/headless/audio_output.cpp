// headless/audio_output.cpp -- the device-less output: buffers, effect mixer and loader for tests.
#include "platform/headless/audio_output.h"

#include <algorithm>
#include <cstdio>

#include "platform/host_files.h"

// Stands in for a sound device by recording calls and keeping counts. Each buffer enters itself in
// the output's list when built and leaves it when destroyed, while a mixer made by
// CreatePerformance holds one Open until its destructor closes it. Buffers and mixers keep a
// reference to the output, so it must outlive them.
HeadlessAudioBuffer::HeadlessAudioBuffer(HeadlessAudioOutput& output, std::uint32_t bytes,
                                         const PcmFormat& format)
    : LoopingPcmBuffer(bytes, format), m_output(output) {
  m_output.buffers.push_back(this);
}

HeadlessAudioBuffer::~HeadlessAudioBuffer() {
  auto& list = m_output.buffers;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// CloseDown leaves the open count alone; only destruction gives the Open back.
HeadlessEffectPerformance::~HeadlessEffectPerformance() { m_output.Close(); }

bool HeadlessEffectPerformance::PlaySegment(EffectSegment& segment) {
  sounding = &segment;
  const auto* headless = dynamic_cast<const HeadlessEffectSegment*>(&segment);
  // A segment of another type is logged as an empty string, so played still gains one entry per
  // call.
  played.push_back(headless != nullptr ? headless->path : std::string());
  return true;
}

bool HeadlessEffectPerformance::Download(EffectSegment& /*segment*/) {
  ++downloads;
  return true;
}

bool HeadlessEffectPerformance::StopAll() {
  sounding = nullptr;
  return true;
}

bool HeadlessEffectPerformance::Unload(EffectSegment& segment) {
  // Unloading a segment that is not the one sounding leaves the current effect playing.
  if (sounding == &segment) {
    sounding = nullptr;
  }
  ++unloads;
  return true;
}

bool HeadlessEffectPerformance::CloseDown() {
  sounding = nullptr;
  closedDown = true;
  return true;
}

bool HeadlessAudioOutput::Open() {
  if (failOpen) {
    return false;
  }
  ++openCount;
  return true;
}

void HeadlessAudioOutput::Close() {
  // A surplus Close leaves the count at 0, so the next Open still brings it to 1.
  if (openCount > 0) {
    --openCount;
  }
}

std::unique_ptr<AudioBuffer> HeadlessAudioOutput::CreateBuffer(std::uint32_t bytes,
                                                               const PcmFormat& format) {
  // Buffers can be made only while at least one Open is outstanding.
  if (failCreateBuffer || openCount == 0 || bytes == 0 || format.blockAlign == 0) {
    return nullptr;
  }
  return std::make_unique<HeadlessAudioBuffer>(*this, bytes, format);
}

std::unique_ptr<EffectPerformance> HeadlessAudioOutput::CreatePerformance() {
  if (!Open()) {
    return nullptr;
  }
  return std::make_unique<HeadlessEffectPerformance>(*this);
}

std::unique_ptr<EffectSegment> HeadlessAudioOutput::LoadEffect(const char* path) {
  // The file must exist, as for the real loader; its contents do not matter here.
  std::FILE* file = path != nullptr ? OpenGameFile(path) : nullptr;
  // A null path ends here as well, so the string below is never built from null.
  if (file == nullptr) {
    return nullptr;
  }
  std::fclose(file);
  return std::make_unique<HeadlessEffectSegment>(path);
}
