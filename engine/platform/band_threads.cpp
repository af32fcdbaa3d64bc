// The layer's band threads: workers that wait for a call's bands, spinning
// a little before they sleep.
#include "engine/platform/band_threads.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <cmath>
#include <cstdio>
#include <ctime>

#include <unistd.h>

namespace kyr::platform {

namespace {

// Waits a little on the processor before it sleeps: a call follows the
// last one closely, and a wake from sleep costs more than the wait.
inline void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
constexpr u32 kSpinsBeforeSleep = 4000;

// Workers that wait for a call's bands. Made on first use and never
// destroyed: they wait unseen until the process ends. A child forked from
// the process has none of them and works on its own thread.
class BandPool {
public:
    explicit BandPool(u32 workers) : owner_(getpid()), awake_(static_cast<s32>(workers)) {
        for (u32 i = 0; i < workers; ++i) threads_.emplace_back([this] { serve(); });
    }

    [[nodiscard]] u32 workers() const { return getpid() == owner_ ? static_cast<u32>(threads_.size()) : 0; }
    // Workers spinning or working rather than asleep.
    [[nodiscard]] u32 awake() const { return static_cast<u32>(std::max(0, awake_.load())); }

    // Runs work(band) for bands 0 .. count - 1 on the workers and the
    // calling thread, and returns when all are done. A worker that takes
    // the job up late finds no band left and lets it go by itself: the job
    // is shared, so the call need not wait for it. Calls from several
    // threads take turns.
    void run(u32 count, u32 threads, const std::function<void(u32)>& work) {
        std::lock_guard<std::mutex> turn(turn_);
        const u32 allowed = std::min(threads, workers() + 1);
        if (count <= 1 || allowed <= 1) {
            for (u32 band = 0; band < count; ++band) work(band);
            return;
        }
        const u32 helpers = allowed - 1;
        auto job = std::make_shared<Job>();
        job->work = &work;
        job->count = count;
        job->left = count;
        job->helpers = helpers;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job_ = job;
            generation_.fetch_add(1);
        }
        wake_.notify_all();
        take(*job);
        waitFor([&] { return job->left.load() == 0; });
        std::lock_guard<std::mutex> lock(mutex_);
        if (job_ == job) job_ = nullptr;
    }

private:
    // work is called only for a band claimed below count, which the call
    // waits for; a later claim finds none and leaves work alone.
    struct Job {
        const std::function<void(u32)>* work = nullptr;
        u32 count = 0;
        std::atomic<u32> next{0};
        std::atomic<u32> left{0};  // bands not yet done
        // Workers that may still take part.
        std::atomic<s32> helpers{0};
    };

    template <class Done>
    void waitFor(Done done) {
        for (u32 i = 0; i < kSpinsBeforeSleep; ++i) {
            if (done()) return;
            spinPause();
        }
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, done);
    }

    // Claims bands of the job until none is left.
    void take(Job& job) {
        for (;;) {
            const u32 band = job.next.fetch_add(1);
            if (band >= job.count) return;
            (*job.work)(band);
            if (job.left.fetch_sub(1) == 1) {
                std::lock_guard<std::mutex> lock(mutex_);
                finished_.notify_all();
            }
        }
    }

    void serve() {
        u64 seen = 0;
        for (;;) {
            bool changed = false;
            for (u32 i = 0; i < kSpinsBeforeSleep && !changed; ++i) {
                changed = generation_.load() != seen;
                if (!changed) spinPause();
            }
            std::shared_ptr<Job> job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (!changed) {
                    awake_.fetch_sub(1);
                    wake_.wait(lock, [&] { return generation_.load() != seen; });
                    awake_.fetch_add(1);
                }
                seen = generation_.load();
                job = job_;
            }
            if (job && job->helpers.fetch_sub(1) > 0) take(*job);
        }
    }

    pid_t owner_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    std::atomic<u64> generation_{0};
    std::shared_ptr<Job> job_;  // under mutex_
    std::atomic<s32> awake_;
    std::mutex turn_;           // held by the call running
};

// KYR_BAND_THREADS gives the setting a start other than 0, so that a run
// of the tests (the race checker's among them) can have the work shared
// out however busy the machine is.
u32 settingFromEnvironment() {
    const char* text = std::getenv("KYR_BAND_THREADS");
    if (!text || !*text) return 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    return end && *end == 0 && value <= kMaxBandThreads ? static_cast<u32>(value) : 0;
}

std::atomic<u32>& setting() {
    static std::atomic<u32> threads{settingFromEnvironment()};
    return threads;
}

BandPool& pool() {
    static BandPool* made = new BandPool(kMaxBandThreads - 1);
    return *made;
}

// How often the system's count of runnable threads is looked at, and the
// weight of each look in the running average.
constexpr s64 kLoadLookEveryNs = 50'000'000;
constexpr f64 kLoadWeight = 0.25;

