// The cursor over SDL2, with its state kept in the layer so that it also
// works (and can be read back) without a display.
#include "engine/platform/cursor_services.h"

#include "engine/core/string_types.h"
#include "engine/core/text_convert.h"

#include <SDL.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <vector>

namespace kyr {
namespace {

// Pixels are packed with no padding between rows, so a row takes width × bitsPerPixel / 8 bytes;
// makeSdlCursor derives its pitch from that.
struct Bitmap {
    s32 width = 0;
    s32 height = 0;
    u32 bitsPerPixel = 0;
    std::vector<u8> pixels;
};

// Keeps its own size and hot spot, so getCursorInfo can answer even when there is no SDL cursor
// behind it. It holds no link to the bitmap it was made from.
struct Cursor {
    s32 width = 0;
    s32 height = 0;
    s32 hotSpotX = 0;
    s32 hotSpotY = 0;
    // Set for the shared arrow only; DestroyCursor refuses such a cursor.
    bool standard = false;
    // Owned by the entry in the cursors map and freed by hand in DestroyCursor and
    // resetCursorState, since the struct has no destructor. Null for the arrow, without video, or
    // when SDL made no cursor; SetCursor then falls back to SDL's default.
    SDL_Cursor* sdl = nullptr;
};

// Cursor files larger than this are refused before they are read.
constexpr std::size_t kMaxCursorFileBytes = 4u << 20;
// Largest cursor side accepted from a file or a bitmap.
constexpr s32 kMaxCursorSide = 1024;

// All the layer's cursor state, guarded by one lock that the public calls take. The mutex is not
// recursive, so helpers called under it must not lock again, and one public call must not call
// another while holding it.
struct CursorState {
    std::mutex lock;
    s32 displayCount = 0;
    POINT position;
    std::map<WindowHandle, POINT> clientOrigins;
    std::map<WindowHandle, CursorHandle> classCursors;
    std::map<BitmapHandle, Bitmap> bitmaps;
    std::map<CursorHandle, Cursor> cursors;
    // Bitmaps and cursors draw from this one counter, so a bitmap and a cursor do not get the same
    // number. It starts at 1 because 0 means no cursor or a failed bitmap.
    u32 nextHandle = 1;
    CursorHandle arrow = kNoCursor;
    CursorHandle current = kNoCursor;
    // The system pointer as last read. Where it has moved since, the user
    // moved it (over the window, past its edge or anywhere on the screen)
    // and it wins over what the window's events last said.
    POINT systemPointer;
    // False until a pointer position has been recorded; the first successful read in GetCursorPos
    // then counts as a move.
    bool systemPointerKnown = false;
};

// Built on first use, so calls made during static initialisation elsewhere also find a ready
// state.
CursorState& state() {
    static CursorState s;
    return s;
}

// Asked anew at each use, because video may start or stop between two calls.
bool sdlVideo() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

// Reads where the system pointer is now (screen coordinates), with video.
bool readSystemPointer(POINT* point) {
    if (!sdlVideo()) return false;
    int x = 0;
    int y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    *point = {x, y};
    return true;
}

// Needs the lock held. The arrow is made on the first request and its handle is reused until
// resetCursorState.
CursorHandle arrowLocked(CursorState& s) {
    if (s.arrow == kNoCursor) {
        s.arrow = s.nextHandle++;
        Cursor arrow;
        arrow.width = 32;
        arrow.height = 32;
        arrow.standard = true;
        s.cursors[s.arrow] = arrow;
    }
    return s.arrow;
}

// The client origin of a window: what the layer's window code told us, else
// what SDL knows of a window with that id.
bool clientOrigin(CursorState& s, WindowHandle window, POINT* origin) {
    auto it = s.clientOrigins.find(window);
    if (it != s.clientOrigins.end()) {
        *origin = it->second;
        return true;
    }
    // The window handle is used directly as an SDL window id here. An origin set through
    // setWindowClientOrigin has already won above, even with video up.
    if (window != kNoWindow && sdlVideo()) {
        if (SDL_Window* sdlWindow = SDL_GetWindowFromID(window)) {
            SDL_GetWindowPosition(sdlWindow, &origin->x, &origin->y);
            return true;
        }
    }
    return false;
}

// Also serves as the validity check for CreateBitmap: a depth that ends up as UNKNOWN is refused
// there, so stored bitmaps have 2, 3 or 4 whole bytes per pixel.
Uint32 sdlFormatFor(u32 bitsPerPixel) {
    switch (bitsPerPixel) {
        case 16: return SDL_PIXELFORMAT_ARGB1555;
        case 24: return SDL_PIXELFORMAT_BGR24;
        case 32: return SDL_PIXELFORMAT_ARGB8888;
        default: return SDL_PIXELFORMAT_UNKNOWN;
    }
}

SDL_Cursor* makeSdlCursor(const Bitmap& bitmap, s32 hotX, s32 hotY) {
    if (!sdlVideo()) return nullptr;
    const Uint32 format = sdlFormatFor(bitmap.bitsPerPixel);
    const int pitch = bitmap.width * static_cast<int>(bitmap.bitsPerPixel / 8);
    // The surface borrows the bitmap's pixels without copying them, so the bitmap must outlive it.
    // It is freed again before this function returns, and SDL does not write through the
    // const_cast pointer here.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<u8*>(bitmap.pixels.data()), bitmap.width, bitmap.height,
        static_cast<int>(bitmap.bitsPerPixel), pitch, format);
    if (!surface) return nullptr;
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, hotX, hotY);
    SDL_FreeSurface(surface);
    return cursor;
}

