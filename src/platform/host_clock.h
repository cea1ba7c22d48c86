// host_clock.h -- the millisecond clock the frame-rate line reads, and the pacing clock.
#pragma once

#include <cstdint>

// Called by RunFrame at the start of every frame: milliseconds that grow by 1000 per second and
// wrap at 2^32 (callers take unsigned differences).
std::uint32_t ReadMilliseconds();

// Called by the frame pacer after every frame: a finer monotonic count, microseconds.
std::uint64_t ReadMicroseconds();

// Replaces the millisecond source (the SDL host installs SDL's ticks, tests inject a counter
// to cross the wrap). Null restores the default monotonic clock.
using MillisecondSource = std::uint32_t (*)();
void SetMillisecondSource(MillisecondSource source);
