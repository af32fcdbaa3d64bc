// The layer's threads and critical sections.
#include "engine/platform/thread_services.h"

#include <gtest/gtest.h>

#include <atomic>

namespace kyr {
namespace {

// Starts threads through the Win32-style calls and checks what they leave behind in shared memory.
// Two threads get the same Work, so they share one lock and one counter, and the total is right
// only if the lock excludes the other thread. The lock and counter live on the test's stack, so
// both threads must be waited for before it returns.
struct Work {
    CRITICAL_SECTION* lock;
    int* counter;
    int rounds;
};

u32 countUnderLock(void* argument) {
    auto* work = static_cast<Work*>(argument);
    for (int i = 0; i < work->rounds; ++i) {
        EnterCriticalSection(work->lock);
        EnterCriticalSection(work->lock);  // recursive for the owner
        ++*work->counter;
        LeaveCriticalSection(work->lock);
        LeaveCriticalSection(work->lock);
    }
    return 0;
}

TEST(ThreadServicesTest, ThreadsRunTheirEntryAndAreWaitedFor) {
    CRITICAL_SECTION lock;
    InitializeCriticalSection(&lock);
    int counter = 0;
    // Each thread adds 20000, so two give 40000; a lost update would leave less.
    Work work{&lock, &counter, 20000};
    HANDLE threads[2] = {};
    // Taken by reference so the handle lands in the array for the waits below.
    for (HANDLE& thread : threads) {
        u32 id = 0;
        thread = _beginthreadex(nullptr, 0, countUnderLock, &work, 0, &id);
        ASSERT_NE(thread, nullptr);
    }
    EXPECT_TRUE(SetThreadPriority(threads[0], THREAD_PRIORITY_LOWEST));
    EXPECT_TRUE(SetThreadPriority(threads[1], THREAD_PRIORITY_HIGHEST)) << "best effort, never an error";
    EXPECT_EQ(WaitForSingleObject(threads[0], 100), WAIT_FAILED) << "only unlimited waits";
    for (HANDLE thread : threads) {
        EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
        EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0) << "an ended thread stays signalled";
        EXPECT_TRUE(CloseHandle(thread));
    }
    EXPECT_EQ(counter, 40000);
    DeleteCriticalSection(&lock);

    EXPECT_EQ(_beginthreadex(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_FALSE(CloseHandle(nullptr));
}

u32 setFlag(void* argument) {
    static_cast<std::atomic<bool>*>(argument)->store(true);
    return 0;
}

TEST(ThreadServicesTest, ClosingTheHandleOfARunningThreadIsSafe) {
    std::atomic<bool> ran{false};
    HANDLE thread = _beginthreadex(nullptr, 0, setFlag, &ran, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(CloseHandle(thread));
    // Read straight after the close without a wait, so it holds only if CloseHandle returns after
    // the thread has run.
    EXPECT_TRUE(ran.load());
}

}  // namespace
}  // namespace kyr
