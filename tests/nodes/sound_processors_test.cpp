// Sounds and sound packs as content: generated WAV files made into sounds by
// the audio driver the 'isnd' processor holds, the cache dropped with the
// driver and refilled from the next one, and packs whose cues load their
// sounds relative to the pack.
#include "engine/audio/audio_factories.h"
#include "engine/audio/null_audio_driver.h"
#include "engine/audio/sound_manager.h"
#include "engine/audio/sound_pack.h"
#include "engine/core/engine_events.h"
#include "engine/core/file_system.h"
#include "engine/core/text_convert.h"
#include "engine/nodes/sound_processors.h"
#include "engine/scene/content_manager.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kyr {
namespace {

// Only the pointer reaches the conversion, so the text must be UTF-8 without an embedded zero,
// which would cut it short.
stringw wide(const std::string& text) { return fromUtf8(text.c_str()); }

// A mono 16-bit PCM WAV file of the given frames, a rising ramp.
std::string makeWav(u32 frames, u32 rate) {
    std::string data;
    for (u32 i = 0; i < frames; ++i) {
        // The ramp wraps to stay within 16 bits: frame 675 gives 65475, while frame 676 would give
        // 65572 and becomes 36.
        const u32 sample = (i * 97) & 0xFFFF;
        // WAV keeps PCM samples little-endian, so the low byte goes first: frame 3 is 291, or
        // 0x123, stored as 0x23 and then 0x01.
        data.push_back(static_cast<char>(sample & 0xFF));
        data.push_back(static_cast<char>(sample >> 8));
    }
    return test::monoWav(data, rate);
}

// A decoded sound that does not sound: what the driver read is kept.
class DecodedSound : public SoundSource {
public:
    DecodedSound(const ResourceKey& key, s32 frames, s32 rate)
        : SoundSource(key, kContentFlagShared), frames(frames), rate(rate) {}
    // Builds a separate object with the same key and numbers, so a clone never compares equal to
    // its source by address.
    RefHandle<Resource> clone() const override { return makeRef<DecodedSound>(getResourceKey(), frames, rate); }
    s32 getState() override { return SoundState::Stopped; }
    bool play() override { return true; }
    void stop() override {}
    void setPaused(bool) override {}
    f32 getVolume() const override { return 1.0f; }
    void setVolume(f32) override {}
    bool getLooping() const override { return false; }
    void setLooping(bool) override {}

    const s32 frames;
    const s32 rate;
};

// The null driver's state and names, but sounds made from the file through
// the sound loaders, as a real driver would.
class DecodingDriver : public CNullAudioDriver {
public:
    // The base gets null for the file system and the loader manager, so createSound has to fetch
    // the loaders from the engine-wide getter.
    DecodingDriver() : CNullAudioDriver(nullptr, nullptr) {}
    RefHandle<SoundSource> createSound(IInputFile* file, const ResourceKey& key) override {
        // Counted before the decoding, so a refused file raises the number as well. Tests that
        // expect an exact count read it before they ask for a broken file.
        ++made;
        RefHandle<SoundDecoder> decoder = kyr::getSoundLoaderManager()->createDecoder(file, key);
        if (!decoder) return nullptr;
        return makeRef<DecodedSound>(key, decoder->getFrames(), decoder->getSampleRate());
    }
    int made = 0;
};

// Wires a file system, a processor registry and a content manager over a temporary directory.
// Members are destroyed in reverse order, so the manager goes before the registry, file system and
// driver it was built from, and the directory goes last.
class SoundContentTest : public ::testing::Test {
protected:
    SoundContentTest() {
        // The makers are process-wide state: they are installed before the registry is created and
        // reset in the destructor, so that later tests don't inherit them.
        installSoundContentProcessors();
        fileSystem_ = makeRef<CFileSystem>();
        // The registry starts out with the driver, which is why tests can load sounds without
        // first delivering a driver-created event.
        processors_ = makeRef<CContentProcessorsManager>(nullptr, driver_.get(), fileSystem_.get(), nullptr);
        manager_ = makeRef<CContentManager>(nullptr, fileSystem_.get(), processors_.get());
        // Each valid file has its own frame count (800, 1600 or 100), so a test can tell from the
        // frames alone which file a sound came from.
        dir_.write("sounds/birds.wav", makeWav(800, 8000));
        dir_.write("sounds/wind.wav", makeWav(1600, 16000));
        dir_.write("sounds/fx/click.wav", makeWav(100, 8000));
        dir_.write("sounds/noise.wav", "RIFF but not really a sound");
        // Sound names here are relative to the directory of the pack. No file is written for
        // gone.wav, so the first cue names three sounds of which two can load.
        dir_.write("sounds/SoundPack.xml",
                   "<?xml version=\"1.0\"?>\n<SoundPack>\n"
                   "<SoundCue Name=\"Ambience\" GroupID=\"0\" Loop=\"true\">\n"
                   "<Sound Filename=\"birds.wav\"/>\n<Sound Filename=\"wind.wav\"/>\n<Sound Filename=\"gone.wav\"/>\n"
                   "</SoundCue>\n"
                   "<SoundCue Name=\"Click\" GroupID=\"2\" Vol=\"0.5\">\n"
                   "<Sound Filename=\"fx/click.wav\"/>\n</SoundCue>\n"
                   "</SoundPack>\n");
        dir_.write("out/.keep", "");
        // Mounting the directory lets content names such as "sounds/birds.wav" resolve. EXPECT is
        // used because the ASSERT macros return from the function, which a constructor doesn't
        // allow.
        EXPECT_NE(fileSystem_->addArchive(wide(dir_.path().string()), ""), nullptr);
    }
    ~SoundContentTest() override { resetStockProcessorMakers(); }

