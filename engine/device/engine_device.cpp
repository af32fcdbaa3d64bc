// The engine device: creation record, listener registry, frame tick and the
// process's device.
#include "engine/device/engine_device.h"

#include "engine/core/logger.h"
#include "engine/device/engine_services.h"
#include "engine/device/fallback_driver.h"
#include "engine/platform/file_system_win32.h"

#include <vector>

namespace kyr {

// Creates the device and its components, delivers events to listeners and turns clock time into
// update and render events. createDevice calls the registered platform factory or builds a
// windowless device, whose constructor installs the file system and driver before createManagers,
// because the manager factories read them from the device. tick sends its events through
// postEvent, which tries the device's own handler and then, through routeToChildren, the listeners
// in ascending priority. createDevice, getDevice and the destructor share one plain pointer to the
// current device, separate from the reference getDevice keeps.
DeviceCreationRecord& DeviceCreationRecord::operator=(const DeviceCreationRecord& other) {
    copyVideoPart(other);
    audioType = other.audioType;
    audioOption = other.audioOption;
    version = kEngineVersion;
    return *this;
}

// The copy constructor also comes here through operator=, so a field missing from this list would
// silently keep its default in each copy, including the record_ a device stores.
void DeviceCreationRecord::copyVideoPart(const DeviceCreationRecord& other) {
    driverType = other.driverType;
    width = other.width;
    height = other.height;
    bits = other.bits;
    unusedFlag = other.unusedFlag;
    fullscreen = other.fullscreen;
    resizable = other.resizable;
    stencilBuffer = other.stencilBuffer;
    vsync = other.vsync;
    antiAlias = other.antiAlias;
    useDesktopResolution = other.useDesktopResolution;
    for (u32 i = 0; i < 5; ++i) unusedFlags[i] = other.unusedFlags[i];
    highPrecisionFpu = other.highPrecisionFpu;
    windowHandle = other.windowHandle;
}

void VideoModeList::addMode(const VideoMode& mode) {
    for (const VideoMode& known : modes_) {
        // Equality covers all three fields, so 800x600 at 16 and at 32 bits are two entries, while
        // a second 800x600 at 16 stops here.
        if (known == mode) return;
    }
    modes_.push_back(mode);
    modes_.sort();
}

DeviceFactories& deviceFactories() {
    // Built on the first call, so start-up code can register a factory whatever order the source
    // files are initialised in.
    static DeviceFactories factories;
    return factories;
}

EngineDevice::EngineDevice(const DeviceCreationRecord& record)
    : EventReceiver(0xFFFFFFFFu), record_(record) {
    settings_ = makeRef<PropertySet>();
    settings_->setStringW("PublisherName", u"KYR");
    settings_->setStringW("TitleName", u"KYR Title");
    settings_->setStringW("TitleCaption", u"KYR Title");

    modeList_ = makeRef<VideoModeList>();
    clock_ = makeRef<Timer>();
    // These event objects are reused for each post; postUpdates overwrites elapsedMs in place, so
    // a handler that needs the value later must copy it.
    renderEvent_ = makeRef<CEventSystemFlowRender>();
    updateEvent_ = makeRef<CEventSystemFlowUpdate>(1u);
    mouseMoveEvent_ = makeRef<CEventInputMouseMove>(0, 0, 0u);

    getLogger()->writeString(stringc("KYR Game Engine version ") + kEngineVersion, 1);
}

namespace {
// The process's device: the pointer createDevice sets and the destructor
// clears, and the reference getDevice keeps for the device it made.
EngineDevice*& processDevice() {
    static EngineDevice* device = nullptr;
    return device;
}

struct OwnedDevice {
    RefHandle<EngineDevice> device;
};

OwnedDevice& ownedDevice() {
    static OwnedDevice owned;
    return owned;
}
}  // namespace

EngineDevice::~EngineDevice() {
    // A newer device may have taken the pointer over already; destroying an older one must not
    // clear it.
    if (processDevice() == this) processDevice() = nullptr;
    // The explicit order lets the managers go while the file system, clock and settings are still
    // held; left to the language, members would go in reverse order of declaration.
    audioDriver_.reset();
    videoDriver_ = nullptr;
    profileManager_.reset();
    soundManager_.reset();
    processorsManager_.reset();
    fileSystem_ = nullptr;
    osOperator_ = nullptr;
    cursorControl_ = nullptr;
    modeList_ = nullptr;
    clock_ = nullptr;
    settings_ = nullptr;
    renderEvent_ = nullptr;
    updateEvent_ = nullptr;
    mouseMoveEvent_ = nullptr;
    listeners_.clear();
}

void EngineDevice::setFileSystem(RefHandle<CFileSystem> fileSystem) {
    fileSystem_ = std::move(fileSystem);
    if (!fileSystem_) return;
    // The data folders are named after the application settings.
    RefHandle<PropertySet> settings = settings_;
    // The callback holds the settings rather than the device, so it stays valid if the file system
    // outlives the device. It looks names up at each call, so later changes to the settings are
    // seen, and a missing name gives an empty string.
    fileSystem_->setSettingsSource([settings](const c8* name) {
        RefHandle<CPropertyData> value = settings ? settings->get(name) : RefHandle<CPropertyData>();
        return value ? value->toStringW() : stringw();
    });
    fileSystem_->setRandomGenerator(getServices().getRandomGenerator());
}

void EngineDevice::setVideoDriver(RefHandle<IGraphicsDriver> driver) {
    videoDriver_ = std::move(driver);
    // setClock makes the same call, so driver and clock can be installed in either order; the
    // connection is made once both exist.
    connectFrameClock();
}

void EngineDevice::setClock(RefHandle<Timer> clock) {
    clock_ = std::move(clock);
    connectFrameClock();
}

void EngineDevice::connectFrameClock() {
    // Frames are counted against the time the device runs on, which tests
    // step by hand, rather than a clock of the driver's own.
    if (!videoDriver_ || !clock_) return;
    // The callback keeps its own reference to this clock. Replacing clock_ alone would leave the
    // driver on the old one, which is why setClock reconnects.
    RefHandle<Timer> clock = clock_;
    (void)setDriverTimeSource(videoDriver_.get(), [clock] { return clock->realTime(); });
}

bool EngineDevice::setCreationRecord(const DeviceCreationRecord&) { return false; }

bool EngineDevice::setAudioParameters(const AudioParameters&) { return false; }

bool EngineDevice::run() { return false; }

void EngineDevice::closeDevice() { getLogger()->writeText("closeDevice() was called", 1); }

bool EngineDevice::isListening(const EventReceiver* receiver) const {
    for (const Listener& listener : listeners_) {
        if (listener.receiver == receiver) return true;
    }
    return false;
}

bool EngineDevice::addListener(EventReceiver* receiver, s32 priority) {
    if (!receiver || isListening(receiver)) return false;
    listeners_.push_back({receiver, priority});
    // Lower numbers are served first: the processors manager at -1 precedes the sound manager at
    // 1. Only the priority is compared, so code should not rely on an order between equal ones.
    if (listeners_.size() > 1) listeners_.sort();
    return true;
}

void EngineDevice::removeListener(EventReceiver* receiver) {
    for (u32 i = 0; i < listeners_.size(); ++i) {
        if (listeners_[i].receiver == receiver) {
            // addListener refuses duplicates, so there is at most one entry to erase and the
            // search can end here.
            listeners_.erase(i);
            return;
        }
    }
}

bool EngineDevice::routeToChildren(u32 mode, CEvent* event) {
    RefHandle<EngineDevice> keepSelf = detail::holdWhileDelivering(this);
    RefHandle<CEvent> keepEvent = detail::holdWhileDelivering(event);
    // A snapshot, each listener held for the length of the delivery, so
    // that handlers may add, remove and release listeners meanwhile: one
    // that has left the live list by its turn is passed over.
    std::vector<RefHandle<EventReceiver>> snapshot;
    snapshot.reserve(listeners_.size());
    for (const Listener& listener : listeners_) {
        snapshot.push_back(detail::holdWhileDelivering(listener.receiver));
    }
    for (const RefHandle<EventReceiver>& listener : snapshot) {
        EventReceiver* receiver = listener.get();
        // A listener added during this delivery is not in the snapshot and first hears the next
        // event.
        if (!receiver || !isListening(receiver)) continue;
        if (routeToRelative(receiver, mode, event)) return true;
    }
    return false;
}

bool EngineDevice::postEvent(CEvent* event) {
    if (!event) return false;
    // Held here as well as in routeToChildren, because handleEvent runs before that second hold
    // exists.
    RefHandle<CEvent> keepEvent = detail::holdWhileDelivering(event);
    return handleEvent(event) || dispatch(RouteMode::SelfThenChildren, event);
}

CContentManager* EngineDevice::createContentManager() {
    auto& factory = deviceFactories().contentManager;
    return factory ? factory(*this) : nullptr;
}

SceneManager* EngineDevice::createSceneManager() {
    auto& factory = deviceFactories().sceneManager;
    return factory ? factory(*this) : nullptr;
}

CTimerManager* EngineDevice::createTimerManager() { return new CTimerManager(); }

void EngineDevice::createManagers() {
    DeviceFactories& factories = deviceFactories();
    // Each manager is stored before the next factory runs, so a later factory can read the earlier
    // ones from the device.
    if (factories.profileManager) profileManager_ = factories.profileManager(*this);
    if (factories.processorsManager) {
        processorsManager_ = factories.processorsManager(*this);
        (void)addListener(processorsManager_.receiver(), kProcessorsManagerPriority);
    }
    if (factories.soundManager) {
        soundManager_ = factories.soundManager(*this);
        (void)addListener(soundManager_.receiver(), kSoundManagerPriority);
    }
    // Without this the first tick would measure from 0 and post catch-up updates for time before
    // the managers existed.
    lastUpdateTime = clock_->now();
}

void EngineDevice::postUpdates(u32 elapsedMs) {
    updateEvent_->elapsedMs = elapsedMs;
    // With elapsedMs 15 and updateRepeat 3, listeners get three events of 15, or 45 ms of game
    // time; an updateRepeat of 0 posts none.
    for (u32 i = 0; i < updateRepeat; ++i) (void)postEvent(updateEvent_.get());
}

void EngineDevice::tick(bool update, bool renderWhenIdle, u32 minStep, u32 maxStep, u32 lagLimit) {
    RefHandle<EngineDevice> keepSelf = detail::holdWhileDelivering(this);
    if (!update && !renderWhenIdle) {
        if (!clock_->isPaused()) clock_->stop();
        return;
    }
    if (cursorControl_) cursorControl_->update();
    if (!update) {
        if (!clock_->isPaused()) clock_->stop();
        (void)postEvent(renderEvent_.get());
        return;
    }

    if (clock_->isPaused()) clock_->start();
    const u32 now = clock_->now();
    // Times are compared as differences, modulo 2^32.
    if (now - lastUpdateTime > lagLimit) lastUpdateTime = now - lagLimit;
    // lastUpdateTime stays put here, so short frames add up: with minStep 5, a 3 ms frame posts no
    // update and another 3 ms later posts one of 6.
    if (now - lastUpdateTime < minStep) {
        if (renderWhenIdle) (void)postEvent(renderEvent_.get());
        return;
    }

    // Each step of real time is posted updateRepeat times, so game time runs
    // at that multiple of real time; the update time itself follows real
    // time and never runs ahead of the clock.
    if (now - lastUpdateTime <= maxStep) {
        postUpdates(now - lastUpdateTime);
        lastUpdateTime = now;
    } else {
        // With 40 ms due and maxStep 15, two steps of 15 are posted and 10 ms wait for the next
        // tick. maxStep must be at least 1, as it is what moves the loop forward.
        do {
            postUpdates(maxStep);
            lastUpdateTime += maxStep;
        } while (now - lastUpdateTime >= maxStep);
    }
    (void)postEvent(renderEvent_.get());
}

namespace {

// The device of a process without a window: the platform's file system and
// the null video driver.
class WindowlessDevice : public EngineDevice {
public:
    explicit WindowlessDevice(const DeviceCreationRecord& record) : EngineDevice(record) {
        setOSOperator(makeRef<COSOperator>());
        setFileSystem(makeRef<CFileSystemWin32>());
        if (record_.driverType == static_cast<s32>(VideoDriverType::Null)) {
            // Negative sizes become 0 before the cast; -1 would otherwise turn into 4294967295.
            const Dimension2D size{static_cast<u32>(record_.width > 0 ? record_.width : 0),
                                   static_cast<u32>(record_.height > 0 ? record_.height : 0)};
            setVideoDriver(RefHandle<IGraphicsDriver>::adopt(
                createFallbackDriver(getFileSystem(), size, static_cast<u32>(record_.bits > 0 ? record_.bits : 0))));
        } else {
            getLogger()->writeText("Only the null video driver exists without a window.", 3);
        }
        createManagers();
    }
};

}  // namespace

EngineDevice* createDevice(const DeviceCreationRecord& record) {
    auto& platformDevice = deviceFactories().platformDevice;
    EngineDevice* device = nullptr;
    if (platformDevice) {
        device = platformDevice(record);
    } else {
        device = new WindowlessDevice(record);
        // The windowless constructor cannot return failure, so a missing driver, left by any type
        // other than Null, is the sign of it. The device is dropped before the process pointer is
        // set, so a failed call leaves an earlier device current.
        if (!device->getVideoDriver()) {
            device->drop();
            device = nullptr;
        }
    }
    if (device) processDevice() = device;
    return device;
}

EngineDevice* getDevice() {
    if (!processDevice()) {
        // Reached only when no device is current, so one made by a caller's own createDevice is
        // returned without being owned here. If creation fails the result is null and the next
        // call tries again.
        ownedDevice().device = RefHandle<EngineDevice>::adopt(createDevice(DeviceCreationRecord()));
    }
    return processDevice();
}

// Only the kept reference goes; the destructor clears the process pointer, so the device stays
// current while others still hold it.
void releaseDevice() { ownedDevice().device = nullptr; }

}  // namespace kyr
