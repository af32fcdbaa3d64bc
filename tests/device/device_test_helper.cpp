// A child program for the device tests. "crash <yes|no> <folder> [full]
// [nodll]" installs the crash handler, answers its prompt and faults;
// "instance <name> [minimized] [headless] [foreign]" holds the single-instance
// block with a window and reports on its standard output: "other" (another
// copy holds the block; it ends with 0), "ready" (it holds the block and its
// window), "raised" (another copy asked for its window; "restored" follows
// when the window was minimised). With "foreign" the block holds a handle
// that is none of this copy's windows.
#include "engine/core/text_convert.h"
#include "engine/device/crash_handler.h"
#include "engine/device/instance_guard.h"
#include "engine/platform/shell_services.h"
#include "engine/platform/test_control.h"
#include "engine/platform/time_services.h"
#include "engine/platform/window_system.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace kyr;

constexpr u32 kInstanceLifetimeMs = 30000;
constexpr u32 kPollMs = 10;

void say(const char* line) {
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool hasArgument(int argc, char** argv, const char* word) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], word) == 0) return true;
    }
    return false;
}

[[noreturn]] void fault() {
    // An address no program maps.
    volatile int* address = reinterpret_cast<volatile int*>(static_cast<std::uintptr_t>(16));
    *address = 1;
    __builtin_trap();
}

int crash(int argc, char** argv) {
    if (argc < 4) return 2;
    installCrashHandler(true, hasArgument(argc, argv, "full") ? 1 : 0);
    setCrashDumpFolder(fromUtf8(argv[3]));
    if (hasArgument(argc, argv, "nodll")) platform::setModulePresent("DBGHELP.DLL", false);
    platform::answerMessageBoxes(std::strcmp(argv[2], "yes") == 0 ? IDYES : IDNO);
    say("crashing");
    fault();
}

int instance(int argc, char** argv) {
    if (argc < 3) return 2;
    if (hasArgument(argc, argv, "headless")) platform::setHeadlessWindows(true);
    InstanceGuard guard(argv[2]);
    if (guard.isOtherInstanceRunning()) {
        say("other");
        return 0;
    }
    WNDCLASSA windowClass;
    windowClass.lpfnWndProc = &DefWindowProcA;
    windowClass.lpszClassName = "helper";
    if (!RegisterClassA(&windowClass)) return 3;
    const WindowHandle window =
        CreateWindowExA(0, "helper", "helper", WS_POPUP | WS_VISIBLE | WS_CAPTION, 10, 10, 200, 150, kNoWindow, 0, 0, nullptr);
    if (window == kNoWindow) return 4;
    if (hasArgument(argc, argv, "minimized")) ShowWindow(window, SW_MINIMIZE);
    // An id far above any this copy hands out.
    constexpr WindowHandle kForeignWindow = 0x7FFF0001u;
    guard.setWindowHandle(hasArgument(argc, argv, "foreign") ? kForeignWindow : window);
    say("ready");
    bool raised = false;
    for (u32 waited = 0; waited < kInstanceLifetimeMs; waited += kPollMs) {
        MSG msg;
        while (PeekMessageA(&msg, kNoWindow, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        if (!raised && platform::getRaiseCount() > 0) {
            raised = true;
            say("raised");
            if (hasArgument(argc, argv, "minimized") && !IsIconic(window)) say("restored");
        }
        Sleep(kPollMs);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "crash") == 0) return crash(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "instance") == 0) return instance(argc, argv);
    return 2;
}
