// The process-wide logger: prefixes, the minimum level, the standard-output
// sink and the creation and exit-time destruction of the single instance.
#include "engine/core/logger.h"

#include "engine/core/text_convert.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// True when the bytes hold at least one non-ASCII character and all of
// them form well-made UTF-8: such text came from a file or from source code
// as UTF-8 and is decoded as such. Anything else is widened byte by byte.
bool holdsUtf8(const c8* text, std::size_t length) {
    bool wide = false;
    std::size_t i = 0;
    while (i < length) {
        const u8 b = static_cast<u8>(text[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        wide = true;
        std::size_t extra = 0;
        u32 cp = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
            cp = b & 0x1Fu;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            cp = b & 0x0Fu;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            cp = b & 0x07u;
        } else {
            return false;
        }
        if (length - i <= extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const u8 c = static_cast<u8>(text[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3Fu);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || (cp >= 0xD800 && cp <= 0xDFFF) ||
            cp > 0x10FFFF) {
            return false;
        }
        i += extra + 1;
    }
    return wide;
}

stringw widenForLog(const c8* text, std::size_t length) {
    if (holdsUtf8(text, length)) return fromUtf8(text, length);
    stringw wide;
    wide.assign(text, static_cast<u32>(length));
    return wide;
}

}  // namespace

Logger::Logger() : mutex_(RefHandle<Mutex>::adopt(new Mutex)) {}

Logger::~Logger() {
    closeFile();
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
    if (file_) {
        // The file is read on Linux: no carriage return.
        std::fwrite(line.data(), 1, line.size() - 1, file_);
        std::fputc('\n', file_);
        std::fflush(file_);
    }
}

bool Logger::openFile(const std::string& path) {
    std::lock_guard<Mutex> guard(*mutex_);
    if (file_) std::fclose(file_);
    file_ = std::fopen(path.c_str(), "w");
    return file_ != nullptr;
}

void Logger::closeFile() {
    std::lock_guard<Mutex> guard(*mutex_);
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

void Logger::writeText(const c8* text, s32 level) {
    if (level < minimumLevel_) {
        return;
    }
    if (!text) {
        write(stringw(), level);
        return;
    }
    write(widenForLog(text, std::strlen(text)), level);
}

void Logger::writeString(const stringc& text, s32 level) {
    if (level < minimumLevel_) {
        return;
    }
    write(widenForLog(text.c_str(), text.size()), level);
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
