// The windowed device over the platform layer's windows, messages and
// display.
#include "engine/device/device_win32.h"

#include "engine/core/engine_events.h"
#include "engine/core/logger.h"
#include "engine/core/property_set.h"
#include "engine/core/text_convert.h"
#include "engine/device/crash_handler.h"
#include "engine/device/cursor_control.h"
#include "engine/device/fallback_driver.h"
#include "engine/device/os_operator.h"
#include "engine/platform/cursor_services.h"
#include "engine/platform/display_services.h"
#include "engine/platform/file_system_win32.h"
#include "engine/platform/shell_services.h"
#include "engine/platform/time_services.h"
#include "engine/platform/window_system.h"
#include "engine/video/image/image.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <list>
#include <vector>

namespace kyr {

namespace {

// Steps and sleeps of the main loop.
constexpr u32 kInactiveStepMs = 200;
constexpr u32 kLagLimitMs = 200;
constexpr u32 kBusySleepMs = 1;
constexpr u32 kIdleSleepMs = 20;
// A client area below this in either direction is not a real size.
constexpr s32 kMinimumResize = 2;
constexpr u32 kCaptionTimeoutMs = 2000;
constexpr u32 kIconResourceId = 101;

// Neither pointer nor handle is owned. createWindow adds the entry and the device's destructor
// removes it, so a listed device is alive.
struct WindowEntry {
    WindowHandle window;
    CDeviceWin32* device;
};

// Windows of the devices, newest first; the class procedure looks its
// window up here.
std::list<WindowEntry>& windowList() {
    static std::list<WindowEntry> list;
    return list;
}

// Mouse buttons held down with the mouse captured.
s32 captureCount = 0;
// Filled on every key-down; key-ups translate with it as it stands.
u8 keyboardState[256];

// While CreateWindowExA runs, the new window is not listed yet, so the messages of its creation
// get the default handling. The same holds once a device's destructor has removed its entry.
LRESULT classProcedure(WindowHandle window, u32 message, WPARAM wParam, LPARAM lParam) {
    for (const WindowEntry& entry : windowList()) {
        if (entry.window == window && entry.device) return entry.device->windowProc(window, message, wParam, lParam);
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// The top bit of a key's state byte means the key is down; the low bit is a toggle such as Caps
// Lock and is masked out.
bool modifierDown(u32 key) { return (keyboardState[key] & 0x80) != 0; }

char16_t translateKey(WPARAM virtualKey, LPARAM lParam) {
    char16_t character = 0;
    // A result of 0 means the key has no character and a negative one means a dead key. Both are
    // reported as character 0.
    if (ToUnicode(static_cast<u32>(virtualKey), static_cast<u32>(lParam), keyboardState, &character, 1, 0) < 1) {
        character = 0;
    }
    return character;
}

stringc formatSize(const c8* format, s32 width, s32 height) {
    char buffer[96];
    // format must take exactly two %ld values, which is why the sizes are cast to long. Output too
    // long for the buffer is cut, not overrun.
    std::snprintf(buffer, sizeof(buffer), format, static_cast<long>(width), static_cast<long>(height));
    return stringc(buffer);
}

// An http or https URL of printable characters, the only kind handed to
// the opener: anything else (a path, another scheme, an option-like text)
// could make the opener run or open something the game never meant.
bool isWebUrl(const stringc& url) {
    const char* text = url.c_str();
    auto startsWith = [text](const char* prefix) {
        for (std::size_t i = 0; prefix[i]; ++i) {
            char c = text[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != prefix[i]) return false;
        }
        return true;
    };
    std::size_t schemeLength = 0;
    if (startsWith("https://")) {
        schemeLength = 8;
    } else if (startsWith("http://")) {
        schemeLength = 7;
    } else {
        return false;
    }
    if (url.size() <= schemeLength) return false;
    for (u32 i = 0; i < url.size(); ++i) {
        // Unsigned, so that the bytes of UTF-8 characters, 0x80 and up, do not turn negative and
        // fail the test for control characters and spaces.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c <= 0x20 || c == 0x7F) return false;
    }
    return true;
}

}  // namespace

Win32DriverFactories& win32DriverFactories() {
    // One set of factories serves every device in the process. A slot left empty means that driver
    // cannot be made.
    static Win32DriverFactories factories;
    return factories;
}

u32 CDeviceWin32::windowStyleFor(bool fullscreen, bool resizable) {
    // Full screen takes precedence over resizable, and its style has no caption or sizing frame.
    if (fullscreen) return WS_POPUP | WS_VISIBLE | WS_SYSMENU;
    if (resizable) return WS_POPUP | WS_VISIBLE | WS_OVERLAPPEDWINDOW;
    return WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
}

// The order of the steps matters. The mode list must be filled before fitFullscreenMode searches
// it, that call may change the size createWindow uses, and the video driver needs both the window
// and the file system. A failed step does not stop the constructor, so the creator has to check
// for a video driver afterwards.
CDeviceWin32::CDeviceWin32(const DeviceCreationRecord& record) : EngineDevice(record) {
    RefHandle<COSOperator> osOperator = makeRef<COSOperator>();
    getLogger()->write(osOperator->getOSVersionText(), 1);
    setOSOperator(osOperator);

    setFileSystem(makeRef<CFileSystemWin32>());

    VideoModeList* modes = getVideoModeList();
    DEVMODEA mode;
    // The modes are numbered from 0, and the call returns false for the first index past the last
    // one.
    for (u32 i = 0; EnumDisplaySettingsA(nullptr, i, &mode); ++i) {
        modes->addMode({static_cast<s32>(mode.dmPelsWidth), static_cast<s32>(mode.dmPelsHeight),
                        static_cast<s32>(mode.dmBitsPerPel)});
    }
    if (EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode)) {
        modes->desktopMode = {static_cast<s32>(mode.dmPelsWidth), static_cast<s32>(mode.dmPelsHeight),
                              static_cast<s32>(mode.dmBitsPerPel)};
    }
    const DeviceContext screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    modes->screenWidth = GetDeviceCaps(screen, HORZRES);
    modes->screenHeight = GetDeviceCaps(screen, VERTRES);
    modes->screenBits = GetDeviceCaps(screen, BITSPIXEL);
    DeleteDC(screen);

    fitFullscreenMode();
    createWindow();
    createAudioDriver();
    createVideoDriver();
    createManagers();
}

CDeviceWin32::~CDeviceWin32() {
    windowList().remove_if([this](const WindowEntry& entry) { return entry.device == this; });
    // A null mode returns the display to the desktop's own settings, which a full-screen device
    // may have changed.
    if (record_.fullscreen) ChangeDisplaySettingsA(nullptr, 0);
    // The window goes with its device; its procedure is no longer listed,
    // so its last messages reach the default procedure.
    if (window_ != kNoWindow && !externalWindow && !closed_) DestroyWindow(window_);
    setCursorControl(nullptr);
    releaseAudioDriver();
}

// ---- Creation ----

bool CDeviceWin32::createWindow() {
    // The null driver draws nothing on a display, so no window is made for it. The callers do not
    // treat this false as an error.
    if (record_.driverType == static_cast<s32>(VideoDriverType::Null)) return false;
    if (window_ != kNoWindow) {
        // Taking over a new record may have replaced the handle in record_, so the existing
        // window's handle is written back.
        record_.windowHandle = window_;
        return true;
    }
    if (record_.windowHandle != kNoWindow) {
        // From here on the window belongs to someone else: it is not restyled, placed or destroyed
        // by this device, and run leaves its messages to its owner.
        externalWindow = true;
        window_ = record_.windowHandle;
        RECT rect;
        GetWindowRect(window_, &rect);
        // One -1 is enough for the record to take both sizes from the window: a record of 800 x -1
        // ignores the 800. Full screen is switched off in that case.
        if (record_.width != -1 && record_.height != -1) {
            MoveWindow(window_, rect.left, rect.top, record_.width, record_.height, false);
        } else {
            record_.width = rect.right - rect.left;
            record_.height = rect.bottom - rect.top;
            record_.fullscreen = 0;
        }
    } else {
        RefHandle<CPropertyData> caption = getSettings()->get("TitleCaption");
        const std::string name = toUtf8(caption ? caption->toStringW() : stringw());
        WNDCLASSA windowClass;
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = &classProcedure;
        windowClass.hIcon = LoadIconA(0, kIconResourceId);
        // The program's icon resource comes first; a file icon.ico in the working folder stands in
        // when there is none.
        if (windowClass.hIcon == kNoIcon) windowClass.hIcon = LoadImageA(0, "icon.ico", IMAGE_ICON, 0, 0, LR_LOADFROMFILE);
        windowClass.hCursor = LoadCursorW(0, IDC_ARROW);
        // The platform takes a system colour in place of a brush when 1 is added to its number.
        windowClass.hbrBackground = COLOR_WINDOW + 1;
        windowClass.lpszClassName = name.c_str();
        if (!RegisterClassA(&windowClass)) {
            getLogger()->writeText("Can't register window class", 3);
            return false;
        }
        // The record holds the size of the client area, so the window is made larger by its frame.
        const RECT rect = outerRect();
        window_ = CreateWindowExA(0, name.c_str(), name.c_str(), windowStyleFor(record_.fullscreen, record_.resizable),
                                  rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, kNoWindow, 0, 0,
                                  nullptr);
        if (window_ == kNoWindow) {
            getLogger()->writeText("Can't create window", 3);
            return false;
        }
        record_.windowHandle = window_;
    }
    // Set by hand, because the size message sent during creation did not reach windowProc, and an
    // adopted window may not send one here at all.
    windowShown_ = true;
    appActive_ = true;
    windowList().push_front({window_, this});
    setCursorControl(makeRef<CCursorControl>(window_));
    return true;
}

RECT CDeviceWin32::outerRect() const {
    RECT rect{0, 0, record_.width, record_.height};
    // Grows the client rectangle by the frame, so left and top become 0 or negative. With a frame
    // of 8 and a top of 31, 800 x 600 becomes {-8, -31, 808, 608}, which is 816 x 639 outside.
    AdjustWindowRect(&rect, windowStyleFor(record_.fullscreen, record_.resizable), false);
    const s32 width = rect.right - rect.left;
    const s32 height = rect.bottom - rect.top;
    if (record_.fullscreen) return {0, 0, width, height};
    // Centred; a window larger than the display keeps its client area on
    // it as far as it fits, its frame going off the display instead: the
    // client area is what the player sees and what a picture of the
    // display holds.
    auto place = [](s32 screen, s32 outer, s32 frameBefore, s32 client) {
        s32 at = (screen - outer) / 2;
        // Take a display height of 1080, a client height of 1080, a top frame of 31 and an outer
        // height of 1119. Centring gives -19, whose client area would end at 1092, so it moves up
        // to -31 and fills the display exactly.
        if (at + frameBefore + client > screen) at = screen - client - frameBefore;
        // Comes last so that it wins when the client area is larger than the display: its left or
        // top edge stays visible and the far side is cut off.
        if (at + frameBefore < 0) at = -frameBefore;
        return at;
    };
    // rect.left and rect.top are negated to give the thickness of the frame before the client
    // area.
    const s32 x = place(GetSystemMetrics(SM_CXSCREEN), width, -rect.left, record_.width);
    const s32 y = place(GetSystemMetrics(SM_CYSCREEN), height, -rect.top, record_.height);
    return {x, y, x + width, y + height};
}

void CDeviceWin32::applyWindowStyle() {
    if (externalWindow || window_ == kNoWindow) return;
    SetWindowLongA(window_, GWL_STYLE, static_cast<s32>(windowStyleFor(record_.fullscreen, record_.resizable)));
    // Position and size are left alone; only the stacking order changes, and a full-screen window
    // is kept above all normal ones.
    SetWindowPos(window_, record_.fullscreen ? HWND_TOPMOST : HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void CDeviceWin32::placeWindow() {
    if (externalWindow || window_ == kNoWindow) return;
    const RECT rect = outerRect();
    const s32 width = rect.right - rect.left;
    const s32 height = rect.bottom - rect.top;
    MoveWindow(window_, rect.left, rect.top, width, height, true);
    // HWND_NOTOPMOST takes away the topmost state a full-screen window had, which HWND_TOP would
    // not do. SWP_FRAMECHANGED makes the system work out the frame again after a change of style.
    if (!record_.fullscreen) {
        SetWindowPos(window_, HWND_NOTOPMOST, rect.left, rect.top, width, height,
                     SWP_SHOWWINDOW | SWP_FRAMECHANGED);
    }
}

bool CDeviceWin32::createVideoDriver() {
    // The style comes before placeWindow further down, so that the size calculated there and the
    // frame on the screen agree.
    applyWindowStyle();
    Win32DriverFactories& factories = win32DriverFactories();
    const s32 type = record_.driverType;
    auto fromFactory = [&]() -> IGraphicsDriver* {
        // Reached only from the Direct3D and OpenGL cases below, so a type from the record that is
        // out of range is never used as an index.
        auto& factory = factories.video[type];
        return factory ? factory(record_, getFileSystem()) : nullptr;
    };
    IGraphicsDriver* driver = nullptr;
    switch (type) {
        case static_cast<s32>(VideoDriverType::Null): {
            // Sizes of 0 or less become 0 before the cast; -1 would otherwise turn into
            // 4294967295.
            const Dimension2D size{static_cast<u32>(record_.width > 0 ? record_.width : 0),
                                   static_cast<u32>(record_.height > 0 ? record_.height : 0)};
            driver = createFallbackDriver(getFileSystem(), size, static_cast<u32>(record_.bits > 0 ? record_.bits : 0));
            break;
        }
        case static_cast<s32>(VideoDriverType::Direct3D8):
            driver = fromFactory();
            if (!driver) getLogger()->writeText("Could not create DIRECT3D8 Driver.", 3);
            break;
        case static_cast<s32>(VideoDriverType::Direct3D9):
            driver = fromFactory();
            if (!driver) getLogger()->writeText("Could not create DIRECT3D9 Driver.", 3);
            break;
        case static_cast<s32>(VideoDriverType::OpenGL):
            // Only OpenGL has the display mode switched here. A failed switch is logged, and the
            // driver is still tried.
            if (record_.fullscreen) switchToFullscreen(record_.width, record_.height, record_.bits);
            driver = fromFactory();
            if (!driver) getLogger()->writeText("Could not create OpenGL driver.", 3);
            break;
        case 4: getLogger()->writeText("OpenGLES1 driver was not compiled in.", 3); break;
        case 5: getLogger()->writeText("OpenGLES2 driver was not compiled in.", 3); break;
        default: getLogger()->writeText("Unable to create video driver of unknown type.", 3); break;
    }
    if (!driver) return false;
    // Takes over the reference the factory returned, so driver remains usable below without one of
    // its own.
    setVideoDriver(RefHandle<IGraphicsDriver>::adopt(driver));
    placeWindow();
    windowShown_ = true;
    appActive_ = true;
    // Posted last, when the driver is set and the window is in place, so listeners can use both.
    RefHandle<CEventDeviceVideoDriverCreated> created = makeRef<CEventDeviceVideoDriverCreated>(driver);
    (void)postEvent(created.get());
    return true;
}

bool CDeviceWin32::createAudioDriver() {
    Win32DriverFactories& factories = win32DriverFactories();
    Win32DriverFactories::MadeAudioDriver made;
    switch (record_.audioType) {
        case AudioDriverType::Null:
            // With no factory for the null driver nothing is logged; the device simply has no
            // audio driver.
            if (factories.nullAudio) made = factories.nullAudio(*this);
            break;
        case AudioDriverType::OpenAL:
            if (factories.openAL) made = factories.openAL(*this);
            if (!made.driver) getLogger()->writeText("Could not create OpenAL Audio Driver.", 3);
            break;
        case 3: getLogger()->writeText("Qt Audio Driver was not compiled into this dll. Try another one.", 3); break;
        default: getLogger()->writeText("Unable to create audio driver of unknown type.", 3); break;
    }
    if (!made.driver) return false;
    getLogger()->writeString(stringc("Using audio: ") + made.name, 1);
    IAudioDriver* driver = made.driver.get();
    // Kept besides the driver itself because releaseAudioDriver needs the same receiver to take it
    // off the listeners again.
    audioListener_ = made.driver;
    setAudioDriver(made.driver);
    RefHandle<CEventDeviceAudioDriverCreated> created = makeRef<CEventDeviceAudioDriverCreated>(driver);
    (void)postEvent(created.get());
    // Not every driver has an event receiver, so a null one is skipped.
    if (EventReceiver* receiver = audioListener_.receiver()) (void)addListener(receiver, kAudioDriverPriority);
    return true;
}

void CDeviceWin32::releaseVideoDriver() { setVideoDriver(nullptr); }

void CDeviceWin32::releaseAudioDriver() {
    // The receiver leaves the listeners before the references are dropped, so no event can reach a
    // driver that is gone.
    if (EventReceiver* receiver = audioListener_.receiver()) removeListener(receiver);
    audioListener_.reset();
    setAudioDriver(ComponentRef<IAudioDriver>());
}

bool CDeviceWin32::setAudioParameters(const AudioParameters& audio) {
    record_.setAudioPart(audio);
    // Listeners hear of the end while the old driver still exists and can let go of what they hold
    // from it. The old driver is not brought back if the new one fails: the device is then without
    // audio and the result is false.
    if (getAudioDriver()) {
        RefHandle<CEventDeviceAudioDriverDestroyed> destroyed = makeRef<CEventDeviceAudioDriverDestroyed>();
        (void)postEvent(destroyed.get());
        releaseAudioDriver();
    }
    return createAudioDriver();
}

bool CDeviceWin32::setCreationRecord(const DeviceCreationRecord& record) {
    // copyVideoPart overwrites record_, and the old full-screen flag is still needed below to see
    // whether that mode is being left.
    const DeviceCreationRecord old = record_;
    record_.copyVideoPart(record);
    if (getVideoDriver()) {
        // Posted before the release, so listeners can give up their video objects while the driver
        // is still there.
        RefHandle<CEventDeviceVideoDriverDestroyed> destroyed = makeRef<CEventDeviceVideoDriverDestroyed>();
        (void)postEvent(destroyed.get());
        releaseVideoDriver();
    }
    // Needed only on the way from full screen to a window. Otherwise the display keeps its mode
    // until a new one is set.
    if (old.fullscreen && !record_.fullscreen) ChangeDisplaySettingsA(nullptr, 0);
    // Replaces the size only; the colour depth stays as the record asks. This must precede
    // fitFullscreenMode, which looks for a mode of that size.
    if (record_.fullscreen && record_.useDesktopResolution) {
        record_.width = getVideoModeList()->desktopMode.width;
        record_.height = getVideoModeList()->desktopMode.height;
    }
    fitFullscreenMode();
    // The game has named itself by now: crash dumps go to its data folder,
    // unless the program chose their folder itself.
    if (isCrashHandlerInstalled() && getFileSystem()) offerCrashDumpFolder(getFileSystem()->getUserDataFolder());
    // Normally keeps the window already there, and makes one only if the device had none, as after
    // the null driver.
    createWindow();
    const bool made = createVideoDriver();
    SetActiveWindow(window_);
    SetForegroundWindow(window_);
    return made;
}

void CDeviceWin32::fitFullscreenMode() {
    // An adopted window keeps its own size; a windowed record needs no mode.
    const bool adopted = externalWindow || (record_.windowHandle != kNoWindow && record_.windowHandle != window_);
    if (!record_.fullscreen || adopted) return;
    if (record_.driverType == static_cast<s32>(VideoDriverType::Null)) return;
    const VideoModeList* list = getVideoModeList();
    const array<VideoMode>& modes = list->getModes();
    const VideoMode wanted{record_.width, record_.height, record_.bits};
    const VideoMode* best = nullptr;
    for (const VideoMode& mode : modes) {
        // An exact match needs no fitting, so the record stays untouched.
        if (mode == wanted) return;
        if (mode.bits != wanted.bits || mode.width < wanted.width || mode.height < wanted.height) continue;
        // Keeps the smallest mode that is large enough. For 1280 x 720 among 1024 x 768, 1366 x
        // 768 and 1920 x 1080 of the same depth, the first is too narrow and 1366 x 768 has the
        // smaller area. The product is 64-bit so that it cannot overflow.
        if (!best || static_cast<s64>(mode.width) * mode.height < static_cast<s64>(best->width) * best->height) {
            best = &mode;
        }
    }
    // The game lays its screen out inside whatever size it is given.
    const VideoMode got = best ? *best : list->desktopMode;
    // Without a usable desktop mode the record keeps its request, and the switch itself will show
    // whether the display accepts it.
    if (got.width <= 0 || got.height <= 0) return;
    getLogger()->writeString(stringc("Full screen ") + stringc(wanted.width) + " x " + stringc(wanted.height) + " x " +
                                 stringc(wanted.bits) + " is not a mode of this display: using " + stringc(got.width) +
                                 " x " + stringc(got.height) + " x " + stringc(got.bits),
                             2);
    record_.width = got.width;
    record_.height = got.height;
    if (got.bits > 0) record_.bits = got.bits;
}

bool CDeviceWin32::switchToFullscreen(s32 width, s32 height, s32 bits) {
    DEVMODEA mode;
    // Starting from the current settings fills the members that are not set below, the refresh
    // rate among them.
    EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode);
    mode.dmPelsWidth = static_cast<u32>(width);
    mode.dmPelsHeight = static_cast<u32>(height);
    mode.dmBitsPerPel = static_cast<u32>(bits);
    // Only the members named in dmFields are looked at, so the first try also asks for the current
    // refresh rate.
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    s32 result = ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN);
    if (result != DISP_CHANGE_SUCCESSFUL) {
        // The refresh rate may be what the mode lacks.
        mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
        result = ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN);
    }
    if (result == DISP_CHANGE_SUCCESSFUL) {
        record_.fullscreen = 1;
        return true;
    }
    // Used for result codes the switch below does not list. The message describes the second try,
    // as the first result has been overwritten.
    const c8* message = "An unknown error occured while changing to fullscreen.";
    switch (result) {
        case DISP_CHANGE_RESTART:
            message = "Switch to fullscreen: The computer must be restarted in order for the graphics mode to work.";
            break;
        case DISP_CHANGE_BADPARAM:
            message = "Switch to fullscreen: An invalid parameter was passed in. This can include an invalid flag or "
                      "combination of flags.";
            break;
        case DISP_CHANGE_BADFLAGS: message = "Switch to fullscreen: An invalid set of flags was passed in."; break;
        case DISP_CHANGE_BADMODE: message = "Switch to fullscreen: The graphics mode is not supported."; break;
        case DISP_CHANGE_FAILED:
            message = "Switch to fullscreen: The display driver failed the specified graphics mode.";
            break;
        default: break;
    }
    getLogger()->writeText(message, 3);
    return false;
}

// ---- The main loop ----

bool CDeviceWin32::run() {
    // Once the window is destroyed, every later call returns false, which ends the caller's loop.
    if (closed_) return false;
    getTimer()->stampTime();
    if (!externalWindow) {
        MSG msg;
        // While the window is not shown, GetMessageA waits for the next message, so a minimised
        // game uses no processor time. A shown window only looks into the queue and goes on.
        const bool taken = windowShown_ ? PeekMessageA(&msg, kNoWindow, 0, 0, PM_REMOVE)
                                        : GetMessageA(&msg, kNoWindow, 0, 0) != 0;
        if (taken) {
            if (msg.message == WM_QUIT) return false;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            // One message is handled per call and the tick is skipped, so the engine advances only
            // once the queue is empty.
            return true;
        }
    }
    // Done before the tick, so that the next picture is drawn at the new size.
    handlePendingResize();
    bool update = externalWindow || windowShown_;
    bool renderWhenIdle = update && !appActive_;
    // An inactive device goes on only in a window and with runWhenInactive set; it then updates
    // and renders with the slower step. Otherwise tick is still called, but with both flags false.
    if (!appActive_ && (!runWhenInactive || record_.fullscreen)) {
        update = false;
        renderWhenIdle = false;
    }
    const u32 minimum = appActive_ ? minUpdateStep : kInactiveStepMs;
    const u32 maximum = appActive_ ? maxUpdateStep : kInactiveStepMs;
    tick(update, renderWhenIdle, minimum, maximum, kLagLimitMs);
    // The owner of an adopted window runs its own loop and sets its pace, so no sleep is added.
    if (externalWindow) return true;
    // The short sleep is for an active device that updates with a minimum step set; all other
    // cases give up the processor for longer.
    Sleep(update && appActive_ && minUpdateStep != 0 ? kBusySleepMs : kIdleSleepMs);
    return true;
}

void CDeviceWin32::handlePendingResize() {
    // WM_SIZE only sets the flag, so a burst of size messages leads to one resize here. Without a
    // driver the flag stays set until there is one.
    if (!resizePending_ || !getVideoDriver()) return;
    RECT client;
    GetClientRect(window_, &client);
    s32 width = client.right - client.left;
    s32 height = client.bottom - client.top;
    if (width < kMinimumResize || height < kMinimumResize) {
        getLogger()->writeString(formatSize("Ignoring resize operation to (%ld %ld)", width, height), 1);
    } else {
        // A full-screen window must keep the size of its mode. If something changed it, the window
        // is put back, and the record's size is what the driver and the listeners get.
        if (record_.fullscreen && (width != record_.width || height != record_.height)) {
            placeWindow();
            width = record_.width;
            height = record_.height;
        }
        getLogger()->writeString(formatSize("Resizing window (%ld %ld)", width, height), 1);
        getVideoDriver()->handleResize({static_cast<u32>(width), static_cast<u32>(height)});
        RefHandle<CEventDeviceWindowResized> resized = makeRef<CEventDeviceWindowResized>(width, height);
        (void)postEvent(resized.get());
    }
    // Cleared last: placeWindow can cause another WM_SIZE that sets the flag again, and the same
    // resize would then be handled once more on the next run.
    resizePending_ = false;
}

void CDeviceWin32::sleep(u32 ms, bool pauseClock) {
    Timer* clock = getTimer();
    // Only a clock that was running is stopped, so one the game had paused already is not started
    // by mistake afterwards.
    const bool pause = pauseClock && clock && !clock->isPaused();
    if (pause) clock->stop();
    Sleep(ms);
    if (pause) clock->start();
}

// ---- Window operations ----

void CDeviceWin32::closeDevice() {
    EngineDevice::closeDevice();
    // SendMessageA returns only after the message is handled. windowProc passes WM_CLOSE to the
    // default procedure, which destroys the window, and WM_DESTROY then sets closed_.
    if (window_ != kNoWindow) SendMessageA(window_, WM_CLOSE, 0, 0);
}

void CDeviceWin32::setCaption(const stringw& caption) {
    if (window_ == kNoWindow) return;
    // Sent with a time limit, so a window whose thread hangs cannot block the caller for good.
    SendMessageTimeoutW(window_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(caption.c_str()), SMTO_ABORTIFHUNG,
                        kCaptionTimeoutMs, nullptr);
}

bool CDeviceWin32::isMinimized() {
    WINDOWPLACEMENT placement;
    // A window whose placement cannot be read, such as no window at all, counts as not minimised.
    if (!GetWindowPlacement(window_, &placement)) return false;
    return placement.showCmd == static_cast<u32>(SW_SHOWMINIMIZED);
}

void CDeviceWin32::hideWindow() {
    if (window_ != kNoWindow) ShowWindow(window_, SW_HIDE);
}

// ---- Gamma ----

void CDeviceWin32::computeGammaRamp(u16* ramp, f32 gamma, f32 brightness, f32 contrast) {
    // A brightness of 1 raises every entry by a quarter of the full range, and -1 lowers it by as
    // much.
    const s32 offset = static_cast<s32>(brightness * 16383.75f);
    // Contrast 0 gives 1/255, so index 255 reaches exactly 1. Contrast 1 gives 1/127.5, so the
    // upper half of the ramp is already at full value, and negative contrast keeps the top below
    // it.
    const f32 step = 1.0f / (255.0f - contrast * 127.5f);
    const f32 exponent = gamma > 0.0f ? 1.0f / gamma : 0.0f;
    for (s32 i = 0; i < 256; ++i) {
        const f32 value = std::pow(static_cast<f32>(i) * step, exponent);
        // Adding 0.5 rounds to the nearest whole number. With gamma 1 and no brightness or
        // contrast, index 128 gives 128 / 255 * 65535 = 32896.
        s32 entry = static_cast<s32>(value * 65535.0f + 0.5f) + offset;
        // Both limits come before the 16-bit cast: with brightness 1, index 255 reaches 81918,
        // which would wrap round to the dark value 16382.
        if (entry < 0) entry = 0;
        if (entry > 65535) entry = 65535;
        ramp[i] = static_cast<u16>(entry);
    }
}

f32 CDeviceWin32::gammaFromRamp(const u16* ramp) {
    f64 sum = 0.0;
    s32 count = 0;
    // Starts at 1 because the logarithm of index 0 does not exist.
    for (s32 i = 1; i < 256; ++i) {
        const u16 entry = ramp[i];
        // An entry of 0 has no logarithm, and one at 65535 may have been cut off there, so neither
        // tells anything about the curve.
        if (entry == 0 || entry == 65535) continue;
        // For a curve y = x^e, log(y) / log(x) gives e, which is 1 / gamma. An entry of 32768 at
        // index 64 is log(0.5) / log(0.25), about 0.5.
        sum += std::log(static_cast<f64>(entry) / 65535.0) / std::log(static_cast<f64>(i) / 256.0);
        ++count;
    }
    // A ramp of nothing but end values gives no estimate, so the neutral gamma of 1 is returned
    // and the division by zero avoided.
    if (count == 0 || sum == 0.0) return 1.0f;
    // The inverse of the mean exponent: a mean of 0.5 gives a gamma of 2. It is an estimate, since
    // the entries were rounded and may include brightness and contrast.
    return static_cast<f32>(count / sum);
}

bool CDeviceWin32::setGamma(f32 red, f32 green, f32 blue, f32 brightness, f32 contrast) {
    // A contrast of 2 makes the step infinite (and more turns it negative);
    // a gamma of 0 or less would flatten the ramp to white.
    if (!(contrast < 2.0f) || !(red > 0.0f) || !(green > 0.0f) || !(blue > 0.0f)) return false;
    // Three tables of 256 entries in the order red, green, blue, the layout the platform's gamma
    // calls expect.
    u16 ramp[3 * 256];
    computeGammaRamp(&ramp[0], red, brightness, contrast);
    computeGammaRamp(&ramp[256], green, brightness, contrast);
    computeGammaRamp(&ramp[512], blue, brightness, contrast);
    const DeviceContext screen = GetDC(kNoWindow);
    if (screen == kNoDeviceContext) return false;
    const bool done = SetDeviceGammaRamp(screen, ramp);
    ReleaseDC(kNoWindow, screen);
    return done;
}

bool CDeviceWin32::getGamma(f32* red, f32* green, f32* blue, f32* brightness, f32* contrast) {
    u16 ramp[3 * 256];
    const DeviceContext screen = GetDC(kNoWindow);
    if (screen == kNoDeviceContext) return false;
    const bool read = GetDeviceGammaRamp(screen, ramp);
    ReleaseDC(kNoWindow, screen);
    // On a failed read the three colours keep what the caller had in them. Each output may be null
    // if the caller does not need it.
    if (read) {
        if (red) *red = gammaFromRamp(&ramp[0]);
        if (green) *green = gammaFromRamp(&ramp[256]);
        if (blue) *blue = gammaFromRamp(&ramp[512]);
    }
    // Brightness and contrast cannot be told apart from gamma in a ramp, so their neutral values
    // are reported, after a failed read too.
    if (brightness) *brightness = 0.0f;
    if (contrast) *contrast = 0.0f;
    return read;
}

// ---- URLs and pictures ----

bool CDeviceWin32::openURL(const stringc& url) {
    // The check comes first, so a refused text does not reach the opener. ShellExecuteA reports
    // success with a value above 32.
    if (isWebUrl(url) && ShellExecuteA(kNoWindow, "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL) > 32) {
        return true;
    }
    getLogger()->writeString(stringc("Unable to open URL: ") + url, 2);
    return false;
}

bool CDeviceWin32::presentImage(Image* image, WindowHandle window, const IntRect* source) {
    if (!image || !image->getData()) return false;
    // Without a window of its own the picture goes to the device's window.
    const WindowHandle target = window != kNoWindow ? window : window_;
    const DeviceContext context = GetDC(target);
    if (context == kNoDeviceContext) return false;
    RECT client;
    GetClientRect(target, &client);

    const Dimension2D size = image->getDimension();
    const u32 bitsPerPixel = image->getBitsPerPixel();
    BITMAPINFO info;
    info.bmiHeader.biWidth = static_cast<s32>(size.width);
    // A negative height marks the rows as stored from the top down; a positive one would show the
    // picture upside down.
    info.bmiHeader.biHeight = -static_cast<s32>(size.height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<u16>(bitsPerPixel);
    // With this setting the three colour masks tell the platform how the pixels are laid out, so
    // the image need not be converted.
    info.bmiHeader.biCompression = BI_BITFIELDS;
    info.bmiColors[0] = image->getRedMask();
    info.bmiColors[1] = image->getGreenMask();
    info.bmiColors[2] = image->getBlueMask();

    // Bitmap rows are padded to 4 bytes; an image whose rows are not is
    // copied into that layout first.
    const std::size_t stride = ((static_cast<std::size_t>(size.width) * bitsPerPixel + 31) / 32) * 4;
    const u8* bits = image->getData();
    // Declared outside the block because bits may point into it until StretchDIBits has finished.
    std::vector<u8> padded;
    // A 16-bit image 3 pixels wide has rows of 6 bytes but needs a stride of 8. With a pitch of 6,
    // each row is copied and followed by 2 zero bytes.
    if (image->getPitch() != stride) {
        const std::size_t rowBytes = static_cast<std::size_t>(size.width) * (bitsPerPixel / 8);
        padded.assign(stride * size.height, 0);
        for (u32 row = 0; row < size.height; ++row) {
            std::memcpy(&padded[row * stride], bits + static_cast<std::size_t>(row) * image->getPitch(), rowBytes);
        }
        bits = padded.data();
    }
    // Without a source rectangle the whole image is used. Either way the part is stretched to fill
    // the client area, so its proportions may change.
    const IntRect area = source ? *source : IntRect{0, 0, static_cast<s32>(size.width), static_cast<s32>(size.height)};
    StretchDIBits(context, 0, 0, client.right - client.left, client.bottom - client.top, area.x0, area.y0,
                  area.width(), area.height(), bits, &info, DIB_RGB_COLORS, SRCCOPY);
    ReleaseDC(target, context);
    return true;
}

// ---- The window procedure ----

LRESULT CDeviceWin32::windowProc(WindowHandle window, u32 message, WPARAM wParam, LPARAM lParam) {
    // When the capture has gone elsewhere, the matching button-up messages may not arrive.
    // Starting again from 0 keeps old presses from holding the next capture too long.
    if (GetCapture() != window && captureCount > 0) captureCount = 0;
    Logger* log = getLogger();
    switch (message) {
        case WM_DESTROY: {
            log->writeText("WM_DESTROY command received", 1);
            RefHandle<CEventSystemFlowWindowDestroyed> destroyed = makeRef<CEventSystemFlowWindowDestroyed>();
            (void)postEvent(destroyed.get());
            // Makes the message loop end with WM_QUIT, while closed_ makes later calls of run
            // return false.
            PostQuitMessage(0);
            closed_ = true;
            return 0;
        }
        case WM_SIZE:
            // SIZE_MAXHIDE is sent when another window is maximised over this one; it is treated
            // like being minimised.
            if (wParam == SIZE_MINIMIZED || wParam == SIZE_MAXHIDE) {
                windowShown_ = false;
                appActive_ = false;
            } else {
                windowShown_ = true;
                appActive_ = true;
                // The driver is not resized here but in handlePendingResize, on the next run that
                // finds the queue empty.
                resizePending_ = true;
            }
            return 0;
        case WM_ACTIVATE: {
            // The low word tells whether the window becomes active and the high word whether it is
            // minimised. A minimised window that is activated does not count as focused.
            const bool active = LOWORD(wParam) != 0 && HIWORD(wParam) == 0;
            RefHandle<CEventSystemWindowFocus> focus = makeRef<CEventSystemWindowFocus>(active);
            (void)postEvent(focus.get());
            return DefWindowProcA(window, message, wParam, lParam);
        }
        case WM_PAINT:
            // An active device draws from its main loop, so only an inactive one in a window
            // renders on request. The default procedure then marks the window as painted; without
            // that, WM_PAINT would keep coming.
            if (!record_.fullscreen && getVideoDriver() && !appActive_) {
                RefHandle<CEventSystemFlowRender> render = makeRef<CEventSystemFlowRender>();
                (void)postEvent(render.get());
            }
            return DefWindowProcA(window, message, wParam, lParam);
        // The driver covers the whole client area, so erasing the background first would only
        // cause flicker.
        case WM_ERASEBKGND: return 0;
        case WM_ACTIVATEAPP: {
            IGraphicsDriver* driver = getVideoDriver();
            const bool openGLFullscreen =
                record_.fullscreen && driver && driver->getDriverType() == VideoDriverType::OpenGL;
            if (wParam != 0) {
                appActive_ = true;
                // The desktop got its own mode back while the application was inactive, so the
                // mode is set again from the size and depth the driver works with.
                if (openGLFullscreen) {
                    const Dimension2D& size = driver->getScreenSize();
                    switchToFullscreen(static_cast<s32>(size.width), static_cast<s32>(size.height),
                                       static_cast<s32>(driver->getScreenBits()));
                }
                RefHandle<CEventSystemApplicationActivate> activate = makeRef<CEventSystemApplicationActivate>(true);
                (void)postEvent(activate.get());
                log->writeText("Application activated.", 1);
            } else if (appActive_) {
                // Runs only on the change from active to inactive, so a repeated message posts no
                // second event.
                appActive_ = false;
                if (openGLFullscreen) ChangeDisplaySettingsA(nullptr, 0);
                RefHandle<CEventSystemApplicationActivate> activate = makeRef<CEventSystemApplicationActivate>(false);
                (void)postEvent(activate.get());
                log->writeText("Application deactivated.", 1);
            }
            return DefWindowProcA(window, message, wParam, lParam);
        }
        case WM_DISPLAYCHANGE: {
            // The message carries the new depth in wParam, and the width and height in the low and
            // high words of lParam.
            RefHandle<CEventDeviceDisplayChanged> changed = makeRef<CEventDeviceDisplayChanged>(
                static_cast<s32>(wParam), LOWORD(static_cast<u64>(lParam)), HIWORD(static_cast<u64>(lParam)));
            (void)postEvent(changed.get());
            return DefWindowProcA(window, message, wParam, lParam);
        }
        case WM_NCHITTEST:
            // Declares every point to be client area, so a full-screen window has no border or
            // caption to grab with the mouse.
            if (record_.fullscreen) return HTCLIENT;
            return DefWindowProcA(window, message, wParam, lParam);
        case WM_KEYDOWN:
        case WM_KEYUP: {
            if (message == WM_KEYDOWN) GetKeyboardState(keyboardState);
            const char16_t character = translateKey(wParam, lParam);
            const bool shift = modifierDown(VK_SHIFT);
            const bool control = modifierDown(VK_CONTROL);
            const bool alt = modifierDown(VK_MENU);
            if (message == WM_KEYDOWN) {
                RefHandle<CEventInputKeyDown> key = makeRef<CEventInputKeyDown>(
                    character, static_cast<u32>(wParam), shift, control, false, alt);
                (void)postEvent(key.get());
            } else {
                RefHandle<CEventInputKeyUp> key =
                    makeRef<CEventInputKeyUp>(character, static_cast<u32>(wParam), shift, control, false, alt);
                (void)postEvent(key.get());
            }
            return 0;
        }
        // The top byte of lParam holds the key's flags. The value 0x20 means that Alt is held,
        // while the flags for an extended key (the keypad's Enter), a repeat and a release are all
        // clear.
        case WM_SYSKEYDOWN:
            // Alt+Enter on its first press, from the main Enter key only.
            if (wParam == VK_RETURN && ((static_cast<u64>(lParam) >> 24) & 0xFF) == 0x20) {
                // 13 is both the character and the key code of Enter, and the last argument marks
                // Alt as held.
                RefHandle<CEventInputKeyDown> key = makeRef<CEventInputKeyDown>(13, 13, false, false, false, true);
                (void)postEvent(key.get());
            }
            // The default procedure must still see the key, since it turns Alt+F4 into the close
            // command.
            return DefWindowProcA(window, message, wParam, lParam);
        case WM_SYSCOMMAND:
            // The system uses the lowest four bits of the command for itself, so they are masked
            // out before comparing.
            switch (wParam & 0xFFF0) {
                case SC_MOVE:
                    log->writeText("SC_MOVE command received", 1);
                    if (!getTimer()->isPaused()) getTimer()->stop();
                    // Returning without the default procedure is what keeps a full-screen window
                    // from being moved.
                    if (record_.fullscreen) return 1;
                    return DefWindowProcA(window, message, wParam, lParam);
                case SC_CLOSE: {
                    log->writeText("SC_CLOSE command received", 1);
                    RefHandle<CEventSystemFlowCloseRequest> request = makeRef<CEventSystemFlowCloseRequest>();
                    // A listener that handles the request keeps the window open, for example to
                    // ask about saving. If none does, the default procedure closes it.
                    if (postEvent(request.get())) return 0;
                    return DefWindowProcA(window, message, wParam, lParam);
                }
                case SC_SCREENSAVE:
                case SC_MONITORPOWER:
                    log->writeText("SC_SCREENSAVE or SC_MONITORPOWER command received", 1);
                    // Not passing the command on keeps the screen saver and the monitor's power
                    // saving away while the game runs.
                    return 0;
                case SC_SIZE:
                case SC_MAXIMIZE:
                case SC_KEYMENU:
                    if (record_.fullscreen) return 1;
                    return DefWindowProcA(window, message, wParam, lParam);
                default: return DefWindowProcA(window, message, wParam, lParam);
            }
        case WM_MOUSEMOVE:
            if (windowShown_) {
                // No event is made here, unlike for the buttons: the object from mouseMoveEvent is
                // filled in, so both coordinates must be set before it is posted.
                CEventInputMouseMove* move = mouseMoveEvent();
                move->x = GET_X_LPARAM(lParam);
                move->y = GET_Y_LPARAM(lParam);
                (void)postEvent(move);
            }
            return 0;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN: {
            // Counts the buttons held, so that the capture lasts until the last one is up: left
            // down 1, right down 2, left up 1, right up 0 and release.
            ++captureCount;
            SetCapture(window);
            // Signed: under capture a press can lie left of or above the
            // window.
            const s32 x = GET_X_LPARAM(lParam);
            const s32 y = GET_Y_LPARAM(lParam);
            RefHandle<CEvent> event;
            if (message == WM_LBUTTONDOWN) {
                event = makeRef<CEventInputMouseLeftDown>(x, y, 0u);
            } else if (message == WM_RBUTTONDOWN) {
                event = makeRef<CEventInputMouseRightDown>(x, y, 0u);
            } else {
                event = makeRef<CEventInputMouseMiddleDown>(x, y, 0u);
            }
            (void)postEvent(event.get());
            return 0;
        }
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP: {
            --captureCount;
            // A release without a counted press would bring the count to -1, so it is set back to
            // 0 and the next press starts from a correct value.
            if (captureCount < 1) {
                captureCount = 0;
                ReleaseCapture();
            }
            const s32 x = GET_X_LPARAM(lParam);
            const s32 y = GET_Y_LPARAM(lParam);
            RefHandle<CEvent> event;
            if (message == WM_LBUTTONUP) {
                event = makeRef<CEventInputMouseLeftUp>(x, y, 0u);
            } else if (message == WM_RBUTTONUP) {
                event = makeRef<CEventInputMouseRightUp>(x, y, 0u);
            } else {
                event = makeRef<CEventInputMouseMiddleUp>(x, y, 0u);
            }
            (void)postEvent(event.get());
            return 0;
        }
        case WM_MOUSEWHEEL:
            if (isFocused()) {
                // Unlike the other mouse messages, the wheel reports screen coordinates. With the
                // client area's origin at (560, 240), a pointer at (600, 300) becomes (40, 60).
                POINT origin{0, 0};
                ClientToScreen(window, &origin);
                // One notch is 1.0 and the sign gives the direction: a raw -240 becomes -2.0. Fine
                // wheels can send parts of a notch.
                const f32 delta = static_cast<f32>(GET_WHEEL_DELTA_WPARAM(wParam)) / static_cast<f32>(WHEEL_DELTA);
                RefHandle<CEventInputMouseWheel> wheel = makeRef<CEventInputMouseWheel>(
                    GET_X_LPARAM(lParam) - origin.x, GET_Y_LPARAM(lParam) - origin.y, 0u, delta);
                (void)postEvent(wheel.get());
            }
            return DefWindowProcA(window, message, wParam, lParam);
        default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

// The count belongs to the process and not to one device, as only one window at a time can hold
// the capture.
s32 CDeviceWin32::getCaptureCount() { return captureCount; }

// ---- The device of the process ----

EngineDevice* createDeviceWin32(const DeviceCreationRecord& record) {
    auto* device = new CDeviceWin32(record);
    // The constructor cannot return a failure, so the missing video driver is the sign of one. The
    // null type is accepted in any case.
    if (device->getVideoDriver() || record.driverType == static_cast<s32>(VideoDriverType::Null)) return device;
    device->closeDevice();
    (void)device->run();
    // Gives up the only reference held here, so the failed device does not outlive this call
    // through it.
    device->drop();
    return nullptr;
}

// Only stores the function. It must be called before a device is asked for through
// deviceFactories.
void registerWin32Device() { deviceFactories().platformDevice = &createDeviceWin32; }

}  // namespace kyr
