// game/app (top layer): start-up, the registration of node classes, the application.
// The one application object: it turns the engine (device, drivers, file
// system, content, scene managers, profiles) into this game, owns the engine
// objects every game part reaches, and handles the device's events (update,
// render, focus, close, display changes, keys). Everything in the game
// reaches it through theApp().
#pragma once

#include "engine/core/array.h"
#include "engine/core/engine_events.h"
#include "engine/core/event.h"
#include "engine/core/name_id.h"
#include "engine/core/rect.h"
#include "engine/core/ref_counted.h"
#include "engine/core/resource.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "engine/core/vector.h"
#include "engine/device/engine_device.h"
#include "engine/video/material.h"
#include "game/base/game_globals.h"
#include "game/config/game_services.h"

namespace kyr {
class BaseNode;
class CContentManager;
class CTimerManager;
class ParameterSet;
class SceneManager;
}  // namespace kyr

namespace game {

using namespace ::kyr;

class GGlobalConfig;
class GLogosConfig;
class ObjectsConfiguration;

// The 8-letter code that switches developer mode on when typed; a setting
// with a fixed default, never logged.
[[nodiscard]] const stringc& getDeveloperAccessCode();
void setDeveloperAccessCode(const stringc& code);

// The dictionaries the developer language key alternates between,
// relative to the content roots.
inline constexpr const c16* kDeveloperDictionaryPaths[2] = {u"../assets_en/strings/Dictionary.xml",
                                                            u"../assets_ru/strings/Dictionary.xml"};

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

class GGameApp : public GameServices {
    KYR_EVENT_MAP(GGameApp, GameServices)
public:
    // Creates the configurations, makes itself theApp and reads the desktop
    // colour depth (which creates the windowless engine device).
    GGameApp();

    GGameApp(const GGameApp&) = delete;
    GGameApp& operator=(const GGameApp&) = delete;

    // Start-up with the content root of the command line (may be empty):
    // settings, profiles, drivers, managers, content roots, sound groups,
    // configurations and the logos scene. False when a video or audio
    // driver or the logos scene cannot be had.
    [[nodiscard]] bool init(const stringw& contentRoot);
    // The data folder "assets" and "assets.kca" are mounted from (and the
    // developer dictionaries and "cheats" looked for in); empty, the
    // working folder. Set before init.
    void setContentFolder(const stringw& folder) { contentFolder_ = folder; }
    // The developer dictionary of that language (0 or 1): beside the data
    // folder as the build tree lays them out, else inside it as installed.
    [[nodiscard]] stringw developerDictionaryPath(s32 language) const;
    // One step of the device's loop; false once the device has ended.
    [[nodiscard]] bool runOnce();
    // Keeps a reference to the resource until the application ends; null is
    // ignored.
    void holdResource(Resource* resource) override;

    // ---- What every game part reaches ----
    [[nodiscard]] SceneManager* uiScene() const override { return uiScene_.get(); }
    [[nodiscard]] SceneManager* worldScene() const override { return worldScene_.get(); }
    [[nodiscard]] CTimerManager* uiTimers() const override { return uiTimers_.get(); }
    [[nodiscard]] CTimerManager* worldTimers() const override { return worldTimers_.get(); }
    [[nodiscard]] CContentManager* content() const override { return content_.get(); }
    [[nodiscard]] GGlobalConfig* globalConfig() const override { return globalConfig_.get(); }
    [[nodiscard]] GLogosConfig* logosConfig() const override { return logosConfig_.get(); }
    [[nodiscard]] ObjectsConfiguration* objectsConfig() const override { return objectsConfig_.get(); }
    [[nodiscard]] const DeviceCreationRecord& creationRecord() const override { return creationRecord_; }
    [[nodiscard]] const vector2d& designSize() const { return designSize_; }
    [[nodiscard]] const IntSize& screenSize() const { return screenSize_; }

    // ---- Events (the application is the first device listener) ----
    virtual bool onUpdate(CEventSystemFlowUpdate* event);
    virtual bool onRender(CEventSystemFlowRender* event);
    virtual bool onVideoDriverCreated(CEventDeviceVideoDriverCreated* event);
    virtual bool onDisplayChanged(CEventDeviceDisplayChanged* event);
    virtual bool onWindowResized(CEventDeviceWindowResized* event);
    virtual bool onWindowFocus(CEventSystemWindowFocus* event);
    virtual bool onCloseRequest(CEventSystemFlowCloseRequest* event);
    virtual bool onKeyDown(CEventInputKeyDown* event);
    virtual bool onKeyUp(CEventInputKeyUp* event);

