// The sound manager, cues and packs over a scripted source and the silent
// driver: group limits, fades, volumes, pauses, variant choice, the finished
// event and how packs load their sounds.
#include "engine/audio/audio_factories.h"
#include "engine/audio/null_audio_driver.h"
#include "engine/audio/sound_cue.h"
#include "engine/audio/sound_manager.h"
#include "engine/audio/sound_pack.h"
#include "engine/core/text_convert.h"
#include "engine/device/device_win32.h"
#include "engine/device/engine_device.h"
#include "tests/support/scripted_sound.h"
#include "tests/support/xml_buffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kyr {
namespace {

using test::ScriptedSound;
// The ids of the sources played, in order.
using PlayLog = std::vector<int>;

// A scripted source that writes its id into the log on each play; clones
// share the log with their original.
RefHandle<ScriptedSound> scriptedSource(int id, const std::shared_ptr<PlayLog>& log) {
    // The lambda holds the log by shared pointer, so the log lives as long as any source that may
    // still write to it.
    return makeRef<ScriptedSound>([id, log] { log->push_back(id); });
}

// The cast is unchecked, so it is valid only for cues whose variants came from scriptedSource or
// SoundContent. A cue without a current source gives null.
ScriptedSound* currentOf(SoundCue* cue) { return static_cast<ScriptedSound*>(cue->getCurrentSource()); }

// Hands out a fresh scripted source per sound name and notes the driver's
// streaming threshold at the moment each one loads.
class SoundContent : public ContentLookup {
public:
    explicit SoundContent(IAudioDriver* driver) : driver_(driver) {}

    // Anything but a sound is refused and not recorded. Nothing is cached, so asking twice for one
    // name counts as two loads.
    RefHandle<Resource> get(u32 type, const stringw& name, bool) override {
        if (type != kContentSound) return nullptr;
        // The threshold must be noted here, during the call, because the pack changes it for
        // single cues and puts it back afterwards.
        loads.push_back({toUtf8(name), driver_->getStreamingThreshold()});
        // The entry is already added, so ids start at 1 and match the order of loading.
        return scriptedSource(static_cast<int>(loads.size()), log);
    }
    stringw relativePath(const stringw& path) const override { return path; }
    stringw absolutePath(const stringw& path) const override { return path; }

    struct Load {
        std::string name;
        u32 threshold;
    };
    std::vector<Load> loads;
    std::shared_ptr<PlayLog> log = std::make_shared<PlayLog>();

private:
    // Not owned: the driver has to outlive this object, so the tests create it first.
    IAudioDriver* driver_;
};

// Counts the events it is offered; optionally runs a step when it sees one.
class EventCounter : public EventReceiver {
public:
    // The mask has all bits set, so events of any category are accepted.
    EventCounter() : EventReceiver(0xFFFFFFFFu) {}
    bool handleEvent(CEvent* event) override {
        // The type id is checked before the cast below, which relies on it.
        if (event->typeId() == EventId::SoundCueFinished) {
            ++finished;
            if (onFinished) onFinished(static_cast<CEventSoundCueFinished*>(event)->cue);
        }
        // Returning false never claims the event, so counting it does not keep it from other
        // receivers.
        return false;
    }
    int finished = 0;
    std::function<void(SoundCue*)> onFinished;
};

// Time passes only through step, so fades and limits can be checked at exact milliseconds without
// waiting. The cues under test play scripted sources, which end when a test says so.
class SoundManagerTest : public ::testing::Test {
protected:
    SoundManagerTest()
        : driver_(makeRef<CNullAudioDriver>(nullptr, nullptr)),
          manager_(makeRef<SoundManager>(driver_.get())),
          log_(std::make_shared<PlayLog>()) {}

    // A registered template with `variants` scripted sources.
    SoundCue* addCue(const char* name, s32 group, int variants = 1, bool loop = false) {
        RefHandle<SoundCue> cue = makeRef<SoundCue>(NameId(name));
        cue->setGroup(group);
        cue->setLoop(loop);
        for (int i = 0; i < variants; ++i) {
            // Variants are numbered from 0, and that number is what appears in the log. The handle
            // is a temporary, so the cue must take its own reference.
            cue->addVariant(scriptedSource(i, log_).get());
        }
        EXPECT_TRUE(manager_->addCue(cue.get()));
        // The local handle ends here. The plain pointer stays valid because the manager keeps the
        // template until its group is removed.
        return cue.get();
    }

