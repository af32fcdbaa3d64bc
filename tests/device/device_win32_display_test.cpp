// The windowed device and the instance guard on a real X server: a window
// that opens, takes a click, resizes and closes; a second copy of a program
// that raises the first; a killed first copy that does not block the next.
#include "engine/device/device_win32.h"

#include "engine/core/engine_events.h"
#include "engine/platform/test_control.h"
#include "engine/platform/window_system.h"
#include "engine/video/null/null_driver.h"
#include "tests/device/child_process.h"
#include "tests/support/display_available.h"
#include "tests/support/temp_dir.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Last: the X headers' macros (None, True, Status ...) must reach nothing
// above.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace kyr {
namespace {

using test::displayAvailable;

class Watcher : public EventReceiver {
public:
    Watcher() : EventReceiver(0xFFFFFFFFu) {}
    bool handleEvent(CEvent* event) override {
        types.push_back(event->typeId());
        if (auto* down = dynamic_cast<CEventInputMouseLeftDown*>(event)) {
            clickX = down->x;
            clickY = down->y;
        }
        if (auto* resized = dynamic_cast<CEventDeviceWindowResized*>(event)) {
            width = resized->width;
            height = resized->height;
        }
        return false;
    }
    [[nodiscard]] size_t count(u32 type) const {
        size_t n = 0;
        for (u32 t : types) n += t == type ? 1 : 0;
        return n;
    }
    [[nodiscard]] bool saw(u32 type) const {
        for (u32 t : types) {
            if (t == type) return true;
        }
        return false;
    }
    std::vector<u32> types;
    s32 clickX = -1;
    s32 clickY = -1;
    s32 width = 0;
    s32 height = 0;
};

template <class Condition>
bool runUntil(CDeviceWin32& device, Condition done, int timeoutMs = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!device.run()) return done();
        if (done()) return true;
    }
    return false;
}

// Windows open on the display from here on, and the device's OpenGL driver
// is the null driver at the record's size: these tests are about the
// window, not what is drawn in it.
void openRealWindows() {
    platform::setHeadlessWindows(false);
    platform::resetWindowSystem();
    win32DriverFactories().video[3] = [](const DeviceCreationRecord& r, CFileSystem* fs) -> IGraphicsDriver* {
        return createNullDriver(fs, {static_cast<u32>(r.width), static_cast<u32>(r.height)}, static_cast<u32>(r.bits));
    };
}

