// The engine device: the hub that holds the settings, the creation
// parameters and every engine-wide component that depends on the platform,
// delivers device events to its listeners in priority order, and turns
// elapsed time into update and render events.
//
// This is the platform-neutral base; the windowed device derives from it and
// fills in the window, the message loop and the drivers.
#pragma once

#include "engine/core/array.h"
#include "engine/core/engine_events.h"
#include "engine/core/event.h"
#include "engine/core/file_system.h"
#include "engine/core/property_set.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "engine/device/cursor_control.h"
#include "engine/device/os_operator.h"
#include "engine/device/timer.h"
#include "engine/device/timer_manager.h"
#include "engine/platform/window_handle.h"
#include "engine/video/graphics_driver.h"

#include <functional>
#include <type_traits>

namespace kyr {

// Components of later subsystems; they register their factories with
// deviceFactories() at start-up.
class CContentManager;
class SceneManager;
class ProfileManager;
class CContentProcessorsManager;
class SoundManager;
class IAudioDriver;
class EngineDevice;

inline constexpr const c8* kEngineVersion = "0.9.5";

namespace AudioDriverType {
enum : s32 { Null = 0, OpenAL = 1 };
}

// The audio fields of a creation record, read and written as a pair.
struct AudioParameters {
    s32 audioType = AudioDriverType::Null;
    u32 audioOption = 0;
};

// The parameters with which a device and its drivers are made.
struct DeviceCreationRecord {
    // A VideoDriverType; kept as a plain number because a record may name a
    // type that cannot be made.
    s32 driverType = static_cast<s32>(VideoDriverType::Null);
    s32 width = 800;
    s32 height = 600;
    s32 bits = 16;
    u8 unusedFlag = 16;  // read by nothing
    u8 fullscreen = 0;
    u8 resizable = 0;
    u8 stencilBuffer = 0;
    u8 vsync = 0;
    u8 antiAlias = 0;  // multisample count, 0 = off
    u8 useDesktopResolution = 0;
    u8 unusedFlags[5] = {0, 1, 0, 0, 0};  // read by nothing
    u8 highPrecisionFpu = 0;
    WindowHandle windowHandle = kNoWindow;
    s32 audioType = AudioDriverType::Null;
    u32 audioOption = 0;
    // Always the engine's own version text, whatever a copy came from.
    const c8* version = kEngineVersion;

    DeviceCreationRecord() = default;
    DeviceCreationRecord(const DeviceCreationRecord& other) { *this = other; }
    DeviceCreationRecord& operator=(const DeviceCreationRecord& other);

    // The fields from driverType to windowHandle.
    void copyVideoPart(const DeviceCreationRecord& other);
    [[nodiscard]] AudioParameters audioPart() const { return {audioType, audioOption}; }
    void setAudioPart(const AudioParameters& audio) {
        audioType = audio.audioType;
        audioOption = audio.audioOption;
    }
};

struct VideoMode {
    s32 width = 0;
    s32 height = 0;
    s32 bits = 0;

    bool operator==(const VideoMode&) const = default;
    bool operator<(const VideoMode& other) const {
        if (width != other.width) return width < other.width;
        if (height != other.height) return height < other.height;
        return bits < other.bits;
    }
};

// The display modes, the desktop's current mode and the screen as the
// display reports it.
class VideoModeList : public virtual RefCounted {
public:
    VideoModeList() = default;

    // Duplicates are ignored; the list stays sorted by width, height, bits.
    void addMode(const VideoMode& mode);
    [[nodiscard]] const array<VideoMode>& getModes() const { return modes_; }

    VideoMode desktopMode;
    s32 screenWidth = 0;
    s32 screenHeight = 0;
    s32 screenBits = 0;

protected:
    ~VideoModeList() override = default;

private:
    array<VideoMode> modes_;
};

// Holds one reference to a component whose class the device only knows by
// name. The factory that makes the component, which knows the full class,
// wraps it with adopt.
template <class T>
class ComponentRef {
public:
    ComponentRef() = default;

    // Takes over the caller's reference to object.
    static ComponentRef adopt(T* object) {
        ComponentRef result;
        result.object_ = object;
        result.reference_ = RefHandle<RefCounted>::adopt(object);
        if constexpr (std::is_base_of_v<EventReceiver, T>) result.receiver_ = object;
        return result;
    }

