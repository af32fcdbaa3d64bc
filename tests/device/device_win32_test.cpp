// The windowed device on headless windows: the window procedure's events,
// the run flags, full-screen switching, gamma, URLs and driver creation.
#include "engine/device/device_win32.h"

#include "engine/core/engine_events.h"
#include "engine/device/cursor_control.h"
#include "engine/platform/cursor_services.h"
#include "engine/platform/display_services.h"
#include "engine/platform/shell_services.h"
#include "engine/platform/test_control.h"
#include "engine/platform/window_system.h"
#include "engine/video/image/image.h"
#include "engine/video/null/null_driver.h"
#include "tests/support/log_capture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kyr {
namespace {

// What a listener saw of one event; reusable events change afterwards, so
// their payload is copied at once.
struct Seen {
    // Fields that do not apply to an event keep these defaults, so a zero can mean either a zero
    // payload or an event without one. Tests pick entries by type before they read the payload.
    u32 type = 0;
    s32 x = 0;
    s32 y = 0;
    f32 delta = 0.0f;
    u16 character = 0;
    u32 virtualKey = 0;
    bool shift = false;
    bool control = false;
    bool alt = false;
    u32 elapsed = 0;
    s32 width = 0;
    s32 height = 0;
};

// Keeps what it receives in arrival order. Tests ask for one event type at a time with of() and
// empty the list between steps with clear(), so that counts refer to the step just taken.
class Recorder : public EventReceiver {
public:
    Recorder() : EventReceiver(0xFFFFFFFFu) {}

    // The casts are separate tests rather than an else-if chain because one event can match
    // several of them: the wheel test reads both the position and the delta of a single event.
    bool handleEvent(CEvent* event) override {
        Seen seen;
        seen.type = event->typeId();
        if (auto* mouse = dynamic_cast<CEventInputMouse*>(event)) {
            seen.x = mouse->x;
            seen.y = mouse->y;
        }
        if (auto* wheel = dynamic_cast<CEventInputMouseWheel*>(event)) seen.delta = wheel->delta;
        if (auto* key = dynamic_cast<CEventInputKeyboard*>(event)) {
            seen.character = key->character;
            seen.virtualKey = key->virtualKey;
            seen.shift = key->shift;
            seen.control = key->control;
            seen.alt = key->alt;
        }
        if (auto* update = dynamic_cast<CEventSystemFlowUpdate*>(event)) seen.elapsed = update->elapsedMs;
        if (auto* resized = dynamic_cast<CEventDeviceWindowResized*>(event)) {
            seen.width = resized->width;
            seen.height = resized->height;
        }
        seen_.push_back(seen);
        // Returning true claims the event as handled, which the close-request test uses to keep
        // its window. The zero check makes the default claim nothing, even if an event's type were
        // 0.
        return handledType != 0 && seen.type == handledType;
    }

    // Returns copies, so a result stays valid after clear() and does not grow with later events. A
    // test that wants newer events has to ask again, as the wheel test does with its third notch.
    [[nodiscard]] std::vector<Seen> of(u32 type) const {
        std::vector<Seen> result;
        for (const Seen& s : seen_) {
            if (s.type == type) result.push_back(s);
        }
        return result;
    }
    // Drops the recorded events but leaves handledType as it is, so a test that sets it must also
    // reset it.
    void clear() { seen_.clear(); }

    // The one event type to report as handled; 0 handles nothing.
    u32 handledType = 0;

private:
    std::vector<Seen> seen_;
};

// Smaller than the 1280 x 1024 desktop set in SetUp, so a centred window has a visible offset on
// both axes.
constexpr s32 kWidth = 800;
constexpr s32 kHeight = 600;

// Clock, display modes, gamma, driver factories and injected failures are process-wide state, not
// members of the device. SetUp brings them to a known start, and TearDown puts back the ones that
// would change how other tests run.
class DeviceWin32Test : public ::testing::Test {
protected:
    // The display modes are set before the device is constructed. A test that needs other modes
    // sets them and then makes a new device, as the mode list test does.
    void SetUp() override {
        platform::setHeadlessWindows(true);
        platform::resetWindowSystem();
        platform::clearFailures();
        // With the manual clock, time moves when a test advances it and when the device sleeps.
        // That is what lets tests compare GetTickCount() differences exactly, such as 10 + 1.
        platform::setManualClock(true);
        // The second argument is the desktop's own mode. 800 x 600 is listed at both 32 and 16
        // bits, and the full-screen tests ask for 1024 x 768, which differs from the desktop and
        // so shows whether a switch took place.
        platform::setDisplayModes({{640, 480, 32, 60}, {800, 600, 32, 60}, {1024, 768, 32, 60}, {1280, 1024, 32, 60},
                                   {800, 600, 16, 60}},
                                  {1280, 1024, 32, 60});
        platform::resetGamma();
        platform::clearShellOpens();
        // A stand-in for the OpenGL driver: the null driver at the record's
        // size, so the window path runs without a display.
        win32DriverFactories().video[3] = [](const DeviceCreationRecord& r, CFileSystem* fs) -> IGraphicsDriver* {
            return createNullDriver(fs, {static_cast<u32>(r.width), static_cast<u32>(r.height)},
                                    static_cast<u32>(r.bits));
        };
        device_ = RefHandle<CDeviceWin32>::adopt(new CDeviceWin32(DeviceCreationRecord()));
        recorder_ = makeRef<Recorder>();
        ASSERT_TRUE(device_->addListener(recorder_.get(), 0));
    }

    // The listener comes off while the device still exists, and the device is released before the
    // factories and the window system it used are reset. A test that replaces device_ has to add
    // recorder_ to the new one, so that this removal matches.
    void TearDown() override {
        device_->removeListener(recorder_.get());
        device_ = nullptr;
        win32DriverFactories() = Win32DriverFactories();
        platform::resetWindowSystem();
        platform::setDisplayModes({}, {});
        platform::setManualClock(false);
        platform::clearFailures();
    }

    // Sets neither fullscreen nor resizable, so the resulting window has the style of
    // windowStyleFor(false, false). Type 3 is the slot that SetUp fills with the null driver;
    // other types exercise the failure paths.
    DeviceCreationRecord windowed(s32 driverType = 3) const {
        DeviceCreationRecord record;
        record.driverType = driverType;
        record.width = kWidth;
        record.height = kHeight;
        record.bits = 32;
        return record;
    }

    // Gives a test an open window with the start-up events already consumed, so that the counts it
    // checks afterwards come from its own input.
    void openWindow() {
        ASSERT_TRUE(device_->setCreationRecord(windowed()));
        ASSERT_NE(device_->getWindow(), kNoWindow);
        // Settle the first resize and update.
        runTimes(3);
        recorder_->clear();
    }

    // Ignores the result of run(), which turns false once the device is closed. Tests about
    // closing or about a single tick call run() themselves and check it.
    void runTimes(int n) {
        for (int i = 0; i < n; ++i) (void)device_->run();
    }

    // Asks the device on each call instead of keeping a handle, so it follows a window that is
    // opened later or a device that is replaced.
    WindowHandle window() const { return device_->getWindow(); }

