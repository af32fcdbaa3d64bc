// The one process-wide log: a line per message with a level prefix, written
// to the standard output as UTF-8, and to a log file when one is open.
#pragma once

#include "engine/core/mutex.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace kyr {

// Levels: 0 debug (below the minimum, never written), 1 information,
// 2 warning, 3 error, 4 user. Failures are logged at 2 or 3, progress at 1.
class Logger : public virtual RefCounted {
public:
    // Receives each finished line: the prefix, the message in UTF-8 and the
    // closing "\r" (the line feed is the sink's own business). Replacing the
    // sink lets tests read what would have reached the standard output.
    using Sink = std::function<void(s32 level, std::string_view line)>;

    Logger();
    ~Logger() override;

    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    void write(const stringw& text, s32 level);
    // 8-bit texts are widened byte by byte (sign-extended), then written.
    void writeText(const c8* text, s32 level);
    void writeString(const stringc& text, s32 level);

    [[nodiscard]] s32 getMinimumLevel() const { return minimumLevel_; }

    // Installs a sink in place of the standard output and returns the one it
    // replaces; an empty sink restores the standard output.
    Sink setSink(Sink sink);

    // Starts the log file afresh at path (its folder must exist); each later
    // line also goes there, UTF-8 with a plain line feed. False, and no file,
    // when it cannot be made. A file already open is closed first.
    [[nodiscard]] bool openFile(const std::string& path);
    void closeFile();

private:
    s32 minimumLevel_ = 1;
    RefHandle<Mutex> mutex_;
    Sink sink_;
    std::FILE* file_ = nullptr;
};

// The process-wide logger, created on first use and destroyed at process
// exit; a call after that creates a fresh one, so late destructors can log.
// The logger keeps its own single reference: callers do not drop it.
[[nodiscard]] Logger* getLogger();

}  // namespace kyr
