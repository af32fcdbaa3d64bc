// The process-wide logger: prefixes, the minimum level, the standard-output
// sink and the creation and exit-time destruction of the single instance.
#include "engine/core/logger.h"

#include "engine/core/text_convert.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <string>

namespace kyr {

namespace {

// Indexed by level; levels outside the table are written without a prefix.
constexpr const char* kLevelPrefixes[] = {"DBG: ", "INF: ", "WRN: ", "ERR: ", "USR: "};
constexpr s32 kLevelPrefixCount = static_cast<s32>(std::size(kLevelPrefixes));

const char* prefixFor(s32 level) {
    return level >= 0 && level < kLevelPrefixCount ? kLevelPrefixes[level] : "";
}

// Read without the lock once set, so it is atomic.
std::atomic<Logger*> gInstance{nullptr};

// Guards creation and exit-time destruction. Never destroyed: destructors
// that run late in process exit may still create a logger.
Mutex& singletonLock() {
    static Mutex* lock = new Mutex;
    return *lock;
}

void destroyLoggerAtExit() {
    std::lock_guard<Mutex> guard(singletonLock());
    if (Logger* logger = gInstance.load(std::memory_order_acquire)) {
        logger->drop();
        gInstance.store(nullptr, std::memory_order_release);
    }
}

void writeToStandardOutput(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fwrite("\n", 1, 1, stdout);
    // Lines must survive a crash that follows them.
    std::fflush(stdout);
}

}  // namespace

Logger::Logger() : mutex_(RefHandle<Mutex>::adopt(new Mutex)) {}

Logger::~Logger() {
    Logger* self = this;
    gInstance.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

void Logger::write(const stringw& text, s32 level) {
    if (level < minimumLevel_) {
        return;
    }
    std::string line = prefixFor(level);
    line += toUtf8(text);
    line += '\r';

    std::lock_guard<Mutex> guard(*mutex_);
    if (sink_) {
        sink_(level, line);
    } else {
        writeToStandardOutput(line);
    }
}

void Logger::writeText(const c8* text, s32 level) {
    if (level < minimumLevel_) {
        return;
    }
    write(stringw(text), level);
}

void Logger::writeString(const stringc& text, s32 level) {
    if (level < minimumLevel_) {
        return;
    }
    stringw wide;
    wide.assign(text.c_str(), text.size());
    write(wide, level);
}

Logger::Sink Logger::setSink(Sink sink) {
    std::lock_guard<Mutex> guard(*mutex_);
    Sink previous = std::move(sink_);
    sink_ = std::move(sink);
    return previous;
}

Logger* getLogger() {
    if (Logger* logger = gInstance.load(std::memory_order_acquire)) {
        return logger;
    }
    std::lock_guard<Mutex> guard(singletonLock());
    Logger* logger = gInstance.load(std::memory_order_acquire);
    if (!logger) {
        logger = new Logger;
        gInstance.store(logger, std::memory_order_release);
        std::atexit(destroyLoggerAtExit);
    }
    return logger;
}

}  // namespace kyr