    // Declared ahead of the two handles, so it is constructed before SetUp makes the device and
    // destroyed after both handles are gone.
    test::LogCapture log_;
    RefHandle<CDeviceWin32> device_;
    RefHandle<Recorder> recorder_;
};

// Checks the style function by itself first, then that the real window carries that style, has the
// requested client size and sits in the middle of the desktop.
TEST_F(DeviceWin32Test, WindowIsCentredWithTheStyleOfTheRecord) {
    struct Case {
        bool fullscreen;
        bool resizable;
        u32 style;
    };
    // Full screen has no frame at all, a resizable window gets the full overlapped frame, and a
    // fixed window gets a caption and a minimise box but no sizing border or maximise box.
    const Case cases[] = {
        {true, false, WS_POPUP | WS_VISIBLE | WS_SYSMENU},
        {false, true, WS_POPUP | WS_VISIBLE | WS_OVERLAPPEDWINDOW},
        {false, false, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CDeviceWin32::windowStyleFor(c.fullscreen, c.resizable), c.style);
    }
    openWindow();
    EXPECT_EQ(static_cast<u32>(GetWindowLongA(window(), GWL_STYLE)), CDeviceWin32::windowStyleFor(false, false));
    RECT client;
    ASSERT_TRUE(GetClientRect(window(), &client));
    EXPECT_EQ(client.right, kWidth);
    EXPECT_EQ(client.bottom, kHeight);
    RECT outer;
    ASSERT_TRUE(GetWindowRect(window(), &outer));
    // AdjustWindowRect grows a client rectangle to the outer one and moves left and top below
    // zero. The outer size is therefore right - left and bottom - top, not right and bottom alone.
    RECT expected{0, 0, kWidth, kHeight};
    AdjustWindowRect(&expected, CDeviceWin32::windowStyleFor(false, false), false);
    const s32 outerWidth = expected.right - expected.left;
    const s32 outerHeight = expected.bottom - expected.top;
    EXPECT_EQ(outer.left, (1280 - outerWidth) / 2);
    EXPECT_EQ(outer.top, (1024 - outerHeight) / 2);
    EXPECT_EQ(outer.right - outer.left, outerWidth);
    // A second record with the same window re-creates only the driver.
    const WindowHandle first = window();
    ASSERT_TRUE(device_->setCreationRecord(windowed()));
    EXPECT_EQ(window(), first);
}

// A client area as large as the display (or larger) stays on it from its
// top left: centring the framed window would push the client's last rows
// (the HUD's bottom) off the display, and out of a picture of the display.
TEST_F(DeviceWin32Test, WindowAsLargeAsTheDisplayKeepsItsClientAreaOnIt) {
    // For 800 x 600 the client's left is (1280 - 800) / 2 = 240. Its top is 223 rather than (1024
    // - 600) / 2 = 212, because the caption adds height above the client but not below. At 1280 x
    // 1000 the top of 24 puts the last row exactly on the display's bottom edge, 24 + 1000 = 1024.
    // 1300 x 1100 fits on neither axis and starts at 0, 0.
    const struct {
        s32 width, height;
        s32 left, top;  // the client area's top left on the display
    } cases[] = {{1280, 1024, 0, 0}, {1280, 1000, 0, 24}, {1300, 1100, 0, 0}, {800, 600, 240, 223}};
    // The records go to the same device one after another, so placement is checked when the window
    // first opens and again when a new size replaces the last.
    for (const auto& c : cases) {
        DeviceCreationRecord record = windowed();
        record.width = c.width;
        record.height = c.height;
        ASSERT_TRUE(device_->setCreationRecord(record));
        runTimes(2);
        POINT origin{0, 0};
        // Converting the client's 0, 0 gives its place on the display; GetWindowRect would give
        // the corner of the frame instead.
        ASSERT_TRUE(ClientToScreen(window(), &origin));
        EXPECT_EQ(origin.x, c.left) << c.width << " x " << c.height;
        EXPECT_EQ(origin.y, c.top) << c.width << " x " << c.height;
    }
}

// Sends a press and a release per row and expects exactly one event of each kind, with the
// character and the virtual key in the same event.
TEST_F(DeviceWin32Test, KeyDownCarriesCharacterKeyAndModifiers) {
    openWindow();
    struct Case {
        s32 sdlKey;
        u16 modifiers;
        u16 character;
        u32 virtualKey;
        bool shift;
        bool control;
    };
    // The virtual key names the key and does not change with modifiers: 'A' for both a and A. Caps
    // Lock changes the character but leaves the shift flag false. Control+C gives 3, as C is the
    // third letter, and keys without a character, such as End or F5, carry 0.
    const Case cases[] = {
        {SDLK_a, 0, u'a', 'A', false, false},
        {SDLK_a, KMOD_LSHIFT, u'A', 'A', true, false},
        {SDLK_a, KMOD_CAPS, u'A', 'A', false, false},
        {SDLK_1, KMOD_RSHIFT, u'!', '1', true, false},
        {SDLK_SLASH, KMOD_LSHIFT, u'?', VK_OEM_2, true, false},
        {SDLK_c, KMOD_LCTRL, 3, 'C', false, true},
        {SDLK_RETURN, 0, 13, 13, false, false},
        {SDLK_BACKSPACE, 0, 8, 8, false, false},
        {SDLK_ESCAPE, 0, 27, 27, false, false},
        {SDLK_END, 0, 0, 35, false, false},
        {SDLK_LEFT, KMOD_LSHIFT, 0, 37, true, false},
        {SDLK_DOWN, 0, 0, 40, false, false},
        {SDLK_DELETE, KMOD_RCTRL, 0, 46, false, true},
        {SDLK_KP_7, KMOD_NUM, u'7', VK_NUMPAD0 + 7, false, false},
        {SDLK_F5, 0, 0, VK_F1 + 4, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sdlKey);
        recorder_->clear();
        // Both transitions are queued before the device runs, so the release must still find the
        // character that its own press produced.
        platform::injectKey(window(), c.sdlKey, true, c.modifiers);
        platform::injectKey(window(), c.sdlKey, false, c.modifiers);
        runTimes(3);
        const std::vector<Seen> downs = recorder_->of(EventId::InputKeyDown);
        const std::vector<Seen> ups = recorder_->of(EventId::InputKeyUp);
        // A device that reported the key and its character as two separate events would give two
        // here.
        ASSERT_EQ(downs.size(), 1u);
        ASSERT_EQ(ups.size(), 1u);
        EXPECT_EQ(downs[0].character, c.character);
        EXPECT_EQ(downs[0].virtualKey, c.virtualKey);
        EXPECT_EQ(downs[0].shift, c.shift);
        EXPECT_EQ(downs[0].control, c.control);
        EXPECT_FALSE(downs[0].alt);
        // The key-up translates with the table of the last key-down.
        EXPECT_EQ(ups[0].character, c.character);
        EXPECT_EQ(ups[0].virtualKey, c.virtualKey);
    }
}

// Characters follow the keyboard layout in use: a key of a Russian layout
// gives its letter, capital with Shift or Caps Lock as Latin letters are,
// the system's own text (Shift+3 typing U+2116) comes through, and after a
// switch back to a Latin layout the same keys give Latin characters again.
TEST_F(DeviceWin32Test, KeyCharactersFollowTheKeyboardLayoutInUse) {
    openWindow();
    struct Case {
        const char* what;
        s32 sdlKey;
        char16_t layoutCharacter;  // 0: a key of a US layout
        u16 modifiers;
        const char16_t* typed;     // the system's text for the press, if any
        char16_t character;
        u32 virtualKey;
    };
    // The virtual key stays that of the US key, 'A' for U+0444. Shift and Caps Lock cancel out for
    // letters, so both together give the small letter again. Caps Lock raises a letter on the
    // semicolon key, but leaves a real ';' alone. Typed text wins over the key's own character:
    // Shift+3 gives U+2116 with text and '#' without. The Latin rows follow the Russian ones on
    // one device, so a layout remembered too long would show.
    const Case cases[] = {
        {"Russian letter", SDLK_a, u'\u0444', 0, nullptr, u'\u0444', 'A'},
        {"with Shift", SDLK_a, u'\u0444', KMOD_LSHIFT, nullptr, u'\u0424', 'A'},
        {"with Caps Lock", SDLK_a, u'\u0444', KMOD_CAPS, nullptr, u'\u0424', 'A'},
        {"with both", SDLK_a, u'\u0444', KMOD_RSHIFT | KMOD_CAPS, nullptr, u'\u0444', 'A'},
        {"yo", SDLK_BACKQUOTE, u'\u0451', KMOD_LSHIFT, nullptr, u'\u0401', VK_OEM_3},
        {"letter on a symbol key", SDLK_SEMICOLON, u'\u0436', KMOD_CAPS, nullptr, u'\u0416', VK_OEM_1},
        {"typed text of a shifted digit", SDLK_3, 0, KMOD_LSHIFT, u"\u2116", u'\u2116', '3'},
        {"typed text of a letter", SDLK_a, u'\u0444', KMOD_LSHIFT, u"\u0424", u'\u0424', 'A'},
        {"back to Latin", SDLK_a, 0, 0, nullptr, u'a', 'A'},
        {"Latin capital", SDLK_a, 0, KMOD_LSHIFT, nullptr, u'A', 'A'},
        {"Latin symbol key", SDLK_SEMICOLON, 0, KMOD_CAPS, nullptr, u';', VK_OEM_1},
        {"Latin shifted digit", SDLK_3, 0, KMOD_LSHIFT, nullptr, u'#', '3'},
        {"dead key text", SDLK_e, 0, 0, u"\u00e9", u'\u00e9', 'E'},
        {"Control keeps its codes", SDLK_c, 0, KMOD_LCTRL, nullptr, 3, 'C'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder_->clear();
        // The release uses the same overload as the press, so that both transitions describe the
        // same layout.
        if (c.layoutCharacter) {
            platform::injectKey(window(), c.sdlKey, c.layoutCharacter, true, c.modifiers);
        } else {
            platform::injectKey(window(), c.sdlKey, true, c.modifiers);
        }
        // The text goes between press and release, where it belongs to the press. In the dead-key
        // row it is the sole source of U+00E9, as the key alone would give a plain e.
        if (c.typed) platform::injectText(window(), c.typed);
        if (c.layoutCharacter) {
            platform::injectKey(window(), c.sdlKey, c.layoutCharacter, false, c.modifiers);
        } else {
            platform::injectKey(window(), c.sdlKey, false, c.modifiers);
        }
        runTimes(3);
        const std::vector<Seen> downs = recorder_->of(EventId::InputKeyDown);
        ASSERT_EQ(downs.size(), 1u);
        EXPECT_EQ(downs[0].character, c.character);
        EXPECT_EQ(downs[0].virtualKey, c.virtualKey);
    }
}

// Of the four Alt presses and the one release injected here, just the first press may become a
// key-down event.
TEST_F(DeviceWin32Test, AltEnterOnlyOnItsFirstPressOfTheMainEnterKey) {
    openWindow();
    platform::injectKey(window(), SDLK_RETURN, true, KMOD_LALT);
    platform::injectKey(window(), SDLK_RETURN, true, KMOD_LALT, true);  // held: repeats
    platform::injectKey(window(), SDLK_RETURN, false, KMOD_LALT);
    // In Win32 both Enter keys have the virtual key VK_RETURN and differ by the extended-key flag,
    // so a check of the virtual key alone would let this one through.
    platform::injectKey(window(), SDLK_KP_ENTER, true, KMOD_LALT);
    platform::injectKey(window(), SDLK_a, true, KMOD_LALT);  // other Alt keys are the system's
    // More runs than injected events, so a missing event is one the device dropped and not one
    // still waiting in the queue.
    runTimes(8);
    const std::vector<Seen> downs = recorder_->of(EventId::InputKeyDown);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].character, 13);
    EXPECT_EQ(downs[0].virtualKey, 13u);
    EXPECT_FALSE(downs[0].shift);
    EXPECT_FALSE(downs[0].control);
    EXPECT_TRUE(downs[0].alt);
}