    // Gives null both when loading fails and when the content is of another class, since the cast
    // covers both. The typed handle is made while the untyped one still holds the object.
    template <class T>
    RefHandle<T> get(u32 type, const char* name) {
        RefHandle<Resource> content = manager_->get(type, wide(name), false);
        return RefHandle<T>::share(dynamic_cast<T*>(content.get()));
    }
    // Takes a plain pointer, so the caller's handle must keep the event alive until both routes
    // have run.
    void deliver(CEvent* event) {
        // As the device does: the registry first, the content manager later.
        (void)processors_->route(RouteMode::SelfThenChildren, event);
        (void)manager_->route(RouteMode::SelfThenChildren, event);
    }

    test::TempDir dir_;
    RefHandle<DecodingDriver> driver_ = makeRef<DecodingDriver>();
    RefHandle<CFileSystem> fileSystem_;
    RefHandle<CContentProcessorsManager> processors_;
    RefHandle<CContentManager> manager_;
};

TEST_F(SoundContentTest, AWavFileBecomesASoundOfTheHeldDriver) {
    RefHandle<DecodedSound> birds = get<DecodedSound>(kContentSound, "sounds/birds.wav");
    ASSERT_TRUE(birds);
    // Both numbers come out of the WAV header and data by way of the decoder, and match
    // makeWav(800, 8000).
    EXPECT_EQ(birds->frames, 800);
    EXPECT_EQ(birds->rate, 8000);
    EXPECT_NE(toUtf8(birds->getResourceKey().name()).find("birds.wav"), std::string::npos);
    // Shared: the same sound again, not loaded twice.
    EXPECT_EQ(get<DecodedSound>(kContentSound, "sounds/birds.wav").get(), birds.get());
    // Two requests but one creation: the second was answered from the cache.
    EXPECT_EQ(driver_->made, 1);
    // A file that exists but can't be decoded and a name with no file behind it both end as null.
    EXPECT_FALSE(get<DecodedSound>(kContentSound, "sounds/noise.wav"));
    EXPECT_FALSE(get<DecodedSound>(kContentSound, "sounds/none.wav"));

    auto* processor = dynamic_cast<SoundProcessor*>(processors_->getProcessor(kContentSound));
    ASSERT_NE(processor, nullptr);
    EXPECT_EQ(processor->getPriority(), 1);
    EXPECT_FALSE(processor->save(manager_.get(), birds.get(), nullptr, nullptr));
}

TEST_F(SoundContentTest, TheCacheGoesWithTheDriverAndRefillsFromTheNextOne) {
    // This handle is held to the end of the test. It keeps the old sound's memory in use, so the
    // address comparison further down can't be fooled by a new object placed at the same spot.
    RefHandle<DecodedSound> first = get<DecodedSound>(kContentSound, "sounds/wind.wav");
    ASSERT_TRUE(first);
    EXPECT_EQ(manager_->getCachedCount(kContentSound), 1u);

    RefHandle<CEvent> destroyed = makeRef<CEventDeviceAudioDriverDestroyed>();
    deliver(destroyed.get());
    EXPECT_EQ(manager_->getCachedCount(kContentSound), 0u);
    EXPECT_FALSE(get<DecodedSound>(kContentSound, "sounds/wind.wav")) << "no driver, no sounds";

    RefHandle<DecodingDriver> next = makeRef<DecodingDriver>();
    RefHandle<CEvent> created = makeRef<CEventDeviceAudioDriverCreated>(next.get());
    deliver(created.get());
    RefHandle<DecodedSound> again = get<DecodedSound>(kContentSound, "sounds/wind.wav");
    ASSERT_TRUE(again);
    EXPECT_NE(again.get(), first.get());
    // The counter belongs to the new driver and started at zero, so the reload really went through
    // it.
    EXPECT_EQ(next->made, 1);
    EXPECT_EQ(again->frames, 1600);

    // The silent driver makes no sounds at all.
    RefHandle<CNullAudioDriver> silent = makeRef<CNullAudioDriver>(fileSystem_.get(), getSoundLoaderManager());
    RefHandle<CEvent> silentCreated = makeRef<CEventDeviceAudioDriverCreated>(silent.get());
    // The same event object is delivered a second time, to drop the sound made by the second
    // driver. Were it still cached, the silent driver's null result wouldn't show.
    deliver(destroyed.get());
    deliver(silentCreated.get());
    EXPECT_FALSE(get<DecodedSound>(kContentSound, "sounds/wind.wav"));
}

TEST_F(SoundContentTest, APackLoadsItsCuesSoundsBesideItself) {
    RefHandle<SoundPack> pack = get<SoundPack>(kContentSoundPack, "sounds/SoundPack.xml");
    ASSERT_TRUE(pack);
    ASSERT_EQ(pack->getCues().size(), 2u);
    // Cues keep the order of the file. The plain pointers stay valid only while the pack is held.
    SoundCue* ambience = pack->getCues()[0].get();
    EXPECT_EQ(ambience->getName(), NameId("Ambience"));
    EXPECT_TRUE(ambience->getLoop());
    ASSERT_EQ(ambience->getVariants().size(), 2u) << "the missing file is left out";
    // The cast relies on DecodingDriver being the maker of these sounds. With 1600 frames, the
    // second variant is wind.wav, so file order holds here too.
    EXPECT_EQ(static_cast<DecodedSound*>(ambience->getVariants()[1].get())->frames, 1600);
    SoundCue* click = pack->getCues()[1].get();
    EXPECT_EQ(click->getGroup(), 2);
    ASSERT_EQ(click->getVariants().size(), 1u);
    // The 100 frames show that "fx/click.wav" was found below the pack's own directory, as
    // "sounds/fx/click.wav".
    EXPECT_EQ(static_cast<DecodedSound*>(click->getVariants()[0].get())->frames, 100);
    EXPECT_EQ(get<SoundPack>(kContentSoundPack, "sounds/SoundPack.xml").get(), pack.get()) << "shared";

    RefHandle<SoundManager> sounds = makeRef<SoundManager>(driver_.get());
    pack->registerCues(sounds.get());
    EXPECT_EQ(sounds->getTemplateCount(), 2u);

    // Packs are not saved: the result is false and an existing file stays
    // as it was.
    dir_.write("out/pack.xml", "<SoundPack/>");
    EXPECT_FALSE(manager_->save(kContentSoundPack, pack.get(), wide(dir_.file("out/pack.xml")), nullptr));
    EXPECT_EQ(dir_.read("out/pack.xml"), "<SoundPack/>");
    // A refused save must not leave an empty file behind either, so a name that doesn't exist yet
    // is tried as well.
    EXPECT_FALSE(manager_->save(kContentSoundPack, pack.get(), wide(dir_.file("out/new.xml")), nullptr));
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "out/new.xml"));
}

// The pack itself needs no driver: its XML still yields both cues, only their variant lists stay
// empty.
TEST_F(SoundContentTest, WithoutADriverAPackHasCuesButNoSounds) {
    RefHandle<CEvent> destroyed = makeRef<CEventDeviceAudioDriverDestroyed>();
    deliver(destroyed.get());
    RefHandle<SoundPack> pack = get<SoundPack>(kContentSoundPack, "sounds/SoundPack.xml");
    ASSERT_TRUE(pack);
    ASSERT_EQ(pack->getCues().size(), 2u);
    EXPECT_TRUE(pack->getCues()[0]->getVariants().empty());
    // The fixture's driver still exists here, so zero shows that it was not asked again after the
    // event.
    EXPECT_EQ(driver_->made, 0);
}

}  // namespace
}  // namespace kyr