// Both readers put little-endian values together byte by byte, so they need no alignment and do
// not depend on the host's byte order. The bytes 78 56 34 12 (hex) give 0x12345678. The caller
// must have checked that the bytes exist.
u16 readU16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }
u32 readU32(const u8* p) { return static_cast<u32>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<u32>(p[3]) << 24)); }

// The first image of a cursor file, when it is an uncompressed 32-bit one.
bool readCursorFile(const std::vector<u8>& file, Bitmap* bitmap, s32* hotX, s32* hotY) {
    constexpr std::size_t kDirectorySize = 6;
    constexpr std::size_t kEntrySize = 16;
    constexpr std::size_t kInfoHeaderSize = 40;
    // Guarantees the 22 bytes of the directory and its first entry, which the reads below take
    // without further checks.
    if (file.size() < kDirectorySize + kEntrySize) return false;
    if (readU16(&file[0]) != 0 || readU16(&file[2]) != 2 || readU16(&file[4]) == 0) return false;
    const u8* entry = &file[kDirectorySize];
    *hotX = readU16(entry + 4);
    *hotY = readU16(entry + 6);
    const u32 bytes = readU32(entry + 8);
    const u32 offset = readU32(entry + 12);
    // The order matters: once offset is known to be within the file, the subtraction cannot wrap
    // around. The minimum of 40 bytes covers every header field read below.
    if (offset > file.size() || bytes > file.size() - offset || bytes < kInfoHeaderSize) return false;
    const u8* info = &file[offset];
    if (readU32(info) < kInfoHeaderSize) return false;
    const s32 width = static_cast<s32>(readU32(info + 4));
    // The height counts the colour rows and the mask rows.
    const s32 height = static_cast<s32>(readU32(info + 8)) / 2;
    const u16 bitCount = readU16(info + 14);
    const u32 compression = readU32(info + 16);
    // Besides refusing empty and negative sizes, this keeps the products below at 1024 × 1024 × 4
    // bytes or less, so they cannot overflow.
    if (width <= 0 || height <= 0 || width > kMaxCursorSide || height > kMaxCursorSide) return false;
    if (bitCount != 32 || compression != 0) return false;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    const std::size_t pixelBytes = rowBytes * static_cast<std::size_t>(height);
    const std::size_t headerBytes = readU32(info);
    // Again the subtraction comes after its guard. Only the colour rows must fit: a 32 × 32 image
    // has a stored height of 64 and needs 32 × 128 = 4096 bytes after the header. The mask rows
    // are not read.
    if (headerBytes > bytes || pixelBytes > bytes - headerBytes) return false;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bitsPerPixel = 32;
    bitmap->pixels.resize(pixelBytes);
    // Rows are stored bottom first.
    const u8* pixels = info + headerBytes;
    // Turns the picture over to the top-first order of Bitmap: with 32 rows, row 0 is copied from
    // stored row 31.
    for (s32 row = 0; row < height; ++row) {
        std::memcpy(&bitmap->pixels[static_cast<std::size_t>(row) * rowBytes],
                    pixels + static_cast<std::size_t>(height - 1 - row) * rowBytes, rowBytes);
    }
    return true;
}

}  // namespace

