// The game's progress bars: the checkpoints bar read from a scene file (the
// layout, the looks each call sends, the cue, a shrinking layout, copies),
// the sign bar's swelling, the two-sprite bar's cut and the ellipse bar's
// fan as the recording driver sees it.
#include "tests/game/nodes/widgets_rig.h"

#include "engine/core/property_set.h"
#include "engine/nodes/text_node.h"
#include "engine/video/quad_batch.h"

#include <gtest/gtest.h>

#include <cmath>

namespace game::test {
namespace {

// The value is pasted in as it stands, with no escaping, so it must not hold a quote or an angle
// bracket.
std::string prop(const char* type, const char* name, const std::string& value) {
    return std::string("<") + type + " Name=\"" + name + "\" Value=\"" + value + "\"/>\n";
}

// Properties and children are ready-made markup, so calls nest from the inside out; a node without
// children leaves the last argument off.
std::string node(const char* type, const std::string& properties, const std::string& children = std::string()) {
    return std::string("<SceneNode Type=\"") + type + "\"><Properties>\n" + properties + "</Properties>\n" + children +
           "</SceneNode>\n";
}

// A 400-wide bar whose fill knob runs in a 300-wide sliding area, with a
// checkpoint template of a number, a hidden time and a strip.
std::string checkpointsScene() {
    // The strip's own X is 0 here, yet the layout test expects it at minus its width minus 5, so
    // that 5 comes from the pivot. Its width of 1 is there to be overwritten, while the odd height
    // 6 and depth 7 show that those two are kept.
    const std::string checkpoint = node(
        "BaseNode",
        prop("string", "Name", "Checkpoint") + prop("vector3d", "Position", "0, 6, 0") +
            prop("vector2d", "PivotPoint", "-5, 0"),
        textNode("Text") + textNode("Time", prop("bool", "Visible", "false")) +
            node("BaseNode", prop("string", "Name", "WithoutTime") + prop("vector3d", "Position", "0, 2, 3") +
                                 prop("vector3d", "Bounds", "1, 6, 7")));
    // The bar and its sliding area differ in width on purpose: checkpoints are placed by the 400
    // of the bar, the knob by the 300 of the area, so mixing up the two shows in the numbers. With
    // a maximum of 1 the value reads directly as a share.
    const std::string bar = node(
        "GProgressBarWithCheckpointsNode",
        prop("string", "Name", "TimeBar") + prop("vector3d", "Bounds", "400, 20, 0") + prop("int", "KnobType", "1") +
            prop("float", "MaxValue", "1") + prop("float", "Value", "0.5"),
        node("BaseNode", prop("string", "Name", "SlidingArea") + prop("vector3d", "Position", "20, 5, 0") +
                             prop("vector3d", "Bounds", "300, 10, 0")) +
            node("BaseNode", prop("string", "Name", "Knob") + prop("vector3d", "Bounds", "7, 10, 0")) + checkpoint);
    return node("SceneNode", prop("string", "Name", "Bars") + prop("vector3d", "Bounds", "800, 600, 0"), bar);
}

// The bar is a plain pointer into the tree that the scene handle holds, so it is good only as long
// as that handle is.
struct BarsRig : NodesRig {
    RefHandle<SceneNode> scene;
    GProgressBarWithCheckpointsNode* bar = nullptr;

    // The font and the scene file are written before the start, and the game's classes are
    // registered before the scene is entered, because the scene names one of them by type. A
    // failed step returns false, so each test checks the result before it touches the bar.
    bool begin() {
        writeMonoFont(dir);
        dir.write("bars.kscn", checkpointsScene());
        if (!start()) return false;
        registerGameTestClasses();
        scene = enter("bars.kscn");
        if (!scene) return false;
        bar = dynamic_cast<GProgressBarWithCheckpointsNode*>(scene->findChild(NameId("TimeBar"), -1));
        return bar != nullptr;
    }

