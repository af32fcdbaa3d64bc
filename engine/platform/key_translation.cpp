// The key table and the character translation of the window layer.
#include "engine/platform/key_translation.h"

#include "engine/platform/win_messages.h"

#include <SDL.h>

#include <array>
#include <atomic>

namespace kyr::platform {

namespace {

struct KeyEntry {
    s32 sdlKey;
    u32 virtualKey;
    bool extended;
};

// Keys whose SDL code names them whatever the layout: the specials, the
// keypad, the function keys and the ASCII symbols of a US board.
constexpr KeyEntry kKeyTable[] = {
    {SDLK_BACKSPACE, VK_BACK, false},
    {SDLK_TAB, VK_TAB, false},
    {SDLK_CLEAR, VK_CLEAR, false},
    {SDLK_RETURN, VK_RETURN, false},
    {SDLK_RETURN2, VK_RETURN, false},
    {SDLK_KP_ENTER, VK_RETURN, true},
    {SDLK_PAUSE, VK_PAUSE, false},
    {SDLK_CAPSLOCK, VK_CAPITAL, false},
    {SDLK_ESCAPE, VK_ESCAPE, false},
    {SDLK_SPACE, VK_SPACE, false},
    {SDLK_PAGEUP, VK_PRIOR, true},
    {SDLK_PAGEDOWN, VK_NEXT, true},
    {SDLK_END, VK_END, true},
    {SDLK_HOME, VK_HOME, true},
    {SDLK_LEFT, VK_LEFT, true},
    {SDLK_UP, VK_UP, true},
    {SDLK_RIGHT, VK_RIGHT, true},
    {SDLK_DOWN, VK_DOWN, true},
    {SDLK_PRINTSCREEN, VK_SNAPSHOT, true},
    {SDLK_INSERT, VK_INSERT, true},
    {SDLK_DELETE, VK_DELETE, true},
    {SDLK_LGUI, VK_LWIN, true},
    {SDLK_RGUI, VK_RWIN, true},
    {SDLK_APPLICATION, VK_APPS, true},
    {SDLK_KP_0, VK_NUMPAD0 + 0, false},
    {SDLK_KP_1, VK_NUMPAD0 + 1, false},
    {SDLK_KP_2, VK_NUMPAD0 + 2, false},
    {SDLK_KP_3, VK_NUMPAD0 + 3, false},
    {SDLK_KP_4, VK_NUMPAD0 + 4, false},
    {SDLK_KP_5, VK_NUMPAD0 + 5, false},
    {SDLK_KP_6, VK_NUMPAD0 + 6, false},
    {SDLK_KP_7, VK_NUMPAD0 + 7, false},
    {SDLK_KP_8, VK_NUMPAD0 + 8, false},
    {SDLK_KP_9, VK_NUMPAD0 + 9, false},
    {SDLK_KP_MULTIPLY, VK_MULTIPLY, false},
    {SDLK_KP_PLUS, VK_ADD, false},
    {SDLK_KP_MINUS, VK_SUBTRACT, false},
    {SDLK_KP_PERIOD, VK_DECIMAL, false},
    {SDLK_KP_DIVIDE, VK_DIVIDE, true},
    {SDLK_NUMLOCKCLEAR, VK_NUMLOCK, true},
    {SDLK_SCROLLLOCK, VK_SCROLL, false},
    // Key messages name the modifier, not its side.
    {SDLK_LSHIFT, VK_SHIFT, false},
    {SDLK_RSHIFT, VK_SHIFT, false},
    {SDLK_LCTRL, VK_CONTROL, false},
    {SDLK_RCTRL, VK_CONTROL, true},
    {SDLK_LALT, VK_MENU, false},
    {SDLK_RALT, VK_MENU, true},
    {SDLK_SEMICOLON, VK_OEM_1, false},
    {SDLK_COLON, VK_OEM_1, false},
    {SDLK_EQUALS, VK_OEM_PLUS, false},
    {SDLK_PLUS, VK_OEM_PLUS, false},
    {SDLK_COMMA, VK_OEM_COMMA, false},
    {SDLK_LESS, VK_OEM_COMMA, false},
    {SDLK_MINUS, VK_OEM_MINUS, false},
    {SDLK_UNDERSCORE, VK_OEM_MINUS, false},
    {SDLK_PERIOD, VK_OEM_PERIOD, false},
    {SDLK_GREATER, VK_OEM_PERIOD, false},
    {SDLK_SLASH, VK_OEM_2, false},
    {SDLK_QUESTION, VK_OEM_2, false},
    {SDLK_BACKQUOTE, VK_OEM_3, false},
    {SDLK_LEFTBRACKET, VK_OEM_4, false},
    {SDLK_BACKSLASH, VK_OEM_5, false},
    {SDLK_RIGHTBRACKET, VK_OEM_6, false},
    {SDLK_QUOTE, VK_OEM_7, false},
    {SDLK_QUOTEDBL, VK_OEM_7, false},
};

// Where a key sits on a US board, for keys whose SDL code is a character
// of another layout.
u32 virtualKeyAtPosition(s32 scancode) {
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return 'A' + static_cast<u32>(scancode - SDL_SCANCODE_A);
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return '1' + static_cast<u32>(scancode - SDL_SCANCODE_1);
    switch (scancode) {
        case SDL_SCANCODE_0: return '0';
        case SDL_SCANCODE_MINUS: return VK_OEM_MINUS;
        case SDL_SCANCODE_EQUALS: return VK_OEM_PLUS;
        case SDL_SCANCODE_LEFTBRACKET: return VK_OEM_4;
        case SDL_SCANCODE_RIGHTBRACKET: return VK_OEM_6;
        case SDL_SCANCODE_BACKSLASH: return VK_OEM_5;
        case SDL_SCANCODE_SEMICOLON: return VK_OEM_1;
        case SDL_SCANCODE_APOSTROPHE: return VK_OEM_7;
        case SDL_SCANCODE_GRAVE: return VK_OEM_3;
        case SDL_SCANCODE_COMMA: return VK_OEM_COMMA;
        case SDL_SCANCODE_PERIOD: return VK_OEM_PERIOD;
        case SDL_SCANCODE_SLASH: return VK_OEM_2;
        case SDL_SCANCODE_NONUSBACKSLASH: return VK_OEM_102;
        default: return 0;
    }
}

// The character the user's layout put on a key, when it is not one of the
// table's (an accented letter, say); 0 for none.
std::array<std::atomic<char16_t>, 256>& layoutCharacters() {
    static std::array<std::atomic<char16_t>, 256> characters{};
    return characters;
}

char16_t shiftedUsSymbol(u32 virtualKey) {
    switch (virtualKey) {
        case VK_OEM_1: return u':';
        case VK_OEM_PLUS: return u'+';
        case VK_OEM_COMMA: return u'<';
        case VK_OEM_MINUS: return u'_';
        case VK_OEM_PERIOD: return u'>';
        case VK_OEM_2: return u'?';
        case VK_OEM_3: return u'~';
        case VK_OEM_4: return u'{';
        case VK_OEM_5: return u'|';
        case VK_OEM_6: return u'}';
        case VK_OEM_7: return u'"';
        case VK_OEM_102: return u'>';
        default: return 0;
    }
}

char16_t usSymbol(u32 virtualKey) {
    switch (virtualKey) {
        case VK_OEM_1: return u';';
        case VK_OEM_PLUS: return u'=';
        case VK_OEM_COMMA: return u',';
        case VK_OEM_MINUS: return u'-';
        case VK_OEM_PERIOD: return u'.';
        case VK_OEM_2: return u'/';
        case VK_OEM_3: return u'`';
        case VK_OEM_4: return u'[';
        case VK_OEM_5: return u'\\';
        case VK_OEM_6: return u']';
        case VK_OEM_7: return u'\'';
        case VK_OEM_102: return u'<';
        default: return 0;
    }
}

// The capital of a letter a layout puts on a key of its own: Latin-1 and
// Latin Extended-A (European layouts), Greek and Cyrillic.
char16_t upperCase(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
    if (c == 0xFF) return 0x178;
    // Latin Extended-A pairs capital and small letter, mostly capital first;
    // from U+0139 to U+0148 and U+0179 to U+017E the small letter is even.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : static_cast<char16_t>(c - 1);
    if (c >= 0x100 && c <= 0x177 && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149) {
        return (c & 1) ? static_cast<char16_t>(c - 1) : c;
    }
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 0x20);
    if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
    if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
    // The further Cyrillic letters pair capital (even) and small (odd).
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F)) {
        return (c & 1) ? static_cast<char16_t>(c - 1) : c;
    }
    return c;
}

