// The crash handler: catches a fatal fault, offers the player a dump, writes
// it to the user data folder and ends the process with a failure code.
#pragma once

#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "engine/platform/crash_services.h"
#include "engine/platform/thread_services.h"

namespace kyr {

class CrashHandler {
public:
    static constexpr u32 kMaxPath = 260;
    // The exit code of a crashed process, whatever the player answered.
    static constexpr u32 kCrashExitCode = 70;

    [[nodiscard]] static CrashHandler& instance();

    // Runs inside the fault's signal handler: every step is
    // async-signal-safe (the message boxes too, when a test answers them).
    // Does not return.
    s32 handle(EXCEPTION_POINTERS* exception);

    EXCEPTION_POINTERS* exception = nullptr;
    c8 dumpName[kMaxPath] = {};
    // Where dumps go, ending in '/'.
    c8 dumpFolder[kMaxPath] = {};
    c8 programDirectory[kMaxPath] = {};
    c8 programFileName[kMaxPath] = {};
    bool askUser = false;
    s32 dumpType = 0;  // 1: full memory
    bool installed = false;
    CRITICAL_SECTION section;
};

// The first call installs the handler; later calls do nothing. Dumps go to
// a folder named after the program in the user's data home until
// setCrashDumpFolder names the game's user data folder.
void installCrashHandler(bool askUser, s32 dumpType);
[[nodiscard]] bool isCrashHandlerInstalled();
// False (and the folder unchanged) when the path does not fit.
bool setCrashDumpFolder(const stringw& folder);
// The same, unless a folder was already chosen with setCrashDumpFolder: the
// device offers the game's data folder, which a program that keeps its
// reports elsewhere has turned down beforehand.
bool offerCrashDumpFolder(const stringw& folder);

}  // namespace kyr
