// Log capture for tests: a logger sink that records lines instead of
// printing them.
#include "tests/support/log_capture.h"

namespace kyr::test {

// Swaps the logger's sink for one that appends to a list, which the queries then search by exact
// text or fragment. The sink holds this object's address, so overlapping captures must be
// destroyed in reverse order of construction.
LogCapture::LogCapture() {
    previous_ = getLogger()->setSink([this](s32 level, std::string_view line) {
        // Drops one closing carriage return, so "x\r" is stored as "x" and hasLine can match plain
        // text.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        entries_.push_back({level, std::string(line)});
    });
}

LogCapture::~LogCapture() { getLogger()->setSink(std::move(previous_)); }

std::vector<std::string> LogCapture::lines() const {
    std::vector<std::string> result;
    result.reserve(entries_.size());
    for (const Entry& e : entries_) {
        result.push_back(e.line);
    }
    return result;
}

bool LogCapture::contains(std::string_view fragment) const {
    for (const Entry& e : entries_) {
        if (e.line.find(fragment) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool LogCapture::hasLine(std::string_view line) const {
    for (const Entry& e : entries_) {
        if (e.line == line) {
            return true;
        }
    }
    return false;
}

}  // namespace kyr::test