    // Sends the manager the update event with the given number of milliseconds, and checks that
    // the manager leaves the event for others.
    void step(u32 ms) {
        RefHandle<CEventSystemFlowUpdate> event = makeRef<CEventSystemFlowUpdate>(ms);
        EXPECT_FALSE(manager_->handleEvent(event.get()));
    }

    // The driver is declared before the manager because members are built in this order and the
    // manager's constructor needs it.
    RefHandle<CNullAudioDriver> driver_;
    RefHandle<SoundManager> manager_;
    std::shared_ptr<PlayLog> log_;
};

TEST_F(SoundManagerTest, FullGroupsFollowTheirPolicy) {
    struct Case {
        s32 policy;
        bool secondPlays;
        bool firstFadesOut;
    };
    const Case cases[] = {
        {GroupFullPolicy::Refuse, false, false},
        {GroupFullPolicy::StopOldest, true, true},
        {7, true, false},  // any other policy plays anyway
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.policy);
        // Group -1 stands for all groups. The step afterwards lets the manager drop what was
        // stopped, so the one place in the group is free again for the next row.
        manager_->stopGroup(-1);
        step(1);
        // A reference to the manager's own settings, so the changes below take effect at once.
        SoundGroup& group = manager_->getGroup(4);
        group.maxConcurrent = 1;
        group.policy = c.policy;
        group.defaultFadeOutMs = 300;
        // Templates outlast the rows, and adding a second one under the same name would be
        // refused, so they are made in the first row only.
        if (!manager_->getTemplate(NameId("first"))) {
            addCue("first", 4);
            addCue("second", 4);
        }
        SoundCue* first = manager_->playCue(NameId("first"), false, 0);
        ASSERT_NE(first, nullptr);
        // The first cue must have played for 50 ms or more, since a younger one is stopped without
        // a fade.
        step(100);
        SoundCue* second = manager_->playCue(NameId("second"), false, 0);
        EXPECT_EQ(second != nullptr, c.secondPlays);
        // The older cue is inspected after the second was asked for: with StopOldest it is still
        // there, fading over the group's default of 300 ms from full volume.
        EXPECT_EQ(first->getFadeState() == FadeState::FadingOut, c.firstFadesOut);
        if (c.firstFadesOut) {
            EXPECT_EQ(first->getFadeLength(), 300);
            EXPECT_EQ(first->getFadePosition(), 300);
        }
    }
}

TEST_F(SoundManagerTest, AFadingOutCueLeavesRoomInItsGroup) {
    SoundGroup& group = manager_->getGroup(2);
    group.maxConcurrent = 1;
    addCue("a", 2);
    addCue("b", 2);
    ASSERT_NE(manager_->playCue(NameId("a"), false, 0), nullptr);
    // The group's policy is left at its default, which refuses a cue when the group is full.
    EXPECT_EQ(manager_->playCue(NameId("b"), false, 0), nullptr);
    // Gets the cue past the 50 ms below which a stop would end it at once instead of fading.
    step(100);
    manager_->stopCue(NameId("a"), 200);
    EXPECT_NE(manager_->playCue(NameId("b"), false, 0), nullptr);
    // Fading out is also no longer "playing" for the limit's count, but it
    // is still an active instance.
    EXPECT_TRUE(manager_->isCuePlaying(NameId("a")));
}