// Follows the count through two presses and two releases, 2, 1 and then 0. The window must keep
// the capture while any button is down, or the release outside it would not arrive.
TEST_F(DeviceWin32Test, ButtonsCaptureTheMouseUntilTheLastIsReleased) {
    openWindow();
    platform::injectMouseButton(window(), SDL_BUTTON_LEFT, true, 10, 20);
    platform::injectMouseButton(window(), SDL_BUTTON_RIGHT, true, 11, 21);
    runTimes(2);
    // The count is static, so it is shared by the devices of a process, and it must be back at 0
    // before another test relies on it.
    EXPECT_EQ(CDeviceWin32::getCaptureCount(), 2);
    EXPECT_EQ(GetCapture(), window());
    platform::injectMouseButton(window(), SDL_BUTTON_LEFT, false, 12, 22);
    runTimes(1);
    EXPECT_EQ(CDeviceWin32::getCaptureCount(), 1);
    EXPECT_EQ(GetCapture(), window());
    // Released outside the window, to its left and above it.
    platform::injectMouseMove(window(), -7, -3);
    // The window still holds the capture from the right button's press, which is why a release at
    // negative client coordinates reaches it.
    platform::injectMouseButton(window(), SDL_BUTTON_RIGHT, false, -5, -9);
    runTimes(3);
    EXPECT_EQ(CDeviceWin32::getCaptureCount(), 0);
    EXPECT_EQ(GetCapture(), kNoWindow);

    const std::vector<Seen> leftDown = recorder_->of(EventId::InputMouseLeftDown);
    ASSERT_EQ(leftDown.size(), 1u);
    EXPECT_EQ(leftDown[0].x, 10);
    EXPECT_EQ(leftDown[0].y, 20);
    ASSERT_EQ(recorder_->of(EventId::InputMouseRightDown).size(), 1u);
    ASSERT_EQ(recorder_->of(EventId::InputMouseLeftUp).size(), 1u);
    const std::vector<Seen> rightUp = recorder_->of(EventId::InputMouseRightUp);
    ASSERT_EQ(rightUp.size(), 1u);
    // Win32 packs mouse coordinates into 16-bit halves. -5 is stored as 0xFFFB, which would read
    // as 65531 if it were not sign-extended.
    EXPECT_EQ(rightUp[0].x, -5);
    EXPECT_EQ(rightUp[0].y, -9);
    const std::vector<Seen> moves = recorder_->of(EventId::InputMouseMove);
    // Button events carry their own position and do not count as moves, so the one injected move
    // is all there is.
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].x, -7);
    EXPECT_EQ(moves[0].y, -3);
}

