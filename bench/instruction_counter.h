// Retired user-space instructions from the processor's own counter
// (perf_event_open, PERF_COUNT_HW_INSTRUCTIONS): one counter on the calling
// thread and one on every other thread the process runs when it is opened
// (a software rasteriser's worker threads among them). The kernel may refuse
// (perf_event_paranoid, a container or a machine without the counter): the
// reason is kept and the counts stay unavailable rather than failing.
#pragma once

#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace kyr::bench {

class InstructionCounter {
public:
    InstructionCounter() = default;
    InstructionCounter(const InstructionCounter&) = delete;
    InstructionCounter& operator=(const InstructionCounter&) = delete;
    ~InstructionCounter() { close(); }

    // Opens the counters; false, with the kernel's reason, when the calling
    // thread's could not be opened. Threads whose counter is refused are
    // left out and counted in skippedThreads.
    bool open() {
        close();
        const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
        own_ = openFor(self);
        if (own_ < 0) {
            why_ = std::string("perf_event_open: ") + std::strerror(errno);
            return false;
        }
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
            const pid_t thread = static_cast<pid_t>(std::stol(entry.path().filename().string()));
            if (thread == self) continue;
            const int fd = openFor(thread);
            if (fd >= 0) {
                others_.push_back(fd);
            } else {
                ++skipped_;
            }
        }
        return true;
    }

    [[nodiscard]] bool available() const { return own_ >= 0; }
    [[nodiscard]] const std::string& whyUnavailable() const { return why_; }
    [[nodiscard]] size_t otherThreads() const { return others_.size(); }
    [[nodiscard]] size_t skippedThreads() const { return skipped_; }

    // The calling thread's count so far.
    [[nodiscard]] uint64_t own() const { return readOne(own_); }
    // Every counted thread's count so far, the calling thread's included.
    [[nodiscard]] uint64_t all() const {
        uint64_t sum = own();
        for (const int fd : others_) sum += readOne(fd);
        return sum;
    }

private:
    static int openFor(pid_t thread) {
        perf_event_attr attr;
        std::memset(&attr, 0, sizeof attr);
        attr.type = PERF_TYPE_HARDWARE;
        attr.size = sizeof attr;
        attr.config = PERF_COUNT_HW_INSTRUCTIONS;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        return static_cast<int>(syscall(SYS_perf_event_open, &attr, thread, -1, -1, 0));
    }

    static uint64_t readOne(int fd) {
        uint64_t value = 0;
        if (fd < 0 || ::read(fd, &value, sizeof value) != static_cast<ssize_t>(sizeof value)) return 0;
        return value;
    }

    void close() {
        if (own_ >= 0) ::close(own_);
        own_ = -1;
        for (const int fd : others_) ::close(fd);
        others_.clear();
        skipped_ = 0;
    }

    int own_ = -1;
    std::vector<int> others_;
    size_t skipped_ = 0;
    std::string why_;
};

}  // namespace kyr::bench
