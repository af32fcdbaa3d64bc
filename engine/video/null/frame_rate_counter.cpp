// Frame and primitive rates, recomputed once per window.
#include "engine/video/null/frame_rate_counter.h"

#include <cmath>

namespace kyr {

void FrameRateCounter::registerFrame(u32 nowMs, u32 primitives) {
    primitivesSinceStart_ += primitives;
    primitivesInWindow_ += primitives;
    ++framesInWindow_;
    primitivesLastFrame_ = primitives;
    // The first window opens with the first frame, not at the clock's zero:
    // otherwise the first rate is one frame over the whole time before it.
    if (!started_) {
        started_ = true;
        windowStartMs_ = nowMs;
    }
    const u32 elapsed = nowMs - windowStartMs_;
    if (elapsed < kWindowMs) return;
    const f32 ms = static_cast<f32>(elapsed);
    framesPerSecond_ =
        static_cast<u32>(std::ceil(static_cast<f32>(framesInWindow_) * 1000.0f / ms));
    primitivesPerSecond_ =
        static_cast<u32>(std::ceil(static_cast<f32>(primitivesInWindow_) * 1000.0f / ms));
    windowStartMs_ = nowMs;
    framesInWindow_ = 0;
    primitivesInWindow_ = 0;
}

}  // namespace kyr
