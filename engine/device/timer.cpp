// The device clock over an exchangeable real-time source.
#include "engine/device/timer.h"

#include "engine/platform/time_services.h"

namespace kyr {
namespace {

class SystemClockSource : public ClockSource {
public:
    bool queryFrequency(s64* frequency) override { return QueryPerformanceFrequency(frequency); }
    bool queryCounter(s64* count) override { return QueryPerformanceCounter(count); }
    u32 tickCount() override { return GetTickCount(); }
};

}  // namespace

RefHandle<ClockSource> createSystemClockSource() { return makeRef<SystemClockSource>(); }

Timer::Timer(RefHandle<ClockSource> source) : source_(std::move(source)) {
    if (!source_) source_ = createSystemClockSource();
    s64 frequency = 0;
    if (source_->queryFrequency(&frequency) && frequency > 0) frequency_ = frequency;
    begin_ = stamp_ = realTime();
}

u32 Timer::realTime() {
    s64 count = 0;
    if (frequency_ > 0 && source_->queryCounter(&count)) {
        // Unsigned, so a counter beyond the range the product fits in wraps
        // instead of overflowing.
        return static_cast<u32>(static_cast<u64>(count) * 1000u / static_cast<u64>(frequency_));
    }
    return source_->tickCount();
}

u32 Timer::now() const { return pauseCount_ > 0 ? total_ : total_ + (stamp_ - begin_); }

void Timer::stop() {
    if (pauseCount_ == 0) total_ += stamp_ - begin_;
    ++pauseCount_;
}

void Timer::start() {
    // Starting a running clock would restart its span and throw away the
    // time since the span began, so it does nothing.
    if (pauseCount_ <= 0) return;
    if (--pauseCount_ == 0) begin_ = stamp_ = realTime();
}

}  // namespace kyr
