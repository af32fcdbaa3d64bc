// The HUD's two panels from the scene file: the resource counters (refresh,
// highlight, grouping, the side-by-side layout) and the goal boxes (the row's
// widths and heights, the marks, the queues, the animators and the boxes'
// input). The fixture font's glyphs have fixed widths: "0" 8, "1" 10, "2" 25,
// "5" 15, letters 10, a space 5.
#include "engine/nodes/list_node.h"
#include "engine/nodes/nine_grid_sprite_node.h"
#include "engine/nodes/text_node.h"
#include "engine/scene/node_state.h"
#include "game/base/game_events.h"
#include "game/base/game_limits.h"
#include "game/nodes/multiple_holes_node.h"
#include "game/rules/objective.h"
#include "tests/game/play/play_rig.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace game::test {
namespace {

// Feeds stock changes and objective events to the two panels and compares the resulting widths,
// positions, states and queues with numbers worked out from the fixture font. The resource cases
// change the level's stock and call the panel's update themselves. The goal cases send shown and
// completed events through the scene, then tick the panel until its boxes rest, since a box's
// final place is known only after its animators end. Some cases skip that wait on purpose to look
// at the queues or animators in between. A missing node or state reads as an empty name.
NameId stateOf(const BaseNode* node) {
    const NodeState* state = node ? node->getCurrentState() : nullptr;
    return state ? state->getNameId() : NameId();
}

// A goal with a fixed label and progress.
class TestGoal : public GObjective {
public:
    // The label is a text key such as "%Goal_Short%", which the panel shows as "Abc". The name
    // identifies the goal in the events.
    TestGoal(const char* name, const c16* label, s32 current = 0, s32 target = 0)
        : GObjective(NameId(name)), label_(label), current_(current), target_(target) {}
    // The argument plays no part. The cases report completion by sending the event themselves, not
    // through this check.
    bool check(bool) override { return complete; }
    stringw infoText() const override { return label_; }
    s32 currentValue() const override { return current_; }
    s32 targetValue() const override { return target_; }
    // Only the current value, so a goal at 2 of 5 shows "2".
    stringw progressText() const override { return stringw(current_); }

protected:
    // Goals are reference counted and held by RefHandle; the protected destructor keeps them from
    // being created on the stack.
    ~TestGoal() override = default;

private:
    stringw label_;
    s32 current_;
    s32 target_;
};

// ---- Resources ----

struct ResourcesFixture {
    PlayRig rig;
    GResourcesPanel* panel = nullptr;

