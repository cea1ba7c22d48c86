// frame_pacer.cpp -- the 60-frames-a-second ceiling of the message loop.
#include "app/frame_pacer.h"

#include "app/main_window.h"
#include "platform/host_clock.h"

FramePacer g_framePacer;

std::uint64_t NextFrameWait(FramePacer& pacer, std::uint64_t now) {
  if (pacer.nextFrameAt == 0) {
    pacer.nextFrameAt = now + kFrameIntervalMicros;
    return 0;
  }
  const std::uint64_t slot = pacer.nextFrameAt;
  if (now > slot + kVsyncJitterMicros) {
    // A late frame (a clear waiting for the score server, a slow machine) has only just been
    // shown; the next one at once would replace it within milliseconds (a clear's big pop
    // flashed for 3 ms). As a display's retrace would, keep it up a whole period and start the
    // schedule again from it.
    pacer.nextFrameAt = now + 2 * kFrameIntervalMicros;
    return kFrameIntervalMicros;
  }
  if (now < slot && slot - now <= kVsyncJitterMicros) {
    // A 60 Hz vsync brings frames a hair before a 1/60 s schedule; waiting that out would pile
    // up frame after frame until a refresh is missed. Start the schedule again from here.
    pacer.nextFrameAt = now + kFrameIntervalMicros;
    return 0;
  }
  pacer.nextFrameAt += kFrameIntervalMicros;
  return now < slot ? slot - now : 0;
}

bool FrameIsDue(const FramePacer& pacer, std::uint64_t now) {
  // NextFrameWait leaves the schedule one interval past the slot it gave the next frame.
  return pacer.nextFrameAt == 0 ||
         now + kVsyncJitterMicros + kFrameIntervalMicros >= pacer.nextFrameAt;
}

void PaceFrame() {
  const std::uint64_t wait = NextFrameWait(g_framePacer, ReadMicroseconds());
  // Rounded to whole milliseconds; the schedule, not each wait, keeps the average.
  const unsigned milliseconds = static_cast<unsigned>((wait + 500) / 1000);
  if (milliseconds > 0) g_pEvents->Sleep(milliseconds);
}

bool FrameSlotReached() { return FrameIsDue(g_framePacer, ReadMicroseconds()); }

void ScheduleNextFrame() { NextFrameWait(g_framePacer, ReadMicroseconds()); }
