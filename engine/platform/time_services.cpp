// Clocks on CLOCK_MONOTONIC, with the hand-stepped clock for tests.
#include "engine/platform/time_services.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <thread>

namespace kyr {
namespace {

// The counter runs in microseconds: fine enough for frame timing, and its
// conversion to milliseconds cannot overflow in 64 bits for any uptime.
constexpr s64 kCounterFrequency = 1000000;

std::atomic<bool> manualClockOn{false};
// Microseconds of the manual clock. It starts well away from 0 so that code
// which treats 0 as "never" is exercised honestly.
constexpr u64 kManualClockStartUs = 1000000;
std::atomic<u64> manualClockUs{kManualClockStartUs};

u64 monotonicMicroseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<u64>(ts.tv_sec) * 1000000u + static_cast<u64>(ts.tv_nsec) / 1000u;
}

u64 currentMicroseconds() {
    return manualClockOn.load() ? manualClockUs.load() : monotonicMicroseconds();
}

}  // namespace

u32 GetTickCount() { return static_cast<u32>(currentMicroseconds() / 1000u); }

bool QueryPerformanceCounter(s64* count) {
    if (!count) return false;
    *count = static_cast<s64>(currentMicroseconds());
    return true;
}

bool QueryPerformanceFrequency(s64* frequency) {
    if (!frequency) return false;
    *frequency = kCounterFrequency;
    return true;
}

void Sleep(u32 ms) {
    if (manualClockOn.load()) {
        manualClockUs.fetch_add(static_cast<u64>(ms) * 1000u);
        return;
    }
    if (ms == 0) {
        std::this_thread::yield();
        return;
    }
    timespec ts{static_cast<time_t>(ms / 1000u), static_cast<long>(ms % 1000u) * 1000000L};
    // Resume after signals until the whole span has passed.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

namespace platform {

void setManualClock(bool on) { manualClockOn.store(on); }

bool isManualClock() { return manualClockOn.load(); }

void advanceClock(u64 ms) {
    if (manualClockOn.load()) manualClockUs.fetch_add(ms * 1000u);
}

}  // namespace platform
}  // namespace kyr
