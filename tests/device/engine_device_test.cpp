// The engine device: its creation record, the frame tick with a hand-stepped
// clock, listener order and masks, changes to the listeners during delivery,
// and the process's device.
#include "engine/device/engine_device.h"
#include "engine/platform/cursor_services.h"
#include "engine/video/null/null_driver.h"
#include "tests/support/log_capture.h"
#include "tests/support/manual_clock.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace kyr {
namespace {

using test::ManualClockSource;

// A device whose clock moves only when the test says so.
class SteppedDevice : public EngineDevice {
public:
    // The members are initialised before the body runs, so the manual source already exists when
    // the Timer is built on it. The source starts at 10000 rather than zero, which shows up code
    // that confuses the clock's absolute reading with elapsed time.
    SteppedDevice() : EngineDevice(DeviceCreationRecord()), source(makeRef<ManualClockSource>(10000)) {
        setClock(makeRef<Timer>(source));
    }

    // Real time passes and the main loop stamps it.
    void pass(u32 ms) {
        // The source has to move before the stamp. Stamped the other way round, the timer would
        // take the old time and the tick that follows would see nothing elapsed.
        source->advance(ms);
        getTimer()->stampTime();
    }
    // Time that has passed on the device's clock but has not yet been handed out in update events.
    // The subtraction is unsigned, so lastUpdateTime must not be ahead of the clock.
    [[nodiscard]] u32 carried() const { return getTimer()->now() - lastUpdateTime; }

    using EngineDevice::setClock;
    using EngineDevice::setCursorControl;
    using EngineDevice::setVideoDriver;

    RefHandle<ManualClockSource> source;
};

// Records what reaches it; answers with handles (or with onEvent).
class RecordingListener : public EventReceiver {
public:
    // The log is borrowed and must outlive the listener. It may be null, as in TickFixture, where
    // only the updates and renders are of interest. The default mask has every category bit set.
    RecordingListener(std::string name_, std::vector<std::string>* log_, u32 mask = 0xFFFFFFFFu)
        : EventReceiver(mask), name(std::move(name_)), log(log_) {}

    bool handleEvent(CEvent* event) override {
        // Logged before onEvent runs, so the order of arrival is kept even when the callback
        // changes the listener list.
        if (log) log->push_back(name);
        // static_cast checks nothing at run time, so the type id has to be compared before the
        // event is read as a flow update.
        if (event->typeId() == EventId::SystemFlowUpdate) {
            updates.push_back(static_cast<CEventSystemFlowUpdate*>(event)->elapsedMs);
        }
        if (event->typeId() == EventId::SystemFlowRender) ++renders;
        // When onEvent is set its answer replaces the handles flag entirely.
        return onEvent ? onEvent(event) : handles;
    }

    std::string name;
    std::vector<std::string>* log;
    bool handles = false;
    std::function<bool(CEvent*)> onEvent;
    std::vector<u32> updates;
    u32 renders = 0;
};

// A stepped device with one listener at priority 0 that counts what tick() sends. Tests that tick
// build a fresh one per case, so no carried time or pause leaks between cases.
struct TickFixture {
    RefHandle<SteppedDevice> device = makeRef<SteppedDevice>();
    RefHandle<RecordingListener> frames = makeRef<RecordingListener>("frames", nullptr);

