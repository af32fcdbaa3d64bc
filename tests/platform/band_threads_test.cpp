// The layer's band threads: every band of a call runs once, its work is
// done when the call returns, shared out or not, and calls follow each
// other without waiting for late workers.
#include "engine/platform/band_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace kyr {
namespace {

TEST(BandThreadsTest, EveryBandRunsOnceBeforeTheCallReturns) {
    for (u32 threads : {1u, 2u, 8u, 0u}) {
        SCOPED_TRACE(threads);
        platform::setBandThreads(threads);
        EXPECT_GE(platform::bandThreads(), 1u);
        EXPECT_LE(platform::bandThreads(), platform::kMaxBandThreads);
        for (u32 call = 0; call < 300; ++call) {
            const u32 count = 1 + call % 37;
            std::vector<u32> runs(count, 0);
            std::atomic<u32> total{0};
            platform::runBands(count, [&](u32 band) {
                ++runs[band];
                total += band + 1;
            });
            // Plain writes of the bands are seen once the call is back.
            ASSERT_EQ(runs, std::vector<u32>(count, 1u));
            ASSERT_EQ(total.load(), count * (count + 1) / 2);
        }
    }
    platform::setBandThreads(0);
}

// The default follows the machine's load: the idle processors while there
// are some, and a fair scheduler's share among the others beyond that
// rather than the one thread a busy machine left before.
TEST(BandThreadsTest, ThreadsForTheLoadKeepAFairShareOnABusyMachine) {
    struct Case {
        u32 processors;
        f64 others;
        u32 threads;
    };
    const Case cases[] = {
        {15, 0, 15}, {15, 3, 13}, {15, 7.5, 10}, {15, 15, 8}, {15, 30, 5},
        {15, 60, 3}, {15, 1e9, 1}, {1, 0, 1},     {1, 40, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.processors << " processors, " << c.others << " others");
        EXPECT_EQ(platform::threadsForLoad(c.processors, c.others), c.threads);
    }
}

// Whichever way a measured call goes, shared out or alone, its bands all
// run once.
TEST(BandThreadsTest, MeasuredCallsRunEveryBandOnceEitherWay) {
    platform::setBandThreads(4);
    for (u32 call = 0; call < 200; ++call) {
        const u32 count = 2 + call % 11;
        std::vector<u32> runs(count, 0);
        platform::runMeasuredBands(count, platform::BandWork::Draw, 1000 + call, [&](u32 band) { ++runs[band]; });
        ASSERT_EQ(runs, std::vector<u32>(count, 1u));
    }
    platform::setBandThreads(0);
}

TEST(BandThreadsTest, NoBandsAndOneBandRunOnTheCaller) {
    u32 calls = 0;
    platform::runBands(0, [&](u32) { ++calls; });
    EXPECT_EQ(calls, 0u);
    platform::runBands(1, [&](u32 band) {
        EXPECT_EQ(band, 0u);
        ++calls;
    });
    EXPECT_EQ(calls, 1u);
}

}  // namespace
}  // namespace kyr
