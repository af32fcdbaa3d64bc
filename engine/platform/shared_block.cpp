// Named blocks as lock files held with flock, and the request that brings
// the holder's window forward.
#include "engine/platform/shared_block.h"

#include "engine/platform/last_error.h"
#include "engine/platform/window_internal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kyr {

namespace {

// The file: the view's bytes first, then the holder's process id.
constexpr off_t kOwnerOffset = 64;
// The first 64 bytes are for the view and the rest starts with the eight-byte process id.
// MapViewOfFile also takes a file of at least this length as the sign that a holder has sized it.
constexpr std::size_t kFileBytes = 128;
constexpr std::size_t kMaxViewBytes = 64;
constexpr std::size_t kMaxNameBytes = 128;
constexpr int kRaiseSignal = SIGUSR1;
// How long a start waits for the lock of a holder that has ended.
constexpr u32 kStaleHolderWaitMs = 2000;
constexpr u32 kStaleHolderPollMs = 10;

// Atomic because the signal handler writes it while ordinary code takes it. There is one slot, so
// a second request before the take replaces the first.
std::atomic<WindowHandle> pendingRaise{kNoWindow};

void onRaiseRequest(int, siginfo_t* info, void*) {
    // Only requests queued by a process of this user.
    if (!info || info->si_code != SI_QUEUE || info->si_uid != ::getuid()) return;
    // The sender narrowed the handle to int. Going back through u32 keeps a handle with its top
    // bit set from being sign-extended.
    pendingRaise.store(static_cast<WindowHandle>(static_cast<u32>(info->si_value.sival_int)));
}

void listenForRaiseRequests() {
    static std::atomic<bool> installed{false};
    // The exchange lets only the first caller install the handler, however many blocks this
    // process comes to own.
    if (installed.exchange(true)) return;
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_sigaction = &onRaiseRequest;
    // SA_SIGINFO delivers the sender and the queued value that the handler reads; SA_RESTART
    // resumes restartable system calls the signal interrupts.
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(kRaiseSignal, &action, nullptr);
}

bool privateFolder(const std::string& path) {
    struct stat info;
    // lstat does not follow a symbolic link, so a link to a folder fails the directory test. Any
    // group or other permission bit also fails: 0700 passes, 0750 does not.
    if (::lstat(path.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0077) == 0;
}

// The user's runtime folder, or a private one made under /tmp.
std::string blockFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && privateFolder(runtime)) return runtime;
    const std::string fallback = "/tmp/kyr-" + std::to_string(::getuid());
    // An existing folder is normal from the second start on. Anyone can create names in /tmp, so
    // its owner and mode are still checked before it is used.
    if (::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return privateFolder(fallback) ? fallback : std::string();
}

// Replacing everything but letters, digits and hyphens keeps slashes and dots out of the path:
// "My.Game 1" becomes "My_Game_1.lock". Names that differ only in replaced characters share one
// file.
std::string fileNameFor(const char* name) {
    std::string result;
    for (const char* p = name; *p && result.size() < kMaxNameBytes; ++p) {
        const char c = *p;
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        result.push_back(plain ? c : '_');
    }
    return result + ".lock";
}

bool sameProgram(pid_t pid) {
    char own[4096];
    char other[4096];
    const ssize_t ownLength = ::readlink("/proc/self/exe", own, sizeof(own) - 1);
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t otherLength = ::readlink(link.c_str(), other, sizeof(other) - 1);
    // readlink adds no terminating zero, so the lengths must match before the bytes are compared.
    if (ownLength <= 0 || otherLength != ownLength) return false;
    if (std::memcmp(own, other, static_cast<std::size_t>(ownLength)) != 0) return false;
    struct stat info;
    const std::string folder = "/proc/" + std::to_string(pid);
    return ::stat(folder.c_str(), &info) == 0 && info.st_uid == ::getuid();
}

// Takes the block's lock. A holder that has already ended can keep it for
// a moment while the system tears the process down; the lock is waited for
// then, never while a live copy holds it.
bool lockBlock(int fd) {
    // With these constants it tries at 0, 10, up to 2000 ms: 201 attempts with 200 sleeps between
    // them.
    for (u32 waited = 0;; waited += kStaleHolderPollMs) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK) return false;
        s64 pid = 0;
        // Read again each round, because another copy may have taken the lock meanwhile. A missing
        // id becomes 0, which counts as not alive, so a holder that has yet to write its id is
        // polled too.
        if (::pread(fd, &pid, sizeof(pid), kOwnerOffset) != static_cast<ssize_t>(sizeof(pid))) pid = 0;
        // Signal 0 delivers nothing and only tests that the process exists; EPERM means it exists
        // but may not be signalled.
        const bool holderAlive = pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
        if (holderAlive || waited >= kStaleHolderWaitMs) {
            // kill may have changed errno, and CreateFileMappingA reads it to tell a held block
            // from a real failure.
            errno = EWOULDBLOCK;
            return false;
        }
        ::usleep(kStaleHolderPollMs * 1000);
    }
}

}  // namespace

