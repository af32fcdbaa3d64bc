// Fatal signals as the unhandled-exception filter, and the text dump. Only
// async-signal-safe calls run once a signal has arrived: no allocation, no
// stdio, no locks of the C library.
#include "engine/platform/crash_services.h"

#include "engine/platform/last_error.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace kyr {

namespace {

// Hands fatal signals to one process-wide filter and provides what such a filter needs to write a
// text dump. Setting a filter installs the signal handlers the first time; a signal then reaches
// onFatalSignal, which packs its details into exception records, calls the filter, and afterwards
// lets the signal's default action or an exit code end the process. The filter can open a file
// with CreateFileA, pass it with the records to MiniDumpWriteDump and close it. What the handler
// shares with normal code is held in static atomics, so reading it takes no lock.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t kAlternateStackBytes = 256 * 1024;
constexpr int kMaxBacktraceFrames = 64;
// Bytes of the stack written by a full-memory dump, from the stack pointer
// up.
constexpr std::size_t kFullMemoryStackBytes = 16 * 1024;
// What a second fault inside the filter ends the process with.
constexpr int kNestedFaultExitCode = 71;

std::atomic<TopLevelExceptionFilter> currentFilter{nullptr};
// Set once and never cleared: the handlers stay in place when the filter is later set to null, and
// onFatalSignal then falls back to the default action.
std::atomic<bool> handlersInstalled{false};
// Stays true once a filter has been called, because the process is meant to end after that; only
// the path without a filter clears it.
std::atomic<bool> inFilter{false};
// A stack overflow leaves no room on the normal stack for a handler, so the handlers run on this
// one. It is static because it must exist before the fault.
alignas(16) char alternateStack[kAlternateStackBytes];

// ---- Async-signal-safe output ----

class Writer {
public:
    explicit Writer(int fd) : fd_(fd) {}