// What the system typed for the last key pressed (the layout's character,
// with Shift, Caps Lock and dead keys applied), for the key it was typed on.
std::atomic<u32>& typedKey() {
    static std::atomic<u32> key{0};
    return key;
}
std::atomic<char16_t>& typedCharacter() {
    static std::atomic<char16_t> character{0};
    return character;
}

// A character a key of the layout gives: a printable code point of the
// basic plane, not one of SDL's scan-code-made key codes.
bool isLayoutCharacter(s32 sdlKey) {
    return sdlKey >= 0x20 && sdlKey <= 0xFFFF && sdlKey != 0x7F && (sdlKey & SDLK_SCANCODE_MASK) == 0 &&
           !(sdlKey >= 0xD800 && sdlKey <= 0xDFFF);
}

}  // namespace

KeyCode translateKey(s32 sdlKey, s32 sdlScancode) {
    KeyCode code;
    code.scanCode = static_cast<u8>(sdlScancode & 0xFF);
    // Every key names what the current layout gives, so a character recorded
    // under another layout never outlives a switch back.
    if (sdlKey >= SDLK_a && sdlKey <= SDLK_z) {
        code.virtualKey = 'A' + static_cast<u32>(sdlKey - SDLK_a);
        layoutCharacters()[code.virtualKey].store(0);
        return code;
    }
    if (sdlKey >= SDLK_0 && sdlKey <= SDLK_9) {
        code.virtualKey = '0' + static_cast<u32>(sdlKey - SDLK_0);
        layoutCharacters()[code.virtualKey].store(0);
        return code;
    }
    if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F12) {
        code.virtualKey = VK_F1 + static_cast<u32>(sdlKey - SDLK_F1);
        return code;
    }
    if (sdlKey >= SDLK_F13 && sdlKey <= SDLK_F24) {
        code.virtualKey = VK_F1 + 12 + static_cast<u32>(sdlKey - SDLK_F13);
        return code;
    }
    for (const KeyEntry& entry : kKeyTable) {
        if (entry.sdlKey == sdlKey) {
            code.virtualKey = entry.virtualKey;
            code.extended = entry.extended;
            if (code.virtualKey < 256) layoutCharacters()[code.virtualKey].store(0);
            return code;
        }
    }
    // A character key of another layout: named by its position, giving the
    // layout's character.
    code.virtualKey = virtualKeyAtPosition(sdlScancode);
    if (code.virtualKey != 0) {
        layoutCharacters()[code.virtualKey].store(isLayoutCharacter(sdlKey) ? static_cast<char16_t>(sdlKey) : 0);
    }
    return code;
}

