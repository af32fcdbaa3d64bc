// The thread's last error and the failure plan tests set up.
#include "engine/platform/last_error.h"

#include <atomic>
#include <mutex>

namespace kyr {

namespace {
thread_local u32 lastError = ERROR_SUCCESS;

struct FailurePlan {
    s64 code = 0;
    u32 remaining = 0;
};

// armed counts the plans whose remaining is above zero, not the failures still to come, and it
// changes only while mutex is held.
struct Failures {
    std::mutex mutex;
    FailurePlan plans[static_cast<u32>(platform::PlatformCall::Count)];
    // Lets the common case (nothing arranged) skip the lock.
    std::atomic<u32> armed{0};
};

Failures& failures() {
    static Failures instance;
    return instance;
}
}  // namespace

u32 GetLastError() { return lastError; }
void SetLastError(u32 code) { lastError = code; }

namespace platform {

void failNextCall(PlatformCall call, s64 code, u32 times) {
    Failures& f = failures();
    std::lock_guard lock(f.mutex);
    FailurePlan& plan = f.plans[static_cast<u32>(call)];
    // Only a plan passing between idle and arranged moves armed. Raising remaining from 1 to 3
    // leaves the count alone, since that plan is in it already.
    if (plan.remaining == 0 && times > 0) f.armed.fetch_add(1);
    if (plan.remaining > 0 && times == 0) f.armed.fetch_sub(1);
    plan.code = code;
    plan.remaining = times;
}

void clearFailures() {
    Failures& f = failures();
    std::lock_guard lock(f.mutex);
    for (FailurePlan& plan : f.plans) plan = FailurePlan{};
    f.armed.store(0);
}

bool takeFailure(PlatformCall call, s64* code) {
    Failures& f = failures();
    if (f.armed.load() == 0) return false;
    std::lock_guard lock(f.mutex);
    FailurePlan& plan = f.plans[static_cast<u32>(call)];
    if (plan.remaining == 0) return false;
    // With times = 2, the first take leaves remaining at 1 and armed unchanged; the second brings
    // it to 0 and takes the plan out of the count.
    if (--plan.remaining == 0) f.armed.fetch_sub(1);
    if (code) *code = plan.code;
    return true;
}

}  // namespace platform
}  // namespace kyr
