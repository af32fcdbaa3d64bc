// The level scene: binding to level files with and without "Scene", "WGrid"
// and "Effects", the 20 ms tick (stagecoach-free parts), the micro-tutorial
// countdowns, the developer keys and the level-last-scene flag.
#include "tests/game/level/level_rig.h"

#include "engine/scene/profile_manager.h"
#include "game/app/game_app.h"
#include "game/base/profile_keys.h"
#include "game/config/global_config.h"
#include "tests/support/log_capture.h"

#include <string>

namespace game::test {
namespace {

// The road runs at y 48 across 128 pixels. In cells of 32 that is row 1, columns 0 to 3.
std::string roads() {
    return node("BaseNode", name("SplineRoads"), node("GSplineNode", str("Vertices", "0;48,128;48")));
}
// Bounds of 128 by 96 give 4 by 3 cells at the default cell size of 32. The extra text is appended
// as further attributes of the grid, such as a CellSize.
std::string grid(const std::string& extra = "") {
    return node("GWGridNode", name("WGrid") + vec3("Bounds", "128, 96, 0") + extra);
}
// B1 lies directly under Buildings, while B2 and the office lie in a group. NotAPlace is a plain
// node, there to show that binding does not take it for a building.
std::string buildings() {
    return node("ControlNode", name("Buildings"),
                node("GBuildingNode", name("B1")) +
                    node("BaseNode", name("Group1"),
                         node("GBuildingNode", name("B2")) + node("GMajorOfficeNode", name("Office")) +
                             node("BaseNode", name("NotAPlace"))));
}
// L1 and Hidden lie outside any group. G1 is written as invisible and holds one location and one
// plain node, so that binding has to tell the two apart.
std::string locations() {
    return node("ControlNode", name("OnRoadLocations"),
                node("GOnRoadLocationNode", name("L1")) +
                    node("GOnRoadLocationNode", name("Hidden") + flag("CanBeHit", false)) +
                    node("BaseNode", name("G1") + flag("Visible", false),
                         node("GOnRoadLocationNode", name("L2")) + node("BaseNode", name("Extra"))));
}
std::string level(const std::string& children) { return node("GGameLevelScene", name("Level"), children); }

TEST(GameLevelSceneTest, BindsTheLevelTreeUnderScene) {
    LevelRig rig;
    ASSERT_TRUE(rig.ready());
    rig.write("Level.kscn",
              level(node("BaseNode", name("Scene"),
                         grid() + roads() + buildings() + locations() + node("BaseNode", name("Cargos")) +
                             node("BaseNode", name("Effects")) + node("BaseNode", name("MicroTutorial")))));
    RefHandle<GGameLevelScene> scene = rig.load("Level.kscn");
    ASSERT_TRUE(scene);
    BaseNode* world = scene->worldRoot();
    ASSERT_TRUE(world);
    EXPECT_EQ(world->getName(), NameId("Scene"));
    // The file contains no point layer. Binding creates it under the world root, where the walking
    // paths find it.
    EXPECT_EQ(scene->paths().pointLayer()->getParent(), world);
    EXPECT_EQ(scene->effectsLayer()->getParent(), world);
    // The effects layer is made at run time too. It is kept out of written files, so a saved level
    // does not gain a layer that binding makes anyway.
    EXPECT_FALSE(scene->effectsLayer()->isWrittenToFiles());
    ASSERT_TRUE(scene->layout().walkGrid());
    // 128 / 32 = 4 columns. The road mask is stored row by row, so the cell in column 2 of row 1
    // has the index 1 * 4 + 2 = 6.
    EXPECT_EQ(scene->paths().grid().width(), 4);
    EXPECT_EQ(scene->paths().grid().height(), 3);
    // The road along row 1 is marked at binding.
    EXPECT_EQ(scene->layout().walkGrid()->roadMask()[1 * 4 + 2], GWGridNode::kRoadCell);

    // This list holds only the buildings outside a group. B2 and the office are reached through
    // their group instead.
    ASSERT_EQ(scene->layout().allBuildings().size(), 1u);
    EXPECT_EQ(scene->layout().allBuildings()[0]->getName(), NameId("B1"));
    // Binding switches off hits on the building, although the file says nothing about it.
    EXPECT_FALSE(scene->layout().allBuildings()[0]->getCanBeHit());
    auto group = scene->layout().buildingGroups().find(NameId("Group1"));
    ASSERT_FALSE(group.atEnd());
    // B2 and the office make two. The office counts as a building, and NotAPlace is left out.
    EXPECT_EQ(group->value.size(), 2u);
    // L1 and Hidden, in file order. L2 is in the group and does not appear here.
    ASSERT_EQ(scene->layout().onRoadLocations().size(), 2u);
    EXPECT_FALSE(scene->layout().onRoadLocations()[0]->isClickThrough());
    // Hidden was written with CanBeHit false, and binding turns that into a location that clicks
    // pass through.
    EXPECT_TRUE(scene->layout().onRoadLocations()[1]->isClickThrough());
    auto locationGroup = scene->layout().locationGroups().find(NameId("G1"));
    ASSERT_FALSE(locationGroup.atEnd());
    EXPECT_EQ(locationGroup->value.size(), 1u);
    // The file has G1 invisible, and binding makes the group node itself visible.
    EXPECT_TRUE(locationGroup->value[0]->getParent()->isVisible());
    // The plain node Extra is not a location, so it is kept in a separate list under the same
    // group name.
    EXPECT_EQ(scene->layout().locationGroupExtras().find(NameId("G1"))->value.size(), 1u);
    // Places: B1, B2, Office, L1, Hidden, L2.
    EXPECT_EQ(scene->layout().places().size(), 6u);
    EXPECT_EQ(scene->layout().effectsRoot()->getName(), NameId("Effects"));
    // With both nodes in the file, each root is its own node. The next test covers a level that
    // has only Cargos.
    EXPECT_EQ(scene->layout().cargosRoot()->getName(), NameId("Cargos"));
    EXPECT_TRUE(scene->hints().root());
    EXPECT_EQ(scene->objectiveSceneNode(), world);
}

TEST(GameLevelSceneTest, WithoutSceneTheLevelItselfIsTheWorldRootAndCargosTakeTheEffects) {
    LevelRig rig;
    ASSERT_TRUE(rig.ready());
    // There is neither a Scene node nor an Effects node, so both fallbacks are tested in one file.
    rig.write("Level.kscn", level(grid() + roads() + buildings() + node("BaseNode", name("Cargos"))));
    RefHandle<GGameLevelScene> scene = rig.load("Level.kscn");
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->worldRoot(), scene.get());
    EXPECT_EQ(scene->paths().pointLayer()->getParent(), scene.get());
    // Without Effects, the Cargos node takes on both roles, and the two getters return the same
    // node.
    EXPECT_EQ(scene->layout().effectsRoot(), scene->layout().cargosRoot());
    EXPECT_EQ(scene->layout().effectsRoot()->getName(), NameId("Cargos"));
    EXPECT_EQ(scene->objectiveSceneNode(), scene.get());
    EXPECT_EQ(scene->layout().allBuildings().size(), 1u);
}

TEST(GameLevelSceneTest, WithoutWalkGridEveryPathQueryFails) {
    LevelRig rig;
    ASSERT_TRUE(rig.ready());
    rig.write("Level.kscn", level(node("BaseNode", name("Scene"), roads())));
    RefHandle<GGameLevelScene> scene = rig.load("Level.kscn");
    ASSERT_TRUE(scene);
    EXPECT_FALSE(scene->layout().walkGrid());
    EXPECT_TRUE(scene->paths().grid().empty());
    array<vector2d> points;
    // A query without a grid returns false and leaves the output empty, so a caller that ignores
    // the result gets no points to walk.
    EXPECT_FALSE(scene->paths().findPath(vector2d(0, 48), vector2d(100, 48), points, false));
    EXPECT_TRUE(points.empty());
    // -1 stands for no path. A length of 0 could be mistaken for a target already reached.
    EXPECT_EQ(scene->paths().pathLength(vector2d(0, 48), vector2d(100, 48)), -1);
    // Rebuilding with no grid must simply return. There is no result to check.
    scene->paths().rebuild();
    // With neither Effects nor Cargos in the file the root is null, so users of it have to allow
    // for that.
    EXPECT_EQ(scene->layout().effectsRoot(), nullptr);
}

TEST(GameLevelSceneTest, ACopyOfABoundLevelTakesOverItsLayers) {
    LevelRig rig;
    ASSERT_TRUE(rig.ready());
    rig.write("Level.kscn", level(node("BaseNode", name("Scene"), grid() + roads())));
    RefHandle<GGameLevelScene> scene = rig.load("Level.kscn");
    ASSERT_TRUE(scene);
    RefHandle<BaseNode> copy = scene->clone(nullptr);
    // The bare pointer stays valid only as long as the handle above holds the copy.
    auto* level = dynamic_cast<GGameLevelScene*>(copy.get());
    ASSERT_TRUE(level);
    // Scene holds WGrid, SplineRoads and the two layers, once each.
    EXPECT_EQ(level->worldRoot()->getChildren().size(), 4u);
    // The copy has a point layer of its own. If it kept pointing at the source's layer, the paths
    // of one level would work on the nodes of the other.
    EXPECT_NE(level->paths().pointLayer(), scene->paths().pointLayer());
    EXPECT_EQ(level->paths().pointLayer()->getParent(), level->worldRoot());
}

TEST(GameLevelSceneTest, HostileGridSizesInTheFileGiveALogLineAndNoGrid) {
    // Zero and negative sizes cannot divide the bounds into cells. 1e30 is the opposite case, a
    // single cell far larger than the level.
    const char* cases[] = {"0, 0", "-5, -5", "1e30, 1e30"};
    for (const char* cell : cases) {
        LevelRig rig;
        ASSERT_TRUE(rig.ready());
        rig.write("Level.kscn", level(node("BaseNode", name("Scene"), grid(vec2("CellSize", cell)) + roads())));
        // The capture starts before the load because binding writes its log line during it.
        kyr::test::LogCapture log;
        RefHandle<GGameLevelScene> scene = rig.load("Level.kscn");
        ASSERT_TRUE(scene) << cell;
        // The huge cell is well above one pixel, so the message about tiny cells must not appear
        // for it.
        const bool tinyCell = std::string(cell) != "1e30, 1e30";
        EXPECT_EQ(log.contains("cell size below one pixel"), tinyCell) << cell;
        array<vector2d> points;
        (void)scene->paths().findPath(vector2d(0, 48), vector2d(100, 48), points, false);
        // Whether a path is found is left open, since one huge cell may still give one. What
        // matters is that the answer stays short, at most a start and an end.
        EXPECT_LE(points.size(), 2u) << cell;
    }
    LevelRig rig;
    ASSERT_TRUE(rig.ready());
    // At 32 pixels a cell, 1e9 pixels are over 31 million cells a side, or close to 1e15 in all.
    // That many must be refused before any memory is asked for.
    rig.write("Level.kscn", level(node("BaseNode", name("Scene"),
                                       node("GWGridNode", name("WGrid") + vec3("Bounds", "1e9, 1e9, 0")) + roads())));
    kyr::test::LogCapture log;
    RefHandle<GGameLevelScene> scene = rig.load("Level.kscn");
    ASSERT_TRUE(scene);
    EXPECT_TRUE(log.contains("more cells than a level may have"));
    EXPECT_TRUE(scene->paths().grid().empty());
}

// ---- The tick ----

RefHandle<GGameLevelScene> probe() { return makeRef<GGameLevelScene>(ResourceKey()); }

// What the tick adds under each flag is the clock's (stage_clock_test); the
// level ticks the clock only while it is not paused.
TEST(GameLevelSceneTest, TheTickMovesTheClockOnlyWhileNotPaused) {
    RefHandle<GGameLevelScene> level = probe();
    // The stage gets a limit of 1000 ms, far above the 20 ms of one tick, so it cannot run out
    // during the test.
    level->clock().setStageLimits(0, 1000, false, NameId(), {});
    // This also releases the hold on the clock, so the pause is the only thing left that can stop
    // the time.
    level->setRandomEventsSuspended(false);
    level->setPaused(true);
    (void)level->onTimer(20);
    EXPECT_EQ(level->clock().stageElapsed(), 0);
    EXPECT_EQ(level->clock().totalTime(), 0);
    level->setPaused(false);
    (void)level->onTimer(20);
    // One tick adds its full 20 ms to each of the three counters. The paused tick before it is not
    // made up for.
    EXPECT_EQ(level->clock().stageElapsed(), 20);
    EXPECT_EQ(level->clock().stageInTime(), 20);
    EXPECT_EQ(level->clock().totalTime(), 20);
}

TEST(GameLevelSceneTest, ClockIsHeldUntilTheFirstClickReleasesIt) {
    RefHandle<GGameLevelScene> level = probe();
    // A new level starts with its clock held.
    EXPECT_TRUE(level->clock().isClockHeld());
    level->setRandomEventsSuspended(false);
    EXPECT_FALSE(level->clock().isClockHeld());
    (void)level->onTimer(20);
    // The total time runs although no stage limits were set.
    EXPECT_EQ(level->clock().totalTime(), 20);
}

// ---- Keys and the player's flag ----

TEST(GameLevelSceneTest, DeveloperKeysToggleTheOverlaysOnlyInDeveloperMode) {
    RefHandle<GGameLevelScene> level = probe();
    RefHandle<CEventInputKeyUp> f1 = makeRef<CEventInputKeyUp>(u16{0}, GGameLevelScene::kGridOverlayKey, false, false,
                                                               false, false);
    RefHandle<CEventInputKeyUp> f4 = makeRef<CEventInputKeyUp>(u16{0}, GGameLevelScene::kPlaceOverlayKey, false,
                                                               false, false, false);
    // The level draws itself on top while either overlay is shown.
    auto overlaid = [&level] {
        // Whether an overlay is on is read from the drawing list: the level appears there as an
        // item of its own only while one is shown.
        array<RenderItem> items;
        level->collectRenderItems(items);
        for (const RenderItem& item : items) {
            if (item.node == level.get()) return true;
        }
        return false;
    };
    // The mode is a global flag, so each test that sets it has to set it back. Otherwise the tests
    // that run after it would depend on their order.
    developerMode = false;
    // False means that the key was not used, so it remains free for others.
    EXPECT_FALSE(level->onKeyUp(f1.get()));
    EXPECT_FALSE(overlaid());
    developerMode = true;
    EXPECT_TRUE(level->onKeyUp(f1.get()));
    EXPECT_TRUE(overlaid());
    EXPECT_TRUE(level->onKeyUp(f4.get()));
    // The second press turns the grid overlay off. The two overlays are switched separately, so
    // the place overlay keeps the level in the list.
    EXPECT_TRUE(level->onKeyUp(f1.get()));
    EXPECT_TRUE(overlaid());  // the place overlay is still shown
    EXPECT_TRUE(level->onKeyUp(f4.get()));
    EXPECT_FALSE(overlaid());
    // A key that belongs to neither overlay is passed over even in developer mode.
    RefHandle<CEventInputKeyUp> other = makeRef<CEventInputKeyUp>(u16{0}, 0x71u, false, false, false, false);
    EXPECT_FALSE(level->onKeyUp(other.get()));
    developerMode = false;
}

TEST(GameLevelSceneTest, OverlaysAddTheLevelOnTopOfTheDrawing) {
    RefHandle<GGameLevelScene> level = probe();
    // First without an overlay: the level must not be in the list at all, or the check at the end
    // would prove nothing.
    array<RenderItem> items;
    level->collectRenderItems(items);
    for (const RenderItem& item : items) EXPECT_NE(item.node, level.get());
    developerMode = true;
    RefHandle<CEventInputKeyUp> f4 = makeRef<CEventInputKeyUp>(u16{0}, GGameLevelScene::kPlaceOverlayKey, false,
                                                               false, false, false);
    (void)level->onKeyUp(f4.get());
    // The mode is off again before the drawing is collected. It guards only the keys, and an
    // overlay once shown stays.
    developerMode = false;
    // Emptied so that only items from the second collection are looked at.
    items.clear();
    level->collectRenderItems(items);
    bool found = false;
    for (const RenderItem& item : items) {
        // The depth is checked together with the node, because an item of the level at another
        // depth could end up beneath the scene.
        if (item.node == level.get()) found = item.depth == GGameLevelScene::kOverlayDepth;
    }
    EXPECT_TRUE(found);
}

TEST(GameLevelSceneTest, LastSceneFlagIsTakenWhenThePlayedLevelIsEnteredNotWhenItIsBuilt) {
    LevelRig rig;
    ASSERT_TRUE(rig.ready());
    ProfileManager* profiles = rig.context().device()->getProfileManager();
    ASSERT_TRUE(profiles);
    ASSERT_TRUE(profiles->addProfile(stringw(u"Tester")));
    ASSERT_TRUE(profiles->selectProfile(0));
    ParameterSet* player = profiles->activeProfile;
    ASSERT_TRUE(player);
    // The index counts from 0 and the level number from 1, so index 4 has to come out as level 5.
    player->setInt(ProfileKey::LevelIndex, 4);
    // The flag is cleared explicitly, so that a change seen later can only come from loading or
    // entering the level.
    player->setBool(ProfileKey::IsLevelLastScene, false);
    rig.write("Level.kscn", level(node("BaseNode", name("Scene"), grid() + roads())));
    RefHandle<GGameLevelScene> first = rig.load("Level.kscn");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->levelNumber(), 5);
    // Loading (the cached prototype and its copy) leaves the flag alone.
    EXPECT_FALSE(player->getBool(ProfileKey::IsLevelLastScene));
    // Entering is the step that counts. The level first takes the old value, false, for itself and
    // then sets the flag in the profile to true.
    ASSERT_TRUE(rig.enter(first.get()));
    EXPECT_FALSE(first->isLevelLastScene());
    EXPECT_TRUE(player->getBool(ProfileKey::IsLevelLastScene));

