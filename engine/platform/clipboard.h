// The clipboard of the platform layer, shaped as the engine calls it: open,
// empty, put a global block of UTF-16 text, read it back, close. The text
// crosses to the system as UTF-8.
//
// Implements: 16-bit text (CF_UNICODETEXT) over SDL2's clipboard; it needs
// SDL2's video subsystem, which the first OpenClipboard starts when nothing
// else has. Does not: other formats, clipboard owners or notifications.
#pragma once

#include "engine/core/types.h"
#include "engine/platform/window_handle.h"

#include <cstddef>

namespace kyr {

inline constexpr u32 CF_UNICODETEXT = 13;
inline constexpr u32 GMEM_MOVEABLE = 0x0002;

struct GlobalBlock;
using HGLOBAL = GlobalBlock*;

// A movable block of bytes; GlobalLock gives its address.
[[nodiscard]] HGLOBAL GlobalAlloc(u32 flags, std::size_t bytes);
[[nodiscard]] void* GlobalLock(HGLOBAL block);
bool GlobalUnlock(HGLOBAL block);
HGLOBAL GlobalFree(HGLOBAL block);

// False when the system clipboard cannot be reached, or when it is open
// already.
bool OpenClipboard(WindowHandle owner);
bool CloseClipboard();
bool EmptyClipboard();
// Takes over the block on success. Only CF_UNICODETEXT.
HGLOBAL SetClipboardData(u32 format, HGLOBAL block);
[[nodiscard]] bool IsClipboardFormatAvailable(u32 format);
// A block owned by the clipboard, valid until it is closed; null when the
// clipboard holds no such data.
[[nodiscard]] HGLOBAL GetClipboardData(u32 format);

}  // namespace kyr
