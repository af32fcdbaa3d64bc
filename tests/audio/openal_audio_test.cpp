// The OpenAL driver on a loopback device, whose mix the test renders itself:
// cues from a sound pack are heard at their pitch, loops stream without a
// gap, the threshold picks static or streamed sounds, and the pools run out
// cleanly.
#include "engine/audio/openal_driver.h"
#include "engine/audio/openal_sounds.h"
#include "engine/audio/sound_manager.h"
#include "engine/audio/sound_pack.h"
#include "engine/audio/wav_decoder.h"
#include "engine/core/file_system.h"
#include "engine/core/text_convert.h"
#include "engine/core/xml_reader.h"
#include "tests/support/log_capture.h"
#include "tests/support/memory_sound.h"
#include "tests/support/openal_loopback.h"
#include "tests/support/temp_dir.h"

#include <AL/alext.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace kyr {
namespace {

constexpr ALCint kOutputRate = test::kLoopbackRate;
constexpr u32 kStepMs = test::kLoopbackStepMs;
constexpr s32 kStepFrames = test::kLoopbackStepFrames;
constexpr f64 kPi = 3.14159265358979323846;

// A mono 16-bit sine of a whole number of frames.
RefHandle<test::MonoSamplesDecoder> sineDecoder(s32 frames, s32 rate, f64 frequency, f64 amplitude) {
    std::vector<s16> samples;
    for (s32 i = 0; i < frames; ++i) {
        samples.push_back(static_cast<s16>(std::lround(amplitude * 32767.0 * std::sin(2.0 * kPi * frequency * i / rate))));
    }
    return makeRef<test::MonoSamplesDecoder>(std::move(samples), rate);
}

// The WAV bytes of a sine, written by the engine's WAV writer.
std::string sineWav(s32 frames, s32 rate, f64 frequency, f64 amplitude = 0.5) {
    RefHandle<test::MonoSamplesDecoder> sine = sineDecoder(frames, rate, frequency, amplitude);
    RefHandle<CVirtualFile> out = makeRef<CVirtualFile>(u"sine.wav", 65536);
    RefHandle<WavWriter> writer = makeRef<WavWriter>();
    EXPECT_EQ(writer->write(out.get(), sine.get()), 1);
    std::string bytes(static_cast<size_t>(out->getSize()), '\0');
    EXPECT_TRUE(out->seek(0));
    EXPECT_EQ(out->read(bytes.data(), out->getSize()), out->getSize());
    return bytes;
}

RefHandle<IInputFile> memoryFile(const std::string& bytes, const char16_t* name) {
    u8* data = new u8[bytes.size() + 1];
    std::memcpy(data, bytes.data(), bytes.size());
    return makeRef<MemoryFile>(data, static_cast<s32>(bytes.size()), stringw(name), true);
}

f64 rms(const std::vector<f32>& samples, size_t from, size_t to) {
    f64 sum = 0;
    for (size_t i = from; i < to; ++i) sum += static_cast<f64>(samples[i]) * samples[i];
    return to > from ? std::sqrt(sum / static_cast<f64>(to - from)) : 0.0;
}

// The strongest frequency of a stretch of samples (Hann window, radix-2 FFT).
f64 dominantFrequency(const std::vector<f32>& samples, size_t from, size_t count, f64 rate) {
    std::vector<std::complex<f64>> a(count);
    for (size_t i = 0; i < count; ++i) {
        const f64 window = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<f64>(i) / static_cast<f64>(count - 1));
        a[i] = samples[from + i] * window;
    }
    for (size_t i = 1, j = 0; i < count; ++i) {
        size_t bit = count >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= count; len <<= 1) {
        const std::complex<f64> step = std::polar(1.0, -2.0 * kPi / static_cast<f64>(len));
        for (size_t i = 0; i < count; i += len) {
            std::complex<f64> w = 1.0;
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<f64> u = a[i + k];
                const std::complex<f64> v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
    size_t best = 1;
    for (size_t i = 1; i < count / 2; ++i) {
        if (std::abs(a[i]) > std::abs(a[best])) best = i;
    }
    return static_cast<f64>(best) * rate / static_cast<f64>(count);
}

// Opens sound content from a folder through the driver, keyed to itself.
class FolderSounds : public ContentLookup {
public:
    FolderSounds(IAudioDriver* driver, std::string folder) : driver_(driver), folder_(std::move(folder)) {}

    RefHandle<Resource> get(u32 type, const stringw& name, bool) override {
        if (type != kContentSound) return nullptr;
        const stringw path = fromUtf8((folder_ + "/" + toUtf8(name)).c_str());
        return driver_->createSoundFromFile(path, makeContentKey(this, name));
    }
    stringw relativePath(const stringw& path) const override { return path; }
    stringw absolutePath(const stringw& path) const override { return path; }

private:
    IAudioDriver* driver_;
    std::string folder_;
};

class LoopbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!loopback_.open(threadOption(), &why)) GTEST_SKIP() << why << ": audio tests cannot render";
        driver_ = loopback_.driver();
    }

    virtual u32 threadOption() const { return 0; }

    std::vector<f32> render(s32 frames) { return loopback_.render(frames); }

    // Runs the frame loop for ms (see OpenALLoopback::play) and keeps the
    // left channel.
    std::vector<f32> play(u32 ms, SoundManager* manager = nullptr) {
        const std::vector<f32> mix = loopback_.play(ms, manager);
        std::vector<f32> left;
        for (size_t i = 0; i < mix.size(); i += 2) left.push_back(mix[i]);
        return left;
    }

    RefHandle<SoundSource> soundFrom(const std::string& wav, const char16_t* name = u"sound.wav") {
        RefHandle<IInputFile> file = memoryFile(wav, name);
        return driver_->createSound(file.get(), ResourceKey(nullptr, name));
    }

    // The folder's "pack.xml", its sounds made through `content`.
    RefHandle<SoundPack> readPack(FolderSounds& content, const test::TempDir& dir) {
        RefHandle<SoundPack> pack = makeRef<SoundPack>(makeContentKey(&content, u"pack.xml"));
        RefHandle<IInputFile> packFile = makeRef<DiskReadFile>(fromUtf8(dir.file("pack.xml").c_str()));
        RefHandle<XmlReader> reader = makeRef<XmlReader>(packFile.get());
        pack->readXml(reader.get(), driver_.get());
        return pack;
    }

    test::OpenALLoopback loopback_;
    RefHandle<COpenALAudioDriver> driver_;
};