TEST(DeviceWin32DisplayTest, RealWindowOpensTakesAClickResizesAndCloses) {
    std::string why;
    if (!displayAvailable(&why)) GTEST_SKIP() << "no display to open a window on: " << why;
    openRealWindows();
    {
        RefHandle<CDeviceWin32> device = RefHandle<CDeviceWin32>::adopt(new CDeviceWin32(DeviceCreationRecord()));
        RefHandle<Watcher> watcher = makeRef<Watcher>();
        ASSERT_TRUE(device->addListener(watcher.get(), 0));
        DeviceCreationRecord record;
        record.driverType = 3;
        record.width = 1024;
        record.height = 768;
        record.resizable = 1;
        ASSERT_TRUE(device->setCreationRecord(record));
        auto* window = static_cast<SDL_Window*>(platform::getSdlWindow(device->getWindow()));
        ASSERT_NE(window, nullptr);
        int width = 0, height = 0;
        SDL_GetWindowSize(window, &width, &height);
        EXPECT_EQ(width, 1024);
        EXPECT_EQ(height, 768);

        // A click as the system's event queue delivers it.
        SDL_Event click;
        SDL_zero(click);
        click.type = SDL_MOUSEBUTTONDOWN;
        click.button.windowID = SDL_GetWindowID(window);
        click.button.button = SDL_BUTTON_LEFT;
        click.button.state = SDL_PRESSED;
        click.button.clicks = 1;
        click.button.x = 100;
        click.button.y = 200;
        ASSERT_EQ(SDL_PushEvent(&click), 1);
        click.type = SDL_MOUSEBUTTONUP;
        click.button.state = SDL_RELEASED;
        ASSERT_EQ(SDL_PushEvent(&click), 1);
        EXPECT_TRUE(runUntil(*device, [&] { return watcher->saw(EventId::InputMouseLeftUp); }));
        EXPECT_EQ(watcher->clickX, 100);
        EXPECT_EQ(watcher->clickY, 200);
        EXPECT_EQ(CDeviceWin32::getCaptureCount(), 0);

        // The same through the X server: the pointer really moves onto the
        // window, and the button goes to it as the server's event.
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
            Display* display = XOpenDisplay(nullptr);
            ASSERT_NE(display, nullptr);
            const ::Window xWindow = info.info.x11.window;
            XWarpPointer(display, None, xWindow, 0, 0, 0, 0, 300, 250);
            for (bool press : {true, false}) {
                XEvent event;
                std::memset(&event, 0, sizeof event);
                event.xbutton.type = press ? ButtonPress : ButtonRelease;
                event.xbutton.display = display;
                event.xbutton.window = xWindow;
                event.xbutton.root = DefaultRootWindow(display);
                event.xbutton.x = 300;
                event.xbutton.y = 250;
                event.xbutton.button = Button1;
                event.xbutton.state = press ? 0 : Button1Mask;
                event.xbutton.same_screen = True;
                EXPECT_NE(XSendEvent(display, xWindow, True, press ? ButtonPressMask : ButtonReleaseMask, &event), 0);
            }
            XFlush(display);
            const size_t upsBefore = watcher->count(EventId::InputMouseLeftUp);
            EXPECT_TRUE(
                runUntil(*device, [&] { return watcher->count(EventId::InputMouseLeftUp) > upsBefore; }));
            EXPECT_EQ(watcher->clickX, 300);
            EXPECT_EQ(watcher->clickY, 250);
            EXPECT_EQ(CDeviceWin32::getCaptureCount(), 0);
            XCloseDisplay(display);
        }

        // Resized by the window system: the driver and the listeners follow.
        SDL_SetWindowSize(window, 640, 480);
        EXPECT_TRUE(runUntil(*device, [&] { return watcher->width == 640 && watcher->height == 480; }));
        EXPECT_EQ(device->getVideoDriver()->getScreenSize(), (Dimension2D{640, 480}));

        device->closeDevice();
        EXPECT_FALSE(runUntil(*device, [] { return false; }, 200));
        EXPECT_TRUE(watcher->saw(EventId::SystemFlowWindowDestroyed));
        EXPECT_FALSE(device->run());
        device->removeListener(watcher.get());
    }
    win32DriverFactories() = Win32DriverFactories();
    platform::resetWindowSystem();
}