    [[nodiscard]] T* get() const { return object_; }
    // The component as an event listener, or null when it is none.
    [[nodiscard]] EventReceiver* receiver() const { return receiver_; }
    explicit operator bool() const { return object_ != nullptr; }
    void reset() {
        object_ = nullptr;
        receiver_ = nullptr;
        reference_ = nullptr;
    }

private:
    T* object_ = nullptr;
    EventReceiver* receiver_ = nullptr;
    RefHandle<RefCounted> reference_;
};

// Where later subsystems plug their components into the device. Each factory is
// handed the device and reads what it builds on from it; an empty factory
// means that component does not exist (yet).
struct DeviceFactories {
    // The profile manager over the file system and the settings.
    std::function<ComponentRef<ProfileManager>(EngineDevice&)> profileManager;
    // The content processors manager over the drivers, the file system and
    // the services' node factory.
    std::function<ComponentRef<CContentProcessorsManager>(EngineDevice&)> processorsManager;
    // The sound manager over the audio driver.
    std::function<ComponentRef<SoundManager>(EngineDevice&)> soundManager;
    // A new content manager / scene manager, one reference for the caller.
    std::function<CContentManager*(EngineDevice&)> contentManager;
    std::function<SceneManager*(EngineDevice&)> sceneManager;
    // The platform's device; without one the device has no window and the
    // null drivers. One reference for the caller, null on failure.
    std::function<EngineDevice*(const DeviceCreationRecord&)> platformDevice;
};

[[nodiscard]] DeviceFactories& deviceFactories();

class EngineDevice : public EventReceiver {
public:
    // Listener priorities the engine uses.
    static constexpr s32 kProcessorsManagerPriority = -1;
    static constexpr s32 kSoundManagerPriority = 1;
    static constexpr s32 kAudioDriverPriority = 1;

    explicit EngineDevice(const DeviceCreationRecord& record);

    EngineDevice(const EngineDevice&) = delete;
    EngineDevice& operator=(const EngineDevice&) = delete;

    // The device handles nothing itself; its "children" are the listeners.
    bool routeToChildren(u32 mode, CEvent* event) override;
    // Delivery to the listeners in priority order; true when one handled it.
    bool dispatch(u32 mode, CEvent* event) { return routeToChildren(mode, event); }
    // How every device, system and input event is posted: the device, then
    // each listener with its children. The poster keeps its own reference.
    bool postEvent(CEvent* event);

    [[nodiscard]] virtual bool setCreationRecord(const DeviceCreationRecord& record);
    [[nodiscard]] virtual bool setAudioParameters(const AudioParameters& audio);
    // One step of the main loop; false ends the loop.
    virtual bool run();
    virtual void closeDevice();

    // False for null and for a receiver already listed (which keeps its
    // first priority). Listeners are held without a reference: a receiver
    // removes itself before it dies.
    virtual bool addListener(EventReceiver* receiver, s32 priority);
    virtual void removeListener(EventReceiver* receiver);

    // New managers, one reference for the caller; null while the subsystem
    // that makes them has not registered.
    [[nodiscard]] virtual CContentManager* createContentManager();
    [[nodiscard]] virtual SceneManager* createSceneManager();
    [[nodiscard]] virtual CTimerManager* createTimerManager();

    virtual void setCaption(const stringw&) {}
    [[nodiscard]] virtual bool isFocused() { return false; }
    [[nodiscard]] virtual bool isMinimized() { return false; }
    virtual void hideWindow() {}
    [[nodiscard]] virtual bool isFullscreen() { return record_.fullscreen != 0; }
    virtual bool setGamma(f32, f32, f32, f32, f32) { return false; }
    virtual bool getGamma(f32*, f32*, f32*, f32*, f32*) { return false; }
    virtual bool openURL(const stringc&) { return false; }

    // 0 is stored as 1.
    void setMinUpdateStep(u32 ms) { minUpdateStep = ms ? ms : 1; }
    void setMaxUpdateStep(u32 ms) { maxUpdateStep = ms ? ms : 1; }

    // One frame: update events for the time since the last update, in steps
    // between minStep and maxStep with at most lagLimit caught up, then the
    // render event.
    void tick(bool update, bool renderWhenIdle, u32 minStep, u32 maxStep, u32 lagLimit);

    // Makes the profile, content processors and sound managers and starts
    // the update time; the platform device calls it once its drivers exist.
    void createManagers();

