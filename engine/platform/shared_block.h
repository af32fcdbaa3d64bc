// Named shared memory of the platform layer, shaped as the instance guard
// calls it: a small block that the first copy of the program creates and
// later copies find.
//
// Implements: a block per user and name, as a lock file in the user's
// runtime folder ($XDG_RUNTIME_DIR, else a private folder under /tmp) that
// its creator holds with flock: a copy that ends, even by SIGKILL, lets go
// of it, so a crash never blocks the next start (a start waits a moment for
// a holder that has ended but whose teardown still holds the lock). The file is the user's
// alone and a symbolic link in its place is refused. Only the creator may
// write the view; later copies read it. Does not: blocks shared between
// users, sizes above one page.
#pragma once

#include "engine/core/types.h"
#include "engine/platform/window_handle.h"

#include <cstddef>

namespace kyr {

struct MappingObject;
using MappingHandle = MappingObject*;

inline constexpr u32 PAGE_READWRITE = 0x04;
inline constexpr u32 FILE_MAP_ALL_ACCESS = 0x000F001Fu;
// The backing file argument meaning "no file of the caller's".
inline constexpr void* kPagingFile = nullptr;

// Null on failure. When another copy holds the block, the handle is valid
// and the last error is ERROR_ALREADY_EXISTS.
[[nodiscard]] MappingHandle CreateFileMappingA(void* file, void* security, u32 protect, u32 sizeHigh,
                                               u32 sizeLow, const c8* name);
[[nodiscard]] void* MapViewOfFile(MappingHandle mapping, u32 access, u32 offsetHigh, u32 offsetLow,
                                  std::size_t bytes);
bool UnmapViewOfFile(void* view);
bool CloseHandle(MappingHandle mapping);

namespace platform {

// Asks the copy that holds the block to bring its window forward (and to
// restore it when minimised). Done only when that copy runs this same
// program as this user; the holder checks that the window is one of its
// own before it raises it (while it takes its messages). False when the
// request was not sent.
bool raiseWindowOfBlockOwner(MappingHandle mapping, WindowHandle window);

}  // namespace platform
}  // namespace kyr