s32 ShowCursor(bool show) {
    CursorState& s = state();
    std::lock_guard guard(s.lock);
    // Calls add up: after two hides the counter is -2, one show brings it to -1 and the cursor
    // stays hidden, and the next show reaches 0 and displays it.
    s.displayCount += show ? 1 : -1;
    if (sdlVideo()) SDL_ShowCursor(s.displayCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return s.displayCount;
}

bool SetCursorPos(s32 x, s32 y) {
    CursorState& s = state();
    std::lock_guard guard(s.lock);
    s.position = {x, y};
    if (sdlVideo()) {
        (void)SDL_WarpMouseGlobal(x, y);
        // Recording the target as the last pointer reading keeps GetCursorPos from taking the warp
        // for a move by the user. If the pointer ends up elsewhere, the next read differs and the
        // real place wins.
        s.systemPointer = {x, y};
        s.systemPointerKnown = true;
    }
    return true;
}

bool GetCursorPos(POINT* point) {
    if (!point) return false;
    CursorState& s = state();
    std::lock_guard guard(s.lock);
    // The pointer is read wherever it is, not only while it is over the
    // window: leaving the window must not freeze the position at its edge.
    POINT now;
    if (readSystemPointer(&now)) {
        // Example: moveCursorTo(100, 50) while the system pointer rests at (300, 200) makes this
        // return (100, 50) until the pointer reads something else; from then on that reading is
        // the position.
        const bool moved = !s.systemPointerKnown || now.x != s.systemPointer.x || now.y != s.systemPointer.y;
        if (moved) s.position = now;
        s.systemPointer = now;
        s.systemPointerKnown = true;
    }
    *point = s.position;
    return true;
}

bool ClientToScreen(WindowHandle window, POINT* point) {
    if (!point) return false;
    CursorState& s = state();
    std::lock_guard guard(s.lock);
    POINT origin;
    // An unknown window leaves before the point is touched.
    if (!clientOrigin(s, window, &origin)) return false;
    point->x += origin.x;
    point->y += origin.y;
    return true;
}

bool ScreenToClient(WindowHandle window, POINT* point) {
    if (!point) return false;
    CursorState& s = state();
    std::lock_guard guard(s.lock);
    POINT origin;
    if (!clientOrigin(s, window, &origin)) return false;
    point->x -= origin.x;
    point->y -= origin.y;
    return true;
}

BitmapHandle CreateBitmap(s32 width, s32 height, u32 planes, u32 bitsPerPixel, const void* bits) {
    // The side limit also bounds the allocation below, and the format check ensures that
    // bitsPerPixel / 8 is exact.
    if (width <= 0 || height <= 0 || width > kMaxCursorSide || height > kMaxCursorSide || planes != 1 ||
        sdlFormatFor(bitsPerPixel) == SDL_PIXELFORMAT_UNKNOWN) {
        return 0;
    }
    Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.bitsPerPixel = bitsPerPixel;
    bitmap.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * (bitsPerPixel / 8), 0);
    // The caller's buffer must hold the full packed size: 32 × 32 at 16 bits reads 2048 bytes.
    // With null bits the pixels stay zero.
    if (bits) std::memcpy(bitmap.pixels.data(), bits, bitmap.pixels.size());
    CursorState& s = state();
    std::lock_guard guard(s.lock);
    const BitmapHandle handle = s.nextHandle++;
    s.bitmaps[handle] = std::move(bitmap);
    return handle;
}