    void text(const char* s) { raw(s, std::strlen(s)); }
    // Writes may be short or interrupted, so this loops until all bytes are out. The first real
    // error is kept and turns every later call into a no-op, which lets a caller write a whole
    // dump and check ok() once at the end.
    void raw(const char* s, std::size_t n) {
        while (n > 0 && ok_) {
            const ssize_t written = ::write(fd_, s, n);
            if (written < 0) {
                if (errno == EINTR) continue;
                ok_ = false;
                error_ = errno;
                return;
            }
            s += written;
            n -= static_cast<std::size_t>(written);
        }
    }
    void decimal(s64 value) {
        char buffer[24];
        int i = sizeof(buffer);
        const bool negative = value < 0;
        // Negating after adding one keeps the lowest s64 from overflowing: -5 becomes -(-4) = 4,
        // then 5 as unsigned.
        u64 v = negative ? static_cast<u64>(-(value + 1)) + 1 : static_cast<u64>(value);
        // Digits are filled in from the end of the buffer, lowest first; the do loop makes zero
        // print as "0".
        do {
            buffer[--i] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        if (negative) buffer[--i] = '-';
        raw(buffer + i, sizeof(buffer) - static_cast<std::size_t>(i));
    }
    // Prints a fixed width with leading zeros, highest digit first. The buffer has room for the
    // prefix and 16 digits, so digits must not exceed 16. With digits 2, the value 0xab is shifted
    // by 4 for the a and by 0 for the b.
    void hex(u64 value, int digits = 16) {
        static constexpr char kDigits[] = "0123456789abcdef";
        char buffer[18] = {'0', 'x'};
        for (int i = 0; i < digits; ++i) buffer[2 + i] = kDigits[(value >> (4 * (digits - 1 - i))) & 0xF];
        raw(buffer, static_cast<std::size_t>(2 + digits));
    }
    [[nodiscard]] bool ok() const { return ok_; }
    [[nodiscard]] int error() const { return error_; }

private:
    int fd_;
    bool ok_ = true;
    int error_ = 0;
};

void writeRegisters(Writer& out, const ucontext_t* context) {
    if (!context) {
        out.text("registers: unavailable\n");
        return;
    }
    out.text("registers:\n");
#if defined(__x86_64__)
    static constexpr struct {
        const char* name;
        int index;
    } kRegisters[] = {
        {"rip", REG_RIP}, {"rsp", REG_RSP}, {"rbp", REG_RBP}, {"rax", REG_RAX}, {"rbx", REG_RBX},
        {"rcx", REG_RCX}, {"rdx", REG_RDX}, {"rsi", REG_RSI}, {"rdi", REG_RDI}, {"r8", REG_R8},
        {"r9", REG_R9},   {"r10", REG_R10}, {"r11", REG_R11}, {"r12", REG_R12}, {"r13", REG_R13},
        {"r14", REG_R14}, {"r15", REG_R15}, {"eflags", REG_EFL},
    };
    for (const auto& reg : kRegisters) {
        out.text("  ");
        out.text(reg.name);
        out.text(" ");
        out.hex(static_cast<u64>(context->uc_mcontext.gregs[reg.index]));
        out.text("\n");
    }
#elif defined(__aarch64__)
    for (int i = 0; i < 31; ++i) {
        out.text("  x");
        out.decimal(i);
        out.text(" ");
        out.hex(context->uc_mcontext.regs[i]);
        out.text("\n");
    }
    out.text("  sp ");
    out.hex(context->uc_mcontext.sp);
    out.text("\n  pc ");
    out.hex(context->uc_mcontext.pc);
    out.text("\n");
#else
    out.text("  (not recorded on this processor)\n");
#endif
}

// Zero stands for an unknown stack pointer, and writeStackMemory reports it as unavailable.
u64 stackPointerOf(const ucontext_t* context) {
    if (!context) return 0;
#if defined(__x86_64__)
    return static_cast<u64>(context->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    return context->uc_mcontext.sp;
#else
    return 0;
#endif
}

// Copies through a small stack buffer until read reports the end, with no need to know the size
// beforehand. A file that cannot be opened leaves a note in the dump and does not fail it.
void copyFile(Writer& out, const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        out.text("  (unreadable)\n");
        return;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.raw(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
}

// Stack memory, read through a pipe so that an unmapped page is reported
// instead of faulting again.
void writeStackMemory(Writer& out, u64 stackPointer) {
    out.text("stack memory:\n");
    int pipeFds[2];
    if (stackPointer == 0 || ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        out.text("  (unavailable)\n");
        return;
    }
    // Rounding down to 16 keeps each row inside one page, so a row is either readable as a whole
    // or not at all: an address ending in 0x38 starts at 0x30.
    const u64 start = stackPointer & ~static_cast<u64>(15);
    for (std::size_t offset = 0; offset < kFullMemoryStackBytes; offset += 16) {
        const char* address = reinterpret_cast<const char*>(start + offset);
        unsigned char line[16];
        // The kernel reads the address on our behalf, so a bad one makes write fail with an error
        // and raises no signal. Each row is read back at once, so the pipe never holds more than
        // 16 bytes and neither call blocks.
        if (::write(pipeFds[1], address, sizeof(line)) != static_cast<ssize_t>(sizeof(line)) ||
            ::read(pipeFds[0], line, sizeof(line)) != static_cast<ssize_t>(sizeof(line))) {
            out.text("  (end of readable stack)\n");
            break;
        }
        out.text("  ");
        out.hex(start + offset);
        out.text(":");
        for (unsigned char byte : line) {
            static constexpr char kDigits[] = "0123456789abcdef";
            const char pair[3] = {' ', kDigits[byte >> 4], kDigits[byte & 0xF]};
            out.raw(pair, 3);
        }
        out.text("\n");
    }
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

// The default action must be in place before the raise, or the signal would come back to
// onFatalSignal. Called from the handler, the raised signal is blocked and stays pending until the
// handler returns.
void restoreDefaultAndRaise(int signalNumber) {
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signalNumber, &action, nullptr);
    ::raise(signalNumber);
}

void onFatalSignal(int signalNumber, siginfo_t* info, void* context) {
    // Catches a different fatal signal raised inside the filter, and a fault in another thread
    // while the filter runs; either ends the process at once, so the filter is never entered
    // twice.
    if (inFilter.exchange(true)) ::_exit(kNestedFaultExitCode);
    TopLevelExceptionFilter filter = currentFilter.load();
    if (!filter) {
        inFilter.store(false);
        restoreDefaultAndRaise(signalNumber);
        return;
    }
    EXCEPTION_RECORD record;
    record.signalNumber = signalNumber;
    record.signalCode = info ? info->si_code : 0;
    record.address = info ? info->si_addr : nullptr;
    EXCEPTION_POINTERS pointers;
    pointers.ExceptionRecord = &record;
    pointers.ContextRecord = context;
    const s32 result = filter(&pointers);
    // Returning unblocks the pending signal, and its default action then ends the process.
    if (result == EXCEPTION_CONTINUE_SEARCH) {
        restoreDefaultAndRaise(signalNumber);
        return;
    }
    // The filter took the crash but did not end the process: end it the
    // way the signal would have, never as a success.
    restoreDefaultAndRaise(signalNumber);
    ::_exit(128 + signalNumber);
}

void installHandlers() {
    // The exchange lets only the first caller install, even when several threads set a filter
    // together.
    if (handlersInstalled.exchange(true)) return;
    // Loads the unwinder now, while allocation is still allowed.
    void* frames[2];
    (void)::backtrace(frames, 2);
    stack_t stack;
    std::memset(&stack, 0, sizeof(stack));
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof(alternateStack);
    ::sigaltstack(&stack, nullptr);
    for (int signalNumber : kFatalSignals) {
        struct sigaction action;
        std::memset(&action, 0, sizeof(action));
        action.sa_sigaction = &onFatalSignal;
        // SA_SIGINFO brings the fault address and the register context that the dump prints;
        // SA_ONSTACK moves the handler to the alternate stack.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(signalNumber, &action, nullptr);
    }
}

}  // namespace

// The filter is stored before the handlers go in, so a signal that arrives right after the
// installation already finds it.
TopLevelExceptionFilter SetUnhandledExceptionFilter(TopLevelExceptionFilter filter) {
    const TopLevelExceptionFilter previous = currentFilter.exchange(filter);
    if (filter) installHandlers();
    return previous;
}

// Answers only for the running program, so module must be null. A path longer than size - 1 is cut
// to fit.
u32 GetModuleFileNameA(void* module, c8* buffer, u32 size) {
    if (module || !buffer || size == 0) return 0;
    // readlink adds no terminator, so one byte is held back for the zero written below.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, size - 1);
    if (n <= 0) {
        buffer[0] = 0;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    buffer[n] = 0;
    return static_cast<u32>(n);
}

ProcessHandle GetCurrentProcess() { return ProcessHandle::Current; }

u32 GetCurrentProcessId() { return static_cast<u32>(::getpid()); }

u32 GetCurrentThreadId() { return static_cast<u32>(::syscall(SYS_gettid)); }

// _exit skips exit handlers and stdio flushing, which could hang or fault again in a crashed
// process.
void TerminateProcess(ProcessHandle, u32 exitCode) { ::_exit(static_cast<int>(exitCode)); }

FileHandle CreateFileA(const c8* name, u32 access, u32, void*, u32 disposition, u32, void*) {
    s64 code = 0;
    // A failure taken here stands in for the real call: its code becomes the last error and no
    // file is touched.
    if (platform::takeFailure(platform::PlatformCall::CreateFile, &code)) {
        SetLastError(static_cast<u32>(code));
        return INVALID_HANDLE_VALUE;
    }
    if (!name || access != GENERIC_WRITE || disposition != CREATE_ALWAYS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // The dump can hold memory contents, so only the owner may read it. O_NOFOLLOW makes the open
    // fail when the name itself is a symbolic link, so a link's target is never truncated.
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED
                     : errno == ENOENT ? ERROR_PATH_NOT_FOUND
                                       : static_cast<u32>(errno));
        return INVALID_HANDLE_VALUE;
    }
    return static_cast<FileHandle>(fd);
}

bool CloseHandle(FileHandle file) {
    if (file == INVALID_HANDLE_VALUE) return false;
    return ::close(static_cast<int>(file)) == 0;
}

// Can only describe the calling process, since registers, frames and the map are all read from
// within. Without exception details the signal line is left out and the registers are marked
// unavailable, but the rest is still written.
bool MiniDumpWriteDump(ProcessHandle process, u32 processId, FileHandle file, s32 dumpType,
                       const MINIDUMP_EXCEPTION_INFORMATION* exception, const void*, const void*) {
    s64 code = 0;
    if (platform::takeFailure(platform::PlatformCall::MiniDumpWriteDump, &code)) {
        SetLastError(static_cast<u32>(code));
        return false;
    }
    if (process != ProcessHandle::Current || processId != GetCurrentProcessId() || file == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const int fd = static_cast<int>(file);
    Writer out(fd);
    const EXCEPTION_POINTERS* pointers = exception ? exception->ExceptionPointers : nullptr;
    const EXCEPTION_RECORD* record = pointers ? pointers->ExceptionRecord : nullptr;
    const ucontext_t* context = pointers ? static_cast<const ucontext_t*>(pointers->ContextRecord) : nullptr;

    out.text("KYR crash dump 1\n");
    out.text(dumpType & MiniDumpWithFullMemory ? "kind: full memory\n" : "kind: normal\n");
    out.text("process: ");
    out.decimal(processId);
    out.text("\nthread: ");
    out.decimal(exception ? exception->ThreadId : 0);
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    out.text("\ntime: ");
    out.decimal(static_cast<s64>(now.tv_sec));
    out.text("\n");
    if (record) {
        out.text("signal: ");
        out.decimal(record->signalNumber);
        out.text(" code ");
        out.decimal(record->signalCode);
        out.text(" address ");
        out.hex(reinterpret_cast<u64>(record->address));
        out.text("\n");
    }
    writeRegisters(out, context);
    out.text("backtrace:\n");
    void* frames[kMaxBacktraceFrames];
    const int count = ::backtrace(frames, kMaxBacktraceFrames);
    // Writes straight to the descriptor and, unlike backtrace_symbols, allocates nothing. Writer
    // keeps no buffer, so the lines land in order.
    if (out.ok()) ::backtrace_symbols_fd(frames, count, fd);
    out.text("memory map:\n");
    // The map shows where each module was loaded, which is needed to turn the backtrace addresses
    // into places in the code.
    copyFile(out, "/proc/self/maps");
    if (dumpType & MiniDumpWithFullMemory) writeStackMemory(out, stackPointerOf(context));
    out.text("end\n");
    if (!out.ok()) {
        SetLastError(static_cast<u32>(out.error()));
        return false;
    }
    // EINVAL means the descriptor cannot be synced, as with a pipe, and counts as success.
    return ::fsync(fd) == 0 || errno == EINVAL;
}

}  // namespace kyr
