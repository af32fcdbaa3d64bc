// The clipboard over SDL2, converting between UTF-16 and UTF-8 at the edge.
#include "engine/platform/clipboard.h"

#include "engine/core/string_types.h"
#include "engine/core/text_convert.h"

#include <SDL.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace kyr {

// Carries UTF-16 text between heap blocks of bytes and SDL2's clipboard, behind an open and close
// pair kept in one locked static state. Emptying, writing and reading work only between
// OpenClipboard and CloseClipboard; asking whether text is there does not need the clipboard open.
// A block given to SetClipboardData is freed there on success and stays the caller's on failure,
// while one from GetClipboardData is freed by CloseClipboard, so the caller must not free it.
struct GlobalBlock {
    std::vector<u8> bytes;
};

namespace {

struct ClipboardState {
    std::mutex lock;
    bool open = false;
    bool videoStartFailed = false;
    // What GetClipboardData handed out; freed when the clipboard closes.
    std::vector<HGLOBAL> handedOut;
};

ClipboardState& state() {
    static ClipboardState s;
    return s;
}

// SDL2's clipboard lives in its video subsystem.
bool videoReady(ClipboardState& s) {
    // SDL is asked first, so video started elsewhere after a failed try here still counts; the
    // flag only stops a second try from here.
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
    if (s.videoStartFailed) return false;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        s.videoStartFailed = true;
        return false;
    }
    return true;
}

void freeHandedOut(ClipboardState& s) {
    for (HGLOBAL block : s.handedOut) delete block;
    s.handedOut.clear();
}

}  // namespace

HGLOBAL GlobalAlloc(u32, std::size_t bytes) {
    HGLOBAL block = new GlobalBlock;
    block->bytes.assign(bytes, 0);
    return block;
}

// An empty block gives null just as a null block does.
void* GlobalLock(HGLOBAL block) { return block && !block->bytes.empty() ? block->bytes.data() : nullptr; }

bool GlobalUnlock(HGLOBAL block) { return block != nullptr; }

HGLOBAL GlobalFree(HGLOBAL block) {
    delete block;
    return nullptr;
}

bool OpenClipboard(WindowHandle) {
    ClipboardState& s = state();
    std::lock_guard guard(s.lock);
    // The open test comes first, so a second open fails without starting video.
    if (s.open || !videoReady(s)) return false;
    s.open = true;
    return true;
}

bool CloseClipboard() {
    ClipboardState& s = state();
    std::lock_guard guard(s.lock);
    if (!s.open) return false;
    freeHandedOut(s);
    s.open = false;
    return true;
}

bool EmptyClipboard() {
    ClipboardState& s = state();
    std::lock_guard guard(s.lock);
    if (!s.open) return false;
    return SDL_SetClipboardText("") == 0;
}

HGLOBAL SetClipboardData(u32 format, HGLOBAL block) {
    ClipboardState& s = state();
    std::lock_guard guard(s.lock);
    if (!s.open || format != CF_UNICODETEXT || !block) return nullptr;
    // The text runs to its terminating zero or to the end of the block,
    // whichever comes first.
    const std::size_t units = block->bytes.size() / sizeof(c16);
    // The extra unit stays zero and ends text that has no terminator: 7 bytes give 3 whole units,
    // the odd byte is dropped, and the array holds 4.
    std::vector<c16> text(units + 1, 0);
    if (units) std::memcpy(text.data(), block->bytes.data(), units * sizeof(c16));
    const std::string utf8 = toUtf8(stringw(text.data()));
    if (SDL_SetClipboardText(utf8.c_str()) != 0) return nullptr;
    delete block;
    return block;
}

bool IsClipboardFormatAvailable(u32 format) {
    ClipboardState& s = state();
    std::lock_guard guard(s.lock);
    return format == CF_UNICODETEXT && SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_HasClipboardText() == SDL_TRUE;
}

HGLOBAL GetClipboardData(u32 format) {
    ClipboardState& s = state();
    std::lock_guard guard(s.lock);
    if (!s.open || format != CF_UNICODETEXT || SDL_HasClipboardText() != SDL_TRUE) return nullptr;
    char* utf8 = SDL_GetClipboardText();
    if (!utf8) return nullptr;
    const stringw text = fromUtf8(utf8);
    SDL_free(utf8);
    // The block starts as zeros and only the text is copied in, so the last unit is the
    // terminator: two units of text make 6 bytes.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (static_cast<std::size_t>(text.size()) + 1) * sizeof(c16));
    std::memcpy(block->bytes.data(), text.c_str(), static_cast<std::size_t>(text.size()) * sizeof(c16));
    s.handedOut.push_back(block);
    return block;
}

}  // namespace kyr
