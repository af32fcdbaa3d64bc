// Starts the whole engine the way a game's start-up does: every subsystem's
// registration, a windowed device from a creation record, a content manager
// and a scene manager listening to it, and frames drawn by the device's own
// loop. Undone completely when the rig goes, so the next test starts clean.
// Header only: it pulls in the device, drivers, audio and node library,
// which only the programs that include it link.
#pragma once

#include "engine/audio/audio_factories.h"
#include "engine/core/engine_events.h"
#include "engine/core/event.h"
#include "engine/core/file_system.h"
#include "engine/core/text_convert.h"
#include "engine/device/device_win32.h"
#include "engine/device/engine_device.h"
#include "engine/device/engine_services.h"
#include "engine/device/timer_manager.h"
#include "engine/nodes/node_library.h"
#include "engine/nodes/particles/particle_processors.h"
#include "engine/nodes/sound_processors.h"
#include "engine/platform/test_control.h"
#include "engine/scene/content_factories.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/content_processor.h"
#include "engine/scene/image_processors.h"
#include "engine/scene/node_factory.h"
#include "engine/scene/profile_manager.h"
#include "engine/scene/scene_manager.h"
#include "engine/video/graphics_driver.h"
#include "engine/video/image/image.h"
#include "engine/video/opengl/opengl_factory.h"

#include <chrono>
#include <string>

namespace kyr::test {

// Every registration a game makes before it creates its device, in order:
// the platform device and its drivers (with the services' sound loaders),
// the content processors, the node classes (the message box among them),
// then the managers the device makes (with the services' node factory).
inline void registerEngineParts() {
    registerWin32Device();
    registerOpenGLDriverFactory();
    registerAudioFactories();
    installImageContentProcessors();
    installParticleContentProcessors();
    installSoundContentProcessors();
    installNodeLibrary();
    registerSceneManagerFactory();
    registerContentFactories();
    registerProfileManagerFactory();
}

// Forgets every registration again, and whatever the engine services'
// registries were given.
inline void resetEngineParts() {
    deviceFactories() = DeviceFactories();
    win32DriverFactories() = Win32DriverFactories();
    resetStockProcessorMakers();
    resetStockClasses();
    resetMessageBoxHooks();
    test::resetServices();
}

// Draws a frame on every render event the device posts, as the game's
// application does: the scene manager's scenes between the driver's begin
// and end, with the picture read back before the frame is presented.
class FrameDrawer : public EventReceiver {
public:
    FrameDrawer(IGraphicsDriver* driver, SceneManager* scenes, color clearColour)
        : EventReceiver(EventCategory::System), driver_(driver), scenes_(scenes), clearColour_(clearColour) {}

    bool handleEvent(CEvent* event) override {
        if (event->typeId() != EventId::SystemFlowRender || !driver_) return false;
        if (!driver_->beginScene(true, true, clearColour_)) return false;
        scenes_->render(driver_);
        if (!picture_ && !pictureAfterPresent_) picture_ = RefHandle<Image>::adopt(driver_->takeScreenshot());
        (void)driver_->endScene();
        if (!picture_ && pictureAfterPresent_) picture_ = RefHandle<Image>::adopt(driver_->takeScreenshot());
        ++frames_;
        return false;
    }

    // Drivers whose screenshot is the front buffer (Direct3D) are read once
    // the frame is presented.
    void setPictureAfterPresent(bool after) { pictureAfterPresent_ = after; }

    [[nodiscard]] u32 frames() const { return frames_; }
    // The first frame's picture (null for a driver without screenshots).
    [[nodiscard]] Image* picture() const { return picture_.get(); }
    // Lets go of the picture: the next frame's is taken instead.
    void retakePicture() { picture_ = nullptr; }

private:
    IGraphicsDriver* driver_;
    SceneManager* scenes_;
    color clearColour_;
    RefHandle<Image> picture_;
    bool pictureAfterPresent_ = false;
    u32 frames_ = 0;
};

// The device with its managers. Start with start(); everything made is
// released, in reverse, by the destructor.
class EngineRig {
public:
    // Listener priorities the game uses for its managers.
    static constexpr s32 kSceneManagerPriority = 2;
    static constexpr s32 kFrameDrawerPriority = 0;