TEST_F(SoundManagerTest, StopReshapesOrEndsFades) {
    struct Case {
        const char* what;
        s32 fadeIn;
        u32 playedMs;
        bool paused;
        s32 fadeOut;
        s32 state;  // after stop
        s32 length;
        s32 position;
    };
    // A fade-out takes over at the volume the fade-in had reached. At 500 of 1000 ms, a 400 ms
    // fade starts at position 200. At 333 ms it is 133.2, rounded to 133. At 125 ms with a 100 ms
    // fade it is 12.5, rounded up to 13. Positions run down to 0, so a cue at full volume starts
    // at the whole length.
    const Case cases[] = {
        {"halfway through a fade-in", 1000, 500, false, 400, FadeState::FadingOut, 400, 200},
        {"a third of a fade-in, rounded", 1000, 333, false, 400, FadeState::FadingOut, 400, 133},
        {"a half millisecond rounds up", 1000, 125, false, 100, FadeState::FadingOut, 100, 13},
        {"no fade running", 0, 100, false, 500, FadeState::FadingOut, 500, 500},
        {"under 50 ms played", 0, 30, false, 500, FadeState::None, -1, -1},
        {"paused", 0, 100, true, 500, FadeState::None, -1, -1},
        {"no fade asked", 1000, 500, false, 0, FadeState::None, -1, -1},
    };
    addCue("cue", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoundCue* cue = manager_->playCue(NameId("cue"), false, c.fadeIn);
        ASSERT_NE(cue, nullptr);
        step(c.playedMs);
        if (c.paused) (void)cue->setPaused(true);
        // The cue is stopped directly, not by name through the manager, and the result tells
        // whether it ended at once or is still fading.
        const s32 result = cue->stop(c.fadeOut);
        EXPECT_EQ(cue->getFadeState(), c.state);
        if (c.state == FadeState::FadingOut) {
            EXPECT_EQ(result, CueStopResult::FadingOut);
            EXPECT_EQ(cue->getFadeLength(), c.length);
            EXPECT_EQ(cue->getFadePosition(), c.position);
            // A fading cue still counts as playing, state 2. State 1 is paused and 0 is stopped.
            EXPECT_EQ(cue->getPlayState(), 2);
        } else {
            EXPECT_EQ(result, CueStopResult::Stopped);
            EXPECT_EQ(cue->getPlayState(), 0);
        }
        manager_->stopGroup(-1);
        step(1);
        // Proves that the row left no instance behind, since the next one plays the same template
        // again.
        EXPECT_TRUE(manager_->getActiveCues().empty());
    }
}

TEST_F(SoundManagerTest, FadesMoveTheSourceVolumeAndEndTheCue) {
    SoundCue* cueTemplate = addCue("cue", 1);
    cueTemplate->setVolume(0.8f);
    // Changing a template's volume is followed by a refresh of its group, so that the effective
    // volume the instance starts from is up to date.
    manager_->refreshVolumes(1);
    SoundCue* cue = manager_->playCue(NameId("cue"), false, 1000);
    ASSERT_NE(cue, nullptr);
    // Held beyond the update that finds it finished.
    RefHandle<SoundCue> keep = RefHandle<SoundCue>::share(cue);
    ScriptedSound* source = currentOf(cue);
    // A fade-in begins in silence; the source gets its share of the volume with each update.
    EXPECT_FLOAT_EQ(source->getVolume(), 0.0f);
    step(250);
    EXPECT_FLOAT_EQ(source->getVolume(), 0.8f * 0.25f);
    // The two steps add up to 250 + 750 = 1000 ms, the full fade, so the cue is at 0.8 and no fade
    // is left running.
    step(750);
    EXPECT_FLOAT_EQ(source->getVolume(), 0.8f);
    EXPECT_EQ(cue->getFadeState(), FadeState::None);

    EventCounter counter;
    cue->addPreHandler(&counter);
    EXPECT_EQ(cue->stop(400), CueStopResult::FadingOut);
    step(100);
    // After 100 of 400 ms, 300 are left, so the volume is 0.8 * 300 / 400 = 0.6.
    EXPECT_FLOAT_EQ(source->getVolume(), 0.8f * 300.0f / 400.0f);
    step(300);  // the fade reaches 0: stopped, finished, gone
    EXPECT_EQ(source->getState(), SoundState::Stopped);
    EXPECT_EQ(counter.finished, 1);
    EXPECT_TRUE(manager_->getActiveCues().empty());
}

