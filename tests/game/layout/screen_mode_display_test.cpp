// Full screen switched on at run time, as the options switch it, gives the
// whole picture on a wide screen: the X window takes the screen's size and
// place, and what it shows reaches the sides of the 16:10 strip. Checked on
// an X server of its own, 1920 x 1080, once bare and once under a small
// window manager (openbox); the server and the manager are started here.
// Pictures of the root window are kept in <build>/layout-check/screen-mode.
#include "engine/device/engine_device.h"
#include "engine/core/text_convert.h"
#include "engine/video/graphics_driver.h"
#include "game/app/game_app.h"
#include "game/base/profile_keys.h"
#include "tests/game/playthrough/play_session.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None above all) would break its templates.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None
#undef Bool
#undef Status

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace game {
namespace {

namespace fs = std::filesystem;
using playthrough::PlaySession;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

bool onPath(const char* program) {
    return std::system((std::string("command -v ") + program + " > /dev/null 2>&1").c_str()) == 0;
}

// A child process of this test, ended with it.
class Child {
public:
    Child(const std::string& program, const std::vector<std::string>& arguments, const std::string& display) {
        pid_ = fork();
        if (pid_ == 0) {
            if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(program.c_str()));
            for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            execvp(program.c_str(), argv.data());
            _exit(127);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    [[nodiscard]] bool alive() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_ = -1;
};

// Waits up to ms for the condition, checking every 50 ms of real time.
template <class F>
bool within(int ms, F condition) {
    for (int t = 0; t < ms; t += 50) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The X window of that title under the node, depth first.
::Window findNamed(Display* x, ::Window node, const std::string& title) {
    char* name = nullptr;
    if (XFetchName(x, node, &name) && name) {
        const bool same = title == name;
        XFree(name);
        if (same) return node;
    }
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x, node, &root, &parent, &children, &count)) return 0;
    ::Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) found = findNamed(x, children[i], title);
    if (children) XFree(children);
    return found;
}

// Where the X server has the game's window, and how large: the server's
// answer, not what the game or SDL believe.
Geometry windowOnServer(Display* x, const std::string& title) {
    Geometry g;
    XSync(x, False);
    const ::Window window = findNamed(x, DefaultRootWindow(x), title);
    XWindowAttributes attributes;
    if (!window || !XGetWindowAttributes(x, window, &attributes)) return g;
    ::Window child = 0;
    (void)XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &g.x, &g.y, &child);
    g.width = attributes.width;
    g.height = attributes.height;
    return g;
}