    // ---- Sound, screen and cursor ----
    // The profile's volumes on the sound groups with fades; effects and
    // music turned down while speech plays.
    void applySoundSettings(bool speechPlaying) override;
    // Starts, restarts or cancels the fade of one group towards target.
    void fadeGroupVolume(f32 target, s32 group, s32 durationMs);
    void setFullScreen(bool on) override;
    void applyScreenSize() override;
    void applyPlayerVideoMode() override;
    void applyCursor() override;
    // Fits the 1024 x 768 interface to the screen, stretched or letterboxed.
    void alignGameScreen();

    // ---- Developer functions ----
    // Renders on black and on white and saves the picture with the
    // background made transparent as "screenshot<N>.png" in the user data
    // folder; the path saved, or empty.
    stringw takeTransparentScreenshot();
    // Clears the objects configuration and reads its three files.
    void reloadObjectsConfiguration();
    // Loads the other developer dictionary and tells both scene managers.
    void switchLanguage();

    [[nodiscard]] const IntRect& barLeftTop() const { return barLeftTop_; }
    [[nodiscard]] const IntRect& barRightBottom() const { return barRightBottom_; }
    [[nodiscard]] u32 clearColor() const { return clearColor_; }
    [[nodiscard]] const array<VolumeFade>& fades() const { return fades_; }
    [[nodiscard]] const stringc& typedCode() const { return typedCode_; }
    [[nodiscard]] s32 desktopBits() const override { return desktopBits_; }
    [[nodiscard]] s32 totalTime() const { return totalTime_; }

    // ---- The start-up steps that tests also run on their own ----
    // Steps 9 to 13: the driver type, full screen and window size from the
    // profiles and the desktop, into the creation record.
    void chooseVideoMode();
    // Step 14: the record's driver, then Direct3D 8, then OpenGL; false when
    // none could be made.
    [[nodiscard]] bool createVideoDriver();
    // The content manager, both timer managers and both scene managers on
    // the device's current driver, registered as device listeners.
    [[nodiscard]] bool createEngineObjects();
    // Mounts the content root (when not empty), "assets" and "assets.kca"
    // of the data folder, then looks for "cheats".
    void mountContentRoots(const stringw& contentRoot);
    // Reads "levels/common/GlobalConfig.xml" and "logos/Logos.xml" where they
    // exist; the objects configuration comes with reloadObjectsConfiguration.
    void loadConfigurations();

protected:
    ~GGameApp() override;

    // The desktop as the device reports it (the screen's resolution).
    [[nodiscard]] IntSize desktopSize() const;
    [[nodiscard]] IntSize sizeForWideMode(bool autoWide) const;
    bool recreateVideoDriver();
    void configureSoundGroups();
    void typeCodeCharacter(c16 character);
    void drawBars();

    vector2d designSize_{1024.0f, 768.0f};
    IntRect barLeftTop_{0, 0, 0, 768};
    IntRect barRightBottom_{1024, 0, 1024, 768};
    u32 clearColor_ = 0;
    DeviceCreationRecord creationRecord_;
    RefHandle<EngineDevice> device_;
    RefHandle<CTimerManager> uiTimers_;
    RefHandle<CTimerManager> worldTimers_;
    RefHandle<SceneManager> uiScene_;
    RefHandle<SceneManager> worldScene_;
    RefHandle<CContentManager> content_;
    RefHandle<GGlobalConfig> globalConfig_;
    RefHandle<GLogosConfig> logosConfig_;
    RefHandle<ObjectsConfiguration> objectsConfig_;
    array<RefHandle<Resource>> heldResources_;
    stringw contentFolder_;
    s32 lastStep_ = 0;
    s32 totalTime_ = 0;
    stringc typedCode_;
    // Set by the Alt+Enter the application switched the screen with: the
    // release of that Enter is the application's too, or the open scene
    // would take it for an Enter of its own (accept, quit, close).
    bool swallowEnterUp_ = false;
    IntSize baseSize_{1024, 768};
    IntSize wideSize_{1228, 768};
    IntSize screenSize_{1024, 768};
    Material barMaterial_;
    array<VolumeFade> fades_;
    stringw cursorFullScreenPath_{u"scenes/CursorFullScreen.png"};
    stringw cursorWindowPath_{u"scenes/CursorWindow.png"};
    s32 desktopBits_ = 32;
    s32 contentReleaseTimer_ = 0;
    s32 languageIndex_ = 0;
};

}  // namespace game