// A clock read cheaply on every call (a few milliseconds coarse at most,
// far finer than the looks it paces).
s64 coarseNowNs() {
    timespec now{};
#if defined(CLOCK_MONOTONIC_COARSE)
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
#else
    clock_gettime(CLOCK_MONOTONIC, &now);
#endif
    return static_cast<s64>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The threads band work takes by default, from the system's count of
// threads ready to run (ours taken out) in a running average, looked at
// every kLoadLookEveryNs at most by whichever caller finds the look due;
// every other call reads the last answer. The rule: as many as the
// processors other work leaves idle, and never fewer than the share of the
// machine a fair scheduler gives a process among that many others,
// processors x processors / (processors + others), rounded up. On a busy
// machine the threads are put aside as often as any, and that share is
// what more of them still win; whether a kind of work is shared out at all
// is then measured (runMeasuredBands). The machine's processors when the
// count cannot be read.
struct LoadLook {
    std::atomic<s64> last{-kLoadLookEveryNs};  // due at once
    std::atomic<u32> threads{0};  // 0 until first looked at
    std::atomic<bool> readable{true};
    std::mutex mutex;             // held by the look
    f64 others = -1;              // under mutex; < 0 until read
};

LoadLook& loadLook() {
    static LoadLook look;
    return look;
}


void lookAtLoad(LoadLook& look, u32 processors) {
    std::unique_lock<std::mutex> lock(look.mutex, std::try_to_lock);
    if (!lock.owns_lock()) return;  // another caller is looking
    // "1.00 0.50 0.25 3/412 1234": the fourth field's first number is the
    // threads running or ready to run now, the caller's among them.
    u32 running = 0;
    FILE* file = std::fopen("/proc/loadavg", "r");
    const bool read = file && std::fscanf(file, "%*f %*f %*f %u/", &running) == 1;
    if (file) std::fclose(file);
    if (!read) {
        look.readable = false;
        look.threads = processors;
        return;
    }
    const u32 ours = 1 + pool().awake();
    const f64 others = running > ours ? static_cast<f64>(running - ours) : 0.0;
    look.others = look.others < 0 ? others : look.others + (others - look.others) * kLoadWeight;
    look.threads = threadsForLoad(processors, look.others);
}

u32 loadThreads(u32 processors) {
    LoadLook& look = loadLook();
    if (!look.readable.load(std::memory_order_relaxed)) return processors;
    const s64 now = coarseNowNs();
    s64 last = look.last.load(std::memory_order_relaxed);
    if (now - last >= kLoadLookEveryNs &&
        look.last.compare_exchange_strong(last, now, std::memory_order_relaxed)) {
        lookAtLoad(look, processors);
    }
    const u32 threads = look.threads.load(std::memory_order_relaxed);
    return threads == 0 ? processors : threads;
}

}  // namespace

u32 bandThreads() {
    const u32 asked = setting();
    if (asked != 0) return std::min({asked, kMaxBandThreads, pool().workers() + 1});
    // Asked once: the standard library reads a system file for it.
    static const u32 processors = std::max(1u, std::thread::hardware_concurrency());
    return std::min({loadThreads(processors), kMaxBandThreads, pool().workers() + 1});
}

u32 threadsForLoad(u32 processors, f64 others) {
    const f64 idle = static_cast<f64>(processors) - others;
    const f64 p = static_cast<f64>(processors);
    const f64 share = std::ceil(p * p / (p + std::max(0.0, others)));
    const f64 chosen = std::max(idle, share);
    return chosen < 1 ? 1u : static_cast<u32>(chosen);
}

void setBandThreads(u32 count) { setting() = count; }

void runBands(u32 count, const std::function<void(u32)>& work) { pool().run(count, bandThreads(), work); }

namespace {

// Every this many calls of a kind, the way that is not the faster is tried.
constexpr u32 kTryOtherEvery = 32;
// The weight of a call's time in the running average of its way.
constexpr f64 kAverageWeight = 0.25;

struct WayTimes {
    u32 calls = 0;
    f64 nsPerUnit[2] = {0, 0};  // alone, shared; 0 until measured
};

struct Measures {
    std::mutex mutex;
    WayTimes kinds[static_cast<u32>(BandWork::Count)];
};

Measures& measures() {
    static Measures m;
    return m;
}

}  // namespace

void runMeasuredBands(u32 count, BandWork kind, u64 size, const std::function<void(u32)>& work) {
    const u32 threads = bandThreads();
    if (count <= 1 || threads <= 1 || kind >= BandWork::Count) {
        pool().run(count, threads, work);
        return;
    }
    Measures& m = measures();
    bool shared;
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        WayTimes& t = m.kinds[static_cast<u32>(kind)];
        const bool sharedFaster = t.nsPerUnit[1] == 0 || (t.nsPerUnit[0] != 0 && t.nsPerUnit[1] <= t.nsPerUnit[0]);
        shared = ++t.calls % kTryOtherEvery == 0 ? !sharedFaster : sharedFaster;
    }
    const auto start = std::chrono::steady_clock::now();
    pool().run(count, shared ? threads : 1, work);
    const f64 ns = std::chrono::duration<f64, std::nano>(std::chrono::steady_clock::now() - start).count();
    std::lock_guard<std::mutex> lock(m.mutex);
    f64& average = m.kinds[static_cast<u32>(kind)].nsPerUnit[shared ? 1 : 0];
    const f64 perUnit = ns / static_cast<f64>(std::max<u64>(size, 1));
    average = average == 0 ? perUnit : average + (perUnit - average) * kAverageWeight;
}

}  // namespace kyr::platform
