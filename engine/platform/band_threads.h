// Work shared out over bands of rows on a few threads the layer keeps: the
// software Direct3D devices' draws and clears, and the straight copy of a
// picture into a window. The calling thread takes bands too; a call
// returns once every band is done.
#pragma once

#include "engine/core/types.h"

#include <functional>

namespace kyr::platform {

// Threads the work may be shared out to at most.
inline constexpr u32 kMaxBandThreads = 8;

// How many threads band work uses, the calling one included: the setting,
// or with 0 (the default) as many processors as other threads ready to run
// leave idle, and never fewer than a fair scheduler's share of the machine
// among them (processors x processors / (processors + others), rounded
// up); the system's count is looked at every 50 ms at most, not on every
// call. Never more than kMaxBandThreads, and 1 in a child forked from the
// process. The setting starts at the environment variable KYR_BAND_THREADS
// when it is set.
[[nodiscard]] u32 bandThreads();
void setBandThreads(u32 count);
// The default's rule for a machine of the given processors with others
// threads of other work ready to run (before the limits above).
[[nodiscard]] u32 threadsForLoad(u32 processors, f64 others);

// Runs work(band) for bands 0 .. count - 1, each once, on the threads.
void runBands(u32 count, const std::function<void(u32)>& work);

// The kinds of band work the layer does; each keeps its own measure of
// whether sharing it out pays.
enum class BandWork : u32 { Vertices, Triangles, Draw, Fill, Copy, Count };

// As runBands, for work of a kind and a size (any unit the kind keeps to,
// such as pixels): the bands are shared out or all taken by the calling
// thread, whichever has lately taken less time for the size. The other way
// is tried again now and then, so that a machine that grows busy (or
// quiet) is followed; the pixels are the same either way.
void runMeasuredBands(u32 count, BandWork kind, u64 size, const std::function<void(u32)>& work);

}  // namespace kyr::platform