// A requested fade of 0 stands for the group's default when a cue is played or stopped through the
// manager.
TEST_F(SoundManagerTest, GroupDefaultsFillInZeroFades) {
    SoundGroup& group = manager_->getGroup(3);
    group.defaultFadeInMs = 200;
    group.defaultFadeOutMs = 600;
    addCue("speech", 3);
    SoundCue* cue = manager_->playCue(NameId("speech"), false, 0);
    ASSERT_NE(cue, nullptr);
    EXPECT_EQ(cue->getFadeState(), FadeState::FadingIn);
    EXPECT_EQ(cue->getFadeLength(), 200);
    // Lets the fade-in finish, so the stop below starts a fade-out of its own and does not cut a
    // running fade short.
    step(200);
    manager_->stopCue(NameId("speech"), 0);
    EXPECT_EQ(cue->getFadeState(), FadeState::FadingOut);
    EXPECT_EQ(cue->getFadeLength(), 600);
}

TEST_F(SoundManagerTest, VolumesMultiplyThroughMasterAndGroup) {
    SoundCue* music = addCue("music", 0);
    // Group -1 means that the cue belongs to no group, so the master volume alone scales it.
    SoundCue* free = addCue("free", -1);
    music->setVolume(0.8f);
    manager_->refreshVolumes(-1);
    SoundCue* playing = manager_->playCue(NameId("music"), false, 0);
    ASSERT_NE(playing, nullptr);

    // With -1 the call sets the master volume. The music cue becomes 0.8 * 0.5 = 0.4 and the
    // ungrouped one 1.0 * 0.5 = 0.5, and the change reaches the instance already playing, down to
    // its source.
    manager_->setGroupVolume(0.5f, -1);
    EXPECT_FLOAT_EQ(music->getEffectiveVolume(), 0.4f);
    EXPECT_FLOAT_EQ(free->getEffectiveVolume(), 0.5f);
    EXPECT_FLOAT_EQ(playing->getEffectiveVolume(), 0.4f);
    EXPECT_FLOAT_EQ(currentOf(playing)->getVolume(), 0.4f);

    // The group factor comes on top of the master: 0.8 * 0.5 * 0.25 = 0.1. The ungrouped cue keeps
    // its 0.5.
    manager_->setGroupVolume(0.25f, 0);
    EXPECT_FLOAT_EQ(music->getEffectiveVolume(), 0.1f);
    EXPECT_FLOAT_EQ(free->getEffectiveVolume(), 0.5f);
    EXPECT_FLOAT_EQ(currentOf(playing)->getVolume(), 0.1f);
    // The group reports its own factor, without the master volume multiplied in.
    EXPECT_FLOAT_EQ(manager_->getGroupVolume(0), 0.25f);

    // A silent group starts nothing.
    manager_->setGroupVolume(0.0f, 0);
    EXPECT_EQ(manager_->playCue(NameId("music"), false, 0), nullptr);
}

