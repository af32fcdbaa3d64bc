// The game itself on its bundled content tree, started as the program
// starts it and played through the platform layer's input injection, one
// frame per step of a hand-stepped clock: what the front-end display tests
// share.
#pragma once

#include "engine/core/file_system.h"
#include "engine/core/matrix4.h"
#include "engine/core/text_convert.h"
#include "engine/device/device_win32.h"
#include "engine/device/engine_device.h"
#include "engine/nodes/message_box_node.h"
#include "engine/platform/test_control.h"
#include "engine/platform/time_services.h"
#include "engine/platform/window_system.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/profile_manager.h"
#include "engine/scene/scene_manager.h"
#include "engine/video/graphics_driver.h"
#include "game/app/game_app.h"
#include "game/base/player_notices.h"
#include "game/scenes/intro_scene.h"
#include "game/scenes/map_scene.h"
#include "game/scenes/video_scene.h"
#include "tests/support/engine_start.h"
#include "tests/support/game_harness.h"
#include "tests/support/image_files.h"

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace game::test {

namespace fs = std::filesystem;

// The steps of game time the runs advance the clock by. Every wait is in
// game time and takes one step at least, so a run plays the same with fewer
// frames drawn; at 20 ms the tour ran for minutes under the sanitizers.
constexpr u32 kFrameMs = 50;

inline fs::path contentTree() { return fs::path(KYR_BINARY_DIR) / ".." / ".." / ".." / "content"; }

// KYR_TOUR_OUT when set, else a folder of the build named for the run.
inline fs::path pictureFolder(const char* runName = "front-end-tour") {
    const char* chosen = std::getenv("KYR_TOUR_OUT");
    return chosen && *chosen ? fs::path(chosen) : fs::path(KYR_BINARY_DIR) / runName;
}

inline std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Why a run cannot be made here (no content tree built, no X display, no
// video), or empty when it can.
inline std::string whatARunLacks() {
    if (!fs::exists(contentTree() / "play" / "assets.kca")) {
        return "the content tree is not built (ninja kyr_content): " + contentTree().string();
    }
    if (!std::getenv("DISPLAY")) return "no X display for the game's window";
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return std::string("no video for the game's window: ") + SDL_GetError();
    }
    return {};
}

// The game as its program runs it: the engine's registrations, the
// application's start-up from the play folder (the bundled one unless
// given) with the prepared root (none when empty), and its loop, one frame
// per step of a hand-stepped clock.
class GameRun {
public:
    GameRun(const fs::path& dataFolder, const fs::path& preparedRoot,
            const fs::path& playFolder = contentTree() / "play") {
        setenv("XDG_DATA_HOME", dataFolder.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", dataFolder.c_str(), 1);
        previousFolder_ = fs::current_path();
        fs::current_path(playFolder);
        platform::setManualClock(true);
        kyr::test::registerEngineParts();
        app_ = RefHandle<GGameApp>::adopt(new GGameApp());
        started_ = app_->init(kyr::fromUtf8(preparedRoot.string().c_str()));
        if (!started_) return;
        EngineDevice* device = getDevice();
        // Another window of the X server may take the focus; the game keeps
        // running as it would in the foreground.
        device->runWhenInactive = true;
        window_ = static_cast<CDeviceWin32*>(device)->getWindow();
        platform::injectWindowEvent(window_, SDL_WINDOWEVENT_FOCUS_GAINED);
    }

    ~GameRun() {
        if (app_ && started_ && !ended_) {
            getDevice()->closeDevice();
            for (int k = 0; k < 100 && app_->runOnce(); ++k) {
            }
        }
        app_ = nullptr;
        releaseDevice();
        kyr::test::resetEngineParts();
        platform::resetWindowSystem();
        platform::setManualClock(false);
        resetGameProcessState();
        resetNotices();
        fs::current_path(previousFolder_);
    }

    [[nodiscard]] bool started() const { return started_; }
    [[nodiscard]] bool ended() const { return ended_; }
    [[nodiscard]] GGameApp* app() const { return app_.get(); }
    [[nodiscard]] SceneManager* ui() const { return app_->uiScene(); }
    [[nodiscard]] SceneNode* active() const { return ui()->getActiveScene(); }
    [[nodiscard]] ProfileManager* profiles() const { return getDevice()->getProfileManager(); }
    [[nodiscard]] ParameterSet* player() const { return profiles()->activeProfile; }
    // The profile file of the run's user.
    [[nodiscard]] fs::path userProfile() const {
        return fs::path(kyr::toUtf8(profiles()->fileSystem->getUserDataFolder())) / "profile.dat";
    }
    // The body text of the box up now, or "-" without one.
    [[nodiscard]] std::string boxBody() const {
        SceneNode* scene = active();
        if (!scene || !scene->isKindOf(NodeTypeId::MessageBox)) return "-";
        return kyr::toUtf8(static_cast<MessageBoxNode*>(scene)->getBodyText());
    }

    // The step of game time between frames from now on (kFrameMs unless
    // set), for a run that looks at what stays up for a few frames only.
    void stepBy(u32 ms) { frameMs_ = ms > 0 ? ms : kFrameMs; }

    // Lets ms of game time pass, a frame every step.
    void frames(u32 ms) {
        for (u32 t = 0; t < ms && !ended_; t += frameMs_) {
            platform::advanceClock(frameMs_);
            for (int k = 0; k < 6; ++k) {
                if (!app_->runOnce()) {
                    ended_ = true;
                    return;
                }
            }
        }
    }

    // Frames until the active scene is of kind and done with its
    // transition, at most ms of game time.
    bool until(u32 kind, u32 ms) {
        for (u32 t = 0; t < ms; t += 100) {
            SceneNode* scene = active();
            if (scene && scene->isKindOf(kind) && !ui()->isInTransition(scene)) return true;
            frames(100);
        }
        return false;
    }

    // Design coordinates (the 1024 x 768 of the scene files) in the window,
    // through the interface's place and scale on the screen (stretched, or
    // centred in a wide window).
    void toWindow(f32 x, f32 y, s32* wx, s32* wy) const {
        const vector3d& position = ui()->getPosition();
        const vector3d& scale = ui()->getScale();
        *wx = static_cast<s32>(position.X + x * scale.X);
        *wy = static_cast<s32>(position.Y + y * scale.Y);
    }
    void move(f32 x, f32 y, u32 settle = 120) {
        s32 wx = 0;
        s32 wy = 0;
        toWindow(x, y, &wx, &wy);
        platform::injectMouseMove(window_, wx, wy);
        frames(settle);
    }
    void click(f32 x, f32 y, u32 settle = 600) {
        move(x, y, 60);
        s32 wx = 0;
        s32 wy = 0;
        toWindow(x, y, &wx, &wy);
        platform::injectMouseButton(window_, SDL_BUTTON_LEFT, true, wx, wy);
        frames(40);
        platform::injectMouseButton(window_, SDL_BUTTON_LEFT, false, wx, wy);
        frames(settle);
    }
    // Presses at from, moves to to and lets go there.
    void drag(f32 fromX, f32 fromY, f32 toX, f32 toY) {
        move(fromX, fromY, 40);
        s32 wx = 0;
        s32 wy = 0;
        toWindow(fromX, fromY, &wx, &wy);
        platform::injectMouseButton(window_, SDL_BUTTON_LEFT, true, wx, wy);
        frames(40);
        for (int k = 1; k <= 5; ++k) move(fromX + (toX - fromX) * k / 5, fromY + (toY - fromY) * k / 5, 30);
        toWindow(toX, toY, &wx, &wy);
        platform::injectMouseButton(window_, SDL_BUTTON_LEFT, false, wx, wy);
        frames(200);
    }
    void key(s32 sdlKey, u32 settle = 600) {
        platform::injectKey(window_, sdlKey, true);
        frames(30);
        platform::injectKey(window_, sdlKey, false);
        frames(settle);
    }
    // Alt+Enter as a player presses it: Alt, Enter, then the two let go in
    // either order.
    void altEnter(bool altLetGoFirst, u32 settle = 600) {
        platform::injectKey(window_, SDLK_LALT, true, KMOD_LALT);
        frames(20);
        platform::injectKey(window_, SDLK_RETURN, true, KMOD_LALT);
        frames(30);
        if (altLetGoFirst) {
            platform::injectKey(window_, SDLK_LALT, false);
            frames(20);
            platform::injectKey(window_, SDLK_RETURN, false);
        } else {
            platform::injectKey(window_, SDLK_RETURN, false, KMOD_LALT);
            frames(20);
            platform::injectKey(window_, SDLK_LALT, false);
        }
        frames(settle);
    }
    // Each character as the system types it: a key, its text, the release.
    void type(const std::u16string& text) {
        for (char16_t c : text) {
            const char16_t one[2] = {c, 0};
            platform::injectKey(window_, SDLK_a, true);
            platform::injectText(window_, one);
            platform::injectKey(window_, SDLK_a, false);
            frames(40);
        }
    }

    // The frame on screen, as a PNG in the picture folder.
    bool picture(const std::string& name, const fs::path& folder = pictureFolder()) {
        frames(20);
        IGraphicsDriver* driver = getDevice()->getVideoDriver();
        RefHandle<Image> image = RefHandle<Image>::adopt(driver ? driver->takeScreenshot() : nullptr);
        if (!image) return false;
        const std::string bytes = kyr::test::encodePng(image.get());
        fs::create_directories(folder);
        writeBytes(folder / (name + ".png"), bytes);
        return !bytes.empty();
    }

    // Opens a clip over the scene shown now, as the map's developer keys do.
    bool playClip(bool first) {
        RefHandle<Resource> loaded =
            app_->content()->get(kContentSceneNode, stringw(u"scenes/VideoScene.kscn"), true);
        auto* video = dynamic_cast<GVideoScene*>(loaded.get());
        if (!video || !(first ? video->prepareClip1() : video->prepareClip2())) return false;
        return active()->navigate(video, false);
    }

private:
    RefHandle<GGameApp> app_;
    WindowHandle window_ = kNoWindow;
    bool started_ = false;
    bool ended_ = false;
    u32 frameMs_ = kFrameMs;
    fs::path previousFolder_;
};

// Where the middle of a level's button is on the map now, in the map's
// coordinates (those of its scene file).
inline vector3d centreOf(GMapScene* map, u32 level) {
    map->updateIfDirty();
    vector3d at(36.0f, 36.0f, 0.0f);
    map->buttonAt(level)->getWorldMatrix().transformVect(at);
    matrix4 inverse;
    if (!map->getWorldMatrix().getInverse(inverse)) inverse.makeIdentity();
    inverse.transformVect(at);
    return at;
}

}  // namespace game::test