// Cursors already made from the bitmap keep working. False for an unknown or already deleted
// handle.
bool DeleteObject(BitmapHandle bitmap) {
    CursorState& s = state();
    std::lock_guard guard(s.lock);
    return s.bitmaps.erase(bitmap) != 0;
}

CursorHandle CreateIconIndirect(const ICONINFO* info) {
    if (!info || info->fIcon) return kNoCursor;
    CursorState& s = state();
    std::lock_guard guard(s.lock);
    // Only the colour bitmap is used; hbmMask is ignored.
    auto it = s.bitmaps.find(info->hbmColor);
    if (it == s.bitmaps.end()) return kNoCursor;
    Cursor cursor;
    cursor.width = it->second.width;
    cursor.height = it->second.height;
    cursor.hotSpotX = static_cast<s32>(info->xHotspot);
    cursor.hotSpotY = static_cast<s32>(info->yHotspot);
    // May be null without failing the call: the handle is still valid and its size and hot spot
    // can be read back.
    cursor.sdl = makeSdlCursor(it->second, cursor.hotSpotX, cursor.hotSpotY);
    const CursorHandle handle = s.nextHandle++;
    s.cursors[handle] = cursor;
    return handle;
}

bool DestroyCursor(CursorHandle cursor) {
    CursorState& s = state();
    std::lock_guard guard(s.lock);
    auto it = s.cursors.find(cursor);
    if (it == s.cursors.end() || it->second.standard) return false;
    // The default cursor is put in place before the current one is freed, so SDL is not left
    // showing a freed cursor.
    if (s.current == cursor) {
        s.current = kNoCursor;
        if (sdlVideo()) SDL_SetCursor(SDL_GetDefaultCursor());
    }
    if (it->second.sdl) SDL_FreeCursor(it->second.sdl);
    s.cursors.erase(it);
    return true;
}

CursorHandle LoadCursorW(u32, u32 name) {
    if (name != IDC_ARROW) return kNoCursor;
    CursorState& s = state();
    std::lock_guard guard(s.lock);
    return arrowLocked(s);
}

// The requested width and height are ignored; the size comes from the file. Reading and decoding
// finish before the lock is taken, so slow file access does not hold up other cursor calls.
CursorHandle LoadImageW(u32, const char16_t* name, u32 type, s32, s32, u32 flags) {
    if (!name || type != IMAGE_CURSOR || !(flags & LR_LOADFROMFILE)) return kNoCursor;
    std::ifstream in(toUtf8(stringw(name)), std::ios::binary);
    if (!in) return kNoCursor;
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    // A failed tellg gives -1 and is refused here together with empty files.
    if (length <= 0 || static_cast<std::size_t>(length) > kMaxCursorFileBytes) return kNoCursor;
    in.seekg(0);
    std::vector<u8> file(static_cast<std::size_t>(length));
    if (!in.read(reinterpret_cast<char*>(file.data()), length)) return kNoCursor;
    Bitmap bitmap;
    s32 hotX = 0;
    s32 hotY = 0;
    if (!readCursorFile(file, &bitmap, &hotX, &hotY)) return kNoCursor;
    CursorState& s = state();
    std::lock_guard guard(s.lock);
    Cursor cursor;
    cursor.width = bitmap.width;
    cursor.height = bitmap.height;
    cursor.hotSpotX = hotX;
    cursor.hotSpotY = hotY;
    cursor.sdl = makeSdlCursor(bitmap, hotX, hotY);
    const CursorHandle handle = s.nextHandle++;
    s.cursors[handle] = cursor;
    return handle;
}

