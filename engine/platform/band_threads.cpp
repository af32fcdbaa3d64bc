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

#include <cstdio>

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
constexpr auto kLoadLookEvery = std::chrono::milliseconds(50);
constexpr f64 kLoadWeight = 0.25;

// Processors that other work leaves to the band threads, from the
// system's count of threads ready to run (ours taken out) in a running
// average; the machine's processors when the count cannot be read. Helpers
// on processors that other work holds are put aside by the system while a
// call waits for their bands, and a frame drawn on one thread is then the
// faster.
u32 idleProcessors(u32 processors) {
    struct Load {
        std::mutex mutex;
        std::chrono::steady_clock::time_point last{};
        f64 others = -1;  // < 0 until read
        bool readable = true;
    };
    static Load load;
    std::lock_guard<std::mutex> lock(load.mutex);
    const auto now = std::chrono::steady_clock::now();
    if (load.readable && (load.others < 0 || now - load.last >= kLoadLookEvery)) {
        load.last = now;
        // "1.00 0.50 0.25 3/412 1234": the fourth field's first number is
        // the threads running or ready to run now, the caller's among them.
        u32 running = 0;
        FILE* file = std::fopen("/proc/loadavg", "r");
        const bool read = file && std::fscanf(file, "%*f %*f %*f %u/", &running) == 1;
        if (file) std::fclose(file);
        if (!read) {
            load.readable = false;
        } else {
            const u32 ours = 1 + pool().awake();
            const f64 others = running > ours ? static_cast<f64>(running - ours) : 0.0;
            load.others = load.others < 0 ? others : load.others + (others - load.others) * kLoadWeight;
        }
    }
    if (!load.readable || load.others < 0) return processors;
    const f64 idle = static_cast<f64>(processors) - load.others;
    return idle < 1 ? 1u : static_cast<u32>(idle);
}

}  // namespace

u32 bandThreads() {
    const u32 asked = setting();
    if (asked != 0) return std::min({asked, kMaxBandThreads, pool().workers() + 1});
    // By default as many as the processors that other work leaves idle.
    const u32 processors = std::max(1u, std::thread::hardware_concurrency());
    return std::min({idleProcessors(processors), kMaxBandThreads, pool().workers() + 1});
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