TEST_F(LoopbackTest, CuesFromASoundPackAreHeardAtTheirPitch) {
    test::TempDir dir;
    dir.write("tone.wav", sineWav(22050, 44100, 441.0));
    // 280,000 bytes decoded: above the threshold, so it streams.
    dir.write("low.wav", sineWav(140000, 22050, 220.5));
    dir.write("pack.xml", R"(<SoundPack>
  <SoundCue Name="Tone" GroupID="1"><Sound Filename="tone.wav"/></SoundCue>
  <SoundCue Name="LowStreamed" GroupID="1"><Sound Filename="low.wav"/></SoundCue>
</SoundPack>)");
    FolderSounds content(driver_.get(), dir.path().string());
    RefHandle<SoundPack> pack = readPack(content, dir);
    ASSERT_EQ(pack->getCues().size(), 2u);
    RefHandle<SoundManager> manager = makeRef<SoundManager>(driver_.get());
    pack->registerCues(manager.get());

    struct Case {
        const char* cue;
        f64 frequency;
        bool streamed;
    };
    for (const Case& c : {Case{"Tone", 441.0, false}, Case{"LowStreamed", 220.5, true}}) {
        SCOPED_TRACE(c.cue);
        SoundCue* cue = manager->playCue(NameId(c.cue), false, 0);
        ASSERT_NE(cue, nullptr);
        EXPECT_EQ(dynamic_cast<StreamedSound*>(cue->getCurrentSource()) != nullptr, c.streamed);
        const std::vector<f32> heard = play(420, manager.get());
        ASSERT_GE(heard.size(), 16384u + 2048u);
        EXPECT_GT(rms(heard, 2048, 2048 + 16384), 0.1);
        const f64 frequency = dominantFrequency(heard, 2048, 16384, kOutputRate);
        EXPECT_NEAR(frequency, c.frequency, c.frequency * 0.02);
        // The short one ends on its own, the long one when stopped; either
        // way the instance leaves the active list.
        if (c.streamed) manager->stopCue(NameId(c.cue), 0);
        (void)play(c.streamed ? 60 : 600, manager.get());
        EXPECT_FALSE(manager->isCuePlaying(NameId(c.cue)));
        EXPECT_LT(rms(play(120, manager.get()), 0, 4000), 1e-4);
    }
}

