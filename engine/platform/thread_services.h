// Threads and locks of the platform layer, shaped as the engine calls them:
// starting a thread with an entry function, its priority, waiting for it,
// and critical sections.
//
// Implements: POSIX threads; priorities as the thread's nice value, best
// effort (raising it needs privileges the game does not have, and failing
// to is not an error). Does not: suspended starts, waits with a time limit.
#pragma once

#include "engine/core/types.h"

#include <pthread.h>

namespace kyr {

struct ThreadObject;
using HANDLE = ThreadObject*;

inline constexpr s32 THREAD_PRIORITY_LOWEST = -2;
inline constexpr s32 THREAD_PRIORITY_NORMAL = 0;
inline constexpr s32 THREAD_PRIORITY_HIGHEST = 2;
inline constexpr u32 INFINITE = 0xFFFFFFFFu;
inline constexpr u32 WAIT_OBJECT_0 = 0;
inline constexpr u32 WAIT_FAILED = 0xFFFFFFFFu;

using ThreadEntry = u32 (*)(void* argument);

// Starts entry(argument) on a new thread; null on failure. The handle stays
// valid until CloseHandle, also after the thread has ended.
[[nodiscard]] HANDLE _beginthreadex(void* security, u32 stackSize, ThreadEntry entry, void* argument,
                                    u32 flags, u32* threadId);
bool SetThreadPriority(HANDLE thread, s32 priority);
// Only INFINITE waits.
u32 WaitForSingleObject(HANDLE thread, u32 milliseconds);
bool CloseHandle(HANDLE thread);

// Recursive for the owning thread.
struct CRITICAL_SECTION {
    pthread_mutex_t mutex;
};

void InitializeCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);

}  // namespace kyr
