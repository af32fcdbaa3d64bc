// Key-frame playback as tables of (elapsed time, expected value, report):
// linear, eased and step segments, loops through gotos, speed, random starts,
// jumps to the end, and the animator's XML form.
#include "engine/core/easing.h"
#include "engine/core/random.h"
#include "engine/scene/base_node.h"
#include "engine/scene/key_frame.h"
#include "engine/scene/node_state.h"
#include "tests/scene/node_fixtures.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kyr::test {
namespace {

// One row of a playback table. tickMs is the length of this tick, not a point in time; x and y are
// the position expected right after it. The number in a report is the time left over past the end:
// ticks of 250, 500, 240 and 20 ms on a 1000 ms track give 1010 ms and so "75 t10". The text is
// compared whole, so a " looped" suffix counts too.
struct Step {
    u32 tickMs;
    f32 x;
    f32 y;
    const char* report;  // the 75 this tick raises, "" for none
};

// what is a bare pointer that play() reads for its trace, so a name built at run time has to stay
// alive until play() returns.
struct TrackCase {
    const char* what;
    std::vector<TrackKey> keys;
    std::vector<Step> steps;
    f32 speed = 1.0f;
};

// Plays the track as the only run animator of a state on a node in a scene,
// and checks the value and the report after every tick.
void play(const TrackCase& c) {
    SCOPED_TRACE(c.what);
    RefHandle<TestScene> scene = makeNode<TestScene>("scene");
    RefHandle<BaseNode> node = makeNode("node", scene.get());
    RefHandle<EventLog> log = makeRef<EventLog>();
    // The log must hang on the node before the state is entered, so that no report can slip by
    // unrecorded.
    node->addPreHandler(log.get());
    scene->attach();
    RefHandle<KeyFrame> track = positionTrack(c.keys);
    track->setTimeSpeed(c.speed);
    RefHandle<NodeState> state = makeRef<NodeState>(NameId("Play"));
    state->addAnimator(track.get());
    node->addState(state.get());
    // Entering the state starts the track at time 0. No tick lies between this and the first row,
    // so a row's elapsed time is simply the sum of the ticks up to it.
    node->setState(NameId("Play"), nullptr, NameId());
    u32 total = 0;
    for (const Step& step : c.steps) {
        total += step.tickMs;
        SCOPED_TRACE("at " + std::to_string(total) + " ms");
        // Emptied before each tick so that a report can only satisfy the row whose tick raised it.
        // This is also what lets a row with "" prove that an end is not reported a second time.
        log->lines.clear();
        scene->tick(step.tickMs);
        EXPECT_NEAR(node->getPosition().X, step.x, 1e-3f);
        EXPECT_NEAR(node->getPosition().Y, step.y, 1e-3f);
        // Stays empty when the tick raises no report, which then equals the "" of the row. Should
        // several lines match, the last one is compared.
        std::string report;
        for (const std::string& line : log->lines) {
            // rfind with position 0 matches only at the start of the line, so it is a prefix test:
            // "75 t10" is taken, a line such as "80 node:Play" is passed over.
            if (line.rfind("75", 0) == 0) report = line;
        }
        EXPECT_EQ(report, step.report);
    }
}

TEST(KeyFramePlayback, LinearSegmentsStepKeysAndTheEnd) {
    // A key's time is the length of the segment that leads to it, not an absolute time. These keys
    // lie at 0, 500 and 1000 ms: x runs from 0 to 100 in the first half, y in the second.
    const std::vector<TrackKey> threeKeys = {{0, 0, 0}, {500, 100, 0}, {500, 100, 100}};
    play({"linear through two segments",
          threeKeys,
          {{250, 50, 0, ""}, {500, 100, 50, ""}, {240, 100, 98, ""}, {20, 100, 100, "75 t10"}}});
    // One 20 ms tick covers 20/500 of the first segment, hence 4 and then 8. The 460 ms tick lands
    // exactly on the middle key, and the last one ends at 1020 ms, 20 ms past the end.
    play({"ticks of the timer period",
          threeKeys,
          {{20, 4, 0, ""}, {20, 8, 0, ""}, {460, 100, 0, ""}, {480, 100, 96, ""}, {40, 100, 100, "75 t20"}}});
    // Into a step key the values hold, then jump on arrival; a segment that
    // ends in a step key starts exactly at its start key.
    play({"step keys",
          {{0, 0, 0}, {500, 100, 0, KeyInterpolation::Step}, {500, 200, 0}, {500, 300, 0, KeyInterpolation::Step}},
          {{250, 0, 0, ""},
           {230, 0, 0, ""},
           {20, 100, 0, ""},
           {250, 150, 0, ""},
           {250, 200, 0, ""},
           {250, 200, 0, ""},
           {250, 300, 0, "75 t0"}}});
    // A single tick may pass several keys. The node ends on the last key's values, and 5000 - 1000
    // = 4000 ms are reported as left over.
    play({"one tick across the whole track", threeKeys, {{5000, 100, 100, "75 t4000"}}});
    // Speed scales the tick before it is used: 125 ms count as 250 ms of track time and give x =
    // 50. The ticks add up to 500 ms, which is the 1000 ms track with nothing left over.
    play({"double speed", threeKeys, {{125, 50, 0, ""}, {250, 100, 50, ""}, {125, 100, 100, "75 t0"}}, 2.0f});
    // At speed 0 even a tick five times the track's length moves nothing, so the end is not
    // reached and there is nothing to report.
    play({"zero speed freezes without a report", threeKeys, {{250, 0, 0, ""}, {5000, 0, 0, ""}}, 0.0f});
}

// The expected values come from evaluateEasing itself, so the loop checks how the track feeds time
// into a curve, not the shape of the curve. The fixed bounce value at the end ties one curve to a
// known number.
TEST(KeyFramePlayback, EasedSegmentsFollowTheirCurves) {
    const u32 curves[] = {EASE_QUAD_IN, EASE_QUAD_OUT, EASE_CUBIC_IN_OUT, EASE_SINE_OUT, EASE_ELASTIC_IN_OUT,
                          EASE_BOUNCE_OUT, EASE_BACK_IN};
    for (u32 curve : curves) {
        const std::string what = "curve " + std::to_string(curve);
        std::vector<Step> steps;
        u32 before = 0;
        for (u32 t : {100u, 250u, 500u, 900u}) {
            // The single segment lasts 1000 ms, so t / 1000 is the fraction the curve expects.
            // Elastic and back curves may leave the range 0 to 100 on the way, and the track has
            // to pass that on unclamped.
            const f32 x = evaluateEasing(curve, static_cast<f32>(t) / 1000.0f, 0.0f, 100.0f);
            // Rows hold tick lengths while t is an absolute time, so the difference is stored:
            // 100, 150, 250 and 400 ms. The closing row's 100 ms complete the 1000.
            steps.push_back({t - before, x, 0, ""});
            before = t;
        }
        // On arrival the key's own value applies, whichever curve led there.
        steps.push_back({100, 100, 0, "75 t0"});
        // what outlives the call, which keeps the pointer from c_str() valid while play() uses it.
        play({what.c_str(), {{0, 0, 0}, {1000, 100, 0, static_cast<s32>(curve)}}, steps});
    }
    // Bounce out at the half-way mark, as published.
    play({"bounce out", {{0, 0, 0}, {1000, 100, 0, EASE_BOUNCE_OUT}}, {{500, 76.5625f, 0, ""}}});
}

// A goto takes effect on arrival at its key and costs no time. Jumping backwards marks the report
// as looped, and later rounds stay silent. A forward goto is no loop: the last case here ends
// normally, 50 ms past its end, without the suffix.
TEST(KeyFramePlayback, GotosLoopAndReportOnlyTheFirstLoop) {
    // At 1000 ms the last key is reached and left in the same tick, so the node shows key 0's (0,
    // 0) and not (100, 100). The final row passes the loop point again at 2000 ms, stands at 250
    // ms of the new round, and expects no second report.
    play({"back to the first key after the last",
          {{0, 0, 0}, {500, 100, 0}, {500, 100, 100, KeyInterpolation::Linear, 0}},
          {{750, 100, 50, ""},
           {250, 0, 0, "75 t0 looped"},
           {250, 50, 0, ""},
           {500, 100, 50, ""},
           {500, 50, 0, ""}}});
    // The goto returns to key 1, so a round lasts 100 ms. At 250 ms the loop point at 200 has been
    // passed by 50 ms, which is half of the second segment: y = 5. x stays at 10, since key 0 is
    // not visited again.
    play({"a loop over the second segment only",
          {{0, 0, 0}, {100, 10, 0}, {100, 10, 10, KeyInterpolation::Linear, 1}},
          {{150, 10, 5, ""}, {100, 10, 5, "75 t50 looped"}, {100, 10, 5, ""}}});
    // Arriving at key 1 continues from key 3: key 2's values are never seen.
    play({"a forward goto skips keys without looping",
          {{0, 0, 0}, {100, 10, 0, KeyInterpolation::Linear, 3}, {100, 999, 999}, {100, 20, 0}, {100, 30, 0}},
          {{150, 25, 0, ""}, {100, 30, 0, "75 t50"}}});
}

// A backward goto over keys that use up no time would repeat forever within one tick. Such a track
// ends instead: the node takes the last key's values, and the report carries the unused time
// without the looped mark.
TEST(KeyFramePlayback, LoopsThatTakeNoTimeEndInsteadOfHanging) {
    // No key takes time, so the whole 20 ms tick remains and is reported.
    play({"every key at 0 ms, looping back",
          {{0, 0, 0}, {0, 10, 0}, {0, 20, 0, KeyInterpolation::Linear, 0}},
          {{20, 20, 0, "75 t20"}}});
    // At 110 ms key 1 has been passed by 10 ms, and keys 2 and 3 then circle without using them.
    // The track ends on the values of its last key, 40, although the goto would have kept it from
    // getting there; the 10 ms are reported rather than spent on the final 100 ms segment.
    play({"a zero-time loop reached after a timed segment",
          {{0, 0, 0}, {100, 10, 0}, {0, 20, 0}, {0, 30, 0, KeyInterpolation::Linear, 2}, {100, 40, 0}},
          {{50, 5, 0, ""}, {60, 40, 0, "75 t10"}}});
    // The tick becomes about 1e33 ms of track time. A float that large does not change when 1 is
    // subtracted, so the 2 ms loop could not use it up. The reported 4294967040 is the largest
    // float that still fits in 32 unsigned bits, 2^32 - 256.
    play({"a time too large to count down any more",
          {{0, 0, 0}, {1, 10, 0}, {1, 20, 0, KeyInterpolation::Linear, 0}},
          {{1000, 20, 0, "75 t4294967040"}},
          1e30f});
}

// A track of the three keys from above on a node, outside any state.
RefHandle<KeyFrame> threeKeyTrack(BaseNode* node) {
    RefHandle<KeyFrame> track = positionTrack({{0, 0, 0}, {500, 100, 0}, {500, 100, 100}});
    // Outside a state nothing else gives the track its node, and the tests apply it directly, so
    // the target has to be set here.
    track->setTarget(node);
    return track;
}

// These calls set the track's time directly, with no scene or timer involved. The position is
// checked only after calls that pass true; after false only currentTime() is looked at.
TEST(KeyFrameApply, StartsAtTheTimeShiftOrAtRandomInTheCycle) {
    RefHandle<BaseNode> node = makeNode("node");
    RefHandle<KeyFrame> track = threeKeyTrack(node.get());
    track->apply(750, true);
    EXPECT_EQ(node->getPosition(), vector3d(100, 50, 0));
    // With a shift of 250, applying 0 starts a quarter into the 1000 ms cycle, halfway through the
    // first segment: x = 50.
    track->setTimeShift(250);
    track->apply(0, true);
    EXPECT_EQ(node->getPosition(), vector3d(50, 0, 0));
    track->apply(0, false);
    EXPECT_FLOAT_EQ(track->currentTime(), 250.0f);

    // A shift of -1 asks for a random start, drawn anew by each apply in the loop below.
    track->setTimeShift(-1);
    RefHandle<RandomGenerator> random = makeRef<RandomGenerator>();
    // A fixed seed makes the 200 draws the same on each run, so the bounds checked below cannot
    // fail by chance.
    random->seed(7);
    setAnimatorRandomGenerator(random);
    // Both start at the far side of the possible range, so the first draw replaces them.
    f32 low = 2000.0f;
    f32 high = 0.0f;
    for (int i = 0; i < 200; ++i) {
        track->apply(0, false);
        const f32 t = track->currentTime();
        low = t < low ? t : low;
        high = t > high ? t : high;
    }
    // The generator is set through a free function and shared beyond this track, so it is taken
    // back before later tests run.
    setAnimatorRandomGenerator(nullptr);
    // The first two checks keep the draws within 1 to 1000 ms, the cycle's length. The other two
    // make sure that they spread over it: a start stuck at one value would fail at least one of
    // them.
    EXPECT_GE(low, 1.0f);
    EXPECT_LE(high, 1000.0f);
    EXPECT_LT(low, 100.0f);
    EXPECT_GT(high, 900.0f);
}

// The state is filled but not entered, so start and stop act on the track alone and the timer's
// client count shows their effect directly.
TEST(KeyFrameApply, StopJumpsToTheLastKeyAndReportsWhenAsked) {
    RefHandle<TestScene> scene = makeNode<TestScene>("scene");
    RefHandle<BaseNode> node = makeNode("node", scene.get());
    RefHandle<EventLog> log = makeRef<EventLog>();
    node->addPreHandler(log.get());
    RefHandle<NodeState> state = makeRef<NodeState>(NameId("Play"));
    RefHandle<KeyFrame> track = threeKeyTrack(node.get());
    state->addAnimator(track.get());
    node->addState(state.get());
    // Puts the node at (20, 0), far from the last key, so that the jump in stop is visible.
    track->apply(100, true);
    (void)track->start(scene->timers.get());
    EXPECT_EQ(scene->timers->getClientCount(), 1u);
    track->stop(true, true);
    EXPECT_EQ(node->getPosition(), vector3d(100, 100, 0));
    EXPECT_EQ(scene->timers->getClientCount(), 0u);
    // The whole log is compared: exactly one report, and nothing left over, because the jump lands
    // on the end itself.
    EXPECT_EQ(log->lines, (std::vector<std::string>{"75 t0"}));
    EXPECT_FALSE(track->isRunning());
}

// The track starts with Position as its only property. The new set puts Visible before it and adds
// a name the node does not have, so values matched by place instead of by name would end up wrong.
TEST(KeyFrameProperties, ReplacingTheSetKeepsValuesByName) {
    RefHandle<BaseNode> node = makeNode("node");
    RefHandle<KeyFrame> track = threeKeyTrack(node.get());
    RefHandle<PropertySet> set = makeRef<PropertySet>();
    set->add("Visible", CPropertyDataBool::create(true));
    set->add("Position", CPropertyDataVector3d::create({7, 7, 7}));
    set->add("NoSuchProperty", CPropertyDataInt::create(1));
    track->setProperties(set);
    // The map has one entry for each property of the set, holding its index in the target's
    // property table. An unknown name keeps its place with -1, so that the map, the set and a
    // key's values share one numbering.
    EXPECT_EQ(track->getIndexMap().size(), 3u);
    EXPECT_EQ(track->getIndexMap()[0], 1);
    EXPECT_EQ(track->getIndexMap()[1], 2);
    EXPECT_EQ(track->getIndexMap()[2], -1);
    const AnimationKey& key = track->getKeys()[1];
    ASSERT_EQ(key.values.size(), 3u);
    // Compares pointers: the key holds the very object from the set, not a copy of it.
    EXPECT_EQ(key.values[0].get(), set->valueAt(0).get()) << "a new name starts with the set's value";
    // Position moved from slot 0 to slot 1 but kept this key's (100, 0, 0); the set's (7, 7, 7)
    // did not replace it.
    EXPECT_EQ(key.values[1]->toString(), CPropertyDataVector3d::create({100, 0, 0})->toString());
    // 600 ms is 100 of 500 ms into the second segment, so y = 20. The entry mapped to -1 does not
    // disturb this.
    track->apply(600, true);
    EXPECT_EQ(node->getPosition(), vector3d(100, 20, 0));
}

TEST(KeyFrameXml, ReadsKeysValuesAndAttributes) {
    // The element is followed by a sibling so that the test can see where readXml leaves the
    // reader.
    const std::string text =
        "<Animator Type=\"KeyFrame\" Period=\"40\" TimeSpeed=\"0.5\" TimeShift=\"-1\" Dummy=\"2\">"
        "<Properties><vector3d Name=\"Position\" Value=\"1, 2, 3\"/><bool Name=\"Visible\" Value=\"1\"/></Properties>"
        "<KeyFrame t=\"0\" Value0=\"0, 0, 0\" Value1=\"false\"/>"
        "<KeyFrame t=\"100\" i=\"31\" g=\"7\" Value0=\"10, 0, 0\"/>"
        "<KeyFrame t=\"100\" i=\"26\" g=\"-3\" Value0=\"20, 0, 0\" Value1=\"true\"/>"
        "<KeyFrame t=\"50\" g=\"1\" i=\"0\"/>"
        "</Animator><Next/>";
    RefHandle<XmlReader> reader = xmlReader(text);
    ASSERT_TRUE(readToElement(*reader, u"Animator"));
    RefHandle<KeyFrame> track = makeRef<KeyFrame>();
    track->readXml(*reader, nullptr, u"Animator");
    // The next read must give the sibling. Stopping short of the closing tag, or reading beyond
    // it, would fail here.
    ASSERT_TRUE(reader->read());
    EXPECT_TRUE(reader->getNodeName() == u"Next");

    EXPECT_EQ(track->interval, 40u);
    EXPECT_FLOAT_EQ(track->getTimeSpeed(), 0.5f);
    EXPECT_EQ(track->getTimeShift(), -1);
    EXPECT_FALSE(track->isDummy()) << "only Dummy=\"1\" makes a dummy";
    // An assertion rather than an expectation, since the loop below indexes four keys.
    ASSERT_EQ(track->getKeys().size(), 4u);
    // The values under Properties, (1, 2, 3) and true, differ from what a key without values gets.
    // They would show up here if keys fell back on them.
    struct Expected {
        u32 time;
        s32 gotoIndex;
        s32 interpolation;
        vector3d position;
        bool visible;
    } expected[] = {
        {0, -1, -1, {0, 0, 0}, false},
        {100, -1, -1, {10, 0, 0}, false},  // i outside -1..30 and a goto past the keys read as none
        {100, -1, 26, {20, 0, 0}, true},
        {50, 1, 0, {0, 0, 0}, false},      // absent values parse the empty text
    };
    for (u32 i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const AnimationKey& key = track->getKeys()[i];
        EXPECT_EQ(key.time, expected[i].time);
        EXPECT_EQ(key.gotoIndex, expected[i].gotoIndex);
        EXPECT_EQ(key.interpolation, expected[i].interpolation);
        ASSERT_EQ(key.values.size(), 2u);
        EXPECT_TRUE(key.values[0]->equals(*CPropertyDataVector3d::create(expected[i].position)));
        EXPECT_TRUE(key.values[1]->equals(*CPropertyDataBool::create(expected[i].visible)));
    }
    // The sum of the key times, 0 + 100 + 100 + 50. Neither the speed of 0.5 nor the last key's
    // goto enters into it.
    EXPECT_EQ(track->duration(), 250u);
}

TEST(KeyFrameXml, DropsKeysBeyondTheLimitWithALogLine) {
    std::string text = "<Animator Type=\"KeyFrame\">";
    // Three keys too many, so that one log line for the whole surplus can be told from one line
    // per dropped key.
    for (u32 i = 0; i < KeyFrame::kMaxKeysRead + 3; ++i) text += "<KeyFrame t=\"1\"/>";
    text += "</Animator><Next/>";
    RefHandle<XmlReader> reader = xmlReader(text);
    ASSERT_TRUE(readToElement(*reader, u"Animator"));
    RefHandle<KeyFrame> track = makeRef<KeyFrame>();
    // Has to exist before readXml runs, to catch the line it logs.
    LogCapture capture;
    track->readXml(*reader, nullptr, u"Animator");
    EXPECT_EQ(track->getKeys().size(), KeyFrame::kMaxKeysRead);
    EXPECT_EQ(capture.lines().size(), 1u);
    EXPECT_TRUE(capture.contains("the rest are dropped"));
    // The dropped keys must still be read past, or the reader would stand on one of them instead
    // of on the sibling.
    ASSERT_TRUE(reader->read());
    EXPECT_TRUE(reader->getNodeName() == u"Next");
}

TEST(KeyFrameXml, WritesOnlyWhatDiffersFromTheDefaults) {
    // The first key's Step interpolation and missing goto are defaults, so it writes neither i nor
    // g. The second writes both: a goto to key 0 is a real target, since "none" is -1.
    RefHandle<KeyFrame> track = positionTrack({{0, 0, 0, KeyInterpolation::Step}, {100, 10, 0, 5, 0}});
    // Builds the expected text with the same conversion the values use, so the test does not
    // depend on how floats are printed.
    auto text3 = [](f32 x, f32 y, f32 z) {
        return std::string(CPropertyDataVector3d::create({x, y, z})->toString().c_str());
    };
    EXPECT_EQ(writtenXml([&](XmlWriter& w) { track->writeXml(w, u"Animator"); }),
              "<Animator Type=\"KeyFrame\">\n"
              "\t<Properties>\n"
              "\t\t<vector3d Name=\"Position\" Value=\"" + text3(0, 0, 0) + "\" />\n"
              "\t</Properties>\n"
              "\t<KeyFrame t=\"0\" Value0=\"" + text3(0, 0, 0) + "\" />\n"
              "\t<KeyFrame t=\"100\" g=\"0\" i=\"5\" Value0=\"" + text3(10, 0, 0) + "\" />\n"
              "</Animator>\n");

    // A track without properties writes no Properties element and no Value attributes. Here each
    // attribute differs from its default, and the element takes the name the caller passes.
    RefHandle<KeyFrame> timer = makeRef<KeyFrame>();
    timer->setName(NameId("wait"));
    timer->setDummy(true);
    timer->interval = 30;
    timer->setTimeSpeed(2.0f);
    timer->setTimeShift(-1);
    timer->addKey(AnimationKey{{}, 0, -1, -1});
    // The last two members are the goto and the interpolation: -1 leaves g out, while
    // interpolation 0 is not the default and is written as i.
    timer->addKey(AnimationKey{{}, 300, -1, 0});
    const std::string text = writtenXml([&](XmlWriter& w) { timer->writeXml(w, u"EndAnimator"); });
    EXPECT_EQ(text,
              "<EndAnimator Type=\"KeyFrame\" Name=\"wait\" Period=\"30\" TimeSpeed=\"" +
                  std::string(stringc(2.0f).c_str()) +
                  "\" TimeShift=\"-1\" Dummy=\"1\">\n"
              "\t<KeyFrame t=\"0\" />\n"
              "\t<KeyFrame t=\"300\" i=\"0\" />\n"
              "</EndAnimator>\n");

    // And back: a written dummy reads as it was.
    RefHandle<XmlReader> reader = xmlReader(text);
    ASSERT_TRUE(readToElement(*reader, u"EndAnimator"));
    RefHandle<KeyFrame> back = makeRef<KeyFrame>();
    back->readXml(*reader, nullptr, u"EndAnimator");
    EXPECT_TRUE(back->isDummy());
    // Still 300 although the written speed is 2: duration counts track time, not playing time.
    EXPECT_EQ(back->duration(), 300u);
    EXPECT_EQ(back->interval, 30u);
}

TEST(KeyFrameClone, CopiesKeysAndValuesDeeply) {
    RefHandle<BaseNode> node = makeNode("node");
    RefHandle<KeyFrame> track = threeKeyTrack(node.get());
    track->setName(NameId("slide"));
    track->setTimeShift(5);
    RefHandle<Base> copy = track->clone();
    // clone() returns the base type. The pointer is only borrowed; copy keeps the object alive.
    auto* keyCopy = dynamic_cast<KeyFrame*>(copy.get());
    ASSERT_NE(keyCopy, nullptr);
    // The target is not taken over, so a copy does nothing to the original's node and needs
    // setTarget before it can be applied.
    EXPECT_EQ(keyCopy->getTarget(), nullptr);
    EXPECT_EQ(keyCopy->getTimeShift(), 5);
    EXPECT_EQ(keyCopy->getName(), NameId("slide"));
    ASSERT_EQ(keyCopy->getKeys().size(), 3u);
    // Different objects, so changing a value in one track cannot reach the other.
    EXPECT_NE(keyCopy->getKeys()[1].values[0].get(), track->getKeys()[1].values[0].get());
    EXPECT_NE(keyCopy->getProperties(), track->getProperties());
    RefHandle<BaseNode> other = makeNode("other");
    keyCopy->setTarget(other.get());
    keyCopy->apply(750, true);
    EXPECT_EQ(other->getPosition(), vector3d(100, 50, 0));
    // The original's node was not moved by the copy.
    EXPECT_EQ(node->getPosition(), vector3d(0, 0, 0));
}

}  // namespace
}  // namespace kyr::test