CursorHandle SetCursor(CursorHandle cursor) {
    CursorState& s = state();
    std::lock_guard guard(s.lock);
    const CursorHandle previous = s.current;
    auto it = s.cursors.find(cursor);
    // An unknown handle, kNoCursor included, leaves no current cursor, and SDL's default is shown.
    s.current = it == s.cursors.end() ? kNoCursor : cursor;
    if (sdlVideo()) {
        SDL_Cursor* sdl = it != s.cursors.end() && it->second.sdl ? it->second.sdl : SDL_GetDefaultCursor();
        SDL_SetCursor(sdl);
    }
    return previous;
}

std::uintptr_t SetClassLongPtrW(WindowHandle window, s32 index, std::uintptr_t value) {
    if (index != GCL_HCURSOR) return 0;
    CursorState& s = state();
    std::lock_guard guard(s.lock);
    // The slot is created as kNoCursor on first use, so the first call for a window returns 0, as
    // does an unsupported index. The value is stored without checking that the cursor exists.
    CursorHandle& slot = s.classCursors[window];
    const CursorHandle previous = slot;
    slot = static_cast<CursorHandle>(value);
    return previous;
}

namespace platform {

void setWindowClientOrigin(WindowHandle window, s32 x, s32 y) {
    CursorState& s = state();
    std::lock_guard guard(s.lock);
    s.clientOrigins[window] = {x, y};
}

// Afterwards conversions for this window rely on SDL alone, and fail if it does not know the id.
void forgetWindow(WindowHandle window) {
    CursorState& s = state();
    std::lock_guard guard(s.lock);
    s.clientOrigins.erase(window);
    s.classCursors.erase(window);
}

s32 getCursorDisplayCount() {
    CursorState& s = state();
    std::lock_guard guard(s.lock);
    return s.displayCount;
}

CursorHandle getCurrentCursor() {
    CursorState& s = state();
    std::lock_guard guard(s.lock);
    return s.current;
}

CursorHandle getClassCursor(WindowHandle window) {
    CursorState& s = state();
    std::lock_guard guard(s.lock);
    // Uses find rather than the index operator, so that asking does not add an entry.
    auto it = s.classCursors.find(window);
    return it == s.classCursors.end() ? kNoCursor : it->second;
}

bool isCursorAlive(CursorHandle cursor) {
    CursorState& s = state();
    std::lock_guard guard(s.lock);
    return s.cursors.count(cursor) != 0;
}

// Null outputs are skipped, so a caller can ask for only some values; an unknown handle leaves
// them all untouched.
bool getCursorInfo(CursorHandle cursor, s32* width, s32* height, s32* hotSpotX, s32* hotSpotY) {
    CursorState& s = state();
    std::lock_guard guard(s.lock);
    auto it = s.cursors.find(cursor);
    if (it == s.cursors.end()) return false;
    if (width) *width = it->second.width;
    if (height) *height = it->second.height;
    if (hotSpotX) *hotSpotX = it->second.hotSpotX;
    if (hotSpotY) *hotSpotY = it->second.hotSpotY;
    return true;
}

// Changes only the layer's position; unlike SetCursorPos it does not warp the system pointer.
void moveCursorTo(s32 x, s32 y) {
    CursorState& s = state();
    std::lock_guard guard(s.lock);
    s.position = {x, y};
    // The event is the newer word: the system pointer counts again only once
    // it moves from where it is now.
    POINT now;
    if (readSystemPointer(&now)) {
        s.systemPointer = now;
        s.systemPointerKnown = true;
    }
}

// nextHandle is deliberately not among the fields reset: handles from before the call then stay
// unknown instead of naming new objects.
void resetCursorState() {
    CursorState& s = state();
    std::lock_guard guard(s.lock);
    // The SDL cursors must be freed before the map is cleared, as clearing it drops the only
    // pointers to them.
    for (auto& [handle, cursor] : s.cursors) {
        if (cursor.sdl) SDL_FreeCursor(cursor.sdl);
    }
    s.cursors.clear();
    s.bitmaps.clear();
    s.clientOrigins.clear();
    s.classCursors.clear();
    s.displayCount = 0;
    s.position = {};
    s.systemPointerKnown = false;
    s.arrow = kNoCursor;
    s.current = kNoCursor;
}

}  // namespace platform
}  // namespace kyr
