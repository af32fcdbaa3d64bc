// The sound node over the device's sound manager, with cues whose sounds the
// test starts and ends: when the cue starts, stops, fades and starts again,
// and what scene files and copies carry.
#include "engine/audio/audio_factories.h"
#include "engine/audio/sound_manager.h"
#include "engine/core/engine_events.h"
#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/device/device_win32.h"
#include "engine/device/engine_device.h"
#include "engine/nodes/sound_node.h"
#include "engine/scene/scene_manager.h"
#include "tests/support/scripted_sound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kyr {
namespace {

using test::ScriptedSound;

// The cast holds because the fixture gives its cues nothing but ScriptedSound variants. A null cue
// gives null.
ScriptedSound* soundOf(SoundCue* cue) { return cue ? static_cast<ScriptedSound*>(cue->getCurrentSource()) : nullptr; }

// Gives the tests a new device whose sound manager knows two cues, "Birds" and "Wind", and a
// counter that rises whenever one of their sounds starts.
class SoundNodeTest : public ::testing::Test {
protected:
    // The factories are saved before registerAudioFactories changes them, and an existing device
    // is released so that getDevice builds a new one from the registered ones.
    SoundNodeTest() : savedDrivers_(win32DriverFactories()), savedSoundManager_(deviceFactories().soundManager) {
        registerAudioFactories();
        releaseDevice();
        sounds_ = getDevice()->getSoundManager();
        for (const char* name : {"Birds", "Wind"}) {
            RefHandle<SoundCue> cue = makeRef<SoundCue>(NameId(name));
            cue->setGroup(0);
            // The callback holds the address of plays_, so the sounds must not start after the
            // fixture is gone; the destructor stops them and releases the device.
            cue->addVariant(makeRef<ScriptedSound>([plays = &plays_] { ++*plays; }).get());
            EXPECT_TRUE(sounds_->addCue(cue.get()));
        }
        scenes_->setName(NameId("Scenes"));
    }
    // Sounds are stopped while their manager still exists, and the device goes before the old
    // factories return, so the next getDevice builds from those.
    ~SoundNodeTest() override {
        sounds_->stopGroup(-1);
        releaseDevice();
        win32DriverFactories() = savedDrivers_;
        deviceFactories().soundManager = savedSoundManager_;
    }

    RefHandle<SoundNode> attached() {
        RefHandle<SoundNode> node = makeRef<SoundNode>(ResourceKey());
        node->setSceneManager(scenes_.get(), nullptr);
        return node;
    }
    // Stands for a drawn frame: collecting render items is when a node that is ready starts its
    // cue, although it adds no item.
    void collect(BaseNode* node) {
        array<RenderItem> items;
        node->collectRenderItems(items);
        EXPECT_EQ(items.size(), 0u) << "the node draws nothing";
    }
    // The sound manager's update, as the device's update event brings it.
    void step(u32 ms) {
        RefHandle<CEventSystemFlowUpdate> update = makeRef<CEventSystemFlowUpdate>(ms);
        (void)sounds_->update(update.get());
    }

