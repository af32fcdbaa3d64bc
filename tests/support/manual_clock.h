// Hand-stepped time for tests: a clock source that moves only when told, a
// timer manager driven by update events of chosen lengths, and a timer
// client that records its calls. Header only; programs that use it link the
// device library.
#pragma once

#include "engine/core/engine_events.h"
#include "engine/core/ref_counted.h"
#include "engine/device/timer.h"
#include "engine/device/timer_manager.h"

#include <functional>
#include <vector>

namespace kyr::test {

// Real time that moves by advance only. The counter runs in milliseconds.
class ManualClockSource : public ClockSource {
public:
    explicit ManualClockSource(u64 startMs = 1000) : ms_(startMs) {}

    void advance(u64 ms) { ms_ += ms; }
    [[nodiscard]] u64 nowMs() const { return ms_; }
    // Makes the counter look unavailable, so Timer falls back to tickCount.
    void setCounterAvailable(bool available) { counterAvailable_ = available; }

    bool queryFrequency(s64* frequency) override {
        if (!counterAvailable_) return false;
        *frequency = 1000;
        return true;
    }
    bool queryCounter(s64* count) override {
        if (!counterAvailable_) return false;
        *count = static_cast<s64>(ms_);
        return true;
    }
    u32 tickCount() override { return static_cast<u32>(ms_); }

private:
    u64 ms_;
    bool counterAvailable_ = true;
};

// A timer client that records each call and answers with keepRunning (or
// with what onCall returns, when set).
class RecordingTimerClient : public TimerClient {
public:
    explicit RecordingTimerClient(u32 intervalMs = 0) { interval = intervalMs; }

    bool onTimer(u32 elapsedMs) override {
        calls.push_back(elapsedMs);
        return onCall ? onCall(elapsedMs) : keepRunning;
    }

    std::vector<u32> calls;
    bool keepRunning = true;
    std::function<bool(u32)> onCall;
};

// A timer manager fed with update events as the device would post them.
class ManualTimerManager {
public:
    ManualTimerManager() : manager_(makeRef<CTimerManager>()) {}

    [[nodiscard]] CTimerManager* get() const { return manager_.get(); }
    CTimerManager* operator->() const { return manager_.get(); }

    // One update event of ms milliseconds, through the manager's event map.
    void step(u32 ms) {
        RefHandle<CEventSystemFlowUpdate> event = makeRef<CEventSystemFlowUpdate>(ms);
        (void)manager_->handleEvent(event.get());
    }
    // count update events of ms each.
    void steps(u32 count, u32 ms) {
        for (u32 i = 0; i < count; ++i) step(ms);
    }

private:
    RefHandle<CTimerManager> manager_;
};

}  // namespace kyr::test