// Releases the capture without telling the device. If the count stayed at 1, it would no longer
// match the buttons held and a later release could not bring it to 0 at the right time.
TEST_F(DeviceWin32Test, CaptureTakenElsewhereResetsTheCount) {
    openWindow();
    platform::injectMouseButton(window(), SDL_BUTTON_LEFT, true, 1, 1);
    runTimes(1);
    ASSERT_EQ(CDeviceWin32::getCaptureCount(), 1);
    ReleaseCapture();
    // The count is read after another mouse message and a run, which gives the device a message on
    // which to notice that it lost the capture.
    platform::injectMouseMove(window(), 2, 2);
    runTimes(1);
    EXPECT_EQ(CDeviceWin32::getCaptureCount(), 0);
}

// Unlike the other mouse messages, the Win32 wheel message carries screen coordinates, so the
// device has to convert them before a listener sees client coordinates.
TEST_F(DeviceWin32Test, WheelNotchesGiveDeltaPlusAndMinusOneAtTheClientPoint) {
    openWindow();
    platform::injectMouseWheel(window(), 1, 30, 40);
    platform::injectMouseWheel(window(), -1, 31, 41);
    runTimes(3);
    const std::vector<Seen> wheels = recorder_->of(EventId::InputMouseWheel);
    ASSERT_EQ(wheels.size(), 2u);
    // A Win32 notch is a delta of 120; the event holds whole notches, so one forward notch is 1.0
    // and one back is -1.0.
    EXPECT_EQ(wheels[0].delta, 1.0f);
    EXPECT_EQ(wheels[0].x, 30);
    EXPECT_EQ(wheels[0].y, 40);
    EXPECT_EQ(wheels[1].delta, -1.0f);
    EXPECT_EQ(wheels[1].x, 31);
    EXPECT_EQ(wheels[1].y, 41);

    // A notch left of and above the screen's origin: the message's screen
    // point is negative and must come back as the same client point.
    POINT origin{0, 0};
    ClientToScreen(window(), &origin);
    // With the client area at 240, 223 the injected client point is -245, -230, which is -5, -7 on
    // the screen. Both the sign and the conversion back have to survive.
    platform::injectMouseWheel(window(), 1, -origin.x - 5, -origin.y - 7);
    runTimes(2);
    const std::vector<Seen> after = recorder_->of(EventId::InputMouseWheel);
    // The recorder was not cleared, so the new notch is the third entry.
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[2].delta, 1.0f);
    EXPECT_EQ(after[2].x, -origin.x - 5);
    EXPECT_EQ(after[2].y, -origin.y - 7);
}

// Sends the same close twice, first with a listener that claims the request and then without, to
// show that the listener's answer alone decides whether the window goes.
TEST_F(DeviceWin32Test, CloseRequestHandledByAListenerKeepsTheWindow) {
    openWindow();
    // Makes the recorder return true for the request, which is how a program vetoes closing, for
    // instance to ask the user first.
    recorder_->handledType = EventId::SystemFlowCloseRequest;
    platform::injectWindowEvent(window(), SDL_WINDOWEVENT_CLOSE);
    EXPECT_TRUE(device_->run());
    EXPECT_TRUE(IsWindow(window()));
    EXPECT_EQ(recorder_->of(EventId::SystemFlowCloseRequest).size(), 1u);
    EXPECT_TRUE(recorder_->of(EventId::SystemFlowWindowDestroyed).empty());

    // Unhandled, the close goes through: destroyed, and the loop ends.
    recorder_->handledType = 0;
    platform::injectWindowEvent(window(), SDL_WINDOWEVENT_CLOSE);
    // The quit message that follows the destruction is taken at once.
    EXPECT_FALSE(device_->run());
    EXPECT_FALSE(IsWindow(window()));
    EXPECT_TRUE(device_->isClosed());
    // The count covers both closes, so it also shows that the vetoed one sent no destroyed event.
    EXPECT_EQ(recorder_->of(EventId::SystemFlowWindowDestroyed).size(), 1u);
    EXPECT_TRUE(log_.contains("SC_CLOSE command received"));
    EXPECT_TRUE(log_.contains("WM_DESTROY command received"));
    // Once closed, the device keeps answering false however often it is run, so a loop that calls
    // it again after the end does not start up anew.
    EXPECT_FALSE(device_->run());
    EXPECT_FALSE(device_->run());
}

// The window is already gone when closeDevice() returns; the following run merely reports the end.
TEST_F(DeviceWin32Test, CloseDeviceDestroysTheWindowAndEndsTheLoop) {
    openWindow();
    device_->closeDevice();
    EXPECT_TRUE(log_.contains("closeDevice() was called"));
    EXPECT_FALSE(IsWindow(window()));
    EXPECT_FALSE(device_->run());
}

// Compares a normal tick, a minimised one and a restored one. The update seen first proves that
// ticks were producing updates, so their absence while minimised means something.
TEST_F(DeviceWin32Test, MinimisedWindowWaitsForMessagesAndPausesTheClock) {
    openWindow();
    platform::advanceClock(15);
    runTimes(1);
    ASSERT_FALSE(recorder_->of(EventId::SystemFlowUpdate).empty());
    recorder_->clear();

    platform::injectWindowEvent(window(), SDL_WINDOWEVENT_MINIMIZED);
    EXPECT_TRUE(device_->run());
    EXPECT_FALSE(device_->isWindowShown());
    EXPECT_FALSE(device_->isFocused());
    EXPECT_TRUE(device_->isMinimized());
    EXPECT_TRUE(device_->getTimer()->isPaused());

    // The wait counter tells a device that blocks for messages from one that spins, which the
    // events alone would not reveal.
    const u32 waitsBefore = platform::getIdleWaitCount();
    const u32 before = GetTickCount();
    platform::advanceClock(1000);
    EXPECT_TRUE(device_->run());
    EXPECT_GT(platform::getIdleWaitCount(), waitsBefore);
    // Not busy: the idle sleep.
    EXPECT_EQ(GetTickCount() - before, 1000u + 20u);
    // The minimise step's own run is covered too, since the list was last cleared before it.
    EXPECT_TRUE(recorder_->of(EventId::SystemFlowUpdate).empty());
    EXPECT_TRUE(recorder_->of(EventId::SystemFlowRender).empty());

    // Restored: the paused second never reaches the updates.
    platform::injectWindowEvent(window(), SDL_WINDOWEVENT_RESTORED);
    runTimes(2);
    EXPECT_FALSE(device_->isMinimized());
    EXPECT_FALSE(device_->getTimer()->isPaused());
    // Sums the time handed out since before the minimising. The clock moved by more than 1000 ms
    // in between, so a timer that ran on while paused would push the total well past 100.
    u32 total = 0;
    for (const Seen& update : recorder_->of(EventId::SystemFlowUpdate)) total += update.elapsed;
    EXPECT_LT(total, 100u);
}

