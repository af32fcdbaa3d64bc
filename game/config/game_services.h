// game/config (over rules): the configurations and the application as the layers above see it.
// What the game's parts reach of the application: the scene managers, the
// timers, the content manager, the configurations and the screen and sound
// settings the options change. The application (game/app) implements it;
// the folders below the application see it only through this interface, so
// none of them includes the application's own header.
#pragma once

#include "engine/core/event.h"
#include "engine/core/resource.h"
#include "engine/core/types.h"
#include "engine/device/engine_device.h"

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

// The application as the device's first listener (a frame drawn outside the
// device's loop is sent to it) and as the owner of what every part reaches.
class GameServices : public EventReceiver {
public:
    [[nodiscard]] virtual SceneManager* uiScene() const = 0;
    [[nodiscard]] virtual SceneManager* worldScene() const = 0;
    [[nodiscard]] virtual CTimerManager* uiTimers() const = 0;
    [[nodiscard]] virtual CTimerManager* worldTimers() const = 0;
    [[nodiscard]] virtual CContentManager* content() const = 0;
    [[nodiscard]] virtual GGlobalConfig* globalConfig() const = 0;
    [[nodiscard]] virtual GLogosConfig* logosConfig() const = 0;
    [[nodiscard]] virtual ObjectsConfiguration* objectsConfig() const = 0;
    [[nodiscard]] virtual const DeviceCreationRecord& creationRecord() const = 0;
    [[nodiscard]] virtual s32 desktopBits() const = 0;
    // Keeps a reference to the resource until the application ends; null is
    // ignored.
    virtual void holdResource(Resource* resource) = 0;
    // The profile's volumes on the sound groups with fades; effects and
    // music turned down while speech plays.
    virtual void applySoundSettings(bool speechPlaying) = 0;
    virtual void setFullScreen(bool on) = 0;
    virtual void applyScreenSize() = 0;
    virtual void applyPlayerVideoMode() = 0;
    virtual void applyCursor() = 0;

protected:
    explicit GameServices(u32 categories) : EventReceiver(categories) {}
    // The application makes itself the one theApp() gives while it lives.
    static void setCurrent(GameServices* services);
};

// The application, or null before it is made and after it is gone.
[[nodiscard]] GameServices* theApp();

}  // namespace game
