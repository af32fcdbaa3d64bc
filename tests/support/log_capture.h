// Captures what the logger writes while the fixture lives, so tests can assert
// on log lines ("ERR: ..."). The previous sink comes back on destruction.
#pragma once

#include "engine/core/logger.h"
#include "engine/core/types.h"

#include <string>
#include <string_view>
#include <vector>

namespace kyr::test {

class LogCapture {
public:
    struct Entry {
        s32 level;
        std::string line;  // UTF-8, prefix included, without the closing "\r"
    };

    LogCapture();
    ~LogCapture();

    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<Entry>& entries() const { return entries_; }
    // The captured lines, in order.
    std::vector<std::string> lines() const;
    // True when some line contains fragment.
    bool contains(std::string_view fragment) const;
    // True when some line is exactly line (e.g. "ERR: Could not open x").
    bool hasLine(std::string_view line) const;
    void clear() { entries_.clear(); }

private:
    std::vector<Entry> entries_;
    Logger::Sink previous_;
};

}  // namespace kyr::test
