// The device clock: real time in milliseconds that can be paused, so time
// spent while the game is not stepping never reaches the update events.
#pragma once

#include "engine/core/ref_counted.h"
#include "engine/core/types.h"

namespace kyr {

// Where a Timer reads real time. The system source reads the platform
// layer's clocks; tests give a Timer a source they step by hand.
class ClockSource : public virtual RefCounted {
public:
    // The high-resolution counter's ticks per second; false when there is
    // no such counter.
    virtual bool queryFrequency(s64* frequency) = 0;
    virtual bool queryCounter(s64* count) = 0;
    // The coarse millisecond clock used when the counter is unavailable.
    virtual u32 tickCount() = 0;
};

// The platform layer's clocks; one reference for the caller.
[[nodiscard]] RefHandle<ClockSource> createSystemClockSource();

class Timer : public virtual RefCounted {
public:
    // Without a source the Timer reads the system clocks.
    explicit Timer(RefHandle<ClockSource> source = nullptr);

    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Milliseconds of real time, truncated to 32 bits.
    [[nodiscard]] u32 realTime();
    // Virtual time: frozen while paused; otherwise the total so far plus the
    // running span up to the last stamp.
    [[nodiscard]] u32 now() const;

    // Pauses (nesting: each stop needs its start).
    void stop();
    // Ends one pause; the last resumes virtual time where it stood.
    void start();
    [[nodiscard]] bool isPaused() const { return pauseCount_ > 0; }

    // Marks the current real time; virtual time advances only up to the
    // last stamp, so one frame reads one consistent time.
    void stampTime() { stamp_ = realTime(); }

protected:
    ~Timer() override = default;

private:
    RefHandle<ClockSource> source_;
    // 0 when there is no high-resolution counter.
    s64 frequency_ = 0;
    s32 pauseCount_ = 0;
    u32 begin_ = 0;
    u32 total_ = 0;
    u32 stamp_ = 0;
};

}  // namespace kyr
