// The video node from a scene file over a clip encoded here: playback and
// its frame texture, the sync with a sound cue whose play position the test
// sets, the sound's pause and resume, subtitles, "VideoFile" changes, the
// driver being recreated, and the property exchange.
#include "tests/game/nodes/widgets_rig.h"

#include "engine/core/property_set.h"
#include "tests/support/log_capture.h"
#include "tests/support/ogg_clips.h"

#include <gtest/gtest.h>

namespace game::test {
namespace {

using kyr::test::ClipOptions;
using kyr::test::MemoryTexture;

std::string videoScene(const std::string& subtitles, bool playSound = true) {
    return "<SceneNode Type=\"SceneNode\"><Properties><string Name=\"Name\" Value=\"VideoScene\"/></Properties>\n"
           " <SceneNode Type=\"GVideoNode\"><Properties>\n"
           "   <string Name=\"Name\" Value=\"Clip1\"/>\n"
           "   <filePath Name=\"VideoFile\" Value=\"video/clip.ogg\"/>\n" +
           std::string(playSound ? "   <bool Name=\"PlaySound\" Value=\"true\"/>\n" : "") +
           "   <stringw Name=\"SubtitleTimes\" Value=\"" + subtitles + "\"/>\n"
           " </Properties>\n"
           "  <SceneNode Type=\"BaseNode\"><Properties><string Name=\"Name\" Value=\"Subtitles\"/></Properties>\n"
           "   <SceneNode Type=\"BaseNode\"><Properties><string Name=\"Name\" Value=\"Line\"/></Properties></SceneNode>\n"
           "  </SceneNode>\n"
           " </SceneNode>\n"
           "</SceneNode>\n";
}

struct VideoRig : NodesRig {
    RefHandle<SceneNode> scene;
    GVideoNode* video = nullptr;
    RefHandle<kyr::test::ScriptedSound> sound = kyr::test::makeKeptSound();
    RefHandle<StateLog> subtitles = makeRef<StateLog>();

