// frame_pacer.h -- keeps frames to at most 60 a second where nothing else paces them.
#pragma once

#include <cstdint>

// Every speed of the game is per frame: the game was made for a 60 Hz display whose vsync
// paced it. Without vsync (a virtual display, the software renderer) or on a faster display
// the game would run too fast, so frames are held to this interval on average.
inline constexpr std::uint64_t kFrameIntervalMicros = 16667;
// Frames this little ahead of their slot count as on time (a display's own 60 Hz pacing).
inline constexpr std::uint64_t kVsyncJitterMicros = 500;

// A frame that ends later than the next frame's slot (beyond the jitter) holds the next one a
// whole interval, so the late frame stays on screen as long as any other, and the schedule
// starts again from it rather than bursting to catch up.
struct FramePacer {
  std::uint64_t nextFrameAt = 0;  // 0: no frame yet
};

// The message loop's schedule (ReadMicroseconds time); tests set it to start afresh.
extern FramePacer g_framePacer;

// After a frame, at time now: microseconds to wait before the next frame may start; advances
// the schedule. With a 60 Hz vsync the frames already keep the schedule and the wait stays 0
// (or within the clock's jitter).
std::uint64_t NextFrameWait(FramePacer& pacer, std::uint64_t now);

// Before a frame, at time now: whether the wait NextFrameWait gave after the last frame is
// over (within the jitter, as the blocking loop's whole-millisecond sleep would round it).
// True before the first frame.
bool FrameIsDue(const FramePacer& pacer, std::uint64_t now);

// Called by the blocking loop step after each frame's 1 ms yield: sleeps out NextFrameWait.
void PaceFrame();

// Called by the loop step that may not block (a browser's animation-frame callback), which
// asks instead of sleeping: before a frame, whether g_framePacer lets it start now...
bool FrameSlotReached();
// ...and after the frame, the schedule advanced as PaceFrame advances it, without the sleep.
void ScheduleNextFrame();
