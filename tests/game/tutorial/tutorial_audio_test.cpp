// The tutorial's voice heard for real: the kept sound pack's cue over a
// short Vorbis file made by oggenc when the test runs, played through the
// OpenAL driver on OpenAL Soft's null device. With automatic advance the
// hint ends "SpeechSoundStopDelay" after the cue has finished.
#include "engine/audio/sound_pack.h"
#include "engine/device/engine_device.h"
#include "engine/scene/content_manager.h"
#include "tests/game/tutorial/tutorial_rig.h"
#include "tests/support/wav_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace game::test {
namespace {

TEST(TutorialVoiceAudioTest, AVoicedHintEndsTheStopDelayAfterItsCueIsHeardToTheEnd) {
    if (std::system("oggenc --version > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "oggenc (scripts/install-deps.sh) is needed to make the voice";
    }
    // No sound card here: OpenAL Soft's null device plays in real time.
    setenv("ALSOFT_DRIVERS", "null", 0);
    TutorialRig rig;
    ASSERT_TRUE(rig.start(false));
    // 0.3 s of voice.
    rig.dir().write("sounds/voice.wav", kyr::test::sineWav(6615, 22050, 0.4));
    const std::string command = "oggenc -Q -o '" + rig.dir().file("sounds/Hint_Voice.ogg") + "' '" +
                                rig.dir().file("sounds/voice.wav") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    EngineDevice* device = rig.context()->device();
    if (!device->setAudioParameters({AudioDriverType::OpenAL, 0})) {
        GTEST_SKIP() << "no OpenAL device could be opened";
    }
    RefHandle<Resource> loaded =
        rig.context()->app()->content()->get(kContentSoundPack, stringw(u"sounds/SoundPack.xml"), false);
    auto* pack = dynamic_cast<SoundPack*>(loaded.get());
    ASSERT_NE(pack, nullptr);
    ASSERT_EQ(pack->getCues().size(), 1u);
    ASSERT_EQ(pack->getCues()[0]->getVariants().size(), 1u) << "the voice did not load";
    EXPECT_TRUE(pack->getCues()[0]->getTrackPlayStates());
    pack->registerCues(rig.sounds());

    RefHandle<TutorialController> c = rig.controller("Voice.xml");
    c->voiceEnabled = true;
    c->autoAdvance = true;
    c->start(0);
    EXPECT_TRUE(c->update(200));
    ASSERT_NE(c->voiceCue(), nullptr) << "the voice cue did not start";
    EXPECT_EQ(c->voiceCue()->getPlayState(), SoundState::Playing);

    // Frames go by in real time until the driver reports the sound over.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (c->voiceStopCountdown() < 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        rig.step(20);
        EXPECT_EQ(c->hintIndex(), 0);
    }
    ASSERT_EQ(c->voiceStopCountdown(), 500) << "the end of the voice never came";
    EXPECT_EQ(c->voiceCue()->getPlayState(), 0);
    EXPECT_TRUE(c->update(490));
    EXPECT_EQ(c->hintIndex(), 0);
    EXPECT_TRUE(c->update(10));
    EXPECT_EQ(c->hintIndex(), 1);

    // The next hint waits for its click although its voice ends too.
    EXPECT_TRUE(c->update(200));
    ASSERT_NE(c->voiceCue(), nullptr);
    const auto second = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (c->voiceStopCountdown() < 0 && std::chrono::steady_clock::now() < second) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        rig.step(20);
    }
    EXPECT_TRUE(c->update(1000));
    EXPECT_EQ(c->hintIndex(), 1);
    c->stop();
    c = nullptr;
    rig.sounds()->stopGroup(-1);
}

}  // namespace
}  // namespace game::test