void setTypedCharacter(u32 virtualKey, char16_t character) {
    typedCharacter().store(0);
    typedKey().store(virtualKey);
    typedCharacter().store(character);
}

char16_t characterForKey(u32 virtualKey, const u8* keyState) {
    if (virtualKey > 0xFF) return 0;
    const bool shift = (keyState[VK_SHIFT] & 0x80) != 0;
    const bool control = (keyState[VK_CONTROL] & 0x80) != 0;
    const bool alt = (keyState[VK_MENU] & 0x80) != 0;
    const bool capsLock = (keyState[VK_CAPITAL] & 0x01) != 0;
    const bool numLock = (keyState[VK_NUMLOCK] & 0x01) != 0;

    // The system's own text for the key pressed last, where it typed one:
    // it knows the layout's shifted characters and dead keys.
    if (virtualKey == typedKey().load() && !(control && !alt)) {
        const char16_t typed = typedCharacter().load();
        if (typed != 0) return typed;
    }
    switch (virtualKey) {
        case VK_BACK: return control ? 0x7F : 0x08;
        case VK_TAB: return control ? 0 : 0x09;
        case VK_RETURN: return control ? 0x0A : 0x0D;
        case VK_ESCAPE: return 0x1B;
        case VK_SPACE: return u' ';
        default: break;
    }
    if (virtualKey >= 'A' && virtualKey <= 'Z') {
        if (control && !alt) return static_cast<char16_t>(virtualKey - 'A' + 1);
        const char16_t layout = layoutCharacters()[virtualKey].load();
        if (layout) return (shift != capsLock) ? upperCase(layout) : layout;
        const bool upper = shift != capsLock;
        return static_cast<char16_t>(upper ? virtualKey : virtualKey - 'A' + 'a');
    }
    if (control && !alt) {
        switch (virtualKey) {
            case VK_OEM_4: return 0x1B;
            case VK_OEM_5: return 0x1C;
            case VK_OEM_6: return 0x1D;
            default: return 0;
        }
    }
    if (virtualKey >= '0' && virtualKey <= '9') {
        const char16_t layout = layoutCharacters()[virtualKey].load();
        if (layout && !shift) return layout;
        static constexpr char16_t kShiftedDigits[] = u")!@#$%^&*(";
        return shift ? kShiftedDigits[virtualKey - '0'] : static_cast<char16_t>(virtualKey);
    }
    if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD0 + 9) {
        return numLock ? static_cast<char16_t>(u'0' + (virtualKey - VK_NUMPAD0)) : 0;
    }
    switch (virtualKey) {
        case VK_MULTIPLY: return u'*';
        case VK_ADD: return u'+';
        case VK_SUBTRACT: return u'-';
        case VK_DECIMAL: return numLock ? u'.' : 0;
        case VK_DIVIDE: return u'/';
        default: break;
    }
    // Keys that are letters in other layouts (U+0436 on the ';' key, say)
    // take Caps Lock as the letter keys do.
    const char16_t layout = layoutCharacters()[virtualKey].load();
    if (layout) {
        const bool letter = upperCase(layout) != layout;
        return (letter ? shift != capsLock : shift) ? upperCase(layout) : layout;
    }
    return shift ? shiftedUsSymbol(virtualKey) : usSymbol(virtualKey);
}

}  // namespace kyr::platform
