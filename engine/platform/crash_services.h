// The crash side of the platform layer, shaped as the crash handler calls
// it: the process's unhandled-exception filter, the program's path, files
// for the dump, the dump writer itself and ending the process.
//
// Implements: the filter as handlers of the fatal signals (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT) running on an alternate stack; a second fault
// while the filter runs ends the process at once. MiniDumpWriteDump writes
// this system's own text dump: the signal, the registers, a backtrace, the
// memory map and, for a full-memory dump, the stack around the fault. Every
// call here is async-signal-safe. Does not: dumps of other processes or
// threads, user streams, callbacks.
#pragma once

#include "engine/core/types.h"

namespace kyr {

struct EXCEPTION_RECORD {
    s32 signalNumber = 0;
    s32 signalCode = 0;
    void* address = nullptr;
};

struct EXCEPTION_POINTERS {
    EXCEPTION_RECORD* ExceptionRecord = nullptr;
    void* ContextRecord = nullptr;  // the signal's ucontext_t
};

inline constexpr s32 EXCEPTION_CONTINUE_SEARCH = 0;
inline constexpr s32 EXCEPTION_EXECUTE_HANDLER = 1;

using TopLevelExceptionFilter = s32 (*)(EXCEPTION_POINTERS* info);

// Returns the filter it replaces. The first call installs the signal
// handlers; a null filter leaves them to the system's handling again.
TopLevelExceptionFilter SetUnhandledExceptionFilter(TopLevelExceptionFilter filter);

// The running program's full path; returns its length, 0 on failure.
u32 GetModuleFileNameA(void* module, c8* buffer, u32 size);

enum class ProcessHandle : s32 { Current = -1 };
[[nodiscard]] ProcessHandle GetCurrentProcess();
[[nodiscard]] u32 GetCurrentProcessId();
[[nodiscard]] u32 GetCurrentThreadId();
// Ends the process at once with the exit code; nothing runs after it.
[[noreturn]] void TerminateProcess(ProcessHandle process, u32 exitCode);

enum class FileHandle : s64 { Invalid = -1 };
inline constexpr FileHandle INVALID_HANDLE_VALUE = FileHandle::Invalid;
inline constexpr u32 GENERIC_WRITE = 0x40000000u;
inline constexpr u32 FILE_SHARE_WRITE = 0x00000002u;
inline constexpr u32 CREATE_ALWAYS = 2;
inline constexpr u32 FILE_ATTRIBUTE_NORMAL = 0x80;

// Only GENERIC_WRITE with CREATE_ALWAYS: the file is made (or emptied)
// readable and writable by its owner alone; a symbolic link in its place is
// refused.
[[nodiscard]] FileHandle CreateFileA(const c8* name, u32 access, u32 share, void* security, u32 disposition,
                                     u32 attributes, void* templateFile);
bool CloseHandle(FileHandle file);

inline constexpr s32 MiniDumpNormal = 0x0000;
inline constexpr s32 MiniDumpWithFullMemory = 0x0002;

struct MINIDUMP_EXCEPTION_INFORMATION {
    u32 ThreadId = 0;
    EXCEPTION_POINTERS* ExceptionPointers = nullptr;
    bool ClientPointers = false;
};

// Only the current process. False (and the last error) when the file could
// not be written.
bool MiniDumpWriteDump(ProcessHandle process, u32 processId, FileHandle file, s32 dumpType,
                       const MINIDUMP_EXCEPTION_INFORMATION* exception, const void* userStream,
                       const void* callback);

}  // namespace kyr