    const Win32DriverFactories savedDrivers_;
    const decltype(DeviceFactories::soundManager) savedSoundManager_;
    SoundManager* sounds_ = nullptr;
    int plays_ = 0;
    RefHandle<SceneManager> scenes_ = makeRef<SceneManager>(ResourceKey(), nullptr);
};

// One condition at a time is taken away from a node that would otherwise play, and the start count
// shows that each of them is needed.
TEST_F(SoundNodeTest, TheCueStartsOnlyWhenVisiblePlayingNamedAndInAScene) {
    struct Case {
        const char* what;
        bool inScene;
        bool visible;
        bool play;
        const char* cue;
        int plays;
    };
    const Case cases[] = {
        {"all set", true, true, true, "Birds", 1},
        {"no name", true, true, true, "", 0},
        {"play off", true, true, false, "Birds", 0},
        {"never visible", true, false, true, "Birds", 0},
        {"outside a scene", false, true, true, "Birds", 0},
        {"a cue nobody registered", true, true, true, "Thunder", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plays_ = 0;
        RefHandle<SoundNode> node = c.inScene ? attached() : makeRef<SoundNode>(ResourceKey());
        node->setVisible(c.visible);
        node->setPlay(c.play);
        node->setCueName(c.cue[0] ? NameId(c.cue) : NameId());
        collect(node.get());
        // The second frame shows that a cue already playing isn't started again: the full row
        // still counts 1.
        collect(node.get());
        EXPECT_EQ(plays_, c.plays);
        // An unregistered name must leave the node holding no cue, just like a node that never
        // tried.
        EXPECT_EQ(node->getCue() != nullptr, c.plays > 0);
    }
}

// Follows one node through stopping, restarting and a cue that ends by itself. The running count
// in plays_ tells a restart from a cue that merely went on.
TEST_F(SoundNodeTest, PlayOffStopsTheCueAndPlayOnStartsAFreshOneOnceItEnded) {
    RefHandle<SoundNode> node = attached();
    node->setPlay(true);
    collect(node.get());
    EXPECT_EQ(plays_, 0) << "no name yet";
    node->setCueName(NameId("Birds"));
    EXPECT_EQ(plays_, 1) << "the name starts it at once while playing";
    SoundCue* first = node->getCue();
    ASSERT_NE(first, nullptr);
    node->setCueName(NameId("Birds"));
    collect(node.get());
    EXPECT_EQ(plays_, 1) << "the same name does not restart";
    node->setPlay(true);
    EXPECT_EQ(plays_, 1) << "still playing";

    // The sound is fetched while the cue plays, so its state can still be read once the cue has
    // stopped.
    ScriptedSound* firstSound = soundOf(first);
    node->setPlay(false);
    EXPECT_EQ(firstSound->getState(), SoundState::Stopped) << "no fade-out time: at once";
    EXPECT_EQ(node->getCue(), first) << "the stopped instance stays held";
    // The play state is 0 for an ended cue; further down, a running one gives 2.
    EXPECT_EQ(first->getPlayState(), 0);
    collect(node.get());
    EXPECT_EQ(plays_, 1);

    // Play on again makes a new instance from the ended one.
    node->setPlay(true);
    EXPECT_EQ(plays_, 2);
    EXPECT_NE(node->getCue(), first);
    // Also once the manager has let go of the ended one.
    node->setPlay(false);
    step(10);
    node->setPlay(true);
    EXPECT_EQ(plays_, 3);
    ASSERT_NE(node->getCue(), nullptr);
    EXPECT_EQ(node->getCue()->getPlayState(), 2);

    // A cue that ran out by itself is not started again by the node alone.
    soundOf(node->getCue())->finish();
    step(10);
    collect(node.get());
    EXPECT_EQ(plays_, 3);
    node->setPlay(true);
    EXPECT_EQ(plays_, 4);
}

// The fade needs both a fade time and a cue that has played long enough: with 300 set, a stop
// after 100 ms fades, while one after 20 ms is immediate. The negative time is stored as 0 and
// stops at once.
TEST_F(SoundNodeTest, StopsFadeOutByTheNodesTime) {
    struct Case {
        s32 fadeOutMs;
        u32 playedMs;
        s32 storedFade;
        bool fading;
    };
    const Case cases[] = {{300, 100, 300, true}, {300, 20, 300, false}, {-100, 100, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fadeOutMs);
        RefHandle<SoundNode> node = attached();
        node->setProperty("FadeOutTime", CPropertyDataInt::create(c.fadeOutMs));
        EXPECT_EQ(node->getFadeOutTime(), c.storedFade);
        node->setCueName(NameId("Wind"));
        // No frame is collected here: with name, scene and visibility in place, turning play on
        // starts the cue by itself.
        node->setPlay(true);
        SoundCue* cue = node->getCue();
        ASSERT_NE(cue, nullptr);
        ScriptedSound* sound = soundOf(cue);
        // The manager's update is what moves the cue's played time forward, so it has to run
        // before the stop.
        step(c.playedMs);
        node->setPlay(false);
        EXPECT_EQ(cue->getFadeState() == FadeState::FadingOut, c.fading);
        EXPECT_EQ(sound->getState() == SoundState::Stopped, !c.fading);
        // A row may leave its cue fading, so it is cut off and the manager updated before the next
        // row plays "Wind" again.
        sounds_->stopGroup(-1);
        step(10);
    }
}

TEST_F(SoundNodeTest, ChangingTheCueOrDyingStopsTheHeldOne) {
    RefHandle<SoundNode> node = attached();
    node->setCueName(NameId("Birds"));
    node->setPlay(true);
    // The test's own reference keeps the cue and its sound readable after the node has changed to
    // another cue.
    RefHandle<SoundCue> birds = RefHandle<SoundCue>::share(node->getCue());
    ASSERT_TRUE(birds);
    ScriptedSound* birdsSound = soundOf(birds.get());
    // Changing the name while playing does two things at once: the old cue stops, with no fade
    // time set, and the new one starts without waiting for a frame.
    node->setCueName(NameId("Wind"));
    EXPECT_EQ(birdsSound->getState(), SoundState::Stopped);
    RefHandle<SoundCue> wind = RefHandle<SoundCue>::share(node->getCue());
    ASSERT_TRUE(wind);
    EXPECT_EQ(wind->getName(), NameId("Wind"));
    ScriptedSound* windSound = soundOf(wind.get());
    // Hiding does not stop it; destroying does.
    node->setVisible(false);
    collect(node.get());
    EXPECT_EQ(windSound->getState(), SoundState::Playing);
    node->setSceneManager(nullptr, nullptr);
    // Drops the test's handle after the node has left its scene; the shared handle on the cue
    // keeps its sound readable for the check that follows.
    node = nullptr;
    EXPECT_EQ(windSound->getState(), SoundState::Stopped);
}

TEST_F(SoundNodeTest, SceneFileValuesAndCopies) {
    RefHandle<SoundNode> node = attached();
    node->setCueName(NameId("Birds"));
    node->setFadeOutTime(250);
    RefHandle<PropertySet> set = makeRef<PropertySet>();
    node->writeProperties(*set);
    // Guards the subtraction below: the count is unsigned, so n - 3 would wrap to a huge index if
    // fewer keys were written.
    ASSERT_GE(set->getCount(), 3u);
    const u32 n = set->getCount();
    // The node's own keys follow the inherited ones, so they are looked up from the end and don't
    // depend on how many the base writes.
    EXPECT_EQ(std::string(set->getName(n - 3).c_str()), "SoundCueName");
    EXPECT_EQ(std::string(set->getName(n - 2).c_str()), "FadeOutTime");
    EXPECT_EQ(std::string(set->getName(n - 1).c_str()), "Play") << "written even when false";
    RefHandle<SoundNode> plain = makeRef<SoundNode>(ResourceKey());
    RefHandle<PropertySet> plainSet = makeRef<PropertySet>();
    plain->writeProperties(*plainSet);
    // A node with nothing set still writes "Play", while the missing cue name is left out.
    EXPECT_GE(plainSet->indexOf("Play"), 0);
    EXPECT_LT(plainSet->indexOf("SoundCueName"), 0);

    set->set("Play", CPropertyDataBool::create(true));
    // Reading a negative fade time stores 0, the same floor that the property table applies.
    set->set("FadeOutTime", CPropertyDataInt::create(-5));
    RefHandle<SoundNode> read = attached();
    read->readProperties(*set);
    EXPECT_EQ(read->getCueName(), NameId("Birds"));
    EXPECT_EQ(read->getFadeOutTime(), 0);
    EXPECT_TRUE(read->getPlay());
    // No earlier node in this test had play on, so the single start belongs to the one that was
    // read.
    EXPECT_EQ(plays_, 1) << "read into a node in a scene, it starts at once";

    RefHandle<BaseNode> copy = read->clone(nullptr, scenes_.get());
    auto* copied = static_cast<SoundNode*>(copy.get());
    EXPECT_EQ(copied->getCueName(), NameId("Birds"));
    EXPECT_TRUE(copied->getPlay());
    // Holds whether the copy has already started a cue of its own or has none yet.
    EXPECT_NE(copied->getCue(), read->getCue()) << "the instance is never shared";
    EXPECT_TRUE(copied->isKindOf(NodeTypeId::Sound));
    EXPECT_TRUE(copied->isKindOf(NodeTypeId::Base));
    EXPECT_FALSE(copied->isKindOf(NodeTypeId::Sprite));
}

}  // namespace
}  // namespace kyr