TEST_F(SoundManagerTest, PausedGroupsStartTheirCuesPaused) {
    addCue("voice", 2);
    addCue("other", 1);
    // The pause is recorded in the group before anything plays, so it also holds for cues started
    // later. Playing one still succeeds and returns an instance, in state 1.
    manager_->setGroupPaused(true, 2);
    SoundCue* voice = manager_->playCue(NameId("voice"), false, 0);
    SoundCue* other = manager_->playCue(NameId("other"), false, 0);
    ASSERT_NE(voice, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(voice->getPlayState(), 1);
    EXPECT_EQ(other->getPlayState(), 2);
    manager_->setGroupPaused(false, 2);
    EXPECT_EQ(voice->getPlayState(), 2);
    // -1 pauses every instance but records nothing.
    manager_->setGroupPaused(true, -1);
    EXPECT_EQ(voice->getPlayState(), 1);
    EXPECT_EQ(other->getPlayState(), 1);
    EXPECT_FALSE(manager_->getGroup(-1).paused);
    EXPECT_FALSE(manager_->getGroup(2).paused);
}

TEST_F(SoundManagerTest, PlayRefusals) {
    SoundCue* broken = addCue("broken", 1);
    // The flag is set on the template's variant, while playCue starts an instance of its own. The
    // refusal below therefore relies on the flag being carried over to the clone.
    static_cast<ScriptedSound*>(broken->getVariants()[0].get())->failPlay = true;
    addCue("once", 1);
    addCue("empty", 1, 0);
    EXPECT_EQ(manager_->playCue(NameId("missing"), false, 0), nullptr);
    EXPECT_EQ(manager_->playCue(NameId("broken"), false, 0), nullptr);
    EXPECT_EQ(manager_->playCue(NameId("empty"), false, 0), nullptr);
    // A play that fails must not leave a half-started instance in the active list.
    EXPECT_TRUE(manager_->getActiveCues().empty());
    // The second argument asks for a single instance. The first call plays, the second is refused
    // while that one is active, and a call with false plays next to it, which makes two.
    EXPECT_NE(manager_->playCue(NameId("once"), true, 0), nullptr);
    EXPECT_EQ(manager_->playCue(NameId("once"), true, 0), nullptr);
    EXPECT_NE(manager_->playCue(NameId("once"), false, 0), nullptr);
    EXPECT_EQ(manager_->getActiveCues().size(), 2u);
    // A second template of the same name is refused.
    RefHandle<SoundCue> twin = makeRef<SoundCue>(NameId("once"));
    EXPECT_FALSE(manager_->addCue(twin.get()));
    // The refused cue must not be tied to a manager that does not hold it.
    EXPECT_EQ(twin->getManager(), nullptr);
}

// Each time a variant ends, a looping cue picks another at random or in some order, and the log
// must not show the same id twice in a row. With two variants this means strict alternation.
TEST_F(SoundManagerTest, LoopingCueNeverRepeatsAVariant) {
    for (int variants : {2, 3, 5}) {
        SCOPED_TRACE(variants);
        // The log is shared by the whole test, so it is emptied before each count of variants;
        // otherwise ids from the last round would be counted too.
        log_->clear();
        const std::string name = "loop" + std::to_string(variants);
        addCue(name.c_str(), 1, variants, true);
        SoundCue* cue = manager_->playCue(NameId(stringc(name.c_str())), false, 0);
        ASSERT_NE(cue, nullptr);
        for (int i = 0; i < 300; ++i) {
            // Ending the source alone does nothing yet: the next variant is picked during the
            // update that follows.
            currentOf(cue)->finish();
            step(10);
            // An assertion rather than an expectation, because the next round uses this source
            // without a null check.
            ASSERT_NE(cue->getCurrentSource(), nullptr);
        }
        std::vector<int> seen(variants, 0);
        for (size_t i = 0; i < log_->size(); ++i) {
            ++seen[(*log_)[i]];
            if (i > 0) {
                ASSERT_NE((*log_)[i], (*log_)[i - 1]) << "at pick " << i;
            }
        }
        // Not repeating is not enough: two out of five variants could alternate forever, so each
        // must have been heard at least once.
        for (int count : seen) EXPECT_GT(count, 0);
        manager_->stopGroup(1);
        step(1);
    }
}

TEST_F(SoundManagerTest, FinishedEventGoesToTheCueAndTrackedOnesToTheDevice) {
    // The device fetched here is given back by releaseDevice at the end.
    EngineDevice* device = getDevice();
    ASSERT_NE(device, nullptr);
    EventCounter listener;
    ASSERT_TRUE(device->addListener(&listener, 5));

    SoundCue* tracked = addCue("tracked", 1);
    // Set on the template before playing, so the instance made from it inherits the setting.
    tracked->setTrackPlayStates(true);
    addCue("quiet", 1);
    for (const char* name : {"quiet", "tracked"}) {
        SCOPED_TRACE(name);
        // The listener stays registered over both rows, so only the difference belongs to this
        // row. The cue's own counter is new each time.
        const int before = listener.finished;
        SoundCue* cue = manager_->playCue(NameId(name), false, 0);
        ASSERT_NE(cue, nullptr);
        EventCounter own;
        cue->addPreHandler(&own);
        step(10);
        EXPECT_EQ(own.finished, 0);
        currentOf(cue)->finish();
        step(10);
        EXPECT_EQ(own.finished, 1);
        EXPECT_EQ(listener.finished - before, std::string(name) == "tracked" ? 1 : 0);
    }
    // The listener is a local object, so it has to be taken off the device before it goes out of
    // scope.
    device->removeListener(&listener);
    releaseDevice();
}

// The handler runs inside the manager's update and there adds an instance, stops another and
// removes a whole group, so the walk over the active cues must cope with a list that changes under
// it.
TEST_F(SoundManagerTest, FinishedHandlersMayChangeTheActiveList) {
    addCue("trigger", 1);
    addCue("next", 1);
    addCue("victim", 2);
    addCue("doomed", 3);
    SoundCue* trigger = manager_->playCue(NameId("trigger"), false, 0);
    SoundCue* victim = manager_->playCue(NameId("victim"), false, 0);
    manager_->playCue(NameId("doomed"), false, 0);
    ASSERT_NE(trigger, nullptr);
    ASSERT_NE(victim, nullptr);

    EventCounter onTrigger;
    onTrigger.onFinished = [this](SoundCue*) {
        EXPECT_NE(manager_->playCue(NameId("next"), false, 0), nullptr);
        manager_->stopCue(NameId("victim"), 0);
        manager_->removeGroupCues(3);
    };
    EventCounter onVictim;
    trigger->addPreHandler(&onTrigger);
    victim->addPreHandler(&onVictim);

    currentOf(trigger)->finish();
    step(10);
    EXPECT_EQ(onTrigger.finished, 1);
    // The victim's event may come in the same update as the stop or in the next, so it is checked
    // only after a second one.
    step(10);
    EXPECT_EQ(onVictim.finished, 1);
    ASSERT_EQ(manager_->getActiveCues().size(), 1u);
    EXPECT_EQ(manager_->getActiveCues()[0]->getName(), NameId("next"));
    EXPECT_EQ(manager_->getTemplate(NameId("doomed")), nullptr);
    // Checked again after the second update: a cue must report its end just once.
    EXPECT_EQ(onTrigger.finished, 1);
}

TEST_F(SoundManagerTest, RemoveGroupCuesForgetsTemplatesAndInstances) {
    SoundCue* keep = addCue("keep", 1);
    // The extra reference keeps the cue alive after the manager lets it go, so its cleared manager
    // pointer can still be read.
    RefHandle<SoundCue> gone = RefHandle<SoundCue>::share(addCue("gone", 2));
    manager_->playCue(NameId("keep"), false, 0);
    manager_->playCue(NameId("gone"), false, 0);
    manager_->removeGroupCues(2);
    EXPECT_EQ(gone->getManager(), nullptr);
    EXPECT_EQ(keep->getManager(), manager_.get());
    EXPECT_FALSE(manager_->isGroupPlaying(2));
    EXPECT_TRUE(manager_->isGroupPlaying(1));
    EXPECT_EQ(manager_->getTemplateCount(), 1u);
}

TEST_F(SoundManagerTest, DriverEventsReplaceTheDriver) {
    RefHandle<CEventDeviceAudioDriverDestroyed> destroyed = makeRef<CEventDeviceAudioDriverDestroyed>();
    // The manager must drop its driver pointer on this event, and returns false so that others see
    // the event too.
    EXPECT_FALSE(manager_->handleEvent(destroyed.get()));
    EXPECT_EQ(manager_->getAudioDriver(), nullptr);
    RefHandle<CNullAudioDriver> other = makeRef<CNullAudioDriver>(nullptr, nullptr);
    RefHandle<CEventDeviceAudioDriverCreated> created = makeRef<CEventDeviceAudioDriverCreated>(other.get());
    EXPECT_FALSE(manager_->handleEvent(created.get()));
    EXPECT_EQ(manager_->getAudioDriver(), other.get());
}

// ---- Sound packs ----

const char* const kPack = R"(<?xml version="1.0"?>
<SoundPack>
  <SoundCue Name="Click" GroupID="1" Vol="0.5" TrackPlayStates="true">
    <Sound Filename="click1.ogg"/>
    <Sound Filename="click2.ogg"/>
  </SoundCue>
  <SoundCue Name="Silent" GroupID="2"/>
  <SoundCue Name="Music" GroupID="0" Loop="true" StreamingType="2">
    <Sound Filename="music.ogg"/>
  </SoundCue>
  <SoundCue Name="Speech" GroupID="3" Loop="yes" StreamingType="1">
    <Sound Filename="speech.ogg"/>
  </SoundCue>
</SoundPack>
<SoundCue Name="Outside"/>
)";

