// The whole game context for tests, without a window: the engine's
// registrations, the windowless device over the null video driver on the
// platform layer's hand-stepped clock, the application object with its content manager,
// timer managers and scene managers, a content folder mounted, and the
// services' random generator seeded. Undone completely when it goes (the
// game's process-wide flags and class statics too), so the next test starts
// clean. Header only: the game test programs link the game.
#pragma once

#include "engine/core/engine_events.h"
#include "engine/core/file_system.h"
#include "engine/core/random.h"
#include "engine/core/text_convert.h"
#include "engine/device/engine_device.h"
#include "engine/device/engine_services.h"
#include "engine/device/timer.h"
#include "engine/platform/test_control.h"
#include "engine/platform/time_services.h"
#include "engine/video/graphics_driver.h"
#include "game/app/game_app.h"
#include "tests/support/engine_start.h"
#include "tests/support/game_harness.h"

#include <functional>
#include <string>

namespace game::test {

// What a test changes about the context it is given.
struct GameTestOptions {
    // Runs after the engine's registrations, before the device and the
    // application are made (display modes, driver factories).
    std::function<void()> beforeApp;
    // Makes the content manager, timer managers and scene managers; off for
    // tests that run the application's own start-up.
    bool engineObjects = true;
};

class GameTestContext {
public:
    // The content folder is mounted when not empty; names resolve inside it.
    explicit GameTestContext(const std::string& contentFolder = std::string(), u32 seed = 12345)
        : GameTestContext(contentFolder, seed, GameTestOptions()) {}

    GameTestContext(const std::string& contentFolder, u32 seed, const GameTestOptions& options) {
        platform::setHeadlessWindows(true);
        platform::resetWindowSystem();
        platform::setManualClock(true);
        kyr::test::registerEngineParts();
        if (options.beforeApp) options.beforeApp();
        app_ = RefHandle<GGameApp>::adopt(new GGameApp());
        device_ = getDevice();
        // The game's frame timing (start-up sets the same).
        device_->setMinUpdateStep(10);
        device_->setMaxUpdateStep(200);
        device_->getTimer()->stampTime();
        device_->lastUpdateTime = device_->getTimer()->now();
        getServices().getRandomGenerator()->seed(seed);
        if (!contentFolder.empty()) {
            mountRequested_ = true;
            mounted_ = device_->getFileSystem()->addArchive(fromUtf8(contentFolder.c_str()), "") != nullptr;
        }
        ready_ = !options.engineObjects || app_->createEngineObjects();
    }

    GameTestContext(const GameTestContext&) = delete;
    GameTestContext& operator=(const GameTestContext&) = delete;

    ~GameTestContext() {
        app_ = nullptr;
        driver_ = nullptr;
        releaseDevice();
        kyr::test::resetEngineParts();
        platform::resetWindowSystem();
        platform::setManualClock(false);
        resetGameProcessState();
    }

    // The engine objects were made (and the content folder mounted, when
    // one was given).
    [[nodiscard]] bool ready() const { return ready_ && (mounted_ || !mountRequested_); }
    [[nodiscard]] GGameApp* app() const { return app_.get(); }
    [[nodiscard]] EngineDevice* device() const { return device_; }

    // Makes the driver the one content is made for and nodes draw with, as
    // when the device replaces its driver: events 11 and then 12 go to every
    // device listener (the content manager with its processors, the scene
    // managers and the trees under them). The device's own driver stays.
    // The context holds the driver until it goes.
    void useVideoDriver(IGraphicsDriver* driver) {
        RefHandle<CEvent> destroyed = makeRef<CEventDeviceVideoDriverDestroyed>();
        (void)device_->postEvent(destroyed.get());
        driver_ = RefHandle<IGraphicsDriver>::share(driver);
        RefHandle<CEvent> created = makeRef<CEventDeviceVideoDriverCreated>(driver);
        (void)device_->postEvent(created.get());
    }

    // Moves the clock on by ms and lets the device run one frame: update
    // events for the elapsed time (in steps of at most the device's maximum
    // step), then a render event.
    void step(u32 ms) {
        platform::advanceClock(ms);
        device_->getTimer()->stampTime();
        device_->tick(true, false, device_->minUpdateStep, device_->maxUpdateStep, 0xFFFFFFFFu);
    }
    // Steps in frames of frameMs until totalMs have passed.
    void run(u32 totalMs, u32 frameMs = 20) {
        for (u32 done = 0; done < totalMs; done += frameMs) step(frameMs);
    }

private:
    RefHandle<GGameApp> app_;
    EngineDevice* device_ = nullptr;
    RefHandle<IGraphicsDriver> driver_;
    bool ready_ = false;
    bool mounted_ = false;
    bool mountRequested_ = false;
};

}  // namespace game::test
