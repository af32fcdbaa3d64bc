// The video node with its own sound on OpenAL (the null back end, which
// plays in real time without a sound card): the clip's Vorbis track is long
// enough to stream, the node makes its cue from the video file itself, and
// the stream's play position holds the picture back when the game clock
// runs ahead of it.
#include "tests/game/nodes/widgets_rig.h"

#include "engine/device/engine_device.h"
#include "tests/support/ogg_clips.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace game::test {
namespace {

TEST(VideoNodeAudioTest, AStreamedSoundTrackDrivesTheSync) {
    setenv("ALSOFT_DRIVERS", "null", 0);
    NodesRig rig;
    kyr::test::ClipOptions options;
    options.frames = 75;     // 3 s of picture
    options.audioMs = 2500;  // 2.5 s stereo at 44.1 kHz: 441,000 decoded bytes
    rig.dir.write("video/talk.ogg", kyr::test::makeOggClip(options));
    rig.dir.write("video.kscn",
                  "<SceneNode Type=\"SceneNode\"><Properties><string Name=\"Name\" Value=\"V\"/></Properties>\n"
                  " <SceneNode Type=\"GVideoNode\"><Properties>\n"
                  "   <string Name=\"Name\" Value=\"Talk\"/>\n"
                  "   <filePath Name=\"VideoFile\" Value=\"video/talk.ogg\"/>\n"
                  "   <bool Name=\"PlaySound\" Value=\"true\"/>\n"
                  " </Properties></SceneNode>\n"
                  "</SceneNode>\n");
    ASSERT_TRUE(rig.start());
    registerGameTestClasses();
    if (!rig.context()->device()->setAudioParameters({AudioDriverType::OpenAL, 0}) ||
        !rig.context()->device()->getSoundManager()) {
        GTEST_SKIP() << "no OpenAL device could be opened, not even its null back end";
    }
    RefHandle<SceneNode> scene = rig.enter("video.kscn");
    ASSERT_TRUE(scene);
    auto* video = dynamic_cast<GVideoNode*>(scene->findChild(NameId("Talk"), -1));
    ASSERT_TRUE(video);
    ASSERT_TRUE(video->play(video->videoFile()));
    ASSERT_TRUE(video->cue()) << "the cue made from the video file did not play";

    // The game clock runs at twice the real time: left alone the picture
    // would be a second ahead of the sound after a second.
    f32 worst = 0.0f;
    f32 position = 0.0f;
    for (u32 step = 0; step < 40; ++step) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        rig.step(60);
        position = video->cue() ? video->cue()->getPlayPosition() : 0.0f;
        if (step >= 10 && position > 0.1f) worst = std::max(worst, video->decoder().frameTime - position);
    }
    // The stream reports where it is.
    ASSERT_GT(position, 300.0f) << "the streamed sound reported no play position";
    EXPECT_GT(video->decoder().elapsed, 0u);
    // The picture stayed with the sound, well short of the game clock's
    // 2.4 s. (Between two finished stream buffers the stream's position
    // moves on with the update steps, so it runs ahead with the game clock
    // and falls back when the next buffer is done: the picture may be up to
    // that far ahead of it.)
    EXPECT_LT(worst, 700.0f);
    EXPECT_LT(video->decoder().frameTime, 1800.0f);
    EXPECT_LT(video->decoder().elapsed, 1800u);
    video->stop();
}

}  // namespace
}  // namespace game::test