TEST(SoundPackTest, ReadsCuesAndSetsTheThresholdWhileTheirSoundsLoad) {
    RefHandle<CNullAudioDriver> driver = makeRef<CNullAudioDriver>(nullptr, nullptr);
    // A value that differs from both special thresholds, so the checks can tell an untouched
    // setting from one the pack has changed.
    driver->setStreamingThreshold(1000);
    SoundContent content(driver.get());
    RefHandle<SoundPack> pack = makeRef<SoundPack>(makeContentKey(&content, u"sounds/SoundPack.xml"));
    RefHandle<XmlReader> reader = test::xmlReaderFor(kPack);
    pack->readXml(reader.get(), driver.get());

    const auto& cues = pack->getCues();
    // The file has five cue elements, but the one after the closing SoundPack tag must not be
    // read.
    ASSERT_EQ(cues.size(), 4u);
    struct Expect {
        const char* name;
        s32 group;
        f32 volume;
        bool loop;
        bool track;
        u32 variants;
    };
    // Loop="yes" counts as false, since only "true" is taken as true. A missing volume is 1.0, and
    // a cue without sounds is still listed.
    const Expect expected[] = {
        {"Click", 1, 0.5f, false, true, 2},
        {"Silent", 2, 1.0f, false, false, 0},
        {"Music", 0, 1.0f, true, false, 1},
        {"Speech", 3, 1.0f, false, false, 1},
    };
    for (u32 i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(cues[i]->getName(), NameId(expected[i].name));
        EXPECT_EQ(cues[i]->getGroup(), expected[i].group);
        EXPECT_FLOAT_EQ(cues[i]->getVolume(), expected[i].volume);
        EXPECT_EQ(cues[i]->getLoop(), expected[i].loop);
        EXPECT_EQ(cues[i]->getTrackPlayStates(), expected[i].track);
        EXPECT_EQ(cues[i]->getVariants().size(), expected[i].variants);
    }
    ASSERT_EQ(content.loads.size(), 4u);
    EXPECT_EQ(content.loads[0].name, "click1.ogg");
    EXPECT_EQ(content.loads[0].threshold, 1000u);
    EXPECT_EQ(content.loads[2].name, "music.ogg");
    // StreamingType 2 raises the threshold to the maximum while the cue's sound loads and type 1
    // lowers it to 0. A cue without the attribute loads with the driver's own 1000.
    EXPECT_EQ(content.loads[2].threshold, 0xFFFFFFFFu);
    EXPECT_EQ(content.loads[3].name, "speech.ogg");
    EXPECT_EQ(content.loads[3].threshold, 0u);
    // The driver's own setting must be back once the pack is read, or it would affect sounds
    // loaded later.
    EXPECT_EQ(driver->getStreamingThreshold(), 1000u);

    RefHandle<SoundManager> manager = makeRef<SoundManager>(driver.get());
    pack->registerCues(manager.get());
    EXPECT_EQ(manager->getTemplateCount(), 4u);
    EXPECT_NE(manager->playCue(NameId("Click"), false, 0), nullptr);
    EXPECT_EQ(manager->playCue(NameId("Silent"), false, 0), nullptr);
}