    // A 6 s clip at 25 frames per second whose frame f is flat grey
    // defaultFrameLuma(f).
    bool begin(const std::string& subtitleTimes = "2000:LineA;5000:LineB", bool withCue = true) {
        ClipOptions options;
        options.frames = 150;
        dir.write("video/clip.ogg", kyr::test::makeOggClip(options));
        dir.write("video.kscn", videoScene(subtitleTimes));
        if (!start()) return false;
        registerGameTestClasses();
        scene = enter("video.kscn");
        if (!scene) return false;
        video = dynamic_cast<GVideoNode*>(scene->findChild(NameId("Clip1"), -1));
        if (!video) return false;
        if (BaseNode* holder = video->findChild(NameId("Subtitles"), 1)) holder->addPreHandler(subtitles.get());
        if (withCue && !addFakeCue(context()->device()->getSoundManager(), video->cueName(), sound.get())) return false;
        return true;
    }
    // One sync step with the sound d ms ahead of the picture; the step the
    // decoder's clock took.
    u32 syncWithLead(f32 lead, u32 dt = 30) {
        sound->position = video->decoder().frameTime + lead;
        const u32 before = video->decoder().elapsed;
        EXPECT_TRUE(video->syncVideoToSound(dt));
        return video->decoder().elapsed - before;
    }
    u32 framePixel() const {
        auto* texture = dynamic_cast<MemoryTexture*>(video->frameTexture()->getImageTexture()->getDriverTexture());
        return texture ? texture->pixels()->getPixel(8, 8).value : 0;
    }
};

u32 greyArgb(u32 luma) {
    const s32 c = (298 * static_cast<s32>(luma) - 4768 + 128) >> 8;
    const u32 v = static_cast<u32>(c < 0 ? 0 : (c > 255 ? 255 : c));
    return 0xFF000000u | v << 16 | v << 8 | v;
}

TEST(VideoNodeTest, PlayShowsTheFramesThroughAPictureSpriteAndTheSoundCue) {
    VideoRig rig;
    ASSERT_TRUE(rig.begin());
    EXPECT_FALSE(rig.video->isPlaying());
    EXPECT_EQ(rig.video->cueName(), NameId("video/clip.ogg"));
    rig.video->setPlay(true);
    ASSERT_TRUE(rig.video->isPlaying());
    SpriteNode* sprite = rig.video->pictureSprite();
    ASSERT_TRUE(sprite);
    EXPECT_FALSE(sprite->isWrittenToFiles());
    EXPECT_EQ(sprite->getParent(), rig.video);
    EXPECT_EQ(sprite->getAtlasTexture(), rig.video->frameTexture());
    ASSERT_TRUE(rig.video->frameImage());
    EXPECT_EQ(rig.video->frameImage()->getDimension(), (Dimension2D{64, 48}));
    // Nothing shows before the first frame; the file's own cue plays.
    EXPECT_EQ(rig.framePixel(), 0u);
    ASSERT_TRUE(rig.video->cue());
    EXPECT_EQ(rig.sound->state, SoundState::Playing);
    // The first sync step decodes frame 0 and uploads it.
    EXPECT_EQ(rig.syncWithLead(0.0f), 30u);
    EXPECT_EQ(rig.framePixel(), greyArgb(kyr::test::defaultFrameLuma(0)));
    // The timer of the scene drives the same steps.
    EXPECT_EQ(rig.video->getTimerManager(), rig.scene->getTimerManager());
    rig.sound->position = 300.0f;
    rig.run(300, 30);
    EXPECT_GT(rig.video->decoder().elapsed, 300u);
    EXPECT_EQ(rig.video->getBounds(), sprite->getBounds());
    rig.video->setPlay(false);
    EXPECT_FALSE(rig.video->isPlaying());
    EXPECT_EQ(rig.video->cue(), nullptr);
    EXPECT_EQ(rig.sound->state, SoundState::Stopped);
    EXPECT_EQ(rig.video->getTimerManager(), nullptr);
}

TEST(VideoNodeTest, TheStepFollowsTheSoundsLead) {
    VideoRig rig;
    ASSERT_TRUE(rig.begin());
    ASSERT_TRUE(rig.video->play(rig.video->videoFile()));
    // Into the clip, with the sound in step: far enough that the sound's
    // position stays above 0 behind the picture.
    for (u32 i = 0; i < 40; ++i) (void)rig.syncWithLead(0.0f);
    ASSERT_GT(rig.video->decoder().frameTime, 1100.0f);
    struct Case {
        f32 lead;
        u32 step;
    };
    // The sound's lead over the picture, and the step a 30 ms tick takes.
    const Case cases[] = {
        {80.0f, 60},   {50.5f, 60},  {50.0f, 30},   {0.0f, 30},     {-50.0f, 30},
        {-50.5f, 15},  {-199.0f, 15}, {-200.0f, 15}, {-200.5f, 7},  {-250.0f, 7},  {-599.0f, 7},
        {-600.0f, 7},  {-600.5f, 3}, {-1000.0f, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lead);
        EXPECT_EQ(rig.syncWithLead(c.lead), c.step);
    }
    // Before the sound has started (a play position of at most 0.1 ms) the
    // video is never slowed.
    rig.sound->position = 0.1f;
    const u32 before = rig.video->decoder().elapsed;
    EXPECT_TRUE(rig.video->syncVideoToSound(30));
    EXPECT_EQ(rig.video->decoder().elapsed - before, 30u);
}

TEST(VideoNodeTest, TheSoundWaitsWhenFarAheadAndPlaysAgainOnceThePictureCatchesUp) {
    VideoRig rig;
    ASSERT_TRUE(rig.begin());
    ASSERT_TRUE(rig.video->play(rig.video->videoFile()));
    (void)rig.syncWithLead(0.0f);
    EXPECT_EQ(rig.syncWithLead(1600.0f), 60u);
    EXPECT_EQ(rig.sound->state, SoundState::Paused);
    // While it waits the picture runs at twice the rate.
    EXPECT_EQ(rig.syncWithLead(1000.0f), 60u);
    EXPECT_EQ(rig.sound->state, SoundState::Paused);
    EXPECT_EQ(rig.syncWithLead(300.0f), 60u);
    EXPECT_EQ(rig.sound->state, SoundState::Paused);
    EXPECT_EQ(rig.syncWithLead(299.0f), 60u);
    EXPECT_EQ(rig.sound->state, SoundState::Playing);
    // Pausing the node holds both the timer and the sound.
    rig.video->setPaused(true);
    EXPECT_EQ(rig.video->getTimerManager(), nullptr);
    EXPECT_EQ(rig.sound->state, SoundState::Paused);
    const u32 held = rig.video->decoder().elapsed;
    rig.run(300, 30);
    EXPECT_EQ(rig.video->decoder().elapsed, held);
    rig.video->setPaused(false);
    EXPECT_EQ(rig.video->getTimerManager(), rig.scene->getTimerManager());
    EXPECT_EQ(rig.sound->state, SoundState::Playing);
}

TEST(VideoNodeTest, SubtitlesSwitchAtTheirTimesOnTheFirstPass) {
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"separated by ';'", "5000: LineB ;2000:LineA;"},
        {"one per line, with junk", "2000:LineA&#10;no colon here&#10;&#10;5000:LineB&#13;&#10;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoRig rig;
        ASSERT_TRUE(rig.begin(c.text));
        ASSERT_TRUE(rig.video->play(rig.video->videoFile()));
        ASSERT_EQ(rig.video->subtitles().size(), 2u);
        // Kept with the next one last.
        EXPECT_EQ(rig.video->subtitles()[1].time, 2000u);
        EXPECT_EQ(rig.video->subtitles()[1].state, NameId("LineA"));
        u32 lineAAt = 0, lineBAt = 0;
        for (u32 step = 0; step < 250 && rig.video->isPlaying(); ++step) {
            (void)rig.syncWithLead(0.0f);
            const f32 t = rig.video->decoder().frameTime;
            if (!lineAAt && rig.subtitles->last("Line") == "LineA") lineAAt = static_cast<u32>(t);
            if (!lineBAt && rig.subtitles->last("Line") == "LineB") lineBAt = static_cast<u32>(t);
        }
        // Each comes at the first check after its time: up to 300 ms late.
        EXPECT_GT(lineAAt, 2000u);
        EXPECT_LE(lineAAt, 2340u);
        EXPECT_GT(lineBAt, 5000u);
        EXPECT_LE(lineBAt, 5340u);
        EXPECT_EQ(rig.subtitles->of("Line"), (std::vector<std::string>{"HideSubtitle", "LineA", "HideSubtitle", "LineB"}));
        EXPECT_TRUE(rig.video->subtitles().empty());
    }
}

TEST(VideoNodeTest, TheSameVideoFileKeepsPlayingAndAnotherStopsIt) {
    VideoRig rig;
    ASSERT_TRUE(rig.begin());
    ASSERT_TRUE(rig.video->play(rig.video->videoFile()));
    const RefHandle<CPropertyData> same = rig.video->getVideoFileValue();
    rig.video->setVideoFile(same);
    EXPECT_TRUE(rig.video->isPlaying());
    // The same path in a value of its own is the same file too.
    PropertySet set;
    set.set("VideoFile", same);
    rig.video->readProperties(set);
    EXPECT_TRUE(rig.video->isPlaying());

    RefHandle<CPropertyDataFilePath> other = makeRef<CPropertyDataFilePath>(contentOwner(rig.video->getResourceKey()));
    other->fromString("video/other.ogg");
    rig.video->setVideoFile(RefHandle<CPropertyData>::share(other.get()));
    EXPECT_FALSE(rig.video->isPlaying());
    EXPECT_EQ(rig.video->cueName(), NameId("video/other.ogg"));
    EXPECT_EQ(rig.sound->state, SoundState::Stopped);
    // "Play" starts it; a file that is not there plays nothing and leaves
    // the picture without a texture.
    rig.video->setPlay(true);
    EXPECT_FALSE(rig.video->isPlaying());
    ASSERT_TRUE(rig.video->pictureSprite());
    EXPECT_EQ(rig.video->pictureSprite()->getAtlasTexture(), nullptr);
}

TEST(VideoNodeTest, TheLastFrameComesBackAfterTheDriverIsRecreated) {
    VideoRig rig;
    ASSERT_TRUE(rig.begin());
    ASSERT_TRUE(rig.video->play(rig.video->videoFile()));
    // 30, 60 and 90 ms show frames 0 to 2; at 120 ms frame 3 is not due yet.
    for (u32 i = 0; i < 4; ++i) (void)rig.syncWithLead(0.0f);
    const u32 shown = rig.framePixel();
    EXPECT_EQ(shown, greyArgb(kyr::test::defaultFrameLuma(2)));
    // Held here, so that the texture of the old driver stays a live object
    // to tell the new one from.
    const RefHandle<AtlasTexture> before = RefHandle<AtlasTexture>::share(rig.video->frameTexture());
    ASSERT_TRUE(before);

    RefHandle<RecordingDriver> next = makeRef<RecordingDriver>(Dimension2D{800, 600});
    rig.context()->useVideoDriver(next.get());
    ASSERT_TRUE(rig.video->frameTexture());
    EXPECT_NE(rig.video->frameTexture(), before.get()) << "a texture of its own on the new driver";
    EXPECT_NE(rig.video->frameTexture()->getImageTexture()->getDriverTexture(),
              before->getImageTexture()->getDriverTexture());
    EXPECT_EQ(rig.video->pictureSprite()->getAtlasTexture(), rig.video->frameTexture());
    EXPECT_EQ(rig.framePixel(), shown);
    // And it plays on from there.
    (void)rig.syncWithLead(0.0f);
    EXPECT_EQ(rig.framePixel(), greyArgb(kyr::test::defaultFrameLuma(3)));
}

TEST(VideoNodeTest, WithoutItsCueTheVideoPlaysSilentlyAtTheElapsedRate) {
    VideoRig rig;
    ASSERT_TRUE(rig.begin("", false));
    // PlaySound is set, but the clip has no sound track to make a cue of.
    ASSERT_TRUE(rig.video->play(rig.video->videoFile()));
    EXPECT_EQ(rig.video->cue(), nullptr);
    EXPECT_EQ(rig.syncWithLead(900.0f), 30u);
    EXPECT_TRUE(rig.video->subtitles().empty());
}

TEST(VideoNodeTest, TheClipsOwnCueIsMadeWithoutBeingReportedAsMissing) {
    VideoRig rig;
    ASSERT_TRUE(rig.begin("", false));
    kyr::test::LogCapture log;
    ASSERT_TRUE(rig.video->play(rig.video->videoFile()));
    SoundManager* sounds = rig.context()->device()->getSoundManager();
    EXPECT_NE(sounds->getTemplate(rig.video->cueName()), nullptr);
    // Played again, the cue made the first time serves.
    ASSERT_TRUE(rig.video->play(rig.video->videoFile()));
    EXPECT_FALSE(log.contains("No sound cue")) << "the clip's sound is no missing content";
}

// A clip whose picture is no multiple of 16 plays at its picture's size.
TEST(VideoNodeTest, AClipOfAnOddSizeShowsItsPictureOnly) {
    if (!kyr::test::ffmpegAvailable()) GTEST_SKIP() << "ffmpeg (scripts/install-deps.sh) makes the clip";
    VideoRig rig;
    ASSERT_TRUE(rig.begin());
    const std::string clip = kyr::test::makeFfmpegClip(100, 60, kyr::test::ClipChroma::Yuv420, 5);
    ASSERT_FALSE(clip.empty());
    rig.dir.write("video/odd.ogg", clip);
    RefHandle<CPropertyDataFilePath> odd = makeRef<CPropertyDataFilePath>(contentOwner(rig.video->getResourceKey()));
    odd->fromString("video/odd.ogg");
    rig.video->setVideoFile(RefHandle<CPropertyData>::share(odd.get()));
    rig.video->setPlay(true);
    ASSERT_TRUE(rig.video->isPlaying());
    s32 width = 0, height = 0;
    rig.video->getVideoSize(width, height);
    EXPECT_EQ(width, 100);
    EXPECT_EQ(height, 60);
    ASSERT_TRUE(rig.video->frameImage());
    EXPECT_EQ(rig.video->frameImage()->getDimension(), (Dimension2D{100, 60}));
    // The picture fills its sprite: the texture's corner beyond the picture
    // is outside what the sprite shows.
    const rect& shown = rig.video->frameTexture()->getTextureRectangle();
    const Dimension2D& texture = rig.video->frameTexture()->getImageTexture()->getDriverTexture()->getSize();
    EXPECT_FLOAT_EQ(shown.x2 * static_cast<f32>(texture.width), 100.0f);
    EXPECT_FLOAT_EQ(shown.y2 * static_cast<f32>(texture.height), 60.0f);
}

TEST(VideoNodeTest, VideoFileReadsBackAnEmptyPathWhileNoneIsSet) {
    VideoRig rig;
    ASSERT_TRUE(rig.begin());
    RefHandle<GVideoNode> bare = makeRef<GVideoNode>(ResourceKey(), nullptr, rig.scenes());
    const PropertyTable& table = bare->getPropertyTable();
    const s32 index = table.indexOf("VideoFile");
    ASSERT_GE(index, 0);
    const RefHandle<CPropertyData> value = table[static_cast<u32>(index)].getter(*bare);
    ASSERT_TRUE(value) << "read back as null";
    EXPECT_EQ(value->typeId(), kPropertyTypeFilePath);
    EXPECT_TRUE(value->toStringW().empty());
    // Written back, the empty path leaves the node without a file.
    table[static_cast<u32>(index)].setter(*bare, value);
    EXPECT_TRUE(bare->videoFile().empty());
    EXPECT_FALSE(bare->isPlaying());
    // With a file set it reads back that file.
    const RefHandle<CPropertyData> set = table[static_cast<u32>(index)].getter(*rig.video);
    ASSERT_TRUE(set);
    EXPECT_EQ(toUtf8(set->toStringW()), "video/clip.ogg");
}

TEST(VideoNodeTest, ExchangesAndCopiesItsOwnKeys) {
    VideoRig rig;
    ASSERT_TRUE(rig.begin());
    rig.video->setLooped(true);
    PropertySet written;
    rig.video->writeProperties(written);
    EXPECT_GE(written.indexOf("VideoFile"), 0);
    EXPECT_TRUE(written.getBool("Looped"));
    EXPECT_TRUE(written.getBool("PlaySound"));
    EXPECT_EQ(toUtf8(written.getTextW("SubtitleTimes")), "2000:LineA;5000:LineB");
    EXPECT_LT(written.indexOf("Paused"), 0);
    // The table's own entries, for states and animators.
    const PropertyTable& table = rig.video->getPropertyTable();
    for (const char* name : {"Looped", "Paused", "Play", "PlaySound", "VideoFile", "SubtitleTimesText"}) {
        EXPECT_GE(table.indexOf(name), 0) << name;
    }
    ASSERT_TRUE(rig.video->play(rig.video->videoFile()));
    RefHandle<BaseNode> copy = rig.video->clone(nullptr);
    auto* copied = dynamic_cast<GVideoNode*>(copy.get());
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->videoFile(), rig.video->videoFile());
    EXPECT_TRUE(copied->getLooped());
    EXPECT_TRUE(copied->getPlaySound());
    EXPECT_EQ(copied->subtitles().size(), rig.video->subtitles().size());
    // The copy does not play, and makes its own picture when it does.
    EXPECT_FALSE(copied->isPlaying());
    EXPECT_EQ(copied->pictureSprite(), nullptr);
    for (BaseNode* child : copied->getChildren()) EXPECT_TRUE(child->isWrittenToFiles());
}

}  // namespace
}  // namespace game::test
