// The shell side of the platform layer, shaped as the device and the crash
// handler call it: opening a document or URL with the user's opener, and
// message boxes.
//
// Implements: ShellExecuteA "open" by starting xdg-open (found on the
// search path, never in the current folder) with the target as its one
// argument, without a shell; MessageBoxA with OK or Yes/No buttons over
// SDL2's message box. Does not: other verbs, parameters or folders, other
// button sets, icons.
#pragma once

#include "engine/core/types.h"
#include "engine/platform/window_handle.h"

namespace kyr {

// ShellExecuteA results of 32 and below are errors.
inline constexpr s64 SE_ERR_NOASSOC = 31;
inline constexpr s64 SE_ERR_FNF = 2;
inline constexpr s64 SE_ERR_ACCESSDENIED = 5;
inline constexpr s64 kShellExecuteStarted = 42;

// Returns a value above 32 when the opener was started.
s64 ShellExecuteA(WindowHandle window, const c8* verb, const c8* file, const c8* parameters,
                  const c8* directory, s32 show);

inline constexpr u32 MB_OK = 0x00000000u;
inline constexpr u32 MB_YESNO = 0x00000004u;
inline constexpr u32 MB_ICONERROR = 0x00000010u;
inline constexpr u32 MB_SYSTEMMODAL = 0x00001000u;
inline constexpr s32 IDOK = 1;
inline constexpr s32 IDCANCEL = 2;
inline constexpr s32 IDYES = 6;
inline constexpr s32 IDNO = 7;

// The pressed button's id; 0 when no box could be shown. When a test
// answers boxes, the call is safe inside a signal handler. With the
// environment variable KYR_UNATTENDED set, no box is shown: the text goes
// to the error output and the escape button (OK or No) is the answer.
s32 MessageBoxA(WindowHandle window, const c8* text, const c8* caption, u32 type);

}  // namespace kyr