struct MappingObject {
    int fd = -1;
    // Set only for the copy that got the lock. It decides whether views are writable and stops a
    // holder from sending itself a raise request.
    bool owner = false;
    std::size_t size = 0;
};

MappingHandle CreateFileMappingA(void* file, void*, u32 protect, u32 sizeHigh, u32 sizeLow, const c8* name) {
    s64 code = 0;
    if (platform::takeFailure(platform::PlatformCall::CreateFileMapping, &code)) {
        SetLastError(static_cast<u32>(code));
        return nullptr;
    }
    if (file != kPagingFile || protect != PAGE_READWRITE || sizeHigh != 0 || sizeLow == 0 ||
        sizeLow > kMaxViewBytes || !name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string folder = blockFolder();
    if (folder.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    const std::string path = folder + "/" + fileNameFor(name);
    // O_CLOEXEC matters for the lock: a flock belongs to the open file, so a started program that
    // inherited the descriptor would keep the block held after this process ended.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    auto* mapping = new MappingObject;
    mapping->fd = fd;
    mapping->size = sizeLow;
    if (lockBlock(fd)) {
        mapping->owner = true;
        const s64 pid = ::getpid();
        if (::ftruncate(fd, static_cast<off_t>(kFileBytes)) != 0 ||
            ::pwrite(fd, &pid, sizeof(pid), kOwnerOffset) != static_cast<ssize_t>(sizeof(pid))) {
            ::close(fd);
            delete mapping;
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        listenForRaiseRequests();
        SetLastError(ERROR_SUCCESS);
    } else if (errno == EWOULDBLOCK) {
        // The handle keeps its descriptor without the lock, so this copy can still map the view
        // and read the holder's id.
        SetLastError(ERROR_ALREADY_EXISTS);
    } else {
        ::close(fd);
        delete mapping;
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return mapping;
}

void* MapViewOfFile(MappingHandle mapping, u32, u32 offsetHigh, u32 offsetLow, std::size_t bytes) {
    s64 code = 0;
    if (platform::takeFailure(platform::PlatformCall::MapViewOfFile, &code)) {
        SetLastError(static_cast<u32>(code));
        return nullptr;
    }
    if (!mapping || offsetHigh != 0 || offsetLow != 0 || bytes == 0 || bytes > mapping->size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    struct stat info;
    if (::fstat(mapping->fd, &info) != 0 || static_cast<std::size_t>(info.st_size) < kFileBytes) {
        // The holder has not sized the file yet: nothing to read.
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // A later copy that writes through its view faults, since its pages are mapped for reading
    // only.
    const int protection = mapping->owner ? PROT_READ | PROT_WRITE : PROT_READ;
    void* view = ::mmap(nullptr, bytes, protection, MAP_SHARED, mapping->fd, 0);
    if (view == MAP_FAILED) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return view;
}

bool UnmapViewOfFile(void* view) {
    if (!view) return false;
    // Views are never larger than one page.
    return ::munmap(view, 1) == 0;
}

bool CloseHandle(MappingHandle mapping) {
    if (!mapping) return false;
    ::close(mapping->fd);  // lets go of the lock when this copy held it
    delete mapping;
    return true;
}

namespace platform {

bool raiseWindowOfBlockOwner(MappingHandle mapping, WindowHandle window) {
    if (!mapping || mapping->owner || window == kNoWindow) return false;
    s64 pid = 0;
    if (::pread(mapping->fd, &pid, sizeof(pid), kOwnerOffset) != static_cast<ssize_t>(sizeof(pid))) return false;
    // Ids of 0 and below address process groups and 1 is the init process. The program check
    // matters because SIGUSR1 by default ends a process that has no handler for it.
    if (pid <= 1 || pid == ::getpid() || !sameProgram(static_cast<pid_t>(pid))) return false;
    union sigval value;
    value.sival_int = static_cast<int>(window);
    // sigqueue rather than kill, since it carries the window handle and sets the SI_QUEUE code
    // that onRaiseRequest insists on.
    return ::sigqueue(static_cast<pid_t>(pid), kRaiseSignal, value) == 0;
}

namespace detail {

// Reads and clears in one step, so a request arriving at the same moment is either returned now or
// left for the next call. Gives kNoWindow when nothing is pending.
WindowHandle takeRaiseRequest() { return pendingRaise.exchange(kNoWindow); }

}  // namespace detail
}  // namespace platform
}  // namespace kyr