    [[nodiscard]] CFileSystem* getFileSystem() const { return fileSystem_.get(); }
    [[nodiscard]] Timer* getTimer() const { return clock_.get(); }
    [[nodiscard]] CCursorControl* getCursorControl() const { return cursorControl_.get(); }
    [[nodiscard]] COSOperator* getOSOperator() const { return osOperator_.get(); }
    [[nodiscard]] IGraphicsDriver* getVideoDriver() const { return videoDriver_.get(); }
    [[nodiscard]] IAudioDriver* getAudioDriver() const { return audioDriver_.get(); }
    [[nodiscard]] SoundManager* getSoundManager() const { return soundManager_.get(); }
    [[nodiscard]] ProfileManager* getProfileManager() const { return profileManager_.get(); }
    [[nodiscard]] CContentProcessorsManager* getContentProcessorsManager() const { return processorsManager_.get(); }
    [[nodiscard]] PropertySet* getSettings() const { return settings_.get(); }
    [[nodiscard]] const DeviceCreationRecord& getCreationRecord() const { return record_; }
    [[nodiscard]] VideoModeList* getVideoModeList() const { return modeList_.get(); }
    [[nodiscard]] u32 getListenerCount() const { return listeners_.size(); }

    u32 minUpdateStep = 5;
    u32 maxUpdateStep = 15;
    u32 lastUpdateTime = 0;
    // Update events posted per step; the game's developer keys set 1 to 4
    // to run game time at that multiple of real time.
    u32 updateRepeat = 1;
    bool externalWindow = false;
    bool runWhenInactive = false;

protected:
    ~EngineDevice() override;

    // Installs a component; the platform device uses these while it builds.
    // The file system gets the settings for its data folders and the
    // services' random generator.
    void setFileSystem(RefHandle<CFileSystem> fileSystem);
    void setOSOperator(RefHandle<COSOperator> osOperator) { osOperator_ = std::move(osOperator); }
    void setCursorControl(RefHandle<CCursorControl> cursor) { cursorControl_ = std::move(cursor); }
    // The driver's frame-rate counter reads the device's clock.
    void setVideoDriver(RefHandle<IGraphicsDriver> driver);
    void setAudioDriver(ComponentRef<IAudioDriver> driver) { audioDriver_ = std::move(driver); }
    // The device clock's source (tests step it by hand).
    void setClock(RefHandle<Timer> clock);

    [[nodiscard]] CEventSystemFlowRender* renderEvent() const { return renderEvent_.get(); }
    [[nodiscard]] CEventSystemFlowUpdate* updateEvent() const { return updateEvent_.get(); }
    [[nodiscard]] CEventInputMouseMove* mouseMoveEvent() const { return mouseMoveEvent_.get(); }

    DeviceCreationRecord record_;

private:
    struct Listener {
        EventReceiver* receiver = nullptr;
        s32 priority = 0;

        bool operator<(const Listener& other) const { return priority < other.priority; }
    };

    [[nodiscard]] bool isListening(const EventReceiver* receiver) const;
    void connectFrameClock();
    // Posts the update event `updateRepeat` times with the given elapsed.
    void postUpdates(u32 elapsedMs);

    RefHandle<PropertySet> settings_;
    RefHandle<CFileSystem> fileSystem_;
    RefHandle<Timer> clock_;
    RefHandle<CCursorControl> cursorControl_;
    RefHandle<COSOperator> osOperator_;
    ComponentRef<CContentProcessorsManager> processorsManager_;
    RefHandle<VideoModeList> modeList_;
    RefHandle<IGraphicsDriver> videoDriver_;
    ComponentRef<SoundManager> soundManager_;
    ComponentRef<IAudioDriver> audioDriver_;
    ComponentRef<ProfileManager> profileManager_;
    RefHandle<CEventSystemFlowRender> renderEvent_;
    RefHandle<CEventSystemFlowUpdate> updateEvent_;
    RefHandle<CEventInputMouseMove> mouseMoveEvent_;
    array<Listener> listeners_;
};

// Makes a device and makes it the process's device: the platform's when one
// is registered, else one without a window over the null drivers. One
// reference for the caller; null when creation failed.
[[nodiscard]] EngineDevice* createDevice(const DeviceCreationRecord& record);

// The process's device; the first call creates one from a default record
// (and keeps it until releaseDevice or the end of the process).
[[nodiscard]] EngineDevice* getDevice();
// Lets go of the device getDevice created, so the next call makes a new one.
void releaseDevice();

}  // namespace kyr