// A cue that asks for streaming (StreamingType 1) plays a stream also for a
// sound below the threshold: the copy made for each play streams as well,
// and its play position moves on as its buffers play out.
TEST_F(LoopbackTest, ACueThatStreamsPlaysAStreamedCopy) {
    test::TempDir dir;
    // 44,100 bytes decoded: far below the threshold.
    dir.write("click.wav", sineWav(22050, 22050, 300.0));
    dir.write("pack.xml", R"(<SoundPack>
  <SoundCue Name="Streamed" GroupID="1" StreamingType="1"><Sound Filename="click.wav"/></SoundCue>
  <SoundCue Name="Plain" GroupID="1"><Sound Filename="click.wav"/></SoundCue>
</SoundPack>)");
    FolderSounds content(driver_.get(), dir.path().string());
    RefHandle<SoundPack> pack = readPack(content, dir);
    ASSERT_EQ(pack->getCues().size(), 2u);
    EXPECT_EQ(driver_->getStreamingThreshold(), kDefaultStreamingThreshold) << "the cue put the threshold back";
    RefHandle<SoundManager> manager = makeRef<SoundManager>(driver_.get());
    pack->registerCues(manager.get());

    SoundCue* plain = manager->playCue(NameId("Plain"), false, 0);
    ASSERT_NE(plain, nullptr);
    EXPECT_NE(dynamic_cast<StaticSound*>(plain->getCurrentSource()), nullptr);
    manager->stopCue(NameId("Plain"), 0);

    SoundCue* cue = manager->playCue(NameId("Streamed"), false, 0);
    ASSERT_NE(cue, nullptr);
    auto* streamed = dynamic_cast<StreamedSound*>(cue->getCurrentSource());
    ASSERT_NE(streamed, nullptr) << "the played copy streams as its cue asked";
    EXPECT_EQ(driver_->getStreamingThreshold(), kDefaultStreamingThreshold);
    (void)play(300, manager.get());
    EXPECT_GT(streamed->getPlayPosition(), 0.0f);
}