    // A restart of the level finds the flag set and skips the stagecoach run.
    RefHandle<GGameLevelScene> again = rig.load("Level.kscn");
    ASSERT_TRUE(again);
    ASSERT_TRUE(rig.enter(again.get()));
    // The second level reads the value that the first one left behind. In the opposite order,
    // setting before reading, the first level would have seen true as well.
    EXPECT_TRUE(again->isLevelLastScene());
}

}  // namespace
}  // namespace game::test

namespace game::test {
namespace {

// ---- Micro-tutorial ----

struct HintFixture {
    // The rig is declared before the level, so it is built first and destroyed last, and the level
    // never outlives the application it runs in.
    LevelRig rig;
    RefHandle<GGameLevelScene> level = makeRef<GGameLevelScene>(ResourceKey());
    // Plain pointers: the hints are kept alive by the tree under the level, not by the fixture.
    GMultipleHolesNode* a = nullptr;
    GMultipleHolesNode* b = nullptr;

    HintFixture() {
        EXPECT_TRUE(rig.ready());
        RefHandle<BaseNode> root = makeRef<BaseNode>(ResourceKey(), level.get());
        // Binding finds the hints by this name, so another name would leave the level without any.
        root->setName(NameId("MicroTutorial"));
        RefHandle<GMultipleHolesNode> hintA = makeRef<GMultipleHolesNode>(ResourceKey(), root.get());
        hintA->setName(NameId("HintA"));
        RefHandle<GMultipleHolesNode> hintB = makeRef<GMultipleHolesNode>(ResourceKey(), root.get());
        hintB->setName(NameId("HintB"));
        a = hintA.get();
        b = hintB.get();
        // Binding comes last because it collects the hints that are in the tree at that moment.
        level->afterLoad();
    }
};

TEST(GameLevelSceneTest, MicroTutorialHintsGetTheLevelAndStartHidden) {
    HintFixture f;
    EXPECT_EQ(f.a->getLevelScene(), static_cast<GLevelSceneView*>(f.level->craftView()));
    EXPECT_FALSE(f.a->isVisible());
    EXPECT_FALSE(f.b->isVisible());
}

TEST(GameLevelSceneTest, MicroTutorialShowsRefreshesAndHidesOnItsCountdowns) {
    HintFixture f;
    // Read from the configuration, so the test still holds when the hide time is changed there.
    const s32 hideTime = f.rig.context().app()->globalConfig()->microTutorialHideTime;
    // A delay of 0 shows the hint within the call, without waiting for a tick.
    f.level->hints().show(NameId("HintA"), 0);
    EXPECT_EQ(f.level->hints().shown(), f.a);
    EXPECT_EQ(f.level->hints().hideCountdown(), hideTime);
    (void)f.level->onTimer(1000);
    EXPECT_EQ(f.level->hints().hideCountdown(), hideTime - 1000);
    // The hint on screen again: refreshed, its hide time restarted.
    f.level->hints().show(NameId("HintA"), 0);
    EXPECT_EQ(f.level->hints().shown(), f.a);
    EXPECT_EQ(f.level->hints().hideCountdown(), hideTime);
    // Not forced, a hint on screen stays for its time.
    f.level->hints().hide(false);
    // An unforced hide changes nothing here. HintA goes only when its time runs out, when another
    // hint replaces it or when hiding is forced.
    EXPECT_EQ(f.level->hints().shown(), f.a);

    // Another one later: the shown hint stays until the delay has passed.
    f.level->hints().show(NameId("HintB"), 500);
    EXPECT_EQ(f.level->hints().pendingId(), NameId("HintB"));
    EXPECT_EQ(f.level->hints().showCountdown(), 500);
    // With HintB pending, HintA's own hide countdown is cleared. It now stays until it is
    // replaced, so there is no gap between the two.
    EXPECT_EQ(f.level->hints().hideCountdown(), 0);
    (void)f.level->onTimer(480);
    // At 480 of the 500 ms HintA is still shown. The next 20 ms reach the delay exactly, and that
    // same tick makes the change.
    EXPECT_EQ(f.level->hints().shown(), f.a);
    (void)f.level->onTimer(20);
    EXPECT_EQ(f.level->hints().shown(), f.b);
    EXPECT_EQ(f.level->hints().shownId(), NameId("HintB"));

    // Its time runs out: hidden.
    (void)f.level->onTimer(static_cast<u32>(hideTime));
    EXPECT_EQ(f.level->hints().shown(), nullptr);
    // The name is cleared along with the pointer, so the two cannot disagree about what is shown.
    EXPECT_TRUE(f.level->hints().shownId().empty());

    // A name no hint has shows nothing; forcing hides at once.
    f.level->hints().show(NameId("Nobody"), 0);
    EXPECT_EQ(f.level->hints().shown(), nullptr);
    f.level->hints().show(NameId("HintA"), 0);
    f.level->hints().hide(true);
    EXPECT_EQ(f.level->hints().shown(), nullptr);
    // A forced hide also clears the countdown, so no leftover time can act on a hint shown later.
    EXPECT_EQ(f.level->hints().hideCountdown(), 0);

    // Paused, the countdowns stand still.
    f.level->hints().show(NameId("HintA"), 300);
    // Paused after the request, so a countdown is already running. The tick of 1000 ms would be
    // more than enough to finish the 300.
    f.level->setPaused(true);
    (void)f.level->onTimer(1000);
    EXPECT_EQ(f.level->hints().showCountdown(), 300);
}

}  // namespace
}  // namespace game::test
