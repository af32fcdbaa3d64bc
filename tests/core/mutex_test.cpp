// The engine's lock: recursive for its owner, exclusive against other threads.
#include "engine/core/mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace kyr {
namespace {

TEST(Mutex, OwnerMayLockAgainAndMustUnlockAsOften) {
    RefHandle<Mutex> mutex = makeRef<Mutex>();
    EXPECT_EQ(mutex->getReferenceCount(), 1);
    std::atomic<bool> entered{false};

    mutex->lock();
    mutex->lock();
    mutex->unlock();  // still held once
    std::thread other([&] {
        std::lock_guard<Mutex> guard(*mutex);
        entered = true;
    });
    // The other thread cannot get in while the lock is held; however long
    // this wait is, a correct lock never lets it through.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered);
    mutex->unlock();
    other.join();
    EXPECT_TRUE(entered);
}

}  // namespace
}  // namespace kyr