// Runs the same unfocused window with runWhenInactive off and then on. The flag decides whether
// time and rendering go on, and the step size is then fixed.
TEST_F(DeviceWin32Test, InactiveWindowStepsBy200OnlyWhenRunningWhileInactive) {
    openWindow();
    platform::injectWindowEvent(window(), SDL_WINDOWEVENT_FOCUS_LOST);
    runTimes(1);
    ASSERT_FALSE(device_->isFocused());
    EXPECT_TRUE(log_.contains("Application deactivated."));
    recorder_->clear();

    // Without running while inactive: no update, no render, clock paused.
    platform::advanceClock(300);
    EXPECT_TRUE(device_->run());
    EXPECT_TRUE(recorder_->of(EventId::SystemFlowUpdate).empty());
    EXPECT_TRUE(device_->getTimer()->isPaused());

    device_->runWhenInactive = true;
    EXPECT_TRUE(device_->run());  // resumes the clock
    recorder_->clear();
    const u32 before = GetTickCount();
    // 450 ms would hold two steps of 200, but the tick sends one. The remaining 250 ms are not
    // carried over: the next run below sends no update, although 250 plus the 20 ms sleep would be
    // more than another step.
    platform::advanceClock(450);
    EXPECT_TRUE(device_->run());
    const std::vector<Seen> updates = recorder_->of(EventId::SystemFlowUpdate);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].elapsed, 200u);
    EXPECT_EQ(recorder_->of(EventId::SystemFlowRender).size(), 1u);
    // The 20 ms on top of the advanced time are the device's sleep while inactive, against 1 ms
    // for an active window.
    EXPECT_EQ(GetTickCount() - before, 450u + 20u);

    // With nothing due, every tick still renders.
    recorder_->clear();
    EXPECT_TRUE(device_->run());
    EXPECT_TRUE(recorder_->of(EventId::SystemFlowUpdate).empty());
    EXPECT_EQ(recorder_->of(EventId::SystemFlowRender).size(), 1u);
}

// The clock stands still except for the 10 ms given here, so the one extra millisecond must be the
// device's own sleep.
TEST_F(DeviceWin32Test, ActiveWindowSleepsOneMillisecondAfterATick) {
    openWindow();
    const u32 before = GetTickCount();
    platform::advanceClock(10);
    EXPECT_TRUE(device_->run());
    EXPECT_EQ(GetTickCount() - before, 10u + 1u);
}