// The cursor follows the pointer over the whole window and past its edge:
// the system pointer, wherever the user takes it, and the window's own
// motion events (on a virtual display the pointer may never move by itself),
// so a map scrolling while the cursor rests at an edge stops once it leaves.
TEST(DeviceWin32DisplayTest, TheCursorFollowsThePointerOverTheWindowAndPastItsEdge) {
    std::string why;
    if (!displayAvailable(&why)) GTEST_SKIP() << "no display to open a window on: " << why;
    openRealWindows();
    {
        RefHandle<CDeviceWin32> device = RefHandle<CDeviceWin32>::adopt(new CDeviceWin32(DeviceCreationRecord()));
        DeviceCreationRecord record;
        record.driverType = 3;
        record.width = 640;
        record.height = 480;
        ASSERT_TRUE(device->setCreationRecord(record));
        auto* window = static_cast<SDL_Window*>(platform::getSdlWindow(device->getWindow()));
        ASSERT_NE(window, nullptr);
        // Other display tests may share the X server's pointer and move it
        // meanwhile: the move is made again until the cursor shows it.
        auto cursorAt = [&](s32 x, s32 y, const std::function<void()>& move) {
            for (int attempt = 0; attempt < 20; ++attempt) {
                move();
                if (runUntil(*device, [&] {
                        const IntPoint p = device->getCursorControl()->getPosition();
                        return p.x == x && p.y == y;
                    }, 100)) {
                    return true;
                }
            }
            return false;
        };
        auto where = [&] {
            const IntPoint p = device->getCursorControl()->getPosition();
            return std::to_string(p.x) + "," + std::to_string(p.y);
        };

        // The user's mouse, over the window, at its edge and beyond it.
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
            Display* display = XOpenDisplay(nullptr);
            ASSERT_NE(display, nullptr);
            int eventBase = 0, errorBase = 0, major = 0, minor = 0;
            if (XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
                POINT origin{0, 0};
                ASSERT_TRUE(ClientToScreen(device->getWindow(), &origin));
                for (const IntPoint p : {IntPoint{200, 150}, IntPoint{639, 150}, IntPoint{690, 150},
                                         IntPoint{300, 520}, IntPoint{-40, -30}}) {
                    SCOPED_TRACE(testing::Message() << "pointer at " << p.x << "," << p.y);
                    EXPECT_TRUE(cursorAt(p.x, p.y, [&] {
                        XTestFakeMotionEvent(display, DefaultScreen(display), origin.x + p.x, origin.y + p.y, 0);
                        XFlush(display);
                    })) << where();
                }
            }
            XCloseDisplay(display);
        }
        // The window's events, inside, at the edge and past it.
        for (const IntPoint p : {IntPoint{320, 240}, IntPoint{639, 240}, IntPoint{700, 240}, IntPoint{-25, 479}}) {
            SCOPED_TRACE(testing::Message() << "event at " << p.x << "," << p.y);
            EXPECT_TRUE(cursorAt(p.x, p.y, [&] { platform::injectMouseMove(device->getWindow(), p.x, p.y); }))
                << where();
        }
        device->closeDevice();
        (void)runUntil(*device, [] { return false; }, 100);
    }
    win32DriverFactories() = Win32DriverFactories();
    platform::resetWindowSystem();
}

class InstanceDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!displayAvailable(&why)) GTEST_SKIP() << "no display for the instance windows: " << why;
        ::chmod(runtime_.path().c_str(), 0700);
    }
    std::vector<std::string> environment() const { return {"XDG_RUNTIME_DIR=" + runtime_.path().string()}; }

    test::TempDir runtime_;
};

TEST_F(InstanceDisplayTest, SecondCopyEndsWithZeroAndRaisesTheFirst) {
    for (bool minimized : {false, true}) {
        SCOPED_TRACE(minimized ? "minimised first copy" : "shown first copy");
        std::vector<std::string> firstArguments = {"instance", "Display Guard"};
        if (minimized) firstArguments.push_back("minimized");
        test::ChildProcess first(firstArguments, environment());
        ASSERT_TRUE(first.started());
        ASSERT_EQ(first.readLine(), "ready");
        test::ChildProcess second({"instance", "Display Guard"}, environment());
        ASSERT_TRUE(second.started());
        EXPECT_EQ(second.readLine(), "other");
        const int status = second.wait();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(first.readLine(), "raised");
        if (minimized) {
            EXPECT_EQ(first.readLine(), "restored");
        }
    }
}

// The first copy raises only a window of its own, whatever handle its
// block was made to hold; the second copy still ends with 0.
TEST_F(InstanceDisplayTest, HandleThatIsNotTheFirstCopysWindowIsNotRaised) {
    test::ChildProcess first({"instance", "Foreign Guard", "foreign"}, environment());
    ASSERT_TRUE(first.started());
    ASSERT_EQ(first.readLine(), "ready");
    test::ChildProcess second({"instance", "Foreign Guard"}, environment());
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.readLine(), "other");
    const int status = second.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(first.readLine(1000), "") << "a handle that is none of its windows was raised";
}

TEST_F(InstanceDisplayTest, KilledFirstCopyDoesNotBlockTheNextStart) {
    {
        test::ChildProcess first({"instance", "Killed Guard"}, environment());
        ASSERT_EQ(first.readLine(), "ready");
        first.kill(SIGKILL);
        const int status = first.wait();
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    test::ChildProcess next({"instance", "Killed Guard"}, environment());
    EXPECT_EQ(next.readLine(), "ready");
}

}  // namespace
}  // namespace kyr