TEST(SoundPackTest, WithoutADriverNoSoundLoads) {
    RefHandle<CNullAudioDriver> driver = makeRef<CNullAudioDriver>(nullptr, nullptr);
    SoundContent content(driver.get());
    RefHandle<SoundPack> pack = makeRef<SoundPack>(makeContentKey(&content, u"pack.xml"));
    RefHandle<XmlReader> reader = test::xmlReaderFor(kPack);
    // Without a driver the cues and their settings are still read, but the content manager is
    // never asked for a sound.
    pack->readXml(reader.get(), nullptr);
    ASSERT_EQ(pack->getCues().size(), 4u);
    EXPECT_TRUE(content.loads.empty());
    for (const auto& cue : pack->getCues()) EXPECT_TRUE(cue->getVariants().empty());
}

TEST(SoundPackTest, SingleFileCueLoadsThroughTheContentManager) {
    RefHandle<CNullAudioDriver> driver = makeRef<CNullAudioDriver>(nullptr, nullptr);
    SoundContent content(driver.get());
    RefHandle<SoundCue> cue = makeRef<SoundCue>(&content, u"a.wav", 2, NameId("one"), driver.get());
    EXPECT_EQ(cue->getGroup(), 2);
    EXPECT_EQ(cue->getVariants().size(), 1u);
    // Same call without a driver: the cue exists but has no variant, and the load count below
    // stays at 1.
    RefHandle<SoundCue> none = makeRef<SoundCue>(&content, u"b.wav", 2, NameId("two"), nullptr);
    EXPECT_TRUE(none->getVariants().empty());
    EXPECT_EQ(content.loads.size(), 1u);
}

