// The layer's clocks and Sleep, real and hand-stepped.
#include "engine/platform/time_services.h"

#include <gtest/gtest.h>

#include <chrono>

namespace kyr {
namespace {

// Switches the platform clock to manual stepping for one scope and back to real time afterwards,
// even when an assertion leaves the test early. The setting is global, and the second test relies
// on finding the real clock running. Both tests compare the tick count and the performance counter
// across a known step or sleep.
struct ManualClockScope {
    ManualClockScope() { platform::setManualClock(true); }
    ~ManualClockScope() { platform::setManualClock(false); }
};

TEST(TimeServicesTest, TheManualClockMovesOnlyWhenStepped) {
    ManualClockScope manual;
    ASSERT_TRUE(platform::isManualClock());
    s64 frequency = 0;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    ASSERT_GT(frequency, 0);
    s64 count0 = 0;
    ASSERT_TRUE(QueryPerformanceCounter(&count0));
    const u32 tick0 = GetTickCount();
    EXPECT_EQ(GetTickCount(), tick0);

    platform::advanceClock(250);
    s64 count1 = 0;
    ASSERT_TRUE(QueryPerformanceCounter(&count1));
    EXPECT_EQ(GetTickCount() - tick0, 250u);
    // Counter units become milliseconds by multiplying by 1000 before the integer division, which
    // keeps the fraction of a second.
    EXPECT_EQ((count1 - count0) * 1000 / frequency, 250);

    // Sleeping moves the manual clock instead of waiting.
    const auto before = std::chrono::steady_clock::now();
    Sleep(60000);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    // 250 from the step plus 60000 from Sleep.
    EXPECT_EQ(GetTickCount() - tick0, 60250u);
}

TEST(TimeServicesTest, TheRealClockIsMonotonicAndSleepWaits) {
    ASSERT_FALSE(platform::isManualClock());
    const u32 tick0 = GetTickCount();
    s64 count0 = 0;
    ASSERT_TRUE(QueryPerformanceCounter(&count0));
    const auto before = std::chrono::steady_clock::now();
    Sleep(20);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(20));
    s64 count1 = 0;
    s64 frequency = 0;
    ASSERT_TRUE(QueryPerformanceCounter(&count1));
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_GE((count1 - count0) * 1000 / frequency, 20);
    // Allows the whole-millisecond tick count to fall one short of the 20 slept.
    EXPECT_GE(GetTickCount() - tick0, 19u);
    platform::advanceClock(1000000);  // ignored while the real clock runs
    // Had the step of 1000000 counted, the difference would exceed this bound.
    EXPECT_LT(GetTickCount() - tick0, 100000u);
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
}

}  // namespace
}  // namespace kyr
