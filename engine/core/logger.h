// The one process-wide log: a line per message with a level prefix, written
// to the standard output as UTF-8.
#pragma once

#include "engine/core/mutex.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"

#include <functional>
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

private:
    s32 minimumLevel_ = 1;
    RefHandle<Mutex> mutex_;
    Sink sink_;
};

// The process-wide logger, created on first use and destroyed at process
// exit; a call after that creates a fresh one, so late destructors can log.
// The logger keeps its own single reference: callers do not drop it.
[[nodiscard]] Logger* getLogger();

}  // namespace kyr