TEST(NullAudioDriverTest, MakesNothing) {
    RefHandle<CFileSystem> fileSystem = makeRef<CFileSystem>();
    RefHandle<CSoundLoaderManager> loaders = makeRef<CSoundLoaderManager>();
    RefHandle<CNullAudioDriver> driver = makeRef<CNullAudioDriver>(fileSystem.get(), loaders.get());
    EXPECT_EQ(driver->getName(), stringc("Null audio device"));
    EXPECT_FALSE(driver->isActive());
    EXPECT_EQ(driver->getStreamingThreshold(), kDefaultStreamingThreshold);
    u8 bytes[16] = {'R', 'I', 'F', 'F'};
    // The bytes are on the stack, so the last argument is false: the file must not try to free
    // them.
    RefHandle<MemoryFile> file = makeRef<MemoryFile>(bytes, 16, stringw(u"a.wav"), false);
    EXPECT_FALSE(driver->createSound(file.get(), ResourceKey()));
    EXPECT_FALSE(driver->createSoundFromFile(u"/nonexistent/a.wav", ResourceKey()));
    RefHandle<CEventSystemFlowUpdate> update = makeRef<CEventSystemFlowUpdate>(30u);
    EXPECT_FALSE(driver->handleEvent(update.get()));
}

TEST(AudioFactoriesTest, TheDeviceMakesTheNullDriverAndTheSoundManager) {
    // The factory tables are shared by the whole process, so they are saved here and put back at
    // the end. Otherwise later tests would get the factories registered here.
    const Win32DriverFactories savedDrivers = win32DriverFactories();
    const auto savedSoundManager = deviceFactories().soundManager;
    registerAudioFactories();
    EngineDevice* device = getDevice();
    ASSERT_NE(device, nullptr);
    Win32DriverFactories::MadeAudioDriver made = win32DriverFactories().nullAudio(*device);
    ASSERT_TRUE(made.driver);
    EXPECT_EQ(made.name, stringc("Null audio device"));
    // The driver comes with its event receiver, which is what lets it be connected to the device's
    // events.
    EXPECT_NE(made.driver.receiver(), nullptr);
    EXPECT_NE(getSoundLoaderManager(), nullptr);
    ComponentRef<SoundManager> manager = deviceFactories().soundManager(*device);
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager.get()->getAudioDriver(), device->getAudioDriver());
    // The manager needs both categories: Device for the driver being created or destroyed, System
    // for the updates that move its fades.
    EXPECT_EQ(manager.receiver()->categoryMask, EventCategory::Device | EventCategory::System);
    win32DriverFactories() = savedDrivers;
    deviceFactories().soundManager = savedSoundManager;
    releaseDevice();
}

}  // namespace
}  // namespace kyr