    ResourcesFixture() {
        EXPECT_TRUE(rig.ready());
        EXPECT_TRUE(rig.loadAll());
        // The panel stays null when the scene did not load, which is why each case asserts it
        // before use.
        if (rig.scene) panel = rig.scene->resourcesPanel();
    }
    // The stock of a resource becomes amount.
    void setStock(const char* resource, s32 amount) {
        // The level only adds, so the difference is passed: going from 5 to 3 adds -2.
        rig.level->addResource(NameId(resource), amount - rig.level->getStock(NameId(resource)));
    }
    // An unknown name yields an empty counter instead of failing. That counter is static because
    // the returned reference must outlive the call.
    const ResourceCounter& counter(const char* name) const {
        for (const ResourceCounter& c : panel->counters()) {
            if (c.resource == NameId(name)) return c;
        }
        static const ResourceCounter none;
        return none;
    }
};

TEST(ResourcesPanelTest, CountersSitSideBySideWithWidthsThatFollowTheirTexts) {
    ResourcesFixture f;
    ASSERT_NE(f.panel, nullptr);
    // Text widths 30, 10 (raised to the 24 of "000") and 50; borders 8 and 7.
    f.setStock("Gold", 55);
    f.setStock("Materials", 1);
    f.setStock("Workers", 22);
    f.panel->update();
    const char* order[] = {"Gold", "Materials", "Workers"};
    // A background is 8 + text + 7 wide: 45, 39 and 65. Each counter starts 5 before the end of
    // the previous background: 45 - 5 = 40, then 40 + 39 - 5 = 74. The total follows the same
    // step, 74 + 65 - 5 = 134.
    const f32 x[] = {0.0f, 40.0f, 74.0f};
    const f32 bg[] = {45.0f, 39.0f, 65.0f};
    for (u32 i = 0; i < 3; ++i) {
        SCOPED_TRACE(order[i]);
        const ResourceCounter& c = f.counter(order[i]);
        ASSERT_TRUE(c.node && c.background && c.text);
        // Three zeros of 8 each, the least width reserved for any amount.
        EXPECT_EQ(c.minimumTextWidth, 24.0f);
        EXPECT_EQ(c.node->getPosition().X, x[i]);
        EXPECT_EQ(c.background->getBounds().X, bg[i]);
        EXPECT_EQ(c.highlightBackground->getBounds().X, bg[i]);
    }
    EXPECT_EQ(f.panel->totalWidth(), 134.0f);
}

TEST(ResourcesPanelTest, OnlyARiseHighlightsACounter) {
    ResourcesFixture f;
    ASSERT_NE(f.panel, nullptr);
    f.setStock("Gold", 5);
    f.setStock("Materials", 0);
    f.panel->update();
    // The first refresh highlights what is above 0; "Workers" is no stock
    // entry and shows 0.
    EXPECT_EQ(stateOf(f.counter("Gold").highlightBackground.get()), NameId("Highlight"));
    EXPECT_NE(stateOf(f.counter("Materials").highlightBackground.get()), NameId("Highlight"));
    EXPECT_EQ(f.counter("Workers").text->getText(), stringw(u"0"));

    // The first refresh left "Gold" in "Highlight". Without clearing it, the check after the fall
    // could not tell an old highlight from a new one.
    for (const ResourceCounter& c : f.panel->counters()) c.highlightBackground->stopAllStates(false);
    for (const ResourceCounter& c : f.panel->counters()) c.highlightBackground->clearCurrentState();
    f.panel->update();
    f.setStock("Gold", 3);
    f.panel->update();
    EXPECT_NE(stateOf(f.counter("Gold").highlightBackground.get()), NameId("Highlight"));
    // The remembered amount follows a fall too, so a later rise is measured from 3 and not from 5.
    EXPECT_EQ(f.counter("Gold").lastAmount, 3);
}

TEST(ResourcesPanelTest, AmountsAreGroupedByThousands) {
    ResourcesFixture f;
    ASSERT_NE(f.panel, nullptr);
    // Has to be set before the update, which is where the amounts become text.
    thousandsDelimiter = u',';
    f.setStock("Gold", 1234);
    f.setStock("Materials", 999);
    f.panel->update();
    EXPECT_EQ(f.counter("Gold").text->getText(), stringw(u"1,234"));
    EXPECT_EQ(f.counter("Materials").text->getText(), stringw(u"999"));
    // Without a level every counter reads 0.
    f.panel->setLevelScene(nullptr);
    f.panel->update();
    EXPECT_EQ(f.counter("Gold").text->getText(), stringw(u"0"));
}

// ---- Goals ----

struct GoalsFixture {
    PlayRig rig;
    GGoalsPanel* panel = nullptr;

    // As in the resources fixture, a failed setup is only reported and leaves the panel null.
    GoalsFixture() {
        EXPECT_TRUE(rig.ready());
        EXPECT_TRUE(rig.loadAll());
        // Entered, so that the boxes have their templates.
        rig.enter();
        if (rig.scene) panel = rig.scene->goalsPanel();
    }
    // Posted through the scene, whose post-handler the panel is.
    void show(GObjective* goal) {
        RefHandle<CEvent> shown = makeRef<GEventObjectiveShown>(goal, goal->name);
        (void)rig.scene->handleEvent(shown.get());
    }
    void complete(GObjective* goal) {
        RefHandle<CEvent> done = makeRef<GEventObjectiveComplete>(goal, goal->name, stringw(), stringw(), stringw(),
                                                                  stringw(), false, stringc(), false);
        (void)rig.scene->handleEvent(done.get());
    }
    // Ticks until every box has settled and no queue moves any more.
    void settle() {
        // The loop ends when no box is busy and no animator is left; the limit of 1000 steps keeps
        // a box that never settles from hanging the run. The tick after the loop gives the panel
        // at least one update even if nothing was moving.
        for (s32 i = 0; i < 1000 && (panel->isBusy() || !panel->animators().empty()); ++i) (void)panel->update(20);
        (void)panel->update(20);
    }
};

// Catches NaN and infinity, such as a division by an animation's zero length would give.
bool finite(const vector3d& v) { return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z); }