    // Lays out checkpoints for the shares and logs each one's looks.
    std::vector<RefHandle<StateLog>> layout(std::initializer_list<f32> shares) {
        // This empties the shares but leaves the checkpoints already laid out: the shrinking test
        // calls it and still finds three. Without it a second call would add its shares to those
        // of the first.
        bar->clearCheckpoints();
        for (f32 share : shares) bar->fractions.push_back(share);
        bar->layoutCheckpoints();
        std::vector<RefHandle<StateLog>> logs;
        // The records are walked in order, so the log at an index belongs to the checkpoint at
        // that index. The handlers go on after the layout and therefore miss what the layout
        // itself sent.
        for (const CheckpointRecord& record : bar->checkpoints()) {
            RefHandle<StateLog> log = makeRef<StateLog>();
            record.node->addPreHandler(log.get());
            logs.push_back(log);
        }
        return logs;
    }
};

TEST(ProgressBarWithCheckpointsTest, LaysCheckpointsAtTheEndsOfTheirSegments) {
    BarsRig rig;
    ASSERT_TRUE(rig.begin());
    BaseNode* knob = rig.bar->getKnob();
    ASSERT_TRUE(knob);
    // Without fractions the knob does not move, whatever the value.
    const vector3d before = knob->getBounds();
    rig.bar->setValue(0.9f);
    EXPECT_EQ(knob->getBounds(), before);

    (void)rig.layout({0.25f, 0.25f, 0.5f});
    ASSERT_EQ(rig.bar->checkpoints().size(), 3u);
    EXPECT_FALSE(rig.bar->checkpointTemplate()->isVisible());
    // Each position is the running sum of the shares times 400: 0.25, 0.5 and 1.0 give 100, 200
    // and 400. Each width is the checkpoint's own share times 400, so the last one is 200 wide.
    const f32 xs[] = {100.0f, 200.0f, 400.0f};
    const f32 widths[] = {100.0f, 100.0f, 200.0f};
    for (u32 i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        BaseNode* checkpoint = rig.bar->checkpoints()[i].node.get();
        EXPECT_TRUE(checkpoint->isVisible());
        // Checkpoints are made by the layout and stay out of saved files. The check on the copy
        // below uses this flag to tell them from the children that came from the scene.
        EXPECT_FALSE(checkpoint->isWrittenToFiles());
        EXPECT_EQ(checkpoint->getParent(), rig.bar);
        // The height of 6 comes from the template, but the depth does not: the template has 0 and
        // a laid-out checkpoint gets 0.01.
        EXPECT_EQ(checkpoint->getPosition(), vector3d(xs[i], 6.0f, 0.01f));
        auto* text = static_cast<TextNode*>(checkpoint->findChild(NameId("Text"), 1));
        EXPECT_EQ(narrowText(text->getText()), std::to_string(i + 1));
        BaseNode* strip = checkpoint->findChild(NameId("WithoutTime"), 1);
        // Stretched back to the previous checkpoint, kept in height and depth.
        EXPECT_EQ(strip->getBounds(), vector3d(widths[i], 6.0f, 7.0f));
        // For the first checkpoint this is -100 - 5 = -105, so the strip begins one segment width
        // to the left, moved on by the pivot.
        EXPECT_EQ(strip->getPosition(), vector3d(-widths[i] - 5.0f, 2.0f, 3.0f));
    }

    // With fractions the fill knob follows the value: half of the 300-wide
    // area, from the area's start.
    rig.bar->setValue(0.5f);
    EXPECT_EQ(knob->getBounds().X, 150.0f);
    EXPECT_EQ(knob->getPosition().X, 20.0f);

    // A copy of the bar carries no checkpoints until it lays its own out.
    RefHandle<BaseNode> copy = rig.bar->clone(nullptr);
    auto* copied = dynamic_cast<GProgressBarWithCheckpointsNode*>(copy.get());
    ASSERT_TRUE(copied);
    EXPECT_TRUE(copied->checkpoints().empty());
    // Counts the children that would be saved. If this equals the number of all children, no
    // checkpoint came over with the copy.
    u32 children = 0;
    for (BaseNode* child : copied->getChildren()) children += child->isWrittenToFiles() ? 1 : 0;
    EXPECT_EQ(copied->getChildren().size(), children);
    EXPECT_TRUE(copied->checkpointTemplate());
}

TEST(ProgressBarWithCheckpointsTest, EachCallSendsItsLooksAndTheCueOnce) {
    BarsRig rig;
    ASSERT_TRUE(rig.begin());
    SoundManager* sounds = rig.context()->device()->getSoundManager();
    ASSERT_TRUE(sounds);
    // The test keeps its own handle on the sound so that it can read the state after each call.
    // The cue has to be registered under its name before the first flash looks for it.
    RefHandle<kyr::test::ScriptedSound> almostEnd = kyr::test::makeKeptSound();
    ASSERT_TRUE(addFakeCue(sounds, NameId("AlmostEnd"), almostEnd.get()));
    std::vector<RefHandle<StateLog>> logs = rig.layout({0.5f, 0.5f});
    // Each new checkpoint starts in "WithTime" (logged before the log came:
    // the first looks are seen through the children's last state below).
    StateLog& first = *logs[0];

    EXPECT_TRUE(rig.bar->setCheckpointPaused(0, true));
    // The repeated call still returns true although it sends nothing, as the single logged line
    // shows. The result says that the index exists, not that something changed.
    EXPECT_TRUE(rig.bar->setCheckpointPaused(0, true));
    EXPECT_TRUE(rig.bar->isCheckpointPaused(0));
    EXPECT_EQ(first.of("Text"), std::vector<std::string>{"PauseOn"});
    // Emptied after each check, so that the next expectation sees only what the next call sent.
    first.clear();

    EXPECT_TRUE(rig.bar->flashCheckpoint(0));
    EXPECT_EQ(almostEnd->state, SoundState::Playing);
    // Flashing twice logs one look as well: a checkpoint that already flashes is left as it is.
    EXPECT_TRUE(rig.bar->flashCheckpoint(0));
    EXPECT_EQ(first.of("Text"), std::vector<std::string>{"Flashed"});
    first.clear();

    // A paused checkpoint that passes gets "PauseOff" first; its paused
    // flag stays and pausing no longer acts on it.
    EXPECT_TRUE(rig.bar->passCheckpoint(0));
    EXPECT_EQ(first.of("Text"), (std::vector<std::string>{"PauseOff", "PassedOk"}));
    EXPECT_EQ(first.of("WithoutTime"), (std::vector<std::string>{"PauseOff", "PassedOk"}));
    EXPECT_EQ(almostEnd->state, SoundState::Stopped);
    EXPECT_TRUE(rig.bar->isCheckpointPassed(0));
    EXPECT_TRUE(rig.bar->isCheckpointPaused(0));
    first.clear();
    // Neither passing again nor taking the pause off a passed checkpoint sends a look, though both
    // calls return true.
    EXPECT_TRUE(rig.bar->passCheckpoint(0));
    EXPECT_TRUE(rig.bar->setCheckpointPaused(0, false));
    EXPECT_TRUE(first.lines.empty());
    // Failing a passed checkpoint turns it; flashing ignores the passed
    // statuses.
    EXPECT_TRUE(rig.bar->failCheckpoint(0));
    // "PauseOff" comes once more because the paused flag is still set: the attempt to clear it
    // above had no effect on a passed checkpoint.
    EXPECT_EQ(first.of("Text"), (std::vector<std::string>{"PauseOff", "PassedFail"}));
    EXPECT_EQ(rig.bar->checkpoints()[0].status, CheckpointStatus::PassedFail);
    EXPECT_TRUE(rig.bar->flashCheckpoint(0));
    EXPECT_EQ(rig.bar->checkpoints()[0].status, CheckpointStatus::Flashed);

    // The time look is sent every time, even unchanged.
    StateLog& second = *logs[1];
    EXPECT_TRUE(rig.bar->setCheckpointWithoutTime(1, true));
    EXPECT_TRUE(rig.bar->setCheckpointWithoutTime(1, true));
    EXPECT_TRUE(rig.bar->setCheckpointWithoutTime(1, false));
    EXPECT_EQ(second.of("Text"), (std::vector<std::string>{"WithoutTime", "WithoutTime", "WithTime"}));
    EXPECT_TRUE(rig.bar->setCheckpointTime(1, -42));
    auto* time = static_cast<TextNode*>(rig.bar->checkpoints()[1].node->findChild(NameId("Time"), 1));
    // The template hides this node in the scene file, so it is visible only because the bar turned
    // it on.
    EXPECT_TRUE(time->isVisible());
    EXPECT_EQ(narrowText(time->getText()), "-42");

    // An index past the last checkpoint changes nothing.
    for (u32 index : {2u, 7u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(rig.bar->passCheckpoint(index));
        EXPECT_FALSE(rig.bar->failCheckpoint(index));
        EXPECT_FALSE(rig.bar->flashCheckpoint(index));
        EXPECT_FALSE(rig.bar->setCheckpointPaused(index, true));
        EXPECT_FALSE(rig.bar->setCheckpointWithoutTime(index, true));
        EXPECT_FALSE(rig.bar->setCheckpointTime(index, 3));
        EXPECT_FALSE(rig.bar->isCheckpointPaused(index));
        EXPECT_FALSE(rig.bar->isCheckpointPassed(index));
    }
}

TEST(ProgressBarWithCheckpointsTest, AShrinkingLayoutDropsCheckpointsFromTheEnd) {
    BarsRig rig;
    ASSERT_TRUE(rig.begin());
    (void)rig.layout({0.2f, 0.2f, 0.2f, 0.2f, 0.2f});
    ASSERT_EQ(rig.bar->checkpoints().size(), 5u);
    // These handles keep the nodes alive after the bar drops them; without them the fourth could
    // not be asked for its parent below.
    std::vector<RefHandle<BaseNode>> nodes;
    for (const CheckpointRecord& record : rig.bar->checkpoints()) nodes.push_back(record.node);
    // Gives the first three checkpoints different states that must survive the next layout, and
    // the fifth one a flag that goes away with it.
    EXPECT_TRUE(rig.bar->passCheckpoint(0));
    EXPECT_TRUE(rig.bar->failCheckpoint(1));
    EXPECT_TRUE(rig.bar->setCheckpointPaused(2, true));
    EXPECT_TRUE(rig.bar->setCheckpointWithoutTime(4, true));
    const u32 childrenBefore = rig.bar->getChildren().size();

    (void)rig.layout({0.3f, 0.3f, 0.4f});
    ASSERT_EQ(rig.bar->checkpoints().size(), 3u);
    // Compared as a difference, because the bar's children also include the sliding area, the knob
    // and the template. Going from five checkpoints to three removes two.
    EXPECT_EQ(rig.bar->getChildren().size(), childrenBefore - 2);
    // The first three stay who they were, in their places, with their
    // statuses and flags.
    const s32 statuses[] = {CheckpointStatus::PassedOk, CheckpointStatus::PassedFail, CheckpointStatus::Normal};
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(rig.bar->checkpoints()[i].node, nodes[i]);
        EXPECT_EQ(rig.bar->checkpoints()[i].status, statuses[i]);
    }
    EXPECT_TRUE(rig.bar->isCheckpointPaused(2));
    // Checked with a tolerance because 0.3, 0.3 and 0.4 have no exact binary form and their sum
    // may miss 1 slightly. The quarters and halves of the first test are exact, so it can compare
    // for equality.
    EXPECT_NEAR(nodes[2]->getPosition().X, 400.0f, 0.001f);
    EXPECT_EQ(nodes[3]->getParent(), nullptr);
    // No fractions, no template: the layout leaves the checkpoints alone.
    rig.bar->clearCheckpoints();
    rig.bar->layoutCheckpoints();
    EXPECT_EQ(rig.bar->checkpoints().size(), 3u);
}

// ---- The sign bar ----

TEST(ProgressBarWithSignTest, TheSignSwellsOverTheSlidingAreaAndStaysFullOverTheScalingArea) {
    NodesRig rig;
    // The range of 300 matches the 300-wide sliding area, so a value is also the fill's end in
    // pixels. The scaling area begins at 100 and is 100 wide, which gives the edges 100 and 200
    // checked below.
    const std::string bar = node(
        "GProgressBarWithSignNode",
        prop("string", "Name", "SignBar") + prop("vector3d", "Bounds", "300, 20, 0") + prop("int", "KnobType", "1") +
            prop("float", "MaxValue", "300"),
        node("BaseNode", prop("string", "Name", "SlidingArea") + prop("vector3d", "Bounds", "300, 10, 0")) +
            node("BaseNode", prop("string", "Name", "Knob") + prop("vector3d", "Bounds", "1, 10, 0")) +
            node("BaseNode", prop("string", "Name", "SlidingSignArea") + prop("vector3d", "Bounds", "300, 10, 0")) +
            node("BaseNode", prop("string", "Name", "ScalingSignArea") + prop("vector3d", "Position", "100, 0, 0") +
                                 prop("vector3d", "Bounds", "100, 10, 0")) +
            node("BaseNode", prop("string", "Name", "Sign") + prop("vector3d", "Position", "0, 4, 2") +
                                 prop("vector3d", "Bounds", "16, 20, 0")));
    rig.dir.write("sign.kscn", node("SceneNode", prop("string", "Name", "S"), bar));
    ASSERT_TRUE(rig.start());
    registerGameTestClasses();
    RefHandle<SceneNode> scene = rig.enter("sign.kscn");
    ASSERT_TRUE(scene);
    auto* signBar = dynamic_cast<GProgressBarWithSignNode*>(scene->findChild(NameId("SignBar"), -1));
    ASSERT_TRUE(signBar && signBar->getSign());
    // Applied again (as a template change does), the sign keeps its top.
    signBar->setValue(40.0f);
    signBar->applyTemplate();
    EXPECT_EQ(signBar->getScaleStart(), 100.0f);
    EXPECT_EQ(signBar->getScaleEnd(), 200.0f);
    struct Case {
        f32 fillEnd;
        f32 d;
    };
    // The size d rises over the first 100 pixels, holds at 1 up to 200 and falls over the last
    // 100: 50 / 100 = 0.5, and (300 - 250) / 100 = 0.5. The order goes up and then back down, so a
    // sign that kept something from the previous value would fail.
    const Case cases[] = {{50, 0.5f}, {150, 1.0f}, {250, 0.5f}, {300, 0.0f}, {20, 0.2f}, {0, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fillEnd);
        signBar->setValue(c.fillEnd);
        BaseNode* sign = signBar->getSign();
        // The width follows d only below a half and is full from there on, while the height
        // follows d throughout. At 0.5 the scale is 1 by 0.5, at 0.2 it is 0.2 by 0.2.
        const f32 sx = c.d < 0.5f ? c.d : 1.0f;
        EXPECT_NEAR(sign->getScale().X, sx, 1e-5f);
        EXPECT_NEAR(sign->getScale().Y, c.d, 1e-5f);
        EXPECT_NEAR(sign->getPosition().X, c.fillEnd, 1e-4f);
        // Shrinking about its vertical middle: lower by half the lost height.
        EXPECT_NEAR(sign->getPosition().Y, 4.0f + (1.0f - c.d) * 10.0f, 1e-4f) << sign->getPosition().Y;
        EXPECT_EQ(sign->getPosition().Z, 2.0f);
    }
}

TEST(ProgressBarWithSignTest, ABarWithoutItsTemplateKeepsTheDefaultEdges) {
    // Built directly, without a scene or children, so the edges read below are the ones the node
    // starts with.
    RefHandle<GProgressBarWithSignNode> bar = makeRef<GProgressBarWithSignNode>(ResourceKey());
    EXPECT_EQ(bar->getSlideStart(), 0.0f);
    EXPECT_EQ(bar->getSlideEnd(), 1.0f);
    EXPECT_EQ(bar->getScaleStart(), 1.0f);
    EXPECT_EQ(bar->getScaleEnd(), 0.0f);
    // Without a sign or a knob only the base bar is updated.
    bar->setValue(30.0f);
    EXPECT_EQ(bar->getValue(), 30.0f);
}

// ---- The two-sprite bar ----

struct CutCase {
    // The rows of the table fill these fields by position, so a new field or a changed order means
    // changing every row.
    const char* name;
    vector3d bounds;
    // When this is false the area's position and bounds are not used, and those rows leave them
    // empty.
    bool slidingArea;
    vector3d areaPosition;
    vector3d areaBounds;
    f32 min, max, value;
    // Expected: fill sprite's Position and Bounds, rest sprite's, and the
    // image pivots.
    vector2d fillPosition, fillSize, fillPivot;
    vector2d restPosition, restSize, restPivot;
};

TEST(TwoSpritesProgressBarTest, CutsTheTwoPicturesAtTheFillBoundary) {
    // A horizontal cut lies at the inset plus the value's share of the area: with insets of 10 an
    // empty bar cuts at 10, a half at 10 + 90 = 100 and a full one at 10 + 180 = 190. A vertical
    // bar fills from the bottom, so a quarter of 200 is 50 high and starts at 150. In each row the
    // two sizes add up to the node's length and each image pivot equals its sprite's position.
    const CutCase cases[] = {
        {"no sliding area, half", {200, 20, 0}, false, {}, {}, 0, 100, 50,
         {0, 0}, {100, 20}, {0, 0}, {100, 0}, {100, 20}, {100, 0}},
        {"insets of 10, empty", {200, 20, 0}, true, {10, 0, 0}, {180, 20, 0}, 0, 100, 0,
         {0, 0}, {10, 20}, {0, 0}, {10, 0}, {190, 20}, {10, 0}},
        {"insets of 10, full", {200, 20, 0}, true, {10, 0, 0}, {180, 20, 0}, 0, 100, 100,
         {0, 0}, {190, 20}, {0, 0}, {190, 0}, {10, 20}, {190, 0}},
        {"insets of 10, half", {200, 20, 0}, true, {10, 0, 0}, {180, 20, 0}, 0, 100, 50,
         {0, 0}, {100, 20}, {0, 0}, {100, 0}, {100, 20}, {100, 0}},
        {"vertical, a quarter", {20, 200, 0}, false, {}, {}, 0, 100, 25,
         {0, 150}, {20, 50}, {0, 150}, {0, 0}, {20, 150}, {0, 0}},
        // A sliding area with no width: factor 1 rather than a division by
        // zero; the cut then runs from its inset over the node.
        {"zero-wide sliding area", {200, 20, 0}, true, {10, 0, 0}, {0, 20, 0}, 0, 100, 50,
         {0, 0}, {110, 20}, {0, 0}, {110, 0}, {90, 20}, {110, 0}},
        // No height: factor 1, and the cut at the inset's end.
        {"zero-high vertical area", {20, 200, 0}, true, {0, 20, 0}, {20, 0, 0}, 0, 100, 50,
         {0, -80}, {20, 280}, {0, -80}, {0, 0}, {20, -80}, {0, 0}},
        {"empty range", {200, 20, 0}, false, {}, {}, 50, 50, 50,
         {0, 0}, {0, 20}, {0, 0}, {0, 0}, {200, 20}, {0, 0}},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        RefHandle<GTwoSpritesProgressBarNode> bar = makeRef<GTwoSpritesProgressBarNode>(ResourceKey());
        bar->setBounds(c.bounds);
        if (c.slidingArea) {
            // The area is added as a child before afterLoad() so that the bar can find it by name.
            // This handle ends with the block, and from then on the bar, as the parent, holds the
            // area.
            RefHandle<BaseNode> area = makeRef<BaseNode>(ResourceKey(), bar.get());
            area->setName(NameId("SlidingArea"));
            area->setPosition(c.areaPosition);
            area->setBounds(c.areaBounds);
        }
        // Sets the range as a scene file would: stored as it is.
        PropertySet set;
        set.setFloat("MinValue", c.min);
        set.setFloat("MaxValue", c.max);
        set.setFloat("Value", c.value);
        bar->readProperties(set);
        bar->afterLoad();
        // Dividing by a zero area length would leave an infinity or a NaN here, which the rows
        // with a zero-sized area would bring out.
        EXPECT_TRUE(std::isfinite(bar->horizontalFactor()) && std::isfinite(bar->verticalFactor()));
        SpriteNode* fill = bar->fillSprite();
        SpriteNode* rest = bar->restSprite();
        // Compares each axis within a thousandth. Used through EXPECT_PRED2, so that a failure
        // names the arguments.
        auto near = [](const vector2d& actual, const vector2d& expected) {
            return std::fabs(actual.X - expected.X) < 1e-3f && std::fabs(actual.Y - expected.Y) < 1e-3f;
        };
        auto xy = [](const vector3d& v) { return vector2d(v.X, v.Y); };
        EXPECT_PRED2(near, xy(fill->getPosition()), c.fillPosition);
        EXPECT_PRED2(near, xy(fill->getBounds()), c.fillSize);
        EXPECT_PRED2(near, fill->getImagePivotPoint(), c.fillPivot);
        EXPECT_PRED2(near, xy(rest->getPosition()), c.restPosition);
        EXPECT_PRED2(near, xy(rest->getBounds()), c.restSize);
        EXPECT_PRED2(near, rest->getImagePivotPoint(), c.restPivot);
        // The longer side decides the direction, and a square would count as horizontal. The
        // picture is cropped along that direction, and the other axis uses the second stretch
        // mode.
        const bool horizontal = c.bounds.Y <= c.bounds.X;
        EXPECT_EQ(fill->getImageStretchX(), horizontal ? ImageStretch::Crop : ImageStretch::FitNodeToImage);
        EXPECT_EQ(fill->getImageStretchY(), horizontal ? ImageStretch::FitNodeToImage : ImageStretch::Crop);
    }
}

TEST(TwoSpritesProgressBarTest, CopiesKeepTwoSpritesAndTheirTextures) {
    NodesRig rig;
    writeIconAtlas(rig.dir);
    const std::string bar = node("GTwoSpritesProgressBarNode",
                                 prop("string", "Name", "Bar") + prop("vector3d", "Bounds", "96, 24, 0") +
                                     prop("atlasTexture", "AtlasTexture1", "frame.png") +
                                     prop("atlasTexture", "AtlasTexture2", "gold.png"));
    rig.dir.write("two.kscn", "<SceneNode Type=\"SceneNode\">\n <Uses><AtlasTextureCollection Value=\"art/icons.xml\"/></Uses>\n"
                              "<Properties>" + prop("string", "Name", "T") + "</Properties>\n" + bar + "</SceneNode>\n");
    ASSERT_TRUE(rig.start());
    registerGameTestClasses();
    RefHandle<SceneNode> scene = rig.enter("two.kscn");
    ASSERT_TRUE(scene);
    auto* loaded = dynamic_cast<GTwoSpritesProgressBarNode*>(scene->findChild(NameId("Bar"), -1));
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(loaded->getAtlasTexture1() && loaded->getAtlasTexture2());
    // The scene file gives the bar no children, so these two are the sprites it makes for itself.
    EXPECT_EQ(loaded->getChildren().size(), 2u);
    RefHandle<BaseNode> copy = loaded->clone(nullptr);
    auto* bar2 = dynamic_cast<GTwoSpritesProgressBarNode*>(copy.get());
    ASSERT_TRUE(bar2);
    // A copy that cloned the sprites and also made its own would have four.
    EXPECT_EQ(bar2->getChildren().size(), 2u);
    EXPECT_EQ(bar2->getAtlasTexture1(), loaded->getAtlasTexture1());
    EXPECT_EQ(bar2->getAtlasTexture2(), loaded->getAtlasTexture2());
    PropertySet written;
    bar2->writeProperties(written);
    // The index is negative when a property is absent, so zero or more means it was written.
    EXPECT_GE(written.indexOf("AtlasTexture1"), 0);
    EXPECT_GE(written.indexOf("AtlasTexture2"), 0);
    // A value of another type sets no texture.
    PropertySet other;
    // The copy already has a texture at this point, so the null below shows that a mismatched
    // value clears it rather than leaving the old one.
    other.setInt("AtlasTexture1", 3);
    bar2->readProperties(other);
    EXPECT_EQ(bar2->getAtlasTexture1(), nullptr);
}

// ---- The ellipse bar ----

struct EllipseRig {
    // The bar's initialiser uses the root, so the root has to be declared before it. The root is
    // there so that a test can scale or tint the bar through its parent.
    RefHandle<RecordingDriver> driver = makeRef<RecordingDriver>(Dimension2D{200, 200});
    RefHandle<BaseNode> root = makeRef<BaseNode>(ResourceKey());
    RefHandle<GEllipseProgressBarNode> bar = makeRef<GEllipseProgressBarNode>(ResourceKey(), root.get());

