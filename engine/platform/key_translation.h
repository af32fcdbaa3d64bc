// Keys of the window layer: the one table from SDL key codes to the
// virtual-key numbers the engine compares, and the character a key gives
// with a keyboard state, as UTF-16.
#pragma once

#include "engine/core/types.h"

namespace kyr::platform {

struct KeyCode {
    u32 virtualKey = 0;   // 0: the key has no virtual-key number
    bool extended = false;  // the key message's extended-key bit
    u8 scanCode = 0;      // the scan code byte of the key message
};

// sdlKey is an SDL_Keycode, sdlScancode an SDL_Scancode.
[[nodiscard]] KeyCode translateKey(s32 sdlKey, s32 sdlScancode);

// The character the key gives with the state table (bit 0x80 down, bit 0x01
// toggled), 0 for none. The text the system typed for the last key pressed
// comes first; else a key whose character the user's current layout decided
// (recorded by translateKey, cleared again by a key of another layout) gives
// that character, Shift and Caps Lock making capitals of letters of any
// script.
[[nodiscard]] char16_t characterForKey(u32 virtualKey, const u8* keyState);

// The system's text for a key press (0: it typed none), taken with the key
// message.
void setTypedCharacter(u32 virtualKey, char16_t character);

}  // namespace kyr::platform
