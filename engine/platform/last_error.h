// The calling thread's last error code, as the layer's functions leave it on
// failure, and the failures tests can arrange for the layer's functions.
#pragma once

#include "engine/core/types.h"

namespace kyr {

inline constexpr u32 ERROR_SUCCESS = 0;
inline constexpr u32 ERROR_FILE_NOT_FOUND = 2;
inline constexpr u32 ERROR_PATH_NOT_FOUND = 3;
inline constexpr u32 ERROR_ACCESS_DENIED = 5;
inline constexpr u32 ERROR_INVALID_HANDLE = 6;
inline constexpr u32 ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr u32 ERROR_INVALID_PARAMETER = 87;
inline constexpr u32 ERROR_MOD_NOT_FOUND = 126;
inline constexpr u32 ERROR_PROC_NOT_FOUND = 127;
inline constexpr u32 ERROR_ALREADY_EXISTS = 183;
inline constexpr u32 ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr u32 ERROR_CLASS_ALREADY_EXISTS = 1410;
inline constexpr u32 ERROR_CANNOT_FIND_WND_CLASS = 1407;
inline constexpr u32 ERROR_NO_TOKEN = 1008;

[[nodiscard]] u32 GetLastError();
void SetLastError(u32 code);

namespace platform {

// Layer functions whose next calls a test can make fail.
enum class PlatformCall : u32 {
    RegisterClass,
    CreateWindow,
    GetWindowPlacement,
    EnumDisplaySettings,
    ChangeDisplaySettings,
    GetDC,
    SetDeviceGammaRamp,
    GetDeviceGammaRamp,
    ShellExecute,
    CreateFileMapping,
    MapViewOfFile,
    CreateFile,
    LoadLibrary,
    MiniDumpWriteDump,
    Count,
};

// The next `times` calls of the function fail with code: the result code
// for functions that return one (ChangeDisplaySettings, ShellExecute), the
// last error for the others.
void failNextCall(PlatformCall call, s64 code, u32 times = 1);
// Forgets every arranged failure.
void clearFailures();
// Used by the layer's functions: true (and the code) when this call is to
// fail.
[[nodiscard]] bool takeFailure(PlatformCall call, s64* code);

}  // namespace platform
}  // namespace kyr