// A resize is stored as pending and applied by the next run. A width or height below 2 is dropped
// with a log line, so the driver is not given an unusable size.
TEST_F(DeviceWin32Test, PendingResizeReachesTheDriverOrIsIgnoredBelowTwoPixels) {
    openWindow();
    struct Case {
        s32 width;
        s32 height;
        bool applied;
        const char* line;
    };
    // The two refused rows fail on one side each, 1 in the width and 0 in the height, so a check
    // of a single side would not pass.
    const Case cases[] = {
        {640, 480, true, "Resizing window (640 480)"},
        {1, 300, false, "Ignoring resize operation to (1 300)"},
        {300, 0, false, "Ignoring resize operation to (300 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        recorder_->clear();
        log_.clear();
        platform::injectWindowEvent(window(), SDL_WINDOWEVENT_SIZE_CHANGED, c.width, c.height);
        EXPECT_TRUE(device_->run());
        // The pending flag clears for refused sizes as well; otherwise each later run would try,
        // and log, the same resize again.
        EXPECT_FALSE(device_->isResizePending());
        EXPECT_TRUE(log_.contains(c.line));
        const std::vector<Seen> resized = recorder_->of(EventId::DeviceWindowResized);
        if (c.applied) {
            ASSERT_EQ(resized.size(), 1u);
            EXPECT_EQ(resized[0].width, c.width);
            EXPECT_EQ(resized[0].height, c.height);
            EXPECT_EQ(device_->getVideoDriver()->getScreenSize(),
                      (Dimension2D{static_cast<u32>(c.width), static_cast<u32>(c.height)}));
        } else {
            EXPECT_TRUE(resized.empty());
        }
    }
}

// Minimised is read from the window's placement, so a maximised window and a failed query both
// count as not minimised.
TEST_F(DeviceWin32Test, IsMinimizedOnlyForTheMinimisedShowCommand) {
    openWindow();
    EXPECT_FALSE(device_->isMinimized());
    ShowWindow(window(), SW_MAXIMIZE);
    EXPECT_FALSE(device_->isMinimized());
    ShowWindow(window(), SW_MINIMIZE);
    EXPECT_TRUE(device_->isMinimized());
    // The window is still minimised at this point. The false below comes from the failed call
    // alone.
    platform::failNextCall(platform::PlatformCall::GetWindowPlacement, ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(device_->isMinimized());
}

// Each row makes the display change fail a set number of times. One failure leaves the second
// attempt to succeed; two use up both attempts, and the code of the failure picks the logged text.
TEST_F(DeviceWin32Test, FullScreenRetriesWithoutTheRefreshRateThenReportsTheFailure) {
    struct Case {
        s32 result;
        // How many calls in a row fail: 1 spares the retry, 2 does not. BADMODE appears with both
        // counts, which is why both values are traced.
        u32 failures;
        bool switched;
        const char* line;
    };
    const Case cases[] = {
        {DISP_CHANGE_BADMODE, 1, true, nullptr},  // the retry succeeds
        {DISP_CHANGE_RESTART, 2, false,
         "Switch to fullscreen: The computer must be restarted in order for the graphics mode to work."},
        {DISP_CHANGE_BADPARAM, 2, false,
         "Switch to fullscreen: An invalid parameter was passed in. This can include an invalid flag or combination "
         "of flags."},
        {DISP_CHANGE_BADFLAGS, 2, false, "Switch to fullscreen: An invalid set of flags was passed in."},
        {DISP_CHANGE_BADMODE, 2, false, "Switch to fullscreen: The graphics mode is not supported."},
        {DISP_CHANGE_FAILED, 2, false, "Switch to fullscreen: The display driver failed the specified graphics mode."},
        {DISP_CHANGE_NOTUPDATED, 2, false, "An unknown error occured while changing to fullscreen."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        SCOPED_TRACE(c.failures);
        // Starting each row from a window makes the following record a real switch. The failure is
        // armed after this call, so that restoring the desktop mode cannot use it up.
        ASSERT_TRUE(device_->setCreationRecord(windowed()));
        log_.clear();
        const u32 changesBefore = platform::getDisplayChangeCount();
        platform::failNextCall(platform::PlatformCall::ChangeDisplaySettings, c.result, c.failures);
        DeviceCreationRecord record = windowed();
        record.fullscreen = 1;
        record.width = 1024;
        record.height = 768;
        // The driver is made either way; the switch only decides the mode.
        EXPECT_TRUE(device_->setCreationRecord(record));
        EXPECT_TRUE(device_->isFullscreen());
        if (c.line) {
            EXPECT_TRUE(log_.hasLine(std::string("ERR: ") + c.line));
            // The counter moves for successful changes, so it stays put after two failures and
            // rises by one, not two, when the retry works.
            EXPECT_EQ(platform::getDisplayChangeCount(), changesBefore);
            EXPECT_EQ(platform::currentDisplayMode().width, 1280);
        } else {
            // A failed first attempt that the retry makes good is not worth a log line.
            EXPECT_FALSE(log_.contains("fullscreen"));
            EXPECT_EQ(platform::getDisplayChangeCount(), changesBefore + 1);
            EXPECT_EQ(platform::currentDisplayMode().width, 1024);
            EXPECT_EQ(platform::currentDisplayMode().height, 768);
        }
    }
    // Back to windowed: the desktop's mode returns.
    ASSERT_TRUE(device_->setCreationRecord(windowed()));
    // The last row failed to switch, so this checks that the device drops its full-screen state
    // even when the display was at the desktop mode already.
    EXPECT_FALSE(device_->isFullscreen());
    EXPECT_EQ(platform::currentDisplayMode().width, 1280);
    EXPECT_EQ(platform::currentDisplayMode().height, 1024);
}

// The null driver standing in for the OpenGL one, under its type, so that
// activations switch the display mode as the OpenGL driver's do.
class OpenGLStandIn : public CNullDriver {
public:
    using CNullDriver::CNullDriver;
    VideoDriverType getDriverType() const override { return VideoDriverType::OpenGL; }
};

// Full screen at a size the display does not list (a 1366 x 768 laptop asked
// for 1228 x 768) takes the smallest listed mode that holds it, else the
// desktop's, with one warning, and the device reports what it got: the
// record, the driver, the window and the display agree, and activations
// switch without error lines.
TEST_F(DeviceWin32Test, FullScreenAtAnUnlistedSizeTakesTheNearestListedModeOnce) {
    // The device made in SetUp dates from the old mode list, so a new one is made after the
    // change. The recorder moves over to it, which also keeps TearDown's removal valid.
    device_->removeListener(recorder_.get());
    platform::setDisplayModes({{800, 600, 32, 60}, {1024, 768, 32, 60}, {1280, 720, 32, 60}, {1366, 768, 32, 60}},
                              {1366, 768, 32, 60});
    win32DriverFactories().video[3] = [](const DeviceCreationRecord& r, CFileSystem* fs) -> IGraphicsDriver* {
        return new OpenGLStandIn(fs, {static_cast<u32>(r.width), static_cast<u32>(r.height)}, static_cast<u32>(r.bits));
    };
    device_ = RefHandle<CDeviceWin32>::adopt(new CDeviceWin32(DeviceCreationRecord()));
    ASSERT_TRUE(device_->addListener(recorder_.get(), 0));
    // 1228 x 768 skips 1280 x 720, which is wide enough but too low, and gets 1366 x 768. 1100 x
    // 700 is too wide for 1024 x 768 and gets 1280 x 720. No mode holds 1600 x 900, so it falls
    // back to the desktop.
    const struct {
        s32 width, height;
        s32 gotWidth, gotHeight;
    } cases[] = {{1228, 768, 1366, 768}, {1100, 700, 1280, 720}, {1600, 900, 1366, 768}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        log_.clear();
        DeviceCreationRecord record = windowed();
        record.fullscreen = 1;
        record.width = c.width;
        record.height = c.height;
        ASSERT_TRUE(device_->setCreationRecord(record));
        const std::string warning = "WRN: Full screen " + std::to_string(c.width) + " x " + std::to_string(c.height) +
                                    " x 32 is not a mode of this display: using " + std::to_string(c.gotWidth) +
                                    " x " + std::to_string(c.gotHeight) + " x 32";
        // Gathers every line that is not informational and compares the whole list, so a repeated
        // warning or an unexpected error fails just as a missing warning does.
        std::vector<std::string> complaints;
        for (const std::string& line : log_.lines()) {
            if (line.rfind("INF: ", 0) != 0) complaints.push_back(line);
        }
        EXPECT_EQ(complaints, (std::vector<std::string>{warning})) << "one warning, no error";
        EXPECT_TRUE(device_->isFullscreen());
        EXPECT_EQ(device_->getCreationRecord().width, c.gotWidth);
        EXPECT_EQ(device_->getCreationRecord().height, c.gotHeight);
        EXPECT_EQ(device_->getVideoDriver()->getScreenSize(),
                  (Dimension2D{static_cast<u32>(c.gotWidth), static_cast<u32>(c.gotHeight)}));
        EXPECT_EQ(platform::currentDisplayMode().width, c.gotWidth);
        EXPECT_EQ(platform::currentDisplayMode().height, c.gotHeight);
        RECT outer;
        ASSERT_TRUE(GetWindowRect(window(), &outer));
        EXPECT_EQ(outer.left, 0);
        EXPECT_EQ(outer.top, 0);
        EXPECT_EQ(outer.right, c.gotWidth);
        EXPECT_EQ(outer.bottom, c.gotHeight);

        log_.clear();
        // Two rounds of losing and regaining the application's focus. Each return needs a mode the
        // display accepts, so the device must switch to the size it got and not to the one
        // requested.
        for (int i = 0; i < 2; ++i) {
            SendMessageA(window(), WM_ACTIVATEAPP, 0, 0);
            SendMessageA(window(), WM_ACTIVATEAPP, 1, 0);
        }
        EXPECT_FALSE(log_.contains("ERR: ")) << testing::PrintToString(log_.lines());
        EXPECT_EQ(platform::currentDisplayMode().width, c.gotWidth);
    }
    // A size the display lists is taken as it is, without a word.
    log_.clear();
    DeviceCreationRecord listed = windowed();
    listed.fullscreen = 1;
    listed.width = 1024;
    listed.height = 768;
    ASSERT_TRUE(device_->setCreationRecord(listed));
    EXPECT_FALSE(log_.contains("WRN: ")) << testing::PrintToString(log_.lines());
    EXPECT_EQ(device_->getCreationRecord().width, 1024);
}

// The record still asks for 800 x 600; the desktop flag overrides it, and the stored record is
// rewritten so that callers read the real size.
TEST_F(DeviceWin32Test, FullScreenWithTheDesktopResolutionTakesTheDesktopSize) {
    DeviceCreationRecord record = windowed();
    record.fullscreen = 1;
    record.useDesktopResolution = 1;
    ASSERT_TRUE(device_->setCreationRecord(record));
    EXPECT_EQ(device_->getCreationRecord().width, 1280);
    EXPECT_EQ(device_->getCreationRecord().height, 1024);
    RECT outer;
    ASSERT_TRUE(GetWindowRect(window(), &outer));
    EXPECT_EQ(outer.left, 0);
    EXPECT_EQ(outer.top, 0);
    EXPECT_EQ(outer.right, 1280);
    // In a framed window the top left corner would belong to the border. Full screen must report
    // client area there, so that clicks at the very edge reach the program.
    EXPECT_EQ(SendMessageA(window(), WM_NCHITTEST, 0, 0), HTCLIENT);
}

// Four entries become three, because a VideoMode holds no refresh rate and 1024 x 768 at 60 and 75
// are then equal. Modes of one size are ordered by depth, 16 bits before 32.
TEST_F(DeviceWin32Test, ModeListIsSortedWithoutDuplicatesAndKnowsTheDesktop) {
    platform::setDisplayModes({{1024, 768, 32, 60}, {640, 480, 16, 60}, {1024, 768, 32, 75}, {640, 480, 32, 60}},
                              {1024, 768, 32, 60});
    // Makes its own device after changing the modes; the fixture's device was built on the earlier
    // list.
    RefHandle<CDeviceWin32> device = RefHandle<CDeviceWin32>::adopt(new CDeviceWin32(DeviceCreationRecord()));
    const VideoModeList* list = device->getVideoModeList();
    ASSERT_EQ(list->getModes().size(), 3u);
    EXPECT_EQ(list->getModes()[0], (VideoMode{640, 480, 16}));
    EXPECT_EQ(list->getModes()[1], (VideoMode{640, 480, 32}));
    EXPECT_EQ(list->getModes()[2], (VideoMode{1024, 768, 32}));
    EXPECT_EQ(list->desktopMode, (VideoMode{1024, 768, 32}));
    EXPECT_EQ(list->screenWidth, 1024);
    EXPECT_EQ(list->screenHeight, 768);
    EXPECT_EQ(list->screenBits, 32);
}

// Checks the ramp arithmetic first, then a set and get through the display, then that refused or
// failed calls return false.
TEST_F(DeviceWin32Test, GammaRoundTripsAndRefusesDegenerateValues) {
    u16 ramp[256];
    CDeviceWin32::computeGammaRamp(ramp, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(ramp[0], 0);
    // A plain ramp multiplies by 65535 / 255 = 257, so entry 128 is 128 x 257 = 32896.
    EXPECT_EQ(ramp[128], 32896);
    EXPECT_EQ(ramp[255], 65535);
    CDeviceWin32::computeGammaRamp(ramp, 1.0f, 1.0f, 0.0f);
    // With the third argument at 1.0 the first entry rises to about a quarter of the 16-bit range,
    // while the last must stop at 65535 instead of wrapping around.
    EXPECT_EQ(ramp[0], 16383);
    EXPECT_EQ(ramp[255], 65535);

    // Three different curves, so that mixing up the colour channels would show when they are read
    // back.
    ASSERT_TRUE(device_->setGamma(1.8f, 1.0f, 0.6f, 0.0f, 0.0f));
    // Brightness and contrast start at -1, so finding 0 afterwards proves that the call wrote
    // them.
    f32 red = 0, green = 0, blue = 0, brightness = -1, contrast = -1;
    ASSERT_TRUE(device_->getGamma(&red, &green, &blue, &brightness, &contrast));
    // The ramp's reading measures against i / 256 where it was made with
    // i / 255, so steeper curves come back a little steeper.
    EXPECT_NEAR(red, 1.8f, 0.05f);
    EXPECT_NEAR(green, 1.0f, 0.03f);
    EXPECT_NEAR(blue, 0.6f, 0.02f);
    EXPECT_EQ(brightness, 0.0f);
    EXPECT_EQ(contrast, 0.0f);

    struct Refused {
        f32 red, green, blue, contrast;
    };
    // A contrast of 2 or more is refused, and so is a gamma that is zero, negative or not a number
    // in any one channel. NaN needs its own row because it compares false with everything, so a
    // test for values at or below zero would let it pass.
    const Refused refused[] = {{1, 1, 1, 2.0f}, {1, 1, 1, 3.0f}, {0, 1, 1, 0}, {1, -1, 1, 0}, {1, 1, NAN, 0}};
    for (const Refused& r : refused) {
        EXPECT_FALSE(device_->setGamma(r.red, r.green, r.blue, 0.0f, r.contrast));
    }
    // The refused calls left the ramp alone.
    ASSERT_TRUE(device_->getGamma(&red, nullptr, nullptr, nullptr, nullptr));
    // Still the 1.8 set earlier, not the 1 that most refused rows carried for red.
    EXPECT_NEAR(red, 1.8f, 0.05f);

    platform::failNextCall(platform::PlatformCall::GetDeviceGammaRamp, ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(device_->getGamma(&red, &green, &blue, nullptr, nullptr));
    platform::failNextCall(platform::PlatformCall::SetDeviceGammaRamp, ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(device_->setGamma(1.0f, 1.0f, 1.0f, 0.0f, 0.0f));
}

// Accepts http and https in either case and refuses the rest before the opener is reached, so
// neither a local path nor an option such as --help can be started as if it were a page.
TEST_F(DeviceWin32Test, OpenUrlHandsOnlyWebAddressesToTheOpener) {
    struct Case {
        const char* url;
        bool opened;
    };
    // The scheme alone is not enough: an address without a host or with a space in it is refused
    // too.
    const Case cases[] = {
        {"https://example.org/page?x=1", true},
        {"HTTP://example.org", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"--help", false},
        {"http://", false},
        {"http://a b", false},
        {"/usr/bin/xterm", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        platform::clearShellOpens();
        log_.clear();
        EXPECT_EQ(device_->openURL(c.url), c.opened);
        if (c.opened) {
            ASSERT_EQ(platform::getShellOpens().size(), 1u);
            // The address arrives as it was given, capitals in the scheme included; the check does
            // not rewrite it.
            EXPECT_EQ(platform::getShellOpens()[0], c.url);
        } else {
            EXPECT_TRUE(platform::getShellOpens().empty());
            EXPECT_TRUE(log_.hasLine(std::string("WRN: Unable to open URL: ") + c.url));
        }
    }
    // ShellExecute reports errors as small return codes rather than by throwing. An opener that
    // fails must end in the same false and the same warning as a refused address.
    platform::failNextCall(platform::PlatformCall::ShellExecute, SE_ERR_NOASSOC);
    EXPECT_FALSE(device_->openURL("https://example.org"));
    EXPECT_TRUE(log_.contains("Unable to open URL: https://example.org"));
}

// Failing to make a driver must leave the device usable, since a program tries one type after
// another on the same device until one works.
TEST_F(DeviceWin32Test, DriverTypesThatCannotBeMadeReportAndFail) {
    struct Case {
        s32 type;
        const char* line;
    };
    const Case cases[] = {
        {1, "ERR: Could not create DIRECT3D8 Driver."},
        {2, "ERR: Could not create DIRECT3D9 Driver."},
        {4, "ERR: OpenGLES1 driver was not compiled in."},
        {5, "ERR: OpenGLES2 driver was not compiled in."},
        {9, "ERR: Unable to create video driver of unknown type."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        log_.clear();
        EXPECT_FALSE(device_->setCreationRecord(windowed(c.type)));
        EXPECT_TRUE(log_.hasLine(c.line));
        // No driver is left behind after a failure, so callers can test this pointer.
        EXPECT_EQ(device_->getVideoDriver(), nullptr);
    }
    // The game's fallback reaches the next type.
    EXPECT_TRUE(device_->setCreationRecord(windowed(3)));
    EXPECT_NE(device_->getVideoDriver(), nullptr);
}

// When no driver can be made, the function returns null and also destroys the window it had
// opened; the WM_DESTROY line is the evidence, as the caller has no device to ask.
TEST_F(DeviceWin32Test, CreateDeviceFailsAndClosesWhenTheDriverCannotBeMade) {
    EXPECT_EQ(createDeviceWin32(windowed(2)), nullptr);
    EXPECT_TRUE(log_.contains("Could not create DIRECT3D9 Driver."));
    EXPECT_TRUE(log_.contains("WM_DESTROY command received"));
    EngineDevice* device = createDeviceWin32(windowed(3));
    ASSERT_NE(device, nullptr);
    EXPECT_NE(device->getVideoDriver(), nullptr);
    // The function returns a plain pointer whose reference belongs to the caller, so it has to be
    // dropped by hand here.
    device->drop();
}

// A device without a window still gets its driver and reports success. Callers that need the
// window must check getWindow() and not rely on the result alone.
TEST_F(DeviceWin32Test, WindowCreationFailuresAreLoggedAndTheDriverStillMade) {
    struct Case {
        platform::PlatformCall call;
        const char* line;
    };
    const Case cases[] = {
        {platform::PlatformCall::RegisterClass, "ERR: Can't register window class"},
        {platform::PlatformCall::CreateWindow, "ERR: Can't create window"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Resets the window system for each row, so that a class registered earlier cannot hide
        // the registration failure being tested.
        platform::resetWindowSystem();
        RefHandle<CDeviceWin32> device = RefHandle<CDeviceWin32>::adopt(new CDeviceWin32(DeviceCreationRecord()));
        log_.clear();
        platform::failNextCall(c.call, ERROR_NOT_ENOUGH_MEMORY);
        EXPECT_TRUE(device->setCreationRecord(windowed()));
        EXPECT_TRUE(log_.hasLine(c.line));
        EXPECT_EQ(device->getWindow(), kNoWindow);
    }
}

TEST_F(DeviceWin32Test, CaptionAndHidingReachTheWindow) {
    openWindow();
    device_->setCaption(u"Caption \u00e9");
    char16_t text[32];
    // Seven letters, a space and the accented letter make 9 UTF-16 units; the count leaves out the
    // terminator.
    ASSERT_EQ(GetWindowTextW(window(), text, 32), 9);
    EXPECT_EQ(std::u16string(text), u"Caption \u00e9");
    device_->hideWindow();
    WINDOWPLACEMENT placement;
    ASSERT_TRUE(GetWindowPlacement(window(), &placement));
    EXPECT_FALSE(ShowWindow(window(), SW_SHOW));  // it was hidden
}

// Stretches a 2 x 2 image over the whole client area and looks at the four corners, which shows a
// flipped, swapped or unscaled picture at once.
TEST_F(DeviceWin32Test, PresentImageDrawsTheImageScaledIntoTheClientArea) {
    openWindow();
    RefHandle<Image> image = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{2, 2});
    u32* pixels = reinterpret_cast<u32*>(image->getData());
    // Rows run from the top, so these are red and green above blue and white, stored as alpha,
    // red, green, blue from the high byte down.
    pixels[0] = 0xFFFF0000u;
    pixels[1] = 0xFF00FF00u;
    pixels[2] = 0xFF0000FFu;
    pixels[3] = 0xFFFFFFFFu;
    // Without a window handle the image goes to the device's own window, and without a rectangle
    // the whole image is used.
    ASSERT_TRUE(device_->presentImage(image.get(), kNoWindow, nullptr));
    s32 width = 0, height = 0;
    std::vector<u32> frame;
    ASSERT_TRUE(platform::getPresentedFrame(window(), &width, &height, &frame));
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);
    EXPECT_EQ(frame[0], 0xFFFF0000u);
    EXPECT_EQ(frame[kWidth - 1], 0xFF00FF00u);
    // The first pixel of the last row, index 599 x 800 = 479200, shows the image's bottom left.
    EXPECT_EQ(frame[static_cast<std::size_t>(kHeight - 1) * kWidth], 0xFF0000FFu);
    EXPECT_EQ(frame.back(), 0xFFFFFFFFu);
    // A source rectangle picks the part shown.
    const IntRect blue{0, 1, 1, 2};
    // Right and bottom are exclusive, so 0, 1, 1, 2 is the single blue pixel, and it has to fill
    // the frame from corner to corner.
    ASSERT_TRUE(device_->presentImage(image.get(), kNoWindow, &blue));
    ASSERT_TRUE(platform::getPresentedFrame(window(), &width, &height, &frame));
    EXPECT_EQ(frame[0], 0xFF0000FFu);
    EXPECT_EQ(frame.back(), 0xFF0000FFu);
    EXPECT_FALSE(device_->presentImage(nullptr, kNoWindow, nullptr));
}

// SendMessageA calls the window procedure directly, so those events are checked without a run.
// Injected window events wait in a queue and need one.
TEST_F(DeviceWin32Test, DisplayChangeAndActivationBecomeEvents) {
    openWindow();
    SendMessageA(window(), WM_DISPLAYCHANGE, 16, MAKELPARAM(1024, 768));
    EXPECT_EQ(recorder_->of(EventId::DeviceDisplayChanged).size(), 1u);
    platform::injectWindowEvent(window(), SDL_WINDOWEVENT_FOCUS_LOST);
    platform::injectWindowEvent(window(), SDL_WINDOWEVENT_FOCUS_GAINED);
    runTimes(1);
    // One event for the loss and one for the return; a device that merged the pair would report
    // fewer.
    EXPECT_EQ(recorder_->of(EventId::SystemWindowFocus).size(), 2u);
    EXPECT_EQ(recorder_->of(EventId::SystemApplicationActivate).size(), 2u);
    EXPECT_TRUE(device_->isFocused());
    // Painting while inactive renders a frame at once.
    platform::injectWindowEvent(window(), SDL_WINDOWEVENT_FOCUS_LOST);
    runTimes(1);
    // The device is not run after this, so the single render event below can come from the paint
    // message alone.
    recorder_->clear();
    SendMessageA(window(), WM_PAINT, 0, 0);
    EXPECT_EQ(recorder_->of(EventId::SystemFlowRender).size(), 1u);
}

// The cursor uses client coordinates while the system pointer uses screen coordinates. The test
// moves each side in turn and checks that the other follows.
TEST_F(DeviceWin32Test, CursorControlWorksInTheWindowsClientArea) {
    openWindow();
    ICursorControl* cursor = device_->getCursorControl();
    ASSERT_NE(cursor, nullptr);
    RECT outer;
    ASSERT_TRUE(GetWindowRect(window(), &outer));
    POINT origin{0, 0};
    ASSERT_TRUE(ClientToScreen(window(), &origin));
    // Adjusting an empty rectangle leaves the frame's thickness as negative left and top values,
    // so subtracting them from the outer corner gives the client's corner.
    RECT frame{0, 0, 0, 0};
    AdjustWindowRect(&frame, CDeviceWin32::windowStyleFor(false, false), false);
    EXPECT_EQ(origin.x, outer.left - frame.left);
    EXPECT_EQ(origin.y, outer.top - frame.top);
    cursor->setPosition({10, 20});
    POINT screen;
    ASSERT_TRUE(GetCursorPos(&screen));
    EXPECT_EQ(screen.x, origin.x + 10);
    EXPECT_EQ(screen.y, origin.y + 20);
    // Moved by the user over the window: the frame tick reads it.
    platform::injectMouseMove(window(), 33, 44);
    platform::advanceClock(20);
    runTimes(2);
    EXPECT_EQ(cursor->getPosition(), (IntPoint{33, 44}));
    // Moving the window moves the client origin with it.
    MoveWindow(window(), 5, 6, outer.right - outer.left, outer.bottom - outer.top, true);
    // Read again after the move, because the pointer keeps its place on the screen while the
    // window slides under it.
    ASSERT_TRUE(GetCursorPos(&screen));
    // Reads the pointer at once, with no need for the clock to reach the next frame tick.
    cursor->update();
    EXPECT_EQ(cursor->getPosition().x, screen.x - (5 - frame.left));
}

// Types 1 and 3 have messages of their own; 2 and -1 both end in the text for an unknown type, so
// a negative type is reported and not used as an index.
TEST_F(DeviceWin32Test, AudioTypesThatCannotBeMadeReportAndFail) {
    struct Case {
        s32 type;
        const char* line;
    };
    const Case cases[] = {
        {1, "ERR: Could not create OpenAL Audio Driver."},
        {3, "ERR: Qt Audio Driver was not compiled into this dll. Try another one."},
        {2, "ERR: Unable to create audio driver of unknown type."},
        {-1, "ERR: Unable to create audio driver of unknown type."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        log_.clear();
        EXPECT_FALSE(device_->setAudioParameters({c.type, 0}));
        EXPECT_TRUE(log_.hasLine(c.line));
        EXPECT_EQ(device_->getAudioDriver(), nullptr);
        // The record keeps the requested type although no driver was made, so success has to be
        // judged by the return value or the driver pointer.
        EXPECT_EQ(device_->getCreationRecord().audioType, c.type);
    }
}

}  // namespace
}  // namespace kyr