    TickFixture() {
        EXPECT_TRUE(device->addListener(frames.get(), 0));
        // The constructor of SteppedDevice swapped the clock, so the last update time is lined up
        // with the new one. Without this the first tick would measure from an unrelated starting
        // point.
        device->lastUpdateTime = device->getTimer()->now();
    }
    // The destructor body runs while both members are still alive, so the listener leaves the list
    // before its reference is released.
    ~TickFixture() { device->removeListener(frames.get()); }
};

// Checks how tick() cuts elapsed time. It is first capped at the lag limit, then given out in
// steps of at most maxStep, and a rest below minStep stays for a later tick.
TEST(EngineDeviceTest, TickTurnsElapsedTimeIntoUpdateSteps) {
    struct Case {
        const char* name;
        u32 sinceLastUpdate;
        u32 minStep, maxStep, lagLimit;
        bool renderWhenIdle;
        std::vector<u32> updates;
        u32 renders;
        u32 carried;
    };
    // The fifth row traced: 450 ms is capped to 200, thirteen steps of 15 use 195, and the
    // remaining 5 ms is carried. It stays below maxStep but is not sent as a short step, even
    // though minStep is 5. In the fourth row the 250 ms over the limit is dropped, not carried, so
    // the carry there is 0.
    const Case cases[] = {
        {"30 ms: one update of 30", 30, 10, 200, 200, false, {30}, 1, 0},
        {"below the minimum, rendering when idle", 5, 10, 200, 200, true, {}, 1, 5},
        {"below the minimum, not rendering when idle", 5, 10, 200, 200, false, {}, 0, 5},
        {"450 ms: the lag limit leaves one maximum step", 450, 10, 200, 200, false, {200}, 1, 0},
        {"450 ms in steps of 15: thirteen, 5 carried", 450, 5, 15, 200, false, std::vector<u32>(13, 15), 1, 5},
        {"exactly the maximum: one step", 15, 5, 15, 200, false, {15}, 1, 0},
        {"just above the maximum: one maximum step, 1 carried", 16, 5, 15, 200, true, {15}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TickFixture f;
        f.device->pass(c.sinceLastUpdate);
        f.device->tick(true, c.renderWhenIdle, c.minStep, c.maxStep, c.lagLimit);
        EXPECT_EQ(f.frames->updates, c.updates);
        // A tick that sends updates renders once however many steps it took. A tick without
        // updates renders only if renderWhenIdle is set.
        EXPECT_EQ(f.frames->renders, c.renders);
        EXPECT_EQ(f.device->carried(), c.carried);
    }
}

// A tick with updates switched off pauses the timer, and the next tick with updates on resumes it,
// so inactive time never becomes game time.
TEST(EngineDeviceTest, TicksWithoutUpdatePauseTheClock) {
    TickFixture f;
    f.device->pass(20);
    f.device->tick(false, false, 10, 200, 200);
    EXPECT_TRUE(f.device->getTimer()->isPaused());
    EXPECT_EQ(f.frames->renders, 0u);
    f.device->pass(5000);  // inactive for 5 s
    f.device->tick(false, true, 10, 200, 200);
    EXPECT_EQ(f.frames->renders, 1u) << "renders when idle, still paused";
    EXPECT_TRUE(f.frames->updates.empty());
    f.device->pass(3000);
    // 8020 ms of real time have passed, but the clock stood still after the first 20. Had the
    // pause leaked in, the lag limit would have turned it into a single update of 200 instead of
    // 20.
    f.device->tick(true, false, 10, 200, 200);
    EXPECT_FALSE(f.device->getTimer()->isPaused());
    EXPECT_EQ(f.frames->updates, (std::vector<u32>{20})) << "only the time before the pause";
}

// The repeat multiplies the number of update events and leaves their size alone, so game logic
// sees the same step length at any speed.
TEST(EngineDeviceTest, UpdateRepeatRunsGameTimeAtThatMultipleOfRealTime) {
    struct Case {
        const char* name;
        u32 repeat;
        u32 frames, frameMs;
        u32 minStep, maxStep;
        u32 expectedEvents;
        u32 expectedEventMs;
    };
    // The last row traced: a 45 ms frame makes three steps of 15, repeated three times that is 9
    // events, and ten frames give 90. Their sum is 1350 ms, three times the 450 ms of real time.
    const Case cases[] = {
        {"speed 1 at 16 ms frames", 1, 60, 16, 10, 200, 60, 16},
        {"speed 2 at 16 ms frames", 2, 60, 16, 10, 200, 120, 16},
        {"speed 4 at 16 ms frames", 4, 60, 16, 10, 200, 240, 16},
        {"speed 3 with several steps per frame", 3, 10, 45, 5, 15, 90, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TickFixture f;
        f.device->updateRepeat = c.repeat;
        for (u32 i = 0; i < c.frames; ++i) {
            f.device->pass(c.frameMs);
            f.device->tick(true, false, c.minStep, c.maxStep, 200);
        }
        const u32 realMs = c.frames * c.frameMs;
        const u32 gameMs = std::accumulate(f.frames->updates.begin(), f.frames->updates.end(), 0u);
        EXPECT_EQ(gameMs, c.repeat * realMs);
        EXPECT_EQ(f.frames->updates.size(), c.expectedEvents);
        for (u32 elapsed : f.frames->updates) EXPECT_EQ(elapsed, c.expectedEventMs);
        // Repeats add updates but no renders: one per frame.
        EXPECT_EQ(f.frames->renders, c.frames);
        // The repeated updates must not move lastUpdateTime past real time; the clock and the last
        // update meet exactly at the end.
        EXPECT_EQ(f.device->carried(), 0u);
    }
}

TEST(EngineDeviceTest, TickReadsTheCursorEveryFrame) {
    // The cursor state is shared by the whole process, so it is reset before use and again at the
    // end to keep other tests independent.
    platform::resetCursorState();
    TickFixture f;
    constexpr WindowHandle kWindow = 7;
    platform::setWindowClientOrigin(kWindow, 100, 50);
    f.device->setCursorControl(makeRef<CCursorControl>(kWindow));
    platform::moveCursorTo(130, 70);
    f.device->pass(30);
    f.device->tick(true, false, 10, 200, 200);
    // Positions are relative to the window's client area: screen point 130, 70 less the origin
    // 100, 50 gives 30, 20.
    EXPECT_EQ(f.device->getCursorControl()->getPosition().x, 30);
    EXPECT_EQ(f.device->getCursorControl()->getPosition().y, 20);
    platform::resetCursorState();
}

// The driver's frame rate is measured on the device's clock: frames that the
// clock spaces 100 ms apart give 11 frames per second (16 frames in 1500 ms),
// and the clock standing at 10 s before the first frame does not count.
TEST(EngineDeviceTest, FrameRateIsMeasuredOnTheDeviceClock) {
    for (bool clockReplaced : {false, true}) {
        SCOPED_TRACE(clockReplaced);
        RefHandle<SteppedDevice> device = makeRef<SteppedDevice>();
        RefHandle<IGraphicsDriver> driver =
            RefHandle<IGraphicsDriver>::adopt(createNullDriver(nullptr, {64, 48}, 32));
        device->setVideoDriver(driver);
        if (clockReplaced) {
            // A clock installed after the driver is the one it reads.
            device->source = makeRef<ManualClockSource>(10000);
            // The source member and the timer are replaced together, because pass() advances the
            // one and stamps the other. With only the timer swapped, the new clock would never
            // move.
            device->setClock(makeRef<Timer>(device->source));
        }
        // A failed ASSERT inside the lambda leaves only the lambda, not the test.
        auto frame = [&] {
            ASSERT_TRUE(driver->beginScene());
            ASSERT_TRUE(driver->endScene());
        };
        frame();
        // 60 is what the driver reports until it has measured an interval.
        EXPECT_EQ(driver->getFrameRate(), 60u) << "one frame is no rate yet";
        for (int i = 0; i < 15; ++i) {
            device->pass(100);
            frame();
        }
        // 16 frames in 1.5 s is 10.67, reported as 11. Measured from clock zero it would be 16
        // frames in 11.5 s, little more than 1.
        EXPECT_EQ(driver->getFrameRate(), 11u);
    }
}

TEST(EngineDeviceTest, ListenersAreOfferedEventsInPriorityOrderByCategory) {
    auto device = makeRef<SteppedDevice>();
    std::vector<std::string> log;
    struct Entry {
        const char* name;
        s32 priority;
        u32 mask;
    };
    // Lower priority numbers are offered the event first. The rows are deliberately out of order,
    // and the later code refers to listeners by their index in this table.
    const Entry entries[] = {
        {"timers", 2, EventCategory::System},  {"processors", -1, 0xFFFFFFFFu}, {"scene", 1000, 0xFFFFFFFFu},
        {"game", 0, 0xFFFFFFFFu},              {"sound", 1, EventCategory::Sound}, {"content", 1, 0xFFFFFFFFu},
        {"ui", 2, EventCategory::Mouse},
    };
    std::vector<RefHandle<RecordingListener>> listeners;
    for (const Entry& e : entries) {
        listeners.push_back(makeRef<RecordingListener>(e.name, &log, e.mask));
        EXPECT_TRUE(device->addListener(listeners.back().get(), e.priority));
    }
    auto render = makeRef<CEventSystemFlowRender>();
    // False means that no listener handled the event, so it went to each one whose mask takes it.
    EXPECT_FALSE(device->postEvent(render.get()));
    EXPECT_EQ(log, (std::vector<std::string>{"processors", "game", "content", "timers", "scene"}))
        << "sound and ui do not take system events";

    // The first that handles it ends the delivery.
    log.clear();
    listeners[5]->handles = true;  // content, priority 1
    EXPECT_TRUE(device->postEvent(render.get()));
    EXPECT_EQ(log, (std::vector<std::string>{"processors", "game", "content"}));

    // Refusals: null and a receiver already listed, which keeps its place.
    EXPECT_FALSE(device->addListener(nullptr, 0));
    // Accepting this call would move scene from last place to first. The log checked after the
    // removal shows it still at the end.
    EXPECT_FALSE(device->addListener(listeners[2].get(), -5));
    listeners[5]->handles = false;
    log.clear();
    device->removeListener(listeners[3].get());  // game
    device->removeListener(listeners[3].get());  // not listed any more: ignored
    EXPECT_EQ(device->getListenerCount(), 6u);
    EXPECT_FALSE(device->postEvent(render.get()));
    EXPECT_EQ(log, (std::vector<std::string>{"processors", "content", "timers", "scene"}));

    for (auto& l : listeners) device->removeListener(l.get());
}

// Each case changes the list from inside the second of four listeners, a to d at priorities 0 to
// 3. A removed listener that has not been reached must be skipped, and the ones that stay must be
// reached exactly once.
TEST(EngineDeviceTest, ListenersMayChangeTheListWhileAnEventIsDelivered) {
    struct Case {
        const char* name;
        // What the listener at priority 1 does when the event reaches it.
        std::function<void(EngineDevice*, std::vector<RecordingListener*>&, std::vector<std::string>*)> action;
        std::vector<std::string> expected;
    };
    // Removing an earlier entry is the case a plain index walk gets wrong: with a gone, c slides
    // into the slot of b, and stepping on would go straight to d.
    const Case cases[] = {
        {"removes a later listener",
         [](EngineDevice* d, auto& l, auto*) { d->removeListener(l[2]); },
         {"a", "b", "d"}},
        {"removes and destroys a later listener",
         [](EngineDevice* d, auto& l, auto*) {
             d->removeListener(l[2]);
             // This releases the only reference the test holds, so the rest of the delivery must
             // not reach for the listener through a stale pointer.
             l[2]->drop();
             // Null tells the clean-up loop that this one has already been released.
             l[2] = nullptr;
         },
         {"a", "b", "d"}},
        {"removes itself",
         [](EngineDevice* d, auto& l, auto*) { d->removeListener(l[1]); },
         {"a", "b", "c", "d"}},
        {"removes an earlier listener",
         [](EngineDevice* d, auto& l, auto*) { d->removeListener(l[0]); },
         {"a", "b", "c", "d"}},
        {"removes and destroys itself",
         [](EngineDevice* d, auto& l, auto*) {
             d->removeListener(l[1]);
             l[1]->drop();
             l[1] = nullptr;
         },
         {"a", "b", "c", "d"}},
        {"adds a listener (it waits for the next event)",
         [](EngineDevice* d, auto& l, auto* log) {
             l.push_back(new RecordingListener("e", log));
             // Priority 5 places e after d, so the running delivery would come to it if it
             // followed the live list. The expected log has no e.
             EXPECT_TRUE(d->addListener(l.back(), 5));
         },
         {"a", "b", "c", "d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = makeRef<SteppedDevice>();
        std::vector<std::string> log;
        // Raw pointers with one reference each, so that an action can be the
        // one that destroys a listener.
        std::vector<RecordingListener*> listeners;
        for (const char* name : {"a", "b", "c", "d"}) listeners.push_back(new RecordingListener(name, &log));
        for (s32 i = 0; i < 4; ++i) EXPECT_TRUE(device->addListener(listeners[i], i));
        bool acted = false;
        // The flag lives in the test's own frame and limits the action to one run. Returning false
        // lets the event travel on to c and d, which the expected logs depend on.
        listeners[1]->onEvent = [&](CEvent*) {
            if (!acted) c.action(device.get(), listeners, &log);
            acted = true;
            return false;
        };
        auto render = makeRef<CEventSystemFlowRender>();
        EXPECT_FALSE(device->postEvent(render.get()));
        EXPECT_EQ(log, c.expected);
        // Covers an added listener too, since the action appended it to the same vector. Removing
        // one that is no longer listed is ignored, so the loop need not know which case ran.
        for (RecordingListener* l : listeners) {
            if (!l) continue;
            device->removeListener(l);
            l->drop();
        }
    }
}

TEST(EngineDeviceTest, ConstructionSetsTheDefaults) {
    // The capture has to be in place before the device is made, because the version line is logged
    // during construction.
    test::LogCapture logs;
    auto device = makeRef<SteppedDevice>();
    EXPECT_TRUE(logs.contains("KYR Game Engine version 0.9.5"));
    PropertySet* settings = device->getSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->getCount(), 3u);
    EXPECT_EQ(settings->getText("PublisherName"), stringc("KYR"));
    EXPECT_EQ(settings->getText("TitleName"), stringc("KYR Title"));
    EXPECT_EQ(settings->getText("TitleCaption"), stringc("KYR Title"));
    EXPECT_EQ(device->minUpdateStep, 5u);
    EXPECT_EQ(device->maxUpdateStep, 15u);
    EXPECT_EQ(device->updateRepeat, 1u);
    // Zero is raised to 1 by both setters; a step of no length would never use up the elapsed
    // time.
    device->setMinUpdateStep(0);
    device->setMaxUpdateStep(0);
    EXPECT_EQ(device->minUpdateStep, 1u);
    EXPECT_EQ(device->maxUpdateStep, 1u);
    EXPECT_TRUE(device->accepts(makeRef<CEventSystemFlowRender>().get()));

    CTimerManager* timers = device->createTimerManager();
    ASSERT_NE(timers, nullptr);
    // The caller receives the single reference and has to drop it.
    EXPECT_EQ(timers->getReferenceCount(), 1);
    timers->drop();
    EXPECT_FALSE(device->run());
    device->closeDevice();
    EXPECT_TRUE(logs.contains("closeDevice() was called"));
}

// Copying takes the settings of the source but not its version: a record marked "other" yields a
// copy that still names this engine's own.
TEST(EngineDeviceTest, CreationRecordCopiesKeepTheEngineVersion) {
    DeviceCreationRecord source;
    source.driverType = 3;
    source.width = 1024;
    source.fullscreen = 1;
    source.windowHandle = 42;
    source.audioType = 1;
    source.audioOption = 7;
    source.version = "other";
    DeviceCreationRecord copy(source);
    EXPECT_EQ(copy.driverType, 3);
    EXPECT_EQ(copy.width, 1024);
    EXPECT_EQ(copy.fullscreen, 1);
    EXPECT_EQ(copy.windowHandle, 42u);
    EXPECT_EQ(copy.audioType, 1);
    EXPECT_EQ(copy.audioOption, 7u);
    EXPECT_STREQ(copy.version, "0.9.5");

    DeviceCreationRecord videoOnly;
    videoOnly.copyVideoPart(source);
    EXPECT_EQ(videoOnly.width, 1024);
    EXPECT_EQ(videoOnly.audioType, 0) << "the audio part stays";
}

// Modes are ordered by width, then height, then colour depth: 1024x600 at 32 bits comes before
// 1024x768 at 16. Six are added and the repeated 800x600 leaves five.
TEST(EngineDeviceTest, VideoModesStaySortedWithoutDuplicates) {
    auto modes = makeRef<VideoModeList>();
    for (VideoMode mode : {VideoMode{1024, 768, 32}, VideoMode{800, 600, 16}, VideoMode{1024, 768, 16},
                           VideoMode{800, 600, 16}, VideoMode{640, 480, 32}, VideoMode{1024, 600, 32}}) {
        modes->addMode(mode);
    }
    const std::vector<VideoMode> expected = {
        {640, 480, 32}, {800, 600, 16}, {1024, 600, 32}, {1024, 768, 16}, {1024, 768, 32}};
    ASSERT_EQ(modes->getModes().size(), expected.size());
    for (u32 i = 0; i < expected.size(); ++i) EXPECT_EQ(modes->getModes()[i], expected[i]);
}

TEST(EngineDeviceTest, TheProcessDeviceIsWindowlessOverTheNullDriver) {
    // Drops any device an earlier test left behind, so that getDevice() has to build a new one
    // here.
    releaseDevice();
    EngineDevice* device = getDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(getDevice(), device);
    ASSERT_NE(device->getVideoDriver(), nullptr);
    EXPECT_EQ(device->getVideoDriver()->getDriverType(), VideoDriverType::Null);
    EXPECT_NE(device->getFileSystem(), nullptr);
    EXPECT_NE(device->getOSOperator(), nullptr);
    EXPECT_EQ(device->getCursorControl(), nullptr) << "no window, no cursor";
    EXPECT_EQ(device->getCreationRecord().driverType, 0);
    EXPECT_EQ(device->getCreationRecord().audioType, 0);
    // The last update time starts at the clock's current reading, so the first tick finds no
    // backlog.
    EXPECT_EQ(device->getTimer()->now(), device->lastUpdateTime);
    EXPECT_EQ(device->createContentManager(), nullptr) << "no content subsystem registered";

    // The file system names its data folders after the device's settings.
    test::TempDir dataHome;
    const char* oldDataHome = std::getenv("XDG_DATA_HOME");
    // Copied into a string at once, since the pointer from getenv may become invalid when setenv
    // changes the variable.
    const std::string keep = oldDataHome ? oldDataHome : "";
    setenv("XDG_DATA_HOME", dataHome.path().c_str(), 1);
    const stringw userFolder = device->getFileSystem()->getUserDataFolder();
    // An unset variable is restored as unset, not as an empty string, which other code could treat
    // differently.
    if (oldDataHome) {
        setenv("XDG_DATA_HOME", keep.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
    // The folder is the data home followed by the publisher and title defaults, KYR and KYR Title.
    EXPECT_EQ(userFolder, stringw((dataHome.path().string() + "/KYR/KYR Title").c_str()));

    // A device made directly becomes the process's device until it dies.
    DeviceCreationRecord record;
    EngineDevice* second = createDevice(record);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(getDevice(), second);
    // createDevice hands its caller a reference, and dropping it destroys the device. getDevice()
    // must then still give a usable result rather than null.
    second->drop();
    EXPECT_NE(getDevice(), nullptr);
    releaseDevice();
}

// The record asks for OpenGL without supplying a window. Creation fails with null and leaves at
// least one log entry, rather than quietly falling back to the null driver.
TEST(EngineDeviceTest, AWindowlessDeviceRefusesRealDrivers) {
    test::LogCapture logs;
    DeviceCreationRecord record;
    record.driverType = static_cast<s32>(VideoDriverType::OpenGL);
    EXPECT_EQ(createDevice(record), nullptr);
    EXPECT_FALSE(logs.entries().empty());
}

}  // namespace
}  // namespace kyr
