// headless/audio_output.h -- the sound output without a device: tests move the play cursor
// themselves.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio_looping_buffer.h"
#include "platform/audio_output.h"

class HeadlessAudioOutput;

// Plays only when told: Advance moves the cursor as a device consuming bytes would.
class HeadlessAudioBuffer : public LoopingPcmBuffer {
 public:
  HeadlessAudioBuffer(HeadlessAudioOutput& output, std::uint32_t bytes, const PcmFormat& format);
  ~HeadlessAudioBuffer() override;
  // Plays bytes (into out when not null); returns how many were played, 0 while stopped.
  std::uint32_t Advance(std::uint32_t bytes, std::uint8_t* out = nullptr) {
    return Consume(out, bytes);
  }

 private:
  HeadlessAudioOutput& m_output;
};

// A loaded effect: only its file name.
class HeadlessEffectSegment : public EffectSegment {
 public:
  explicit HeadlessEffectSegment(std::string path) : path(std::move(path)) {}
  std::string path;
};

// Records what a mixer would have done; one effect sounds at a time.
class HeadlessEffectPerformance : public EffectPerformance {
 public:
  explicit HeadlessEffectPerformance(HeadlessAudioOutput& output) : m_output(output) {}
  ~HeadlessEffectPerformance() override;
  bool PlaySegment(EffectSegment& segment) override;
  bool Download(EffectSegment& segment) override;
  bool StopAll() override;
  bool Unload(EffectSegment& segment) override;
  bool CloseDown() override;

  const EffectSegment* sounding = nullptr;  // the effect heard now
  std::vector<std::string> played;          // path of every effect started
  int downloads = 0;
  int unloads = 0;
  bool closedDown = false;

 private:
  HeadlessAudioOutput& m_output;
};

class HeadlessAudioOutput : public AudioOutput {
 public:
  bool Open() override;
  void Close() override;
  std::unique_ptr<AudioBuffer> CreateBuffer(std::uint32_t bytes,
                                            const PcmFormat& format) override;
  std::unique_ptr<EffectPerformance> CreatePerformance() override;
  std::unique_ptr<EffectSegment> LoadEffect(const char* path) override;
  bool RunsWorkerThreads() const override { return workerThreads; }

  // What tests arrange and inspect. A failing open makes every set-up fail.
  bool failOpen = false;
  bool workerThreads = true;  // false: stands for a browser, whose frame refills the buffers
  bool failCreateBuffer = false;
  int openCount = 0;                         // Opens not yet matched by a Close
  std::vector<HeadlessAudioBuffer*> buffers;  // live buffers, oldest first

 private:
  friend class HeadlessAudioBuffer;
};