// The root window's pixel: what a player sees there.
unsigned long rootPixel(Display* x, int px, int py) {
    XImage* image = XGetImage(x, DefaultRootWindow(x), px, py, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    const unsigned long value = XGetPixel(image, 0, 0) & 0xFFFFFFul;
    XDestroyImage(image);
    return value;
}

struct Manager {
    const char* name;
    const char* program;  // null: no window manager
};

void PrintTo(const Manager& manager, std::ostream* out) { *out << manager.name; }

class ScreenMode : public ::testing::TestWithParam<Manager> {};

TEST_P(ScreenMode, FullScreenAtRunTimeCoversTheScreenAndBackInAWindow) {
    const Manager& manager = GetParam();
    if (!fs::exists(playthrough::contentTree() / "play" / "assets.kca")) GTEST_SKIP() << "the content tree is not built";
    if (!onPath("Xvfb")) GTEST_SKIP() << "no Xvfb";
    if (manager.program && !onPath(manager.program)) GTEST_SKIP() << "no " << manager.program;

    // A display number nobody holds.
    int number = 200 + static_cast<int>(getpid() % 500);
    while (fs::exists("/tmp/.X" + std::to_string(number) + "-lock")) ++number;
    const std::string display = ":" + std::to_string(number);
    Child server("Xvfb", {display, "-screen", "0", std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24",
                          "-nolisten", "tcp"},
                 "");
    Display* x = nullptr;
    ASSERT_TRUE(within(10000, [&] { return (x = XOpenDisplay(display.c_str())) != nullptr; })) << "no " << display;
    struct Closer {
        Display* x;
        ~Closer() { XCloseDisplay(x); }
    } closer{x};
    std::unique_ptr<Child> wm;
    if (manager.program) {
        wm = std::make_unique<Child>(manager.program, std::vector<std::string>{}, display);
        const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
        ASSERT_TRUE(within(10000, [&] {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            const bool found = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, AnyPropertyType, &type,
                                                  &format, &count, &after, &data) == Success &&
                               count > 0;
            if (data) XFree(data);
            return found;
        })) << manager.program << " did not come up";
        // The check property is set early in the manager's start; once the
        // game's window went up in that moment and was never mapped, and SDL
        // waited for its map without end. The manager gets a moment to settle.
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }

    // The game on that server; SDL lets go of it before the server ends,
    // and the display the test was given comes back.
    struct VideoOnServer {
        std::string before;
        explicit VideoOnServer(const std::string& display) {
            if (const char* given = std::getenv("DISPLAY")) before = given;
            if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
            setenv("DISPLAY", display.c_str(), 1);
        }
        ~VideoOnServer() {
            if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
            if (before.empty()) {
                unsetenv("DISPLAY");
            } else {
                setenv("DISPLAY", before.c_str(), 1);
            }
        }
    } video(display);
    playthrough::SessionOptions options;
    options.runName = std::string("../layout-check/screen-mode-") + manager.name;
    PlaySession session(options);
    std::string why;
    ASSERT_TRUE(session.start(&why)) << why;
    ASSERT_TRUE(session.waitForScene("the name entry", GameTypeId::SelectPlayerInputNameScene, 60000))
        << session.problem();
    ASSERT_TRUE(session.makePlayer(stringw(u"Ada")));
    GGameApp* app = session.app();
    const std::string window = kyr::toUtf8(session.device()->getSettings()->getTextW("TitleCaption"));
    const fs::path pictures = session.folder();
    auto keepRoot = [&](const std::string& name) {
        const std::string command = "import -display " + display + " -window root '" +
                                    (pictures / (name + ".png")).string() + "' > /dev/null 2>&1";
        (void)std::system(command.c_str());
    };
    auto settle = [&] { return session.frames(1500); };

    // A window, 1228 x 768, as the options give on a wide desktop.
    app->setFullScreen(false);
    ASSERT_TRUE(settle());
    Geometry g = windowOnServer(x, window);
    EXPECT_EQ(g.width, 1228);
    EXPECT_EQ(g.height, 768);
    keepRoot("1-window");

    // Full screen: the window is the screen, and the picture reaches both
    // sides of the strip the letterbox bars leave (97 pixels each side).
    app->setFullScreen(true);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(within(3000, [&] {
        (void)session.frame();
        g = windowOnServer(x, window);
        return g.width == kWidth && g.height == kHeight;
    }));
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.y, 0);
    const Dimension2D drawn = session.device()->getVideoDriver()->getScreenSize();
    EXPECT_EQ(drawn.width, static_cast<u32>(kWidth));
    EXPECT_EQ(drawn.height, static_cast<u32>(kHeight));
    ASSERT_TRUE(session.frames(200));
    keepRoot("2-full-screen");
    for (int px : {110, kWidth / 2, kWidth - 110}) {
        for (int py : {40, kHeight / 2, kHeight - 40}) {
            EXPECT_NE(rootPixel(x, px, py), 0ul) << "black at " << px << ", " << py;
        }
    }
    // Outside the strip, the bars.
    EXPECT_EQ(rootPixel(x, 40, kHeight / 2), 0ul);
    EXPECT_EQ(rootPixel(x, kWidth - 40, kHeight / 2), 0ul);

    // And back into a window.
    app->setFullScreen(false);
    ASSERT_TRUE(settle());
    g = windowOnServer(x, window);
    EXPECT_EQ(g.width, 1228);
    EXPECT_EQ(g.height, 768);
    keepRoot("3-window-again");
    EXPECT_FALSE(session.player()->getBool(ProfileKey::FullScreen));
    ASSERT_TRUE(session.good()) << session.problem();
}

INSTANTIATE_TEST_SUITE_P(Managers, ScreenMode,
                         ::testing::Values(Manager{"bare", nullptr}, Manager{"openbox", "openbox"}),
                         [](const ::testing::TestParamInfo<Manager>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace game