TEST(GoalsPanelTest, ThreeShortLabelsKeepOneLineAlignedToTheRight) {
    GoalsFixture f;
    ASSERT_NE(f.panel, nullptr);
    EXPECT_EQ(f.panel->panelWidth(), 600.0f);
    RefHandle<TestGoal> goals[3] = {makeRef<TestGoal>("A", u"%Goal_Short%"), makeRef<TestGoal>("B", u"%Goal_Short%"),
                                    makeRef<TestGoal>("C", u"%Goal_Short%")};
    // Settling after each goal lets its box finish moving before the next one is shown.
    for (const RefHandle<TestGoal>& goal : goals) {
        f.show(goal.get());
        f.settle();
    }
    ASSERT_EQ(f.panel->entries().size(), 3u);
    // "Abc" is 30 wide, 60 with the padding: raised to the 130 minimum.
    for (u32 i = 0; i < 3; ++i) {
        const GoalEntry& entry = f.panel->entries()[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(entry.oneLineWidth, 130.0f);
        EXPECT_EQ(entry.width, 130.0f);
        EXPECT_EQ(entry.node->getBounds().X, 130.0f);
        EXPECT_EQ(entry.node->getBounds().Y, 40.0f);
        // Positions count leftwards from the row's right edge at 0: the boxes stand at -390, -260
        // and -130, so the last one ends exactly at the edge.
        EXPECT_EQ(entry.node->getPosition().X, -130.0f * static_cast<f32>(3 - i));
    }
    EXPECT_EQ(f.panel->firstGoalObjectiveName(), NameId("A"));
}

TEST(GoalsPanelTest, LabelsThatOverflowTurnToTwoLinesAndShareTheWidth) {
    GoalsFixture f;
    ASSERT_NE(f.panel, nullptr);
    RefHandle<TestGoal> first = makeRef<TestGoal>("A", u"%Goal_Long%");
    RefHandle<TestGoal> second = makeRef<TestGoal>("B", u"%Goal_Long%");
    f.show(first.get());
    f.settle();
    f.show(second.get());
    f.settle();
    ASSERT_EQ(f.panel->entries().size(), 2u);
    // One line: 190 + 5 + 190 + 30; wrapped inside 200: 190 + 30. Together
    // 830 > 600: each gets 600 x 220 / 440.
    for (u32 i = 0; i < 2; ++i) {
        // The one-line width keeps its measured 415 although the box has wrapped; only the final
        // width is the shared 300. Two lines also raise the height from 40 to 70.
        const GoalEntry& entry = f.panel->entries()[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(entry.oneLineWidth, 415.0f);
        EXPECT_EQ(entry.twoLineWidth, 220.0f);
        EXPECT_EQ(entry.width, 300.0f);
        EXPECT_EQ(entry.node->getBounds().Y, 70.0f);
    }
    // Two boxes of 300 fill the panel's 600 exactly, from -600 to 0.
    EXPECT_EQ(f.panel->entries()[0].node->getPosition().X, -600.0f);
    EXPECT_EQ(f.panel->entries()[1].node->getPosition().X, -300.0f);
}

TEST(GoalsPanelTest, MarksFillFromTheEndOfTheList) {
    GoalsFixture f;
    ASSERT_NE(f.panel, nullptr);
    RefHandle<TestGoal> goal = makeRef<TestGoal>("A", u"%Goal_Short%", 2, 5);
    f.show(goal.get());
    f.settle();
    ASSERT_EQ(f.panel->entries().size(), 1u);
    BaseNode* listNode = f.panel->entries()[0].node->findChild(NameId("ProgressList"), 3);
    ASSERT_NE(listNode, nullptr);
    auto* list = static_cast<ListNode*>(listNode);
    // With 2 of 5 reached, the last two elements, 3 and 4, are passed; the first 5 - 2 = 3 are
    // not.
    const char* expected[] = {"NotPassed", "NotPassed", "NotPassed", "Passed", "Passed"};
    for (s32 i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        BaseNode* element = list->getElementNode(i);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(stateOf(element->findChild(NameId("Mark"), 1)), NameId(expected[i]));
    }
    // Five marks of 12 and the padding.
    EXPECT_EQ(f.panel->entries()[0].minWidth, 90.0f);
    BaseNode* progress = f.panel->entries()[0].node->findChild(NameId("ProgressText"), 3);
    EXPECT_EQ(static_cast<TextNode*>(progress)->getText(), stringw(u"2"));
}

TEST(GoalsPanelTest, AGoalCompletedBeforeItsBoxNeverGetsOne) {
    GoalsFixture f;
    ASSERT_NE(f.panel, nullptr);
    // Ten boxes in use: the eleventh goal waits for one.
    std::vector<RefHandle<TestGoal>> shown;
    // The vector holds a reference to each goal, so the pointers stay valid for completing and
    // comparing goals later on.
    for (s32 i = 0; i < 10; ++i) {
        shown.push_back(makeRef<TestGoal>(("G" + std::to_string(i)).c_str(), u"%Goal_Short%"));
        f.show(shown.back().get());
        f.settle();
    }
    ASSERT_EQ(f.panel->entries().size(), 10u);
    RefHandle<TestGoal> late = makeRef<TestGoal>("Late", u"%Goal_Short%");
    f.show(late.get());
    f.settle();
    ASSERT_EQ(f.panel->pendingShow().size(), 1u);
    // The goal has no box to remove, so its completion must take it out of the waiting queue
    // instead.
    f.complete(late.get());
    f.settle();
    EXPECT_TRUE(f.panel->pendingShow().empty());
    // A box frees up; the completed goal does not take it.
    f.complete(shown[0].get());
    f.settle();
    // Ten less the completed one. A count of ten would mean that the late goal had taken the free
    // box.
    ASSERT_EQ(f.panel->entries().size(), 9u);
    for (const GoalEntry& entry : f.panel->entries()) EXPECT_NE(entry.objective, late.get());

    // Shown and completed while the boxes move: no box either.
    RefHandle<TestGoal> busy = makeRef<TestGoal>("Busy", u"%Goal_Short%");
    // No settling here: the removal has to be still under way when the next goal is shown and
    // completed.
    f.complete(shown[1].get());
    ASSERT_FALSE(f.panel->animators().empty());
    (void)f.panel->update(20);
    ASSERT_TRUE(f.panel->isBusy());
    f.show(busy.get());
    f.complete(busy.get());
    f.settle();
    for (const GoalEntry& entry : f.panel->entries()) EXPECT_NE(entry.objective, busy.get());
    EXPECT_TRUE(f.panel->pendingShow().empty());

    // The hidden opening objective's completion is not queued at all.
    RefHandle<TestGoal> phantom = makeRef<TestGoal>("FirstPhantomObjective", u"");
    f.complete(phantom.get());
    // Checked right after the event, since a tick could empty the queue and hide that something
    // had been put in it.
    EXPECT_TRUE(f.panel->pendingRemove().empty());
}

TEST(GoalsPanelTest, ABoxWithoutALabelGoesBackToTheFreeNodes) {
    GoalsFixture f;
    ASSERT_NE(f.panel, nullptr);
    // The panel takes its next box from the end of the free list, so this is the one the goal
    // below will get.
    BaseNode* box = f.panel->freeNodes()[f.panel->freeNodes().size() - 1];
    BaseNode* label = box->findChild(NameId("Text"), 2);
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(label->getParent()->removeChild(label));
    RefHandle<TestGoal> goal = makeRef<TestGoal>("A", u"%Goal_Short%");
    f.show(goal.get());
    EXPECT_TRUE(f.panel->entries().empty());
    EXPECT_TRUE(f.panel->pendingShow().empty());
    // The count is back at the full number of boxes: a box that cannot be used must not be lost to
    // later goals.
    EXPECT_EQ(f.panel->freeNodes().size(), GGoalsPanel::kBoxCount);
    EXPECT_FALSE(box->isVisible());
}

TEST(GoalsPanelTest, MovesMergeAndZeroLengthAnimationsEndAtOnce) {
    GoalsFixture f;
    ASSERT_NE(f.panel, nullptr);
    BaseNode* box = f.panel->freeNodes()[0];
    box->setPosition(vector3d(10.0f, 5.0f, 2.0f));
    box->setBounds(vector3d(130.0f, 40.0f, 0.0f));
    // Two moves of one box: one animator, offsets added.
    f.panel->moveFast(box, -40.0f, 0.0f);
    // The offsets add up to -40 - 60 = -100 and 0 + 10 = 10. From (10, 5) the box therefore ends
    // at (-90, 15), with its depth of 2 unchanged.
    f.panel->moveFast(box, -60.0f, 10.0f);
    ASSERT_EQ(f.panel->animators().size(), 1u);
    auto* move = dynamic_cast<GoalMoveAnimator*>(f.panel->animators()[0]);
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->offset(), vector2d(-100.0f, 10.0f));
    f.settle();
    EXPECT_EQ(box->getPosition(), vector3d(-90.0f, 15.0f, 2.0f));

    // A move and a resize of no length: at their ends on the first step,
    // with nothing undefined on the way.
    f.panel->moveSlow(box, 0.0f, 0.0f);
    // Asks for the size the box already has. A move and a resize do not merge, so two animators
    // are expected.
    f.panel->resize(box, 130.0f, 40.0f);
    ASSERT_EQ(f.panel->animators().size(), 2u);
    (void)f.panel->update(20);
    EXPECT_TRUE(f.panel->animators().empty());
    EXPECT_TRUE(finite(box->getPosition()));
    EXPECT_EQ(box->getPosition(), vector3d(-90.0f, 15.0f, 2.0f));
    EXPECT_TRUE(finite(box->getBounds()));
    EXPECT_EQ(box->getBounds(), vector3d(130.0f, 40.0f, 0.0f));
}

TEST(GoalsPanelTest, ABoxClickShowsItsMicroTutorialUnlessATutorialIsBusy) {
    GoalsFixture f;
    ASSERT_NE(f.panel, nullptr);
    kyr::test::ScriptedSound* cue = f.rig.countCue("Tutorial");
    f.rig.scene->tutorials().stop(1, true);
    RefHandle<TestGoal> goal = makeRef<TestGoal>("UpgradeMill", u"%Goal_Short%");
    f.show(goal.get());
    f.settle();
    ASSERT_EQ(f.panel->entries().size(), 1u);
    BaseNode* box = f.panel->entries()[0].node;

    // Behind another scene the scene's tick waits, and so does a busy tutorial.
    (void)f.rig.scene->tutorials().playGroupTutorial(stringw(u"GroupTutorial.xml"), false);
    ASSERT_TRUE(f.rig.scene->tutorials().isBusy());
    f.rig.scene->openInGameMenu();
    f.rig.context().step(20);
    ASSERT_NE(f.rig.ui()->getActiveScene(), f.rig.scene.get());
    f.rig.click(box);
    EXPECT_EQ(f.rig.level->hints().shownId(), NameId());
    EXPECT_EQ(cue->plays, 0);

    f.rig.scene->tutorials().stop(2, true);
    f.rig.click(box);
    EXPECT_EQ(f.rig.level->hints().shownId(), NameId("UpgradeMill"));
    EXPECT_EQ(cue->plays, 1);
}

}  // namespace
}  // namespace game::test

