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
#include "tests/support/openal_loopback.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kyr {
namespace {

// Goes the whole way from files on disk to samples: archive, content manager, pack, cues, sound
// manager and the mixed output, whose peak decides.
TEST(SoundContentAudioTest, APackLoadedAsContentIsHeard) {
    test::OpenALLoopback loopback;
    std::string why;
    // Where no loopback device can be opened, the test is skipped with the reason instead of
    // failing.
    if (!loopback.open(0, &why)) GTEST_SKIP() << why;
    CFileSystem* fileSystem = loopback.fileSystem();
    const RefHandle<COpenALAudioDriver>& driver = loopback.driver();

    test::TempDir dir;
    dir.write("sounds/tone.wav", test::sineWav(22050, 22050, 0.5));
    // The pack names its sound as plain "tone.wav" although it lies in "sounds", so the name has
    // to be resolved beside the pack file.
    dir.write("sounds/SoundPack.xml",
              "<SoundPack>\n<SoundCue Name=\"Tone\" GroupID=\"0\">\n<Sound Filename=\"tone.wav\"/>\n</SoundCue>\n"
              "</SoundPack>\n");
    ASSERT_NE(fileSystem->addArchive(fromUtf8(dir.path().string().c_str()), ""), nullptr);
    // The makers are installed before the processors manager is created, so that it can be built
    // with the sound ones.
    installSoundContentProcessors();
    RefHandle<CContentProcessorsManager> processors =
        makeRef<CContentProcessorsManager>(nullptr, driver.get(), fileSystem, nullptr);
    RefHandle<CContentManager> content = makeRef<CContentManager>(nullptr, fileSystem, processors.get());

    RefHandle<Resource> loaded = content->get(kContentSoundPack, u"sounds/SoundPack.xml", false);
    auto* pack = dynamic_cast<SoundPack*>(loaded.get());
    ASSERT_NE(pack, nullptr);
    ASSERT_EQ(pack->getCues().size(), 1u);
    ASSERT_EQ(pack->getCues()[0]->getVariants().size(), 1u);
    // Loading the pack must also have put its sound into the cache as content of its own.
    EXPECT_EQ(content->getCachedCount(kContentSound), 1u);

    RefHandle<SoundManager> sounds = makeRef<SoundManager>(driver.get());
    pack->registerCues(sounds.get());
    ASSERT_NE(sounds->playCue(NameId("Tone"), false, 0), nullptr);
    f32 loudest = 0.0f;
    // The sound manager is passed along so that it is updated while the output is rendered; the
    // loudest absolute sample is kept.
    for (f32 sample : loopback.play(300, sounds.get())) loudest = std::max(loudest, std::abs(sample));
    EXPECT_GT(loudest, 0.1f);
    // The cue is stopped first, then everything that uses the driver is released before the
    // loopback, declared first, closes at the end of the scope.
    sounds->stopGroup(-1);
    sounds = nullptr;
    loaded = nullptr;
    content = nullptr;
    processors = nullptr;
    // The makers are shared by the whole process, so they are put back for the tests that follow.
    resetStockProcessorMakers();
}

}  // namespace
}  // namespace kyr
