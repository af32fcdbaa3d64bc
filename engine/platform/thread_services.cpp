// Threads and critical sections on POSIX threads.
#include "engine/platform/thread_services.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace kyr {

struct ThreadObject {
    pthread_t thread{};
    ThreadEntry entry = nullptr;
    void* argument = nullptr;
    // The kernel's id of the thread, for its nice value; 0 until it runs.
    std::atomic<pid_t> tid{0};
    std::atomic<s32> pendingPriority{THREAD_PRIORITY_NORMAL};
    bool joined = false;
};

namespace {

// Nice values: lower is more urgent.
int niceFor(s32 priority) {
    if (priority <= THREAD_PRIORITY_LOWEST) return 10;
    if (priority >= THREAD_PRIORITY_HIGHEST) return -5;
    return 0;
}

void applyPriority(pid_t tid, s32 priority) {
    // Best effort: an unprivileged process may only lower its urgency.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(tid), niceFor(priority));
}

void* threadMain(void* raw) {
    auto* object = static_cast<ThreadObject*>(raw);
    const pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
    object->tid.store(tid);
    applyPriority(tid, object->pendingPriority.load());
    // Nothing asks for a thread's exit code, so its entry's result is dropped.
    (void)object->entry(object->argument);
    return nullptr;
}

}  // namespace

HANDLE _beginthreadex(void*, u32 stackSize, ThreadEntry entry, void* argument, u32, u32* threadId) {
    if (!entry) return nullptr;
    auto* object = new ThreadObject;
    object->entry = entry;
    object->argument = argument;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (stackSize) (void)pthread_attr_setstacksize(&attributes, stackSize);
    const int result = pthread_create(&object->thread, &attributes, threadMain, object);
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        delete object;
        return nullptr;
    }
    if (threadId) *threadId = static_cast<u32>(reinterpret_cast<std::uintptr_t>(object));
    return object;
}

bool SetThreadPriority(HANDLE thread, s32 priority) {
    if (!thread) return false;
    thread->pendingPriority.store(priority);
    if (const pid_t tid = thread->tid.load()) applyPriority(tid, priority);
    return true;
}

u32 WaitForSingleObject(HANDLE thread, u32 milliseconds) {
    if (!thread || milliseconds != INFINITE) return WAIT_FAILED;
    if (!thread->joined) {
        if (pthread_join(thread->thread, nullptr) != 0) return WAIT_FAILED;
        thread->joined = true;
    }
    return WAIT_OBJECT_0;
}

bool CloseHandle(HANDLE thread) {
    if (!thread) return false;
    // A running thread still reads its object, so closing the handle waits
    // for it to end rather than freeing the object under it.
    if (!thread->joined) (void)pthread_join(thread->thread, nullptr);
    delete thread;
    return true;
}

void InitializeCriticalSection(CRITICAL_SECTION* section) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&section->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

void EnterCriticalSection(CRITICAL_SECTION* section) { pthread_mutex_lock(&section->mutex); }

void LeaveCriticalSection(CRITICAL_SECTION* section) { pthread_mutex_unlock(&section->mutex); }

void DeleteCriticalSection(CRITICAL_SECTION* section) { pthread_mutex_destroy(&section->mutex); }

}  // namespace kyr
