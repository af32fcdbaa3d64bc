// The time bar on its own, apart from the scene that owns one: bound to a
// HUD and linked to a level it lays the stages out and follows the stage
// clock it is given; without its nodes or its level every call is a no-op.
#include "engine/nodes/text_node.h"
#include "game/play/time_bar.h"
#include "tests/game/play/play_rig.h"

namespace game::test {
namespace {

// A started level in its first stage (60 s), and a second HUD from the same
// file whose time bar nothing but the test drives.
struct LoneBar {
    PlayRig rig;
    RefHandle<GGamePlayScene> hud;
    GTimeBar bar;
    kyr::test::ScriptedSound* almostEnd = nullptr;
    kyr::test::ScriptedSound* timeOver = nullptr;

    LoneBar() {
        EXPECT_TRUE(rig.ready());
        almostEnd = rig.countCue("AlmostEnd", 2);
        timeOver = rig.countCue("TimeOver", 2);
        EXPECT_TRUE(rig.start());
        rig.level->setPaused(false);
        (void)rig.post<GEventStageGroupStarted>(NameId("Stage1"), nullptr, 0, 60000, false, NameId(), array<NameId>());
        rig.level->setRandomEventsSuspended(false);
        hud = rig.loadScene();
        EXPECT_TRUE(hud && hud.get() != rig.scene.get());
        if (hud) bar.bind(hud->sceneRoot());
        bar.setLevelScene(rig.level.get());
        bar.layout();
    }
    void run(s32 ms) {
        for (s32 t = 0; t < ms; t += 20) (void)rig.level->onTimer(20);
    }
    [[nodiscard]] const CheckpointRecord& first() const { return bar.bar()->checkpoints()[0]; }
};

TEST(TimeBarTest, WithoutItsNodesOrItsLevelEveryCallIsANoOp) {
    PlayRig rig;
    ASSERT_TRUE(rig.ready());
    ASSERT_TRUE(rig.loadAll());
    RefHandle<GGamePlayScene> hud = rig.loadScene();
    ASSERT_TRUE(hud);
    struct Case {
        const char* what;
        BaseNode* root;
        BaseNode* level;
    };
    // A node that is no level scene is no level either.
    const Case cases[] = {{"neither", nullptr, nullptr},
                          {"nodes only", hud->sceneRoot(), nullptr},
                          {"level only", nullptr, rig.level.get()},
                          {"another node as the level", hud->sceneRoot(), hud.get()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GTimeBar bar;
        bar.bind(c.root);
        bar.setLevelScene(c.level);
        EXPECT_EQ(bar.levelScene(), c.level == rig.level.get() ? rig.level.get() : nullptr);
        bar.layout();
        bar.update(true);
        bar.showPaused(true);
        bar.closeStage();
        bar.showClock(false);
        EXPECT_EQ(bar.layoutCount(), 0);
        EXPECT_FALSE(bar.isTimeOverPlayed());
        if (GProgressBarWithCheckpointsNode* shown = bar.bar()) {
            EXPECT_TRUE(shown->checkpoints().empty());
        }
    }
}

TEST(TimeBarTest, ALoneBarFollowsTheStageClockItIsGiven) {
    LoneBar f;
    ASSERT_NE(f.bar.bar(), nullptr);
    ASSERT_NE(f.bar.node(), nullptr);
    EXPECT_EQ(f.bar.layoutCount(), 1);
    ASSERT_EQ(f.bar.bar()->checkpoints().size(), 2u);
    // The scene's own bar is another node and stays as the scene left it.
    EXPECT_NE(f.bar.bar(), f.rig.scene->timeBar().bar());

    // The HUD's checkpoints carry no seconds text; this one is given one.
    RefHandle<TextNode> seconds = makeRef<TextNode>(ResourceKey());
    seconds->setName(NameId("Time"));
    seconds->setVisible(false);
    f.first().node->addChild(seconds.get());

    f.run(30000);
    f.bar.update(true);
    EXPECT_FLOAT_EQ(f.bar.bar()->getValue(), static_cast<f32>(f.rig.level->clock().stageInTime()) / 1000.0f);
    EXPECT_EQ(f.first().status, CheckpointStatus::Normal);
    // Developer mode writes the elapsed seconds on the running checkpoint.
    EXPECT_TRUE(seconds->isVisible());
    EXPECT_EQ(seconds->getText(), stringw(u"30"));

    // Under ten seconds left: the checkpoint flashes, the time is not over.
    f.run(20020);
    f.bar.update(false);
    EXPECT_EQ(f.first().status, CheckpointStatus::Flashed);
    EXPECT_EQ(f.almostEnd->plays, 1);
    EXPECT_EQ(f.timeOver->plays, 0);

    // At the limit "TimeOver" plays once, however often the tick comes, and
    // a new stage may play it again.
    f.run(10000);
    for (s32 i = 0; i < 3; ++i) f.bar.update(false);
    EXPECT_TRUE(f.bar.isTimeOverPlayed());
    EXPECT_EQ(f.timeOver->plays, 1);
    f.bar.onStageActivated();
    EXPECT_FALSE(f.bar.isTimeOverPlayed());
    f.bar.update(false);
    EXPECT_EQ(f.timeOver->plays, 2);

    // The pause look is sent once per change.
    f.bar.showPaused(true);
    EXPECT_TRUE(f.bar.bar()->isCheckpointPaused(0));
    f.bar.showPaused(false);
    EXPECT_FALSE(f.bar.bar()->isCheckpointPaused(0));

    // Past the limit the stage's checkpoint fails.
    f.bar.closeStage();
    EXPECT_EQ(f.first().status, CheckpointStatus::PassedFail);
}

}  // namespace
}  // namespace game::test