TEST_F(LoopbackTest, DecodedSizeDecidesStaticOrStreamed) {
    struct Case {
        s32 frames;  // mono 16-bit: two bytes a frame
        u32 threshold;
        bool streamed;
    };
    const Case cases[] = {
        {150000, kDefaultStreamingThreshold, true},    // 300,000 bytes
        {100000, kDefaultStreamingThreshold, false},   // 200,000 bytes
        {131072, kDefaultStreamingThreshold, false},   // exactly at the threshold
        {10000, 0, true},
        {150000, 0xFFFFFFFFu, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames, threshold " << c.threshold);
        driver_->setStreamingThreshold(c.threshold);
        RefHandle<SoundSource> sound = soundFrom(sineWav(c.frames, 22050, 300.0));
        ASSERT_TRUE(sound);
        EXPECT_EQ(dynamic_cast<StreamedSound*>(sound.get()) != nullptr, c.streamed);
        EXPECT_EQ(dynamic_cast<StaticSound*>(sound.get()) != nullptr, !c.streamed);
        EXPECT_EQ(sound->getContentFlags(), c.streamed ? kContentFlagNeverCache : 0u);
        EXPECT_TRUE(sound->play());
        (void)play(60);
        EXPECT_EQ(sound->getState(), SoundState::Playing);
    }
}

TEST_F(LoopbackTest, LoopingStreamRewindsWithoutAGap) {
    // 30,000 frames hold exactly 100 periods, so the loop is seamless and a
    // gap or a short buffer at the seam would show as a jump.
    driver_->setStreamingThreshold(0);
    RefHandle<SoundSource> sound = soundFrom(sineWav(30000, 44100, 147.0));
    StreamedSound* streamed = dynamic_cast<StreamedSound*>(sound.get());
    ASSERT_NE(streamed, nullptr);
    sound->setLooping(true);
    ASSERT_TRUE(sound->play());
    const std::vector<f32> heard = play(3000);
    EXPECT_EQ(sound->getState(), SoundState::Playing);
    // Every buffer queued was a full chunk, across several rewinds.
    EXPECT_GT(streamed->getQueuedFrameTotal(), 4 * 30000);
    EXPECT_EQ(streamed->getQueuedFrameTotal() % kStreamChunkFrames, 0);
    // The mix never falls silent and never jumps.
    const f64 expectedRms = rms(heard, 4096, heard.size());
    EXPECT_GT(expectedRms, 0.1);
    f32 largestStep = 0;
    for (size_t i = 4096; i < heard.size(); ++i) largestStep = std::max(largestStep, std::fabs(heard[i] - heard[i - 1]));
    const f64 sineStep = 2.0 * kPi * 147.0 / kOutputRate * expectedRms * std::sqrt(2.0);
    EXPECT_LT(largestStep, 2.0 * sineStep);
    for (size_t from = 4096; from + 441 <= heard.size(); from += 441) {
        ASSERT_GT(rms(heard, from, from + 441), 0.5 * expectedRms) << "quiet 10 ms at frame " << from;
    }
}

TEST_F(LoopbackTest, PlayPositionAdvancesByEachProcessedBuffer) {
    driver_->setStreamingThreshold(0);
    // At 22,050 Hz a full chunk is one second.
    RefHandle<SoundSource> sound = soundFrom(sineWav(100000, 22050, 300.0));
    ASSERT_NE(dynamic_cast<StreamedSound*>(sound.get()), nullptr);
    ASSERT_TRUE(sound->play());
    driver_->update(0);  // queues the first four chunks
    EXPECT_FLOAT_EQ(sound->getPlayPosition(), 0.0f);
    (void)render(kOutputRate * 22 / 10);  // 2.2 s: two chunks played out
    driver_->update(0);
    EXPECT_FLOAT_EQ(sound->getPlayPosition(), 2000.0f);
    driver_->update(40);
    EXPECT_FLOAT_EQ(sound->getPlayPosition(), 2040.0f);
    sound->stop();
    EXPECT_FLOAT_EQ(sound->getPlayPosition(), 0.0f);
    EXPECT_EQ(sound->getState(), SoundState::Stopped);
}

TEST_F(LoopbackTest, TheSixtyFifthPlayFindsNoSource) {
    ASSERT_EQ(driver_->getSourceCount(), kMaxOpenALSources);
    RefHandle<SoundSource> original = soundFrom(sineWav(4410, 22050, 300.0));
    ASSERT_NE(dynamic_cast<StaticSound*>(original.get()), nullptr);
    std::vector<RefHandle<SoundSource>> playing;
    for (u32 i = 0; i < kMaxOpenALSources; ++i) {
        RefHandle<Resource> copy = original->clone();
        playing.push_back(RefHandle<SoundSource>::share(dynamic_cast<SoundSource*>(copy.get())));
        ASSERT_TRUE(playing.back()->play()) << i;
    }
    EXPECT_EQ(driver_->getFreeSourceCount(), 0u);
    EXPECT_FALSE(original->play());
    EXPECT_EQ(original->getState(), SoundState::Stopped);
    driver_->setStreamingThreshold(0);
    RefHandle<SoundSource> streamed = soundFrom(sineWav(4410, 22050, 300.0));
    ASSERT_NE(dynamic_cast<StreamedSound*>(streamed.get()), nullptr);
    EXPECT_FALSE(streamed->play());
    // A source handed back serves the next play.
    playing.front()->stop();
    EXPECT_TRUE(original->play());
    EXPECT_EQ(original->getState(), SoundState::Playing);
}

TEST_F(LoopbackTest, SoundsWithoutBuffersRefuseToPlay) {
    test::LogCapture log;
    const std::string small = sineWav(200, 22050, 300.0);
    std::vector<RefHandle<SoundSource>> holders;
    const u32 buffers = driver_->getBufferCount();
    ASSERT_EQ(buffers, kMaxOpenALBuffers);
    while (driver_->getFreeBufferCount() > 2) {
        holders.push_back(soundFrom(small));
        ASSERT_TRUE(holders.back());
    }
    driver_->setStreamingThreshold(0);
    RefHandle<SoundSource> streamed = soundFrom(small);
    ASSERT_NE(dynamic_cast<StreamedSound*>(streamed.get()), nullptr);
    EXPECT_FALSE(streamed->play());
    EXPECT_TRUE(log.contains("Failed to play streamed sound"));
    EXPECT_EQ(driver_->getActiveSoundCount(), 0u);
    driver_->setStreamingThreshold(kDefaultStreamingThreshold);
    holders.push_back(soundFrom(small));
    holders.push_back(soundFrom(small));
    EXPECT_EQ(driver_->getFreeBufferCount(), 0u);
    RefHandle<SoundSource> late = soundFrom(small);
    StaticSound* lateStatic = dynamic_cast<StaticSound*>(late.get());
    ASSERT_NE(lateStatic, nullptr);
    EXPECT_EQ(lateStatic->getBuffer()->getBufferId(), 0u);
    EXPECT_FALSE(late->play());
    EXPECT_EQ(driver_->getFreeSourceCount(), kMaxOpenALSources);
    // Released sounds give their buffers back.
    holders.clear();
    streamed = nullptr;
    late = nullptr;
    EXPECT_EQ(driver_->getFreeBufferCount(), buffers);
}

TEST_F(LoopbackTest, NamesItsDevice) {
    const stringc name = driver_->getName();
    EXPECT_EQ(std::string(name.c_str()).rfind("OpenAL\r Device: ", 0), 0u) << name.c_str();
    EXPECT_TRUE(driver_->isActive());
    driver_->setActive(false);
    EXPECT_FALSE(driver_->isActive());
    driver_->setActive(true);
    EXPECT_TRUE(driver_->isActive());
}

// The same driver with its streaming thread refilling while the main thread
// plays, stops and destroys streamed sounds.
class LoopbackThreadTest : public LoopbackTest {
protected:
    u32 threadOption() const override { return 1; }
};

TEST_F(LoopbackThreadTest, TheThreadRefillsWhileTheMainThreadChurns) {
    ASSERT_TRUE(driver_->isThreadRunning());
    driver_->setStreamingThreshold(0);
    RefHandle<SoundSource> music = soundFrom(sineWav(44100, 44100, 441.0));
    ASSERT_NE(dynamic_cast<StreamedSound*>(music.get()), nullptr);
    music->setLooping(true);
    ASSERT_TRUE(music->play());
    // The thread runs at the lowest priority: on a busy machine its first
    // fill may take a while. Four queued chunks then outlast the churn.
    const ALuint musicSource = dynamic_cast<StreamedSound*>(music.get())->getSourceId();
    ALint queued = 0;
    for (int wait = 0; wait < 500 && queued < 4; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        alGetSourcei(musicSource, AL_BUFFERS_QUEUED, &queued);
    }
    ASSERT_EQ(queued, 4) << "the streaming thread did not fill the first buffers within 5 s";
    const std::string shortSound = sineWav(30000, 22050, 300.0);
    std::vector<f32> heard;
    for (int i = 0; i < 60; ++i) {
        RefHandle<SoundSource> churn = soundFrom(shortSound);
        ASSERT_TRUE(churn);
        EXPECT_TRUE(churn->play());
        if (i % 3 == 0) churn->setPaused(true);
        if (i % 3 == 1) churn->stop();
        // The thread refills on its own clock: give it the time the mix
        // step stands for.
        std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
        const std::vector<f32> mix = render(kStepFrames);
        for (size_t k = 0; k < mix.size(); k += 2) heard.push_back(mix[k]);
        // Destroyed here, possibly while the thread refills the music.
    }
    EXPECT_EQ(music->getState(), SoundState::Playing);
    EXPECT_GT(rms(heard, 0, heard.size()), 0.1);
    EXPECT_EQ(driver_->getActiveSoundCount(), 1u);
    music = nullptr;
    EXPECT_EQ(driver_->getActiveSoundCount(), 0u);
    EXPECT_EQ(driver_->getFreeSourceCount(), kMaxOpenALSources);
    EXPECT_EQ(driver_->getFreeBufferCount(), kMaxOpenALBuffers);
}

// Opening a real device: with no sound card OpenAL Soft opens only its null
// back end (asked for here when nothing else was chosen); either way the
// start-up succeeds or fails with its log lines, and never half-way.
TEST(OpenALStartUpTest, OpensTheDefaultDeviceOrFailsCleanly) {
    setenv("ALSOFT_DRIVERS", "null", 0);
    test::LogCapture log;
    RefHandle<CFileSystem> fileSystem = makeRef<CFileSystem>();
    RefHandle<CSoundLoaderManager> loaders = makeRef<CSoundLoaderManager>();
    RefHandle<COpenALAudioDriver> driver = COpenALAudioDriver::create(1, fileSystem.get(), loaders.get());
    if (!driver) {
        EXPECT_TRUE(log.contains("Failed to open the OpenAL best audio device"));
        GTEST_SKIP() << "no OpenAL device could be opened: the engine runs on the null audio driver";
    }
    // The system has no device named "Generic Software" (OpenAL Soft names
    // its own otherwise): the default one serves without an error line.
    const bool all = alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT") == ALC_TRUE;
    bool named = false;
    for (const ALCchar* name = alcGetString(nullptr, all ? ALC_ALL_DEVICES_SPECIFIER : ALC_DEVICE_SPECIFIER);
         name && *name; name += std::strlen(name) + 1) {
        named = named || std::strcmp(name, "Generic Software") == 0;
    }
    if (!named) {
        EXPECT_FALSE(log.contains("ERR: ")) << testing::PrintToString(log.lines());
    }
    EXPECT_TRUE(driver->isThreadRunning());
    EXPECT_EQ(driver->getSourceCount(), kMaxOpenALSources);
    EXPECT_EQ(driver->getBufferCount(), kMaxOpenALBuffers);
    RefHandle<CEventSystemFlowUpdate> update = makeRef<CEventSystemFlowUpdate>(30u);
    EXPECT_FALSE(driver->handleEvent(update.get()));
    driver->setStreamingThreshold(0);
    RefHandle<IInputFile> file = memoryFile(sineWav(22050, 22050, 300.0), u"a.wav");
    RefHandle<SoundSource> sound = driver->createSound(file.get(), ResourceKey());
    ASSERT_TRUE(sound);
    EXPECT_TRUE(sound->play());
    EXPECT_EQ(sound->getState(), SoundState::Playing);
}

}  // namespace
}  // namespace kyr