    EngineRig() = default;
    EngineRig(const EngineRig&) = delete;
    EngineRig& operator=(const EngineRig&) = delete;

    ~EngineRig() {
        if (device_) {
            if (drawer_) device_->removeListener(drawer_.get());
            if (scenes_) device_->removeListener(scenes_.get());
            if (queueTimers_) device_->removeListener(queueTimers_.get());
            if (content_) device_->removeListener(content_.get());
        }
        drawer_ = nullptr;
        if (scenes_) {
            (void)scenes_->setRootScene(nullptr);
            scenes_->setTimerManager(nullptr);
        }
        scenes_ = nullptr;
        queueTimers_ = nullptr;
        content_ = nullptr;
        if (device_) {
            device_->closeDevice();
            (void)device_->run();
        }
        device_ = nullptr;
        resetEngineParts();
        platform::resetWindowSystem();
    }

    // Registers the engine's parts (registerEngineParts, then `adjust` for
    // a test's own factories), makes the device and its managers, and mounts
    // the content folder. False when any of them could not be made.
    template <class Adjust>
    [[nodiscard]] bool start(const DeviceCreationRecord& record, const std::string& contentFolder,
                             color clearColour, Adjust adjust) {
        platform::setHeadlessWindows(false);
        platform::resetWindowSystem();
        registerEngineParts();
        adjust();
        device_ = RefHandle<EngineDevice>::adopt(createDevice(record));
        if (!device_ || !device_->getVideoDriver()) return false;
        // A window that never gets the focus (a bare X server) still draws.
        device_->runWhenInactive = true;
        if (!device_->getFileSystem()->addArchive(fromUtf8(contentFolder.c_str()), "")) return false;

        content_ = RefHandle<CContentManager>::adopt(device_->createContentManager());
        if (!content_) return false;
        (void)device_->addListener(content_.get(), CContentManager::kListenerPriority);

        scenes_ = RefHandle<SceneManager>::adopt(device_->createSceneManager());
        if (!scenes_) return false;
        queueTimers_ = RefHandle<CTimerManager>::adopt(device_->createTimerManager());
        (void)device_->addListener(queueTimers_.get(), kSceneManagerPriority);
        scenes_->setTimerManager(queueTimers_.get());
        (void)device_->addListener(scenes_.get(), kSceneManagerPriority);

        drawer_ = makeRef<FrameDrawer>(device_->getVideoDriver(), scenes_.get(), clearColour);
        (void)device_->addListener(drawer_.get(), kFrameDrawerPriority);
        return true;
    }
    [[nodiscard]] bool start(const DeviceCreationRecord& record, const std::string& contentFolder,
                             color clearColour) {
        return start(record, contentFolder, clearColour, [] {});
    }

    // Runs the device's loop until it has drawn `count` frames; false when
    // the loop ended or the time ran out first.
    [[nodiscard]] bool runFrames(u32 count, int timeoutMs = 10000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (drawer_->frames() < count) {
            if (std::chrono::steady_clock::now() > deadline || !device_->run()) return false;
        }
        return true;
    }

    [[nodiscard]] EngineDevice* device() const { return device_.get(); }
    [[nodiscard]] IGraphicsDriver* driver() const { return device_ ? device_->getVideoDriver() : nullptr; }
    [[nodiscard]] CContentManager* content() const { return content_.get(); }
    [[nodiscard]] SceneManager* scenes() const { return scenes_.get(); }
    [[nodiscard]] FrameDrawer* drawer() const { return drawer_.get(); }

private:
    RefHandle<EngineDevice> device_;
    RefHandle<CContentManager> content_;
    RefHandle<CTimerManager> queueTimers_;
    RefHandle<SceneManager> scenes_;
    RefHandle<FrameDrawer> drawer_;
};

}  // namespace kyr::test
