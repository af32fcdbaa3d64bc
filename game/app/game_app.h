// The one application object: it turns the engine (device, drivers, file
// system, content, scene managers, profiles) into this game, owns the engine
// objects every game part reaches, and handles the device's events (update,
// render, focus, close, display changes, keys). Everything in the game
// reaches it through theApp().
#pragma once

#include "engine/core/array.h"
#include "engine/core/event.h"
#include "engine/core/rect.h"
#include "engine/core/ref_counted.h"
#include "engine/core/resource.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "engine/core/vector.h"
#include "engine/device/engine_device.h"
#include "engine/video/material.h"

namespace kyr {
class CContentManager;
class CTimerManager;
class SceneManager;
}  // namespace kyr

namespace game {

using namespace ::kyr;

class GGlobalConfig;
class GLogosConfig;
class ObjectsConfiguration;

// The process-wide flags of the game (plain globals, owned by nobody).
// Unlocks the debug keys and the statistics overlay.
extern bool developerMode;
// The content archive was mounted (and no "cheats" file found): the
// developer code cannot be typed.
extern bool archiveMounted;
// Digit-group separator of numbers shown to the player; 0 means none.
extern c16 thousandsDelimiter;

// An integer rectangle (x1, y1, x2, y2), as the letterbox bars are kept.
struct IntRect {
    s32 x1 = 0;
    s32 y1 = 0;
    s32 x2 = 0;
    s32 y2 = 0;
    bool operator==(const IntRect&) const = default;
};

struct IntSize {
    s32 width = 0;
    s32 height = 0;
    bool operator==(const IntSize&) const = default;
};

// A running change of one sound group's volume.
struct VolumeFade {
    s32 durationMs = 0;
    s32 elapsedMs = 0;
    s32 group = 0;
    f32 startVolume = 0.0f;
    f32 change = 0.0f;
};

class GGameApp : public EventReceiver {
public:
    // Creates the configurations, makes itself theApp and reads the desktop
    // colour depth (which creates the windowless engine device).
    GGameApp();

    GGameApp(const GGameApp&) = delete;
    GGameApp& operator=(const GGameApp&) = delete;

    // Start-up with the content root of the command line (may be empty).
    [[nodiscard]] bool init(const stringw& contentRoot);
    // One step of the device's loop; false once the device has ended.
    [[nodiscard]] bool runOnce();
    // Keeps a reference to the resource until the application ends; null is
    // ignored.
    void holdResource(Resource* resource);

    // ---- What every game part reaches ----
    [[nodiscard]] SceneManager* uiScene() const { return uiScene_.get(); }
    [[nodiscard]] SceneManager* worldScene() const { return worldScene_.get(); }
    [[nodiscard]] CTimerManager* uiTimers() const { return uiTimers_.get(); }
    [[nodiscard]] CTimerManager* worldTimers() const { return worldTimers_.get(); }
    [[nodiscard]] CContentManager* content() const { return content_.get(); }
    [[nodiscard]] GGlobalConfig* globalConfig() const { return globalConfig_.get(); }
    [[nodiscard]] GLogosConfig* logosConfig() const { return logosConfig_.get(); }
    [[nodiscard]] ObjectsConfiguration* objectsConfig() const { return objectsConfig_.get(); }
    [[nodiscard]] const DeviceCreationRecord& creationRecord() const { return creationRecord_; }
    [[nodiscard]] const vector2d& designSize() const { return designSize_; }
    [[nodiscard]] const IntSize& screenSize() const { return screenSize_; }

    // ---- The start-up steps that tests also run on their own ----
    // The content manager, both timer managers and both scene managers on
    // the device's current driver, registered as device listeners.
    [[nodiscard]] bool createEngineObjects();
    // Mounts the content root (when not empty), "assets" and "assets.kca",
    // then looks for "cheats".
    void mountContentRoots(const stringw& contentRoot);
    // Reads "levels/common/GlobalConfig.xml", "logos/Logos.xml" and the
    // objects configuration files that exist.
    void loadConfigurations();

protected:
    ~GGameApp() override;

    vector2d designSize_{1024.0f, 768.0f};
    IntRect barLeftTop_{0, 0, 0, 768};
    IntRect barRightBottom_{1024, 0, 1024, 768};
    u32 clearColor_ = 0;
    DeviceCreationRecord creationRecord_;
    RefHandle<CTimerManager> uiTimers_;
    RefHandle<CTimerManager> worldTimers_;
    RefHandle<SceneManager> uiScene_;
    RefHandle<SceneManager> worldScene_;
    RefHandle<CContentManager> content_;
    RefHandle<GGlobalConfig> globalConfig_;
    RefHandle<GLogosConfig> logosConfig_;
    RefHandle<ObjectsConfiguration> objectsConfig_;
    array<RefHandle<Resource>> heldResources_;
    s32 lastStep_ = 0;
    s32 totalTime_ = 0;
    stringc typedCode_;
    IntSize baseSize_{1024, 768};
    IntSize wideSize_{1228, 768};
    IntSize screenSize_{1024, 768};
    Material barMaterial_;
    array<VolumeFade> fades_;
    stringw cursorFullScreenPath_{u"scenes/CursorFullScreen.png"};
    stringw cursorWindowPath_{u"scenes/CursorWindow.png"};
    s32 desktopBits_ = 32;
};

// The application, or null before it is made and after it is gone.
[[nodiscard]] GGameApp* theApp();

// ---- Game-wide functions of the application module ----

// "HeroicMode" of the active player's profile; false when no player is
// active.
[[nodiscard]] bool isHeroicMode();

}  // namespace game
