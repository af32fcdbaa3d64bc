// A sound pack loaded as content over the OpenAL driver on a loopback
// device: its WAV sounds become real sources through the 'isnd' processor,
// and its cue is heard when the sound manager plays it.
#include "engine/audio/openal_driver.h"
#include "engine/audio/sound_manager.h"
#include "engine/audio/sound_pack.h"
#include "engine/core/file_system.h"
#include "engine/core/text_convert.h"
#include "engine/nodes/sound_processors.h"
#include "engine/scene/content_manager.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_files.h"

#include <AL/alext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kyr {
namespace {

constexpr ALCint kOutputRate = 44100;
constexpr u32 kStepMs = 30;
constexpr s32 kStepFrames = kOutputRate * static_cast<s32>(kStepMs) / 1000;

TEST(SoundContentAudioTest, APackLoadedAsContentIsHeard) {
    if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") != ALC_TRUE) {
        GTEST_SKIP() << "OpenAL has no loopback device (ALC_SOFT_loopback)";
    }
    auto openLoopback =
        reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    ALCdevice* device = openLoopback ? openLoopback(nullptr) : nullptr;
    if (!device || !render) GTEST_SKIP() << "the OpenAL loopback device could not be opened";
    RefHandle<CFileSystem> fileSystem = makeRef<CFileSystem>();
    RefHandle<CSoundLoaderManager> loaders = makeRef<CSoundLoaderManager>();
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY, kOutputRate, 0};
    RefHandle<COpenALAudioDriver> driver =
        COpenALAudioDriver::createOnDevice(device, attributes, 0, fileSystem.get(), loaders.get());
    if (!driver) GTEST_SKIP() << "no OpenAL context on the loopback device";

    test::TempDir dir;
    dir.write("sounds/tone.wav", test::sineWav(22050, 22050, 0.5));
    dir.write("sounds/SoundPack.xml",
              "<SoundPack>\n<SoundCue Name=\"Tone\" GroupID=\"0\">\n<Sound Filename=\"tone.wav\"/>\n</SoundCue>\n"
              "</SoundPack>\n");
    ASSERT_NE(fileSystem->addArchive(fromUtf8(dir.path().string().c_str()), ""), nullptr);
    installSoundContentProcessors();
    RefHandle<CContentProcessorsManager> processors =
        makeRef<CContentProcessorsManager>(nullptr, driver.get(), fileSystem.get(), nullptr);
    RefHandle<CContentManager> content = makeRef<CContentManager>(nullptr, fileSystem.get(), processors.get());

    RefHandle<Resource> loaded = content->get(kContentSoundPack, u"sounds/SoundPack.xml", false);
    auto* pack = dynamic_cast<SoundPack*>(loaded.get());
    ASSERT_NE(pack, nullptr);
    ASSERT_EQ(pack->getCues().size(), 1u);
    ASSERT_EQ(pack->getCues()[0]->getVariants().size(), 1u);
    EXPECT_EQ(content->getCachedCount(kContentSound), 1u);

    RefHandle<SoundManager> sounds = makeRef<SoundManager>(driver.get());
    pack->registerCues(sounds.get());
    ASSERT_NE(sounds->playCue(NameId("Tone"), false, 0), nullptr);
    f32 loudest = 0.0f;
    RefHandle<CEventSystemFlowUpdate> update = makeRef<CEventSystemFlowUpdate>(kStepMs);
    for (u32 t = 0; t < 300; t += kStepMs) {
        (void)sounds->handleEvent(update.get());
        (void)driver->handleEvent(update.get());
        std::vector<f32> mix(static_cast<size_t>(kStepFrames) * 2);
        render(driver->getALDevice(), mix.data(), kStepFrames);
        for (f32 sample : mix) loudest = std::max(loudest, std::abs(sample));
    }
    EXPECT_GT(loudest, 0.1f);
    sounds->stopGroup(-1);
    sounds = nullptr;
    loaded = nullptr;
    content = nullptr;
    processors = nullptr;
    resetStockProcessorMakers();
}

}  // namespace
}  // namespace kyr