namespace game::test {
namespace {

// A goal's count at the 32-bit ends makes at most the limit's marks: 2^31
// would be a loop of 2^31 steps, and -2^31 overflows `count - 1`.
TEST(GoalsPanelTest, CountsAtTheEndsMakeAtMostTheLimitsMarks) {
    struct Case {
        s32 current;
        s32 target;
        s32 marks;
    };
    const Case cases[] = {
        {0, std::numeric_limits<s32>::max(), limits::kMaxGoalValue},
        {std::numeric_limits<s32>::max(), std::numeric_limits<s32>::max(), limits::kMaxGoalValue},
        {std::numeric_limits<s32>::min(), std::numeric_limits<s32>::min(), 0},
        {-1, -1, 0},
    };
    // Every case gets a fresh fixture, so no box or queue is carried over from the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " of " << c.target);
        GoalsFixture f;
        ASSERT_NE(f.panel, nullptr);
        RefHandle<TestGoal> goal = makeRef<TestGoal>("A", u"%Goal_Short%", c.current, c.target);
        f.show(goal.get());
        f.settle();
        ASSERT_EQ(f.panel->entries().size(), 1u);
        BaseNode* listNode = f.panel->entries()[0].node->findChild(NameId("ProgressList"), 3);
        ASSERT_NE(listNode, nullptr);
        auto* list = static_cast<ListNode*>(listNode);
        // Huge targets are cut to the limit, and negative ones give an empty list instead of a
        // negative count.
        EXPECT_EQ(list->getItemCount(), c.marks);
        EXPECT_TRUE(std::isfinite(f.panel->entries()[0].minWidth));
        // The same sum as for five marks, 5 x 12 + 30 = 90, taken at the limit.
        EXPECT_LE(f.panel->entries()[0].minWidth, 12.0f * static_cast<f32>(limits::kMaxGoalValue) + 30.0f);
    }
}

}  // namespace
}  // namespace game::test
