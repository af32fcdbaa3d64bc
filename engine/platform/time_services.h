// Clocks and sleeping of the platform layer: the millisecond tick count, the
// high-resolution counter and Sleep, shaped as the engine calls them. Tests
// can swap the real clock for one they step by hand.
//
// Implements: a monotonic clock (never the wall clock, so setting the time
// of day does not make frames jump), Sleep on the calling thread.
#pragma once

#include "engine/core/types.h"

namespace kyr {

// Milliseconds since an arbitrary start, wrapping modulo 2^32.
[[nodiscard]] u32 GetTickCount();
// The counter and its ticks per second; false (and 0) when unavailable.
bool QueryPerformanceCounter(s64* count);
bool QueryPerformanceFrequency(s64* frequency);
// Suspends the calling thread for ms milliseconds (0 yields).
void Sleep(u32 ms);

namespace platform {

// The control interface for tests. With the manual clock on, every clock
// above reads a time that moves only by advanceClock, and Sleep advances it
// instead of waiting, so tests never depend on the machine's speed.
void setManualClock(bool on);
[[nodiscard]] bool isManualClock();
// Moves the manual clock forward; nothing while the real clock is used.
void advanceClock(u64 ms);

}  // namespace platform
}  // namespace kyr