    EllipseRig() {
        bar->setPosition(vector3d(20.0f, 30.0f, 0.0f));
        bar->setBounds(vector3d(100.0f, 60.0f, 0.0f));
    }
    // Returns the last draw of a fresh record, or null when the bar drew nothing. The pointer
    // leads into the driver's record, so it must not be used after the next draw() or
    // clearRecord(). The update comes first because rendering relies on up-to-date world values.
    const RecordedDraw* draw() {
        driver->clearRecord();
        root->updateIfDirty();
        bar->render(driver.get());
        return driver->draws().empty() ? nullptr : &driver->draws().back();
    }
};

TEST(EllipseProgressBarTest, AFullBarIsAFanOfThirtyFourVerticesInThirtyTwoSteps) {
    EllipseRig rig;
    rig.bar->setFillColor(color(0xFF80C040u));
    rig.bar->setValue(100.0f);
    const RecordedDraw* fan = rig.draw();
    ASSERT_TRUE(fan);
    // One centre, 32 steps and a closing vertex make 34, and a fan has two triangles fewer than
    // vertices, hence 32.
    EXPECT_EQ(fan->vertexCount, 34u);
    EXPECT_EQ(fan->primitiveCount, 32u);
    EXPECT_EQ(fan->primitiveType, PrimitiveType::TriangleFan);
    EXPECT_FALSE(fan->indexed);
    EXPECT_EQ(fan->material.materialType, 15);
    EXPECT_EQ(fan->world, identityMatrix());
    // The centre, then twelve o'clock, and round clockwise in whole degrees:
    // 0, 11, 22, 33, 45, ... 348, then 360.
    const f32 cx = 70.0f, cy = 60.0f, rx = 50.0f, ry = 30.0f;
    EXPECT_EQ(fan->vertices[0].pos, vector3d(cx, cy, 0.0f));
    // A step is 360 / 32 = 11.25 degrees, and the fraction is dropped: 22.5 becomes 22 and 33.75
    // becomes 33. Rounding would give 34 for the latter.
    const s32 degrees[] = {0, 11, 22, 33, 45};
    for (u32 i = 0; i < 5; ++i) {
        const f64 a = degrees[i] * 3.14159265358979 / 180.0;
        // The angle runs from twelve o'clock, so the sine goes with X and the cosine with Y,
        // subtracted because Y grows downwards. At 45 degrees the point is about (105.36, 38.79).
        EXPECT_NEAR(fan->vertices[i + 1].pos.X, cx + rx * std::sin(a), 1e-3);
        EXPECT_NEAR(fan->vertices[i + 1].pos.Y, cy - ry * std::cos(a), 1e-3);
    }
    EXPECT_NEAR(fan->vertices[33].pos.X, cx, 1e-3);
    EXPECT_NEAR(fan->vertices[33].pos.Y, cy - ry, 1e-3);
    for (const DriverVertex& v : fan->vertices) EXPECT_EQ(v.colour.value, 0xFF80C040u);
    // The batch's pending quads are drawn before the fan, and the world
    // transform is the identity again afterwards.
    Material quadMaterial;
    quadMaterial.materialType = 24;
    const vector2d corners[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const vector2d uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // From here on the fan pointer is stale, because the record it leads into is emptied.
    rig.driver->clearRecord();
    rig.driver->getQuadBatch()->begin();
    // The quad only waits in the open batch. Its material type, 24 against the fan's 15, tells the
    // two draws apart and so proves their order.
    rig.driver->getQuadBatch()->addQuad(&quadMaterial, corners, uv, 0.0f, color(0xFFFFFFFFu));
    rig.bar->render(rig.driver.get());
    ASSERT_EQ(rig.driver->draws().size(), 2u);
    EXPECT_EQ(rig.driver->draws()[0].material.materialType, 24);
    EXPECT_EQ(rig.driver->draws()[1].primitiveType, PrimitiveType::TriangleFan);
    ASSERT_FALSE(rig.driver->transforms().empty());
    EXPECT_EQ(rig.driver->transforms().back().matrix, identityMatrix());
    rig.driver->getQuadBatch()->end();
}

TEST(EllipseProgressBarTest, TheSweepFollowsTheValueAndTheWorldTransform) {
    EllipseRig rig;
    // At the minimum only two vertices: nothing is drawn.
    rig.bar->setValue(0.0f);
    EXPECT_EQ(rig.draw(), nullptr);
    // Half the range: from twelve to six o'clock.
    rig.bar->setValue(50.0f);
    const RecordedDraw* half = rig.draw();
    ASSERT_TRUE(half);
    // Half of the 32 steps, plus the centre and the closing vertex: 16 + 2 = 18.
    EXPECT_EQ(half->vertexCount, 18u);
    EXPECT_NEAR(half->vertices.back().pos.X, 70.0f, 1e-3);
    // Six o'clock is the centre plus the vertical radius, 60 + 30 = 90.
    EXPECT_NEAR(half->vertices.back().pos.Y, 90.0f, 1e-3);
    for (const DriverVertex& v : half->vertices) EXPECT_GE(v.pos.X, 70.0f - 1e-3f);
    // A scaled parent scales the radii; the centre stays at the world
    // top-left plus the scaled half size. The world colour tints the fill.
    rig.root->setScale(vector3d(2.0f, 3.0f, 1.0f));
    rig.root->setTintColor(color(0x80FFFFFFu));
    rig.bar->setValue(100.0f);
    const RecordedDraw* scaled = rig.draw();
    ASSERT_TRUE(scaled);
    EXPECT_NEAR(scaled->vertices[0].pos.X, 40.0f + 100.0f, 1e-3);
    EXPECT_NEAR(scaled->vertices[0].pos.Y, 90.0f + 90.0f, 1e-3);
    EXPECT_NEAR(scaled->vertices[1].pos.Y, 180.0f - 90.0f, 1e-3);
    EXPECT_EQ(scaled->vertices[0].colour.getAlpha(), 0x80u);
    // An empty range draws nothing and divides by nothing.
    PropertySet empty;
    empty.setFloat("MinValue", 5.0f);
    empty.setFloat("MaxValue", 5.0f);
    empty.setFloat("Value", 5.0f);
    rig.bar->readProperties(empty);
    EXPECT_EQ(rig.draw(), nullptr);
}

TEST(EllipseProgressBarTest, StepCountsFromFilesAreHeldToOneToThreeHundredSixty) {
    // Each pair is the count in the file and the count kept. Since the vertices sit at whole
    // degrees, more than 360 steps could not give more distinct points.
    const s32 read[][2] = {{-5, 1}, {0, 1}, {1, 1}, {8, 8}, {360, 360}, {1000, 360}};
    for (const auto& pair : read) {
        SCOPED_TRACE(pair[0]);
        EllipseRig rig;
        PropertySet set;
        set.setInt("MaxVerticesCount", pair[0]);
        rig.bar->readProperties(set);
        EXPECT_EQ(rig.bar->getMaxVerticesCount(), pair[1]);
        rig.bar->setValue(100.0f);
        const RecordedDraw* fan = rig.draw();
        ASSERT_TRUE(fan);
        // The centre, one vertex per step and the closing one.
        EXPECT_EQ(fan->vertexCount, static_cast<u32>(pair[1]) + 2u);
    }
    // Written only when it differs from the default, and read back.
    EllipseRig rig;
    PropertySet defaults;
    rig.bar->writeProperties(defaults);
    EXPECT_LT(defaults.indexOf("MaxVerticesCount"), 0);
    EXPECT_LT(defaults.indexOf("FillColor"), 0);
    // Both values differ from the defaults, so both are written; a default would be left out and
    // the reading below would prove nothing.
    rig.bar->setMaxVerticesCount(12);
    rig.bar->setFillColor(color(0xFF102030u));
    PropertySet written;
    rig.bar->writeProperties(written);
    RefHandle<GEllipseProgressBarNode> again = makeRef<GEllipseProgressBarNode>(ResourceKey());
    again->readProperties(written);
    EXPECT_EQ(again->getMaxVerticesCount(), 12);
    EXPECT_EQ(again->getFillColor().value, 0xFF102030u);
    RefHandle<BaseNode> copy = again->clone(nullptr);
    EXPECT_EQ(static_cast<GEllipseProgressBarNode*>(copy.get())->getMaxVerticesCount(), 12);
}

// A child that always offers itself for drawing.
class AlwaysDrawn : public BaseNode {
public:
    using BaseNode::BaseNode;
    // It checks neither visibility nor colour, so its item is missing from the list only if the
    // bar did not ask its children.
    void collectRenderItems(array<RenderItem>& list) override { list.push_back(RenderItem{this, 0, 0.0f}); }
};

TEST(EllipseProgressBarTest, ATransparentBarIsNotDrawnButItsChildrenAre) {
    RefHandle<GEllipseProgressBarNode> bar = makeRef<GEllipseProgressBarNode>(ResourceKey());
    RefHandle<AlwaysDrawn> child = makeRef<AlwaysDrawn>(ResourceKey(), bar.get());
    bar->setTintColor(color(0x00FFFFFFu));
    array<RenderItem> items;
    bar->collectRenderItems(items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].node, child.get());
    items.clear();
    // The lowest alpha above zero already brings the bar back, and it comes before its child in
    // the list.
    bar->setTintColor(color(0x01FFFFFFu));
    bar->collectRenderItems(items);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].node, bar.get());
    items.clear();
    // Hiding stops the whole branch, unlike a transparent colour: even this child is no longer
    // asked.
    bar->setVisible(false);
    bar->collectRenderItems(items);
    EXPECT_TRUE(items.empty());
}

}  // namespace
}  // namespace game::test
