// Counts frames and primitives over windows of at least 1.5 seconds.
#pragma once

#include "engine/core/types.h"

namespace kyr {

class FrameRateCounter {
public:
    // A window shorter than this keeps the last rates.
    static constexpr u32 kWindowMs = 1500;

    // Called once per frame with the real time in ms and the frame's
    // primitives.
    void registerFrame(u32 nowMs, u32 primitives);

    [[nodiscard]] u32 getFramesPerSecond() const { return framesPerSecond_; }
    [[nodiscard]] u32 getPrimitivesLastFrame() const { return primitivesLastFrame_; }
    [[nodiscard]] u32 getPrimitivesPerSecond() const { return primitivesPerSecond_; }
    [[nodiscard]] u32 getPrimitivesSinceStart() const { return primitivesSinceStart_; }

private:
    u32 framesPerSecond_ = 60;
    u32 primitivesLastFrame_ = 0;
    bool started_ = false;
    u32 windowStartMs_ = 0;
    u32 framesInWindow_ = 0;
    u32 primitivesInWindow_ = 0;
    u32 primitivesPerSecond_ = 0;
    u32 primitivesSinceStart_ = 0;
};

}  // namespace kyr
