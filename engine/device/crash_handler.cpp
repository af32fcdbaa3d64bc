// The crash handler's filter and the writing of the dump.
#include "engine/device/crash_handler.h"

#include "engine/core/text_convert.h"
#include "engine/platform/last_error.h"
#include "engine/platform/module_services.h"
#include "engine/platform/platform_files.h"
#include "engine/platform/shell_services.h"

#include <sys/stat.h>
#include <time.h>

#include <cstring>
#include <string>

namespace kyr {

namespace {

using MiniDumpWriter = bool (*)(ProcessHandle, u32, FileHandle, s32, const MINIDUMP_EXCEPTION_INFORMATION*,
                                const void*, const void*);

// Fixed-size text building that needs no allocation.
class Text {
public:
    // The buffer stays the caller's and must hold at least one character, because the terminator
    // is written at once.
    Text(c8* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) { buffer_[0] = 0; }

    // Copies until one place is left for the terminator, so the buffer is a valid string after
    // every call. With a capacity of 4, "abcd" leaves "abc" and sets overflow_; later calls then
    // append nothing.
    Text& add(const c8* s) {
        while (*s && used_ + 1 < capacity_) buffer_[used_++] = *s++;
        if (*s) overflow_ = true;
        buffer_[used_] = 0;
        return *this;
    }
    Text& add(s64 value) {
        // The longest value, -9223372036854775808, takes 20 characters and a terminator, so 24 are
        // enough. The digits are filled in from the end, lowest first.
        c8 digits[24];
        int i = sizeof(digits) - 1;
        digits[i] = 0;
        const bool negative = value < 0;
        // Negating the smallest s64 directly would overflow. Adding 1 before the negation and
        // again afterwards, as unsigned, gives its magnitude.
        u64 v = negative ? static_cast<u64>(-(value + 1)) + 1 : static_cast<u64>(value);
        // The body runs once even for 0, which therefore gives "0" and not an empty string.
        do {
            digits[--i] = static_cast<c8>('0' + v % 10);
            v /= 10;
        } while (v);
        if (negative) digits[--i] = '-';
        return add(&digits[i]);
    }
    [[nodiscard]] bool overflow() const { return overflow_; }

private:
    c8* buffer_;
    std::size_t capacity_;
    std::size_t used_ = 0;
    bool overflow_ = false;
};

// The platform takes a plain function as its filter, so this one only passes the fault on to the
// single handler object.
s32 crashFilter(EXCEPTION_POINTERS* exception) { return CrashHandler::instance().handle(exception); }

// Makes each missing folder of the path (ending in '/'), owner only.
void makeFolders(const c8* path) {
    c8 partial[CrashHandler::kMaxPath];
    std::size_t i = 0;
    for (; path[i] && i + 1 < sizeof(partial); ++i) {
        partial[i] = path[i];
        // A part is made only when a '/' follows it, so a full file name can be passed:
        // "/a/b/x.dmp" makes "/a" and "/a/b" but nothing for "x.dmp". The leading '/' is skipped,
        // as it would give an empty name.
        if (path[i] == '/' && i > 0) {
            partial[i] = 0;
            ::mkdir(partial, 0700);
            partial[i] = '/';
        }
    }
}

// Set once a program chose where its dumps go; the device's own choice
// then no longer applies.
bool gFolderChosen = false;

bool setFolder(const std::string& folder) {
    CrashHandler& handler = CrashHandler::instance();
    std::string path = folder;
    if (path.empty() || path.back() != '/') path.push_back('/');
    // The extra 1 is the terminator. The check comes before the copy, so a path that is too long
    // leaves the previous folder in place.
    if (path.size() + 1 > sizeof(handler.dumpFolder)) return false;
    std::memcpy(handler.dumpFolder, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

CrashHandler& CrashHandler::instance() {
    // installCrashHandler calls this before it registers the filter, so the object already exists
    // when a fault arrives.
    static CrashHandler handler;
    return handler;
}

s32 CrashHandler::handle(EXCEPTION_POINTERS* info) {
    exception = info;
    c8 message[2 * kMaxPath + 160];
    Text text(message, sizeof(message));
    s32 result = EXCEPTION_CONTINUE_SEARCH;

    // The dump writer is a module the platform layer provides; it is never
    // looked for in the program's folder.
    ModuleHandle module = LoadLibraryA("DBGHELP.DLL");
    // Stays null when the module or its function is missing. The dump is then skipped, and message
    // holds the reason for the box at the end.
    MiniDumpWriter writer = nullptr;
    if (!module) {
        text.add("Call to LoadLibrary failed to find DBGHELP.DLL.");
    } else {
        writer = reinterpret_cast<MiniDumpWriter>(GetProcAddress(module, "MiniDumpWriteDump"));
        if (!writer) {
            text.add("Call to GetProcAddress failed to find MiniDumpWriteDump. The DBGHELP.DLL is possibly outdated.");
        }
    }
    if (writer) {
        struct timespec now;
        ::clock_gettime(CLOCK_REALTIME, &now);
        Text name(dumpName, sizeof(dumpName));
        // Folder "/d/", program "game" and second 1700000000 give "/d/game.1700000000.dmp". Two
        // dumps of one program within the same second share a name, and CREATE_ALWAYS keeps the
        // later one.
        name.add(dumpFolder).add(programFileName).add(".").add(static_cast<s64>(static_cast<u32>(now.tv_sec))).add(".dmp");
        if (askUser) {
            c8 prompt[kMaxPath + 120];
            Text question(prompt, sizeof(prompt));
            question.add("There was an unexpected error:\n\nWould you like to create a mini-dump file?\n\n")
                .add(dumpName)
                .add(" ");
            // Any answer other than Yes ends the process here, before a folder or file has been
            // made.
            if (MessageBoxA(kNoWindow, prompt, nullptr, MB_YESNO | MB_SYSTEMMODAL) != IDYES) {
                TerminateProcess(GetCurrentProcess(), kCrashExitCode);
            }
        }
        makeFolders(dumpName);
        const FileHandle file =
            CreateFileA(dumpName, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            text.add("Failed to create the mini-dump file '").add(dumpName).add("' (error ").add(static_cast<s64>(GetLastError())).add(")");
        } else {
            MINIDUMP_EXCEPTION_INFORMATION details;
            details.ThreadId = GetCurrentThreadId();
            details.ExceptionPointers = info;
            // The exception pointers are addresses in this very process, not in another one that
            // is being dumped.
            details.ClientPointers = false;
            // The dump library's functions are single-threaded, so the call is made under the
            // section, which installCrashHandler has initialised.
            EnterCriticalSection(&section);
            const bool written = writer(GetCurrentProcess(), GetCurrentProcessId(), file,
                                        dumpType == 1 ? MiniDumpWithFullMemory : MiniDumpNormal, &details, nullptr,
                                        nullptr);
            // Read before the section is left and the file closed, since either call could replace
            // the error code.
            const u32 error = GetLastError();
            LeaveCriticalSection(&section);
            CloseHandle(file);
            if (written) {
                result = EXCEPTION_EXECUTE_HANDLER;
            } else {
                text.add("Failed to save the mini-dump file to '").add(dumpName).add("' (error ").add(static_cast<s64>(error)).add(")");
            }
        }
    }
    // message is still empty after a successful dump, so the box appears only for a failure, and
    // only if the player may be asked.
    if (message[0] && askUser) MessageBoxA(kNoWindow, message, nullptr, MB_OK | MB_SYSTEMMODAL);
    TerminateProcess(GetCurrentProcess(), kCrashExitCode);
    return result;
}

void installCrashHandler(bool askUser, s32 dumpType) {
    CrashHandler& handler = CrashHandler::instance();
    // The first call wins: the askUser and dumpType of later calls are ignored.
    if (handler.installed) return;
    handler.installed = true;
    handler.askUser = askUser;
    handler.dumpType = dumpType;
    // Must come before the filter is registered below, because handle enters this section.
    InitializeCriticalSection(&handler.section);

    c8 path[CrashHandler::kMaxPath];
    if (GetModuleFileNameA(nullptr, path, sizeof(path)) > 0) {
        const c8* slash = std::strrchr(path, '/');
        if (slash) {
            // The slash is kept: for "/opt/game/run" it is at index 9, so 10 characters,
            // "/opt/game/", go to programDirectory and "run" becomes the program name.
            const std::size_t directoryLength = static_cast<std::size_t>(slash - path) + 1;
            std::memcpy(handler.programDirectory, path, directoryLength);
            handler.programDirectory[directoryLength] = 0;
        }
        // A bounded copy that always ends the name (strncpy's truncation
        // check fails optimised builds that treat warnings as errors).
        const c8* name = slash ? slash + 1 : path;
        const std::size_t nameLength = strnlen(name, sizeof(handler.programFileName) - 1);
        std::memcpy(handler.programFileName, name, nameLength);
        handler.programFileName[nameLength] = 0;
    }
    // Until the game names its data folder: one named after the program in
    // the user's data home, made when a dump is written.
    stringw dataHome;
    if (SHGetFolderPathW(CSIDL_APPDATA, dataHome)) {
        // Goes through setFolder and not setCrashDumpFolder, so gFolderChosen stays false and the
        // device can still offer its own folder.
        setFolder(toUtf8(dataHome) + "/" + handler.programFileName);
    }
    SetUnhandledExceptionFilter(&crashFilter);
}

bool isCrashHandlerInstalled() { return CrashHandler::instance().installed; }

bool setCrashDumpFolder(const stringw& folder) {
    if (!setFolder(toUtf8(folder))) return false;
    // Set only once the path has been taken, so a refused folder leaves the way open for
    // offerCrashDumpFolder.
    gFolderChosen = true;
    return true;
}

// Does not set gFolderChosen, so a later offer may replace an earlier one.
bool offerCrashDumpFolder(const stringw& folder) { return !gFolderChosen && setFolder(toUtf8(folder)); }

}  // namespace kyr
